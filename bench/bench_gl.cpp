/*
 * Starts video, window, context and optionally GLEW in that order, each needing the one before; a
 * failure once the window exists is undone by the callers' own close function.
 */
#include "bench_gl.h"

#include <GL/glew.h>

bool open_bench_gl_window(BenchGlWindow *gl, const char *title, int width, int height, bool shown,
                          bool load_glew) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  // SDL reads these attributes when it creates the window, so they must be set first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  const Uint32 flags = SDL_WINDOW_OPENGL | (shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  const int position = shown ? SDL_WINDOWPOS_CENTERED : 0;
  gl->window = SDL_CreateWindow(title, position, position, width, height, flags);
  if (!gl->window) return false;
  gl->context = SDL_GL_CreateContext(gl->window);
  if (gl->context && (!load_glew || glewInit() == GLEW_OK)) return true;
  // GLEW does not set SDL's error; a failed context already has.
  if (gl->context) SDL_SetError("GLEW found no GL entry points");
  close_bench_gl_window(gl);
  return false;
}

void close_bench_gl_window(BenchGlWindow *gl) {
  // The context goes before its window, and may be null after a half-finished open.
  if (gl->context) SDL_GL_DeleteContext(gl->context);
  if (gl->window) SDL_DestroyWindow(gl->window);
  *gl = BenchGlWindow{};
}
