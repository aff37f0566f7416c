// A replay no match could have made, loaded as a player loads one ("/lr" typed in
// the chat strip) in the real main loop: every POS line of tests/replays/
// one_point.rpl stands the 42 bodies of both fighters on one point. The frames keep
// coming, each world step within its bound, and Escape opens the main menu.
#include <gtest/gtest.h>
#include <guichan/widgets/label.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "gui/windows/hud.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "sim/contacts.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "sim/step.h"

namespace {

namespace fs = std::filesystem;

constexpr int MAIN_MENU_SCREEN = 16;

class ReplayMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    fs::create_directories("replay");
    fs::copy_file(fs::path(KELMORAD_SOURCE_DIR) / "tests/replays/one_point.rpl", "replay/one_point.rpl");
    start_program(std::string(PLAIN_START_CONFIG) + "replaycache \"0\"\n");
  }
};

}  // namespace

TEST_F(ReplayMainLoopTest, EveryBodyOnOnePointKeepsTheFramesComingAndEscapeOpensTheMenu) {
  int iterative_steps = 0;
  int frame_before = -1;
  script.stages = {
      escape_to_game(),
      type_line("/lr one_point.rpl starts it from its first frame", "/lr one_point.rpl",
                [&] {
                  // The replay folder holds this one alone: whatever played before
                  // (the idle demonstration picks from it too) starts again.
                  const int frame = get_game_state()->match_frame;
                  const bool restarted = frame_before >= 0 && frame < frame_before;
                  frame_before = frame;
                  return restarted && get_local_state()->replay_mode != 0;
                }),
      {"its frames keep coming, the bodies set into each other stepped within the bound",
       [&](int) {
         EXPECT_LE(last_step_cost.contacts, STEP_CONTACT_LIMIT);
         iterative_steps += last_step_cost.iterative;
         return get_game_state()->match_frame >= 20;
       }},
      escape_to("Escape opens the main menu", MAIN_MENU_SCREEN),
  };
  run_script();
  EXPECT_GT(iterative_steps, 0);
  EXPECT_NE(get_local_state()->replay_mode, 0);
}

namespace {

// A replay of the player's own, tests/replays/breaks_emote_cam.rpl: a match of 120
// frames that ends by time, played to its end and on into its replay from the cache.
class CachedReplayMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    fs::create_directories("replay");
    fs::copy_file(fs::path(KELMORAD_SOURCE_DIR) / "tests/replays/breaks_emote_cam.rpl",
                  "replay/breaks_emote_cam.rpl");
    start_program(PLAIN_START_CONFIG);
  }
};

// A stage that checks, on every drawn frame until done() holds, that the counter of
// the frames left shows the frame shown. The HUD counts in the GUI's part of a
// frame, after the stage, and a second step of the replay may come before it: each
// caption is checked against the frames from the one the stage before saw to the
// one this stage sees. Checks counts the frames checked.
Stage counter_follows(const char *name, std::function<bool()> done, int *checks) {
  auto seen = std::make_shared<int>(-1);
  return {name, [done, checks, seen](int f) {
            const Hud *hud = window_of<Hud>(SCREEN_HUD);
            EXPECT_TRUE(hud && hud->isShown());
            if (!hud) return true;
            const int now = get_game_state()->match_frame;
            if (f > 0) {
              const int left = std::stoi(hud->timeLabel()->getCaption());
              const int frame = get_rules()->matchframes - left;
              EXPECT_GT(left, 0) << "the match runs at frames " << *seen << " to " << now;
              EXPECT_GE(frame, std::min(*seen, now)) << *seen << " to " << now;
              EXPECT_LE(frame, std::max(*seen, now)) << *seen << " to " << now;
              (*checks)++;
            }
            *seen = now;
            return done();
          }};
}

}  // namespace

// The counter of the frames left in the replay of an ended match, which plays from
// the cache: it shows the frame shown, played forwards and rewinding (Ctrl+','),
// as the match's first pass showed it, while the fighters and the scores run back.
// It stood at 0 throughout: the mark that the cache plays was read as the match
// being over.
TEST_F(CachedReplayMainLoopTest, TheFrameCounterShowsTheFrameShownWhileTheReplayRewinds) {
  int forward = 0;
  int back = 0;
  int rewind_from = 0;
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      type_line("the replay loaded as the player's own", "/lr breaks_emote_cam.rpl",
                [] { return get_local_state()->replay_mode == 1 && get_game_state()->match_frame < 60; }),
      {"it ends and its replay plays from the cache",
       [](int) { return is_match_over() != 0 && get_game_state()->match_frame < 40; }},
      counter_follows("played forwards, the counter counts down",
                      [] { return get_game_state()->match_frame >= 100; }, &forward),
      act_until("Ctrl+',' rewinds", [] { push_key(SDLK_COMMA, KMOD_LCTRL); },
                [&] {
                  rewind_from = get_game_state()->match_frame;
                  return current_replay_speed() < 0;
                }),
      counter_follows("rewinding, the counter counts up as the frames run back",
                      [&] { return get_game_state()->match_frame <= 10; }, &back),
  };
  run_script();
  EXPECT_GT(forward, 20);
  EXPECT_GT(back, 20);
  EXPECT_GE(rewind_from, 100);
}
