// The flame forge, the flame browser, the hair maker, the sounds window and the
// credits without a window: what each control does to fighter 0's records, the
// sound categories and the screens; the preview addresses with their escaping and
// their 2048-byte buffer; the browser's ids against a five-flame cache. The widget
// library's logic needs no graphics; the same windows in the real main loop are
// tested in tests/app/test_cosmetic_windows_main_loop.cpp.
#include <gtest/gtest.h>
#include <guichan/actionevent.hpp>
#include <guichan/widgets/tab.hpp>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script/url_opener.h"
#include "customs/flame_params.h"
#include "customs/hair_params.h"
#include "gui/windows/file_browser.h"
#include "gui/screens.h"
#include "cosmetics/effects.h"
#include "cosmetics/hair.h"
#include "scene/camera.h"
#include "scene/overlays.h"
#include "gui/windows/credits.h"
#include "gui/windows/flame_browser.h"
#include "gui/windows/flame_forge.h"
#include "gui/windows/hair_maker.h"
#include "gui/windows/main_menu.h"
#include "gui/windows/sounds.h"
#include "gui_events.h"
#include "net/connection.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "render/frame_clock.h"
#include "script/console/content_commands.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "support/chat_watch.h"
#include "sim/records.h"
#include "support/hook_tables.h"
#include "support/match_env.h"

namespace {

// Works the cosmetic windows by sending their action ids straight to them, then compares the
// controls with fighter 0's records, the sound table, the current screen and the addresses that
// would have been opened. One base fixture swaps the link opener for a recorder, points the forum
// at a fixed host and puts the shared settings back afterwards; a derived fixture per window
// builds that window on the test's top container. The control values and the records are separate
// copies, and many tests change one behind the other's back to see which of them wins. The
// recorded links and chat lines are file-wide because the hooks are lambdas without captures.
std::vector<std::string> opened;
std::vector<std::string> chat;
int hair_rebuilds;  // the hair maker's actions that laid both fighters' hair out again

// The ending "invalid" is reserved and resolves to no host, so an address that slipped past the
// recorder would reach nobody.
constexpr char FORUM[] = "forum.kelmorad.invalid";

class CosmeticWindowsTest : public MatchTest {
 protected:
  // The previous opener and configuration are saved before they are replaced. The collected lines
  // and the counter are cleared after the hooks are in place, so a test starts from empty lists.
  void SetUp() override {
    MatchTest::SetUp();
    watch_chat([](const char *text, int) { chat.emplace_back(text); });
    kept_stand_in_ = url_opener_stand_in;
    url_opener_stand_in = [](const char *url) {
      // The address is copied, as the caller's buffer need not outlive the call, and 0 reports
      // that it was opened.
      opened.emplace_back(url);
      return 0;
    };
    saved_config_ = *net_online_config();
    // A copy of the current configuration with just the forum host changed, so the other settings
    // stay as they were.
    OnlineConfig config = saved_config_;
    snprintf(config.forum_host, sizeof config.forum_host, "%s", FORUM);
    net_set_online_config(&config);
    saved_width_ = option_value(OPTION_WIDTH);
    saved_height_ = option_value(OPTION_HEIGHT);
    set_option(OPTION_WIDTH, 800);
    set_option(OPTION_HEIGHT, 600);
    for (SoundCategory &c : sound_category_table) c.enabled = 1;
    // Empties the cache, so a test meets a count of 0 until a load reads its own file.
    flame_cache_reset();
    set_text_focus(0);
    opened.clear();
    chat.clear();
    hair_rebuilds = 0;
    set_current_screen(SCREEN_GAME);
  }
  // Puts back what the tests change in shared state. The windows are gone by then: the derived
  // fixtures destroy theirs before calling this.
  void TearDown() override {
    set_current_screen(SCREEN_GAME);
    game_input_enabled = 1;
    flame_cache_reset();
    set_text_focus(0);
    for (SoundCategory &c : sound_category_table) c.enabled = 1;
    get_game_state()->flame_preview = 0;
    set_option(OPTION_WIDTH, saved_width_);
    set_option(OPTION_HEIGHT, saved_height_);
    net_set_online_config(&saved_config_);
    url_opener_stand_in = kept_stand_in_;
    kept_.restore();
    MatchTest::TearDown();
  }

  TestGui gui_;
  HookTables kept_;
  int (*kept_stand_in_)(const char *) = nullptr;  // the link opener's stand-in before the test's
  OnlineConfig saved_config_{};
  int saved_width_ = 0;
  int saved_height_ = 0;
};

// The event has no source widget, so the window can go by the id alone.
void act(gcn::ActionListener &w, const std::string &id) { w.action(gcn::ActionEvent(nullptr, id)); }

FlameRecord &flame() { return get_player(0)->customs.flames[0]; }
HairSlot &strand(int s) { return get_player(0)->customs.hair[s]; }

int flame_index(const char *name) {
  for (int i = 0; i < FLAME_PARAMS; i++) {
    if (!strcmp(flame_param_table[i].name, name)) return i;
  }
  // A misspelt name fails the test but still gives a valid index, so the caller does not read
  // outside the table.
  ADD_FAILURE() << name;
  return 0;
}

// ---- flame forge ----

class FlameForgeTest : public CosmeticWindowsTest {
 protected:
  void SetUp() override {
    CosmeticWindowsTest::SetUp();
    // The record is filled with a pattern before the forge is built, so defaults found in it
    // afterwards can only have been written by the building.
    memset(static_cast<void *>(&flame()), 0x55, sizeof(FlameRecord));
    forge_ = std::make_unique<FlameForge>(&gui_.top);
  }
  void TearDown() override {
    // The forge goes before the base fixture takes down the match whose record it edits.
    forge_.reset();
    CosmeticWindowsTest::TearDown();
  }
  std::unique_ptr<FlameForge> forge_;
};

TEST_F(FlameForgeTest, BuildingGivesEveryParameterItsDefaultAndEachRowItsControls) {
  for (int i = 0; i < FLAME_PARAMS; i++) {
    const FlameParamRow &row = flame_param_table[i];
    EXPECT_EQ(flame_param_raw(&flame(), i), static_cast<int>(row.default_value)) << row.name;
    EXPECT_EQ(forge_->slider(i).getScaleStart(), row.min) << row.name;
    EXPECT_EQ(forge_->slider(i).getScaleEnd(), row.max) << row.name;
    EXPECT_EQ(forge_->slider(i).getValue(), row.default_value) << row.name;
    EXPECT_EQ(forge_->label(i).getCaption(), std::string(row.name) + ": " +
                                                 std::to_string(static_cast<int>(row.default_value)));
    // The id carries the control and the parameter in one number: i for the slider, i + 128 for
    // plus and i + 256 for minus. With 52 parameters that makes 0 to 51, 128 to 179 and 256 to
    // 307, and parameter 5 has 5, 133 and 261.
    EXPECT_EQ(forge_->slider(i).getActionEventId(), std::to_string(i));
    EXPECT_EQ(forge_->plusButton(i).getActionEventId(), std::to_string(i + 128));
    EXPECT_EQ(forge_->minusButton(i).getActionEventId(), std::to_string(i + 256));
    // The slider was built with a scale end of 1: its keyboard step stays 0.1.
    EXPECT_DOUBLE_EQ(forge_->slider(i).getStepLength(), 0.1);
    EXPECT_EQ(forge_->slider(i).getWidth(), 60);
    EXPECT_EQ(forge_->slider(i).getHeight(), 10);
    EXPECT_EQ(forge_->slider(i).getX(), 5);
    EXPECT_EQ(forge_->label(i).getX(), 93);
  }
  EXPECT_EQ(forge_->nameField().getText(), "my zawesome flame");
  EXPECT_EQ(forge_->window().getCaption(), "Flame Forge (Ctrl + L)");
  // The tallest page is "SFX" with 14 rows of one label height; every page is 310
  // wide and that plus 40 high, the tab area as much larger as its tab bar and
  // frame take (so the pages show whole), the name field 10 below it.
  const int h = forge_->label(0).getHeight();
  ASSERT_NE(forge_->tabs().getSelectedTab(), nullptr);
  const int bar = forge_->tabs().getSelectedTab()->getHeight();
  EXPECT_EQ(forge_->tabs().getWidth(), 310 + 2);
  // With labels 15 high and a tab bar of 20, a page is 14 * 15 + 40 = 250 high and the tab area
  // 272.
  EXPECT_EQ(forge_->tabs().getHeight(), 14 * h + 40 + bar + 2);
  for (int p = 0; p < FLAME_PAGES; p++) {
    EXPECT_EQ(forge_->page(p).getWidth(), 310);
    EXPECT_EQ(forge_->page(p).getHeight(), 14 * h + 40);
  }
  EXPECT_EQ(forge_->nameField().getY(), forge_->tabs().getHeight() + 10);
  EXPECT_EQ(forge_->cancelButton().getY(), forge_->tabs().getHeight() + 20 + forge_->nameField().getHeight());
  // Every widget WINDOW_MARGIN in from the window's border (the tabs at its left).
  EXPECT_EQ(forge_->tabs().getX(), WINDOW_MARGIN);
  EXPECT_EQ(forge_->createButton().getX(), forge_->cancelButton().getWidth() + 15 + WINDOW_MARGIN);
}

TEST_F(FlameForgeTest, OpeningRaisesEmitAmountAndWritesTheSlidersIntoTheRecordWithThePreviewOn) {
  EXPECT_EQ(flame_param_raw(&flame(), FLAME_EMIT_AMOUNT), 0);
  // A value written behind the window's back is overwritten by its slider.
  flame_set_param(&flame(), 5, 77);
  forge_->open();
  EXPECT_TRUE(forge_->isOpen());
  EXPECT_EQ(forge_->window().getParent(), &gui_.top);
  EXPECT_EQ(forge_->window().getX(), 5);
  EXPECT_EQ(get_game_state()->flame_preview, 1);
  EXPECT_EQ(flame_param_raw(&flame(), FLAME_EMIT_AMOUNT), 30);
  // The record keeps the raw number and a value worked out from it: a raw 30 gives 30 * 0.3 * 0.3
  // = 2.7.
  EXPECT_FLOAT_EQ(flame_param_value(&flame(), FLAME_EMIT_AMOUNT), 30.0f * 0.3f * 0.3f);
  EXPECT_EQ(forge_->slider(FLAME_EMIT_AMOUNT).getValue(), 30);
  EXPECT_EQ(forge_->label(FLAME_EMIT_AMOUNT).getCaption(), "emit_amount: 30");
  // The slider still held the default 20, which replaces the 77.
  EXPECT_EQ(flame_param_raw(&flame(), 5), 20);
  // Opening again (already open) still writes the sliders in.
  flame_set_param(&flame(), 5, 77);
  forge_->open();
  EXPECT_EQ(flame_param_raw(&flame(), 5), 20);
  EXPECT_EQ(forge_->window().getParent(), &gui_.top);

  act(*forge_, "cancel");
  EXPECT_FALSE(forge_->isOpen());
  EXPECT_EQ(forge_->window().getParent(), nullptr);

  EXPECT_EQ(get_game_state()->flame_preview, 0);
  EXPECT_EQ(flame_param_raw(&flame(), FLAME_EMIT_AMOUNT), 30);  // the record keeps the edits
  forge_->close();  // nothing when closed
  EXPECT_EQ(get_game_state()->flame_preview, 0);

  // A flame loaded since the window was built (a customisation file) with its own
  // emission: the sliders still hold an emit_amount of 0, which is raised too, so
  // the flame being edited burns.
  auto fresh = std::make_unique<FlameForge>(&gui_.top);
  flame_set_param(&flame(), FLAME_EMIT_AMOUNT, 60);
  fresh->open();
  // The 60 in the record is lost: the new window's slider stood at 0, is raised to 30, and that is
  // written.
  EXPECT_EQ(flame_param_raw(&flame(), FLAME_EMIT_AMOUNT), 30);
  EXPECT_EQ(fresh->label(FLAME_EMIT_AMOUNT).getCaption(), "emit_amount: 30");
  fresh->close();
  // Otherwise opening writes what the player left on the slider.
  fresh->slider(FLAME_EMIT_AMOUNT).setValue(45);
  act(*fresh, std::to_string(FLAME_EMIT_AMOUNT));
  fresh->open();
  // The slider is not at 0 this time, so 45 is written as it stands.
  EXPECT_EQ(flame_param_raw(&flame(), FLAME_EMIT_AMOUNT), 45);
  fresh->close();
  fresh.reset();
}

TEST_F(FlameForgeTest, StepsStayInTheRowsRangeAndMoveTheSlider) {
  forge_->open();
  struct Case {
    const char *name;
    int start;
    const char *button;
    int after;
  };
  const Case cases[] = {
      {"timestep", 100, "-", 99}, {"sink", 1, "+", 1},          {"blend", 0, "+", 1},
      {"blend", 1, "+", 1},       {"gravity_z", -100, "-", -100}, {"gravity_z", -100, "+", -99},
      {"bodypart", 20, "+", 20},  {"bodypart", 0, "-", 0},
  };
  // The record is set directly before the step, so the button must work from the record and then
  // move the slider. At an end the step holds: "gravity_z" at -100 stays with minus and goes to
  // -99 with plus.
  for (const Case &c : cases) {
    const int i = flame_index(c.name);
    flame_set_param(&flame(), i, static_cast<float>(c.start));
    act(*forge_, std::to_string(i + (c.button[0] == '+' ? 128 : 256)));
    EXPECT_EQ(flame_param_raw(&flame(), i), c.after) << c.name << c.button;
    EXPECT_EQ(forge_->slider(i).getValue(), c.after) << c.name;
    EXPECT_EQ(forge_->label(i).getCaption(), std::string(c.name) + ": " + std::to_string(c.after));
  }
  // A raw value from a file far outside the range comes back to its end.
  const int i = flame_index("color_r");
  flame_set_param(&flame(), i, 1e9f);
  act(*forge_, std::to_string(i + 128));
  // The value is brought into the range instead of being stepped from where it was.
  EXPECT_EQ(flame_param_raw(&flame(), i), 255);
  // The first case left "timestep" at 99 and nothing has changed it since, so its value is 0.99 *
  // 0.99 = 0.9801.
  EXPECT_FLOAT_EQ(flame_param_value(&flame(), flame_index("timestep")), 0.99f * 0.99f);
}

TEST_F(FlameForgeTest, ASliderMoveKeepsItsIntegerPartAndLeavesTheSliderWhereItWasDragged) {
  const int i = flame_index("color_r");
  forge_->slider(i).setValue(100.6);
  act(*forge_, std::to_string(i));
  // The raw number drops the fraction while the value keeps it: 100.6 gives a raw 100 and about
  // 0.3945. Writing the raw number back to the slider would make it jump under the mouse.
  EXPECT_EQ(flame_param_raw(&flame(), i), 100);
  EXPECT_FLOAT_EQ(flame_param_value(&flame(), i), 100.6f / 255.0f);
  EXPECT_EQ(forge_->label(i).getCaption(), "color_r: 100");
  EXPECT_DOUBLE_EQ(forge_->slider(i).getValue(), 100.6);
  const int g = flame_index("gravity_x");
  forge_->slider(g).setValue(-12.7);
  act(*forge_, std::to_string(g));
  // The fraction is cut towards zero, so -12.7 becomes -12 and not -13.
  EXPECT_EQ(flame_param_raw(&flame(), g), -12);
}

TEST_F(FlameForgeTest, IdsThatNameNoControlChangeNothing) {
  forge_->open();
  // Taken after opening, because opening itself writes to the record.
  const FlameRecord before = flame();
  // The numbers lie just outside the three id ranges: 52 follows the last slider, 127 precedes the
  // first plus, 180 follows the last plus, 255 precedes the first minus and 308 follows the last
  // minus.
  for (const char *id : {"52", "127", "180", "255", "308", "384", "389", "-1", "-129", "abc", "", "99999999999",
                         "1e3", " 1 2"}) {
    act(*forge_, id);
  }
  // An id is a whole decimal number or nothing.
  EXPECT_EQ(memcmp(&before, &flame(), sizeof before), 0);
}

TEST_F(FlameForgeTest, TheNameFieldQuietsTheGameKeysUntilItLosesTheKeyboardOrTheWindowCloses) {
  forge_->open();
  forge_->nameField().requestFocus();
  EXPECT_EQ(has_text_focus(), 1);
  forge_->cancelButton().requestFocus();
  EXPECT_EQ(has_text_focus(), 0);
  forge_->nameField().requestFocus();
  EXPECT_EQ(has_text_focus(), 1);
  // Closing with the field still focused has to clear the flag too, or the game keys would stay
  // quiet with no field left to give them back.
  forge_->close();
  EXPECT_EQ(has_text_focus(), 0);
}

// The expected query is built from the record's raw numbers in table order, so it follows whatever
// the window wrote.
std::string flame_query_tail(const FlameRecord &rec) {
  std::string tail;
  for (int i = 0; i < FLAME_PARAMS; i++)
    tail += "&" + std::string(flame_param_table[i].name) + "=" + std::to_string(flame_param_raw(&rec, i));
  return tail;
}

TEST_F(FlameForgeTest, CreateOpensTheFlamePageWithTheEscapedNameAndFiftyTwoPairs) {
  forge_->open();
  forge_->nameField().setText("a&b c");
  act(*forge_, "create");
  ASSERT_EQ(opened.size(), 1u);
  const std::string head = std::string("http://") + FORUM + "/kelm_flame.php?preview=1&name=a%26b%20c";
  EXPECT_EQ(opened[0], head + flame_query_tail(flame()));
  // Looking backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(opened[0].rfind(head + "&bodypart=0&timestep=100&damping=90", 0), 0u) << opened[0];
  EXPECT_EQ(opened[0].substr(opened[0].size() - 19), "&sink_body_radius=0");

  struct Case {
    const char *name;
    const char *escaped;
  };
  const Case cases[] = {
      {"my zawesome flame", "my%20zawesome%20flame"},
      {"x=1&timestep=0", "x%3D1%26timestep%3D0"},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"\xc3\xa9\xff\"'<>", "%C3%A9%FF%22%27%3C%3E"},
      {"", ""},
      {"100%", "100%25"},
  };
  // Letters, digits and the four marks "-_.~" pass unchanged, and other bytes become a percent
  // sign with two capital hex digits, one byte at a time. Unescaped, the name "x=1&timestep=0"
  // would add a pair of its own to the query.
  for (const Case &c : cases) {
    opened.clear();
    forge_->nameField().setText(c.name);
    act(*forge_, "create");
    ASSERT_EQ(opened.size(), 1u) << c.name;
    EXPECT_EQ(opened[0], std::string("http://") + FORUM + "/kelm_flame.php?preview=1&name=" + c.escaped +
                             flame_query_tail(flame()));
  }
}

TEST_F(FlameForgeTest, AnAddressThatOutgrowsItsBufferIsRefusedWithOneLine) {
  forge_->open();
  PreviewAddress a;
  // An empty name gives the length of everything else. A "k" is not escaped and adds one byte, so
  // total - base of them make an address of exactly the wanted length.
  flame_preview_address(&a, &flame(), "");
  ASSERT_FALSE(a.cut);
  const int base = a.length;
  for (int total : {2046, 2047, 2048, 2049, 2050 + 3000}) {
    opened.clear();
    forge_->nameField().setText(std::string(static_cast<size_t>(total - base), 'k'));
    testing::internal::CaptureStderr();
    const int result = forge_->openPreview();
    const std::string err = testing::internal::GetCapturedStderr();
    // The buffer also holds the terminating zero, so 2047 bytes is the longest address that opens
    // and 2048 is refused.
    if (total <= PREVIEW_ADDRESS_SIZE - 1) {
      EXPECT_EQ(result, 0) << total;
      ASSERT_EQ(opened.size(), 1u) << total;
      EXPECT_EQ(opened[0].size(), static_cast<size_t>(total));
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(result, -1) << total;
      EXPECT_TRUE(opened.empty()) << total;
      EXPECT_EQ(lines_starting_with(err, "preview address").size(), 1u) << err;
    }
  }
  // An escaped byte that does not fit whole is not cut in two.
  forge_->nameField().setText(std::string(static_cast<size_t>(2047 - base - 2), 'k') + " ");
  // The letters bring the address to 2045 bytes, leaving room for two more, while the blank needs
  // three as "%20". It is dropped as a whole.
  flame_preview_address(&a, &flame(), forge_->nameField().getText().c_str());
  EXPECT_TRUE(a.cut);
  EXPECT_LT(strlen(a.text), static_cast<size_t>(PREVIEW_ADDRESS_SIZE));
}

// ---- flame browser ----

// A cache of n flames whose first parameter is 10 x its id.
std::string flame_cache_file(int n) {
  std::string text;
  for (int id = 1; id <= n; id++) {
    // The first parameter tells the flames apart: once flame 4 is loaded, parameter 0 of the
    // record reads 40. The others hold their own index.
    text += "FLAME0 0; " + std::to_string(10 * id);
    for (int i = 1; i < FLAME_PARAMS; i++) text += " " + std::to_string(i);
    text += "\n";
  }
  return text;
}

class FlameBrowserTest : public CosmeticWindowsTest {
 protected:
  // The browser is opened for each test, with the cache still empty and the five fields at 0.
  void SetUp() override {
    CosmeticWindowsTest::SetUp();
    browser_ = std::make_unique<FlameBrowser>(&gui_.top);
    browser_->open();
  }
  void TearDown() override {
    browser_.reset();
    CosmeticWindowsTest::TearDown();
  }
  std::vector<std::string> fields() {
    std::vector<std::string> texts;
    for (int i = 0; i < FLAME_BROWSER_SLOTS; i++) texts.push_back(browser_->field(i).getText());
    return texts;
  }
  // The fighter comes first and the five ids after it, so a comparison also shows whose flames
  // were asked for.
  std::vector<int> sent() {
    const PendingFlameRequest *r = pending_flame_request();
    return {r->fighter, r->ids[0], r->ids[1], r->ids[2], r->ids[3], r->ids[4]};
  }
  std::unique_ptr<FlameBrowser> browser_;
};

using Texts = std::vector<std::string>;
using Ids = std::vector<int>;

TEST_F(FlameBrowserTest, StepsCycleThroughEveryCachedFlameAndSendTheFiveIds) {
  ASSERT_TRUE(dir_.write_file("data/flames.dat", flame_cache_file(5)));
  EXPECT_EQ(fields(), Texts(5, "0"));
  EXPECT_EQ(browser_->window().getCaption(), "Flames(Ctrl+J)");
  // Before the cache was read N is 0: the first step stays at 0 and reads it.
  act(*browser_, "2");
  EXPECT_EQ(fields(), Texts(5, "0"));
  EXPECT_EQ(flame_cache_count(), 5);

  // Ids 0 to 4 step the five fields up and 16 to 20 step them down, round a ring of 0 to 5 here.
  // "2" takes field 2 from 0 to 1, and "16" takes field 0 from 0 back to 5.
  act(*browser_, "2");
  EXPECT_EQ(fields(), (Texts{"0", "0", "1", "0", "0"}));
  EXPECT_EQ(sent(), (Ids{0, 0, 0, 1, 0, 0}));
  act(*browser_, "16");
  EXPECT_EQ(fields(), (Texts{"5", "0", "1", "0", "0"}));  // the last flame is in reach
  act(*browser_, "0");
  EXPECT_EQ(browser_->field(0).getText(), "0");
  // Field 4 goes from 0 to 5 and then to 4.
  act(*browser_, "20");
  act(*browser_, "20");
  EXPECT_EQ(fields(), (Texts{"0", "0", "1", "0", "4"}));
  EXPECT_EQ(sent(), (Ids{0, 0, 0, 1, 0, 4}));
  // The ids were also applied to the fighter: flame 1 left 10 in the third record and flame 4 left
  // 40 in the fifth.
  EXPECT_EQ(flame_param_raw(&get_player(0)->customs.flames[2], 0), 10);
  EXPECT_EQ(flame_param_raw(&get_player(0)->customs.flames[4], 0), 40);
  // Ids that name no button do nothing.
  for (const char *id : {"5", "15", "21", "-1", "x", ""}) act(*browser_, id);
  EXPECT_EQ(fields(), (Texts{"0", "0", "1", "0", "4"}));
}

TEST_F(FlameBrowserTest, TypedIdsReachTheCommandAsNumbersWithinTheCache) {
  ASSERT_TRUE(dir_.write_file("data/flames.dat", flame_cache_file(5)));
  // The first load reads the file, so the typed ids below are held against five flames instead of
  // an empty cache.
  act(*browser_, "load");
  ASSERT_EQ(flame_cache_count(), 5);
  struct Case {
    const char *typed;
    const char *field;
  };
  const Case cases[] = {
      {"3 4", "3"}, {"-7", "0"}, {"9", "5"}, {"4", "4"}, {"5", "5"}, {"6", "5"}, {"abc", "0"},
      {"99999999999999", "5"}, {"-99999999999999", "0"}, {"2abc", "2"}, {" 1", "1"}, {"", "0"},
  };
  // The leading number counts, then it is held between 0 and 5: "3 4" is 3, "2abc" is 2, "abc" is
  // 0 and "9" is 5. The field is rewritten with the number used, so a blank typed into it cannot
  // shift the ids that follow.
  for (const Case &c : cases) {
    browser_->field(1).setText(c.typed);
    act(*browser_, "load");
    EXPECT_EQ(browser_->field(1).getText(), c.field) << c.typed;
    EXPECT_EQ(pending_flame_request()->ids[1], atoi(c.field)) << c.typed;
  }
  browser_->field(0).setText("3 4");
  browser_->field(1).setText("-7");
  browser_->field(2).setText("9");
  browser_->field(3).setText("1");
  browser_->field(4).setText("0");
  act(*browser_, "load");
  EXPECT_EQ(fields(), (Texts{"3", "0", "5", "1", "0"}));
  EXPECT_EQ(sent(), (Ids{0, 3, 0, 5, 1, 0}));
  const CustomsRecord &c = get_player(0)->customs;
  EXPECT_EQ(flame_param_raw(&c.flames[0], 0), 30);
  EXPECT_EQ(flame_param_raw(&c.flames[1], 0), 0);
  EXPECT_EQ(flame_param_raw(&c.flames[2], 0), 50);
  EXPECT_EQ(flame_param_raw(&c.flames[3], 0), 10);
  // Both slots asked for id 0, so they end up byte for byte the same, whatever they held before.
  EXPECT_EQ(memcmp(&c.flames[1], &c.flames[4], sizeof(FlameRecord)), 0);
  // A typed id beyond the cache stepped: "+" wraps, "-" comes down to the last.
  browser_->field(0).setText("99");
  act(*browser_, "0");
  EXPECT_EQ(browser_->field(0).getText(), "0");
  browser_->field(0).setText("99");
  act(*browser_, "16");
  EXPECT_EQ(browser_->field(0).getText(), "5");
  // The largest and the smallest int are stepped outwards, where plain adding or subtracting would
  // overflow.
  browser_->field(0).setText("2147483647");
  act(*browser_, "0");
  EXPECT_EQ(browser_->field(0).getText(), "0");
  browser_->field(0).setText("-2147483648");
  act(*browser_, "16");
  EXPECT_EQ(browser_->field(0).getText(), "0");
}

TEST_F(FlameBrowserTest, WithoutACacheFileALoadFetchesItAndClearsTheFields) {
  browser_->field(3).setText("4");
  act(*browser_, "load");
  // One line for the whole load, not one for each field.
  EXPECT_EQ(chat, Texts{"Downloading flames cache."});
  EXPECT_EQ(fields(), Texts(5, "0"));
  EXPECT_EQ(flame_cache_count(), 0);
  // A cut cache: the lines that parse are the cache.
  ASSERT_TRUE(dir_.write_file("data/flames.dat", flame_cache_file(3) + "FLAME0 0; 1 2"));
  act(*browser_, "load");
  // Three whole lines and the short fourth make four flames.
  EXPECT_EQ(flame_cache_count(), 4);
}

TEST_F(FlameBrowserTest, CloseLeavesTheScreenAndAFocusedFieldGivesTheKeysBack) {
  set_current_screen(SCREEN_FLAME_BROWSER);
  browser_->field(2).requestFocus();
  EXPECT_EQ(has_text_focus(), 1);
  // The action is checked for leaving the screen and close() for hiding the window and clearing
  // the focus flag.
  act(*browser_, "close");
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  browser_->close();
  EXPECT_FALSE(browser_->isOpen());
  EXPECT_EQ(has_text_focus(), 0);
}

// ---- hair maker ----

// Both fighters wear hair objects (in their global slot, as the game keeps them),
// laid out and marked: a mark on each strand 0's root that only a new layout takes
// away, since nothing steps the hair between two actions here.
class HairMakerTest : public CosmeticWindowsTest {
 protected:
  void SetUp() override {
    CosmeticWindowsTest::SetUp();
    // The slot normally holds the game's own hair. It is kept here and replaced by the fixture's
    // array, so a rebuild works on objects the test can look into.
    kept_hair_ = global_objects[SLOT_HAIR];
    global_objects[SLOT_HAIR] = hair_;
    // The mark goes on after the layout, since init places the nodes itself and would wipe it.
    for (int f = 0; f < HAIR_OBJECTS; f++) hair_[f].init(f, HAIR_MODE_ACTIVE);
    mark_hair();
    maker_ = std::make_unique<HairMaker>(&gui_.top);
  }
  void TearDown() override {
    maker_.reset();
    // The array is part of the fixture and dies with it, so the slot must stop pointing at it
    // before the match is torn down.
    global_objects[SLOT_HAIR] = kept_hair_;
    CosmeticWindowsTest::TearDown();
  }
  void mark_hair() {
    for (Hair &h : hair_) h.set_node_position(0, MARK, MARK, MARK);
  }
  bool hair_laid_out_again() const {
    for (const Hair &h : hair_) {
      // A single object with its mark left means no full rebuild, so an action counts only when
      // both fighters' hair was laid out. The exact comparison holds because the number is stored
      // and read back unchanged.
      if (h.nodes()[0].position[0] == MARK) return false;
    }
    return true;
  }
  // The window's action, counted in hair_rebuilds when it laid the hair out again
  // (the rebuild is reset_hair_objects, the hair simulation's own).
  void act(gcn::ActionListener &w, const std::string &action_id) {
    // Hides the file's plain act, so calls in these tests are counted. The mark is put back after
    // every action; without that, one rebuild would be counted again at the next action.
    w.action(gcn::ActionEvent(nullptr, action_id));
    if (hair_laid_out_again()) hair_rebuilds++;
    mark_hair();
  }
  std::string id(int kind, int s, int p) {
    // The id has four numbers: the kind (1 slider, 2 plus, 3 minus), the control's index, the
    // strand and the parameter. Plus for parameter 4 of strand 5 is "2 84 5 4", as 16 * 5 + 4 =
    // 84.
    return std::to_string(kind) + " " + std::to_string(16 * s + p) + " " + std::to_string(s) + " " +
           std::to_string(p);
  }
  static constexpr float MARK = 1.0e6f;
  Hair hair_[HAIR_OBJECTS];
  void *kept_hair_ = nullptr;
  std::unique_ptr<HairMaker> maker_;
};

TEST_F(HairMakerTest, BuildingGivesAllSixteenStrandsTheDefaultsAndEachControlItsId) {
  for (int s = 0; s < HAIR_STRANDS; s++) {
    for (int p = 0; p < HAIR_PARAMS; p++) {
      const int k = 16 * s + p;
      const HairParamRow &row = hair_param_table[p];
      EXPECT_EQ(strand(s).ints[p], static_cast<int>(row.default_value)) << s << " " << p;
      EXPECT_EQ(maker_->label(k).getCaption(),
                std::string(row.name) + ": " + std::to_string(static_cast<int>(row.default_value)));
      EXPECT_EQ(maker_->slider(k).getActionEventId(), id(1, s, p));
      EXPECT_EQ(maker_->plusButton(k).getActionEventId(), id(2, s, p));
      EXPECT_EQ(maker_->minusButton(k).getActionEventId(), id(3, s, p));
      // With labels 15 high the rows are 20 apart, so parameter 3 sits at y = 65.
      EXPECT_EQ(maker_->slider(k).getY(), (maker_->label(0).getHeight() + 5) * p + 5);
    }
  }
  EXPECT_TRUE(maker_->updateAllBox().isSelected());
  // Pages of 350 x 450 whole below the tabs: the area is as much larger as its tab
  // bar and frame, and the button row (at 460 for a 450 area) moves down as much.
  ASSERT_NE(maker_->tabs().getSelectedTab(), nullptr);
  const int bar = maker_->tabs().getSelectedTab()->getHeight();
  EXPECT_EQ(maker_->tabs().getWidth(), 350 + 2);
  EXPECT_EQ(maker_->tabs().getHeight(), 450 + bar + 2);
  EXPECT_EQ(maker_->closeButton().getX(), 16 + WINDOW_MARGIN);
  EXPECT_EQ(maker_->createButton().getX(), maker_->closeButton().getWidth() + 26 + WINDOW_MARGIN);
  EXPECT_EQ(maker_->resetButton().getX(), maker_->createButton().getX() + maker_->createButton().getWidth() + 10);
  EXPECT_EQ(maker_->updateAllBox().getY(), 460 + bar + 2);
  EXPECT_EQ(maker_->window().getCaption(), "Hair Maker (Ctrl + O)");
}

TEST_F(HairMakerTest, UpdateAllGivesASlidersValueToEveryStrandAndStepsTouchOneStrandInItsRange) {
  maker_->open();
  maker_->slider(16 * 3 + HAIR_SLICES).setValue(7.9);
  act(*maker_, id(1, 3, HAIR_SLICES));
  // The box for updating all strands starts out ticked, so the slider of strand 3 changes all
  // sixteen. 7.9 is cut to 7.
  for (int s = 0; s < HAIR_STRANDS; s++) {
    EXPECT_EQ(strand(s).ints[HAIR_SLICES], 7) << s;
    EXPECT_EQ(hair_slot_slices(&strand(s)), 7) << s;
    EXPECT_EQ(maker_->label(16 * s + HAIR_SLICES).getCaption(), "slices: 7") << s;
  }
  EXPECT_EQ(hair_rebuilds, 1);

  maker_->updateAllBox().setSelected(false);
  maker_->slider(16 * 5 + HAIR_RADIUS_START).setValue(42);
  act(*maker_, id(1, 5, HAIR_RADIUS_START));
  EXPECT_EQ(strand(5).ints[HAIR_RADIUS_START], 42);
  // With the box off the neighbouring strand keeps its default of 30.
  EXPECT_EQ(strand(4).ints[HAIR_RADIUS_START], 30);
  struct Case {
    int param;
    int start;
    int kind;
    int after;
  };
  const Case cases[] = {
      {HAIR_ENABLED, 1, 2, 1},  {HAIR_SEGMENTS, 1, 3, 1},  {HAIR_SLICES, 3, 3, 3},
      {HAIR_SLICES, 10, 2, 10}, {HAIR_ANGLE, 359, 2, 360}, {HAIR_POSITION_Y, 450, 2, 360},
      {HAIR_ANGLE, 999999, 3, 360}, {HAIR_ANGLE, INT_MIN, 3, 0}, {HAIR_ANGLE, INT_MAX, 2, 360},
  };
  // The start value is planted with setParam, which may put it outside the range, and the step
  // must bring it back. A "position_y" of 450 stepped up becomes 360 and an angle of 999999
  // stepped down becomes 360. INT_MIN and INT_MAX are stepped outwards and end at 0 and 360
  // without overflowing.
  for (const Case &c : cases) {
    maker_->setParam(2, c.param, c.start);
    act(*maker_, id(c.kind, 2, c.param));
    EXPECT_EQ(strand(2).ints[c.param], c.after) << c.param << " from " << c.start;
    EXPECT_EQ(strand(1).ints[c.param], strand(0).ints[c.param]);  // one strand only
    EXPECT_EQ(maker_->label(32 + c.param).getCaption(),
              std::string(hair_param_table[c.param].name) + ": " + std::to_string(c.after));
    EXPECT_EQ(maker_->slider(32 + c.param).getValue(), c.after);
  }
  // Two slider moves and nine cases, one rebuild each, make 11. setParam is called directly and so
  // is not counted.
  EXPECT_EQ(hair_rebuilds, 2 + static_cast<int>(std::size(cases)));
  // Ids that are not four numbers naming a control change nothing; the numbered
  // ones still rebuild.
  const HairSlot before = strand(2);
  act(*maker_, "abc");
  act(*maker_, "1 2 3");
  EXPECT_EQ(hair_rebuilds, 2 + static_cast<int>(std::size(cases)));
  // The bad part is in turn the kind, the index, the strand, all three numbers as -1, and the
  // parameter. The record stays the same, but the five actions bring the count from 11 to 16.
  for (const char *bad : {"4 32 2 0", "1 999 2 0", "1 32 16 0", "2 -1 -1 -1", "3 31 1 16"}) act(*maker_, bad);
  EXPECT_EQ(memcmp(&before, &strand(2), sizeof before), 0);
  EXPECT_EQ(hair_rebuilds, 7 + static_cast<int>(std::size(cases)));
}

TEST_F(HairMakerTest, DefaultSpreadsTheStrandsAndResetBringsTheControlsBackToTheRecord) {
  maker_->setParam(7, HAIR_COLORID, 3);
  act(*maker_, "default");
  EXPECT_EQ(strand(7).ints[HAIR_COLORID], 50);
  // The strands are placed 30 apart, from 0 for the first to 450 for the last, which is beyond the
  // slider's end of 360. The label shows the record's number while the slider stops at its end.
  for (int s = 0; s < HAIR_STRANDS; s++) EXPECT_EQ(strand(s).ints[HAIR_POSITION_Y], 30 * s);
  EXPECT_EQ(maker_->label(16 * 15 + HAIR_POSITION_Y).getCaption(), "position_y: 450");
  EXPECT_EQ(maker_->slider(16 * 15 + HAIR_POSITION_Y).getValue(), 360);  // at its end
  EXPECT_EQ(hair_rebuilds, 1);

  // Written behind the window's back (a customisation line): reset shows it.
  hair_set_param(&strand(9), HAIR_ANGLE, 123);
  // The label is still old here, because writing to the record tells the window nothing.
  EXPECT_EQ(maker_->label(16 * 9 + HAIR_ANGLE).getCaption(), "angle: 0");
  act(*maker_, "reset");
  EXPECT_EQ(maker_->label(16 * 9 + HAIR_ANGLE).getCaption(), "angle: 123");
  EXPECT_EQ(maker_->slider(16 * 9 + HAIR_ANGLE).getValue(), 123);
  EXPECT_EQ(hair_rebuilds, 2);
}

TEST_F(HairMakerTest, OpeningReloadsTheEnabledStrandsOnlyAndCloseLeavesTheScreen) {
  hair_set_param(&strand(1), HAIR_ANGLE, 45);
  hair_set_param(&strand(2), HAIR_ENABLED, 0);
  hair_set_param(&strand(2), HAIR_ANGLE, 90);
  maker_->open();
  EXPECT_EQ(maker_->window().getParent(), &gui_.top);
  EXPECT_EQ(maker_->label(16 + HAIR_ANGLE).getCaption(), "angle: 45");
  // Strand 2 is disabled in the record, so its controls keep what they showed before, even
  // "enabled: 1". The record is not overwritten by them either and keeps its 90.
  EXPECT_EQ(maker_->label(32 + HAIR_ANGLE).getCaption(), "angle: 0");
  EXPECT_EQ(maker_->label(32 + HAIR_ENABLED).getCaption(), "enabled: 1");
  EXPECT_EQ(strand(2).ints[HAIR_ANGLE], 90);
  set_current_screen(SCREEN_HAIR_MAKER);
  act(*maker_, "close");
  EXPECT_EQ(current_screen(), SCREEN_GAME);
}

TEST_F(HairMakerTest, ThePreviewListsTheEnabledStrandsOfEveryParameterWithoutATrailingComma) {
  // Strands 1 and 4 alone are enabled, so a parameter's list has two values in strand order, and
  // the gap between them must leave no empty entry.
  for (int s = 0; s < HAIR_STRANDS; s++) maker_->setParam(s, HAIR_ENABLED, s == 1 || s == 4);
  maker_->setParam(1, HAIR_ANGLE, 11);
  maker_->setParam(4, HAIR_ANGLE, 44);
  act(*maker_, "create");
  ASSERT_EQ(opened.size(), 1u);
  const std::string &url = opened[0];
  EXPECT_EQ(url.rfind(std::string("http://") + FORUM + "/kelm_hair.php?preview=1&enabled=1,1&", 0), 0u) << url;
  EXPECT_NE(url.find("&angle=11,44&"), std::string::npos) << url;
  for (int p = 0; p < HAIR_PARAMS; p++) {
    const std::string pair = "&" + std::string(hair_param_table[p].name) + "=";
    EXPECT_NE(url.find(pair), std::string::npos) << pair;
  }
  // A comma directly before the next pair would be a trailing one.
  EXPECT_EQ(url.find(",&"), std::string::npos);
  EXPECT_EQ(url.substr(url.size() - 16), "&stiffness=50,50");

  opened.clear();
  maker_->setParam(1, HAIR_ENABLED, 0);
  maker_->setParam(4, HAIR_ENABLED, 0);
  act(*maker_, "create");
  ASSERT_EQ(opened.size(), 1u);
  // With no strand enabled the parameters are still named, with nothing after the equals sign.
  EXPECT_EQ(opened[0], std::string("http://") + FORUM +
                           "/kelm_hair.php?preview=1&enabled=&render_style=&position_x=&position_y=&angle="
                           "&segments=&slices=&radius_start=&radius_end=&segment_base_length="
                           "&segment_start_length=&segment_end_length=&colorid=&texture_mode=&blender="
                           "&stiffness=");
}

TEST_F(HairMakerTest, RawValuesFarOutsideTheRangesStayWithinTheBufferOrAreRefused) {
  // Six digits in every value of every strand still fit; seven do not.
  for (int value : {999999, 9999999}) {
    for (int s = 0; s < HAIR_STRANDS; s++) {
      // Written straight to the record, past the limits that the buttons keep. Enabled stays 1, so
      // that all sixteen strands are listed.
      for (int p = 0; p < HAIR_PARAMS; p++) hair_set_param(&strand(s), p, p == HAIR_ENABLED ? 1 : value);
    }
    opened.clear();
    testing::internal::CaptureStderr();
    const int result = maker_->openPreview();
    const std::string err = testing::internal::GetCapturedStderr();
    // Fifteen parameters on sixteen strands are 240 values. With six digits each the address has
    // 1953 bytes; the seventh digit adds 240 and makes it 2193, too long for the buffer.
    if (value == 999999) {
      EXPECT_EQ(result, 0);
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_LE(opened[0].size(), 2047u);
      EXPECT_NE(opened[0].find("&angle=999999,999999,"), std::string::npos);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(lines_starting_with(err, "preview address").size(), 1u) << err;
    }
  }
  // Every strand enabled with its values grown digit by digit until the address is
  // 2047, 2048 and 2049 bytes: only the first opens.
  HairSlot strands[HAIR_STRANDS];
  auto set_all = [&](int value) {
    for (int s = 0; s < HAIR_STRANDS; s++) {
      for (int p = 1; p < HAIR_PARAMS; p++) hair_set_param(&strands[s], p, value);
      hair_set_param(&strands[s], HAIR_ENABLED, 1);
    }
  };
  set_all(0);
  PreviewAddress a;
  // With one digit in every value this gives the shortest address for sixteen enabled strands, 753
  // bytes, to which digits are then added.
  hair_preview_address(&a, strands);
  const int base = a.length;
  for (int total : {2047, 2048, 2049}) {
    set_all(0);
    int extra = total - base;
    for (int s = 0; s < HAIR_STRANDS && extra > 0; s++) {
      for (int p = 1; p < HAIR_PARAMS && extra > 0; p++) {
        // A value of digits + 1 ones replaces a single 0, so the address grows by exactly digits.
        // For 2047 bytes 1294 are needed: 161 values take 8 each and the next takes the last 6.
        // Nine ones still fit an int.
        const int digits = std::min(extra, 8);
        hair_set_param(&strands[s], p, std::stoi(std::string(static_cast<size_t>(digits) + 1, '1')));
        extra -= digits;
      }
    }
    ASSERT_EQ(extra, 0);
    hair_preview_address(&a, strands);
    EXPECT_EQ(a.cut, total > 2047) << total;
    if (!a.cut) {
      EXPECT_EQ(a.length, total);
    }
    EXPECT_LT(strlen(a.text), static_cast<size_t>(PREVIEW_ADDRESS_SIZE));
  }
}

// ---- sounds ----

class SoundsTest : public CosmeticWindowsTest {
 protected:
  void SetUp() override {
    CosmeticWindowsTest::SetUp();
    sounds_ = std::make_unique<Sounds>(&gui_.top);
  }
  void TearDown() override {
    sounds_.reset();
    CosmeticWindowsTest::TearDown();
  }
  std::unique_ptr<Sounds> sounds_;
};

TEST_F(SoundsTest, OkTakesTheBoxesOverAndCancelLeavesTheCategories) {
  // Changed before the window opens, so the unticked box below shows that the boxes are read from
  // the table.
  sound_category_table[SOUND_CAT_freeze].enabled = 0;
  set_current_screen(SCREEN_SOUNDS);
  sounds_->open();
  EXPECT_EQ(sounds_->window().getCaption(), "Sounds (Ctrl + Y)");
  // At the left, clear of the menus' panel centred in the 800-pixel window.
  EXPECT_EQ(sounds_->window().getX(), 10);
  EXPECT_EQ(sounds_->window().getY(), 10);
  // The window's right edge must stay left of where a panel of MENU_WIDTH begins when centred in
  // 800 pixels.
  EXPECT_LE(sounds_->window().getX() + sounds_->window().getWidth() + 1, (800 - MENU_WIDTH) / 2);
  for (int r = 0; r < SOUND_CATEGORY_COUNT; r++) {
    EXPECT_EQ(sounds_->label(r).getCaption(), sound_category_table[r].name);
    EXPECT_EQ(sounds_->label(r).getY(), 20 * r);
    // The boxes share one column, so it has to lie to the right of the widest label.
    EXPECT_GT(sounds_->box(r).getX(), sounds_->label(r).getX() + sounds_->label(r).getWidth());
    EXPECT_EQ(sounds_->box(r).getX(), sounds_->box(0).getX());
    EXPECT_EQ(sounds_->box(r).getY(), 20 * r + 2);
    EXPECT_EQ(sounds_->box(r).isSelected(), r != SOUND_CAT_freeze) << r;
  }
  sounds_->box(SOUND_CAT_grip).setSelected(false);
  sounds_->box(SOUND_CAT_freeze).setSelected(true);
  // The boxes change nothing by themselves; "ok" copies them to the table. One category goes off
  // and another on, so both directions are checked.
  act(*sounds_, "ok");
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  for (int r = 0; r < SOUND_CATEGORY_COUNT; r++)
    EXPECT_EQ(sound_category_table[r].enabled, r != SOUND_CAT_grip) << sound_category_table[r].name;

  sounds_->close();
  sounds_->open();
  EXPECT_FALSE(sounds_->box(SOUND_CAT_grip).isSelected());
  sounds_->box(SOUND_CAT_hit).setSelected(false);
  set_current_screen(SCREEN_SOUNDS);
  act(*sounds_, "cancel");
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  EXPECT_EQ(sound_category_table[SOUND_CAT_hit].enabled, 1);
  sounds_->close();
  // Opening reads the table again, so the box unticked before the cancel is ticked once more.
  sounds_->open();
  EXPECT_TRUE(sounds_->box(SOUND_CAT_hit).isSelected());
  act(*sounds_, "OK");  // ids are compared exactly
  EXPECT_EQ(sound_category_table[SOUND_CAT_grip].enabled, 0);
}

// ---- credits ----

TEST_F(CosmeticWindowsTest, TheCreditsRiseOnePointFivePixelsAFrameAndEndInTheMainMenu) {
  // Frames of the length the game aims for at "framerate" 30.
  ASSERT_EQ(option_value(OPTION_FRAMERATE), 30);
  get_game_state()->frame_delta = FRAME_TARGET_MS_30;
  // The scene draws the logo at the scroll the window gives it, 0 once it is gone.
  set_credits_scroll(12.0);
  auto window = std::make_unique<Credits>(&gui_.top);
  Credits &credits = *window;
  EXPECT_EQ(credits.scrollPosition(), 0.0);
  credits.open();
  EXPECT_EQ(credits_scroll(), 790.0);
  for (int i = 0; i < CREDITS_BLOCKS; i++) EXPECT_EQ(credits.block(i).getParent(), &gui_.top);
  EXPECT_EQ(credits.block(0).getY(), 790);
  EXPECT_EQ(credits.block(4).getY(), 990);
  set_current_screen(SCREEN_CREDITS);
  for (int f = 0; f < 100; f++) credits.scroll();
  // 100 frames of 1.5 pixels take 150 off the starting 790. The steps have no rounding error, as
  // 1.5 is exact in binary.
  EXPECT_DOUBLE_EQ(credits.scrollPosition(), 640.0);
  EXPECT_DOUBLE_EQ(credits_scroll(), 640.0);
  EXPECT_EQ(credits.block(0).getY(), 640);
  // 400 is the middle of the 800-pixel window.
  EXPECT_EQ(credits.block(0).getX(), 400 - credits.block(0).getWidth() / 2);
  const int body_y = credits.block(0).getY() + credits.block(0).getHeight() + 10;
  EXPECT_EQ(credits.block(1).getY(), body_y);
  // Block 3 repeats the text of block 1 one pixel higher.
  EXPECT_EQ(credits.block(3).getY(), body_y - 1);
  EXPECT_EQ(credits.block(3).getText(), credits.block(1).getText());
  EXPECT_EQ(credits.block(1).getNumberOfRows(), 5u);
  const std::string body = credits.block(1).getText();
  EXPECT_NE(body.find("Kelmorad project"), std::string::npos);
  EXPECT_NE(body.find(FORUM), std::string::npos);
  EXPECT_FALSE(credits.block(0).isFocusable());
  EXPECT_FALSE(credits.block(0).isEditable());

  // Left to run: the screen goes back twice once the last block is above -9.
  int frames = 100;
  // The limit on frames makes a credits roll that does not end fail the test instead of hanging
  // it.
  while (current_screen() == 38 && frames < 2000) {
    credits.scroll();
    frames++;
  }
  EXPECT_EQ(current_screen(), SCREEN_MAIN_MENU);
  const gcn::TextBox &last = credits.block(4);
  EXPECT_LT(last.getY() + last.getHeight(), -9);
  // One frame moves 1.5 pixels, so with whole pixel positions the text cannot be more than 2 past
  // the limit when the roll ends.
  EXPECT_GE(last.getY() + last.getHeight(), -9 - 2);
  EXPECT_EQ(credits_scroll(), credits.scrollPosition());

  // Leaving and coming back starts again from below the window.
  credits.close();
  for (int i = 0; i < CREDITS_BLOCKS; i++) EXPECT_EQ(credits.block(i).getParent(), nullptr);
  credits.open();
  EXPECT_EQ(credits.scrollPosition(), 790.0);
  EXPECT_EQ(credits_scroll(), 790.0);
  EXPECT_EQ(credits.block(0).getY(), 790);
  credits.close();
  window.reset();
  // Destroying the window sets the scroll to 0, which tells the scene that there is no logo to
  // draw.
  EXPECT_EQ(credits_scroll(), 0.0);
}

// The pace is the frame's length, not the count of frames: 1.5 pixels for each
// frame the game aims for at either frame rate, so slow frames (the ray tracer's)
// rise as far a second as fast ones (up to the frame timer's cap, which a frame of
// two a second reaches), and a clock that went back moves nothing.
TEST_F(CosmeticWindowsTest, TheCreditsRiseByTheFramesLengthAtAnyFrameRate) {
  struct Case {
    int framerate;
    int frame_delta;
    double risen;
  };
  // clang-format off
  const Case cases[] = {
    {30, FRAME_TARGET_MS_30, 1.5},
    {60, FRAME_TARGET_MS,    1.5},
    {30, FRAME_DELTA_MAX_MS, 1.5 * FRAME_DELTA_MAX_MS / FRAME_TARGET_MS_30},  // two frames a second
    {60, 100,                1.5 * 100 / FRAME_TARGET_MS},
    {30, -16,                0.0},
  };
  // clang-format on
  const int framerate = option_value(OPTION_FRAMERATE);
  auto window = std::make_unique<Credits>(&gui_.top);
  set_current_screen(SCREEN_CREDITS);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.framerate << " " << c.frame_delta);
    set_option(OPTION_FRAMERATE, c.framerate);
    get_game_state()->frame_delta = c.frame_delta;
    // Opening starts again at 790, so each case measures a single frame by itself. A frame twice
    // as long as its target would rise 3 pixels and end at 787.
    window->open();
    window->scroll();
    EXPECT_DOUBLE_EQ(window->scrollPosition(), 790.0 - c.risen);
    window->close();
  }
  // This fixture's own TearDown puts the width and height back but not the frame rate, so the test
  // does it. The checks in the loop do not stop the test when they fail, so this line is still
  // reached.
  set_option(OPTION_FRAMERATE, framerate);
  set_current_screen(SCREEN_GAME);
}

}  // namespace
