/*
 * Checks the ground markers, one record per fighter slot, by calling the marker functions and
 * reading the records back through get_ground_impact. The fixture clears the markers after the
 * base set-up, because clearing depends on the player count held in the game state. A mark stores
 * frame, position, colour and fade; a later move rewrites position and colour only. Calls with a
 * bad index or a null pointer must leave both records as they were.
 */
#include <gtest/gtest.h>

#include "sim/game_state.h"
#include "sim/ground_impacts.h"
#include "sim/records.h"
#include "support/test_env.h"

namespace {

class GroundImpactTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    clear_ground_impacts();
  }
};

// With one player only slot 0 gets -1, while slot 1 must read 0; it gets -1 once the count is 2.
TEST_F(GroundImpactTest, ClearMarksEveryPlayingFighterAsNone) {
  get_game_state()->num_players = 1;
  clear_ground_impacts();
  EXPECT_EQ(get_ground_impact(0)->frame, -1);
  EXPECT_EQ(get_ground_impact(1)->frame, 0);
  get_game_state()->num_players = 2;
  clear_ground_impacts();
  EXPECT_EQ(get_ground_impact(1)->frame, -1);
}

TEST_F(GroundImpactTest, MarkTakesFrameDqPositionAndCustomColourElseOwnColour) {
  GameState *state = get_game_state();
  state->match_frame = 321;
  state->dq_position[1][0] = 1.5;
  state->dq_position[1][1] = -2.0;
  state->dq_position[1][2] = 0.25;
  Player *p = get_player(1);
  p->colour_index = 5;
  // A custom colour of 0 counts as none, so the mark falls back to colour_index 5. Set to 42
  // further down, it wins.
  p->customs.impact_colour = 0;
  mark_ground_impact(state, 1, p);
  const GroundImpact *m = get_ground_impact(1);
  EXPECT_EQ(m->frame, 321);
  EXPECT_DOUBLE_EQ(m->position[0], 1.5);
  EXPECT_DOUBLE_EQ(m->position[1], -2.0);
  EXPECT_DOUBLE_EQ(m->position[2], 0.25);
  EXPECT_EQ(m->colour, 5);
  EXPECT_EQ(m->fade, 99.0f);

  p->customs.impact_colour = 42;
  mark_ground_impact(state, 1, p);
  EXPECT_EQ(m->colour, 42);
  EXPECT_EQ(get_ground_impact(0)->frame, -1);  // the other marker is untouched
}

TEST_F(GroundImpactTest, MovingKeepsFrameAndFade) {
  GameState *state = get_game_state();
  state->match_frame = 10;
  mark_ground_impact(state, 0, get_player(0));
  // Changed after the mark, so the 77 read below shows that moving picks the colour afresh.
  get_player(0)->customs.impact_colour = 77;
  const double pos[3] = {3, 4, 5};
  set_ground_impact_position(0, pos);
  const GroundImpact *m = get_ground_impact(0);
  EXPECT_EQ(m->frame, 10);
  EXPECT_EQ(m->fade, 99.0f);
  EXPECT_DOUBLE_EQ(m->position[2], 5.0);
  EXPECT_EQ(m->colour, 77);
}

TEST_F(GroundImpactTest, OutOfRangeChangesNothing) {
  EXPECT_EQ(get_ground_impact(-1), nullptr);
  EXPECT_EQ(get_ground_impact(MAX_FIGHTERS), nullptr);
  // Copied by value, since the getter returns a pointer to the live record and would show no
  // difference.
  GroundImpact before[2] = {*get_ground_impact(0), *get_ground_impact(1)};
  const double pos[3] = {1, 1, 1};
  mark_ground_impact(get_game_state(), 2, get_player(2));
  mark_ground_impact(get_game_state(), -1, get_player(0));
  mark_ground_impact(get_game_state(), 0, nullptr);
  mark_ground_impact(nullptr, 0, get_player(0));
  set_ground_impact_position(2, pos);
  set_ground_impact_position(0, nullptr);
  clear_ground_impact(5);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(get_ground_impact(i)->frame, before[i].frame);
    EXPECT_EQ(get_ground_impact(i)->fade, before[i].fade);
    EXPECT_EQ(get_ground_impact(i)->position[0], before[i].position[0]);
  }
}

}  // namespace
