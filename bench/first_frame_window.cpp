// The yardstick of the start-up benchmarks: the least an SDL2 program can do to show
// a frame in the window the game opens at its defaults. That window is 1280 x 720
// with a compatibility-profile GL context, 16 depth bits, four-sample multisampling,
// an accelerated visual and an SDL renderer on OpenGL (app/window.cpp); on Mesa's
// software driver its context and the renderer cost several times what a plain
// window does, a cost of the driver that the game cannot leave out. Nothing beyond
// SDL's defaults: it clears, presents once and says "frames drawn: 1" on stdout, as
// the game does under KELMORAD_FRAME_LIMIT=1.
#include <SDL.h>

#include <cstdio>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "no video: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4);
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  if (SDL_CreateWindowAndRenderer(1280, 720, SDL_WINDOW_OPENGL, &window, &renderer) != 0) {
    fprintf(stderr, "no GL window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  printf("frames drawn: 1\n");
  fflush(stdout);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
