// The window under a real X display (Mesa's software GL): the creation chain with
// its fallbacks walked through the fault seam, SDL's start with and without an
// audio device, the screenshot writers read back pixel for pixel, screenshot names,
// the title, the cursors and the game directory's fonts.
#include <GL/glew.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_placeholders.h"
#include "options/audio_settings.h"
#include "render/fonts.h"
#include "options/options.h"
#include "app/sdl_app.h"
#include "audio/sound.h"
#include "app/window.h"
#include "chat_lines.h"
#include "support/test_env.h"
#include "window_test_env.h"

namespace {

const char kScreenFailure[] = "Unable to create OpenGL screen: window step failed on request";

// Each line of the window's messages as one letter: S the screen failure, G the GL
// error ("[window.cpp:<line>] create window failed with error 1282 "), ? else.
std::string message_kinds(const std::string &err) {
  std::string kinds;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    int at = 0;
    const size_t close = line.find(']');
    if (line == kScreenFailure) {
      kinds += 'S';
    } else if (sscanf(line.c_str(), "[window.cpp:%d]", &at) == 1 && at > 0 &&
               close != std::string::npos &&
               line.substr(close) == "] create window failed with error 1282 ") {
      kinds += 'G';
    } else {
      kinds += '?';
    }
  }
  return kinds;
}

std::string file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- the creation chain through the fault seam ----

struct ChainCase {
  const char *name;
  int shaders, antialiasing, chatcache;
  unsigned faults;
  const char *messages;  // message_kinds of everything written to stderr
  int shaders_after, antialiasing_after, chatcache_after;
  int depth, stencil, multisample_buffers, accelerated;
  bool sdl_renderer;  // the window kept its SDL renderer (else a plain GL context)
};

void PrintTo(const ChainCase &c, std::ostream *os) { *os << c.name; }

class WindowChain : public WindowTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(WindowChain, MessagesOptionsAndRequestedAttributes) {
  const ChainCase &c = GetParam();
  set_option(OPTION_SHADERS, c.shaders);
  set_option(OPTION_ANTIALIASING, c.antialiasing);
  set_option(OPTION_CHATCACHE, c.chatcache);
  window_faults = c.faults;
  close_left_window();
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();

  testing::internal::CaptureStderr();
  create_window(640, 480);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(message_kinds(err), c.messages) << "stderr: [" << err << "]";
  EXPECT_EQ(option_value(OPTION_SHADERS), c.shaders_after);
  EXPECT_EQ(option_value(OPTION_ANTIALIASING), c.antialiasing_after);
  EXPECT_EQ(option_value(OPTION_CHATCACHE), c.chatcache_after);
  EXPECT_EQ(gl_request.depth_bits, c.depth);
  EXPECT_EQ(gl_request.stencil_bits, c.stencil);
  EXPECT_EQ(gl_request.multisample_buffers, c.multisample_buffers);
  EXPECT_EQ(gl_request.multisample_samples, c.multisample_buffers ? 4 : 0);
  EXPECT_EQ(gl_request.accelerated, c.accelerated);
  EXPECT_EQ(gl_request.double_buffer, 1);
  EXPECT_EQ(gl_request.profile, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

  ASSERT_NE(get_window(), nullptr);
  EXPECT_EQ(get_sdl_renderer() != nullptr, c.sdl_renderer);
  EXPECT_EQ(get_gl_context() != nullptr, !c.sdl_renderer);
  // The plain-context windows carry their own title; the SDL renderer's has none
  // until init_sdl names it.
  EXPECT_STREQ(SDL_GetWindowTitle(get_window()), c.sdl_renderer ? "" : "Kelmorad");
  EXPECT_EQ(option_value(OPTION_WIDTH), 640);
  EXPECT_EQ(option_value(OPTION_HEIGHT), 480);
  EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
  EXPECT_TRUE(TTF_WasInit());

  destroy_window();
  EXPECT_EQ(get_window(), nullptr);
  SDL_Quit();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WindowChain, ::testing::Values(
  //        name                    sh aa cc  faults                                        stderr   sh aa cc  dp st ms  acc  renderer
  ChainCase{"NoFailure",             1, 1, 3, 0,                                            "",      1, 1, 3, 24, 8, 1,  1,  true},
  ChainCase{"NoFailureNoShaders",    0, 0, 3, 0,                                            "",      0, 0, 3, 16, 0, 0,  1,  true},
  ChainCase{"FirstAttempt",          1, 1, 3, WINDOW_FAULT_RENDERER_FIRST,                  "S",     1, 0, 3, 24, 8, 0,  1,  true},
  ChainCase{"BothAttempts",          1, 1, 3, WINDOW_FAULT_RENDERER_FIRST |
                                              WINDOW_FAULT_RENDERER_RETRY,                  "SS",    0, 0, 3, 16, 0, 0, -1,  false},
  ChainCase{"NoMultisampleBuffer",   1, 1, 3, WINDOW_FAULT_NO_MULTISAMPLE,                  "",      1, 0, 3, 24, 8, 0, -1,  false},
  ChainCase{"NoMultisampleNotAsked", 1, 0, 3, WINDOW_FAULT_NO_MULTISAMPLE,                  "",      1, 0, 3, 24, 8, 0,  1,  true},
  ChainCase{"GlErrorWithShaders",    1, 1, 3, WINDOW_FAULT_GL_ERROR,                        "G",     0, 0, 3, 16, 0, 0, -1,  false},
  ChainCase{"GlErrorOnPlainPath",    1, 1, 3, WINDOW_FAULT_NO_MULTISAMPLE |
                                              WINDOW_FAULT_GL_ERROR,                        "G",     0, 0, 3, 16, 0, 0, -1,  false},
  ChainCase{"PlainWindowFails",      1, 1, 3, WINDOW_FAULT_RENDERER_FIRST |
                                              WINDOW_FAULT_RENDERER_RETRY |
                                              WINDOW_FAULT_PLAIN_WINDOW,                    "SSS",   0, 0, 3, 16, 0, 0, -1,  false},
  ChainCase{"PlainContextFails",     1, 1, 3, WINDOW_FAULT_NO_MULTISAMPLE |
                                              WINDOW_FAULT_PLAIN_CONTEXT,                   "S",     0, 0, 3, 16, 0, 0, -1,  false},
  ChainCase{"LoaderAtChatcache3",    1, 1, 3, WINDOW_FAULT_LOADER,                          "",      0, 1, 1, 24, 8, 1,  1,  true},
  ChainCase{"LoaderAtChatcache2",    1, 1, 2, WINDOW_FAULT_LOADER,                          "",      0, 1, 2, 24, 8, 1,  1,  true}),
  [](const ::testing::TestParamInfo<ChainCase> &info) { return std::string(info.param.name); });
// clang-format on

// No temporary game directory here: the child process exits inside create_window
// and could not remove it.
TEST(WindowChainDeathTest, NoWindowEvenAtLastResortExitsWithStatus1) {
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "this test opens windows: run it under an X display";
  pin_gl_driver();
  reset_options();
  set_option(OPTION_SHADERS, 1);
  window_faults = WINDOW_FAULT_RENDERER_FIRST | WINDOW_FAULT_RENDERER_RETRY |
                  WINDOW_FAULT_PLAIN_WINDOW | WINDOW_FAULT_LAST_RESORT;
  EXPECT_EXIT(
      {
        SDL_Init(SDL_INIT_VIDEO);
        create_window(640, 480);
      },
      ::testing::ExitedWithCode(1),
      "^Unable to create OpenGL screen: window step failed on request\n"
      "Unable to create OpenGL screen: window step failed on request\n"
      "Unable to create OpenGL screen: window step failed on request\n"
      "Unable to create OpenGL screen: window step failed on request\n$");
  window_faults = 0;
  reset_options();
}

// ---- SDL's start ----

TEST_F(WindowTest, InitSdlTitlesTheWindowOpensAudioAndBuildsCursors) {
  testing::internal::CaptureStderr();
  close_left_window();
  init_sdl(800, 600);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(get_window(), nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(get_window()), "KELMORAD");
  EXPECT_EQ(audio_device_is_open(), 1);
  EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(get_window(), &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);

  free_cursors();
  destroy_window();
  close_audio_device();
  EXPECT_EQ(audio_device_is_open(), 0);
  SDL_Quit();
}

// Without any sound device the game starts silent instead of exiting.
TEST_F(WindowTest, NoAudioDeviceRunsSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  audio_unavailable = 0;
  sound_enabled = 1;
  testing::internal::CaptureStderr();
  close_left_window();
  init_sdl(320, 240);
  const std::string err = testing::internal::GetCapturedStderr();
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  EXPECT_TRUE(err.starts_with("Unable to open audio: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(audio_unavailable, 1);
  EXPECT_EQ(sound_enabled, 0);
  EXPECT_EQ(audio_device_is_open(), 0);
  EXPECT_NE(get_window(), nullptr);

  free_cursors();
  destroy_window();
  close_audio_device();
  SDL_Quit();
  audio_unavailable = 0;
  sound_enabled = 0;
}

// ---- screenshots ----

class ScreenshotTest : public WindowTest {
 protected:
  static constexpr int W = 1366;
  static constexpr int H = 768;

  void SetUp() override {
    WindowTest::SetUp();
    close_left_window();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    create_window(W, H);
    ASSERT_NE(get_window(), nullptr);
  }
  void TearDown() override {
    destroy_window();
    SDL_Quit();
    WindowTest::TearDown();
  }

  // A picture in which every pixel differs from its neighbours, drawn into the
  // back buffer, and what GL reads back (bottom row first, no row padding).
  std::vector<unsigned char> draw_pattern() {
    std::vector<unsigned char> pattern(static_cast<size_t>(W) * H * 3);
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        unsigned char *p = &pattern[(static_cast<size_t>(y) * W + x) * 3];
        p[0] = static_cast<unsigned char>(x);
        p[1] = static_cast<unsigned char>(y);
        p[2] = static_cast<unsigned char>(x * 7 + y * 3);
      }
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_SCISSOR_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glWindowPos2i(0, 0);
    glDrawPixels(W, H, GL_RGB, GL_UNSIGNED_BYTE, pattern.data());
    glFinish();
    std::vector<unsigned char> read(pattern.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, read.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_TRUE(read == pattern) << "the pattern did not reach the back buffer";
    return read;
  }
};

TEST_F(ScreenshotTest, BmpIsUprightAndEqualsTheReadPixels) {
  const std::vector<unsigned char> gl = draw_pattern();
  ASSERT_EQ(write_bmp("screenshots/shot.bmp"), 0);

  SDL_Surface *loaded = SDL_LoadBMP("screenshots/shot.bmp");
  ASSERT_NE(loaded, nullptr) << SDL_GetError();
  SDL_Surface *rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(rgb->w, W);
  ASSERT_EQ(rgb->h, H);
  EXPECT_EQ(rgb->pitch, 4100);  // 4098 bytes of pixels and two of padding
  int wrong_rows = 0;
  for (int y = 0; y < H; y++) {
    const unsigned char *row = static_cast<unsigned char *>(rgb->pixels) + y * rgb->pitch;
    if (memcmp(row, &gl[static_cast<size_t>(H - 1 - y) * W * 3], W * 3) != 0) wrong_rows++;
  }
  EXPECT_EQ(wrong_rows, 0);
  SDL_FreeSurface(rgb);
  // The pack alignment is left as it was found.
  GLint alignment = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4);
}

TEST_F(ScreenshotTest, PpmHasTheHeaderAndTheRowsTopFirst) {
  const std::vector<unsigned char> gl = draw_pattern();
  ASSERT_EQ(write_ppm("screenshots/shot.ppm"), 0);
  const std::string bytes = file_bytes("screenshots/shot.ppm");
  ASSERT_EQ(bytes.size(), 3147280u);
  const std::string header = "P6\n1366 768\n255\n";
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  std::string expected;
  for (int y = H - 1; y >= 0; y--) {
    expected.append(reinterpret_cast<const char *>(&gl[static_cast<size_t>(y) * W * 3]), W * 3);
  }
  EXPECT_TRUE(bytes.substr(header.size()) == expected);
}

TEST_F(ScreenshotTest, WriterFailuresAndFormats) {
  draw_pattern();
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_ppm("no-folder/shot.ppm"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot open no-folder/shot.ppm for writing\n");
  EXPECT_EQ(write_bmp("no-folder/shot.bmp"), -1);
  // A file that opens but cannot take the picture is a failure too, not a success.
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_ppm("/dev/full"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot write /dev/full\n");

  EXPECT_EQ(save_screen_image("screenshots/a.bmp", 2), -1);
  EXPECT_EQ(save_screen_image("screenshots/a.bmp", -1), -1);
  EXPECT_FALSE(std::filesystem::exists("screenshots/a.bmp"));
  EXPECT_EQ(save_screen_image("screenshots/a.bmp", 0), 0);
  EXPECT_EQ(file_bytes("screenshots/a.bmp").substr(0, 2), "BM");
  EXPECT_EQ(save_screen_image("screenshots/a.ppm", 1), 0);
  EXPECT_EQ(file_bytes("screenshots/a.ppm").substr(0, 3), "P6\n");
  // A script's path is a name from outside.
  EXPECT_EQ(save_screen_image("../escaped.bmp", 0), -1);
  EXPECT_EQ(save_screen_image("/tmp/escaped.bmp", 0), -1);
  EXPECT_EQ(save_screen_image(nullptr, 0), -1);
  // Written through the file policy: only under screenshots/, never through a link
  // out of it, never over the game's own file, and whole (no temporary file left).
  char outside[] = "/tmp/kelmorad-outside-XXXXXX";
  ASSERT_NE(mkdtemp(outside), nullptr);
  std::filesystem::create_directory_symlink(outside, "screenshots/away");
  EXPECT_EQ(save_screen_image("data.bmp", 0), -1);
  EXPECT_EQ(save_screen_image("screenshots/away/a.bmp", 0), -1);
  EXPECT_EQ(save_screen_image("screenshots/away/a.ppm", 1), -1);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  std::filesystem::remove_all(outside);
  EXPECT_FALSE(std::filesystem::exists("data.bmp"));
  EXPECT_FALSE(std::filesystem::exists("screenshots/a.bmp.tmp"));
}

TEST_F(ScreenshotTest, ChatNamesEachFileWrittenAndAMissingFolderFails) {
  draw_pattern();
  chat_init();
  save_screenshot();
  EXPECT_EQ(screenshot_pending(), 1);
  take_pending_screenshot();
  EXPECT_EQ(screenshot_pending(), 0);
  save_screenshot();
  take_pending_screenshot();
  const std::vector<std::string> chat = chat_tab_lines(0);

  ASSERT_EQ(chat.size(), 2u);
  std::string first = chat[0], second = chat[1];
  const std::string prefix = "Saved screenshot to ";
  ASSERT_TRUE(first.starts_with(prefix) && second.starts_with(prefix)) << first << "|" << second;
  first.erase(0, prefix.size());
  second.erase(0, prefix.size());
  EXPECT_TRUE(is_screenshot_name(first, true)) << first;
  EXPECT_TRUE(is_screenshot_name(second, true)) << second;
  EXPECT_NE(first, second);  // the second never overwrites the first
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));

  std::filesystem::remove_all("screenshots");
  chat_init();
  save_screenshot();
  take_pending_screenshot();
  ASSERT_EQ(chat_tab_lines(0).size(), 1u);
  const std::string failed = chat_tab_lines(0)[0];
  const std::string head = "Failed saving to ";
  ASSERT_TRUE(failed.starts_with(head)) << failed;
  EXPECT_TRUE(is_screenshot_name(failed.substr(head.size()), false)) << failed;
}

TEST(ScreenshotNames, NextFreeNumberUpToTheLastTry) {
  TempGameDir dir;
  std::filesystem::create_directory("screenshots");
  const time_t when = 1700000000;
  struct tm local;
  localtime_r(&when, &local);
  char stamp[32];
  snprintf(stamp, sizeof stamp, "%02i-%02i-%02i-%02i", local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec);
  const std::string base = std::string("screenshots/screenshot-") + stamp;
  auto numbered = [&](int n) { return n == 1 ? base + ".bmp" : base + "-" + std::to_string(n) + ".bmp"; };
  auto touch = [](const std::string &p) { std::ofstream(p) << "x"; };

  char path[SCREENSHOT_PATH_SIZE];
  ASSERT_EQ(next_screenshot_path(path, sizeof path, when), 0);
  EXPECT_EQ(std::string(path), numbered(1));
  touch(numbered(1));
  ASSERT_EQ(next_screenshot_path(path, sizeof path, when), 0);
  EXPECT_EQ(std::string(path), numbered(2));
  for (int n = 2; n < SCREENSHOT_NAME_TRIES; n++) touch(numbered(n));
  ASSERT_EQ(next_screenshot_path(path, sizeof path, when), 0);  // one name left
  EXPECT_EQ(std::string(path), numbered(SCREENSHOT_NAME_TRIES));
  touch(numbered(SCREENSHOT_NAME_TRIES));
  EXPECT_EQ(next_screenshot_path(path, sizeof path, when), -1);  // every try taken
  EXPECT_EQ(std::string(path), numbered(1));
}

// ---- title ----

TEST(FpsTitle, FormatsTheRateAndCutsALongTextAt49Characters) {
  char title[FPS_TITLE_SIZE];
  format_fps_title(title, "4.7", 31.4f);
  EXPECT_STREQ(title, "KELMORAD 4.7 fps:31");
  const std::string long_text(WINDOW_TITLE_TEXT_SIZE - 1, 'v');
  memset(title, '#', sizeof title);
  format_fps_title(title, long_text.c_str(), 60.0f);
  EXPECT_EQ(strlen(title), static_cast<size_t>(FPS_TITLE_SIZE - 1));
  EXPECT_EQ(std::string(title), "KELMORAD " + long_text.substr(0, FPS_TITLE_SIZE - 1 - 9));
}

TEST(FpsTitle, TitleTextKeeps127Characters) {
  const std::string text(200, 'a');
  set_window_title_text(text.c_str());
  EXPECT_EQ(std::string(window_title_text), text.substr(0, 127));
  set_window_title_text(nullptr);
  EXPECT_EQ(strlen(window_title_text), 127u);
  set_window_title_text("4.7");
  EXPECT_STREQ(window_title_text, "4.7");
}

TEST_F(WindowTest, EveryHundredthFrameTitlesTheWindowWithTheRate) {
  close_left_window();
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
  create_window(320, 240);
  SDL_SetWindowTitle(get_window(), "KELMORAD");
  set_window_title_text("4.7");
  // The rate is the wall clock's, whatever it is: a hundred frames within a
  // millisecond count as over one.
  for (int i = 0; i < FPS_TITLE_FRAMES; i++) update_fps_title();
  const std::string title = SDL_GetWindowTitle(get_window());
  const std::string head = "KELMORAD 4.7 fps:";
  ASSERT_TRUE(title.starts_with(head)) << title;
  ASSERT_GT(title.size(), head.size()) << title;
  for (size_t i = head.size(); i < title.size(); i++) EXPECT_TRUE(isdigit(title[i])) << title;
  destroy_window();
  SDL_Quit();
}

// ---- display modes ----

struct ModeList {
  int count;
  int sizes[8][2];
};
const ModeList *current_modes;
int read_test_mode(int index, int *w, int *h) {
  if (!current_modes || index < 0 || index >= current_modes->count) return -1;
  *w = current_modes->sizes[index][0];
  *h = current_modes->sizes[index][1];
  return 0;
}
int read_no_mode(int, int *, int *) { return -1; }

TEST(FullscreenMode, NarrowestModeOfTheConfiguredHeight) {
  const struct {
    ModeList modes;
    int width, height, want_w, want_h;
  } cases[] = {
      {{4, {{2560, 1440}, {1600, 1200}, {1280, 800}, {1024, 768}}}, 1024, 768, 1024, 768},
      {{3, {{2560, 1440}, {1600, 1200}, {1280, 800}}}, 1024, 768, 1600, 1200},
      {{4, {{1920, 1080}, {1680, 1050}, {1280, 1024}, {1280, 720}}}, 1280, 720, 1280, 720},
      {{2, {{1920, 1080}, {1680, 1050}}}, 1280, 720, 1680, 1050},
      {{1, {{1920, 1080}}}, 1280, 720, 1920, 1080},
      {{2, {{1920, 1080}, {1024, 768}}}, 1280, 720, 1920, 1080},  // too narrow
  };
  for (const auto &c : cases) {
    current_modes = &c.modes;
    int w = 0;
    int h = 0;
    choose_fullscreen_mode(read_test_mode, c.modes.count, c.width, c.height, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.modes.count << " modes";
    EXPECT_EQ(h, c.want_h) << c.modes.count << " modes";
  }
  current_modes = nullptr;
  int w = 0;
  int h = 0;
  choose_fullscreen_mode(read_no_mode, 4, 1024, 768, &w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  choose_fullscreen_mode(read_test_mode, 0, 800, 600, &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

TEST(FirstStart, SmallDesktopsFallBackTo960x540) {
  const struct {
    int read, mode_w, mode_h, width, height, small;
  } cases[] = {
      {1, 1440, 900, 1280, 720, 0},  {1, 1024, 600, 1280, 720, 1}, {1, 1366, 768, 1280, 720, 0},
      {1, 1280, 720, 1280, 720, 1},  {1, 1280, 749, 1280, 720, 1}, {1, 1280, 750, 1280, 720, 0},
      {1, 1279, 1024, 1280, 720, 1}, {0, 0, 0, 1280, 720, 1},      {0, 0, 0, 1280, 749, 1},
      {0, 0, 0, 1280, 750, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(first_start_needs_small_window(c.read, c.mode_w, c.mode_h, c.width, c.height), c.small)
        << c.read << " " << c.mode_w << "x" << c.mode_h;
  }
}

TEST_F(WindowTest, LargestModeOfTheVirtualScreen) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
  int w = 0;
  int h = 0;
  ASSERT_EQ(largest_display_mode(&w, &h), 0);
  EXPECT_GE(w, 1280);
  EXPECT_GE(h, 750);  // the tests' screen is 1920 x 1080
  EXPECT_GE(display_mode_count(), 1);
  quit_sdl();
}

// The window reaches the libraries below app through render/window_state while it
// exists; the desktop's size limit is known only while SDL's video runs.
TEST_F(WindowTest, TheWindowIsHandedDownAndTheDesktopLimitNeedsTheVideo) {
  quit_sdl();
  int w = -1;
  int h = -1;
  EXPECT_EQ(desktop_size_limit(&w, &h), -1);
  EXPECT_EQ(w, -1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
  create_window(640, 480);
  ASSERT_NE(get_window(), nullptr);
  EXPECT_EQ(window_state_window(), get_window());
  ASSERT_EQ(desktop_size_limit(&w, &h), 0);
  EXPECT_GE(w, 640);  // the tests' screen is 1920 x 1080
  EXPECT_GE(h, 480);
  EXPECT_LE(w, 1920);
  EXPECT_LE(h, 1080);
  set_window_minimized(1);
  destroy_window();
  EXPECT_EQ(window_state_window(), nullptr);
  EXPECT_EQ(window_is_minimized(), 0);
  quit_sdl();
}

// ---- the game directory's fonts ----

TEST_F(WindowTest, EveryFontSlotOpensAtItsSize) {
  ASSERT_EQ(TTF_Init(), 0);
  testing::internal::CaptureStderr();
  ASSERT_EQ(init_fonts(), 0);
  ASSERT_EQ(init_fonts(), 0);  // a second renderer's start closes the first's fonts
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const int sizes[FONT_SLOTS] = {58, 15, 20, 19};
  for (int i = 0; i < FONT_SLOTS; i++) {
    SCOPED_TRACE(i);
    ASSERT_NE(font_slots[i].font, nullptr);
    EXPECT_EQ(font_slots[i].point_size, sizes[i]);
    EXPECT_EQ(font_slots[i].height, TTF_FontHeight(font_slots[i].font));
    EXPECT_GE(font_slots[i].height, sizes[i]);  // a font's line is no shorter than its size
    // A bold face reports itself bold; nothing beyond the face's own style is set.
    TTF_Font *fresh = TTF_OpenFont(font_slots[i].path, sizes[i]);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(TTF_GetFontStyle(font_slots[i].font), TTF_GetFontStyle(fresh));
    TTF_CloseFont(fresh);
    EXPECT_EQ(TTF_GetFontHinting(font_slots[i].font), TTF_HINTING_LIGHT);
  }
  free_fonts();
  free_fonts();  // twice is harmless
  for (const GlyphCache &slot : font_slots) EXPECT_EQ(slot.font, nullptr);
  TTF_Quit();
}

// The windows place their widgets by fixed numbers that hold only for fonts of these
// heights: a text field (the small slot's line and 4) in each row of 20 pixels, a
// caption of the small slot in the library's title bar of 16, and a menu item (the
// small slot's line and 8 high) holding its label in the medium slot and its marker
// in the fourth.
TEST_F(WindowTest, TheShippedFontsFitTheWindowsRows) {
  ASSERT_EQ(TTF_Init(), 0);
  ASSERT_EQ(init_fonts(), 0);
  const int small = font_char_size(FONT_SMALL);
  EXPECT_LE(small + 4, 20);
  EXPECT_LE(small, 16);
  EXPECT_LE(font_char_size(FONT_MEDIUM), small + 8);
  EXPECT_LE(font_char_size(FONT_MISC), small + 8);
  free_fonts();
  TTF_Quit();
}

TEST_F(WindowTest, AMissingFontIsNamedAndTheLaterSlotsStayClosed) {
  ASSERT_EQ(TTF_Init(), 0);
  std::filesystem::remove("data/fonts/ascii.ttf");
  testing::internal::CaptureStderr();
  EXPECT_EQ(init_fonts(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "init_font_ttf: Error with loading font 1\n");
  EXPECT_NE(font_slots[0].font, nullptr);
  EXPECT_EQ(font_slots[1].font, nullptr);
  EXPECT_EQ(font_slots[2].font, nullptr);
  EXPECT_EQ(font_slots[3].font, nullptr);
  free_fonts();
  TTF_Quit();
}

}  // namespace
