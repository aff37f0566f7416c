#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "audio/music.h"
#include "audio/sound.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "gui/settings.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "sim/world_bound.h"
#include "support/golden.h"
#include "support/load_status_check.h"
#include "support/test_env.h"

namespace {

// Everything the settings touch, back to the start-up state of a run.
void reset_settings_state() {
  reset_options();
  effects_volume = 128;
  sound_enabled = 0;
  set_music_volume(40);
  set_chat_toggle(96);
  for (SoundCategory &category : sound_category_table) category.enabled = 1;
  memset(rule_keep_flags, 0, sizeof rule_keep_flags);
  memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
  set_local_rules_world("classic");
  memset(get_local_rules(), 0, sizeof(RuleSet));
  memset(get_mod_rules(), 0, sizeof(RuleSet));
  setup_reload_count = 0;
}

class SettingsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    reset_settings_state();
  }
  void TearDown() override { reset_settings_state(); }

  // One run of the program as far as the settings go: read default.cfg, apply
  // it, write it back. Returns the result of the write.
  int run_program(const char *command_line_mod = "") {
    reset_settings_state();
    ConfigStore store;
    store.read("default.cfg");
    read_settings(&store, command_line_mod);
    keep_settings(&store);
    return store.write();
  }

  std::string file(const char *name) const { return dir_.read_file(name); }
};

// The committed file of that name under tests/app/golden (support/golden.h).
void expect_app_golden(const std::string &name, const std::string &actual) {
  expect_golden(std::string(KELMORAD_TEST_DATA) + "/app/golden/" + name, actual);
}

std::vector<std::pair<std::string, std::string>> entries(const ConfigStore &store) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ConfigEntry *e = store.head(); e; e = e->next) out.emplace_back(e->key, e->value);
  return out;
}

// A line of exactly n characters: head, blanks, then last.
std::string line_of(std::string head, size_t n, char last) {
  head.append(n - head.size() - 1, ' ');
  head += last;
  return head;
}

}  // namespace

// ---- the store ----

TEST_F(SettingsTest, StoreReadsTheAwkwardFixture) {
  const std::string k126(126, 'a'), k127(127, 'b'), k128(128, 'c');
  const std::string x126(126, 'x'), y127(127, 'y'), z128(128, 'z');
  // The tail of this line lies beyond 1023 characters and must not become a line.
  std::string overlong = line_of("len1100 \"s\"", 1023, ' ') + "ghost \"boo\"";
  ASSERT_EQ(overlong.size(), 1034u);
  std::string text =
      "#Automatically generated from Setup. Don't edit\n"
      "# height \"900\"\n"
      "width \"800\"\n"
      "spaced   \"  two words  \"   \n"
      "empty \"\"\n"
      "alone\n"
      "dup \"first\"\n"
      "open \"unbalanced\n"
      "tabbed\t\"tab value\"\n"
      "crlf \"windows\"\r\n"
      "  indented \"yes\"\n"
      "  # indented comment\n"
      "\n" +
      k126 + " \"a\"\n" + k127 + " \"b\"\n" + k128 + " \"c\"\n" +
      "v126 \"" + x126 + "\"\n" + "v127 " + y127 + "\n" + "v128 \"" + z128 + "\"\n" +
      line_of("len1022", 1022, 'p') + "\n" + line_of("len1023", 1023, 'q') + "\n" +
      line_of("len1024", 1024, 'r') + "\n" + overlong + "\n" +
      "dup \"second\"\n"
      "mystery \"kept as read\"\n"
      "last \"no line end\"";
  ASSERT_TRUE(dir_.write_file("default.cfg", text));

  ConfigStore store;
  ASSERT_EQ(store.read("default.cfg"), 0);

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"width", "800"},
      {"spaced", "two words"},
      {"empty", ""},
      {"alone", ""},
      {"dup", "second"},  // the last value wins, the first place stays
      {"open", "unbalanced"},
      {"tabbed", "tab value"},
      {"crlf", "windows"},
      {"indented", "yes"},
      {k126, "a"},
      {k127, "b"},
      {std::string(127, 'c'), "c"},
      {"v126", x126},
      {"v127", y127},
      {"v128", std::string(127, 'z')},
      {"len1022", "p"},
      {"len1023", "q"},
      {"len1024", ""},  // its 1024th character, the value, is dropped
      {"len1100", "s"},
      {"mystery", "kept as read"},
      {"last", "no line end"},
  };
  EXPECT_EQ(entries(store), expected);

  char out[CONFIG_FIELD_SIZE];
  EXPECT_EQ(store.get("width", out, sizeof out), 0);
  EXPECT_STREQ(out, "800");
  EXPECT_EQ(store.get("dup", out, sizeof out), 0);
  EXPECT_STREQ(out, "second");
  for (const char *missing : {"empty", "alone", "len1024", "ghost", "height", "nosuch", ""})
    EXPECT_EQ(store.get(missing, out, sizeof out), 1) << missing;
  EXPECT_EQ(store.get(k128.c_str(), out, sizeof out), 0);  // found by its cut form
  EXPECT_STREQ(out, "c");
  EXPECT_EQ(store.get("v128", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), std::string(127, 'z'));

  // A short buffer still gets a terminated text.
  memset(out, 'X', sizeof out);
  EXPECT_EQ(store.get("width", out, 3), 0);
  EXPECT_STREQ(out, "80");
  EXPECT_EQ(out[3], 'X');
  EXPECT_EQ(store.get("width", out, 0), 1);

  ASSERT_EQ(store.write(), 0);
  expect_app_golden("config_rewrite.cfg", file("default.cfg"));
  EXPECT_FALSE(std::filesystem::exists("default.cfg.tmp"));
}

TEST_F(SettingsTest, StoreSetCutsAndKeepsOrder) {
  ConfigStore store;
  store.set("b", "1");
  store.set("a", "2");
  store.set("b", "3");
  store.set("", "refused");
  store.set("c", nullptr);
  store.set("d", "one\nline");
  store.set(std::string(200, 'k').c_str(), std::string(200, 'v').c_str());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"b", "3"}, {"a", "2"}, {"c", ""}, {"d", "one"},
      {std::string(127, 'k'), std::string(127, 'v')}};
  EXPECT_EQ(entries(store), expected);
}

TEST_F(SettingsTest, SecondReadMergesIntoTheEntries) {
  ASSERT_TRUE(dir_.write_file("default.cfg", "width \"800\"\nold \"x\"\n"));
  ConfigStore store;
  ASSERT_EQ(store.read("default.cfg"), 0);
  ASSERT_TRUE(dir_.write_file("default.cfg", "new \"y\"\nwidth \"1024\"\n"));
  ASSERT_EQ(store.read("default.cfg"), 0);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"width", "1024"}, {"old", "x"}, {"new", "y"}};
  EXPECT_EQ(entries(store), expected);
}

TEST_F(SettingsTest, MissingFileIsReportedAndStillWrittenLater) {
  ConfigStore store;
  testing::internal::CaptureStderr();
  EXPECT_EQ(store.read("default.cfg"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open default.cfg\n");
  read_settings(&store, "");
  EXPECT_EQ(option_value(OPTION_WIDTH), 1280);
  EXPECT_EQ(option_value(OPTION_HEIGHT), 720);
  EXPECT_EQ(get_local_rules()->matchframes, 500);  // the offline preset
  // The path was remembered, so the first exit creates the file.
  keep_settings(&store);
  ASSERT_EQ(store.write(), 0);
  EXPECT_TRUE(file("default.cfg").starts_with(
      "#Automatically generated from Setup. Don't edit\nmousebuttons \"3\"\n"));
}

TEST_F(SettingsTest, PathCapacityIs255Characters) {
  // 255 is also the longest file name the file system takes.
  const std::string longest(255, 'p');
  ASSERT_TRUE(dir_.write_file(longest, "k \"v\"\n"));
  ConfigStore store;
  // The caller's status holds the line printed for the missing file and for the
  // refused path alike.
  LoadStatus missing, read, refused;
  testing::internal::CaptureStderr();
  EXPECT_EQ(store.read(std::string(254, 'p').c_str(), &missing), 1);  // accepted, but no such file
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open default.cfg\n");
  EXPECT_EQ(as_printed(missing), "unable to open default.cfg\n");
  EXPECT_EQ(store.read(longest.c_str(), &read), 0);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(as_printed(read), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(store.read(std::string(256, 'p').c_str(), &refused), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open default.cfg\n");
  EXPECT_EQ(as_printed(refused), "unable to open default.cfg\n");
  EXPECT_FALSE(missing.ok || refused.ok);
  char out[CONFIG_FIELD_SIZE];
  EXPECT_EQ(store.get("k", out, sizeof out), 0);
  // The refused path did not replace the stored one: the write goes to the
  // 255-character name, whose temporary name is too long for the file system
  // and is reported.
  testing::internal::CaptureStderr();
  EXPECT_EQ(store.write(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open default.cfg\n");
  EXPECT_EQ(file(longest.c_str()), "k \"v\"\n");
}

// ---- failed writes ----

TEST_F(SettingsTest, FailedWriteKeepsTheOldFile) {
  const std::string old_text = "width \"800\"\nunknown \"kept\"\n";
  struct Case {
    const char *what;
    int extra_entries;  // enough to overflow the stdio buffer: fails halfway
    bool temp_is_directory;
  };
  const Case cases[] = {
      {"disk full at close", 0, false},
      {"disk full halfway", 400, false},
      {"temporary name taken by a directory", 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir_.write_file("default.cfg", old_text));
    ConfigStore store;
    ASSERT_EQ(store.read("default.cfg"), 0);
    store.set("width", "1024");
    for (int i = 0; i < c.extra_entries; ++i)
      store.set(("key" + std::to_string(i)).c_str(), std::string(60, 'v').c_str());
    if (c.temp_is_directory)
      ASSERT_TRUE(std::filesystem::create_directory("default.cfg.tmp"));
    else
      std::filesystem::create_symlink("/dev/full", "default.cfg.tmp");

    testing::internal::CaptureStderr();
    EXPECT_EQ(store.write(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open default.cfg\n");
    EXPECT_EQ(file("default.cfg"), old_text);
    if (c.temp_is_directory) {
      EXPECT_TRUE(std::filesystem::is_directory("default.cfg.tmp"));  // not ours to remove
      std::filesystem::remove("default.cfg.tmp");
    } else {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("default.cfg.tmp")));
    }
    // With the obstacle gone the same store writes normally.
    EXPECT_EQ(store.write(), 0);
    EXPECT_TRUE(file("default.cfg").find("width \"1024\"\n") != std::string::npos);
  }
}

TEST_F(SettingsTest, WriteWithoutPathFails) {
  ConfigStore store;
  store.set("k", "v");
  testing::internal::CaptureStderr();
  EXPECT_EQ(store.write(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open default.cfg\n");
  keep_settings(nullptr);  // no store, nothing kept
}

// ---- Setup rows ----

TEST_F(SettingsTest, SetupTablesHoldTheirTexts) {
  int rows = 0;
  for (; setup_table[rows].key; ++rows) EXPECT_EQ(setup_table[rows].index, rows);
  EXPECT_EQ(rows, SETUP_ROWS);
  EXPECT_STREQ(setup_table[10].label, "    Fluid Blood");
  EXPECT_STREQ(setup_table[22].label, "Window Width ");
  EXPECT_STREQ(setup_table[6].key, "autosave_rpl");
  EXPECT_EQ(setup_table[6].option, OPTION_AUTOSAVE);
  EXPECT_EQ(setup_table[4].kind, SETUP_KEY_BINDING);
  EXPECT_EQ(setup_table[2].kind, SETUP_SLIDER);
  for (int i = 0; i < SETUP_ROWS; ++i) {
    // Rows backed by an option carry the option's own name as key (except autosave).
    if (setup_table[i].option >= 0 && i != 6) {
      EXPECT_STREQ(option_table[setup_table[i].option].name, setup_table[i].key);
    }
  }
  rows = 0;
  for (; game_rule_setup_table[rows].key; ++rows) {
    EXPECT_EQ(game_rule_setup_table[rows].index, rows);
    // Every key but rpg names a rule.
    if (rows != 23) {
      EXPECT_STRNE(get_rule_text(game_rule_setup_table[rows].key, get_local_rules()), "none");
    }
  }
  EXPECT_EQ(rows, GAME_RULE_SETUP_ROWS);
  EXPECT_STREQ(game_rule_setup_table[2].hint, "E.g.: 50  or  20,30,40");
  EXPECT_STREQ(game_rule_setup_table[3].description,
               "0 = None , 1 = DQ , 2 = Decap , 4 = No gripping , 8 - Fractures");
  EXPECT_STREQ(game_rule_setup_table[19].hint, "Engage position must be set.  E.g. 0,0,90, 0 0 0");
}

TEST_F(SettingsTest, ApplySetupValue) {
  struct Case {
    int row;
    const char *text;
    int option;
    int before;
    int after;
    int counted;
  };
  // clang-format off
  const Case cases[] = {
    {0,  "5",      OPTION_MOUSEBUTTONS,    3,    5,    0},
    {1,  "5",      OPTION_BACKGROUNDCLICK, 0,    1,    0},
    {1,  "-2",     OPTION_BACKGROUNDCLICK, 1,    0,    0},
    {5,  "1",      OPTION_FULLSCREEN,      0,    1,    1},
    {6,  "1",      OPTION_AUTOSAVE,        0,    1,    0},
    {6,  "2",      OPTION_AUTOSAVE,        1,    0,    0},
    {8,  "60",     OPTION_FRAMERATE,       30,   60,   0},
    {8,  "45",     OPTION_FRAMERATE,       60,   30,   0},
    {8,  " 60abc", OPTION_FRAMERATE,       30,   60,   0},   // strtol: blanks, trailing text
    {9,  "0",      OPTION_SHADERS,         0,    0,    1},   // shaders always count
    {9,  "1",      OPTION_SHADERS,         0,    1,    1},
    {10, "1",      OPTION_FLUID,           1,    1,    0},
    {10, "0",      OPTION_FLUID,           1,    0,    1},
    {10, "1",      OPTION_FLUID,           2,    3,    1},   // a flip, not an assignment
    {15, "1",      OPTION_RAYTRACING,      0,    1,    1},
    {20, "0",      OPTION_BODYTEXTURES,    1,    0,    1},
    {21, "0",      OPTION_NORELOAD,        1,    0,    0},   // flips without counting
    {18, "5",      OPTION_HAIR,            1,    0,    0},
    {26, "1",      OPTION_BEGINNER,        0,    1,    0},
    {22, "319",    OPTION_WIDTH,           1280, 1280, 0},
    {22, "320",    OPTION_WIDTH,           1280, 320,  1},
    {22, "4096",   OPTION_WIDTH,           1280, 4096, 1},
    {22, "4097",   OPTION_WIDTH,           1280, 1280, 0},
    {22, "abc",    OPTION_WIDTH,           1280, 1280, 0},
    {23, "239",    OPTION_HEIGHT,          720,  720,  0},
    {23, "240",    OPTION_HEIGHT,          720,  240,  1},
    {23, "4096",   OPTION_HEIGHT,          720,  4096, 1},
    {23, "4097",   OPTION_HEIGHT,          720,  720,  0},
    {23, "99999999999999999999", OPTION_HEIGHT, 720, 720, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " text " << c.text);
    set_option(c.option, c.before);
    setup_reload_count = 0;
    apply_setup_value(c.row, c.text);
    EXPECT_EQ(option_value(c.option), c.after);
    EXPECT_EQ(setup_reload_count, c.counted);
  }
  apply_setup_value(3, "200");
  EXPECT_EQ(music_volume(), 128);
  apply_setup_value(3, "-5");
  EXPECT_EQ(music_volume(), 0);
  apply_setup_value(2, "77");
  EXPECT_EQ(effects_volume, 77);
  apply_setup_value(4, "9");
  EXPECT_EQ(get_chat_toggle(), 9);
  apply_setup_value(-1, "1");  // ignored
  apply_setup_value(SETUP_ROWS, "1");
}

// The options window writes through the options' setter: the player's change
// makes a script's option the player's again, and a stop leaves it; a row the player
// leaves as it stands stays the script's.
TEST_F(SettingsTest, ASetupChangeMakesAScriptsOptionThePlayersAgain) {
  guest_writes_reset();
  guest_call_begin();
  set_option_by_name("hairquality", 1);
  set_option_by_name("framerate", 60);
  guest_call_end();
  apply_setup_value(19, "0");   // "Shader Hair" unticked
  apply_setup_value(8, "60");   // "Lower Frame Rate Cap" left as it shows
  EXPECT_FALSE(guest_mark_live(option_guest_mark(OPTION_HAIRQUALITY)));
  EXPECT_TRUE(guest_mark_live(option_guest_mark(OPTION_FRAMERATE)));
  EXPECT_EQ(guest_writes_restore(), 1);
  EXPECT_EQ(option_value(OPTION_HAIRQUALITY), 0);
  EXPECT_EQ(option_value(OPTION_FRAMERATE), 30);
  guest_writes_reset();
}

TEST_F(SettingsTest, FormatSetupValue) {
  char out[16];
  // Sound is off (no audio device): the stored volume is still what is saved.
  ASSERT_EQ(get_effects_volume(), 0);
  EXPECT_EQ(format_setup_value(2, out, sizeof out), 0);
  EXPECT_STREQ(out, "128");
  EXPECT_EQ(format_setup_value(3, out, sizeof out), 0);
  EXPECT_STREQ(out, "40");
  EXPECT_EQ(format_setup_value(4, out, sizeof out), 0);
  EXPECT_STREQ(out, "96");
  set_option(OPTION_FRAMERATE, 45);
  EXPECT_EQ(format_setup_value(8, out, sizeof out), 0);
  EXPECT_STREQ(out, "30");
  set_option(OPTION_WIDTH, 123456);
  EXPECT_EQ(format_setup_value(22, out, 4), 0);
  EXPECT_STREQ(out, "123");
  for (int row : {-1, SETUP_ROWS}) {
    strcpy(out, "junk");
    EXPECT_EQ(format_setup_value(row, out, sizeof out), 1);
    EXPECT_STREQ(out, "");
  }
}

// ---- game rules ----

TEST_F(SettingsTest, TurnframesAreClampedWithoutTouchingTheirText) {
  struct Case {
    const char *text;
    std::vector<int> lengths;
  };
  std::string forty;
  for (int i = 1; i <= 40; ++i) forty += std::to_string(i) + (i < 40 ? "," : "");
  std::vector<int> first32;
  for (int i = 1; i <= 32; ++i) first32.push_back(i);
  const Case cases[] = {
      {"0,-5", {1, 1}},
      {"", {1}},
      {"600,,30", {500, 1, 30}},
      {"500,501,1", {500, 500, 1}},
      {" 20, 30 ,40x", {20, 30, 40}},
      {forty.c_str(), first32},
  };
  RuleSet *rules = get_local_rules();
  apply_rule_preset(0, rules);
  const std::string text_before = rules->turnframes_text;
  const int first_before = get_game_state()->first_turnframes;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    apply_game_rule_value(2, c.text);
    ASSERT_EQ(rules->turnframes_count, static_cast<int>(c.lengths.size()));
    for (size_t i = 0; i < c.lengths.size(); ++i) EXPECT_EQ(rules->turnframes[i], c.lengths[i]);
    EXPECT_EQ(rules->turnframes_text, text_before);
    EXPECT_EQ(get_game_state()->first_turnframes, first_before);
  }
}

// Equal rules compare equal byte for byte: a shorter remembered list clears what a
// longer one left behind.
TEST_F(SettingsTest, ShorterTurnframesLeaveNoEntriesBehind) {
  RuleSet *rules = get_local_rules();
  apply_rule_preset(0, rules);
  const RuleSet preset = *rules;
  apply_game_rule_value(2, "30,40,50,60");
  apply_game_rule_value(2, "10");
  EXPECT_EQ(memcmp(&preset, rules, sizeof preset), 0);
}

TEST_F(SettingsTest, GameRuleValues) {
  RuleSet *rules = get_local_rules();
  apply_rule_preset(0, rules);
  const std::string long_mod(300, 'm');
  apply_game_rule_value(0, long_mod.c_str());
  EXPECT_EQ(std::string(rules->mod), std::string(255, 'm'));  // cut and terminated
  apply_game_rule_value(0, "nosuchmod.kmm");  // taken as given, unlike the rule setter
  EXPECT_STREQ(rules->mod, "nosuchmod.kmm");
  apply_game_rule_value(1, "900");
  EXPECT_EQ(rules->matchframes, 900);
  apply_game_rule_value(3, "0");
  apply_game_rule_value(5, "1");
  apply_game_rule_value(6, "1");
  EXPECT_EQ(rules->flags, 9);
  apply_game_rule_value(6, "2");
  EXPECT_EQ(rules->flags, 8);
  apply_game_rule_value(21, "1 2");
  EXPECT_FLOAT_EQ(rules->gravity[0], 0.0f);
  EXPECT_FLOAT_EQ(rules->gravity[2], -9.82f);
  apply_game_rule_value(22, "2");
  EXPECT_EQ(rules->sumo, 0);
  apply_game_rule_value(24, "500");
  EXPECT_EQ(rules->maxcontacts, 500);
  RuleSet before = *rules;
  apply_game_rule_value(23, "1");  // rpg names no rule
  apply_game_rule_value(-1, "1");
  apply_game_rule_value(GAME_RULE_SETUP_ROWS, "1");
  EXPECT_EQ(memcmp(&before, rules, sizeof before), 0);
}

// ---- the whole file ----

TEST_F(SettingsTest, ReadSettingsAppliesTheFile) {
  ASSERT_TRUE(dir_.write_file("default.cfg",
                              "height \"100\"\n"
                              "framerate \"60\"\n"
                              "# height \"900\"\n"
                              "musicvolume \"\"\n"
                              "rememberrules \"1\"\n"
                              "turnframes \"0,-5\"\n"
                              "matchframes \"900\"\n"));
  ConfigStore store;
  ASSERT_EQ(store.read("default.cfg"), 0);
  ASSERT_EQ(get_local_state()->replay_mode, 2);  // the start-up demonstration replay
  setup_reload_count = 5;
  read_settings(&store, "");
  EXPECT_EQ(option_value(OPTION_HEIGHT), 720);
  EXPECT_EQ(option_value(OPTION_FRAMERATE), 60);
  EXPECT_EQ(music_volume(), 40);
  EXPECT_EQ(setup_reload_count, 0);
  const RuleSet *rules = get_local_rules();
  EXPECT_EQ(rules->turnframes_count, 2);
  EXPECT_EQ(rules->turnframes[0], 1);
  EXPECT_EQ(rules->turnframes[1], 1);
  EXPECT_STREQ(rules->turnframes_text, "10");  // the preset's text stays
  EXPECT_EQ(rules->matchframes, 900);
  EXPECT_EQ(get_mod_rules()->matchframes, 500);
  EXPECT_STREQ(get_mod_rules()->mod, "classic");
  // Keep flags by row: 0..24 of the live array, so row 24 (maxcontacts) keeps
  // rule id 24 (drawwinner) and maxcontacts (25) is not kept.
  for (int id = 0; id < RULE_ID_COUNT; ++id) {
    EXPECT_EQ(rule_keep_flags[id], id <= 24 ? 1 : 0) << id;
    EXPECT_EQ(replay_rule_keep_flags[id], 0) << id;
  }
}

TEST_F(SettingsTest, RememberedRulesRoundTripByteForByte) {
  ASSERT_TRUE(dir_.write_file("default.cfg",
                              "height \"100\"\n"
                              "framerate \"60\"\n"
                              "# height \"900\"\n"
                              "musicvolume \"\"\n"
                              "rememberrules \"1\"\n"
                              "turnframes \"0,-5\"\n"
                              "splash \"0\"\n"
                              "mystery \"from a newer version\"\n"));
  ASSERT_EQ(run_program(), 0);
  const std::string first = file("default.cfg");
  // Sound never came on in this run, yet the effects volume is saved.
  EXPECT_NE(first.find("\nvolume \"128\"\n"), std::string::npos);
  EXPECT_NE(first.find("\nturnframes \"1,1\"\n"), std::string::npos);
  EXPECT_NE(first.find("\nrpg \"none\"\n"), std::string::npos);
  EXPECT_NE(first.find("\nsplash \"0\"\n"), std::string::npos);
  expect_app_golden("settings_remembered.cfg", first);
  ASSERT_EQ(run_program(), 0);
  EXPECT_EQ(file("default.cfg"), first);
}

TEST_F(SettingsTest, RulesAreLeftAloneWithoutRememberRules) {
  ASSERT_TRUE(dir_.write_file("default.cfg", "matchframes \"900\"\nturnframes \"7\"\n"));
  ASSERT_EQ(run_program(), 0);
  EXPECT_EQ(get_local_rules()->matchframes, 500);
  for (int id = 0; id < RULE_ID_COUNT; ++id) EXPECT_EQ(rule_keep_flags[id], 0) << id;
  const std::string text = file("default.cfg");
  // The keys read are written back unchanged, in their place, and no other rule is added.
  EXPECT_TRUE(text.starts_with("#Automatically generated from Setup. Don't edit\n"
                               "matchframes \"900\"\nturnframes \"7\"\nmousebuttons \"3\"\n"));
  EXPECT_EQ(text.find("dqtimeout"), std::string::npos);
}

// The mod name becomes a path under data/mod. A name that is no safe relative path
// is refused at read exactly as the rule setter refuses it: the rule keeps its
// value, and that value is what is written back.
TEST_F(SettingsTest, UnsafeModNamesAreRefusedAsTheRuleSetterRefusesThem) {
  for (const char *name :
       {"../secret.kmm", "/dev/zero", "a/../../b.kmm", ".hidden.kmm", "sub//x.kmm", "bad name"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(dir_.write_file("default.cfg", std::string("rememberrules \"1\"\nmod \"") + name + "\"\n"));
    ASSERT_EQ(run_program(), 0);
    RuleSet by_setter;
    memset(static_cast<void *>(&by_setter), 0, sizeof by_setter);
    apply_rule_preset(0, &by_setter);
    set_rule("mod", name, &by_setter);
    EXPECT_STREQ(get_local_rules()->mod, by_setter.mod);
    EXPECT_STREQ(get_local_rules()->mod, "classic");
    EXPECT_NE(file("default.cfg").find("\nmod \"classic\"\n"), std::string::npos) << file("default.cfg");
  }
  // A safe name is kept as given, whether or not the file is there yet.
  ASSERT_TRUE(dir_.write_file("default.cfg", "rememberrules \"1\"\nmod \"sub/later.kmm\"\n"));
  ASSERT_EQ(run_program(), 0);
  EXPECT_STREQ(get_local_rules()->mod, "sub/later.kmm");
}

// An engage position that is no number reads as 0 but places nobody.
TEST_F(SettingsTest, AnEngagePositionThatIsNoNumberPlacesNobody) {
  struct Case {
    const char *text;
    int explicit_flag;
  } cases[] = {{"nan,0,0,1,2,3", 0}, {"0,inf,0,1,2,3", 0}, {"0,2,0,1,2,-inf", 0}, {"0,2,0,1,2,3", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(dir_.write_file("default.cfg",
                                std::string("rememberrules \"1\"\nengageplayerpos \"") + c.text + "\"\n"));
    ASSERT_EQ(run_program(), 0);
    EXPECT_EQ(get_local_rules()->engage_explicit, c.explicit_flag);
    const bool written_empty = file("default.cfg").find("\nengageplayerpos \"\"\n") != std::string::npos;
    EXPECT_EQ(written_empty, c.explicit_flag == 0);
  }
}

// A pull or an engage position past the world bound (sim/world_bound.h) is cut to
// it as the file is read, and the cut value is what is written back: the game
// starts, however the file was edited, and the next start reads the same.
TEST_F(SettingsTest, GravityAndEngagePositionsPastTheWorldBoundAreCutAndWrittenBack) {
  ASSERT_TRUE(dir_.write_file("default.cfg",
                              "rememberrules \"1\"\n"
                              "gravity \"0 0 -1e30\"\n"
                              "engageplayerpos \"1e10,0,0,-3e38,0,0\"\n"));
  ASSERT_EQ(run_program(), 0);
  const RuleSet *rules = get_local_rules();
  EXPECT_EQ(rules->gravity[2], static_cast<float>(-MAX_GRAVITY));
  EXPECT_EQ(rules->engageplayerpos[0][0], static_cast<float>(MAX_ENV_COORD));
  EXPECT_EQ(rules->engageplayerpos[1][0], static_cast<float>(-MAX_ENV_COORD));
  EXPECT_EQ(rules->engage_explicit, 1);
  const std::string text = file("default.cfg");
  EXPECT_NE(text.find("\ngravity \"0.00 0.00 -10000.00\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nengageplayerpos \"1000000.00,0.00,0.00,-1000000.00,0.00,0.00\"\n"), std::string::npos)
      << text;
  ASSERT_EQ(run_program(), 0);
  EXPECT_EQ(file("default.cfg"), text);
}

TEST_F(SettingsTest, CommandLineModAndSoundCategories) {
  ASSERT_TRUE(dir_.write_file("default.cfg",
                              "rememberrules \"1\"\n"
                              "mod \"fromfile.kmm\"\n"
                              "shout \"0\"\n"
                              "grip \"0\"\n"
                              "hit \"yes\"\n"
                              "joint \"00\"\n"
                              "weapon \"2\"\n"));
  sound_category_table[6].enabled = 0;  // grip
  ConfigStore store;
  ASSERT_EQ(store.read("default.cfg"), 0);
  ASSERT_TRUE(dir_.write_file("default.cfg", "grip \"1\"\n"));
  ASSERT_EQ(store.read("default.cfg"), 0);
  read_settings(&store, "aikido.kmm");
  EXPECT_STREQ(get_local_rules()->mod, "aikido.kmm");
  EXPECT_EQ(sound_category_table[0].enabled, 0);  // shout "0"
  EXPECT_EQ(sound_category_table[6].enabled, 1);  // grip "1"
  EXPECT_EQ(sound_category_table[7].enabled, 1);  // hit "yes": left
  EXPECT_EQ(sound_category_table[9].enabled, 1);  // joint "00": left
  EXPECT_EQ(sound_category_table[17].enabled, 1);  // weapon "2": left

  sound_category_table[17].enabled = 0;
  keep_settings(&store);
  ASSERT_EQ(store.write(), 0);
  const std::string text = file("default.cfg");
  EXPECT_NE(text.find("\nshout \"0\"\n"), std::string::npos);
  EXPECT_NE(text.find("\nweapon \"0\"\n"), std::string::npos);
  EXPECT_NE(text.find("\nmod \"aikido.kmm\"\n"), std::string::npos);

  reset_settings_state();
  read_settings(&store, nullptr);  // no mod named: the file's mod stays
  EXPECT_STREQ(get_local_rules()->mod, "aikido.kmm");
}

// A mod the command line names, or the remembered one, is another world than the
// built-in one the settings' preset belongs to: its first local game reads it, and
// the remembered rules stay kept against it (the flags of the 25 rows are set
// whatever mod is named). What the settings remember is the local rules as the last
// game played them: a mod's line (700) is written as played.
TEST_F(SettingsTest, AModTheSettingsOrTheCommandLineNameIsReadAtTheFirstGame) {
  const struct {
    const char *remember;
    const char *file_mod;
    const char *command_line;
    const char *mod;
    int read;  // the first local game reads its mod and resets the rules to it
  } cases[] = {
      {"1", "static_arena.kmm", "", "static_arena.kmm", 1},
      {"1", "static_arena.kmm", "two_players.kmm", "two_players.kmm", 1},
      {"1", "classic", "", "classic", 0},
      {"0", "static_arena.kmm", "two_players.kmm", "two_players.kmm", 1},
      {"0", "static_arena.kmm", "", "classic", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.remember) + " " + c.file_mod + " " + c.command_line);
    ASSERT_TRUE(dir_.write_file("default.cfg", std::string("rememberrules \"") + c.remember + "\"\nmod \"" +
                                                   c.file_mod + "\"\nmatchframes \"70\"\n"));
    reset_settings_state();
    ConfigStore store;
    store.read("default.cfg");
    read_settings(&store, c.command_line);
    const int remembered = !strcmp(c.remember, "1");
    EXPECT_STREQ(get_local_rules()->mod, c.mod);
    EXPECT_EQ(local_rules_played_on(c.mod), !c.read);
    EXPECT_EQ(get_local_rules()->matchframes, remembered ? 70 : 500);
    for (int id = 0; id < RULE_ID_COUNT; ++id) EXPECT_EQ(rule_keep_flags[id], remembered && id <= 24) << id;
    // What the game played last: the local rules, kept at every pass.
    get_local_rules()->matchframes = 700;
    keep_settings(&store);
    ASSERT_EQ(store.write(), 0);
    EXPECT_EQ(file("default.cfg").find("\nmatchframes \"700\"\n") != std::string::npos, remembered == 1);
  }
}
