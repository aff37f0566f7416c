// The game server's state lines: scores, results, lost fighters, teams, emotes,
// names, planned grips and joint states, the batch store and the enumeration names.
// Lines come from a peer, so most cases here are the ones a peer can get wrong.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/match_end.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/world.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_server_lines {

namespace {

// The tests point the shout hook at count_shout_sound, so this counter is how they see whether an
// emote made its sound. reset_lines sets it back to zero.
int shout_sounds;
void count_shout_sound() { shout_sounds++; }

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

}  // namespace

// Two fighters of an online game between turns, nothing received yet.
class ServerLinesTest : public SimTest {
 protected:
  // The order matters: kept_ takes sim_events before reset_lines swaps in the counting hook, and
  // the rules are copied before a test edits them. Taken later, the copies would hold the test's
  // own values and TearDown would put those back.
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep(sim_events);
    saved_rules_ = *get_rules();
    reset_lines();
  }

  // The fixture's starting point again, for each case of a table.
  void reset_lines() {
    // Emotes, names and recorded frames are not reset here, so a test that loops over those has to
    // overwrite what the previous case left.
    shout_sounds = 0;
    sim_events.play_shout_sound = count_shout_sound;
    GameState *gs = get_game_state();
    gs->num_players = 2;
    gs->match_frame = 50;
    gs->received = 0;
    // Zeroed, win_pending, lost_flag and lost_frame read as "nothing received". The winner and
    // loser lists are different: a 0 there is fighter 0, and an empty entry is -1, so they mean
    // something only after a result line has filled them.
    memset(static_cast<void *>(get_match_result()), 0, sizeof(MatchResult));
    clear_bouts();
    for (int i = 0; i < MAX_FIGHTERS; i++) {
      players[i].staged_flags = 0;
      players[i].disqualified = 0;
      players[i].score = 0;
      players[i].turn_ready = 0;
      players[i].batch_slot = 0;
      // A joint that a line leaves alone reads MOTOR_HOLD, which is 3 in the joint tables below. A
      // dropped pair can therefore be told from a stored one as long as the line asks for another
      // state.
      for (int &m : players[i].joint_move) m = MOTOR_HOLD;
      players[i].grip_pending[0] = players[i].grip_pending[1] = 0;
    }
    // The batch store starts at 0 and not at MOTOR_HOLD, so an untouched joint reads 0 there but 3
    // in the live move.
    memset(get_batch_store(), 0, sizeof(BatchSlot) * BATCH_SLOTS);
  }

  void TearDown() override {
    kept_.restore();
    *get_rules() = saved_rules_;
  }

  HookTables kept_;
  RuleSet saved_rules_;
};

// ---- names ----

TEST(EnumNames, TablesAreTheGameOwn) {
  std::string joints, bodies, states;
  // The loops run one past the last real entry on purpose, because each table ends with its own
  // count name: joint 20 is "JOINTS" and body 21 is "BODYPARTS". The first index without a name is
  // the one after that.
  for (int i = 0; i <= NUM_JOINTS; i++) joints += std::string(joint_enum_name(i)) + " ";
  for (int i = 0; i <= NUM_BODIES; i++) bodies += std::string(body_enum_name(i)) + " ";
  for (int i = 0; i <= MOTOR_RELAX; i++) states += std::string(motor_state_name(i)) + " ";
  EXPECT_EQ(joints,
            "NECK SPLEX LUMBAR ABS R_AXILLA R_SHOULDER R_ELBOW L_AXILLA L_SHOULDER L_ELBOW R_WRIST "
            "L_WRIST R_GLUTE L_GLUTE R_HIP L_HIP R_KNEE L_KNEE R_ANCHOR L_ANCHOR JOINTS ");
  EXPECT_EQ(bodies,
            "HEAD BREAST CHEST STOMACH THORAX R_PECS R_BICEPS R_TRICEPS L_PECS L_BICEPS L_TRICEPS "
            "R_HAND L_HAND R_BUTT L_BUTT R_THIGH L_THIGH L_LEG R_LEG R_FOOT L_FOOT BODYPARTS ");
  EXPECT_EQ(states, "MOTOR_NONE MOTOR_FWD MOTOR_BACK MOTOR_HOLD MOTOR_RELAX ");
}

// part_enum_name joins both tables in one numbering: -1 is the ground, 0 to 21 are the body names,
// and above that the joint is the index less 21. So 22 gives joint 1, "SPLEX", and 41 gives joint
// 20, "JOINTS". Joint 0 would fall on 21, which the body table already answers with "BODYPARTS".
TEST(EnumNames, IndicesOutsideTheTablesAreNone) {
  struct Case {
    const char *(*name)(int);
    int index;
    const char *expected;
  };
  // clang-format off
  const Case cases[] = {
    {joint_enum_name, -1, "NONE"},  {joint_enum_name, 21, "NONE"},
    {body_enum_name, -1, "NONE"},   {body_enum_name, 22, "NONE"},
    {motor_state_name, -1, "NO_SUCH_MOTOR_STATE"}, {motor_state_name, 5, "NO_SUCH_MOTOR_STATE"},
    {part_enum_name, -1, "GROUND"}, {part_enum_name, 0, "HEAD"},    {part_enum_name, 21, "BODYPARTS"},
    {part_enum_name, 22, "SPLEX"},  {part_enum_name, 41, "JOINTS"}, {part_enum_name, 42, "NONE"},
    {part_enum_name, -2, "NONE"},   {part_enum_name, INT_MIN, "NONE"},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_STREQ(c.name(c.index), c.expected) << c.index;
}

// ---- GAME ----

TEST_F(ServerLinesTest, GameWithoutScoresTruncatesTheFightersOwnTowardZero) {
  // The fractions are chosen to tell truncation from other rounding: floor would turn -2.7 into
  // -3, and rounding to nearest would turn 3.9 into 4.
  players[0].score = -2.7f;
  players[1].score = 3.9f;
  handle_game_line(37, "5 6\n");
  const MatchResult *mr = get_match_result();
  EXPECT_EQ(mr->injury[0], 5);
  EXPECT_EQ(mr->injury[1], 6);
  EXPECT_EQ(mr->score[0], -2);
  EXPECT_EQ(mr->score[1], 3);
  // The frame comes from the handler's argument, 37, and not from the match frame, which the
  // fixture left at 50.
  EXPECT_EQ(mr->frame, 37);
  EXPECT_EQ(players[0].staged_flags, STAGED_GAME);
  EXPECT_EQ(players[1].staged_flags, STAGED_GAME);
  EXPECT_EQ(get_game_state()->received, STAGED_GAME);
}

// The values are the two injuries and then the two scores. Fighter 0's own score of 100 must not
// show through once the line brings scores.
TEST_F(ServerLinesTest, GameWithScoresTakesThem) {
  players[0].score = 100;
  handle_game_line(40, "5 6 7 -8\n");
  const MatchResult *mr = get_match_result();
  EXPECT_EQ(mr->score[0], 7);
  EXPECT_EQ(mr->score[1], -8);
}

// A GAME line is accepted with values missing, unlike WIN: the absent injury reads 0, the scores
// fall back to the fighters' own, and the line still counts as received.
TEST_F(ServerLinesTest, ShortGameLineStillCountsWithOwnScores) {
  players[1].score = 4.5f;
  handle_game_line(41, "5");
  const MatchResult *mr = get_match_result();
  EXPECT_EQ(mr->injury[0], 5);
  EXPECT_EQ(mr->injury[1], 0);
  EXPECT_EQ(mr->score[1], 4);
  EXPECT_EQ(get_game_state()->received, STAGED_GAME);
}

// Casting a float outside the int range, or a NaN, is undefined in C++, so the conversion has to
// handle both before it casts: 1e20 becomes INT_MAX and NaN becomes 0.
TEST_F(ServerLinesTest, OwnScoresBeyondTheIntRangeSaturate) {
  players[0].score = 1e20f;
  players[1].score = NAN;
  set_game_scores(1, nullptr, nullptr);
  EXPECT_EQ(get_match_result()->score[0], INT_MAX);
  EXPECT_EQ(get_match_result()->score[1], 0);
}

// ---- WIN and WIN2 ----

TEST_F(ServerLinesTest, WinStoresThePendingResult) {
  players[0].score = 12.9f;
  // The nine values are the win type, the winner, the loser, two injuries, one position of three
  // numbers, and the win value.
  handle_win_line(300, "0 0 1 10 20 1.5 -2 3 5\n");
  const MatchResult *mr = get_match_result();
  EXPECT_EQ(mr->win_type, 0);
  EXPECT_EQ(mr->win_frame, 300);
  EXPECT_EQ(mr->win_pending, 1);
  EXPECT_EQ(mr->win_value, 5);
  EXPECT_EQ(get_game_state()->result_frame, 300);
  // The lists are indexed by fighter: entry i holds i if that fighter belongs to the list and -1
  // if not. Winner 0 and loser 1 therefore give winners {0, -1} and losers {-1, 1}.
  EXPECT_EQ(mr->winners[0], 0);
  EXPECT_EQ(mr->winners[1], -1);
  EXPECT_EQ(mr->losers[0], -1);
  EXPECT_EQ(mr->losers[1], 1);
  EXPECT_EQ(mr->injury[0], 10);
  EXPECT_EQ(mr->injury[1], 20);
  EXPECT_EQ(mr->score[0], 12);
  // WIN has room for one position only, so both fighters receive it. A result of type 0 stages the
  // game data alone and marks nobody lost.
  for (int i = 0; i < MAX_FIGHTERS; i++) {
    EXPECT_FLOAT_EQ(mr->lost_position[i][0], 1.5f);
    EXPECT_FLOAT_EQ(mr->lost_position[i][1], -2.0f);
    EXPECT_FLOAT_EQ(mr->lost_position[i][2], 3.0f);
    EXPECT_EQ(players[i].staged_flags, STAGED_GAME) << i;
    EXPECT_EQ(mr->lost_flag[i], 0) << i;
  }
  EXPECT_EQ(get_game_state()->received, STAGED_GAME);
}

// Type 2 with a valid loser also does the work of a LOST line: "2 0 1 ..." at frame 300 sets
// lost_flag[1] to 1, lost_frame[1] to 300 and STAGED_RESULT for fighter 1. A disqualified value of
// 1 on either fighter, winner or loser, prevents the mark.
TEST_F(ServerLinesTest, DisqualificationMarksItsLoserUnlessAFighterIsDisqualifiedOne) {
  struct Case {
    int dq0, dq1;
    const char *line;
    int marked;  // the fighter marked lost, -1 none
  };
  // clang-format off
  const Case cases[] = {
    {0, 0, "2 0 1 0 0 0 0 0 0", 1},
    {0, 0, "2 1 0 0 0 0 0 0 0", 0},
    {1, 0, "2 0 1 0 0 0 0 0 0", -1},
    {0, 1, "2 0 1 0 0 0 0 0 0", -1},
    {3, 0, "2 0 1 0 0 0 0 0 0", 1},   // only a ground fault (1) stops the mark
    {0, 0, "0 0 1 0 0 0 0 0 0", -1},  // decided by score
    {0, 0, "2 0 5 0 0 0 0 0 0", -1},  // names no loser: nobody is invented
    {0, 0, "2 0 -1 0 0 0 0 0 0", -1},
  };
  // clang-format on
  for (const Case &c : cases) {
    reset_lines();
    players[0].disqualified = c.dq0;
    players[1].disqualified = c.dq1;
    handle_win_line(300, c.line);
    const MatchResult *mr = get_match_result();
    // The mark is separate from the result. Even when the loser's number names nobody, the line is
    // accepted and its result waits to be applied.
    EXPECT_EQ(mr->win_pending, 1) << c.line;
    for (int i = 0; i < MAX_FIGHTERS; i++) {
      const bool marked = i == c.marked;
      EXPECT_EQ(mr->lost_flag[i], marked ? 1 : 0) << c.line << " fighter " << i;
      EXPECT_EQ(mr->lost_frame[i], marked ? 300 : 0) << c.line << " fighter " << i;
      EXPECT_EQ(players[i].staged_flags, STAGED_GAME | (marked ? STAGED_RESULT : 0)) << c.line;
    }
    // The received flags gather what was staged for the fighters, so STAGED_RESULT appears here
    // exactly in the cases that marked one.
    EXPECT_EQ(get_game_state()->received, STAGED_GAME | (c.marked >= 0 ? STAGED_RESULT : 0)) << c.line;
  }
}

TEST_F(ServerLinesTest, DisqualificationMarksOnlyInAGameOfExactlyTwo) {
  // The line names fighter 0 as loser, who does exist in a game of one, so it is the player count
  // that holds the mark back here.
  get_game_state()->num_players = 1;
  handle_win_line(300, "2 0 0 0 0 0 0 0 0");
  EXPECT_EQ(get_match_result()->lost_flag[0], 0);
}

TEST_F(ServerLinesTest, MarkedLoserIsDisqualifiedWhenTheResultIsApplied) {
  // The line is followed through to its effect: it leaves a pending result and a lost mark, and
  // apply_server_result turns these into the disqualified fighter and the ended game. The match
  // frame is moved to the line's frame, 300, before applying.
  get_rules()->flags = RULE_FLAG_DISQUALIFICATION;
  handle_win_line(300, "2 0 1 0 0 0.5 0.5 0 1");
  get_game_state()->match_frame = 300;
  get_game_state()->game_over = 0;
  EXPECT_EQ(apply_server_result(), 1);
  EXPECT_EQ(players[1].disqualified, 1);
  EXPECT_EQ(players[0].disqualified, 0);
  EXPECT_EQ(get_game_state()->game_over, 1);
  EXPECT_EQ(get_game_state()->result_type, 2);
}

TEST_F(ServerLinesTest, CutWinLinesChangeNothing) {
  // WIN is all or nothing. The third line has eight of the nine values, the fourth breaks at the
  // eighth, and the last fails at once on its type. None may leave a half-filled result or a
  // staged flag.
  const char *lines[] = {"", "\n", "2 0 1 0 0 0 0 0", "2 0 1 0 0 0 0 x 1", "two 0 1 0 0 0 0 0 1"};
  for (const char *line : lines) {
    reset_lines();
    handle_win_line(300, line);
    EXPECT_EQ(get_match_result()->win_pending, 0) << line;
    EXPECT_EQ(get_game_state()->received, 0) << line;
    EXPECT_EQ(players[0].staged_flags, 0) << line;
  }
}

TEST_F(ServerLinesTest, Win2CarriesFullListsAndCopiesTheWinnersBouts) {
  get_bout(1)->client_id = 77;
  snprintf(get_bout(1)->name, sizeof get_bout(1)->name, "zed");
  // WIN2 gives each list in full, one entry per fighter: type, winners, losers, injuries, scores,
  // positions, win value. For n fighters that is 2 + 7n values, so 16 here.
  handle_win2_line(400, "1 -1 1 0 -1 10 20 30 40 1 2 3 4 5 6 9\n");
  const MatchResult *mr = get_match_result();
  EXPECT_EQ(mr->win_type, 1);
  EXPECT_EQ(mr->winners[0], -1);
  EXPECT_EQ(mr->winners[1], 1);
  EXPECT_EQ(mr->losers[0], 0);
  EXPECT_EQ(mr->losers[1], -1);
  EXPECT_EQ(mr->injury[1], 20);
  EXPECT_EQ(mr->score[0], 30);
  EXPECT_EQ(mr->score[1], 40);
  EXPECT_FLOAT_EQ(mr->lost_position[1][2], 6.0f);
  EXPECT_EQ(mr->win_value, 9);
  // The bouts follow the winners list. Entry 0 names no winner and gets client id -1, while entry
  // 1 takes the id and name from bout 1.
  EXPECT_EQ(mr->bouts[0].client_id, -1);
  EXPECT_EQ(mr->bouts[1].client_id, 77);
  EXPECT_STREQ(mr->bouts[1].name, "zed");
  EXPECT_EQ(get_game_state()->received, STAGED_GAME);
}

// The valid range follows the number of players and not the array size: entry "1" is a fighter in
// a game of two and none in a game of one.
TEST_F(ServerLinesTest, Win2EntriesThatNameNoFighterBecomeNone) {
  struct Case {
    int players;
    const char *entry;
    int stored;
  };
  // clang-format off
  const Case cases[] = {
    {2, "-1", -1}, {2, "0", 0}, {2, "1", 1}, {2, "2", -1}, {2, "7", -1}, {2, "-2", -1},
    {2, "2147483647", -1}, {2, "-2147483648", -1}, {2, "31", -1}, {1, "1", -1}, {1, "0", 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    reset_lines();
    get_game_state()->num_players = c.players;
    std::string line = "0 ";
    for (int list = 0; list < 2; list++) {
      line += std::string(c.entry) + " ";
      if (c.players == 2) line += "-1 ";
    }
    // The padding brings each line to its full length, 16 values for two fighters and 9 for one,
    // so that the entry under test is the only odd thing about it.
    line += c.players == 2 ? "0 0 0 0 0 0 0 0 0 0 0\n" : "0 0 0 0 0 0\n";
    handle_win2_line(400, line.c_str());
    const MatchResult *mr = get_match_result();
    // A bad entry costs only itself: it is stored as -1 and the rest of the result stands. If the
    // line had been refused, the checks below would read the zeroed result, hence the assert.
    ASSERT_EQ(mr->win_pending, 1) << line;
    EXPECT_EQ(mr->winners[0], c.stored) << line;
    EXPECT_EQ(mr->losers[0], c.stored) << line;
    EXPECT_EQ(mr->bouts[0].client_id, c.stored == -1 ? -1 : 0) << line;
  }
}

TEST_F(ServerLinesTest, ShortWin2LineChangesNothing) {
  // Fifteen of the sixteen values are present and only the win value is missing, which is enough
  // to refuse the whole line.
  handle_win2_line(400, "1 -1 1 0 -1 10 20 30 40 1 2 3 4 5 6");
  EXPECT_EQ(get_match_result()->win_pending, 0);
  EXPECT_EQ(get_game_state()->received, 0);
}

// ---- LOST ----

TEST_F(ServerLinesTest, LostMarksOneFighterOfTheGame) {
  // The values are the fighter, the lost flag and a position; the frame comes with the call.
  // Unlike a type 2 WIN, this stages STAGED_RESULT without STAGED_GAME.
  handle_lost_line(120, "1 1 0.5 -1 2\n");
  const MatchResult *mr = get_match_result();
  EXPECT_EQ(mr->lost_frame[1], 120);
  EXPECT_EQ(mr->lost_flag[1], 1);
  EXPECT_FLOAT_EQ(mr->lost_position[1][0], 0.5f);
  EXPECT_FLOAT_EQ(mr->lost_position[1][1], -1.0f);
  EXPECT_FLOAT_EQ(mr->lost_position[1][2], 2.0f);
  EXPECT_EQ(players[1].staged_flags, STAGED_RESULT);
  EXPECT_EQ(players[0].staged_flags, 0);
  EXPECT_EQ(get_game_state()->received, STAGED_RESULT);

  handle_lost_line(130, "1 0");  // no position: the last one stays
  // A later line replaces the frame and the flag, and so can take a lost mark back: the flag goes
  // from 1 to 0.
  EXPECT_EQ(mr->lost_frame[1], 130);
  EXPECT_EQ(mr->lost_flag[1], 0);
  EXPECT_FLOAT_EQ(mr->lost_position[1][0], 0.5f);
}

TEST_F(ServerLinesTest, LostForNoFighterOfTheGameChangesNothing) {
  // The position is optional but the flag is not: "1 0" was accepted above, while a bare "1" is
  // dropped here.
  const char *lines[] = {"2 1 0 0 0", "-1 1 0 0 0", "4 1", "", "1", "x 1 0 0 0"};
  for (const char *line : lines) {
    handle_lost_line(120, line);
    for (int i = 0; i < MAX_FIGHTERS; i++) EXPECT_EQ(get_match_result()->lost_frame[i], 0) << line;
    EXPECT_EQ(get_game_state()->received, 0) << line;
  }
  // Fighter 1 exists in the arrays but not in a game of one, so the call returns 1 and stores
  // nothing.
  get_game_state()->num_players = 1;
  EXPECT_EQ(set_player_lost(5, 1, 1, nullptr), 1);
  EXPECT_EQ(get_match_result()->lost_flag[1], 0);
}

// ---- TEAMS ----

TEST_F(ServerLinesTest, TeamsLineSetsCountTeamsAndEachFightersTeam) {
  RuleSet rules;
  memset(&rules, 0, sizeof rules);
  EXPECT_EQ(handle_teams_line(2, "0 1\n", &rules), 2);
  EXPECT_EQ(rules.numplayers, 2);
  EXPECT_EQ(rules.teams, 2);
  EXPECT_EQ(rules.team[0], 0);
  EXPECT_EQ(rules.team[1], 1);

  EXPECT_EQ(handle_teams_line(2, "0 0", &rules), 1);
  EXPECT_EQ(rules.teams, 1);
  // The team count is one more than the highest team number, not the number of teams in use: a
  // single fighter on team 3 makes four teams. The return value is that same count.
  EXPECT_EQ(handle_teams_line(1, "3", &rules), 4);
  EXPECT_EQ(rules.numplayers, 1);
  EXPECT_EQ(rules.team[0], 3);
}

TEST_F(ServerLinesTest, TeamsForMoreFightersThanTheRulesHoldIsRefused) {
  RuleSet rules;
  memset(&rules, 0, sizeof rules);
  rules.numplayers = 2;
  rules.team[1] = 1;
  RuleSet before = rules;
  // The refusal must come before the first write. Otherwise the rules would be left with a new
  // player count beside the old teams, which comparing the whole struct would reveal.
  EXPECT_EQ(handle_teams_line(3, "0 1 2", &rules), -1);
  EXPECT_EQ(memcmp(&rules, &before, sizeof rules), 0);
  const int values[] = {3, 3, 0, 1, 2};
  EXPECT_EQ(apply_teams(values, &rules), -1);
  EXPECT_EQ(memcmp(&rules, &before, sizeof rules), 0);
}

TEST_F(ServerLinesTest, TeamsLineFormat) {
  RuleSet rules;
  memset(&rules, 0, sizeof rules);
  rules.numplayers = 2;
  rules.team[0] = 0;
  rules.team[1] = 1;
  char line[TEAMS_LINE_SIZE];
  format_teams_line(line, sizeof line, &rules);
  EXPECT_STREQ(line, "TEAMS 2;0 1\n");
  rules.numplayers = 1;
  format_teams_line(line, sizeof line, &rules);
  EXPECT_STREQ(line, "TEAMS 1;0\n");
  // The widest line fits; a short buffer cuts and stays terminated.
  rules.numplayers = 2;
  rules.team[0] = rules.team[1] = INT_MIN;
  format_teams_line(line, sizeof line, &rules);
  EXPECT_STREQ(line, "TEAMS 2;-2147483648 -2147483648\n");
  // Eight bytes hold seven characters and the terminator, so the line is cut right after "TEAMS
  // 2".
  char small[8];
  format_teams_line(small, sizeof small, &rules);
  EXPECT_STREQ(small, "TEAMS 2");
}

TEST_F(ServerLinesTest, AssignTeamsDealsFightersRoundTheTeams) {
  RuleSet rules;
  memset(&rules, 0, sizeof rules);
  rules.numplayers = 2;
  // Team 7 is a marker for "not touched". With one team there is nothing to deal and the 7s stay;
  // with three teams, fighters 0 and 1 receive teams 0 and 1.
  rules.team[0] = rules.team[1] = 7;
  rules.teams = 1;
  assign_teams(&rules);
  EXPECT_EQ(rules.team[1], 7);
  rules.teams = 3;
  assign_teams(&rules);
  EXPECT_EQ(rules.team[0], 0);
  EXPECT_EQ(rules.team[1], 1);
}

// ---- EMOTE ----

TEST_F(ServerLinesTest, EmoteLineShowsTheTextForTenSeconds) {
  // The deadline is the local clock plus the display time, 1000 + 10000 = 11000. The emote's frame
  // is instead the match frame, 50, and its colour is the fighter's own.
  get_local_state()->frame_tick = 1000;
  players[1].colour_index = 5;
  handle_emote_line(1, "hello there\r\n");
  const Emote &e = players[1].emote;
  EXPECT_STREQ(e.text, "hello there");
  EXPECT_EQ(e.display_ms, 10000);
  EXPECT_EQ(e.deadline, 11000);
  EXPECT_EQ(e.colour, 5);
  EXPECT_EQ(e.frame, 50);
  EXPECT_EQ(e.pending, 1);
  EXPECT_EQ(shout_sounds, 1);
}

// The text as every server text is shown: trimmed, control bytes written out, cut
// before a character or escape that would not fit the 31 characters.
TEST_F(ServerLinesTest, EmoteLineTrimsEscapesAndCutsWholeCharacters) {
  // The lengths sit right at the limit of 31 bytes. 30 + 2 is 32, so the two-byte character is
  // left out whole; 29 + 2 is 31 and fits; 29 + 4 is 33, so the escape is dropped rather than cut
  // in the middle.
  const std::string e29 = repeat('e', 29), e30 = repeat('e', 30);
  // clang-format off
  const struct { std::string text, shown; } cases[] = {
    {"\t  bows \r\n",            "bows"},
    {"a\x01" "b\x7f",             "a\\x01b\\x7f"},
    {"hi\rthere",                 "hi\\x0dthere"},
    {"  \t \r\n",                ""},
    {e30 + "\xc3\xa9",            e30},             // a two-byte character past the end
    {e29 + "\xc3\xa9",            e29 + "\xc3\xa9"},  // ... and one that fits
    {e29 + "\x02",                e29},             // an escape of four bytes
    {e29 + "\xff",                e29},             // a byte of no character
    {"\xe2\x82",                  "\\xe2\\x82"},     // a character cut short
  };
  // clang-format on
  for (const auto &c : cases) {
    handle_emote_line(1, c.text.c_str());
    EXPECT_EQ(std::string(players[1].emote.text), c.shown) << c.text;
  }
}

TEST_F(ServerLinesTest, EmoteTextHoldsThirtyOneCharacters) {
  for (int n : {31, 32, 33, 4000}) {
    handle_emote_line(0, repeat('e', n).c_str());
    EXPECT_EQ(std::string(players[0].emote.text), repeat('e', 31)) << n;
  }
  // Text that does not come through a line meets the same limit.
  show_player_emote(0, repeat('f', 32).c_str(), 1);
  EXPECT_EQ(std::string(players[0].emote.text), repeat('f', 31));
}

TEST_F(ServerLinesTest, EmoteForNoFighterOfTheGameShowsNothing) {
  // Fighter 3 has a slot in the players array but no place in this game of two, so checking
  // against the array size alone would not be enough.
  for (int fighter : {2, -1, 3, INT_MAX}) {
    EXPECT_EQ(show_player_emote(fighter, "x", 10), 1);
    handle_emote_line(fighter, "x");
  }
  for (int i = 0; i < MAX_PLAYERS; i++) EXPECT_EQ(players[i].emote.pending, 0);
  EXPECT_EQ(shout_sounds, 0);
}

TEST_F(ServerLinesTest, EmoteTimesStayWithinTheClock) {
  // 2000000000 + INT_MAX does not fit an int, and a wrapped sum would put the deadline in the
  // past. It stops at INT_MAX instead. A negative time counts as 0, which makes the deadline the
  // present moment.
  get_local_state()->frame_tick = 2000000000;
  show_player_emote(0, "x", INT_MAX);
  EXPECT_EQ(players[0].emote.display_ms, INT_MAX);
  EXPECT_EQ(players[0].emote.deadline, INT_MAX);
  show_player_emote(0, "x", -5);
  EXPECT_EQ(players[0].emote.display_ms, 0);
  EXPECT_EQ(players[0].emote.deadline, 2000000000);
}

TEST_F(ServerLinesTest, ClearEmotes) {
  show_player_emote(0, "a", 1);
  show_player_emote(1, "b", 1);
  clear_emote(1);
  EXPECT_STREQ(players[1].emote.text, "");
  EXPECT_EQ(players[1].emote.pending, 0);
  EXPECT_EQ(players[0].emote.pending, 1);
  // Numbers that name no fighter are ignored, and no other fighter's emote is cleared in their
  // place.
  clear_emote(4);
  clear_emote(-1);
  clear_emotes();
  EXPECT_STREQ(players[0].emote.text, "");
  EXPECT_EQ(players[0].emote.pending, 0);
}

TEST_F(ServerLinesTest, RecordEmoteTrimsIntoTheRecordedFrame) {
  EXPECT_EQ(record_emote(5, 1, "  hi there \n"), 0);
  const RecordedFrame &rec = recorded_frames[5];
  EXPECT_STREQ(rec.emote[1], "hi there");
  EXPECT_EQ(rec.count[1], 1);
  EXPECT_EQ(rec.flags[1] & REC_EMOTE, REC_EMOTE);
  EXPECT_EQ(rec.count[0], 0);
  // The count grows with each emote recorded for the same fighter in the same frame, while the
  // other fighter's count stays apart.
  record_emote(5, 1, "again");
  EXPECT_EQ(rec.count[1], 2);

  for (int n : {31, 32, 33}) {
    std::string emote = " ";
    // The leading space shows that trimming comes before cutting. Cut first, the text would keep
    // the space and only 30 of the letters.
    emote += repeat('r', n) + " ";
    record_emote(6, 0, emote.c_str());
    EXPECT_EQ(std::string(recorded_frames[6].emote[0]), repeat('r', 31)) << n;
  }
}

TEST_F(ServerLinesTest, RecordEmoteOutsideTheStoreOrForAnotherFighterStoresNothing) {
  // 4095 is the last frame the store holds, and the bad cases begin with 4096, the first one past
  // it.
  EXPECT_EQ(record_emote(4095, 0, "last"), 0);
  EXPECT_STREQ(recorded_frames[4095].emote[0], "last");
  const int bad[][2] = {{4096, 0}, {-1, 0}, {INT_MAX, 0}, {10, 2}, {10, -1}};
  for (const auto &b : bad) EXPECT_EQ(record_emote(b[0], b[1], "x"), 1) << b[0] << " " << b[1];
  EXPECT_EQ(recorded_frames[10].count[0], 0);
  EXPECT_EQ(recorded_frames[10].count[1], 0);
}

// ---- names ----

TEST_F(ServerLinesTest, PlayerNameSetsTheBaseNameOnce) {
  EXPECT_EQ(set_player_name(0, "[ab]Kelmer"), 0);
  EXPECT_STREQ(players[0].name, "[ab]Kelmer");
  // The base name is the name without its bracketed tag and in lower case.
  EXPECT_STREQ(players[0].custom_name, "kelmer");
  // custom_name is changed by hand so that a second derivation would show. Setting the same name
  // again returns 1 and must leave the changed value alone.
  snprintf(players[0].custom_name, NAME_SIZE, "kept");
  EXPECT_EQ(set_player_name(0, "[ab]Kelmer"), 1);
  EXPECT_STREQ(players[0].custom_name, "kept");

  // Names are limited by the four player slots and not by the fighters in the game: slot 3 can be
  // named in a game of two, and 4 is the first number refused.
  EXPECT_EQ(assign_player_name(3, repeat('N', 40).c_str()), 0);
  EXPECT_EQ(std::string(players[3].name), repeat('N', 31));
  for (int bad : {-1, 4, INT_MIN}) EXPECT_EQ(set_player_name(bad, "x"), 1);
  EXPECT_EQ(set_player_name(1, nullptr), 1);
}

TEST_F(ServerLinesTest, DefaultNamesComeBackFromFighterOne) {
  set_player_name(0, "me");
  set_player_name(1, "Other");
  reset_default_fighter_names();
  // Fighter 0 keeps the name that was set; the default returns for fighter 1, in the base name as
  // well.
  EXPECT_STREQ(players[0].name, "me");
  EXPECT_STREQ(players[1].name, "ziz");
  EXPECT_STREQ(players[1].custom_name, "ziz");
}

TEST_F(ServerLinesTest, FightNameAndAuthorAreBounded) {
  set_fight_name(repeat('f', 300).c_str());
  set_replay_author(repeat('a', 255).c_str());
  EXPECT_EQ(std::string(get_local_state()->fight_name), repeat('f', 255));
  EXPECT_EQ(std::string(get_local_state()->replay_author), repeat('a', 255));
  // A null name is ignored and does not clear the old one, so the 255 characters from before
  // remain.
  set_fight_name(nullptr);
  EXPECT_EQ(std::string(get_local_state()->fight_name), repeat('f', 255));
}

// ---- GRIP and JOINT ----

TEST_F(ServerLinesTest, GripLineSetsBothPendingGrips) {
  handle_grip_line(1, "1 2\n");
  EXPECT_EQ(players[1].grip_pending[0], 1);
  EXPECT_EQ(players[1].grip_pending[1], 2);
  // Hexadecimal and leading zeros are accepted: "0x2" is read as grip 2.
  EXPECT_EQ(parse_grip_line(0, "0x2 00"), 0);
  EXPECT_EQ(players[0].grip_pending[0], 2);
}

TEST_F(ServerLinesTest, BadGripLinesAreDropped) {
  struct Case {
    int fighter;
    const char *line;
  };
  // A grip is 0, 1 or 2, and both must be good before either is stored. In "1 -1" and "1 y" the
  // first value is valid, yet the check at the end expects it not to have been written.
  const Case cases[] = {{0, "1"}, {0, ""}, {0, "3 0"}, {0, "1 -1"}, {0, "x 1"}, {0, "1 y"},
                        {2, "1 1"}, {-1, "1 1"}, {INT_MAX, "1 1"}};
  for (const Case &c : cases) {
    EXPECT_EQ(parse_grip_line(c.fighter, c.line), 1) << c.fighter << " " << c.line;
    handle_grip_line(c.fighter, c.line);
  }
  for (int i = 0; i < MAX_PLAYERS; i++) {
    EXPECT_EQ(players[i].grip_pending[0], 0) << i;
    EXPECT_EQ(players[i].grip_pending[1], 0) << i;
  }
}

TEST_F(ServerLinesTest, JointLineStopsAtTheFirstBadPair) {
  struct Case {
    const char *line;
    // 0 means the line was read to its end, 3 a joint out of range and 4 a state out of range.
    // Pairs ahead of the bad one stay stored: "3 1 25 2 4 1" sets joint 3, stops at 25 and never
    // reaches joint 4. Text that cannot be read as a pair simply ends the line with 0.
    int result;
    int joint3, joint4, joint5;
  };
  // clang-format off
  const Case cases[] = {
    {"3 1 4 2 5 4\n", 0, 1, 2, 4},
    {"3 1 25 2 4 1", 3, 1, 3, 3},  // joint 25: the rest is dropped
    {"3 1 -1 2 4 1", 3, 1, 3, 3},
    {"3 1 4 9 5 2", 4, 1, 3, 3},   // state 9
    {"3 1 4 -1 5 2", 4, 1, 3, 3},
    {"3 1 4", 0, 1, 3, 3},         // a lone joint stores nothing
    {"3 1 x 2", 0, 1, 3, 3},
    {"0x3 04", 0, 4, 3, 3},
    {"", 0, 3, 3, 3},
  };
  // clang-format on
  for (const Case &c : cases) {
    reset_lines();
    EXPECT_EQ(parse_joint_line_strict(0, c.line), c.result) << c.line;
    const int *m = players[0].joint_move;
    EXPECT_EQ(m[3], c.joint3) << c.line;
    EXPECT_EQ(m[4], c.joint4) << c.line;
    EXPECT_EQ(m[5], c.joint5) << c.line;
  }
}

TEST_F(ServerLinesTest, JointLineReadsAtMostTwentyPairs) {
  for (int pairs : {19, 20, 21}) {
    reset_lines();
    std::string line;
    // The 21st pair wraps round to joint 0 and asks for state 4, so reading it would replace the 1
    // stored by the first pair. With 19 pairs, joint 19 stays on hold.
    for (int j = 0; j < pairs; j++) line += std::to_string(j % NUM_JOINTS) + (j < NUM_JOINTS ? " 1 " : " 4 ");
    parse_joint_line(1, line.c_str());
    for (int j = 0; j < NUM_JOINTS; j++) {
      EXPECT_EQ(players[1].joint_move[j], j < pairs ? 1 : MOTOR_HOLD) << pairs << " pairs, joint " << j;
    }
  }
}

// The fighter's move is in; marking it ready (with the select sound) is the
// game-server column's, through set_player_ready_flag (tests/sim/match).
TEST_F(ServerLinesTest, JointLineStoresTheMoveAndReportsItForTheReadyMark) {
  EXPECT_EQ(handle_joint_line(1, "2 4"), 0);
  EXPECT_EQ(players[1].joint_move[2], MOTOR_RELAX);
  EXPECT_EQ(players[1].turn_ready, 0);
  EXPECT_EQ(players[0].turn_ready, 0);
}

TEST_F(ServerLinesTest, JointLineForNoFighterOfTheGameChangesNothing) {
  get_game_state()->num_players = 1;
  for (int fighter : {1, 2, -1, INT_MIN}) {
    // Result 1 means there is no such fighter, as distinct from the 3 and 4 given for a bad pair.
    EXPECT_EQ(parse_joint_line_strict(fighter, "2 4"), 1) << fighter;
    EXPECT_EQ(handle_joint_line(fighter, "2 4"), 1) << fighter;
  }
  for (int i = 0; i < MAX_FIGHTERS; i++) {
    EXPECT_EQ(players[i].joint_move[2], MOTOR_HOLD) << i;
    EXPECT_EQ(players[i].turn_ready, 0) << i;
  }
}

// ---- batch store ----

TEST_F(ServerLinesTest, BatchLinesFillTheSlotOfTheFightersBatchFrame) {
  // 1023 is the last slot. The handle functions take the slot from the fighter's batch_slot, while
  // the parse functions are given it as their second argument.
  players[1].batch_slot = 1023;
  handle_batch_grip_line(1, "2 1");
  handle_batch_joint_line(1, "19 3 0 2");
  const BatchSlot &s = get_batch_store()[1023];
  EXPECT_EQ(s.l_hand[1], 2);
  EXPECT_EQ(s.r_hand[1], 1);
  EXPECT_EQ(s.joints[1][19], 3);
  EXPECT_EQ(s.joints[1][0], 2);
  EXPECT_EQ(s.joints[0][19], 0);
  EXPECT_EQ(s.reserved, 0);
  // The planned moves of the live turn are untouched.
  EXPECT_EQ(players[1].grip_pending[0], 0);
  EXPECT_EQ(players[1].joint_move[19], MOTOR_HOLD);
  // Batch joints follow the rule of the live line: joint 30 stops the reading with 3, and the pair
  // before it stays stored.
  EXPECT_EQ(parse_batch_joint_line(0, 0, "1 1 30 1"), 3);
  EXPECT_EQ(get_batch_store()[0].joints[0][1], 1);
}

TEST_F(ServerLinesTest, BatchLinesWithNoPlaceInTheStoreAreDropped) {
  // Each pair is a fighter and a slot. 1024 is the first slot past the end, and fighter 2 is the
  // first one outside a game of two.
  const int bad[][2] = {{0, 1024}, {0, -1}, {0, INT_MAX}, {2, 0}, {-1, 0}};
  for (const auto &b : bad) {
    EXPECT_EQ(parse_batch_grip_line(b[0], b[1], "1 1"), 1) << b[0] << " " << b[1];
    EXPECT_EQ(parse_batch_joint_line(b[0], b[1], "1 1"), 1) << b[0] << " " << b[1];
  }
  players[0].batch_slot = 1024;
  handle_batch_grip_line(0, "1 1");
  handle_batch_joint_line(0, "1 1");
  handle_batch_grip_line(5, "1 1");
  // Here fighter and slot are valid but grip 3 is not, so the good first grip must not be stored
  // on its own.
  EXPECT_EQ(parse_batch_grip_line(0, 5, "1 3"), 1);
  const BatchSlot *store = get_batch_store();
  // The whole store is searched, so a dropped line that landed in some other slot would be found
  // too. The asserts stop at the first wrong slot instead of reporting every one.
  for (int s = 0; s < BATCH_SLOTS; s++) {
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      ASSERT_EQ(store[s].l_hand[f], 0) << s;
      ASSERT_EQ(store[s].joints[f][1], 0) << s;
    }
  }
}

}  // namespace test_server_lines
