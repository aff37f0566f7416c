// The GL start-up every drawing benchmark shares: SDL's video, a window with a
// compatibility-profile context (never a core profile: the renderers draw with the
// fixed-function pipeline) and, where asked, GLEW's entry points. Needs an X
// display (xvfb-run works).
#pragma once

#include <SDL.h>

struct BenchGlWindow {
  SDL_Window *window = nullptr;
  SDL_GLContext context = nullptr;
};

// Opens a width x height window (hidden unless `shown`) with its context current.
// False, with SDL's error set and nothing left open, when any step fails.
bool open_bench_gl_window(BenchGlWindow *gl, const char *title, int width, int height,
                          bool shown = false, bool load_glew = true);
// Closes what open_bench_gl_window opened; SDL itself keeps running.
void close_bench_gl_window(BenchGlWindow *gl);
