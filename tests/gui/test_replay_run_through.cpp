// The Replays window's silent run-through (run_replay_through) when the physics fails
// in one of its steps: the frame step ended what was played, and the run-through
// stops there instead of stepping on to its limit.
#include <gtest/gtest.h>

#include <string>

#include "audio/sound.h"
#include "gui/windows/replays.h"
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

}  // namespace
