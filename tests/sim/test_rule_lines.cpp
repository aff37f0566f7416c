// NEWGAME, NEWRULES and ENGAGE lines: the payload table, parsing and writing, the keep
// flags a payload sets, the server list's detached parse, and the customs summary.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rule_lines.h"
#include "sim/util.h"
#include "sim/world_bound.h"
#include "support/test_env.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_rule_lines {

namespace {

RuleSet zeroed_rules() {
  RuleSet r;
  memset(static_cast<void *>(&r), 0, sizeof r);
  return r;
}

bool same_bytes(const RuleSet &a, const RuleSet &b) { return memcmp(&a, &b, sizeof a) == 0; }

// The first n fields of a payload (n = 0 gives the empty payload).
std::string first_fields(const std::string &payload, int n) {
  std::string out;
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    size_t end = payload.find_first_of(" \n", start);
    if (i) out += " ";
    out += payload.substr(start, end - start);
    start = end + 1;
  }
  return out;
}

std::string payload_of(const char *line) { return strchr(line, ';') + 1; }

constexpr const char *OFFLINE_PRESET_LINE =
    "NEWGAME 0;500 10 15 0 0 2 100 0 0 classic 0 0 100 0 0 0 1 0 2 0 0 0 0 0 0 "
    "0.000000 0.000000 -9.820000 0 0 0 0 8\n";

std::string repeated_turns(size_t length) {
  std::string text;
  while (text.size() < length) text += text.empty() ? "7" : ",7";
  text.resize(length);
  if (text.back() == ',') text.back() = '8';
  return text;
}

// A record with every payload field away from both presets, 255-character words,
// and numplayers, carried_field_17 and teams at values the parse keeps.
RuleSet full_rules() {
  RuleSet r = zeroed_rules();
  r.matchframes = 4000;
  parse_turnframes_values(repeated_turns(255).c_str(), &r);
  r.reactiontime = 33;
  r.opening_frames = 4;
  r.opening_turnframes = 5;
  r.flags = 13;
  r.engagedistance = 170;
  r.damage = 2;
  r.sumo = 1;
  n_strncpyz(r.mod, (std::string(250, 'm') + ".kmm0").c_str(), RULE_TEXT_SIZE);
  r.carried_field_11 = 11;
  r.dojosize = 1200;
  r.dismemberthreshold = 130;
  r.fracturethreshold = 140;
  r.engageheight = 15;
  r.carried_field_16 = 16;
  r.carried_field_17 = -17;
  r.batch_frames = 18;
  r.numplayers = 1;
  r.engagerotation = 20;
  r.teams = 0;
  r.engagespace = 22;
  r.dqtimeout = 23;
  r.carried_field_24 = 24;
  r.dojotype = 25;
  r.gravity[0] = 1.5f;
  r.gravity[1] = -0.25f;
  r.gravity[2] = -20.125f;
  r.dqflag = 29;
  r.rpg = 30;
  r.drawwinner = 31;
  r.pointthreshold = 32;
  r.maxcontacts = 33;
  return r;
}

}  // namespace

// Keep flags, modes and the game state word are global: every test starts and ends
// live, offline and with no flag set.
class RuleLinesTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    clear_globals();
  }
  void TearDown() override { clear_globals(); }
  static void clear_globals() {
    memset(rule_keep_flags, 0, sizeof rule_keep_flags);
    memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
    get_local_state()->replay_mode = 0;
    get_local_state()->game_type = 0;
  }
};

TEST(RuleLineTable, KeepPositionsFollowTheRuleIds) {
  const int expected[NEWGAME_KEEP_POSITIONS] = {1,  2,  -1, -1, -1, 3,  14, 20, 22, 0,  -1,
                                                13, 9,  10, 15, -1, -1, -1, -1, 16, -1, 17,
                                                7,  -1, 12, 21, 21, 21, 8,  24, 25};
  for (int i = 0; i < NEWGAME_KEEP_POSITIONS; ++i) EXPECT_EQ(expected[i], newgame_field_rule_ids[i]) << i;
}

TEST_F(RuleLinesTest, OfflinePresetWritesTheKnownLine) {
  RuleSet r = zeroed_rules();
  apply_offline_rule_preset(&r);
  EXPECT_STREQ(OFFLINE_PRESET_LINE, format_newgame_line(0, &r));
  std::string rules_line = std::string("NEWRULES 1;") + payload_of(OFFLINE_PRESET_LINE);
  EXPECT_EQ(rules_line, format_newrules_line(1, &r));
}

// The writer walks a table; this pins it to the line's own format, field by field.
TEST_F(RuleLinesTest, WriterMatchesTheLineFormat) {
  RuleSet r = full_rules();
  char expected[RULE_LINE_SIZE];
  snprintf(expected, sizeof expected,
           "NEWGAME %i;%i %s %i %i %i %i %i %i %i %s %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %f "
           "%f %f %i %i %i %i %i\n",
           -3, r.matchframes, r.turnframes_text, r.reactiontime, r.opening_frames, r.opening_turnframes,
           r.flags, r.engagedistance, r.damage, r.sumo, r.mod, r.carried_field_11, r.dojosize,
           r.dismemberthreshold, r.fracturethreshold, r.engageheight, r.carried_field_16,
           r.carried_field_17, r.batch_frames, r.numplayers, r.engagerotation, r.teams, r.engagespace,
           r.dqtimeout, r.carried_field_24, r.dojotype, static_cast<double>(r.gravity[0]),
           static_cast<double>(r.gravity[1]), static_cast<double>(r.gravity[2]), r.dqflag, r.rpg,
           r.drawwinner, r.pointthreshold, r.maxcontacts);
  const char *line = format_newgame_line(-3, &r);
  EXPECT_STREQ(expected, line);
  EXPECT_GT(strlen(line), 600u);  // far past the old 255-character cut
  std::string text = line;
  EXPECT_EQ(" 32 33\n", text.substr(text.size() - 7));
}

TEST_F(RuleLinesTest, FullPayloadRoundTrips) {
  for (int game_type : {0, 1}) {
    SCOPED_TRACE(game_type);
    get_local_state()->game_type = game_type;
    RuleSet written = full_rules();
    written.teams = 1;  // refused on the way in: teams must lie in 2..numplayers-1
    RuleSet read = zeroed_rules();
    EXPECT_EQ(NEWGAME_FIELDS, parse_newgame_line(payload_of(format_newgame_line(1, &written)).c_str(), &read));
    RuleSet expected = full_rules();
    EXPECT_TRUE(same_bytes(expected, read));
    EXPECT_STREQ(expected.turnframes_text, read.turnframes_text);
    EXPECT_STREQ(expected.mod, read.mod);
    EXPECT_EQ(7, get_game_state()->first_turnframes);
    EXPECT_EQ(std::string(format_newgame_line(1, &expected)), format_newgame_line(1, &read));
  }
}

// The longest line: both words at 255 characters and every number at its widest.
TEST_F(RuleLinesTest, LongestLineIsWrittenWhole) {
  RuleSet r = zeroed_rules();
  for (int i = 0; i < 3; ++i) r.gravity[i] = -FLT_MAX;
  n_strncpyz(r.turnframes_text, std::string(300, '9').c_str(), RULE_TEXT_SIZE);
  n_strncpyz(r.mod, std::string(300, 'x').c_str(), RULE_TEXT_SIZE);
  int *ints[] = {&r.matchframes,      &r.reactiontime,     &r.opening_frames,     &r.opening_turnframes,
                 &r.flags,            &r.engagedistance,   &r.damage,             &r.sumo,
                 &r.carried_field_11, &r.dojosize,         &r.dismemberthreshold, &r.fracturethreshold,
                 &r.engageheight,     &r.carried_field_16, &r.carried_field_17,   &r.batch_frames,
                 &r.numplayers,       &r.engagerotation,   &r.teams,              &r.engagespace,
                 &r.dqtimeout,        &r.carried_field_24, &r.dojotype,           &r.dqflag,
                 &r.rpg,              &r.drawwinner,       &r.pointthreshold,     &r.maxcontacts};
  for (int *field : ints) *field = INT_MIN;
  std::string line = format_newgame_line(INT_MIN, &r);
  EXPECT_LT(line.size(), static_cast<size_t>(RULE_LINE_SIZE));
  EXPECT_EQ(" -2147483648\n", line.substr(line.size() - 13));
  RuleSet read = zeroed_rules();
  EXPECT_EQ(NEWGAME_FIELDS, parse_newgame_line(payload_of(line.c_str()).c_str(), &read));
  // Read back, the pull is the world bound's, along the same diagonal.
  EXPECT_FLOAT_EQ(read.gravity[2], static_cast<float>(-MAX_GRAVITY / std::sqrt(3.0)));
  EXPECT_EQ(std::string(255, 'x'), read.mod);
}

// A pull past the world bound is cut to it by the parse; the line written from
// that record reads back as the same pull, within the bound, and writes the same
// line again. The first gravity is the fuzz harness's own case (its seed corpus
// keeps it as gravity_cut_to_the_bound): cut to floats a last bit long, written
// with six places, it read back past the bound and was cut again to other values.
TEST_F(RuleLinesTest, APullCutToTheBoundReadsBackAsItself) {
  const char *const pulls[] = {"2 15.91 -30000", "13 16.28 -30000", "-3e38 1 1", "0 0 -10000.0001",
                               "5773.503 5773.503 5773.503", "1e-7 0 20000"};
  for (const char *pull : pulls) {
    for (bool newgame : {true, false}) {
      SCOPED_TRACE(std::string(pull) + (newgame ? " NEWGAME" : " NEWRULES"));
      const std::string payload = first_fields(payload_of(OFFLINE_PRESET_LINE), 25) + " " + pull + " 0 0 0";
      auto parse = [newgame](const std::string &text, RuleSet *r) {
        return newgame ? parse_newgame_line(text.c_str(), r) : parse_newrules_line(text.c_str(), r);
      };
      auto write = [newgame](const RuleSet &r) {
        return std::string(newgame ? format_newgame_line(0, &r) : format_newrules_line(0, &r));
      };
      RuleSet first = zeroed_rules();
      ASSERT_EQ(parse(payload, &first), 31);
      const std::string line = write(first);
      RuleSet again = zeroed_rules();
      ASSERT_EQ(parse(payload_of(line.c_str()), &again), NEWGAME_FIELDS);
      // The parse cuts what it reads: the pull read back is the line's own.
      const std::string fields = payload_of(line.c_str());
      float g[3];
      ASSERT_EQ(sscanf(first_fields(fields, 28).c_str() + first_fields(fields, 25).size(), "%f %f %f", &g[0], &g[1],
                       &g[2]),
                3);
      EXPECT_EQ(std::vector<float>(g, g + 3), std::vector<float>(again.gravity, again.gravity + 3));
      EXPECT_FALSE(cut_vector_length(g, MAX_GRAVITY)) << "read back within the bound";
      const double length = std::hypot(static_cast<double>(g[0]), static_cast<double>(g[1]), static_cast<double>(g[2]));
      EXPECT_GT(length, MAX_GRAVITY * (1 - 1e-6));
      EXPECT_EQ(write(again), line) << "read back as itself";
    }
  }
}

TEST_F(RuleLinesTest, MatchframesCapOnlyForNewgame) {
  struct Case {
    bool newgame;
    const char *payload;
    int matchframes;
  };
  const Case cases[] = {{true, "4095", 4095},  {true, "4096", 4096},  {true, "4097", 4096},
                        {true, "99999", 4096}, {false, "4097", 4097}, {false, "-5", -5}};
  for (const Case &c : cases) {
    RuleSet r = zeroed_rules();
    int read = c.newgame ? parse_newgame_line(c.payload, &r) : parse_newrules_line(c.payload, &r);
    EXPECT_EQ(1, read) << c.payload;
    EXPECT_EQ(c.matchframes, r.matchframes) << c.newgame << " " << c.payload;
  }
}

// Short payloads predate the gravity and dqflag fields: they keep the live values.
TEST_F(RuleLinesTest, FieldCountSetsLiveKeepFlags) {
  struct Case {
    int fields;  // 0: the empty payload
    int gravity;
    int dqflag;
  };
  const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {24, 1, 1}, {25, 1, 1}, {26, 0, 1}, {27, 0, 0}, {33, 0, 0}};
  std::string full = payload_of(OFFLINE_PRESET_LINE);
  for (bool newgame : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << newgame << " " << c.fields);
      memset(rule_keep_flags, 0, sizeof rule_keep_flags);
      RuleSet r = zeroed_rules();
      std::string payload = first_fields(full, c.fields);
      int read = newgame ? parse_newgame_line(payload.c_str(), &r) : parse_newrules_line(payload.c_str(), &r);
      EXPECT_EQ(c.fields == 0 ? -1 : c.fields, read);
      EXPECT_EQ(c.gravity, rule_keep_flags[RULE_GRAVITY]);
      EXPECT_EQ(c.dqflag, rule_keep_flags[RULE_DQFLAG]);
      int others = 0;
      for (int id = 0; id < RULE_ID_COUNT; ++id) others += id != RULE_GRAVITY && id != RULE_DQFLAG && rule_keep_flags[id];
      EXPECT_EQ(0, others);
    }
  }
  // A 25-field payload leaves the preset gravity.
  RuleSet r = zeroed_rules();
  parse_newgame_line(first_fields(full, 25).c_str(), &r);
  EXPECT_EQ(-9.82f, r.gravity[2]);
}

TEST_F(RuleLinesTest, ReplayKeepFlagsFollowThePositions) {
  const std::set<int> all = {0, 1, 2, 3, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 20, 21, 22, 24, 25};
  struct Case {
    int fields;
    std::set<int> ids;
  };
  // Positions 30 and 31 set drawwinner's and maxcontacts's flags; 32 and 33 none.
  std::set<int> to_29 = all;
  to_29.erase(24);
  to_29.erase(25);
  std::set<int> to_30 = to_29;
  to_30.insert(24);
  const Case cases[] = {{0, {}}, {1, {1}}, {10, {0, 1, 2, 3, 14, 20, 22}}, {29, to_29}, {30, to_30},
                        {31, all}, {32, all}, {33, all}};
  std::string full = payload_of(OFFLINE_PRESET_LINE);
  for (int replay_mode : {1, 2}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << replay_mode << " " << c.fields);
      get_local_state()->replay_mode = replay_mode;
      for (int &flag : replay_rule_keep_flags) flag = 1;  // all cleared first
      RuleSet r = zeroed_rules();
      parse_newgame_line(first_fields(full, c.fields).c_str(), &r);
      for (int id = 0; id < RULE_ID_COUNT; ++id) EXPECT_EQ(c.ids.count(id) ? 1 : 0, replay_rule_keep_flags[id]) << id;
    }
  }
  // Live play and NEWRULES leave the replay flags alone.
  for (bool newgame : {true, false}) {
    get_local_state()->replay_mode = newgame ? 0 : 1;
    for (int &flag : replay_rule_keep_flags) flag = 1;
    RuleSet r = zeroed_rules();
    if (newgame) {
      parse_newgame_line(full.c_str(), &r);
    } else {
      parse_newrules_line(full.c_str(), &r);
    }
    for (int flag : replay_rule_keep_flags) EXPECT_EQ(1, flag);
  }
}

TEST_F(RuleLinesTest, ClampsOfPlayersTeamsAndField17) {
  struct Case {
    int numplayers, field_17, teams;
    int want_numplayers, want_field_17;
  };
  const Case cases[] = {{0, 0, 2, 2, 1}, {3, 5, 2, 2, 1},   {-1, -2, 3, -1, -2},
                        {1, 1, 1, 1, 1}, {2, 2, -1, 2, 1},  {INT_MAX, INT_MIN, INT_MAX, 2, INT_MIN}};
  for (const Case &c : cases) {
    RuleSet w = zeroed_rules();
    apply_offline_rule_preset(&w);
    w.numplayers = c.numplayers;
    w.carried_field_17 = c.field_17;
    w.teams = c.teams;
    RuleSet r = zeroed_rules();
    parse_newgame_line(payload_of(format_newgame_line(0, &w)).c_str(), &r);
    EXPECT_EQ(c.want_numplayers, r.numplayers) << c.numplayers;
    EXPECT_EQ(c.want_field_17, r.carried_field_17) << c.field_17;
    EXPECT_EQ(0, r.teams) << c.teams;  // never 2 <= teams < numplayers with two fighters
  }
}

// The parse stops at the first field that does not fit its form; what was read stays.
TEST_F(RuleLinesTest, ParseStopsAtTheFirstMismatch) {
  const std::string word254 = repeated_turns(254);
  const std::string word255 = repeated_turns(255);
  const std::string word256 = repeated_turns(256);
  struct Case {
    std::string payload;
    int read;
  };
  const Case cases[] = {
      {"600 20 15 x 7", 3},
      {"600 " + word254 + " 1", 3},
      {"600 " + word255 + " 1", 3},
      {"600 " + word256 + " 1", 1},  // too long for the rule text: refused, not cut
      {"600 20 15 0 0 2 100 0 0 " + std::string(255, 'm') + " 7", 11},
      {"600 20 15 0 0 2 100 0 0 " + std::string(256, 'm') + " 7", 9},
      {"600 20 15 0 0 2 100 0 0 classic 0 0 100 0 0 0 1 0 2 0 0 0 0 0 0 0 nan 1", 26},
      {payload_of(OFFLINE_PRESET_LINE) + " 44 45", 33},  // more than 33 fields
      {first_fields(payload_of(OFFLINE_PRESET_LINE), 32), 32},
      {"x", 0},
      {"0x20 010", 2},  // "%i": hexadecimal and octal
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.payload.substr(0, 60));
    RuleSet r = zeroed_rules();
    EXPECT_EQ(c.read, parse_newgame_line(c.payload.c_str(), &r));
  }
  RuleSet r = zeroed_rules();
  parse_newgame_line(("600 " + word256 + " 1").c_str(), &r);
  EXPECT_EQ(600, r.matchframes);
  EXPECT_STREQ("10", r.turnframes_text);  // the preset's
  EXPECT_EQ(15, r.reactiontime);

  r = zeroed_rules();
  parse_newgame_line("0x20 010", &r);
  EXPECT_EQ(32, r.matchframes);
  EXPECT_STREQ("010", r.turnframes_text);

  memset(rule_keep_flags, 0, sizeof rule_keep_flags);  // the short payloads above set some
  r = zeroed_rules();
  parse_newgame_line(cases[5].payload.c_str(), &r);
  EXPECT_EQ(0.0f, r.gravity[0]);
  EXPECT_EQ(0.0f, r.gravity[1]);
  EXPECT_EQ(-9.82f, r.gravity[2]);  // not read: the preset's
}

TEST_F(RuleLinesTest, EmptyPayloadKeepsThePreset) {
  for (const char *payload : {"", "  \t\n", static_cast<const char *>(nullptr)}) {
    memset(rule_keep_flags, 0, sizeof rule_keep_flags);
    RuleSet preset = zeroed_rules();
    apply_offline_rule_preset(&preset);
    RuleSet r = zeroed_rules();
    EXPECT_EQ(-1, parse_newgame_line(payload, &r));
    EXPECT_TRUE(same_bytes(preset, r));
    EXPECT_EQ(-1, parse_newrules_line(payload, &r));
    EXPECT_TRUE(same_bytes(preset, r));
  }
  RuleSet r = zeroed_rules();
  get_local_state()->game_type = 1;
  parse_newgame_line("", &r);
  EXPECT_EQ(120, r.matchframes);  // the online preset
}

// The mod word is only text to the parse; the game checks it when it loads the mod.
TEST_F(RuleLinesTest, ModWordIsStoredAsText) {
  RuleSet r = zeroed_rules();
  EXPECT_EQ(10, parse_newgame_line("500 10 15 0 0 2 100 0 0 ../x", &r));
  EXPECT_STREQ("../x", r.mod);
}

TEST_F(RuleLinesTest, EngageLines) {
  struct Case {
    int fighter;
    const char *payload;
    int read;
    float pos[3];
    int rot[3];
  };
  // clang-format off
  const Case cases[] = {
    {0, "1.5 2 0.3 0 0 90",  6, {1.5f, 2.0f, 0.3f}, {0, 0, 90}},
    {1, "1.5 2",             2, {1.5f, 2.0f, 9.0f}, {9, 9, 9}},
    {0, "0.5 -1",            2, {0.5f, -1.0f, 9.0f}, {9, 9, 9}},
    {1, "",                  0, {9.0f, 9.0f, 9.0f}, {9, 9, 9}},
    {0, "1 2 3 4 5 6 7",     6, {1.0f, 2.0f, 3.0f}, {4, 5, 6}},
    {1, "1 2 3 0x10 -1 x",   5, {1.0f, 2.0f, 3.0f}, {16, -1, 9}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.payload);
    RuleSet r = zeroed_rules();
    for (int f = 0; f < 2; ++f) {
      for (int i = 0; i < 3; ++i) {
        r.engageplayerpos[f][i] = 9.0f;
        r.engageplayerrot[f][i] = 9;
      }
    }
    EXPECT_EQ(c.read, parse_engage_line(c.payload, c.fighter, &r));
    EXPECT_EQ(1, r.engage_explicit);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.pos[i], r.engageplayerpos[c.fighter][i]) << i;
      EXPECT_EQ(c.rot[i], r.engageplayerrot[c.fighter][i]) << i;
      EXPECT_EQ(9.0f, r.engageplayerpos[1 - c.fighter][i]);
    }
  }
  // Fighters without engage slots: refused, nothing marked.
  for (int fighter : {-1, 2, 3, INT_MAX}) {
    RuleSet r = zeroed_rules();
    EXPECT_EQ(-1, parse_engage_line("1 2 3 4 5 6", fighter, &r)) << fighter;
    EXPECT_TRUE(same_bytes(zeroed_rules(), r)) << fighter;
  }
}

// A position that is no usable float places nobody: the line is refused whole, and
// no ENGAGE line of the game, before or after it, makes the placement explicit.
TEST_F(RuleLinesTest, EngageLineWhosePositionIsNoNumberRefusesThePlacement) {
  for (const char *payload : {"1 nan 3 4 5 6", "inf 0 0 0 0 0", "0 0 -inf", "1e39 0 0 0 0 90", "0 -NAN 1"}) {
    SCOPED_TRACE(payload);
    RuleSet r = zeroed_rules();
    for (int f = 0; f < 2; ++f) {
      for (int i = 0; i < 3; ++i) r.engageplayerpos[f][i] = 9.0f;
    }
    const RuleSet before = r;
    EXPECT_EQ(-1, parse_engage_line(payload, 0, &r));
    EXPECT_EQ(ENGAGE_REFUSED, r.engage_explicit);
    r.engage_explicit = before.engage_explicit;
    EXPECT_TRUE(same_bytes(before, r));  // nothing else was stored
    r.engage_explicit = ENGAGE_REFUSED;
    EXPECT_EQ(6, parse_engage_line("1 2 3 4 5 6", 1, &r));
    EXPECT_EQ(ENGAGE_REFUSED, r.engage_explicit);
    char lines[ENGAGE_LINES_SIZE];
    EXPECT_EQ(0, format_engage_lines(&r, lines, sizeof lines));

    RuleSet sound_first = zeroed_rules();
    EXPECT_EQ(6, parse_engage_line("1 2 3 4 5 6", 1, &sound_first));
    EXPECT_EQ(1, sound_first.engage_explicit);
    EXPECT_EQ(-1, parse_engage_line(payload, 0, &sound_first));
    EXPECT_EQ(ENGAGE_REFUSED, sound_first.engage_explicit);
  }
}

// Placements at the world bound's edge are written so that they read back as
// themselves: the ENGAGE lines are not refused as past the bound, and the placement
// rule's text cut to the bound reads back the same. A coordinate's bound is a whole
// number, which the texts' places hold exactly.
TEST_F(RuleLinesTest, PlacementsAtTheBoundReadBackAsWritten) {
  RuleSet r = zeroed_rules();
  ASSERT_EQ(6, parse_engage_line("1000000 -1000000 999999.97 0 0 90", 0, &r));
  ASSERT_EQ(6, parse_engage_line("-999999.96 0.5 1000000 1 2 3", 1, &r));
  char lines[ENGAGE_LINES_SIZE];
  ASSERT_GT(format_engage_lines(&r, lines, sizeof lines), 0);
  RuleSet back = zeroed_rules();
  const std::string text = lines;
  const size_t second = text.find('\n') + 1;
  EXPECT_EQ(6, parse_engage_line(strchr(text.c_str(), ';') + 1, 0, &back)) << text;
  EXPECT_EQ(6, parse_engage_line(strchr(text.c_str() + second, ';') + 1, 1, &back)) << text;
  EXPECT_EQ(1, back.engage_explicit);
  for (int f = 0; f < 2; ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(back.engageplayerpos[f][k], r.engageplayerpos[f][k]) << f << " " << k;
  }

  RuleSet ruled = zeroed_rules();
  ruled.numplayers = 2;
  ASSERT_EQ(set_rule("engageplayerpos", "3e6,-2e9,999999.996,-1e7,0,1", &ruled), 0);
  const std::string rule_text = get_rule_text("engageplayerpos", &ruled);
  EXPECT_EQ(rule_text, "1000000.00,-1000000.00,1000000.00,-1000000.00,0.00,1.00");
  RuleSet again = zeroed_rules();
  again.numplayers = 2;
  ASSERT_EQ(set_rule("engageplayerpos", rule_text.c_str(), &again), 0);
  EXPECT_EQ(get_rule_text("engageplayerpos", &again), rule_text);
  EXPECT_EQ(again.engage_explicit, 1);
}

// ENGAGE and TEAMS lines come before NEWGAME on the same pending record.
TEST_F(RuleLinesTest, PlacementAndTeamsSurviveANewgameLine) {
  RuleSet r = zeroed_rules();
  parse_engage_line("1.5 2 0.3 0 0 90", 1, &r);
  r.team[0] = 1;
  r.team[1] = 0;
  n_strncpyz(r.engage_text, "kept", RULE_TEXT_SIZE);
  EXPECT_EQ(NEWGAME_FIELDS, parse_newgame_line(payload_of(OFFLINE_PRESET_LINE).c_str(), &r));
  EXPECT_EQ(1, r.engage_explicit);
  EXPECT_EQ(1.5f, r.engageplayerpos[1][0]);
  EXPECT_EQ(90, r.engageplayerrot[1][2]);
  EXPECT_EQ(1, r.team[0]);
  EXPECT_STREQ("kept", r.engage_text);
}

TEST_F(RuleLinesTest, FormatEngageLines) {
  RuleSet r = zeroed_rules();
  char out[ENGAGE_LINES_SIZE] = "old";
  EXPECT_EQ(0, format_engage_lines(&r, out, sizeof out));
  EXPECT_STREQ("", out);

  parse_engage_line("1.5 2 0.3 0 0 90", 0, &r);
  parse_engage_line("-1 0.125 7 10 -20 30", 1, &r);
  const char *expected = "ENGAGE 0; 1.50 2.00 0.30 0 0 90\nENGAGE 1; -1.00 0.12 7.00 10 -20 30\n";
  int len = static_cast<int>(strlen(expected));
  EXPECT_EQ(len, format_engage_lines(&r, out, sizeof out));
  EXPECT_STREQ(expected, out);
  // The exact size holds both lines; one below is refused whole.
  EXPECT_EQ(len, format_engage_lines(&r, out, len + 1));
  EXPECT_EQ(-1, format_engage_lines(&r, out, len));
  EXPECT_STREQ("", out);

  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < 3; ++i) {
      r.engageplayerpos[f][i] = -FLT_MAX;
      r.engageplayerrot[f][i] = INT_MIN;
    }
  }
  EXPECT_GT(format_engage_lines(&r, out, sizeof out), 0);  // the widest lines fit
}

// A turn list typed with blanks, or holding a line end, must not break the line:
// the word written reads back as the same turn lengths.
TEST_F(RuleLinesTest, WordsWithWhiteSpaceStayOneWord) {
  struct Case {
    const char *turnframes;
    const char *word;
  };
  const Case cases[] = {{"10, 20", "10,20"},       {"30 ,20 x", "30,20"}, {"", "0"},
                        {" \t ", "0"},             {"5\nWIN 0;1", "5"},   {",, 7", ",,7"},
                        {"  12  13,  4 4", "12,4"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.turnframes);
    RuleSet w = zeroed_rules();
    apply_offline_rule_preset(&w);
    parse_turnframes_values(c.turnframes, &w);
    std::string line = format_newgame_line(0, &w);
    EXPECT_EQ(std::string(" ") + c.word + " ", line.substr(line.find(';') + 4, strlen(c.word) + 2));
    EXPECT_EQ(line.size() - 1, line.find('\n'));
    RuleSet r = zeroed_rules();
    EXPECT_EQ(NEWGAME_FIELDS, parse_newgame_line(payload_of(line.c_str()).c_str(), &r));
    EXPECT_EQ(w.turnframes_count, r.turnframes_count);
    EXPECT_EQ(0, memcmp(w.turnframes, r.turnframes, sizeof w.turnframes));
  }
  // A mod that is not one word could not be loaded: the built-in world is classic.
  for (const char *mod : {"", "a b", "x\ny"}) {
    RuleSet w = zeroed_rules();
    apply_offline_rule_preset(&w);
    n_strncpyz(w.mod, mod, RULE_TEXT_SIZE);
    RuleSet r = zeroed_rules();
    EXPECT_EQ(NEWGAME_FIELDS, parse_newgame_line(payload_of(format_newgame_line(0, &w)).c_str(), &r));
    EXPECT_STREQ("classic", r.mod);
  }
}

// The server list parses each room's payload on its worker thread: nothing but the
// record may change there, whatever the modes and keep flags of the running game.
TEST_F(RuleLinesTest, DetachedParseTouchesNoSharedState) {
  LocalState *local = get_local_state();
  local->game_type = 0;
  local->replay_mode = 1;
  rule_keep_flags[RULE_MATCHFRAMES] = 1;
  rule_keep_flags[RULE_DQTIMEOUT] = 1;
  replay_rule_keep_flags[RULE_TURNFRAMES] = 1;
  get_game_state()->first_turnframes = 77;
  apply_offline_rule_preset(get_rules());
  get_mod_rules()->dqtimeout = 9;

  struct Snapshot {
    GameState game;
    LocalState local;
    int keep[RULE_ID_COUNT];
    int replay_keep[RULE_ID_COUNT];
    RuleSet rules[5];
  };
  // Copied byte for byte, padding included, so that any write shows.
  auto take = [](Snapshot *s) {
    memcpy(static_cast<void *>(&s->game), get_game_state(), sizeof s->game);
    memcpy(static_cast<void *>(&s->local), get_local_state(), sizeof s->local);
    memcpy(s->keep, rule_keep_flags, sizeof s->keep);
    memcpy(s->replay_keep, replay_rule_keep_flags, sizeof s->replay_keep);
    RuleSet *records[5] = {get_rules(), get_mod_rules(), get_local_rules(), get_game_start_rules(),
                           get_online_rules()};
    for (int i = 0; i < 5; ++i) memcpy(static_cast<void *>(&s->rules[i]), records[i], sizeof(RuleSet));
  };
  static Snapshot before;
  static Snapshot after;
  memset(static_cast<void *>(&before), 0, sizeof before);
  memset(static_cast<void *>(&after), 0, sizeof after);
  take(&before);

  std::string full = payload_of(format_newgame_line(1, &before.rules[0]));
  struct Case {
    std::string payload;
    int read;
  };
  const Case cases[] = {{full, 33}, {"5000 30,20", 2}, {first_fields(full, 25), 25}, {"", -1}};
  for (const Case &c : cases) {
    for (int game_mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << game_mode << " " << c.payload.substr(0, 40));
      RuleSet detached = zeroed_rules();
      EXPECT_EQ(c.read, parse_newgame_line_detached(c.payload.c_str(), &detached, game_mode));
      take(&after);
      EXPECT_EQ(0, memcmp(&before, &after, sizeof before));

      // The same record as the main thread's parse with nothing kept and live play.
      memset(rule_keep_flags, 0, sizeof rule_keep_flags);
      local->replay_mode = 0;
      local->game_type = game_mode;
      RuleSet main = zeroed_rules();
      parse_newgame_line(c.payload.c_str(), &main);
      EXPECT_TRUE(same_bytes(main, detached));
      memcpy(rule_keep_flags, before.keep, sizeof rule_keep_flags);
      memcpy(static_cast<void *>(local), &before.local, sizeof before.local);
      get_game_state()->first_turnframes = 77;
    }
  }
  RuleSet detached = zeroed_rules();
  parse_newgame_line_detached("5000 30,20", &detached, 0);
  EXPECT_EQ(4096, detached.matchframes);
  EXPECT_EQ(2, detached.turnframes_count);
}

// The unkept preset is the preset as it reads with no flag set, and writes no
// game-state word.
TEST_F(RuleLinesTest, UnkeptPresetIgnoresKeepFlags) {
  for (int preset : {0, 1}) {
    RuleSet plain = zeroed_rules();
    apply_rule_preset(preset, &plain);
    for (int &flag : rule_keep_flags) flag = 1;
    get_game_state()->first_turnframes = 77;
    RuleSet unkept = zeroed_rules();
    unkept.matchframes = 1234;
    unkept.rpg = 1;
    apply_rule_preset_unkept(preset, &unkept);
    EXPECT_TRUE(same_bytes(plain, unkept)) << preset;
    EXPECT_EQ(77, get_game_state()->first_turnframes);
    memset(rule_keep_flags, 0, sizeof rule_keep_flags);
  }
}

TEST_F(RuleLinesTest, CustomsSummary) {
  CustomsRecord &c = get_player(1)->customs;
  c.blood_colour = 1;
  c.FORCOL[0] = 2;
  c.RELCOL[0] = 3;
  c.REPCOL[0] = 4;
  c.impact_colour = 5;
  c.ghost_colour = 6;
  c.icon_offset = 7;
  c.time_colour = 8;
  c.two_tone[0] = 99;  // the ninth ITEM value: not sent
  c.GENDER = 1;
  std::string expected = "1 2 3 4 5 6 7 8 1\n";
  int *lists[3] = {c.BODCOL, c.GRADCOL1, c.GRADCOL2};
  for (int list = 0; list < 3; ++list) {
    for (int part = 0; part < CUSTOMS_BODY_PARTS; ++part) {
      lists[list][part] = 100 * (list + 1) + part;
      expected += std::to_string(part) + " " + std::to_string(100 * (list + 1) + part) + " ";
    }
    if (list < 2) expected += "\n";
  }
  EXPECT_EQ(expected, format_customs_summary(1));

  // Every value at its widest still fits whole.
  CustomsRecord &w = get_player(0)->customs;
  w.blood_colour = w.FORCOL[0] = w.RELCOL[0] = w.REPCOL[0] = INT_MIN;
  w.impact_colour = w.ghost_colour = w.icon_offset = w.time_colour = w.GENDER = INT_MIN;
  for (int part = 0; part < CUSTOMS_BODY_PARTS; ++part) w.BODCOL[part] = w.GRADCOL1[part] = w.GRADCOL2[part] = INT_MIN;
  std::string widest = format_customs_summary(0);
  EXPECT_GT(widest.size(), 255u);
  EXPECT_EQ("20 -2147483648 ", widest.substr(widest.size() - 15));

  for (int fighter : {-1, 2, 3}) EXPECT_STREQ("", format_customs_summary(fighter)) << fighter;
}

}  // namespace test_rule_lines
