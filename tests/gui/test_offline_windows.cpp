// The offline windows' logic without a window: the chat key's names and keycodes
// (the table, the function keys, printable keys, keys past one byte and the table
// read backwards), the quality presets, the rule line's bound, and the browsers'
// selection kept inside a filtered list.
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/kmlistbox.h"
#include "gui/list_models.h"
#include "gui/windows/file_browser.h"
#include "gui/windows/game_rules.h"
#include "gui/windows/setup.h"
#include "support/hook_tables.h"
#include "support/slot_lists.h"

namespace {

struct KeyCase {
  int key;
  const char *name;
  int keycode;
};

TEST(ChatKeyNames, EachKeyValueHasItsNameAndKeycode) {
  const KeyCase cases[] = {
      {9, "Tab", 9},
      {10, "Enter", SDLK_RETURN},
      {32, "Space", ' '},
      {1001, "Right ALT", SDLK_RALT},
      {1008, "Left Super", SDLK_LGUI},
      {1013, "Delete", 127},
      {1016, "Escape", 27},
      {1018, "Backspace", 8},
      {1019, "F1", SDLK_F1},
      {1030, "F12", SDLK_F12},
      {1031, "F13", SDLK_F13},
      {1033, "F15", SDLK_F15},
      {1037, "Num Lock", SDLK_NUMLOCKCLEAR},
      {1038, "Alt Graph", SDLK_MODE},
      {1042, "Down", SDLK_DOWN},
      {'q', "q", 'q'},
      {'`', "`", '`'},
      // Past the table and past one byte: the value, never a cut byte.
      {1043, "Key 1043", 1043},
      {256, "Key 256", 256},
      {SDLK_KP_1, "Key 1073741913", SDLK_KP_1},
  };
  for (const KeyCase &c : cases) {
    EXPECT_EQ(setup_key_name(c.key), c.name) << c.key;
    EXPECT_EQ(setup_key_to_keycode(c.key), c.keycode) << c.key;
  }
  EXPECT_EQ(setup_key_name(255), std::string(1, '\xff'));
}

TEST(ChatKeyNames, ABoundKeycodeIsNamedThroughTheTableBackwards) {
  const std::pair<int, const char *> cases[] = {
      {SDLK_F5, "F5"},      {SDLK_F15, "F15"},     {127, "Delete"},       {SDLK_RETURN, "Enter"},
      {'`', "`"},           {'q', "q"},            {SDLK_LGUI, "Left Super"}, {SDLK_RALT, "Right ALT"},
      {SDLK_KP_1, "Key 1073741913"},
  };
  for (const auto &[keycode, name] : cases) EXPECT_EQ(setup_keycode_name(keycode), name) << keycode;
  // Every named key comes back under the name its press shows (the GUI keys as
  // the Super keys, which is what the input reports).
  for (int key = 1000; key <= 1042; key++) {
    if (key == 1006 || key == 1007) continue;
    EXPECT_EQ(setup_keycode_name(setup_key_to_keycode(key)), setup_key_name(key)) << key;
  }
}

TEST(QualityPresets, FiveLevelsOverRowsEightToTwentyWithRayTracingOnlyAtMaximum) {
  const char *names[QUALITY_LEVELS] = {"Minimum", "Low", "Medium", "High", "Maximum"};
  for (int level = 0; level < QUALITY_LEVELS; level++) {
    const QualityPreset &p = quality_preset_table[level];
    EXPECT_STREQ(p.name, names[level]);
    for (int i = 0; i < QUALITY_PAIRS; i++) EXPECT_EQ(p.pairs[i].row, 8 + i);
    EXPECT_EQ(p.pairs[0].value, level == 0 ? 30 : 60);
    EXPECT_EQ(p.pairs[15 - 8].value, level == 4 ? 1 : 0) << names[level];
  }
  // Low: particles and body textures on, shaders, trails and hair off.
  const QualityPreset &low = quality_preset_table[1];
  EXPECT_EQ(low.pairs[16 - 8].value, 1);
  EXPECT_EQ(low.pairs[20 - 8].value, 1);
  EXPECT_EQ(low.pairs[9 - 8].value, 0);
  EXPECT_EQ(low.pairs[17 - 8].value, 0);
  EXPECT_EQ(low.pairs[18 - 8].value, 0);
}

TEST(RuleLines, ALineIsCutToTwoHundredAndFiftyFiveCharacters) {
  for (size_t total : {254u, 255u, 256u}) {
    const std::string value(total - strlen("matchframes "), '9');
    char line[RULE_SETTING_SIZE];
    format_rule_setting(line, "matchframes", value.c_str());
    EXPECT_EQ(strlen(line), std::min<size_t>(total, 255)) << total;
    EXPECT_EQ(std::string(line, 12), "matchframes ");
  }
}

class BrowserSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    SlotLists::fill(2, {"alpha.kmm", "two_players.kmm", "towers.kmm", "zeta.kmm"});
  }
  SlotLists slot_lists_;
};

TEST_F(BrowserSelection, ASearchThatShrinksTheListKeepsTheSelectionInsideIt) {
  FileListModel model(2);
  KMListBox list(&model);
  list.setSelected(3);
  model.setFilter("tW");
  browser_keep_selection(list, model);
  EXPECT_EQ(list.getSelected(), 0);
  char name[PICKED_NAME_SIZE];
  ASSERT_TRUE(browser_selected_name(list, model, name));
  EXPECT_STREQ(name, "two_players.kmm");
  // A selection still inside the rows stays.
  model.setFilter("t");
  list.setSelected(1);
  browser_keep_selection(list, model);
  EXPECT_EQ(list.getSelected(), 1);
}

TEST_F(BrowserSelection, NoSelectionOrAnEmptyListGivesNoName) {
  FileListModel model(2);
  KMListBox list(&model);
  list.setSelected(-1);
  char name[PICKED_NAME_SIZE] = "old";
  EXPECT_FALSE(browser_selected_name(list, model, name));
  EXPECT_STREQ(name, "");
  SlotLists::fill(2, {});
  browser_keep_selection(list, model);
  EXPECT_EQ(list.getSelected(), -1);
  EXPECT_FALSE(browser_has_rows(model));
  EXPECT_FALSE(browser_selected_name(list, model, name));
}

}  // namespace
