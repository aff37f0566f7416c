// The rule table, setting and reading rules by name, the engage lists, the presets
// and the keep flags.
#include <cfloat>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/game_state.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/world_bound.h"
#include "support/test_env.h"

namespace {

RuleSet zeroed_rules() {
  RuleSet r;
  memset(static_cast<void *>(&r), 0, sizeof r);
  return r;
}

int count_pieces(int n, std::string *text) {
  text->clear();
  for (int i = 0; i < n; ++i) {
    if (i) *text += ",";
    *text += std::to_string(i + 1);
  }
  return n;
}

}  // namespace

// The keep arrays and the shared records are global: every test starts and ends
// with them cleared, in live play.
class RulesTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    clear_globals();
    get_local_state()->replay_mode = 0;
    r = zeroed_rules();
    r.numplayers = 2;
  }
  void TearDown() override { clear_globals(); }
  static void clear_globals() {
    memset(rule_keep_flags, 0, sizeof rule_keep_flags);
    memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
    set_local_rules_world("classic");
    memset(static_cast<void *>(get_mod_rules()), 0, sizeof(RuleSet));
  }
  RuleSet r;
};

TEST(RuleTable, RowsInOrderWithEndRow) {
  // clang-format off
  static const struct { int id; const char *name; const char *short_name; int kind; } expected[] = {
    {0, "mod", "mo", 0},            {1, "matchframes", "mf", 2},     {2, "turnframes", "tf", 2},
    {3, "flags", "fl", 2},          {4, "dismemberment", "di", 1},   {5, "fracture", "fr", 1},
    {6, "disqualification", "dq", 1}, {7, "dqtimeout", "dqt", 2},    {8, "dqflag", "dqf", 2},
    {9, "dismemberthreshold", "dt", 2}, {10, "fracturethreshold", "ft", 2}, {11, "pointthreshold", "pt", 2},
    {12, "dojotype", "dj", 2},      {13, "dojosize", "ds", 2},       {14, "engagedistance", "ed", 2},
    {15, "engageheight", "eh", 2},  {16, "engagerotation", "er", 2}, {17, "engagespace", "es", 2},
    {18, "engageplayerpos", "pp", 0}, {19, "engageplayerrot", "pr", 0}, {20, "damage", "da", 2},
    {21, "gravity", "gr", 0},       {22, "sumo", "su", 1},           {34, "reactiontime", "re", 2},
    {24, "drawwinner", "dw", 2},    {25, "maxcontacts", "mac", 2},
  };
  // clang-format on
  static_assert(sizeof expected / sizeof expected[0] == RULE_TABLE_ROWS);
  for (int i = 0; i < RULE_TABLE_ROWS; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rule_table[i].id, expected[i].id);
    EXPECT_STREQ(rule_table[i].name, expected[i].name);
    EXPECT_STREQ(rule_table[i].short_name, expected[i].short_name);
    EXPECT_EQ(rule_table[i].kind, expected[i].kind);
    EXPECT_NE(rule_table[i].id, RULE_RPG);
  }
  EXPECT_EQ(rule_table[RULE_TABLE_ROWS].id, -1);
  EXPECT_EQ(rule_table[RULE_TABLE_ROWS].name, nullptr);
}

TEST(RuleSetRecord, HoldsNoPointersAndFieldsInOrder) {
  EXPECT_LT(offsetof(RuleSet, matchframes), offsetof(RuleSet, turnframes));
  EXPECT_LT(offsetof(RuleSet, engage_explicit), offsetof(RuleSet, damage));
  EXPECT_LT(offsetof(RuleSet, mod), offsetof(RuleSet, carried_field_11));
  EXPECT_LT(offsetof(RuleSet, gravity), offsetof(RuleSet, dqflag));
  EXPECT_EQ(offsetof(RuleSet, maxcontacts) + sizeof(int), sizeof(RuleSet));
  EXPECT_TRUE(std::is_trivially_copyable_v<RuleSet>);
}

// One fresh record per case: the value goes in by name, the text comes back out.
TEST_F(RulesTest, SetRuleAndReadBackTable) {
  // clang-format off
  static const struct { const char *name; const char *value; int result; const char *text; } cases[] = {
    {"tf",                 "7,,900,-2",   0, "7,1,500,1"},
    {"turnframes",         "0,600,,30",   0, "1,500,1,30"},
    {"tf",                 "",            0, "1"},
    {"tf",                 "20,",         0, "20,1"},
    {"mac",                "2",           0, "8"},
    {"maxcontacts",        "7",           0, "8"},
    {"mac",                "8",           0, "8"},
    {"mac",                "128",         0, "128"},
    {"mac",                "129",         0, "128"},
    {"mac",                "500",         0, "128"},
    {"su",                 "-1",          0, "0"},
    {"sumo",               "2",           0, "0"},
    {"su",                 "1",           0, "1"},
    {"gr",                 "0 0",         0, "0.00 0.00 -9.82"},
    {"gravity",            "1 2",         0, "0.00 0.00 -9.82"},
    {"gr",                 "1.5 -2 3.25", 0, "1.50 -2.00 3.25"},
    {"gr",                 "1,2,3",       0, "0.00 0.00 -9.82"},
    {"gr",                 "nan 0 0",     0, "0.00 0.00 -9.82"},
    {"gr",                 "0 0 inf",     0, "0.00 0.00 -9.82"},
    {"mf",                 "  42abc",     0, "42"},
    {"matchframes",        "abc",         0, "0"},
    {"mf",                 "99999999999", 0, "2147483647"},
    {"mf",                 "-99999999999", 0, "-2147483648"},
    {"fl",                 "13",          0, "13"},
    {"dqt",                "30",          0, "30"},
    {"dqf",                "1",           0, "1"},
    {"dt",                 "150",         0, "150"},
    {"ft",                 "90",          0, "90"},
    {"pt",                 "5",           0, "5"},
    {"dj",                 "1",           0, "1"},
    {"ds",                 "400",         0, "400"},
    {"ed",                 "120",         0, "120"},
    {"eh",                 "3",           0, "3"},
    {"er",                 "180",         0, "180"},
    {"es",                 "250",         0, "250"},
    {"da",                 "2",           0, "2"},
    {"dw",                 "1",           0, "1"},
    {"re",                 "25",          0, "25"},
    {"reactiontime",       "25",          0, "25"},
    {"pr",                 "1,2,3,4,5,6", 0, "1,2,3,4,5,6"},
    {"mod",                "classic",     0, "classic"},
    {"rpg",                "1",           1, "none"},
    {"desc",               "x",           1, "none"},
    {"MatchFrames",        "5",           1, "none"},
    {"MF",                 "5",           1, "none"},
    {"",                   "5",           1, "none"},
  };
  // clang-format on
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    RuleSet fresh = zeroed_rules();
    fresh.numplayers = 2;
    RuleSet before = fresh;
    EXPECT_EQ(set_rule(c.name, c.value, &fresh), c.result);
    EXPECT_STREQ(get_rule_text(c.name, &fresh), c.text);
    if (c.result == 1) {
      EXPECT_EQ(memcmp(&before, &fresh, sizeof fresh), 0);
    }
  }
}

// The gravity rule's text of a pull cut to the world bound reads back as the same
// text and within the bound: two places of a pull cut to floats a last bit long
// read back a hundredth over it, and were cut again.
TEST_F(RulesTest, GravityTextAtTheBoundReadsBackAsItself) {
  for (const char *pull : {"2 15.91 -30000", "5773.503 5773.503 5773.503", "-1e38 1e38 0", "0.004 0 -1e4"}) {
    SCOPED_TRACE(pull);
    RuleSet first = zeroed_rules();
    ASSERT_EQ(set_rule("gravity", pull, &first), 0);
    const std::string text = get_rule_text("gravity", &first);
    // The text itself holds a pull within the bound, as a float reads it.
    float written[3];
    ASSERT_EQ(sscanf(text.c_str(), "%f %f %f", &written[0], &written[1], &written[2]), 3);
    EXPECT_FALSE(cut_vector_length(written, MAX_GRAVITY)) << text;
    RuleSet again = zeroed_rules();
    ASSERT_EQ(set_rule("gravity", text.c_str(), &again), 0);
    EXPECT_EQ(get_rule_text("gravity", &again), text);
  }
}

TEST_F(RulesTest, TurnframesFirstNumberGoesUnclampedToGameState) {
  set_rule("tf", "7,,900,-2", &r);
  EXPECT_EQ(get_game_state()->first_turnframes, 7);
  EXPECT_STREQ(r.turnframes_text, "7,,900,-2");
  EXPECT_EQ(r.turnframes_count, 4);
  parse_turnframes("900,5", &r);
  EXPECT_EQ(get_game_state()->first_turnframes, 900);
  EXPECT_EQ(r.turnframes[0], 500);
  parse_turnframes("-3", &r);
  EXPECT_EQ(get_game_state()->first_turnframes, -3);
  EXPECT_EQ(r.turnframes[0], 1);
}

TEST_F(RulesTest, TurnframesHoldAtMost32Pieces) {
  static const struct { int pieces; int count; } cases[] = {{31, 31}, {32, 32}, {33, 32}, {40, 32}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pieces);
    std::string text;
    count_pieces(c.pieces, &text);
    RuleSet fresh = zeroed_rules();
    set_rule("tf", text.c_str(), &fresh);
    EXPECT_EQ(fresh.turnframes_count, c.count);
    EXPECT_EQ(fresh.turnframes[c.count - 1], c.count);
    std::string expected;
    count_pieces(c.count, &expected);
    EXPECT_EQ(std::string(get_rule_text("tf", &fresh)), expected);
  }
}

// The turn lengths are read from the stored text, which is cut at 255 characters,
// so what the record says and what it holds agree.
TEST_F(RulesTest, TurnframesTextCutAt255) {
  std::string text(254, ' ');
  text += "12,9";
  parse_turnframes(text.c_str(), &r);
  EXPECT_EQ(strlen(r.turnframes_text), 255u);
  EXPECT_EQ(r.turnframes_count, 1);
  EXPECT_EQ(r.turnframes[0], 1);
  EXPECT_EQ(get_game_state()->first_turnframes, 1);
}

TEST_F(RulesTest, FlagSwitchesTouchOnlyTheirBit) {
  static const struct { const char *name; const char *alias; int bit; } cases[] = {
      {"di", "dismember", 2},   {"dismemberment", "dismember", 2}, {"fr", "fracture", 8},
      {"dq", "disqualification", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    RuleSet fresh = zeroed_rules();
    set_rule("fl", "4", &fresh);
    EXPECT_EQ(set_rule(c.name, "1", &fresh), 0);
    EXPECT_EQ(fresh.flags, 4 | c.bit);
    EXPECT_STREQ(get_rule_text(c.alias, &fresh), "1");
    EXPECT_EQ(set_rule(c.alias, "0", &fresh), 0);
    EXPECT_EQ(fresh.flags, 4);
    EXPECT_STREQ(get_rule_text(c.name, &fresh), "0");
    set_rule(c.name, "1", &fresh);
    set_rule(c.name, "2", &fresh);  // only 1 switches on
    EXPECT_EQ(fresh.flags, 4);
  }
}

TEST_F(RulesTest, ModNamesMustBeSafeAndExist) {
  // Files that an unchecked path would reach.
  ASSERT_TRUE(dir_.write_file("data/x", "outside"));
  ASSERT_TRUE(dir_.write_file("data/mod/etc/x", "nested"));
  ASSERT_TRUE(dir_.write_file("data/mod/fight.tbm", "mod"));
  ASSERT_TRUE(dir_.write_file("data/mod/sub/deep.tbm", "mod"));
  static const struct { const char *value; bool taken; } cases[] = {
      {"classic", true},      {"fight.tbm", true},     {"sub/deep.tbm", true},
      {"../x", false},        {"/etc/x", false},       {"missing.tbm", false},
      {"sub", false},         {"sub/", false},         {"", false},
      {"Classic", false},     {"classic ", false},     {"./fight.tbm", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    RuleSet fresh = zeroed_rules();
    strcpy(fresh.mod, "before");
    EXPECT_EQ(set_rule("mod", c.value, &fresh), 0);
    EXPECT_STREQ(fresh.mod, c.taken ? c.value : "before");
  }
}

// The mod field holds 255 characters; a longer name would be cut into the name of
// another file, so it is refused.
TEST_F(RulesTest, ModNameLengthLimit) {
  std::string dir(200, 'd');
  std::string fits = dir + "/" + std::string(54, 'f');
  std::string over = dir + "/" + std::string(55, 'f');
  ASSERT_EQ(fits.size(), 255u);
  ASSERT_TRUE(dir_.write_file("data/mod/" + fits, "mod"));
  ASSERT_TRUE(dir_.write_file("data/mod/" + over, "mod"));
  set_rule("mod", fits.c_str(), &r);
  EXPECT_EQ(std::string(r.mod), fits);
  EXPECT_EQ(std::string(get_rule_text("mo", &r)), fits);
  EXPECT_EQ(set_rule("mod", over.c_str(), &r), 0);
  EXPECT_EQ(std::string(r.mod), fits);
}

TEST_F(RulesTest, EngagePositionListTable) {
  static const struct { int players; const char *text; int explicit_flag; } cases[] = {
      {2, "0,2,0,0,0,4", 1},   {2, "0,2,0", 0},          {2, "1,2,3,4,5,6,7", 0},
      {2, "1,2,3,4,5,6,", 0},  {2, "1,,3,4,5,", 1},      {1, "1,2,3", 1},
      {0, "1,2,3", 0},         {-1, "1,2,3", 0},         {2, "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    RuleSet fresh = zeroed_rules();
    fresh.numplayers = c.players;
    fresh.engage_explicit = 1;
    EXPECT_EQ(set_rule("pp", c.text, &fresh), 0);
    EXPECT_EQ(fresh.engage_explicit, c.explicit_flag);
    EXPECT_STREQ(fresh.engage_text, c.text);
    if (!c.explicit_flag) {
      EXPECT_STREQ(get_rule_text("pp", &fresh), "");
    }
  }
}

TEST_F(RulesTest, EngageRotationOnlyKeepsOrClears) {
  set_rule("pp", "0,2,0,0,0,4", &r);
  ASSERT_EQ(r.engage_explicit, 1);
  EXPECT_STREQ(get_rule_text("engageplayerpos", &r), "0.00,2.00,0.00,0.00,0.00,4.00");
  set_rule("pr", "0,0,90,0,0,0", &r);
  EXPECT_EQ(r.engage_explicit, 1);
  EXPECT_STREQ(r.engage_text, "0,0,90,0,0,0");
  set_rule("pr", "0,0,90", &r);
  EXPECT_EQ(r.engage_explicit, 0);

  RuleSet fresh = zeroed_rules();
  fresh.numplayers = 2;
  set_rule("pr", "1,2,3,4,5,6", &fresh);  // a complete rotation list alone
  EXPECT_EQ(fresh.engage_explicit, 0);
}

TEST_F(RulesTest, ShortRotationListKeepsReadValuesAndPositions) {
  set_rule("pp", "1,2,3,4,5,6", &r);
  set_rule("pr", "0,0,45", &r);
  EXPECT_EQ(r.engage_explicit, 0);
  EXPECT_FLOAT_EQ(r.engageplayerpos[0][0], 1.0f);
  EXPECT_FLOAT_EQ(r.engageplayerpos[0][1], 2.0f);
  EXPECT_FLOAT_EQ(r.engageplayerpos[0][2], 3.0f);
  EXPECT_FLOAT_EQ(r.engageplayerpos[1][2], 6.0f);
  EXPECT_EQ(r.engageplayerrot[0][2], 45);
  EXPECT_STREQ(get_rule_text("pr", &r), "0,0,45,0,0,0");
  EXPECT_STREQ(get_rule_text("pp", &r), "");
}

// A value that is no finite number reads as 0 but places nobody: the fighters are
// not put at a 0 that was never given. Values beyond the world bound are cut to it.
TEST_F(RulesTest, EngageValuesThatAreNotFiniteReadAsZeroAndPlaceNobody) {
  set_rule("pp", "nan,inf,1e300,-1e300,2,3", &r);
  EXPECT_EQ(r.engage_explicit, 0);
  EXPECT_EQ(r.engageplayerpos[0][0], 0.0f);
  EXPECT_EQ(r.engageplayerpos[0][1], 0.0f);
  EXPECT_EQ(r.engageplayerpos[0][2], static_cast<float>(MAX_ENV_COORD));
  EXPECT_EQ(r.engageplayerpos[1][0], static_cast<float>(-MAX_ENV_COORD));
  EXPECT_STREQ(get_rule_text("pp", &r), "");
  for (const char *text : {"0,2,0,0,0,-inf", "0,2,0,nan,0,4", "1e400,2,0,0,0,4"}) {
    set_rule("pp", "0,2,0,0,0,4", &r);
    ASSERT_EQ(r.engage_explicit, 1);
    set_rule("pp", text, &r);
    EXPECT_EQ(r.engage_explicit, 0) << text;
  }
  set_rule("pp", "1e300,-1e300,0,0,2,3", &r);
  EXPECT_EQ(r.engage_explicit, 1);
  EXPECT_EQ(r.engageplayerpos[0][0], static_cast<float>(MAX_ENV_COORD));
}

// Huge values and garbage counts never write past the 256-byte text.
TEST_F(RulesTest, FormattedTextsStayWithin255) {
  for (int f = 0; f < 2; ++f)
    for (int a = 0; a < 3; ++a) r.engageplayerpos[f][a] = -FLT_MAX;
  r.engage_explicit = 1;
  EXPECT_EQ(strlen(format_rule_value(RULE_ENGAGEPLAYERPOS, &r)), 255u);
  r.turnframes_count = 99;
  for (int &t : r.turnframes) t = -2000000000;
  EXPECT_EQ(strlen(format_rule_value(RULE_TURNFRAMES, &r)), 255u);
  memset(r.mod, 'm', sizeof r.mod);  // unterminated
  EXPECT_EQ(strlen(format_rule_value(RULE_MOD, &r)), 255u);
  r.numplayers = 9;
  EXPECT_STREQ(format_rule_value(RULE_ENGAGEPLAYERROT, &r), "0,0,0,0,0,0");
}

TEST_F(RulesTest, UnknownIdsAndOneSharedBuffer) {
  for (int id : {-1, int{RULE_RPG}, 26, 33, RULE_ID_COUNT}) EXPECT_STREQ(format_rule_value(id, &r), "none");
  const char *a = get_rule_text("mf", &r);
  const char *b = format_rule_value(RULE_DAMAGE, &r);
  const char *c = get_rule_text("nothing", &r);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, c);
}

// Names are looked up whole: one that cannot fit the 256-byte name copy is unknown
// and never matches by its first characters.
TEST_F(RulesTest, OverlongNamesAreUnknown) {
  for (size_t len : {255u, 256u, 257u}) {
    SCOPED_TRACE(len);
    std::string name = "matchframes" + std::string(len - 11, ' ');
    ASSERT_EQ(name.size(), len);
    RuleSet before = r;
    EXPECT_EQ(set_rule(name.c_str(), "5", &r), 1);
    EXPECT_EQ(set_rule_unless_kept(name.c_str(), "5", &r), 1);
    EXPECT_EQ(set_rule_both(name.c_str(), "5", &r), 1);
    EXPECT_STREQ(get_rule_text(name.c_str(), &r), "none");
    EXPECT_EQ(memcmp(&before, &r, sizeof r), 0);
  }
  EXPECT_EQ(set_rule(nullptr, "5", &r), 1);
  EXPECT_EQ(set_rule("mf", nullptr, &r), 0);
  EXPECT_EQ(r.matchframes, 0);
}

// Equal rule sets must be equal byte for byte, whatever longer texts came before.
TEST_F(RulesTest, RecordsCompareByteForByte) {
  ASSERT_TRUE(dir_.write_file("data/mod/a-very-long-mod-name.tbm", "mod"));
  RuleSet a = zeroed_rules();
  RuleSet b = zeroed_rules();
  set_rule("mod", "a-very-long-mod-name.tbm", &a);
  set_rule("mod", "classic", &a);
  set_rule("tf", "10,20,30,40,50", &a);
  set_rule("tf", "10", &a);
  set_rule("mod", "classic", &b);
  set_rule("tf", "10", &b);
  EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
}

TEST_F(RulesTest, OfflinePresetValues) {
  apply_offline_rule_preset(&r);
  EXPECT_STREQ(r.mod, "classic");
  EXPECT_EQ(r.matchframes, 500);
  EXPECT_EQ(r.turnframes_count, 1);
  EXPECT_EQ(r.turnframes[0], 10);
  EXPECT_EQ(get_game_state()->first_turnframes, 10);
  EXPECT_EQ(r.reactiontime, 15);
  EXPECT_EQ(r.engagedistance, 100);
  EXPECT_EQ(r.flags, 2);
  EXPECT_EQ(r.dismemberthreshold, 100);
  EXPECT_STREQ(get_rule_text("gr", &r), "0.00 0.00 -9.82");
  EXPECT_EQ(r.maxcontacts, 8);
  EXPECT_EQ(r.numplayers, 2);
  EXPECT_EQ(r.carried_field_17, 1);
  EXPECT_EQ(r.teams, 0);
}

TEST_F(RulesTest, OnlinePresetValuesAndReactionTime) {
  r.reactiontime = 33;
  apply_online_rule_preset(&r);
  EXPECT_EQ(r.matchframes, 120);
  EXPECT_EQ(r.flags, 3);
  EXPECT_EQ(r.reactiontime, 33);  // an online reaction time is only filled in when missing
  r.reactiontime = 0;
  apply_rule_preset(1, &r);
  EXPECT_EQ(r.reactiontime, 20);
  rule_keep_flags[RULE_REACTIONTIME] = 1;
  r.reactiontime = 0;
  apply_rule_preset(1, &r);  // set directly, so the keep flag does not apply
  EXPECT_EQ(r.reactiontime, 20);
  apply_rule_preset(0, &r);
  EXPECT_EQ(r.reactiontime, 20);
}

TEST_F(RulesTest, PresetLeavesItsUntouchedFieldsAndClearsTheDirectOnes) {
  r.dqflag = 1;
  r.engagespace = 250;
  r.engageplayerpos[1][2] = 4.0f;
  r.engageplayerrot[0][2] = 90;
  r.engage_explicit = 1;
  r.batch_frames = 7;
  r.team[1] = 1;
  r.carried_field_16 = 16;
  r.carried_field_24 = 24;
  r.carried_field_11 = 11;
  r.opening_frames = 5;
  r.opening_turnframes = 6;
  r.rpg = 1;
  r.teams = 2;
  for (int id = 0; id < RULE_ID_COUNT; ++id)
    if (id != RULE_RPG) rule_keep_flags[id] = 1;  // direct fields ignore the flags
  r.maxcontacts = 64;
  apply_rule_preset(0, &r);
  EXPECT_EQ(r.dqflag, 1);
  EXPECT_EQ(r.engagespace, 250);
  EXPECT_EQ(r.engageplayerpos[1][2], 4.0f);
  EXPECT_EQ(r.engageplayerrot[0][2], 90);
  EXPECT_EQ(r.engage_explicit, 1);
  EXPECT_EQ(r.batch_frames, 7);
  EXPECT_EQ(r.team[1], 1);
  EXPECT_EQ(r.carried_field_16, 16);
  EXPECT_EQ(r.carried_field_24, 24);
  EXPECT_EQ(r.carried_field_11, 0);
  EXPECT_EQ(r.opening_frames, 0);
  EXPECT_EQ(r.opening_turnframes, 0);
  EXPECT_EQ(r.rpg, 0);
  EXPECT_EQ(r.teams, 0);
  EXPECT_EQ(r.maxcontacts, 8);
  EXPECT_STREQ(r.mod, "classic");
  EXPECT_EQ(r.matchframes, 0);  // kept
}

TEST_F(RulesTest, KeptRulesSurviveAPreset) {
  r.dqtimeout = 77;
  strcpy(r.mod, "other.tbm");
  r.rpg = 1;
  rule_keep_flags[RULE_DQTIMEOUT] = 1;
  rule_keep_flags[RULE_RPG] = 1;
  apply_rule_preset(0, &r);
  EXPECT_EQ(r.dqtimeout, 77);
  EXPECT_EQ(r.rpg, 1);
  EXPECT_STREQ(r.mod, "classic");
  EXPECT_EQ(r.matchframes, 500);
}

// The replay mode picks the keep array at every call, and the program starts in a
// demonstration replay, so the replay array is active then. The local rules are the
// player's next offline game's, never a replay's: only the live flags keep them, so
// a rule a replay carried is still set there while the replay plays.
TEST_F(RulesTest, ReplayModeChoosesTheKeepArrayForEveryRecordButTheLocalRules) {
  static const struct {
    int replay_mode;
    bool live_flag;
    bool replay_flag;
    bool local;
    bool kept;
  } cases[] = {
      {0, true, false, false, true},  {0, false, true, false, false}, {1, true, false, false, false},
      {1, false, true, false, true},  {2, false, true, false, true},  {2, true, false, false, false},
      {0, true, false, true, true},   {0, false, true, true, false},  {1, false, true, true, false},
      {2, false, true, true, false},  {1, true, false, true, true},   {2, true, true, true, true},
  };
  const RuleSet local_before = *get_local_rules();
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "replay mode " << c.replay_mode << ", local " << c.local << ", live "
                                    << c.live_flag << ", replay " << c.replay_flag);
    get_local_state()->replay_mode = c.replay_mode;
    rule_keep_flags[RULE_MATCHFRAMES] = c.live_flag;
    replay_rule_keep_flags[RULE_MATCHFRAMES] = c.replay_flag;
    RuleSet *rules = c.local ? get_local_rules() : &r;
    *rules = zeroed_rules();
    rules->matchframes = 42;
    apply_rule_preset(0, rules);
    EXPECT_EQ(rules->matchframes, c.kept ? 42 : 500);
    EXPECT_EQ(set_rule_unless_kept("mf", "9", rules), 0);
    EXPECT_EQ(rules->matchframes, c.kept ? 42 : 9);
    EXPECT_EQ(set_rule_both("mf", "10", rules), 0);
    EXPECT_EQ(rules->matchframes, c.kept ? 42 : 10);
  }
  *get_local_rules() = local_before;
}

TEST_F(RulesTest, SetRuleBothWritesTheModCopyToo) {
  RuleSet *mod = get_mod_rules();
  EXPECT_EQ(set_rule_both("dqt", "12", &r), 0);
  EXPECT_EQ(r.dqtimeout, 12);
  EXPECT_EQ(mod->dqtimeout, 12);

  RuleSet before = *mod;
  EXPECT_EQ(set_rule_both("nothing", "12", &r), 1);
  EXPECT_EQ(memcmp(&before, mod, sizeof before), 0);

  rule_keep_flags[RULE_DQTIMEOUT] = 1;
  EXPECT_EQ(set_rule_both("dqt", "30", &r), 0);
  EXPECT_EQ(r.dqtimeout, 12);
  EXPECT_EQ(mod->dqtimeout, 12);
}

// The local rules belong to the built-in world until a local game records another.
// The player's choice of mod leaves them no world, so the next local game resets
// them to the mod's own whatever mod it is, and lets the live keep flags go: they
// keep what a start brought (the remembered rules) against that start's preset and
// its own mod, not against a mod the player chooses afterwards. A replay's flags
// guard the replay's records and stay.
TEST_F(RulesTest, TheLocalRulesWorldAndThePlayersChoiceOfMod) {
  EXPECT_STREQ(local_rules_world(), "classic");
  EXPECT_EQ(local_rules_played_on("classic"), 1);
  EXPECT_EQ(local_rules_played_on("classic.kmm"), 0);
  set_local_rules_world("static_arena.kmm");
  EXPECT_EQ(local_rules_played_on("static_arena.kmm"), 1);
  EXPECT_EQ(local_rules_played_on("classic"), 0);
  EXPECT_EQ(local_rules_played_on(nullptr), 0);

  for (int id = 0; id < RULE_ID_COUNT; id++) rule_keep_flags[id] = replay_rule_keep_flags[id] = 1;
  note_local_mod_choice();
  for (const char *mod : {"static_arena.kmm", "classic", ""}) EXPECT_EQ(local_rules_played_on(mod), 0) << mod;
  EXPECT_STREQ(local_rules_world(), "");
  for (int id = 0; id < RULE_ID_COUNT; id++) {
    EXPECT_EQ(rule_keep_flags[id], 0) << id;
    EXPECT_EQ(replay_rule_keep_flags[id], 1) << id;
  }
  // The preset the chosen mod's reader puts under its lines keeps nothing now.
  RuleSet *mod = get_mod_rules();
  *mod = zeroed_rules();
  set_rule("matchframes", "70", mod);
  apply_rule_preset(0, mod);
  EXPECT_EQ(mod->matchframes, 500);

  // A name as long as the record holds is recorded whole, and one longer is cut there.
  const std::string longest(RULE_TEXT_SIZE - 1, 'm');
  set_local_rules_world((longest + "more").c_str());
  EXPECT_EQ(local_rules_played_on(longest.c_str()), 1);
}

TEST_F(RulesTest, AccessorsAreDistinctRecords) {
  RuleSet *all[] = {get_rules(), get_mod_rules(), get_local_rules(), get_game_start_rules(),
                    get_online_rules()};
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) EXPECT_NE(all[i], all[j]);
}
