// The Replays window's silent run-through (run_replay_through) when the physics fails
// in one of its steps: the frame step ended what was played, and the run-through
// stops there instead of stepping on to its limit. And the file of a match the
// physics ended, read back: its playback stops at the match's last good frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "audio/sound.h"
#include "files/replay_file.h"
#include "gui/windows/replays.h"
#include "match/replay_select.h"
#include "match/step_frame.h"
#include "options/audio_settings.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/records.h"
#include "support/failing_states.h"
#include "support/match_env.h"

namespace {

using ReplayRunThroughTest = MatchTest;

int physics_frames = 0;

// A running match that never comes back to frame 0 (it is no replay): the
// run-through would step it to its limit; the physics fails in its fifth frame.
TEST_F(ReplayRunThroughTest, ItStopsWhereThePhysicsFails) {
  start_local_match();
  end_ghost_preview();
  GameState *gs = get_game_state();
  gs->game_paused = 0;
  physics_frames = 0;
  const int saved_volume = effects_volume;
  effects_volume = 64;
  audio_call_observer = [](const AudioCallRecord &call) {
    if (call.call == AudioCall::ImpactSounds && ++physics_frames == 5) {
      put_on_a_body_of_another_world(players[1].geom[BODY_R_FOOT]);
    }
  };
  testing::internal::CaptureStderr();
  const int steps = run_replay_through(100);
  const std::string said = testing::internal::GetCapturedStderr();
  audio_call_observer = nullptr;
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(gs->ended_by_failure, 1);
  EXPECT_EQ(said.find("did not return to frame 0"), std::string::npos) << said;
  EXPECT_NE(said.find("joint and bodies must be in same world"), std::string::npos) << said;
  EXPECT_EQ(effects_volume, 64) << "the volume came back";
  effects_volume = saved_volume;
}

// What the frame step reached while a playback ran: the highest frame the physics
// stepped to, and how often it stood at that frame.
int highest_frame = 0;

// A local match the physics ends in its eighth frame's step (its last good frame the
// seventh) is saved and read back, as the Replays window loads it (this fixture
// starts no game from the file's NEWGAME line, whose match length tests/files and the
// main loop's test check): the run-through steps it to that frame, where it
// stands ended without a result as the match stood, and then comes back to frame 0
// (before, it played on to frame 500, the match length of its rules).
TEST_F(ReplayRunThroughTest, AFailedMatchsFilePlaysToItsLastGoodFrameAndStandsThere) {
  constexpr int FAILING_STEP = 8;
  start_local_match();
  end_ghost_preview();
  GameState *gs = get_game_state();
  ASSERT_GT(get_rules()->matchframes, 100);
  gs->game_paused = 0;
  physics_frames = 0;
  audio_call_observer = [](const AudioCallRecord &call) {
    if (call.call == AudioCall::ImpactSounds && ++physics_frames == FAILING_STEP) {
      put_body_past_the_grid(players[0].body[BODY_L_HAND]);
    }
  };
  testing::internal::CaptureStderr();
  int steps = 0;
  while (steps < 100 && step_frame()) steps++;
  testing::internal::GetCapturedStderr();
  audio_call_observer = nullptr;
  ASSERT_EQ(gs->ended_by_failure, 1);
  const int last_good = FAILING_STEP - 1;
  ASSERT_EQ(gs->failure_frame, last_good);

  std::filesystem::create_directories("replay");
  ASSERT_EQ(write_replay("replay/failed.rpl", 0), 0);
  std::ifstream in("replay/failed.rpl");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\n#FAILED " + std::to_string(last_good) + "\n"), std::string::npos) << text.str();

  get_local_state()->replay_mode = 1;
  ASSERT_EQ(load_replay("failed.rpl"), 0);
  EXPECT_EQ(gs->ended_by_failure, 1);
  EXPECT_EQ(gs->failure_frame, last_good);

  highest_frame = 0;
  physics_frames = 0;
  audio_call_observer = [](const AudioCallRecord &call) {
    if (call.call != AudioCall::ImpactSounds) return;
    physics_frames++;
    if (get_game_state()->match_frame > highest_frame) highest_frame = get_game_state()->match_frame;
  };
  testing::internal::CaptureStderr();
  int played = 0;
  while (gs->game_over == 0 && played < 600) {
    ASSERT_TRUE(step_frame());
    played++;
  }
  EXPECT_EQ(gs->match_frame, last_good);
  EXPECT_EQ(highest_frame, last_good) << "no frame past the last good one";
  EXPECT_EQ(physics_frames, last_good) << "each frame stepped once";
  for (int i = 0; i < 2; i++) EXPECT_EQ(gs->winners[i], -1) << "no result: the match had none";
  EXPECT_EQ(gs->result_frame, -1);
  EXPECT_NE(gs->game_paused, 0) << "it stands";
  // The rest as the Replays window runs it: it stands there as long as an ended
  // match's replay waits, then comes back to frame 0.
  steps = run_replay_through(400);
  const std::string said = testing::internal::GetCapturedStderr();
  audio_call_observer = nullptr;
  EXPECT_EQ(said.find("did not return to frame 0"), std::string::npos) << said;
  EXPECT_EQ(highest_frame, last_good);
  EXPECT_EQ(physics_frames, last_good);
  EXPECT_GE(steps, POST_MATCH_FRAMES);
  EXPECT_EQ(gs->match_frame, 0);
  EXPECT_EQ(gs->ended_by_failure, 1) << "its restart keeps where it ends";
}

}  // namespace
