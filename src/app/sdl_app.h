// The SDL application's life: start-up (settings, replay caches, SDL and the
// window, renderer, GUI, start-up profile), the main loop on the main thread until
// the running flag is cleared, and the shutdown. Each pass paces the frame and
// hands every SDL event to the game's callbacks and to the GUI, then draws one
// frame, presents it and performs a pending change of the video mode. Main thread
// only.
#pragma once

#include "app/client_main.h"
#include "render/frame_clock.h"
#include "render/window_state.h"

// The matchmaking mode the start-up profile asks for. Only the game servers read
// it (the "matchmakemod" line); nothing loads this mod here.
inline constexpr char MATCHMAKE_DEFAULT_MODE[] = "aikido.kmm";

// The size a first start falls back to on a small desktop.
constexpr int FIRST_START_WIDTH = 960;
constexpr int FIRST_START_HEIGHT = 540;
// A desktop whose largest mode is lower than this is small.
constexpr int FIRST_START_MIN_DESKTOP_HEIGHT = 750;

constexpr int FPS_TITLE_SIZE = 50;    // the window title with the rate: 49 characters
constexpr int FPS_TITLE_FRAMES = 100; // the rate is measured over this many frames

// ---- application state ----

struct SavedWindowedSize {
  int flag;  // 1 while fullscreen: the windowed size to return to
  int width;
  int height;
};

// How the start-up tests the game folder for reading and writing (access(2)).
// Tests replace it: a test run as root may write everywhere.
extern int (*folder_access)(const char *path, int mode);

const SavedWindowedSize *get_saved_windowed_size();
// 1 while the main loop runs (until a quit request, or the menu's Quit, which
// render/window_state records for the loop).
int app_is_running();
// 1 while the ray-tracer animation records; the frames written so far.
int pov_capture_active();
int pov_capture_frames();

// ---- life and loop ----

// Sets the renderer's clear colour to white, starts the camera and runs
// sdl_main_loop; returns when the loop has ended and SDL is shut down. May run
// again in the same process.
void start_main_loop(int argc, char **argv, int width, int height, const AppCallbacks *callbacks);
// Start-up, loop and shutdown (see start_main_loop).
void sdl_main_loop(const AppCallbacks *callbacks);
// The window's renderers and what listens to them: the scripts' texture slots and
// the cosmetics' trails and flames (renderer_events), the shader renderers' makers
// with the world shader's hook, the renderers' fonts switched on; sdl_main_loop
// calls it before its window, after create_global_objects has installed the rest.
void install_window_hooks();
// The start-up profile: online rules, game-state start values, matchmaking
// request, saved account, "profile.kms", the first screen, the title text.
void start_profile();
// One pass's events: the frame cap, then every pending SDL event to the game and to
// the GUI, then the camera update.
void process_events(const AppCallbacks *callbacks);
// One pass's frame: renderer frame, GUI, a waiting screenshot, present, animation
// capture, title, pending video mode.
void run_frame(const AppCallbacks *callbacks);
void camera_motion_hook(const AppCallbacks *callbacks);

void request_quit();

// How often a running script's budget pumps SDL's events to see a quit request.
constexpr int QUIT_PUMP_INTERVAL_MS = 100;
// 1 once a quit signal came (quit_signal.h), or when a quit event (the window closed)
// waits in SDL's queue, pumping it at most every QUIT_PUMP_INTERVAL_MS; the event
// stays for the main loop. What the scripts' budget asks from the main loop's start
// to its end.
int quit_requested_while_script_runs();

// ---- video mode ----

// (The request for the end of the frame is render/window_state's
// request_video_mode; run_frame applies it.)
// Changes the window at once: renderer and window rebuilt, the GUI too unless
// keep_gui.
void apply_video_mode(bool keep_gui);
// 1 for the key release that toggles fullscreen: Return with exactly one Ctrl, or
// Return / keypad Enter with exactly left Ctrl and Num Lock.
int is_fullscreen_toggle(int sym, int mod);

// Reads display mode index into *width, *height; 0 when read.
using DisplayModeReader = int (*)(int index, int *width, int *height);
// The fullscreen mode for a configured size: mode 0 (the largest; the configured
// size when it does not read), replaced walking modes 1..count-1 by a mode at least
// as wide as configured and narrower than the choice whose height is within the
// tolerance of the configured height (any height before the first replacement,
// the exact height after it).
void choose_fullscreen_mode(DisplayModeReader read_mode, int count, int width, int height,
                            int *out_width, int *out_height);
// A first start (no default.cfg) on a small desktop opens a 960 x 540 window
// without shaders: options "width", "height" and "shaders" set before the first
// window is made (SDL started, start_sdl), so that the window and its renderer are
// made once. A value of those the command line gave and the fallback replaces is
// named on stderr: "First start on a small desktop: the window opens at 960 x 540
// without shaders (not -width 1600 -shaders 1)".
void choose_first_start_size();
// The desktop the first-start check reads: the largest mode of the display the
// window opens on (0 when read). Tests put a stand-in desktop here.
extern int (*first_start_display_mode)(int *width, int *height);
// 1 when a first start (no default.cfg) must fall back to 960 x 540 without
// shaders: the configured width above the largest mode's, the mode lower than 750,
// or no mode readable and a configured height below 750.
int first_start_needs_small_window(int mode_read, int mode_width, int mode_height, int width,
                                   int height);

// ---- title ----

// Counts frames; every 100th frame titles the window "KELMORAD <text> fps:<rate>".
void update_fps_title();
// The title text: "KELMORAD %s fps:%.0f" cut to FPS_TITLE_SIZE - 1 characters.
void format_fps_title(char out[FPS_TITLE_SIZE], const char *text, float fps);

// ---- autoupdate ----

constexpr int AUTOUPDATE_LINE_SIZE = 1024;  // 1022 characters, the newline, the terminator

// Queues the download of every line of an autoupdate list except "#" comments and
// ".kmm" files already present; a line longer than AUTOUPDATE_LINE_SIZE - 2
// characters is dropped. 0, or 1 with "Failed to open autoupdate file ..." on stderr.
int read_autoupdate_file(const char *path);
