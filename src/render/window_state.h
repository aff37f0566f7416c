// The window as the libraries below the application see it: the SDL window the
// application made (it hands it down when it makes or destroys one), whether it is
// minimised, the size of the renderers' screen-copy textures, and the requests the
// frame leaves for the main loop: a new video mode and the menu's Quit. The
// application's main loop reads and applies the requests between frames; the
// renderers, the scene, the GUI and the scripts ask and request here directly.
// Main thread only.
#pragma once

struct SDL_Window;

// ---- the window ----

// The application's window, null while there is none; a window handed down starts
// not minimised.
void window_state_set_window(SDL_Window *window);
SDL_Window *window_state_window();
// The index of the window's display; 0 without a window or when SDL cannot tell.
int window_display_index();
// 1 while the window has the keyboard focus; 0 without a window.
int window_has_keyboard_focus();
// Puts the pointer at window coordinates (x, y); nothing without a window.
void warp_mouse(int x, int y);
// Told of every warp asked for, window or not; null in the game (the Mod Maker's
// tests watch its drags put the pointer back).
extern void (*pointer_warp_observer)(int x, int y);
// The largest window the desktop holds: the usable bounds of the window's display
// (its whole bounds in fullscreen). 0 when read; -1 without SDL's video or bounds.
int desktop_size_limit(int *width, int *height);

// The window's minimised state, as the application's window events report it
// (minimised; shown, restored or maximised clear it). While it is set, nothing is
// drawn: no frame, no scene, no GUI, and no new floor stain.
void set_window_minimized(int minimized);
// 1 while the window is minimised (0 without a window: handing one down or none
// clears the state).
int window_is_minimized();

// ---- the screen-copy textures ----

// The size the shader renderer gives its screen textures: the window's size, or
// each side rounded up to a power of two while screen_textures_pow2 is set (the
// shader renderer sets it when its textures must be powers of two). 0 x 0 until a
// window's size is recorded.
extern int screen_texture_width;
extern int screen_texture_height;
extern int screen_textures_pow2;
// The window's size after it was made (the application, at every new window).
void record_screen_texture_window_size(int width, int height);
// The two sizes above; the options' "width" and "height" while no window's size was
// recorded (a renderer built without the application's window).
void get_screen_texture_size(int *width, int *height);
// Sets screen_textures_pow2 and rounds both sizes of the window ("width",
// "height") up to powers of two.
void use_power_of_two_screen_textures();

// ---- requests for the main loop ----

struct PendingVideoMode {
  int width;
  int height;
  int flag;  // 1: change the window at the end of the current frame
};

// Stores a window change for the end of the current frame (the options window, the
// resolution row, the fullscreen key, a shader renderer that switched "shaders"
// off at its start).
void request_video_mode(int width, int height);
// Told of every request as it is made (a later one in the same frame replaces it);
// null in the game (the main loop's tests count the options window's requests).
extern void (*video_mode_request_observer)(int width, int height);
const PendingVideoMode *get_pending_video_mode();
// Withdraws a video mode asked for and not yet applied (the loop's start does; a
// test that asked for one without running a frame does too).
void clear_pending_video_mode();

// Flips option "fullscreen" and requests the current size (the fullscreen key, and
// the link opener, which leaves fullscreen before a browser comes up).
void toggle_fullscreen();
int get_fullscreen();

// The menu's Quit item: the main loop ends after the pass it was chosen in.
void request_quit_from_menu();
// 1 from the menu's Quit until the main loop's next start clears it.
int quit_from_menu_requested();
void clear_quit_from_menu();
