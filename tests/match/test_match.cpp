// Whole matches played headless through the turn cycle and the frame step, as the
// per-frame driver runs them: turn sync, then the frame step, with the planning
// phases scripted. The runs must end where the rules say, repeat bit for bit, and
// play back from their own recording.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "script/script.h"
#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "sim/ground_impacts.h"
#include "sim/joints.h"
#include "sim/last_moves.h"
#include "match/match_events.h"
#include "sim/match_end.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/step_frame.h"
#include "sim/step.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"
#include "sim/world.h"
#include "support/match_env.h"
#include "support/mixer_log.h"
#include "support/hook_probe.h"

namespace {

// The freeze-exit sound is the mixer's; the script hooks log their own calls.


// Everything a run must repeat: the motion state of both fighters and the points.
struct FinalState {
  double pos[MAX_FIGHTERS][NUM_BODIES][3];
  double quat[MAX_FIGHTERS][NUM_BODIES][4];
  float score[MAX_FIGHTERS];
  float injury[MAX_FIGHTERS];
};

FinalState capture() {
  FinalState s;
  memset(&s, 0, sizeof s);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      memcpy(s.pos[f][b], dBodyGetPosition(players[f].body[b]), sizeof s.pos[f][b]);
      memcpy(s.quat[f][b], dBodyGetQuaternion(players[f].body[b]), sizeof s.quat[f][b]);
    }
    s.score[f] = players[f].score;
    s.injury[f] = players[f].injury;
  }
  return s;
}

// The scripted moves of one turn: every joint of both fighters takes a state from a
// fixed pattern that makes them swing into each other, and the hands grab and let go.
int scripted_state(int turn, int fighter, int joint) { return 1 + (turn * 7 + joint * 3 + fighter * 5) % 4; }

void plan_strikes(int turn) {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(f, j, scripted_state(turn, f, j));
    if (turn % 3 == 0) set_grip(f, BODY_L_HAND, GRIP_GRAB);
    if (turn % 3 == 2) set_grip(f, BODY_L_HAND, GRIP_RELEASE);
  }
}

// Fighter 0 holds still, fighter 1 goes limp.
void plan_collapse(int) {
  set_all_joint_states(0, MOTOR_HOLD);
  set_all_joint_states(1, MOTOR_RELAX);
}

// The per-frame driver's order: a commit made in the planning phase, then the turn
// sync, then the frame step. Returns the number of committed turns.
int play_live(void (*plan)(int turn), int max_passes = 2000) {
  GameState *gs = get_game_state();
  int turns = 0;
  for (int pass = 0; pass < max_passes && !gs->game_over; pass++) {
    // Planning: frozen before the first turn, the ghost preview after each one.
    if (gs->turn_frame == 0 && (gs->game_paused == 1 || gs->ghost_mode != 0)) {
      plan(turns++);
      commit_turn(0);
    }
    sync_online_turn();
    EXPECT_TRUE(step_live_or_preview());
  }
  return turns;
}

class WholeMatchTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    mixer_.open(false);
  }

  void TearDown() override {
    mixer_.close();
    MatchTest::TearDown();
  }

  // The freeze-exit sounds are read from what reached the mixer (the interface
  // set only, so the fighters' impacts stay out of it).
  MixerLog mixer_;

  // A fresh world and game records, as between two program runs.
  static void fresh_world() {
    destroy_world();
    init_game_state();
  }
};

TEST_F(WholeMatchTest, DefaultMatchRunsFiftyTurnsAndEndsAtFrame500) {
  start_local_match();
  const int turns = play_live(plan_strikes);
  const GameState *gs = get_game_state();

  ASSERT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->match_frame, 500);
  EXPECT_EQ(gs->result_frame, 500);
  EXPECT_EQ(gs->match_turn, 50);
  EXPECT_EQ(turns, 50);
  // The fighters struck each other.
  EXPECT_GT(players[0].injury, 0.0f);
  EXPECT_GT(players[1].injury, 0.0f);

  // Time up: decided by the scores' integer parts.
  const int s0 = static_cast<int>(players[0].score);
  const int s1 = static_cast<int>(players[1].score);
  if (s0 == s1) {
    EXPECT_EQ(gs->result_type, RESULT_DRAW);
    EXPECT_EQ(gs->winners[0], -1);
    EXPECT_EQ(gs->winners[1], -1);
  } else {
    const int winner = s1 > s0 ? 1 : 0;
    EXPECT_EQ(gs->result_type, RESULT_SCORE);
    EXPECT_EQ(gs->winners[winner], winner);
    EXPECT_EQ(gs->losers[1 - winner], 1 - winner);
    EXPECT_EQ(gs->winners[1 - winner], -1);
  }

  // Each commit and each turn end ran its script hook; the last turn ended with the
  // match, not with a planning phase.
  EXPECT_EQ(hook_calls("exit_freeze"), 50);
  EXPECT_EQ(MixerLog::count(2, SOUND_FREEZE_EXIT), 50);
  EXPECT_EQ(hook_calls("enter_freeze"), 49);
  EXPECT_EQ(hook_calls("enter_frame"), 500);
  EXPECT_EQ(hook_calls("end_game"), 1);
  EXPECT_EQ(hook_arg("end_game", 0), gs->result_type);
  EXPECT_EQ(gs->post_match_frame, 500);

  // Every turn's first frame was recorded with the moves planned for it.
  const RecordedFrame *last_turn = nullptr;
  for (int t = 0; t < 50; t++) {
    const RecordedFrame *found = nullptr;
    for (int i = 0; i < gs->record_index; i++) {
      if (recorded_frames[i].frame == t * 10) found = &recorded_frames[i];
    }
    ASSERT_NE(found, nullptr) << "no record for turn " << t;
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      for (int j = 0; j < NUM_JOINTS; j++) {
        // A fractured joint refuses new choices; every other joint took its state.
        if (found->joint_state[f][j] == 0) continue;
        EXPECT_EQ(found->joint_state[f][j], scripted_state(t, f, j)) << "turn " << t;
      }
    }
    last_turn = found;
  }
  // The last commit stored the joint states it started the last turn with.
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) {
      if (last_turn->joint_state[f][j] != 0) {
        EXPECT_EQ(last_moves[f][j], last_turn->joint_state[f][j]);
      }
      EXPECT_GE(last_moves[f][j], MOTOR_FWD);
      EXPECT_LE(last_moves[f][j], MOTOR_RELAX);
    }
  }
}

TEST_F(WholeMatchTest, TwoRunsFromFreshWorldsAreBitIdentical) {
  fresh_world();
  start_local_match();
  play_live(plan_strikes);
  const FinalState first = capture();
  const GameState first_state = *get_game_state();

  fresh_world();
  start_local_match();
  play_live(plan_strikes);
  const FinalState second = capture();
  const GameState *gs = get_game_state();

  EXPECT_EQ(memcmp(first.pos, second.pos, sizeof first.pos), 0);
  EXPECT_EQ(memcmp(first.quat, second.quat, sizeof first.quat), 0);
  EXPECT_EQ(memcmp(first.score, second.score, sizeof first.score), 0);
  EXPECT_EQ(memcmp(first.injury, second.injury, sizeof first.injury), 0);
  EXPECT_EQ(gs->result_type, first_state.result_type);
  EXPECT_EQ(gs->result_frame, first_state.result_frame);
}

TEST_F(WholeMatchTest, PlaybackOfTheRecordingRepeatsTheMatch) {
  start_local_match();
  play_live(plan_strikes);
  const FinalState live = capture();
  const GameState live_state = *get_game_state();
  ASSERT_EQ(live_state.game_over, 1);
  const std::vector<RecordedFrame> recording(recorded_frames, recorded_frames + live_state.record_index);

  fresh_world();
  start_local_match();
  hook_probe_start();
  for (size_t i = 0; i < recording.size(); i++) *get_recorded_frame(static_cast<int>(i)) = recording[i];
  GameState *gs = get_game_state();
  get_local_state()->replay_mode = 1;
  gs->replay_index = 0;
  gs->game_paused = 0;
  for (int pass = 0; pass < 1000 && !gs->game_over; pass++) EXPECT_TRUE(step_frame());

  ASSERT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->result_frame, 500);
  EXPECT_EQ(gs->result_type, live_state.result_type);
  EXPECT_EQ(gs->winners[0], live_state.winners[0]);
  EXPECT_EQ(gs->winners[1], live_state.winners[1]);
  EXPECT_EQ(gs->losers[0], live_state.losers[0]);
  EXPECT_EQ(gs->losers[1], live_state.losers[1]);
  EXPECT_EQ(gs->replay_index, live_state.record_index);
  // Playback records nothing and the end-of-match script hook stays quiet.
  EXPECT_EQ(gs->record_index, 0);
  EXPECT_EQ(hook_calls("end_game"), 0);

  const FinalState replayed = capture();
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    EXPECT_FLOAT_EQ(replayed.score[f], live.score[f]);
    EXPECT_FLOAT_EQ(replayed.injury[f], live.injury[f]);
    for (int b = 0; b < NUM_BODIES; b++) {
      for (int k = 0; k < 3; k++) EXPECT_NEAR(replayed.pos[f][b][k], live.pos[f][b][k], 1e-6);
    }
  }
}

TEST_F(WholeMatchTest, LimpFighterIsDisqualifiedBeforeTimeUp) {
  start_local_match();
  RuleSet *rules = get_rules();
  rules->flags = RULE_FLAG_DISQUALIFICATION | RULE_FLAG_DISMEMBERMENT;
  rules->dqtimeout = 0;
  play_live(plan_collapse);
  const GameState *gs = get_game_state();

  ASSERT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->result_type, RESULT_DISQUALIFIED);
  EXPECT_LT(gs->result_frame, 500);
  EXPECT_EQ(gs->winners[0], 0);
  EXPECT_EQ(gs->losers[1], 1);
  EXPECT_GE(players[1].injury, 3000.0f);
  EXPECT_EQ(hook_calls("end_game"), 1);
  EXPECT_EQ(hook_arg("end_game", 0), RESULT_DISQUALIFIED);
}

}  // namespace
