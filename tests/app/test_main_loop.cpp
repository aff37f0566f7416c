// The main loop under a real X display: whole runs of start_main_loop with test
// callbacks (frames, pacing, a screenshot asked for by a key, the settings written,
// a second run in the same process, a fullscreen round trip), and single passes of
// process_events fed with pushed events (fullscreen keys, Ctrl+F7, the mouse).
#include <GL/glew.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "options/audio_settings.h"
#include "app/client_main.h"
#include "options/options.h"
#include "app/sdl_app.h"
#include "app/window.h"
#include "net/connection.h"
#include "net/downloader.h"
#include "net/downloads.h"
#include "net/online_status.h"
#include "net/services.h"
#include "render/facade.h"
#include "scene/camera.h"
#include "sim/game_state.h"
#include "sim/world.h"
#include "chat_lines.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"
#include "sound_test_env.h"
#include "support/wav_bytes.h"
#include "window_test_env.h"

namespace {

std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- whole runs ----

// What the test callbacks saw.
struct LoopRecord {
  int frames = 0;                 // drawn frames (display calls not suppressed)
  int quit_after = 10;            // request_quit after this frame
  std::vector<int> suppressed;    // render_is_suppressed() at every display call
  std::vector<int> frame_ticks;   // SDL clock at every drawn frame
  int screenshot_keys = 0;
  int (*on_frame)(int frame) = nullptr;  // extra work after a frame is drawn
};
LoopRecord run;

void test_display(int) {
  run.suppressed.push_back(render_is_suppressed() ? 1 : 0);
  if (render_is_suppressed()) return;
  run.frames++;
  run.frame_ticks.push_back(static_cast<int>(SDL_GetTicks()));
  // The background through the facade, and the top-left 64 x 64 red.
  render_set_clear_color(0.2f, 0.4f, 0.6f);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, option_value(OPTION_HEIGHT) - 64, 64, 64);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  render_set_clear_color(0.2f, 0.4f, 0.6f);
  if (run.frames == 5) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F5;
    e.key.keysym.scancode = SDL_SCANCODE_F5;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
  }
  if (run.on_frame) run.on_frame(run.frames);
  if (run.frames >= run.quit_after) request_quit();
}

int test_key(int sym, int, int, int down) {
  if (sym == SDLK_F5 && !down) {
    run.screenshot_keys++;
    save_screenshot();
  }
  return 0;
}

int unwritable(const char *, int) { return -1; }

class MainLoopTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    destroy_world();  // the program starts without a world
    testing::internal::CaptureStderr();
    create_global_objects();
    testing::internal::GetCapturedStderr();
    callbacks_ = AppCallbacks{};
    callbacks_.display = test_display;
    callbacks_.key = test_key;
    run = LoopRecord{};
  }
  void TearDown() override {
    destroy_global_objects();
    folder_access = access;
    WindowTest::TearDown();
  }
  std::string start() {
    testing::internal::CaptureStderr();
    close_left_window();
    start_main_loop(0, nullptr, option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT),
                    &callbacks_);
    std::string err = testing::internal::GetCapturedStderr();
    // The fresh game folder holds no saved account, which the start-up profile
    // reports; the checks on err are about the window, the audio and the folder.
    const std::string no_account = "Unable to retrieve login information\n";
    if (const size_t at = err.find(no_account); at != std::string::npos) err.erase(at, no_account.size());
    return err;
  }
  AppCallbacks callbacks_;
};

TEST_F(MainLoopTest, FramesScreenshotSettingsAndASecondRun) {
  ASSERT_EQ(option_value(OPTION_FRAMERATE), 30);
  ASSERT_EQ(option_value(OPTION_FIXEDFRAMERATE), 1);
  // The window a player gets by default: the screenshot reads a multisampled frame.
  set_option(OPTION_ANTIALIASING, 1);
  const std::string err = start();

  // Ten frames, each with two display calls of which only the second is suppressed.
  EXPECT_EQ(run.frames, 10);
  ASSERT_EQ(run.suppressed.size(), 20u);
  for (size_t i = 0; i < run.suppressed.size(); i++) EXPECT_EQ(run.suppressed[i], int(i % 2)) << i;
  // Capped at 32 ms a pass: nine intervals between the first and the tenth frame.
  EXPECT_GE(run.frame_ticks.back() - run.frame_ticks.front(), 250);

  // One screenshot, named in the chat, window-sized and upright.
  EXPECT_EQ(run.screenshot_keys, 1);
  std::vector<std::string> shots;
  for (const auto &e : std::filesystem::directory_iterator("screenshots")) {
    shots.push_back("screenshots/" + e.path().filename().string());
  }
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(is_screenshot_name(shots[0], false)) << shots[0];
  const std::string chat = chat_tab_text(0);  // wrapped lines joined again
  EXPECT_NE(chat.find("Saved screenshot to " + shots[0]), std::string::npos) << chat;
  SDL_Surface *loaded = SDL_LoadBMP(shots[0].c_str());
  ASSERT_NE(loaded, nullptr);
  SDL_Surface *shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->w, option_value(OPTION_WIDTH));
  EXPECT_EQ(shot->h, option_value(OPTION_HEIGHT));
  EXPECT_EQ(shot->w, 1280);
  EXPECT_EQ(shot->h, 720);
  auto pixel = [&](int x, int y) {
    const unsigned char *p = static_cast<unsigned char *>(shot->pixels) + y * shot->pitch + x * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(63, 63), (std::vector<int>{255, 0, 0}));
  const std::vector<int> corner = pixel(shot->w - 1, shot->h - 1);
  EXPECT_NEAR(corner[0], 51, 1);
  EXPECT_NEAR(corner[1], 102, 1);
  EXPECT_NEAR(corner[2], 153, 1);
  EXPECT_EQ(pixel(64, 64), corner);
  SDL_FreeSurface(shot);

  // The shutdown saved the settings; nothing complained about the window or the
  // audio, and the folder is writable.
  EXPECT_TRUE(file_text("default.cfg").starts_with("#Automatically generated from Setup. Don't edit\n"));
  EXPECT_EQ(err.find("Unable to"), std::string::npos) << err;
  EXPECT_EQ(err.find("You don't have write permissions"), std::string::npos) << err;
  EXPECT_EQ(chat.find("You don't have write permissions"), std::string::npos) << chat;
  EXPECT_EQ(get_window(), nullptr);
  EXPECT_EQ(active_renderer, nullptr);
  // Sound was never switched on, and still the device was closed before SDL went.
  EXPECT_EQ(sound_enabled, 0);
  EXPECT_EQ(audio_device_is_open(), 0);
  EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);

  // A second run in the same process, this time in a folder that cannot be written.
  folder_access = unwritable;
  run = LoopRecord{};
  run.quit_after = 3;
  chat_clear_all();
  const std::string err2 = start();
  EXPECT_EQ(run.frames, 3);
  const std::string chat2 = chat_tab_text(0);
  EXPECT_NE(chat2.find("You don't have write permissions for Kelmorad folder. Some game features "
                       "may not be available"),
            std::string::npos)
      << chat2;
  EXPECT_EQ(err2.find("Unable to"), std::string::npos) << err2;
  EXPECT_EQ(get_window(), nullptr);
}

// KELMORAD_FRAME_LIMIT (tests and benchmarks only) ends the loop as a quit does
// after that many presented frames, saying so once on stdout; a value that is not
// a positive count limits nothing.
TEST_F(MainLoopTest, FrameLimitFromTheEnvironmentEndsTheLoop) {
  struct Case {
    const char *value;
    int frames;
    const char *said;
  };
  const Case cases[] = {{"2", 2, "frames drawn: 2\n"}, {"0", 3, ""}, {"-1", 3, ""}, {"2x", 3, ""}};
  for (const Case &c : cases) {
    run = LoopRecord{};
    run.quit_after = 3;
    setenv("KELMORAD_FRAME_LIMIT", c.value, 1);
    testing::internal::CaptureStdout();
    start();
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("KELMORAD_FRAME_LIMIT");
    EXPECT_EQ(run.frames, c.frames) << c.value;
    EXPECT_EQ(out, c.said) << c.value;
    EXPECT_EQ(get_window(), nullptr) << c.value;
  }
}

// A player's sample converted beside the frames takes its slot at the loop's next
// pass: the frame that loads the set holds the game's own, still after the
// worker's conversion ended (the event waited for), and the next frame the
// player's.
unsigned kiai_seen[3];
unsigned kiai_of[2];  // the game's own, the player's

int load_and_watch_kiai(int frame) {
  if (frame == 1) {
    kiai_of[0] = decoded_length("data/sounds/kiai.wav");
    kiai_of[1] = decoded_length("custom/orvan/kiai.wav");
    load_custom_sound(0, "orvan", 0);
    kiai_seen[0] = sound_sample_length(0, SOUND_KIAI);
    EXPECT_TRUE(wait_sample_loads(TEST_HANG_SECONDS * 1000));
    kiai_seen[1] = sound_sample_length(0, SOUND_KIAI);
  } else if (frame == 2) {
    kiai_seen[2] = sound_sample_length(0, SOUND_KIAI);
  }
  return 0;
}

TEST_F(MainLoopTest, APlayersSampleTakesItsSlotAtTheNextPass) {
  std::filesystem::create_directories("custom/orvan");
  std::ofstream("custom/orvan/kiai.wav", std::ios::binary) << wav_bytes(pcm(1, 8000, 8, 8000));
  run.on_frame = load_and_watch_kiai;
  run.quit_after = 2;
  start();
  ASSERT_EQ(run.frames, 2);
  ASSERT_NE(kiai_of[0], kiai_of[1]);
  EXPECT_EQ(kiai_seen[0], kiai_of[0]);
  EXPECT_EQ(kiai_seen[1], kiai_of[0]);
  EXPECT_EQ(kiai_seen[2], kiai_of[1]);
}

TEST_F(MainLoopTest, StartUpValuesOfTheProfile) {
  run.quit_after = 1;
  start();
  EXPECT_EQ(option_value(OPTION_CHATCACHE), 3);
  EXPECT_STREQ(window_title_text, "4.7");
  EXPECT_STREQ(matchmake_request.mode, MATCHMAKE_DEFAULT_MODE);
  EXPECT_EQ(get_game_state()->gameover_timelimit, 4);
  EXPECT_EQ(get_local_state()->autosave_enabled, 1);
  EXPECT_EQ(get_game_state()->frame_delta > 0, true);
}

// Fullscreen and back, through the pending video mode at the end of a frame:
// toggled after frame 2, rebuilt while fullscreen after frame 4, left after 5.
int fullscreen_frame(int frame) {
  if (frame == 2) toggle_fullscreen();
  if (frame == 4 || frame == 5) {
    EXPECT_TRUE(SDL_GetWindowFlags(get_window()) & SDL_WINDOW_FULLSCREEN) << frame;
    EXPECT_EQ(get_saved_windowed_size()->flag, 1) << frame;
    EXPECT_EQ(get_saved_windowed_size()->width, 1280) << frame;
    EXPECT_EQ(get_saved_windowed_size()->height, 720) << frame;
    EXPECT_GE(option_value(OPTION_WIDTH), 1280) << frame;
    EXPECT_GE(option_value(OPTION_HEIGHT), 720) << frame;
  }
  // Rebuilding the fullscreen window must keep the windowed size to return to.
  if (frame == 4) request_video_mode(option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
  if (frame == 5) toggle_fullscreen();
  // Each new window keeps the title (the rate is written only every 100th frame).
  if (frame >= 3) {
    EXPECT_STREQ(SDL_GetWindowTitle(get_window()), "KELMORAD") << frame;
  }
  if (frame == 6) {
    EXPECT_FALSE(SDL_GetWindowFlags(get_window()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(get_saved_windowed_size()->flag, 0);
    EXPECT_EQ(option_value(OPTION_WIDTH), 1280);
    EXPECT_EQ(option_value(OPTION_HEIGHT), 720);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(get_window(), &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
  }
  return 0;
}

TEST_F(MainLoopTest, FullscreenAndBackRestoresTheWindowedSize) {
  set_option(OPTION_FIXEDFRAMERATE, 0);
  run.on_frame = fullscreen_frame;
  run.quit_after = 7;
  const std::string err = start();
  EXPECT_EQ(run.frames, 7);
  EXPECT_EQ(option_value(OPTION_FULLSCREEN), 0);
  EXPECT_EQ(err.find("Unable to"), std::string::npos) << err;
}

// A size no window can have (past what X11 and the GL driver hold) asked for in the
// middle of the game does not end it: the window it had comes back, the frames go
// on, and the settings keep the size that works.
int impossible_size_frame(int frame) {
  if (frame == 2) request_video_mode(100000, 100000);
  return 0;
}

TEST_F(MainLoopTest, AVideoModeNoWindowCanHaveKeepsThePreviousWindow) {
  set_option(OPTION_FIXEDFRAMERATE, 0);
  run.on_frame = impossible_size_frame;
  run.quit_after = 6;
  const std::string err = start();
  EXPECT_EQ(run.frames, 6);
  EXPECT_NE(err.find("Unable to change the video mode to 100000x100000: keeping 1280x720\n"), std::string::npos)
      << err;
  EXPECT_EQ(option_value(OPTION_WIDTH), 1280);
  EXPECT_EQ(option_value(OPTION_HEIGHT), 720);
  const std::string saved = file_text("default.cfg");
  EXPECT_NE(saved.find("width \"1280\""), std::string::npos) << saved;
}

// The menu's Quit (render/window_state's request, which the GUI makes directly)
// ends the loop after the pass it was chosen in, as a quit does; the next start
// runs again.
int quit_seen_running = -1;
int menu_quit_frame(int frame) {
  if (frame == 3) {
    request_quit_from_menu();
    quit_seen_running = app_is_running();
  }
  return 0;
}

TEST_F(MainLoopTest, TheMenusQuitEndsTheLoopAfterItsPassAndNotTheNextStart) {
  set_option(OPTION_FIXEDFRAMERATE, 0);
  run.on_frame = menu_quit_frame;
  run.quit_after = 100;
  quit_seen_running = -1;
  start();
  EXPECT_EQ(run.frames, 3);
  EXPECT_EQ(quit_seen_running, 0);
  EXPECT_EQ(app_is_running(), 0);
  run = LoopRecord{};
  run.quit_after = 2;
  start();
  EXPECT_EQ(run.frames, 2);
}

// A quit while a transfer runs: the main loop's end stops the downloads before the
// rest of the end (the renderer, the window, the sound), so the transfer's
// temporary file is gone by the time the loop returns, whatever becomes of the
// process afterwards.
std::string quit_staging;
std::chrono::steady_clock::time_point quit_deadline;
int quit_once_staged(int) {
  pumpDownloads();
  wait_for_downloads(10);
  quit_staging = download_http_downloader(0)->tmp_path;
  if (!quit_staging.empty() || std::chrono::steady_clock::now() > quit_deadline) request_quit();
  return 0;
}

TEST_F(MainLoopTest, AQuitStopsTheDownloadsBeforeTheRestOfTheEnd) {
  for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  FakeGameServer web("fake_http_server.py", {});
  ASSERT_TRUE(web.start_script("trickle 200 1000\n")) << web.errors();
  const OnlineConfig saved = *net_online_config();
  OnlineConfig config = saved;
  snprintf(config.content_host, sizeof config.content_host, "127.0.0.1:%d", web.port());
  net_set_online_config(&config);
  queueDownloadLine(("http://127.0.0.1:" + std::to_string(web.port()) + "/c.tga custom/c_chunk.tga 0").c_str());
  set_option(OPTION_FIXEDFRAMERATE, 0);
  run.on_frame = quit_once_staged;
  run.quit_after = INT_MAX;
  quit_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  start();
  net_set_online_config(&saved);
  ASSERT_FALSE(quit_staging.empty()) << "the transfer never made its file";
  EXPECT_FALSE(std::filesystem::exists(quit_staging)) << quit_staging;
  EXPECT_EQ(downloads_busy_count(), 0);
}

// A first start (no default.cfg) on a small desktop: the window is made once, at
// 960 x 540 without shaders from the first frame on, and what the command line
// asked that it does not get is named on stderr. A settings file, or a large
// desktop, keeps the size asked.
int desktop_w;
int desktop_h;
int stand_in_desktop(int *width, int *height) {
  *width = desktop_w;
  *height = desktop_h;
  return 0;
}
struct FirstFrame {
  int width = 0, height = 0, shaders = -1;
  Uint32 window_id = 0, last_window_id = 0;
} first_frame;
int record_first_frame(int frame) {
  if (frame == 1) {
    SDL_GetWindowSize(get_window(), &first_frame.width, &first_frame.height);
    first_frame.shaders = option_value(OPTION_SHADERS);
    first_frame.window_id = SDL_GetWindowID(get_window());
  }
  first_frame.last_window_id = SDL_GetWindowID(get_window());
  return 0;
}

TEST_F(MainLoopTest, FirstStartOnASmallDesktopMakesOneSmallWindow) {
  char arg0[] = "kelmorad", arg1[] = "-shaders", arg2[] = "1";
  char *argv[] = {arg0, arg1, arg2};
  ASSERT_EQ(scan_arguments(3, argv), 0);
  set_option(OPTION_FIXEDFRAMERATE, 0);
  desktop_w = 1280;
  desktop_h = 720;
  first_start_display_mode = stand_in_desktop;
  first_frame = FirstFrame{};
  run.quit_after = 2;
  run.on_frame = record_first_frame;
  const std::string err = start();
  first_start_display_mode = largest_display_mode;
  char *none[] = {arg0};
  scan_arguments(1, none);

  EXPECT_EQ(first_frame.width, 960);
  EXPECT_EQ(first_frame.height, 540);
  EXPECT_EQ(first_frame.shaders, 0);
  EXPECT_EQ(first_frame.last_window_id, first_frame.window_id) << "one window";
  EXPECT_NE(err.find("First start on a small desktop: the window opens at 960 x 540 without shaders "
                     "(not -shaders 1)\n"),
            std::string::npos)
      << err;
}

// The choice alone, for the sizes and arguments that decide it (the start-up makes
// the window it leaves in the options).
TEST_F(MainLoopTest, FirstStartSizeAndWhatItSaysItOverrides) {
  struct Case {
    std::vector<const char *> args;
    int desktop_w, desktop_h;
    bool settings_file;
    int width, height, shaders;
    const char *said;  // what stderr shows after the settings file's report
  };
  const char *const small = "First start on a small desktop: the window opens at 960 x 540 without shaders ";
  const Case cases[] = {
      {{}, 1280, 720, false, 960, 540, 0, ""},  // nothing given, nothing overridden
      {{"-shaders", "1", "-width", "1024"}, 1280, 720, false, 960, 540, 0, "(not -width 1024 -shaders 1)\n"},
      {{"-width", "1600"}, 1366, 768, false, 960, 540, 0, "(not -width 1600)\n"},  // too wide
      {{"-height", "540", "-shaders", "0"}, 1280, 720, false, 960, 540, 0, ""},  // what it sets anyway
      {{}, 1366, 768, false, 1280, 720, 0, ""},  // large enough
      {{"-shaders", "1"}, 1280, 720, true, 1280, 720, 1, ""},  // not a first start
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.desktop_w) + "x" + std::to_string(c.desktop_h) + " " +
                 std::to_string(c.args.size()) + " arguments" + (c.settings_file ? ", settings" : ""));
    std::filesystem::remove("default.cfg");
    if (c.settings_file) ASSERT_TRUE(dir_.write_file("default.cfg", "width \"1280\"\n"));
    reset_options();
    std::vector<char *> argv{const_cast<char *>("kelmorad")};
    for (const char *a : c.args) argv.push_back(const_cast<char *>(a));
    ASSERT_EQ(scan_arguments(static_cast<int>(argv.size()), argv.data()), 0);
    desktop_w = c.desktop_w;
    desktop_h = c.desktop_h;
    first_start_display_mode = stand_in_desktop;
    testing::internal::CaptureStderr();
    choose_first_start_size();
    std::string err = testing::internal::GetCapturedStderr();
    first_start_display_mode = largest_display_mode;
    const std::string no_file = "unable to open default.cfg\n";
    if (err.starts_with(no_file)) err.erase(0, no_file.size());

    EXPECT_EQ(option_value(OPTION_WIDTH), c.width);
    EXPECT_EQ(option_value(OPTION_HEIGHT), c.height);
    EXPECT_EQ(option_value(OPTION_SHADERS), c.shaders);
    EXPECT_EQ(err, c.said[0] ? small + std::string(c.said) : "");
  }
  char *none[] = {const_cast<char *>("kelmorad")};
  scan_arguments(1, none);
  reset_options();
}

// ---- single passes with pushed events ----

struct KeyCall {
  int sym, mod, down;
};
std::vector<KeyCall> key_calls;
int key_result;
int recording_key(int sym, int, int mod, int down) {
  key_calls.push_back({sym, mod, down});
  return key_result;
}

struct ButtonCall {
  int type, button, x, y;
};
std::vector<ButtonCall> button_calls;
void recording_button(int type, int button, int x, int y) { button_calls.push_back({type, button, x, y}); }
std::vector<std::pair<int, int>> wheel_calls;
void recording_wheel(int dx, int dy) { wheel_calls.push_back({dx, dy}); }
struct MotionCall {
  int shift, pressed, x, y;
};
std::vector<MotionCall> motion_calls;
void recording_motion(int shift, int pressed, double *, double *, int x, int y) {
  motion_calls.push_back({shift, pressed, x, y});
}

class EventTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    set_option(OPTION_FIXEDFRAMERATE, 0);
    open_gl_window(640, 480);
    callbacks_ = AppCallbacks{};
    callbacks_.key = recording_key;
    callbacks_.mouse_button = recording_button;
    callbacks_.mouse_wheel = recording_wheel;
    callbacks_.mouse_motion = recording_motion;
    key_calls.clear();
    button_calls.clear();
    wheel_calls.clear();
    motion_calls.clear();
    key_result = 0;
    camera_drag = 0;
  }
  void TearDown() override {
    SDL_SetRelativeMouseMode(SDL_FALSE);
    camera_drag = 0;
    close_gl_window();
    WindowTest::TearDown();
  }
  void push_key(Uint32 type, SDL_Keycode sym, int mod) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = static_cast<Uint16>(mod);
    SDL_PushEvent(&e);
  }
  void push_button(Uint32 type, int button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = static_cast<Uint8>(button);
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  AppCallbacks callbacks_;
};

TEST_F(EventTest, CtrlReturnTogglesFullscreenOnlyWithTheExactModifiers) {
  const struct {
    Uint32 type;
    SDL_Keycode sym;
    int mod;
    bool toggles;
  } cases[] = {
      {SDL_KEYUP, SDLK_RETURN, KMOD_LCTRL, true},
      {SDL_KEYUP, SDLK_RETURN, KMOD_RCTRL, true},
      {SDL_KEYUP, SDLK_RETURN, KMOD_LCTRL | KMOD_NUM, true},
      {SDL_KEYUP, SDLK_KP_ENTER, KMOD_LCTRL | KMOD_NUM, true},
      {SDL_KEYUP, SDLK_RETURN, KMOD_LCTRL | KMOD_LSHIFT, false},
      {SDL_KEYUP, SDLK_RETURN, KMOD_RCTRL | KMOD_NUM, false},
      {SDL_KEYUP, SDLK_RETURN, KMOD_LCTRL | KMOD_RCTRL, false},
      {SDL_KEYUP, SDLK_RETURN, KMOD_LCTRL | KMOD_CAPS, false},
      {SDL_KEYUP, SDLK_KP_ENTER, KMOD_LCTRL, false},
      {SDL_KEYUP, SDLK_KP_ENTER, KMOD_RCTRL | KMOD_NUM, false},
      {SDL_KEYUP, SDLK_RETURN, KMOD_NONE, false},
      {SDL_KEYDOWN, SDLK_RETURN, KMOD_LCTRL, false},  // only the release toggles
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sym << " mod " << c.mod << " type " << c.type);
    set_option(OPTION_FULLSCREEN, 0);
    key_calls.clear();
    request_video_mode(0, 0);  // a mark: a toggle requests the window's size
    push_key(c.type, c.sym, c.mod);
    process_events(&callbacks_);
    EXPECT_EQ(option_value(OPTION_FULLSCREEN), c.toggles ? 1 : 0);
    EXPECT_EQ(get_pending_video_mode()->width, c.toggles ? 640 : 0);
    EXPECT_EQ(get_pending_video_mode()->height, c.toggles ? 480 : 0);
    clear_pending_video_mode();  // the request is this test's, never applied
    if (c.toggles) {
      EXPECT_TRUE(key_calls.empty());  // a toggle is not a key of the game
    } else {
      ASSERT_EQ(key_calls.size(), 1u);
      EXPECT_EQ(key_calls[0].sym, c.sym);
      EXPECT_EQ(key_calls[0].mod, c.mod);
      EXPECT_EQ(key_calls[0].down, c.type == SDL_KEYDOWN ? 1 : 0);
    }
    if (c.type == SDL_KEYUP) {
      EXPECT_EQ(is_fullscreen_toggle(c.sym, c.mod), c.toggles ? 1 : 0);
    }
  }
  set_option(OPTION_FULLSCREEN, 0);
}

// The window's events tell the libraries below (render/window_state) whether it is
// minimised, as SDL's own flag follows them; the window is theirs to ask too.
TEST_F(EventTest, WindowEventsSetTheMinimisedStateTheLibrariesRead) {
  EXPECT_EQ(window_state_window(), get_window());
  EXPECT_EQ(window_is_minimized(), 0);
  const struct {
    Uint8 event;
    int minimised;
  } cases[] = {
      {SDL_WINDOWEVENT_MINIMIZED, 1}, {SDL_WINDOWEVENT_FOCUS_LOST, 1}, {SDL_WINDOWEVENT_MAXIMIZED, 0},
      {SDL_WINDOWEVENT_MINIMIZED, 1}, {SDL_WINDOWEVENT_SHOWN, 0},
  };
  for (const auto &c : cases) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = c.event;
    e.window.windowID = SDL_GetWindowID(get_window());
    SDL_PushEvent(&e);
    process_events(&callbacks_);
    EXPECT_EQ(window_is_minimized(), c.minimised) << static_cast<int>(c.event);
  }
  // A new window starts shown; without one there is nothing to minimise.
  set_window_minimized(1);
  destroy_renderer();
  destroy_window();
  EXPECT_EQ(window_state_window(), nullptr);
  EXPECT_EQ(window_is_minimized(), 0);
  create_window(640, 480);
  EXPECT_EQ(window_state_window(), get_window());
  create_renderer();
  render_init_gl();
}

TEST_F(EventTest, CtrlF7StartsTheAnimationOnlyWhenTheGameLeavesTheKey) {
  chat_init();
  testing::internal::CaptureStderr();
  push_key(SDL_KEYDOWN, SDLK_F7, KMOD_LCTRL);
  process_events(&callbacks_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(chat_tab_lines(0),
            std::vector<std::string>{"Saving frames to raytrace/animation.pov. Hit ctrl-F7 to stop."});
  EXPECT_EQ(pov_capture_active(), 1);

  testing::internal::CaptureStderr();
  key_result = 1;  // the game took the key
  push_key(SDL_KEYDOWN, SDLK_F7, KMOD_RCTRL);
  process_events(&callbacks_);
  key_result = 0;
  push_key(SDL_KEYDOWN, SDLK_F7, KMOD_NONE);  // no Ctrl
  process_events(&callbacks_);
  push_key(SDL_KEYUP, SDLK_F7, KMOD_LCTRL);  // a release
  process_events(&callbacks_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(chat_tab_lines(0).size(), 1u);  // nothing more said
  EXPECT_EQ(key_calls.size(), 4u);
  EXPECT_EQ(pov_capture_active(), 1);

  // Ctrl+F7 again ends the capture; without a raytrace folder it cannot start.
  push_key(SDL_KEYDOWN, SDLK_F7, KMOD_LCTRL);
  process_events(&callbacks_);
  EXPECT_EQ(pov_capture_active(), 0);
  EXPECT_EQ(chat_tab_lines(0).back(), "Wrote 0 animation frames");
  std::filesystem::remove_all("raytrace");
  testing::internal::CaptureStderr();
  push_key(SDL_KEYDOWN, SDLK_F7, KMOD_LCTRL);
  process_events(&callbacks_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to open raytrace/animation.pov\nraytrace/animation.pov: No such file or directory\n");
  EXPECT_EQ(chat_tab_lines(0).back(), "Unable to open raytrace/animation.pov");
  EXPECT_EQ(pov_capture_active(), 0);
}

TEST_F(EventTest, MouseButtonsDragTheCameraAndReachTheGame) {
  testing::internal::CaptureStderr();
  push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 20);
  process_events(&callbacks_);
  EXPECT_EQ(camera_drag, 1);
  push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 5);  // x 0: the drag goes on
  process_events(&callbacks_);
  EXPECT_EQ(camera_drag, 1);
  push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 3, 5);  // any button with x above 0 ends it
  process_events(&callbacks_);
  EXPECT_EQ(camera_drag, 0);

  push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.x = 0;
  wheel.wheel.y = -2;
  SDL_PushEvent(&wheel);
  process_events(&callbacks_);
  testing::internal::GetCapturedStderr();  // relative mode may be refused without a pointer

  ASSERT_EQ(button_calls.size(), 4u);
  EXPECT_EQ(button_calls[0].type, SDL_MOUSEBUTTONDOWN);
  EXPECT_EQ(button_calls[0].button, SDL_BUTTON_RIGHT);
  EXPECT_EQ(button_calls[0].x, 10);
  EXPECT_EQ(button_calls[0].y, 20);
  EXPECT_EQ(button_calls[1].type, SDL_MOUSEBUTTONUP);
  EXPECT_EQ(button_calls[3].button, SDL_BUTTON_LEFT);
  // The left button picks through the pointer (pointer motions of the display
  // itself may come in between, as pick calls without a press).
  std::vector<MotionCall> presses;
  for (const MotionCall &m : motion_calls) {
    if (m.pressed) presses.push_back(m);
  }
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].shift, 0);
  EXPECT_EQ(presses[0].x, 30);
  EXPECT_EQ(presses[0].y, 40);
  ASSERT_EQ(wheel_calls.size(), 1u);
  EXPECT_EQ(wheel_calls[0], std::make_pair(0, -2));
}

// ---- pure parts ----

TEST(GameInput, SwitchingClearsTheHeldCameraKeys) {
  game_input_enabled = 1;
  camera_keys = 5;
  EXPECT_EQ(enable_game_input(), 1);
  EXPECT_EQ(camera_keys, 5);  // already on: nothing changes
  disable_game_input();
  EXPECT_EQ(game_input_enabled, 0);
  EXPECT_EQ(camera_keys, 0);
  camera_keys = 3;
  disable_game_input();
  EXPECT_EQ(camera_keys, 3);
  EXPECT_EQ(enable_game_input(), 0);
  EXPECT_EQ(camera_keys, 0);
  EXPECT_EQ(game_input_enabled, 1);
}

TEST(Autoupdate, QueuesEveryLineButCommentsAndModsAlreadyHere) {
  TempGameDir dir;
  ASSERT_TRUE(dir.write_file("data/mod/have.kmm", "x"));
  const std::string long_line = "http://x/ " + std::string(AUTOUPDATE_LINE_SIZE, 'a') + " md5\n";
  ASSERT_TRUE(dir.write_file("autoupdate.txt",
                             "# comment\n"
                             "http://a/ data/mod/have.kmm 0123\n"
                             "http://a/ data/mod/new.kmm 4567\n" +
                                 long_line + "http://a/ data/x.tga 89ab"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_autoupdate_file("autoupdate.txt"), 0);
  EXPECT_EQ(read_autoupdate_file("missing.txt"), 1);
  // The two lines handed on are refused by the download queue (neither target lies
  // in custom/); the comment, the mod already here and the long line never reach it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download refused: a target outside the content folders\n"
            "download refused: a target outside the content folders\n"
            "Failed to open autoupdate file missing.txt\n");
  EXPECT_EQ(download_jobs_waiting(), 0);
}

}  // namespace
