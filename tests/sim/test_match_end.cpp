// The end of a match: time up, the draw rule, disqualifications of fighters and
// teams, the server's announced result and the win counter.
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ground_impacts.h"
#include "sim/events.h"
#include "sim/match_end.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

// Counts how often a result is recorded. The hook is a plain function without data of its own, so
// the count lives at file scope and has to be reset for each case.
int cached_state_calls;
void count_cached_state(const GameState *) { cached_state_calls++; }

}  // namespace

// Two fighters of a local game, 500 frames long, no disqualification, ties drawn.
class MatchEndTest : public SimTest {
 protected:
  // The order matters: the rules and the hook table are copied before reset_match overwrites both,
  // otherwise TearDown would put the test's own values back.
  void SetUp() override {
    SimTest::SetUp();
    saved_rules_ = *get_rules();
    kept_.keep(sim_events);
    reset_match();
  }

  // The fixture's starting point again, for each case of a table.
  void reset_match() {
    // Everything a decided match changes and these tests read has to be set again here, since
    // table tests call this once per row and a leftover game_over would keep the next row from
    // being decided.
    cached_state_calls = 0;
    sim_events.result_decided = count_cached_state;
    clear_triggered_actions();

    RuleSet *r = get_rules();
    r->matchframes = 500;
    r->flags = 0;
    r->dojosize = 0;
    r->drawwinner = 0;

    GameState *gs = get_game_state();
    gs->num_players = 2;
    gs->num_teams = 0;
    gs->game_over = 0;
    gs->match_frame = 100;
    gs->turn_frame = 10;
    // All slots are reset, not just the two that play, so no old winner or loser can show up. Each
    // fighter gets a team of its own.
    for (int i = 0; i < MAX_FIGHTERS; i++) {
      gs->winners[i] = -1;
      gs->losers[i] = -1;
      gs->wins[i] = 0;
      players[i].score = 0;
      players[i].injury = 0;
      players[i].disqualified = 0;
      players[i].team = i;
    }
    LocalState *ls = get_local_state();
    ls->game_type = 0;
    ls->replay_mode = 0;
    ls->selected_player = -1;
    // Comes after num_players is set, because only the slots of playing fighters are marked as
    // empty.
    clear_ground_impacts();
  }

  // The rules and the hook table are shared with other tests, so both go back to the copies taken
  // in SetUp.
  void TearDown() override {
    *get_rules() = saved_rules_;
    kept_.restore();
  }

  // Gives every hinge a force, so that a later limp can be told from a fighter whose motors were
  // never on.
  static void tighten_joints(int fighter) {
    for (dJointID hinge : players[fighter].joint) dJointSetHingeParam(hinge, dParamFMax, 5);
  }
  // Limp means that force and velocity are both 0 on every hinge; a single driven joint is enough
  // for false.
  static bool is_limp(int fighter) {
    for (dJointID hinge : players[fighter].joint) {
      if (dJointGetHingeParam(hinge, dParamFMax) != 0 || dJointGetHingeParam(hinge, dParamVel) != 0) {
        return false;
      }
    }
    return true;
  }
  // Winners and losers are indexed by fighter: entry i holds i when that fighter is named and -1
  // when not. Wins use the same index but hold counts.
  static void expect_entries(const int *entries, int e0, int e1) {
    EXPECT_EQ(entries[0], e0);
    EXPECT_EQ(entries[1], e1);
  }

  RuleSet saved_rules_;
  HookTables kept_;
};

// Scores of 7.2 and 7.8 share the integer part 7 and are a tie, which drawwinner settles: 1 names
// fighter 0, 2 names fighter 1, and 0 or 5 leave a draw. A tie settled this way names a winner but
// no loser. With 3.99 against 4.0 the parts are 3 and 4, so fighter 1 wins outright and fighter 0
// is entered as the loser.
TEST_F(MatchEndTest, TimeUpComparesIntegerPartsThenTheDrawRule) {
  struct Case {
    float s0, s1;
    int drawwinner;
    int type;
    int w0, w1, l0, l1;  // expected winners and losers entries
  } cases[] = {
      {7.2f, 7.8f, 0, RESULT_DRAW, -1, -1, -1, -1},
      {7.2f, 7.8f, 1, RESULT_SCORE, 0, -1, -1, -1},
      {7.2f, 7.8f, 2, RESULT_SCORE, -1, 1, -1, -1},
      {7.2f, 7.8f, 5, RESULT_DRAW, -1, -1, -1, -1},
      {3.99f, 4.0f, 0, RESULT_SCORE, -1, 1, 0, -1},
      {4.0f, 3.99f, 0, RESULT_SCORE, 0, -1, -1, 1},
      {10.9f, 11.0f, 0, RESULT_SCORE, -1, 1, 0, -1},
      // Truncation toward zero: -0.9 and 0.3 both have integer part 0.
      {-0.9f, 0.3f, 0, RESULT_DRAW, -1, -1, -1, -1},
      {-0.9f, 0.3f, 2, RESULT_SCORE, -1, 1, -1, -1},
      {-1.5f, -0.5f, 0, RESULT_SCORE, -1, 1, 0, -1},
      // Scores beyond the int range still compare.
      {1e30f, 2e30f, 0, RESULT_SCORE, -1, 1, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.s0 << " vs " << c.s1 << " drawwinner " << c.drawwinner);
    // Has to come before the row's values, because it sets drawwinner and both scores back to 0.
    reset_match();
    get_rules()->drawwinner = c.drawwinner;
    players[0].score = c.s0;
    players[1].score = c.s1;
    get_game_state()->match_frame = 500;
    EXPECT_EQ(check_match_end(), 1);
    const GameState *gs = get_game_state();
    EXPECT_EQ(gs->result_type, c.type);
    expect_entries(gs->winners, c.w0, c.w1);
    expect_entries(gs->losers, c.l0, c.l1);
    EXPECT_EQ(gs->result_frame, 500);
    // The fixture leaves turn_frame at 10, so this 0 was written by the end of the match.
    EXPECT_EQ(gs->turn_frame, 0);
    EXPECT_EQ(gs->wins[0], c.w0 == 0 ? 1 : 0);
    EXPECT_EQ(gs->wins[1], c.w1 == 1 ? 1 : 0);
    EXPECT_EQ(cached_state_calls, 1);
  }
}

TEST_F(MatchEndTest, BeforeTimeUpWithoutDisqualificationNothingEnds) {
  players[1].score = 50;
  // One frame short of the 500 allowed. The lead of 50 points must not decide anything yet, and
  // turn_frame keeps its 10.
  get_game_state()->match_frame = 499;
  EXPECT_EQ(check_match_end(), 0);
  EXPECT_EQ(get_game_state()->game_over, 0);
  EXPECT_EQ(get_game_state()->turn_frame, 10);
  EXPECT_EQ(cached_state_calls, 0);
}

// A disqualification ends the match at frame 100, long before time is up. Both fighters are
// tightened first, so the test can tell that only the loser goes limp. The loser is also
// deselected, and the ground marker takes the current frame.
TEST_F(MatchEndTest, DisqualifiedFighterLosesAtOnceAndGoesLimp) {
  get_rules()->flags = RULE_FLAG_DISQUALIFICATION;
  players[0].disqualified = 1;
  get_local_state()->selected_player = 0;
  tighten_joints(0);
  tighten_joints(1);

  EXPECT_EQ(check_match_end(), 1);
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->result_type, RESULT_DISQUALIFIED);
  expect_entries(gs->winners, -1, 1);
  expect_entries(gs->losers, 0, -1);
  EXPECT_TRUE(is_limp(0));
  EXPECT_FALSE(is_limp(1));
  EXPECT_EQ(get_local_state()->selected_player, -1);
  EXPECT_EQ(get_ground_impact(0)->frame, 100);
  EXPECT_EQ(get_ground_impact(1)->frame, -1);
  EXPECT_EQ(gs->turn_frame, 0);
}

TEST_F(MatchEndTest, DisqualificationCountsOnlyWithTheRuleBitOrADojo) {
  // The rule bit and a dojo size above 0 each make the disqualification count on their own.
  // Another rule bit does not, and then the flag on fighter 1 has no effect and the match goes on.
  struct Case {
    int flags, dojosize;
    int over;
  } cases[] = {{0, 0, 0}, {RULE_FLAG_DISQUALIFICATION, 0, 1}, {0, 100, 1}, {RULE_FLAG_DISMEMBERMENT, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " dojo " << c.dojosize);
    reset_match();
    get_rules()->flags = c.flags;
    get_rules()->dojosize = c.dojosize;
    players[1].disqualified = 1;
    EXPECT_EQ(check_match_end(), c.over);
    if (c.over) {
      expect_entries(get_game_state()->winners, 0, -1);
      expect_entries(get_game_state()->losers, -1, 1);
    } else {
      expect_entries(get_game_state()->losers, -1, -1);
    }
  }
}

TEST_F(MatchEndTest, DisqualificationInTheTimeUpFrameReplacesTheScoreResult) {
  get_rules()->flags = RULE_FLAG_DISQUALIFICATION;
  players[0].score = 3;
  players[1].score = 20;  // fighter 1 would win on points...
  players[1].disqualified = 1;  // ...but is disqualified in the same frame
  // Frame 500 makes the time check and the disqualification fall due in the same call; the
  // disqualification must have the last word.
  get_game_state()->match_frame = 500;

  EXPECT_EQ(check_match_end(), 1);
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->result_type, RESULT_DISQUALIFIED);
  expect_entries(gs->winners, 0, -1);
  expect_entries(gs->losers, -1, 1);
  // The replaced score result counts no win, and the result is recorded once.
  expect_entries(gs->wins, 1, 0);
  EXPECT_EQ(cached_state_calls, 1);
  EXPECT_EQ(get_ground_impact(1)->frame, 500);
}

// The second check still returns 1 and sets turn_frame to 0 again, but it records nothing: the win
// count, the result frame of 500 and the single hook call all stay as the first check left them.
TEST_F(MatchEndTest, AMatchAlreadyOverIsNotDecidedAgain) {
  players[1].score = 9;
  get_game_state()->match_frame = 500;
  ASSERT_EQ(check_match_end(), 1);
  get_game_state()->match_frame = 501;
  get_game_state()->turn_frame = 4;
  EXPECT_EQ(check_match_end(), 1);
  expect_entries(get_game_state()->wins, 0, 1);
  EXPECT_EQ(get_game_state()->result_frame, 500);
  EXPECT_EQ(get_game_state()->turn_frame, 0);
  EXPECT_EQ(cached_state_calls, 1);
}

// Both fighters are in team 0, so the fall of one takes the other with it. The team mate is marked
// 3 and not 1, which keeps the two causes apart. Nobody is left standing, so there are two losers,
// no winner and no win counted.
TEST_F(MatchEndTest, TeamMatesOfADisqualifiedFighterAreDisqualifiedToo) {
  get_rules()->flags = RULE_FLAG_DISQUALIFICATION;
  GameState *gs = get_game_state();
  gs->num_teams = 2;
  players[0].team = 0;
  players[1].team = 0;
  players[0].disqualified = 1;
  tighten_joints(1);

  EXPECT_EQ(check_match_end(), 1);
  EXPECT_EQ(players[1].disqualified, 3);
  EXPECT_TRUE(is_limp(1));
  EXPECT_EQ(gs->result_type, RESULT_DISQUALIFIED);
  expect_entries(gs->winners, -1, -1);
  expect_entries(gs->losers, 0, 1);
  expect_entries(gs->wins, 0, 0);
  // Only the fighter that touched the ground leaves a marker.
  EXPECT_EQ(get_ground_impact(1)->frame, -1);
}

TEST_F(MatchEndTest, AFallenTeamLeavesTheOtherTeamTheWinnerWithOneWinCounted) {
  get_rules()->flags = RULE_FLAG_DISQUALIFICATION;
  get_game_state()->num_teams = 2;
  // The team numbers are the reverse of the fighter numbers on purpose. Fighter 1 of team 0 has to
  // appear in entry 1, so mixing up team and fighter index would fail here.
  players[0].team = 1;
  players[1].team = 0;
  players[0].disqualified = 1;

  EXPECT_EQ(check_match_end(), 1);
  const GameState *gs = get_game_state();
  EXPECT_EQ(players[1].disqualified, 0);
  EXPECT_EQ(gs->result_type, RESULT_DISQUALIFIED);
  expect_entries(gs->winners, -1, 1);
  expect_entries(gs->losers, 0, -1);
  expect_entries(gs->wins, 0, 1);
  EXPECT_EQ(cached_state_calls, 1);
}

// With the disqualification rules on, a lone fighter wins at frame 0 without an opponent being
// entered as loser. Without them the game runs to frame 500, where drawwinner 1 names the fighter,
// and 0 or 7 give a draw.
TEST_F(MatchEndTest, OneFighterGames) {
  struct Case {
    int flags, dojosize, drawwinner, frame;
    int over, type, winner0;
  } cases[] = {
      // The disqualification rules find at most one fighter left at the first check.
      {RULE_FLAG_DISQUALIFICATION, 0, 0, 0, 1, RESULT_DISQUALIFIED, 0},
      {0, 50, 0, 0, 1, RESULT_DISQUALIFIED, 0},
      // Without them only time up ends the game, as a tie.
      {0, 0, 0, 0, 0, 0, -1},
      {0, 0, 1, 500, 1, RESULT_SCORE, 0},
      {0, 0, 0, 500, 1, RESULT_DRAW, -1},
      {0, 0, 7, 500, 1, RESULT_DRAW, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " dojo " << c.dojosize << " drawwinner "
                                    << c.drawwinner << " frame " << c.frame);
    reset_match();
    GameState *gs = get_game_state();
    gs->num_players = 1;
    gs->match_frame = c.frame;
    get_rules()->flags = c.flags;
    get_rules()->dojosize = c.dojosize;
    get_rules()->drawwinner = c.drawwinner;
    EXPECT_EQ(check_match_end(), c.over);
    // An undecided match has no result to compare.
    if (!c.over) continue;
    EXPECT_EQ(gs->result_type, c.type);
    expect_entries(gs->winners, c.winner0, -1);
    expect_entries(gs->losers, -1, -1);
  }
}

TEST_F(MatchEndTest, WinsCountOnlyInLocalLivePlay) {
  struct Case {
    int game_type, replay_mode, wins;
  } cases[] = {{0, 0, 1}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "game_type " << c.game_type << " replay_mode " << c.replay_mode);
    reset_match();
    get_local_state()->game_type = c.game_type;
    get_local_state()->replay_mode = c.replay_mode;
    // Starts at 4 so that both an added win and an unwanted reset would show: only game_type 0
    // with replay_mode 0 gives 5. The winner entry is written in every case.
    get_game_state()->wins[0] = 4;
    const int winners[MAX_FIGHTERS] = {0, -1};
    // A null losers list is accepted and names no loser.
    set_match_result(RESULT_SCORE, winners, nullptr);
    EXPECT_EQ(get_game_state()->wins[0], 4 + c.wins);
    EXPECT_EQ(get_game_state()->winners[0], 0);
  }
}

TEST_F(MatchEndTest, SetMatchResultSkipsEntriesOfFightersThatDoNotPlay) {
  // Recording the result clears elements 0 and 2 of this state and leaves element 1 at 41, so
  // three different values are needed to tell them apart.
  players[0].dq_state[0] = 40;
  players[0].dq_state[1] = 41;
  players[0].dq_state[2] = 3;
  // The lists passed in name fighters in any position. The 5 and the -7 name nobody who plays and
  // are skipped; the 1 goes to winners entry 1, and the 0, given in second place, goes to losers
  // entry 0.
  const int winners[MAX_FIGHTERS] = {5, 1};
  const int losers[MAX_FIGHTERS] = {-7, 0};
  set_match_result(RESULT_SCORE, winners, losers);
  const GameState *gs = get_game_state();
  expect_entries(gs->winners, -1, 1);
  expect_entries(gs->losers, 0, -1);
  expect_entries(gs->wins, 0, 1);
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->result_frame, 100);
  EXPECT_EQ(players[0].dq_state[0], 0);
  EXPECT_EQ(players[0].dq_state[1], 41);
  EXPECT_EQ(players[0].dq_state[2], 0);

  // In a one-fighter game, entry 1 names nobody.
  reset_match();
  get_game_state()->num_players = 1;
  const int both[MAX_FIGHTERS] = {1, 0};
  set_match_result(RESULT_SCORE, both, both);
  expect_entries(get_game_state()->winners, 0, -1);
  expect_entries(get_game_state()->losers, 0, -1);
  expect_entries(get_game_state()->wins, 1, 0);
}

// The same fixture as an online game, with game_type 1. The announced result is emptied for each
// test, because apply_server_result acts on whatever is pending there.
class ServerResultTest : public MatchEndTest {
 protected:
  void SetUp() override {
    MatchEndTest::SetUp();
    get_local_state()->game_type = 1;
    *get_match_result() = MatchResult{};
  }
};

TEST_F(ServerResultTest, TheAnnouncedResultAppliesAtItsFrameOnly) {
  MatchResult *mr = get_match_result();
  mr->win_pending = 1;
  // The announcement lies 20 frames after the fixture's frame 100, so the test can look at the
  // frame just before it and at the frame itself.
  mr->win_frame = 120;
  mr->win_type = 4;  // a type only the server knows
  mr->winners[0] = 5;  // names nobody: skipped
  mr->winners[1] = 1;
  mr->losers[0] = 0;
  mr->losers[1] = -1;
  mr->injury[0] = 30;
  mr->injury[1] = 7;
  mr->score[0] = 7;
  mr->score[1] = 30;
  mr->win_value = 2;
  // The start value is not known here, so only the difference is checked.
  const int started = get_local_state()->games_started;

  get_game_state()->match_frame = 119;
  EXPECT_EQ(apply_server_result(), 0);
  EXPECT_EQ(get_game_state()->game_over, 0);

  get_game_state()->match_frame = 120;
  EXPECT_EQ(apply_server_result(), 1);
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->result_type, 4);
  // The announced win_value of 2 ends up in result_kind, while win_type is kept as result_type
  // even though no local rule gives a 4.
  EXPECT_EQ(gs->result_kind, 2);
  expect_entries(gs->winners, -1, 1);
  expect_entries(gs->losers, 0, -1);
  expect_entries(gs->wins, 0, 0);  // online results are not local wins
  EXPECT_FLOAT_EQ(players[0].injury, 30);
  EXPECT_FLOAT_EQ(players[1].score, 30);
  EXPECT_EQ(get_local_state()->games_started, started + 1);
  // The match ended with the announced scores: the replay files keep those, also
  // once the playback after the end has started them again from 0.
  players[0].score = players[1].score = 0;
  EXPECT_FLOAT_EQ(match_score(gs, 0), 7);
  EXPECT_FLOAT_EQ(match_score(gs, 1), 30);
}

// The same announcement is offered three times: without the rules, one frame early, and at its
// frame. Only the last may take effect.
TEST_F(ServerResultTest, AnnouncedDisqualificationNeedsItsFrameAndTheRules) {
  MatchResult *mr = get_match_result();
  mr->lost_flag[1] = 1;
  mr->lost_frame[1] = 100;
  mr->lost_position[1][0] = 1.5f;
  mr->lost_position[1][1] = -2.0f;
  mr->lost_position[1][2] = 0.25f;
  get_local_state()->selected_player = 1;
  tighten_joints(1);

  EXPECT_EQ(apply_server_result(), 0);  // no disqualification rules
  EXPECT_EQ(players[1].disqualified, 0);

  get_rules()->flags = RULE_FLAG_DISQUALIFICATION;
  get_game_state()->match_frame = 99;
  EXPECT_EQ(apply_server_result(), 0);
  EXPECT_EQ(players[1].disqualified, 0);

  get_game_state()->match_frame = 100;
  // Returns 0 although the fighter is now out. The loser entry, the limp and the marker are
  // applied, but the match stays open until a result is announced.
  EXPECT_EQ(apply_server_result(), 0);
  const GameState *gs = get_game_state();
  EXPECT_EQ(players[1].disqualified, 1);
  EXPECT_EQ(gs->losers[1], 1);
  EXPECT_EQ(gs->game_over, 0);  // nothing is decided locally
  EXPECT_TRUE(is_limp(1));
  EXPECT_EQ(get_local_state()->selected_player, -1);
  // 1.5, -2.0 and 0.25 are exact in binary, so the announced floats compare equal as doubles.
  EXPECT_DOUBLE_EQ(gs->dq_position[1][0], 1.5);
  EXPECT_DOUBLE_EQ(gs->dq_position[1][1], -2.0);
  EXPECT_EQ(get_ground_impact(1)->frame, 100);
  EXPECT_DOUBLE_EQ(get_ground_impact(1)->position[2], 0.25);
}

// Triggers are looked at before the time check. At frame 500 the 90 points would make fighter 0
// the winner, while the triggered actions make it fighter 1, so the winner shows which of the two
// decided. The hook count of 1 shows that the time check did not record a second result.
TEST_F(MatchEndTest, ATriggerThatEndsTheMatchSkipsTheTimeCheck) {
  get_game_state()->match_frame = 500;
  players[0].score = 90;  // time up would make fighter 0 the winner
  triggered_actions = 2;
  EXPECT_EQ(check_match_end_after_triggers(), 1);
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->result_type, RESULT_TRIGGER);
  expect_entries(gs->winners, -1, 1);
  EXPECT_EQ(gs->turn_frame, 0);
  EXPECT_EQ(cached_state_calls, 1);

  reset_match();
  clear_triggered_actions();
  get_game_state()->match_frame = 500;
  players[0].score = 90;
  // With no action triggered the same call falls through to the ordinary check, and the 90 points
  // decide.
  EXPECT_EQ(check_match_end_after_triggers(), 1);
  EXPECT_EQ(get_game_state()->result_type, RESULT_SCORE);
  expect_entries(get_game_state()->winners, 0, -1);
}
