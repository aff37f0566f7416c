// A replay no match could have made, loaded as a player loads one ("/lr" typed in
// the chat strip) in the real main loop: every POS line of tests/replays/
// one_point.rpl stands the 42 bodies of both fighters on one point. The frames keep
// coming, each world step within its bound, and Escape opens the main menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "main_loop_script.h"
#include "sim/contacts.h"
#include "sim/game_state.h"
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
