#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "gui/settings.h"
#include "options/audio_settings.h"
#include "options/options.h"

namespace {

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_options();
    chat_redraw_pending = 0;
  }
  void TearDown() override {
    reset_options();
    chat_redraw_pending = 0;
  }
};

std::string usage_text() {
  FILE *out = tmpfile();
  if (!out) return "";
  print_option_usage(out);
  std::string text;
  rewind(out);
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  fclose(out);
  return text;
}

}  // namespace

TEST_F(OptionsTest, TableHas77RowsWithIdsAsIndexAndFourCounters) {
  std::set<std::string> names;
  std::set<std::string> counters;
  int rows = 0;
  for (; option_table[rows].name; ++rows) {
    EXPECT_EQ(option_table[rows].id, rows);
    names.insert(option_table[rows].name);
    if (option_table[rows].kind == 0) {
      counters.insert(option_table[rows].name);
    } else {
      EXPECT_EQ(option_table[rows].kind, 1) << option_table[rows].name;
    }
  }
  EXPECT_EQ(rows, 77);
  EXPECT_EQ(option_table[77].id, -1);
  EXPECT_EQ(names.size(), 77u);  // unique, so the look-up by name is unambiguous
  EXPECT_EQ(counters, (std::set<std::string>{"depthoffield", "anaglyphic", "noreload", "raytracing"}));
}

TEST_F(OptionsTest, RowsSitAtTheirIdsWithTheirDefaults) {
  struct Row {
    int id;
    const char *name;
    int value;
  };
  // The ends of the table and the rows other code reads by id.
  const Row rows[] = {
      {0, "altimeter", 0},      {14, "button", 0},          {26, "mousebuttons", 3},
      {31, "width", 1280},      {32, "height", 720},        {45, "framerate", 30},
      {47, "fluid", 1},         {54, "shaders", 0},         {55, "noreload", 1},
      {69, "chatcache", 1},     {70, "raytracing", 0},      {76, "hairquality", 0},
  };
  for (const Row &row : rows) {
    EXPECT_STREQ(option_table[row.id].name, row.name);
    EXPECT_EQ(option_value(row.id), row.value) << row.name;
    EXPECT_EQ(find_option(row.name), row.id);
  }
  EXPECT_EQ(find_option("Width"), -1);  // names are case-sensitive
  EXPECT_EQ(find_option(""), -1);
  EXPECT_EQ(find_option(nullptr), -1);
}

TEST_F(OptionsTest, SetOptionByName) {
  struct Case {
    const char *name;
    int value;
    int result;
    int stored;  // value of the row afterwards (-1: no row)
  };
  const Case cases[] = {
      {"width", 800, 0, 800},      {"hud", 0, 0, 0},           {"framerate", -7, 0, -7},
      {"hair", 5, 0, 1},           {"obj", -3, 0, 1},          {"hairquality", 2, 0, 1},
      {"hair", 0, 0, 0},           {"raytracing", 4, 0, 4},    {"nosuchoption", 1, 1, -1},
      {"", 1, 1, -1},
  };
  for (const Case &c : cases) {
    reset_options();
    EXPECT_EQ(set_option_by_name(c.name, c.value), c.result) << c.name;
    int id = find_option(c.name);
    if (c.stored >= 0) {
      EXPECT_EQ(option_value(id), c.stored) << c.name;
    }
  }
}

TEST_F(OptionsTest, MenuOnlyOptionsRefuseAndStayUnchanged) {
  const char *menu_only[] = {"fluid",        "softshadow",   "ambientocclusion", "bumpmapping",
                             "bodytextures", "depthoffield", "anaglyphic",       "shaders"};
  for (const char *name : menu_only) {
    int id = find_option(name);
    ASSERT_GE(id, 47);
    ASSERT_LE(id, 54);
    int before = option_value(id);
    EXPECT_EQ(set_option_by_name(name, 7), 2) << name;
    EXPECT_EQ(option_value(id), before) << name;
  }
  // The neighbours of the block are settable.
  EXPECT_EQ(set_option_by_name("avatar", 0), 0);
  EXPECT_EQ(set_option_by_name("noreload", 0), 0);
}

TEST_F(OptionsTest, ChatcacheMarksTheChatForRedraw) {
  EXPECT_EQ(set_option_by_name("hud", 0), 0);
  EXPECT_EQ(chat_redraw_pending, 0);
  EXPECT_EQ(set_option_by_name("chatcache", 0), 0);
  EXPECT_EQ(chat_redraw_pending, 1);
  EXPECT_EQ(option_value(OPTION_CHATCACHE), 0);
}

TEST_F(OptionsTest, UsageLinesFollowTheTableAndLiveValues) {
  set_option(OPTION_WIDTH, 800);
  set_option(OPTION_RAYTRACING, 3);
  std::string text = usage_text();
  // One line per row, in table order.
  std::string expected;
  char line[128];
  for (int i = 0; option_table[i].name; ++i) {
    if (option_table[i].kind)
      snprintf(line, sizeof line, "   -%s %i\n", option_table[i].name, option_value(i));
    else
      snprintf(line, sizeof line, "   -%s\n", option_table[i].name);
    expected += line;
  }
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(text.starts_with("   -altimeter 0\n   -speedometer 0\n"));
  EXPECT_NE(text.find("   -width 800\n"), std::string::npos);
  EXPECT_NE(text.find("   -raytracing\n"), std::string::npos);     // kind 0: no value
  EXPECT_NE(text.find("   -depthoffield\n   -anaglyphic\n   -shaders 0\n   -noreload\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("   -dl 1\n   -hairquality 0\n"));
}

TEST_F(OptionsTest, FlipsExclusiveOrWithOne) {
  EXPECT_EQ(get_shaders(), 0);
  flip_option(OPTION_SHADERS);
  EXPECT_EQ(get_shaders(), 1);
  flip_option(OPTION_SHADERS);
  EXPECT_EQ(get_shaders(), 0);
  set_option(OPTION_FLUID, 2);  // e.g. "-fluid 2" on the command line
  flip_option(OPTION_FLUID);
  EXPECT_EQ(option_value(OPTION_FLUID), 3);
  flip_option(OPTION_NORELOAD);
  EXPECT_EQ(option_value(OPTION_NORELOAD), 0);
  reset_options();
  EXPECT_EQ(option_value(OPTION_FLUID), 1);
  EXPECT_EQ(option_value(OPTION_NORELOAD), 1);
}

// An option set in a script's call is the script's (options/guest_writes.h): a stop
// puts the player's value back, with what setting it does. The player's or the
// game's own setting after it makes it theirs: nothing is then put back.
TEST_F(OptionsTest, AValueAScriptSetsIsPutBackAndThePlayersStays) {
  guest_writes_reset();
  set_option_by_name("hairquality", 0);
  EXPECT_FALSE(guest_mark_live(option_guest_mark(OPTION_HAIRQUALITY)));
  guest_call_begin();
  set_option_by_name("hairquality", 7);
  set_option_by_name("chatcache", 0);
  flip_option(OPTION_ALTIMETER);
  set_option_by_name("framerate", 60);
  set_option(OPTION_WIDTH, 1024);
  guest_call_end();
  EXPECT_EQ(option_value(OPTION_HAIRQUALITY), 1);
  for (int id : {OPTION_HAIRQUALITY, OPTION_CHATCACHE, OPTION_ALTIMETER, OPTION_FRAMERATE, OPTION_WIDTH})
    EXPECT_TRUE(guest_mark_live(option_guest_mark(id))) << option_table[id].name;
  // The player's and the game's changes after the script's, by each setter: the
  // option is theirs again.
  set_option(OPTION_FRAMERATE, 45);
  set_option_by_name("hairquality", 0);
  flip_option(OPTION_ALTIMETER);
  for (int id : {OPTION_HAIRQUALITY, OPTION_ALTIMETER, OPTION_FRAMERATE})
    EXPECT_FALSE(guest_mark_live(option_guest_mark(id))) << option_table[id].name;
  // A write that leaves the value as it is changes nothing: still the script's.
  set_option(OPTION_WIDTH, 1024);
  set_option_by_name("chatcache", 0);
  EXPECT_TRUE(guest_mark_live(option_guest_mark(OPTION_WIDTH)));
  EXPECT_TRUE(guest_mark_live(option_guest_mark(OPTION_CHATCACHE)));
  chat_redraw_pending = 0;
  EXPECT_EQ(guest_writes_restore(), 2);
  EXPECT_EQ(option_value(OPTION_CHATCACHE), 1);
  EXPECT_EQ(chat_redraw_pending, 1) << "the chat cache's value comes back as setting it does";
  EXPECT_EQ(option_value(OPTION_WIDTH), 1280);
  EXPECT_EQ(option_value(OPTION_FRAMERATE), 45) << "the player's value stays";
  EXPECT_EQ(option_value(OPTION_HAIRQUALITY), 0);
  EXPECT_EQ(option_value(OPTION_ALTIMETER), 0);
  EXPECT_FALSE(guest_mark_live(option_guest_mark(OPTION_HAIRQUALITY)));
  guest_writes_reset();
}

TEST_F(OptionsTest, AWriteThatLeavesTheValueAsItIsTakesNoMark) {
  guest_writes_reset();
  guest_call_begin();
  set_option(OPTION_OBJ, 1);
  EXPECT_EQ(set_option_by_name("hair", 5), 0);  // stored as 1, the default
  set_option(OPTION_FRAMERATE, 30);
  guest_call_end();
  for (int id : {OPTION_OBJ, OPTION_HAIR, OPTION_FRAMERATE})
    EXPECT_FALSE(guest_mark_live(option_guest_mark(id))) << option_table[id].name;
  EXPECT_EQ(guest_writes_restore(), 0);
  guest_writes_reset();
}

// A script sets an option; a write of the script's value after it, by each writer.
// The player's choice (/opt's setter, an options row the player changed, a flip row
// among them) makes the option the player's: the stop leaves the value. The game's routine writes (its own, the settings read
// back) and the player's routes run by a script leave it the script's: the stop
// puts the value before back.
TEST_F(OptionsTest, ThePlayersChoiceOfAScriptsValueIsThePlayersAndARoutineWriteIsNot) {
  constexpr int HAIRQUALITY_ROW = 19;
  constexpr int SHADERS_ROW = 9;
  const struct {
    const char *writer;
    int id;
    int script_value;
    std::function<void()> write;
    bool players;
  } cases[] = {
      {"by name, the player's choice (5 read as 1)", OPTION_HAIRQUALITY, 1,
       [] { set_option_by_name("hairquality", 5, OptionWrite::CHOICE); }, true},
      {"by id, the player's choice", OPTION_FRAMERATE, 60,
       [] { set_option(OPTION_FRAMERATE, 60, OptionWrite::CHOICE); }, true},
      {"an options row the player changed", OPTION_HAIRQUALITY, 1,
       [] { apply_setup_value(HAIRQUALITY_ROW, "1", OptionWrite::CHOICE); }, true},
      {"an options flip row the player changed", OPTION_SHADERS, 1,
       [] { apply_setup_value(SHADERS_ROW, "1", OptionWrite::CHOICE); }, true},
      {"the game's routine write by id", OPTION_HAIRQUALITY, 1, [] { set_option(OPTION_HAIRQUALITY, 1); }, false},
      {"the game's routine write by name", OPTION_FRAMERATE, 60, [] { set_option_by_name("framerate", 60); }, false},
      {"an options row read back", OPTION_HAIRQUALITY, 1, [] { apply_setup_value(HAIRQUALITY_ROW, "1"); }, false},
      {"an options flip row read back", OPTION_SHADERS, 1, [] { apply_setup_value(SHADERS_ROW, "1"); }, false},
      {"the player's route run by a script", OPTION_HAIRQUALITY, 1,
       [] {
         guest_call_begin();
         set_option_by_name("hairquality", 1, OptionWrite::CHOICE);
         guest_call_end();
       },
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.writer);
    reset_options();
    guest_writes_reset();
    const int before = option_value(c.id);
    guest_call_begin();
    set_option(c.id, c.script_value);
    guest_call_end();
    ASSERT_TRUE(guest_mark_live(option_guest_mark(c.id)));
    c.write();
    EXPECT_EQ(option_value(c.id), c.script_value);
    EXPECT_EQ(guest_mark_live(option_guest_mark(c.id)), !c.players);
    EXPECT_EQ(guest_writes_restore(), c.players ? 0 : 1);
    EXPECT_EQ(option_value(c.id), c.players ? c.script_value : before);
  }
  guest_writes_reset();
  setup_reload_count = 0;
}
