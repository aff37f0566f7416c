// The yardstick of the start-up benchmark: the least a program can do to show a
// frame. It opens a 1280 x 720 window with a compatibility-profile GL context,
// clears it, swaps once and says "frames drawn: 1" on stdout, as the game does under
// KELMORAD_FRAME_LIMIT=1. With --multisample the window asks for four samples, as
// the game's does at its default antialiasing: the benchmark's second figure, which
// tells the software driver's price of a multisampled window from the game's own.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "bench_gl.h"

int main(int argc, char **argv) {
  const bool multisample = argc > 1 && strcmp(argv[1], "--multisample") == 0;
  // The attributes are set with the video started, before the window.
  if (multisample && (SDL_Init(SDL_INIT_VIDEO) != 0 ||
                      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1) != 0 ||
                      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4) != 0)) {
    fprintf(stderr, "no multisampling: %s\n", SDL_GetError());
    return 1;
  }
  BenchGlWindow gl;
  if (!open_bench_gl_window(&gl, "first frame", 1280, 720, true, false)) {
    fprintf(stderr, "no GL window: %s\n", SDL_GetError());
    return 1;
  }
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(gl.window);
  printf("frames drawn: 1\n");
  fflush(stdout);
  close_bench_gl_window(&gl);
  SDL_Quit();
  return 0;
}
