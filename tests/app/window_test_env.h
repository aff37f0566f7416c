// The fixtures of the tests that need the built game directory: GameDirTest, a
// temporary copy of it (data and folders, not the executable) as the working
// directory with the options at their defaults, and WindowTest, which adds the X
// display the tests that open a real window need (scripts/test gives one with
// xvfb-run; without it these tests fail, they never skip).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "options/options.h"
#include "app/window.h"
#include "render/facade.h"
#include "scene/screens.h"
#include "support/gl_fresh_state.h"
#include "support/mixer_chunk.h"
#include "support/test_env.h"

// SDL_Quit (which every shutdown of the game runs) makes Mesa unload its GL driver;
// the pointers the driver kept in its own globals vanish with it, and LeakSanitizer
// then reports what they pointed to as leaks of an unknown module. The driver is
// loaded once per process and pinned, so that it stays: by its path when the software
// driver the tests ask for is found where Mesa looks for it, which costs no context
// (making one costs llvmpipe a second or two of CPU under the sanitizers), else by
// making a throwaway context and pinning what it loaded.
inline bool pin_software_driver_by_path() {
  std::vector<std::string> dirs;
  if (const char *paths = getenv("LIBGL_DRIVERS_PATH")) {
    std::string list = paths;
    for (size_t start = 0; start <= list.size();) {
      const size_t colon = std::min(list.find(':', start), list.size());
      if (colon > start) dirs.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
  }
  dirs.push_back("/usr/lib/x86_64-linux-gnu/dri");
  dirs.push_back("/usr/lib/dri");
  for (const std::string &dir : dirs) {
    const std::string path = dir + "/swrast_dri.so";
    if (access(path.c_str(), R_OK) == 0 && dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE)) return true;
  }
  return false;
}

inline void pin_gl_driver() {
  static bool pinned = false;
  if (pinned) return;
  pinned = true;
  const char *software = getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software && strcmp(software, "1") == 0 && pin_software_driver_by_path()) return;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
  SDL_Window *window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *list) {
        if (info->dlpi_name && strstr(info->dlpi_name, "_dri.so")) {
          static_cast<std::vector<std::string> *>(list)->push_back(info->dlpi_name);
        }
        return 0;
      },
      &drivers);
  for (const std::string &driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  if (context) SDL_GL_DeleteContext(context);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
}

// Closes, as the game closes its window, a window of the game's that an earlier test
// of this process left open (WindowTest's shared window). A test that makes a window
// of its own or starts the main loop calls it first: the new window takes the old
// one's place, and the old one with its renderer would be lost.
inline void close_left_window() {
  if (get_window()) destroy_window();
}

// Ends SDL as the game's shutdown does, its window closed first. SDL_Quit alone takes
// the window down under the game's pointers and leaves the SDL renderer's record
// (which SDL frees only in SDL_DestroyRenderer): the next window the game makes then
// takes the pointers' place and the record is lost, a leak that showed only when such
// a test ran after one that left the shared window open.
inline void quit_sdl() {
  close_left_window();
  SDL_Quit();
}

// The game directory without a window: a temporary copy of the built game
// directory's data and folders as the working directory, the options at their
// defaults and no injected window faults. No SDL subsystem is started.
class GameDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    mixer_chunk_samples = TEST_MIXER_CHUNK_SAMPLES;
    reset_options();
    window_faults = 0;
    // The open screen is the scene's one record for the process: each test starts
    // on the game's screen, as the program does, whatever an earlier test opened.
    set_current_screen(SCREEN_GAME);
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(fs::path(KELMORAD_GAME_DIR) / "data", fs::path(dir_.path()) / "data",
             fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "copying the game directory: " << ec.message();
    for (const char *folder : {"replay", "autosave", "stance", "screenshots", "raytrace", "custom"}) {
      fs::create_directory(fs::path(dir_.path()) / folder, ec);
    }
  }
  void TearDown() override {
    window_faults = 0;
    reset_options();
  }

  TempGameDir dir_;
};

// The options a window test starts from: the defaults, but a window without
// multisampling. On Mesa's software driver four samples double the cost of every
// frame drawn and of every program compiled for a new state, and the game draws the
// same either way; the multisampled window is tested where it is the subject (the
// window's attribute chain in tests/app/test_window.cpp, the screenshot of a
// multisampled frame in test_main_loop.cpp, the game run as a program by
// run_kelmorad.sh). A test that wants it sets the option back to 1.
inline void reset_window_test_options() {
  reset_options();
  set_option(OPTION_ANTIALIASING, 0);
}

class WindowTest : public GameDirTest {
 protected:
  void SetUp() override {
    ASSERT_NE(getenv("DISPLAY"), nullptr)
        << "these tests open a window: run them under an X display (scripts/test uses xvfb-run)";
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    pin_gl_driver();
    GameDirTest::SetUp();
    reset_window_test_options();
  }

  // SDL's video and events, the game's window of width x height (the options say
  // so too; open_shared_window) and the renderer on its GL context;
  // close_gl_window closes the renderer.
  void open_gl_window(int width, int height) {
    open_shared_window(width, height);
    create_renderer();
    render_init_gl();
  }
  void close_gl_window() { destroy_renderer(); }

  // SDL's video and events and the game's window of width x height, made once per
  // process and kept open between tests: making the window and its context costs
  // llvmpipe about a second of CPU under the sanitizers, more than most tests that
  // draw. Each test finds it as create_window leaves a new one: the options say its
  // size, its context is in the state it was made in (support/gl_fresh_state.h) and
  // cleared white, no event is queued. Another size or other window options than
  // the last test's, or a test or fixture that closed the window or the video in
  // between, make it anew. Tests that close the video themselves need not open
  // their window this way.
  void open_shared_window(int width, int height) {
    struct Made {
      SDL_Window *window = nullptr;
      int width = 0, height = 0, shaders = 0, antialiasing = 0, fullscreen = 0;
      Uint32 flags = 0;
      GlFreshState fresh{};
    };
    static Made made;
    const int shaders = option_value(OPTION_SHADERS);
    const int antialiasing = option_value(OPTION_ANTIALIASING);
    const int fullscreen = option_value(OPTION_FULLSCREEN);
    set_option(OPTION_WIDTH, width);
    set_option(OPTION_HEIGHT, height);
    const Uint32 changed_flags = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED;
    const bool open = made.window && SDL_WasInit(SDL_INIT_VIDEO) && get_window() == made.window &&
                      SDL_GL_GetCurrentWindow() == made.window;
    int now_width = 0, now_height = 0;
    if (open) SDL_GetWindowSize(made.window, &now_width, &now_height);
    if (open && now_width == made.width && now_height == made.height &&
        (SDL_GetWindowFlags(made.window) & changed_flags) == made.flags && made.width == width && made.height == height && made.shaders == shaders &&
        made.antialiasing == antialiasing && made.fullscreen == fullscreen) {
      ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
      ASSERT_EQ(TTF_WasInit() ? 0 : TTF_Init(), 0) << SDL_GetError();
      gl_restore_fresh_state(made.fresh);
      present_window();
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      return;
    }
    close_left_window();
    made = Made{};
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    create_window(width, height);
    ASSERT_NE(get_window(), nullptr);
    made.window = get_window();
    made.width = width;
    made.height = height;
    made.shaders = shaders;
    made.antialiasing = antialiasing;
    made.fullscreen = fullscreen;
    made.flags = SDL_GetWindowFlags(made.window) & changed_flags;
    SDL_GetWindowSize(made.window, &made.width, &made.height);
    gl_keep_fresh_state(&made.fresh, 1, 1, 1, 1);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
};

// "screenshots/screenshot-DD-HH-MM-SS.bmp", also with "-2" before ".bmp" when
// numbered is set.
inline bool is_screenshot_name(const std::string &name, bool numbered) {
  const std::string head = "screenshots/screenshot-";
  if (!name.starts_with(head) || !name.ends_with(".bmp")) return false;
  std::string stamp = name.substr(head.size(), name.size() - head.size() - 4);
  if (numbered && stamp.ends_with("-2")) stamp.resize(stamp.size() - 2);
  if (stamp.size() != 11) return false;
  for (size_t i = 0; i < stamp.size(); i++) {
    const bool ok = i % 3 == 2 ? stamp[i] == '-' : isdigit(static_cast<unsigned char>(stamp[i]));
    if (!ok) return false;
  }
  return true;
}
