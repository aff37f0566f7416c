#include "render/window_state.h"

#include <SDL.h>

#include "options/options.h"
#include "sim/number_lists.h"

int screen_texture_width;
int screen_texture_height;
int screen_textures_pow2;

namespace {

SDL_Window *window;
// Recorded from the window events rather than read from SDL's window flags: SDL
// sets its own flag from the same events, so the two agree once the events are
// pumped, and a flag kept here lets the scene, GUI and renderer tests show a
// minimised window that no window manager under test would minimise. Without a
// window there are no window events: the flag stays 0 (set_window clears it).
int minimized;
// The option table is constant-initialised, so its defaults are there before this
// file's own start-up code reads them.
PendingVideoMode pending_video_mode = {option_value(OPTION_WIDTH),
                                       option_value(OPTION_HEIGHT), 0};
int quit_from_menu;

}  // namespace

// ---- the window ----

void window_state_set_window(SDL_Window *w) {
  window = w;
  minimized = 0;
}

SDL_Window *window_state_window() { return window; }

int window_display_index() {
  int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  return display < 0 ? 0 : display;
}

int window_has_keyboard_focus() { return window && SDL_GetKeyboardFocus() == window; }

void (*pointer_warp_observer)(int x, int y) = nullptr;

void warp_mouse(int x, int y) {
  if (pointer_warp_observer) pointer_warp_observer(x, y);
  if (window) SDL_WarpMouseInWindow(window, x, y);
}

int desktop_size_limit(int *width, int *height) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return -1;
  SDL_Rect bounds;
  const int display = window_display_index();
  const int read = option_value(OPTION_FULLSCREEN) != 0 ? SDL_GetDisplayBounds(display, &bounds)
                                                        : SDL_GetDisplayUsableBounds(display, &bounds);
  if (read != 0 || bounds.w <= 0 || bounds.h <= 0) return -1;
  *width = bounds.w;
  *height = bounds.h;
  return 0;
}

void set_window_minimized(int on) { minimized = on ? 1 : 0; }

int window_is_minimized() { return minimized; }

// ---- the screen-copy textures ----

void record_screen_texture_window_size(int width, int height) {
  screen_texture_width = screen_textures_pow2 ? next_power_of_two(width) : width;
  screen_texture_height = screen_textures_pow2 ? next_power_of_two(height) : height;
}

void get_screen_texture_size(int *width, int *height) {
  if (screen_texture_width <= 0 || screen_texture_height <= 0) {
    *width = option_value(OPTION_WIDTH);
    *height = option_value(OPTION_HEIGHT);
    return;
  }
  *width = screen_texture_width;
  *height = screen_texture_height;
}

void use_power_of_two_screen_textures() {
  screen_textures_pow2 = 1;
  screen_texture_width = next_power_of_two(option_value(OPTION_WIDTH));
  screen_texture_height = next_power_of_two(option_value(OPTION_HEIGHT));
}

// ---- requests for the main loop ----

void (*video_mode_request_observer)(int width, int height) = nullptr;

void request_video_mode(int width, int height) {
  if (video_mode_request_observer) video_mode_request_observer(width, height);
  pending_video_mode.width = width;
  pending_video_mode.height = height;
  pending_video_mode.flag = 1;
}

const PendingVideoMode *get_pending_video_mode() { return &pending_video_mode; }

void clear_pending_video_mode() { pending_video_mode.flag = 0; }

void toggle_fullscreen() {
  flip_option(OPTION_FULLSCREEN);
  request_video_mode(option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
}

int get_fullscreen() { return option_value(OPTION_FULLSCREEN); }

void request_quit_from_menu() { quit_from_menu = 1; }

int quit_from_menu_requested() { return quit_from_menu; }

void clear_quit_from_menu() { quit_from_menu = 0; }
