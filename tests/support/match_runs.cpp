/*
 * Plays a whole match with moves computed from the turn number, then plays it again and compares
 * the two outcomes bit by bit. The player loop knows the game only through the global game state
 * and the step it is handed, so one script can drive different frame drivers. Each run rebuilds
 * the world first, leaving the two with the same start.
 */
#include "support/match_runs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/joints.h"
#include "match/turn_cycle.h"
#include "sim/world.h"

namespace {

// Yields 1 to 4, the same for the same arguments: turn 2, fighter 1, joint 3 gives 1 + 26 % 4 = 3.
int scripted_state(int turn, int fighter, int joint) { return 1 + (turn * 5 + joint * 3 + fighter * 7) % 4; }

}  // namespace

MatchRun play_planned_local_match(void (*pass_step)()) {
  // Preview passes before each commit, repeating every seven turns. A cycle adds up to 654, so 50
  // turns take 7 x 654 + 3 = 4581, well under the cap of 40000.
  static const int planning_passes[] = {3, 140, 60, 250, 99, 101, 1};
  GameState *gs = get_game_state();
  MatchRun run{};
  // The turn whose moves are already set; -1 matches no turn, so turn 0 gets planned too.
  int planned = -1;
  int passes = 0;
  for (int pass = 0; pass < 40000 && !gs->game_over; pass++) {
    if (gs->turn_frame == 0 && gs->ghost_mode != 0) {
      if (planned != run.turns) {
        for (int f = 0; f < MAX_FIGHTERS; f++) {
          for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(f, j, scripted_state(run.turns, f, j));
        }
        restart_ghost_preview(1);
        planned = run.turns;
        passes = 0;
      }
      if (passes == planning_passes[run.turns % 7]) {
        // Raising turns makes it differ from planned, so the next planning phase sets new moves
        // and restarts the count.
        commit_turn(0);
        run.turns++;
      } else {
        passes++;
        run.preview_passes++;
        if (ghost_track_complete) run.looped_passes++;
      }
    }
    pass_step();
  }
  run.pose = capture_pose();
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    run.score[f] = players[f].score;
    run.injury[f] = players[f].injury;
    memcpy(run.bruise[f], players[f].bruise, sizeof run.bruise[f]);
  }
  run.result_frame = gs->result_frame;
  run.result_type = gs->result_type;
  return run;
}

namespace {

MatchRun play_from_a_fresh_world(void (*start)(), void (*pass)()) {
  destroy_world();
  init_default_world();
  start();
  return play_planned_local_match(pass);
}

void expect_identical_runs(const MatchRun &first, const MatchRun &second) {
  EXPECT_EQ(memcmp(first.pose.pos, second.pose.pos, sizeof first.pose.pos), 0);
  EXPECT_EQ(memcmp(first.pose.quat, second.pose.quat, sizeof first.pose.quat), 0);
  EXPECT_EQ(memcmp(first.pose.vel, second.pose.vel, sizeof first.pose.vel), 0);
  EXPECT_EQ(memcmp(first.score, second.score, sizeof first.score), 0);
  EXPECT_EQ(memcmp(first.injury, second.injury, sizeof first.injury), 0);
  EXPECT_EQ(memcmp(first.bruise, second.bruise, sizeof first.bruise), 0);
  EXPECT_EQ(second.result_frame, first.result_frame);
  EXPECT_EQ(second.result_type, first.result_type);
  EXPECT_EQ(second.preview_passes, first.preview_passes);
}

}  // namespace

void expect_planned_match_repeats(void (*start)(), void (*pass)()) {
  const MatchRun first = play_from_a_fresh_world(start, pass);
  const GameState *gs = get_game_state();
  // A failed ASSERT returns from this function, so an unfinished first match is not played a
  // second time.
  ASSERT_EQ(gs->game_over, 1);
  EXPECT_EQ(first.result_frame, 500);
  // Reads the live state, so it must run before the second match overwrites it.
  EXPECT_EQ(gs->match_frame, 500);
  EXPECT_EQ(first.turns, 50);
  EXPECT_GT(first.looped_passes, 0);  // some planning outlasted the track
  EXPECT_GT(first.injury[0] + first.injury[1], 0.0f);

  const MatchRun second = play_from_a_fresh_world(start, pass);
  expect_identical_runs(first, second);
}
