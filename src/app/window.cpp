// The SDL window, its GL context, the audio device and screenshots.
#include "app/window.h"

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_placeholders.h"
#include "options/options.h"
#include "audio/sound.h"
#include "render/cursors.h"
#include "render/screen_image.h"
#include "render/window_state.h"
#include "sim/file_policy.h"
#include "sim/util.h"

char window_title_text[WINDOW_TITLE_TEXT_SIZE];
unsigned window_faults;
GlRequest gl_request;

static SDL_Window *app_window;
static SDL_Renderer *app_sdl_renderer;
static SDL_GLContext app_gl_context;
static int audio_open;
// Who asked for the screenshot of the next frame: bits of the player and of scripts.
enum : int { SHOT_FOR_PLAYER = 1, SHOT_FOR_SCRIPT = 2 };
static int screenshot_requested;

SDL_Window *get_window() { return app_window; }
SDL_Renderer *get_sdl_renderer() { return app_sdl_renderer; }
void *get_gl_context() { return app_gl_context; }
int audio_device_is_open() { return audio_open; }

// ---- libraries loaded at run time ----

static int collect_matching_library(dl_phdr_info *info, size_t, void *data) {
  auto *found = static_cast<std::pair<const char *, std::vector<std::string>> *>(data);
  const char *path = info->dlpi_name;
  if (!path || !*path) return 0;
  const char *slash = strrchr(path, '/');
  if (fnmatch(found->first, slash ? slash + 1 : path, 0) == 0) found->second.push_back(path);
  return 0;
}

// Keeps every loaded library whose file name matches the glob pattern loaded until
// the process ends. SDL opens the GL library and libudev itself, and Mesa opens its
// driver when a display gets a GL screen; each is unloaded again when the display
// closes or SDL shuts its subsystem down, and loaded anew at the next start of the
// video. An unloaded library takes its globals with it: what they pointed to shows up
// as leaks of an unknown module that no suppression can name, and its code can no
// longer be told apart in a stack trace.
static void keep_loaded(const char *pattern) {
  std::pair<const char *, std::vector<std::string>> found{pattern, {}};
  dl_iterate_phdr(collect_matching_library, &found);
  // Opened again outside the iteration, which holds the loader's lock; the extra
  // reference is dropped at once, the flag stays.
  for (const std::string &path : found.second) {
    if (void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
  }
}

// ---- window creation ----

static void request_attribute(SDL_GLattr attribute, int value, int *record) {
  SDL_GL_SetAttribute(attribute, value);
  *record = value;
}

// Four samples or none.
static void request_multisampling(bool on) {
  request_attribute(SDL_GL_MULTISAMPLEBUFFERS, on ? 1 : 0, &gl_request.multisample_buffers);
  request_attribute(SDL_GL_MULTISAMPLESAMPLES, on ? 4 : 0, &gl_request.multisample_samples);
}

static void print_screen_failure() {
  fprintf(stderr, "Unable to create OpenGL screen: %s\n", SDL_GetError());
}

// A step the tests chose to fail is not tried; it reports an SDL error of its own.
static bool fault_injected(unsigned fault) {
  if (!(window_faults & fault)) return false;
  SDL_SetError("window step failed on request");
  return true;
}

static int gl_error_flag() {
  int error = static_cast<int>(glGetError());
  if (window_faults & WINDOW_FAULT_GL_ERROR) return GL_INVALID_OPERATION;
  return error;
}

static bool create_window_with_renderer(int width, int height, Uint32 flags, unsigned fault) {
  if (fault_injected(fault)) return false;
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  if (SDL_CreateWindowAndRenderer(width, height, flags, &window, &renderer) == 0) {
    app_window = window;
    app_sdl_renderer = renderer;
    return true;
  }
  // SDL keeps the window when only its renderer failed; the retry makes a new one.
  // Its error text is kept for the message.
  char error[256];
  n_strncpyz(error, SDL_GetError(), sizeof error);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_SetError("%s", error);
  return false;
}

// The window without an SDL renderer, with a GL context of its own. False (window
// and context left null) when either cannot be made.
static bool create_plain_window(int width, int height, Uint32 flags, unsigned window_fault,
                                unsigned context_fault) {
  if (fault_injected(window_fault)) return false;
  app_window = SDL_CreateWindow("Kelmorad", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width, height, flags);
  if (!app_window) return false;
  if (!fault_injected(context_fault)) app_gl_context = SDL_GL_CreateContext(app_window);
  if (app_gl_context) return true;
  // A window without a context draws nothing: treated as a window that failed.
  char error[256];
  n_strncpyz(error, SDL_GetError(), sizeof error);
  SDL_DestroyWindow(app_window);
  app_window = nullptr;
  SDL_SetError("%s", error);
  return false;
}

static void destroy_renderer_or_context() {
  if (app_sdl_renderer) {
    SDL_DestroyRenderer(app_sdl_renderer);  // takes its GL context with it
    app_sdl_renderer = nullptr;
  } else if (app_gl_context) {
    SDL_GL_DeleteContext(app_gl_context);
    app_gl_context = nullptr;
  }
}

void destroy_window() {
  destroy_renderer_or_context();
  if (app_window) SDL_DestroyWindow(app_window);
  app_window = nullptr;
  window_state_set_window(nullptr);
}

void create_window(int width, int height) {
  if (!try_create_window(width, height)) {
    SDL_Quit();
    exit(1);
  }
}

bool try_create_window(int width, int height) {
  const bool shaders = option_value(OPTION_SHADERS) != 0;

  // Never a core profile: the renderers draw with the fixed-function pipeline.
  request_attribute(SDL_GL_DEPTH_SIZE, shaders ? 24 : 16, &gl_request.depth_bits);
  request_attribute(SDL_GL_STENCIL_SIZE, shaders ? 8 : 0, &gl_request.stencil_bits);
  request_attribute(SDL_GL_DOUBLEBUFFER, 1, &gl_request.double_buffer);
  request_multisampling(option_value(OPTION_ANTIALIASING) != 0);
  request_attribute(SDL_GL_ACCELERATED_VISUAL, 1, &gl_request.accelerated);
  request_attribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY,
                    &gl_request.profile);

  const Uint32 flags =
      SDL_WINDOW_OPENGL | (option_value(OPTION_FULLSCREEN) != 0 ? SDL_WINDOW_FULLSCREEN : 0);

  // The SDL renderer only clears the new window once (below): it is made without
  // its shader programs, which it would otherwise compile for drawing it never does
  // (on Mesa's software driver some 100 million instructions a window, with an empty
  // shader cache).
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  SDL_SetHint(SDL_HINT_RENDER_OPENGL_SHADERS, "0");
  // A context left from an earlier window goes before the new window makes its own.
  if (SDL_GLContext current = SDL_GL_GetCurrentContext()) {
    SDL_GL_DeleteContext(current);
    if (current == app_gl_context) app_gl_context = nullptr;
  }

  // A window with an SDL renderer; a second try without multisampling.
  bool plain = false;
  bool failed = false;
  bool last_resort = false;
  if (!create_window_with_renderer(width, height, flags, WINDOW_FAULT_RENDERER_FIRST)) {
    print_screen_failure();
    request_multisampling(false);
    set_option(OPTION_ANTIALIASING, 0);
    if (!create_window_with_renderer(width, height, flags, WINDOW_FAULT_RENDERER_RETRY)) {
      print_screen_failure();
      plain = true;
      failed = true;
    }
  }

  // Multisampling asked for but not granted, or a GL error, falls back further.
  if (!plain) {
    int buffers = 0;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
    if (window_faults & WINDOW_FAULT_NO_MULTISAMPLE) buffers = 0;
    if (option_value(OPTION_ANTIALIASING) != 0 && buffers == 0) {
      plain = true;
    } else if (int error = gl_error_flag()) {
      fprintf(stderr, "[%s:%i] create window failed with error %i \n", __FILE_NAME__, __LINE__,
              error);
      last_resort = true;
    }
  }

  // The plain window, without an SDL renderer. A window that failed both times
  // above still goes on to the last resort, even when the plain window comes up.
  if (plain) {
    destroy_window();
    request_multisampling(false);
    request_attribute(SDL_GL_ACCELERATED_VISUAL, -1, &gl_request.accelerated);
    set_option(OPTION_ANTIALIASING, 0);
    if (!create_plain_window(width, height, flags, WINDOW_FAULT_PLAIN_WINDOW,
                             WINDOW_FAULT_PLAIN_CONTEXT)) {
      print_screen_failure();
      failed = true;
    } else if (int error = gl_error_flag()) {
      fprintf(stderr, "[%s:%i] create window failed with error %i \n", __FILE_NAME__, __LINE__,
              error);
      last_resort = true;
    }
    if (failed) last_resort = true;
  }

  // The last resort: no shaders, no multisampling, a 16-bit depth buffer; a game
  // that cannot get even this cannot run.
  if (last_resort) {
    set_option(OPTION_SHADERS, 0);
    set_option(OPTION_ANTIALIASING, 0);
    destroy_window();
    request_multisampling(false);
    request_attribute(SDL_GL_ACCELERATED_VISUAL, -1, &gl_request.accelerated);
    request_attribute(SDL_GL_DEPTH_SIZE, 16, &gl_request.depth_bits);
    request_attribute(SDL_GL_STENCIL_SIZE, 0, &gl_request.stencil_bits);
    if (!create_plain_window(width, height, flags, WINDOW_FAULT_LAST_RESORT, 0)) {
      print_screen_failure();
      return false;
    }
  }
  // The libraries below see the new window from here on (render/window_state).
  window_state_set_window(app_window);

  // Mesa's driver is open now that the window has a context: the DRI driver of
  // this Mesa, or the gallium library of later ones.
  keep_loaded("*_dri.so");
  keep_loaded("libgallium*.so");

  // The window may have come up at another size than asked: the options follow it.
  int w = width;
  int h = height;
  SDL_GetWindowSize(app_window, &w, &h);
  set_option(OPTION_WIDTH, w);
  set_option(OPTION_HEIGHT, h);
  record_screen_texture_window_size(w, h);

  if (!TTF_WasInit() && TTF_Init() != 0) fprintf(stderr, "SDL_ttf Init failed %s\n", SDL_GetError());

  // The SDL renderer clears once and is flushed; from here on only raw GL
  // draws, so its cached GL state is never relied on again.
  if (app_sdl_renderer) {
    SDL_SetRenderDrawColor(app_sdl_renderer, 255, 255, 255, 255);
    SDL_RenderClear(app_sdl_renderer);
    SDL_RenderFlush(app_sdl_renderer);
  } else {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  present_window();

  // Without the GL extension loader there are no shaders and no framebuffer chat cache.
  if (fault_injected(WINDOW_FAULT_LOADER) || glewInit() != GLEW_OK) {
    if (option_value(OPTION_CHATCACHE) == 3) set_option(OPTION_CHATCACHE, 1);
    set_option(OPTION_SHADERS, 0);
  }
  return true;
}

void present_window() {
  if (app_sdl_renderer) {
    SDL_RenderPresent(app_sdl_renderer);
  } else if (app_window) {
    SDL_GL_SwapWindow(app_window);
  }
}

// ---- start ----

void start_sdl() {
  // The audio subsystem is started on its own: a machine without a sound device
  // still plays, silent, with the "Unable to open audio" message of init_sdl.
  const Uint32 subsystems = SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK |
                            SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
  // Once: the start-up reads the desktop between this and init_sdl. Started in part
  // (a test's video alone), the rest is started.
  if (SDL_WasInit(subsystems | SDL_INIT_AUDIO) == (subsystems | SDL_INIT_AUDIO)) return;
  // SIGINT and SIGTERM are the game's own (sim/quit_signal.h), whichever was
  // installed first: SDL's handlers would turn them into a quit event that nothing
  // reads while the main thread runs a long console file.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(subsystems) != 0) {
    fprintf(stderr, "Unable to initialize SDL: %s\n", SDL_GetError());
    exit(1);
  }
  SDL_InitSubSystem(SDL_INIT_AUDIO);
  // The joystick and haptic subsystems read devices through libudev, which SDL opens.
  keep_loaded("libudev.so*");
}

void init_sdl(int width, int height) {
  start_sdl();

  create_window(width, height);

  open_audio_device();

  create_cursors();

  SDL_SetWindowTitle(app_window, "KELMORAD");
}

void open_audio_device() {
  if (Mix_OpenAudio(MIXER_RATE, MIXER_FORMAT, MIXER_CHANNELS, mixer_chunk_samples) != 0) {
    fprintf(stderr, "Unable to open audio: %s\n", Mix_GetError());
    mark_audio_unavailable();
    audio_open = 0;
  } else {
    audio_open = 1;
  }
}

void close_audio_device() {
  if (!audio_open) return;
  // A player's sample in conversion reads the open device's format: the work ends
  // before the device does.
  end_sound_loads();
  Mix_CloseAudio();
  audio_open = 0;
}

// ---- display modes ----

int read_display_mode(int index, int *width, int *height) {
  SDL_DisplayMode mode;
  if (SDL_GetDisplayMode(window_display_index(), index, &mode) != 0) return -1;
  *width = mode.w;
  *height = mode.h;
  return 0;
}

int display_mode_count() {
  int n = SDL_GetNumDisplayModes(window_display_index());
  return n < 0 ? 0 : n;
}

int largest_display_mode(int *width, int *height) { return read_display_mode(0, width, height); }

void print_display_modes() {
  const int n = display_mode_count();
  for (int i = 0; i < n; i++) {
    int w = 0;
    int h = 0;
    if (read_display_mode(i, &w, &h) == 0) printf("  %d x %d\n", w, h);
  }
}

// ---- window services ----

void grab_mouse() {
  if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) {
    fprintf(stderr, "Failed to set GrabInput to SDL_GRAB_ON\n");
  }
}

void release_mouse() {
  if (SDL_SetRelativeMouseMode(SDL_FALSE) != 0) fprintf(stderr, "Failed to unset GrabInput\n");
}

void set_window_title_text(const char *text) {
  if (text) n_strncpyz(window_title_text, text, WINDOW_TITLE_TEXT_SIZE);
}

// ---- screenshots ----

int next_screenshot_path(char *out, int size, time_t now) {
  struct tm local;
  memset(&local, 0, sizeof local);
  localtime_r(&now, &local);
  char stamp[64];
  snprintf(stamp, sizeof stamp, "%02i-%02i-%02i-%02i", local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec);
  // The stamp repeats every month (and twice within one second): an existing file
  // keeps its name and the new one gets the next free number.
  for (int n = 1; n <= SCREENSHOT_NAME_TRIES; n++) {
    if (n == 1) {
      snprintf(out, size, "screenshots/screenshot-%s.bmp", stamp);
    } else {
      snprintf(out, size, "screenshots/screenshot-%s-%d.bmp", stamp, n);
    }
    if (access(out, F_OK) != 0) return 0;
  }
  snprintf(out, size, "screenshots/screenshot-%s.bmp", stamp);
  return -1;
}

// The picture is read from the back buffer at the end of the frame, before it is
// presented: between frames (where the key that asks for it is handled) the back
// buffer is undefined on many drivers, and the front buffer of a composited or
// virtual display reads black.
void save_screenshot() { screenshot_requested |= SHOT_FOR_PLAYER; }
void save_script_screenshot() { screenshot_requested |= SHOT_FOR_SCRIPT; }

int screenshot_pending() { return screenshot_requested ? 1 : 0; }

// The player's shot is the player's: never refused, but counted in the scripts'
// share of screenshots/ (they share the folder), so scripts never take it past its
// total. A shot only scripts asked for is theirs: written as their screenshot()
// writes, within that share and the disk's reserve; past them it fails as a full
// disk does, and the game goes on. A frame both asked for is the player's.
void take_pending_screenshot() {
  const bool for_player = (screenshot_requested & SHOT_FOR_PLAYER) != 0;
  screenshot_requested = 0;
  char path[SCREENSHOT_PATH_SIZE];
  int result = next_screenshot_path(path, sizeof path, time(nullptr));
  if (result == 0 && for_player) {
    result = write_bmp(path);
    if (result == 0) file_policy_count_game_file(FILE_GUEST_SCREENSHOT, path);
  } else if (result == 0) {
    result = save_screen_image(path, 0);
  }
  if (result != 0) {
    chat_print(format_message("Failed saving to %s", path), MSGTYPE_INGAME);
  } else {
    chat_print(format_message("Saved screenshot to %s", path), MSGTYPE_INGAME);
  }
}
