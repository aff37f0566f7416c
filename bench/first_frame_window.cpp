// The yardstick of the start-up benchmark: the least a program can do to show a
// frame. It opens a 1280 x 720 window with a compatibility-profile GL context,
// clears it, swaps once and says "frames drawn: 1" on stdout, as the game does under
// KELMORAD_FRAME_LIMIT=1.
#include <GL/gl.h>

#include <cstdio>

#include "bench_gl.h"

int main() {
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
