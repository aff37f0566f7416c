// The window's state as the libraries below the application see it
// (render/window_state): the video-mode request the main loop reads between frames
// (the menu's Quit is the main loop's tests'), the minimised state, the screen-copy
// sizes; and the frame clock (render/frame_clock).
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/options.h"
#include "render/frame_clock.h"
#include "render/window_state.h"
#include "sim/game_state.h"

namespace {

class WindowStateTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    clear_pending_video_mode();
    clear_quit_from_menu();
    window_state_set_window(nullptr);
    video_mode_request_observer = nullptr;
    pointer_warp_observer = nullptr;
    screen_texture_width = screen_texture_height = screen_textures_pow2 = 0;
    set_option(OPTION_WIDTH, 1280);
    set_option(OPTION_HEIGHT, 720);
  }
};

std::vector<std::string> told;

TEST_F(WindowStateTest, AVideoModeRequestWaitsForTheLoopAndTheLastOfAFrameWins) {
  video_mode_request_observer = [](int w, int h) {
    told.push_back(std::to_string(w) + "x" + std::to_string(h));
  };
  told.clear();
  EXPECT_EQ(get_pending_video_mode()->flag, 0);
  request_video_mode(1024, 640);
  request_video_mode(960, 540);
  const PendingVideoMode *pending = get_pending_video_mode();
  EXPECT_EQ(pending->flag, 1);
  EXPECT_EQ(pending->width, 960);
  EXPECT_EQ(pending->height, 540);
  EXPECT_EQ(told, (std::vector<std::string>{"1024x640", "960x540"}));
  // Applied (or withdrawn): nothing waits any more.
  clear_pending_video_mode();
  EXPECT_EQ(get_pending_video_mode()->flag, 0);
}

// A window handed down (or none) starts shown: a minimised state left from the
// window before would keep the new one from ever drawing.
TEST_F(WindowStateTest, AWindowHandedDownStartsShown) {
  set_window_minimized(1);
  window_state_set_window(nullptr);
  EXPECT_EQ(window_is_minimized(), 0);
}

TEST_F(WindowStateTest, WithoutAWindowThePointerStaysAndNoFocusIsHeld) {
  static int warps;
  warps = 0;
  pointer_warp_observer = [](int x, int y) { warps += x == 12 && y == 34; };
  warp_mouse(12, 34);
  EXPECT_EQ(warps, 1);
  EXPECT_EQ(window_state_window(), nullptr);
  EXPECT_EQ(window_has_keyboard_focus(), 0);
  EXPECT_EQ(window_display_index(), 0);
}

TEST_F(WindowStateTest, ScreenCopiesTakeTheWindowsSizeOrItsPowersOfTwo) {
  int w = 0;
  int h = 0;
  // No window's size recorded: the options' size.
  get_screen_texture_size(&w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  record_screen_texture_window_size(1366, 768);
  get_screen_texture_size(&w, &h);
  EXPECT_EQ(w, 1366);
  EXPECT_EQ(h, 768);
  // A driver that needs powers of two: the options' size rounded up, and every
  // later window's too.
  use_power_of_two_screen_textures();
  EXPECT_EQ(screen_textures_pow2, 1);
  get_screen_texture_size(&w, &h);
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(h, 1024);
  record_screen_texture_window_size(960, 540);
  get_screen_texture_size(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 1024);
}

TEST(FrameTimer, DeltaOfTheFrameClockWithStallsCountedAs200) {
  const struct {
    int last, now, delta;
  } cases[] = {
      {1000, 1016, 16}, {1000, 1000, 200}, {1000, 1199, 199}, {1000, 1200, 200},
      {1000, 1201, 200}, {1000, 5000, 200}, {1000, 1001, 1},
  };
  for (const auto &c : cases) {
    get_game_state()->last_clock = c.last;
    update_frame_timer_at(c.now);
    EXPECT_EQ(get_game_state()->frame_delta, c.delta) << c.last << " -> " << c.now;
    EXPECT_EQ(get_game_state()->last_clock, c.now);
  }
}

// A clock put in frame_clock_source is the one the frames read; without one, SDL's.
TEST(FrameTimer, TheFramesReadTheClockATestPutsThere) {
  static int test_ms;
  frame_clock_source = [] { return test_ms; };
  test_ms = 5000;
  get_game_state()->last_clock = 4984;
  update_frame_timer();
  EXPECT_EQ(frame_clock_now(), 5000);
  EXPECT_EQ(get_game_state()->frame_delta, 16);
  EXPECT_EQ(get_game_state()->last_clock, 5000);
  update_frame_timer();  // the test's clock stood still: a stall
  EXPECT_EQ(get_game_state()->frame_delta, FRAME_DELTA_MAX_MS);
  frame_clock_source = nullptr;
  const int before = static_cast<int>(SDL_GetTicks());
  const int now = frame_clock_now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, static_cast<int>(SDL_GetTicks()));
}

}  // namespace
