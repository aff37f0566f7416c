// The game's own window for the benchmarks that run its GUI or its main loop: the
// game directory as the working one (the renderer loads its textures relative to
// it), SDL's video, the window at the "width" and "height" options, the renderer
// and its GL state. Needs an X display with GL (xvfb-run works).
#pragma once

#include <SDL.h>
#include <unistd.h>

#include "app/window.h"
#include "options/options.h"
#include "render/facade.h"

// False when the game directory or SDL's video cannot be had; the window and the
// renderer are not made then.
inline bool open_game_window() {
  if (chdir(KELMORAD_GAME_DIR) != 0) return false;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  create_window(option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
  create_renderer();
  render_init_gl();
  return true;
}

// The renderer and the window; SDL itself keeps running.
inline void close_game_window() {
  destroy_renderer();
  destroy_window();
}
