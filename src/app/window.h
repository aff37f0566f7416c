// The one SDL window: SDL's start, the window with its OpenGL context (through an
// SDL renderer where possible, with fallbacks when multisampling or the context
// fails), the audio device, and the window services the main loop and the input
// handlers use: relative mouse mode, the title text and screenshots. The window is
// handed down to render/window_state whenever it is made or destroyed; the
// cursors (render/cursors), the screen writers (render/screen_image), the pointer
// warp, focus and minimised state and the screen-copy sizes (render/window_state)
// are the renderer library's, which the libraries below app call directly.
// Main thread only.
#pragma once

#include <ctime>

#include "render/cursors.h"
#include "render/screen_image.h"
#include "render/window_state.h"

struct SDL_Window;
struct SDL_Renderer;

// ---- window state ----

constexpr int WINDOW_TITLE_TEXT_SIZE = 128;  // 127 characters and the terminator

// Text of the window title before " fps:"; the version after start-up.
extern char window_title_text[WINDOW_TITLE_TEXT_SIZE];

// The window, its SDL renderer (null on the plain-context paths) and its GL context
// (null while the SDL renderer owns the context); null before init_sdl.
SDL_Window *get_window();
SDL_Renderer *get_sdl_renderer();
void *get_gl_context();
// 1 while the audio device is open (from init_sdl to the main loop's shutdown).
int audio_device_is_open();

// ---- start and window creation ----

// Starts every SDL subsystem, exit status 1 with "Unable to initialize SDL: ..."
// when that fails; nothing when they all run already. The displays can be read from
// here on, before any window.
void start_sdl();
// start_sdl, then creates the window, opens the audio device (the game runs
// silent when it cannot), builds the cursors and titles the window "KELMORAD".
void init_sdl(int width, int height);
// Creates the window and its GL context at width x height, falling back to a plain
// context without multisampling and at last to depth 16 without shaders; exits
// with status 1 when not even that window can be made. Sets options "width" and
// "height" to the created size (and the screen-copy sizes from it), hands the
// window to render/window_state, starts SDL_ttf and the extension loader.
void create_window(int width, int height);
// The same without the exit: false, with no window, when not even the last resort
// can be made (a video-mode change then puts the previous window back).
bool try_create_window(int width, int height);
// Releases the SDL renderer or the GL context, then the window. Must run while
// SDL's video subsystem still runs; nothing when there is no window.
void destroy_window();
// Opens the audio device (init_sdl's third step; SDL's audio subsystem must run):
// "Unable to open audio: ..." and the game runs silent when that fails.
void open_audio_device();
// Closes the audio device when init_sdl opened it.
void close_audio_device();
// Shows what was drawn: SDL_RenderPresent with an SDL renderer, else a buffer swap.
void present_window();

// Steps of create_window that tests make fail, so that every fallback runs on a
// driver that never fails them. 0 in the game.
enum WindowFault : unsigned {
  WINDOW_FAULT_RENDERER_FIRST = 1u << 0,  // the window with an SDL renderer
  WINDOW_FAULT_RENDERER_RETRY = 1u << 1,  // its retry without multisampling
  WINDOW_FAULT_NO_MULTISAMPLE = 1u << 2,  // no multisample buffer granted
  WINDOW_FAULT_GL_ERROR = 1u << 3,        // the GL error flag set after creation
  WINDOW_FAULT_PLAIN_WINDOW = 1u << 4,    // the plain-context window
  WINDOW_FAULT_PLAIN_CONTEXT = 1u << 5,   // the GL context of that window
  WINDOW_FAULT_LAST_RESORT = 1u << 6,     // the last-resort window
  WINDOW_FAULT_LOADER = 1u << 7,          // the extension loader's start
};
extern unsigned window_faults;

// The GL attributes the last window creation asked for (not what the driver
// granted, which may be more).
struct GlRequest {
  int depth_bits;
  int stencil_bits;
  int multisample_buffers;
  int multisample_samples;
  int accelerated;  // 1 required, -1 no requirement
  int double_buffer;
  int profile;      // always the compatibility profile
};
extern GlRequest gl_request;

// ---- display modes ----

// Reads display mode index of the window's display (0 is the largest); 0 when read.
int read_display_mode(int index, int *width, int *height);
int display_mode_count();
// The largest mode of the window's display; 0 when it could be read.
int largest_display_mode(int *width, int *height);
// Prints every mode of the window's display as "  W x H" lines on stdout.
void print_display_modes();

// ---- window services ----

// Relative mouse mode on / off; a refusal is printed on stderr.
void grab_mouse();
void release_mouse();
// Copies at most 127 characters into window_title_text; null changes nothing.
void set_window_title_text(const char *text);

// ---- screenshots ----

constexpr int SCREENSHOT_PATH_SIZE = 256;
// Names tried for one screenshot: the plain name, then "-2" up to "-100".
constexpr int SCREENSHOT_NAME_TRIES = 100;

// Asks for a screenshot of the next finished frame (see run_frame): the name comes
// from the local time, "screenshots/screenshot-DD-HH-MM-SS.bmp", with "-2", "-3",
// ... added while a file of that name exists; the chat names the file written.
// The player's (a key, a typed line): always written, counted in the scripts'
// share of screenshots/.
void save_screenshot();
// A script's (its run_cmd("screenshot")): written within the scripts' share of
// screenshots/ and the disk's reserve, as their screenshot() is; past them the chat
// says it failed.
void save_script_screenshot();
// 1 while a screenshot waits for the end of the frame.
int screenshot_pending();
// Writes the waiting screenshot from the frame now in the back buffer.
void take_pending_screenshot();
// The first free screenshot name for that time into out; 0 when found, -1 when
// every try names an existing file.
int next_screenshot_path(char *out, int size, time_t now);
