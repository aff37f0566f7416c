// The mod editor without a window: its layout, the value reading, the defaults of
// unused objects, the rules copy, and its life cycle and input over a GUI whose
// logic step runs on pushed SDL events (gui_events.h) in a fresh game directory:
// opening and closing with the player's rules given back, the first opening that
// makes the working mod, listeners registered once, every Rules row typed or
// clicked and checked in the written file, the field protocol, the camera keys, the
// window buttons, export names, the console page and the camera across a commit,
// and an open editor deleted by a video-mode change.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/focushandler.hpp>
#include <guichan/widgets/radiobutton.hpp>
#include <guichan/widgets/tab.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/mod_reader.h"
#include "gui/windows/file_browser.h"
#include "gui/modmaker/modmaker.h"
#include "gui/screens.h"
#include "gui_events.h"
#include "modmaker_fixture.h"
#include "scene/camera.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "sim/world_writes.h"
#include "support/match_env.h"
#include "support/mod_fixtures.h"

namespace fs = std::filesystem;

namespace {

// ---- free helpers ----

TEST(ModMakerValues, TypedTextReadsAsItsLeadingNumberOrZero) {
  struct Case {
    const char *text;
    int integer;
    float real;
  };
  const Case cases[] = {
      {"12abc", 12, 12.0f},      {"-3.333", -3, -3.333f},   {"abc", 0, 0.0f},
      {"", 0, 0.0f},             {"inf", 0, 0.0f},          {"-infinity", 0, 0.0f},
      {"nan", 0, 0.0f},          {"1e39", 1, 0.0f},         {"3.4e38", 3, 3.4e38f},
      {"  7", 7, 7.0f},          {"99999999999", INT32_MAX, 99999999999.0f},
      {"-99999999999", INT32_MIN, -99999999999.0f},
  };
  for (const Case &c : cases) {
    const FieldValue v = read_field_value(c.text);
    EXPECT_EQ(v.integer, c.integer) << c.text;
    EXPECT_FLOAT_EQ(v.real, c.real) << c.text;
  }
  // Any length of text is read without harm.
  const std::string long_text(100000, '9');
  EXPECT_EQ(read_field_value(long_text.c_str()).integer, INT32_MAX);
  EXPECT_EQ(read_field_value(long_text.c_str()).real, 0.0f);
}

TEST(ModMakerValues, TheTurnListStopsAtAValueBelowOneAndAtItsBound) {
  RuleSet r{};
  r.turnframes[0] = 5;
  r.turnframes[1] = 500;
  r.turnframes[2] = 0;
  r.turnframes[3] = 9;
  r.turnframes_count = 4;
  char out[512];
  format_turn_frames(&r, out, sizeof out);
  EXPECT_STREQ(out, "5,500");
  for (int i = 0; i < RULE_TURNFRAMES_MAX; i++) r.turnframes[i] = 100;
  r.turnframes_count = RULE_TURNFRAMES_MAX;
  format_turn_frames(&r, out, sizeof out);
  EXPECT_EQ(strlen(out), 32u * 4 - 1);
  // A short buffer holds only whole values.
  char small[10];
  format_turn_frames(&r, small, sizeof small);
  EXPECT_STREQ(small, "100,100");
  // A count beyond the array is never read past it.
  r.turnframes_count = 1000;
  format_turn_frames(&r, out, sizeof out);
  EXPECT_EQ(strlen(out), 32u * 4 - 1);
}

TEST(ModMakerValues, ControlCharactersLeaveTheModName) {
  char out[8];
  strip_control_chars("a\nb\rc\td\x7f", out, sizeof out);
  EXPECT_STREQ(out, "abcd");
  strip_control_chars("kelm_arena_long", out, sizeof out);
  EXPECT_STREQ(out, "kelm_ar");
}

TEST(ModMakerDefaults, OnlyDisabledRecordsTakeTheDefaultsAndOnlyTheirNamedFields) {
  WorldDef def{};
  EnvObjectDef &kept = def.objects[5];
  kept.defined = 1;
  DefinitionWriter::set(&kept, kept.mass, 7.0);
  EnvObjectDef &unused = def.objects[6];
  DefinitionWriter::set(&unused, unused.mass, 3.0);
  DefinitionWriter::set(&unused, unused.rot, 1, 0.5);
  unused.friction = 12.0;
  unused.thrust_frames = 4;
  unused.recv_quat[0] = 0.25;
  unused.trigger.trig_id = 3;
  unused.trigger.trig_color[2] = 1.0f;
  unused.trigger.sound_played = 1;
  def.env_joints[2].active = 1;
  def.env_joints[2].strength = 9.0f;
  def.env_joints[3].strength = 9.0f;
  def.env_joints[3].obj_a = 7;
  reset_unused_objects(&def);

  EXPECT_EQ(kept.mass, 7.0);
  EXPECT_EQ(unused.defined, 0);
  EXPECT_EQ(unused.pos[0], 1.0);
  EXPECT_EQ(unused.pos[1], static_cast<double>(-0.1f));
  EXPECT_EQ(unused.pos[2], 0.25);
  EXPECT_EQ(unused.recv_pos[2], 0.25);
  EXPECT_EQ(unused.shape, 1);
  EXPECT_EQ(unused.sides[0], 0.5);
  EXPECT_EQ(unused.mass, 0.1);
  EXPECT_EQ(unused.color[1], 1.0f);
  EXPECT_EQ(unused.color[0], 0.0f);
  EXPECT_EQ(unused.visible, 1);
  EXPECT_EQ(unused.material, 1);
  EXPECT_EQ(unused.bounce, static_cast<double>(0.1f));
  EXPECT_EQ(unused.trigger.trig_id, 0);
  EXPECT_EQ(unused.trigger.trig_color[2], 0.0f);
  EXPECT_EQ(unused.trigger.sound_played, 0);
  // Untouched: rotation, friction, thrust and the received state.
  EXPECT_EQ(unused.rot[1], 0.5);
  EXPECT_EQ(unused.friction, 12.0);
  EXPECT_EQ(unused.thrust_frames, 4);
  EXPECT_EQ(unused.recv_quat[0], 0.25);

  EXPECT_EQ(def.env_joints[2].strength, 9.0f);
  const EnvJointDef &j = def.env_joints[3];
  EXPECT_EQ(j.strength, 0.0f);
  EXPECT_EQ(j.obj_a, 0);
  EXPECT_EQ(j.obj_b, 1);
  EXPECT_EQ(j.pos[0], 1.0f);
  EXPECT_EQ(j.pos[1], -0.1f);
  EXPECT_EQ(j.pos[2], 0.0f);
}

TEST(ModMakerRules, TheCopyKeepsTheDestinationsContactsAndMakesTwoPlayers) {
  RuleSet src{};
  RuleSet dst{};
  src.matchframes = 700;
  src.maxcontacts = 3;
  src.numplayers = 1;
  src.pointthreshold = 4;
  memset(src.mod, 'k', sizeof src.mod - 1);
  snprintf(src.turnframes_text, sizeof src.turnframes_text, "5,6");
  dst.maxcontacts = 8;
  copy_rules(&dst, &src);
  EXPECT_EQ(dst.matchframes, 700);
  EXPECT_EQ(dst.maxcontacts, 8);
  EXPECT_EQ(dst.numplayers, 2);
  EXPECT_EQ(dst.pointthreshold, 4);
  EXPECT_EQ(strlen(dst.mod), sizeof src.mod - 1);
  EXPECT_STREQ(dst.turnframes_text, "5,6");
}

// ---- the editor over a GUI without a window ----

// How often the editor is among a widget's listeners of one kind.
template <class List, class Listener>
int count_of(const List &list, Listener *editor) {
  int n = 0;
  for (auto *l : list) n += l == editor ? 1 : 0;
  return n;
}


class ModMakerTest : public ModMakerFixture {
 protected:
  void SetUp() override {
    ModMakerFixture::SetUp();
    camera_keys = 0;
    game_input_enabled = 0;
    set_current_screen(SCREEN_GAME);
    get_local_rules()->matchframes = 900;
    ASSERT_NO_FATAL_FAILURE(start_editor("static_arena.kmm", STATIC_ARENA_MOD));
  }

  // The line of the working mod's gamerule block that starts with "   name ".
  std::string rule_line(const std::string &name) const { return first_line("   " + name + " "); }
  // Focus the field, type the text, press Enter.
  void enter_text(gcn::Widget &field, const std::string &text) {
    click(field);
    type(text);
    key(SDLK_RETURN);
  }
  void show_rules_page() { mm().area(AREA_OBJECTS).setSelectedTab(TAB_RULES); }
};

TEST_F(ModMakerTest, TheWindowHoldsElevenPagesInThreeStackedAreas) {
  EXPECT_EQ(mm().window().getCaption(), "Mod Maker (Alt + M)");
  EXPECT_EQ(mm().window().getBaseColor(), gcn::Color(255, 255, 255, 200));
  mm().openModMaker();
  const std::vector<std::vector<std::string>> captions = {
      {"Objects", "Joint Objects", "Rules", "Adv "},
      {"Body", "Body II", "Joint", "Misc", "Console"},
      {"Body Score", "Joint Score"}};
  int slot = 0;
  for (int a = 0; a < MODMAKER_AREAS; a++) {
    gcn::TabbedArea &area = mm().area(a);
    EXPECT_EQ(area.getX(), WINDOW_MARGIN);  // within the window's border
    EXPECT_EQ(area.getY(), 0);
    EXPECT_EQ(area.isVisible(), a == 0);
    EXPECT_EQ(area.getWidth(), 250 + 2);  // the pages' 250 and the area's frame
    EXPECT_EQ(AREA_TABS[a], static_cast<int>(captions[a].size()));
    EXPECT_EQ(area.getSelectedTabIndex(), 0);
    for (const std::string &c : captions[a]) {
      ASSERT_NE(mm().tabOf(slot), nullptr);
      EXPECT_EQ(mm().tabOf(slot)->getCaption(), c);
      slot++;
    }
  }
  for (int p = 0; p < MODMAKER_PAGES; p++) {
    EXPECT_EQ(mm().page(p).getWidth(), 250) << p;
    EXPECT_EQ(mm().page(p).getHeight(), 520) << p;
    EXPECT_TRUE(mm().page(p).isOpaque()) << p;
  }
  // The pages (520 high where the window has room) show whole below the tabs, and
  // the name field stands 5 below the area, not inside it.
  ASSERT_NE(mm().area(0).getSelectedTab(), nullptr);
  const int bar = mm().area(0).getSelectedTab()->getHeight();
  for (int a = 0; a < MODMAKER_AREAS; a++) EXPECT_EQ(mm().area(a).getHeight(), 520 + bar + 2) << a;
  TextInputField &name = mm().nameField();
  EXPECT_EQ(name.getX(), 5 + WINDOW_MARGIN);
  EXPECT_EQ(name.getY(), mm().area(0).getHeight() + 5);
  EXPECT_GT(name.getHeight(), 0);
  EXPECT_EQ(name.getWidth(), 240);
  EXPECT_EQ(name.getBaseColor(), gcn::Color(255, 255, 255, 100));
  gcn::Button *buttons[] = {&mm().exportBtn(), &mm().testBtn(), &mm().editBtn(), &mm().nextPageBtn()};
  const char *names[] = {"Export", "Test", "Edit", "Next Page"};
  int x = 5 + WINDOW_MARGIN;
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(buttons[i]->getCaption(), names[i]);
    EXPECT_EQ(buttons[i]->getActionEventId(), names[i]);
    EXPECT_EQ(buttons[i]->getX(), x);
    EXPECT_EQ(buttons[i]->getY(), name.getY() + name.getHeight() + 5);
    EXPECT_EQ(buttons[i]->getBaseColor(), gcn::Color(170, 170, 170, 170));
    x += buttons[i]->getWidth() + 12;
  }
  // The catcher covers the screen, under the window, and shows nothing.
  EXPECT_EQ(mm().catcher().getWidth(), 1280);
  EXPECT_EQ(mm().catcher().getHeight(), 720);
  EXPECT_EQ(mm().catcher().getBaseColor().a, 0);
}

TEST_F(ModMakerTest, TheRulesPageCaptionsAndPlaces) {
  gcn::Rectangle r;
  ASSERT_TRUE(mm().widgetRect("Mod Rule", "0", &r));
  const int h = mm().ruleField(0)->getHeight();
  EXPECT_EQ(mm().ruleField(0)->getX(), 120);
  EXPECT_EQ(mm().ruleField(0)->getY(), 6);
  EXPECT_EQ(mm().ruleField(0)->getWidth(), 250 - 129);
  EXPECT_EQ(mm().ruleField(RULE_FIELD_DQTIMEOUT)->getWidth(), 250 - 130);
  const int third = (250 - 129) / 3;
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(mm().ruleField(RULE_FIELD_GRAVITY_X + i)->getX(), 120 + i * third);
    EXPECT_EQ(mm().ruleField(RULE_FIELD_GRAVITY_X + i)->getWidth(), third);
    EXPECT_EQ(mm().ruleField(RULE_FIELD_GRAVITY_X + i)->getY(), 6 + 7 * h);
  }
  for (int b = 0; b < RULE_BOXES; b++) {
    EXPECT_EQ(mm().ruleBox(b)->getCaption(), " ");
    EXPECT_EQ(mm().ruleBox(b)->getX(), 180);
    EXPECT_FALSE(mm().ruleBox(b)->isSelected());
  }
  EXPECT_EQ(mm().dojoRadio(0)->getCaption(), "Square");
  EXPECT_EQ(mm().dojoRadio(0)->getX(), 96);
  EXPECT_EQ(mm().drawWinnerRadio(2)->getCaption(), "Ziz");
  EXPECT_EQ(mm().sumoRadio(0)->getCaption(), "Classic (Hands, feet)");
  EXPECT_EQ(mm().sumoRadio(1)->getCaption(), "Sumo   (Plus wrist)");
  EXPECT_TRUE(mm().dojoRadio(0)->isSelected());
  EXPECT_TRUE(mm().drawWinnerRadio(0)->isSelected());
  EXPECT_TRUE(mm().sumoRadio(0)->isSelected());

  // Another window's radio group of the same plain name stays its own.
  gcn::RadioButton other("x", "Dojo", true);
  mm().dojoRadio(1)->setSelected(true);
  EXPECT_TRUE(other.isSelected());
}

TEST_F(ModMakerTest, OpeningWritesTheWorkingModAndClosingGivesThePlayersRulesBack) {
  // The world the player's rules were last played on comes back with them: the next
  // local game plays them as they are, not as rules come from the working mod's.
  set_local_rules_world("static_arena.kmm");
  mm().openModMaker();
  ASSERT_TRUE(mm().isModMakerOpen());
  const std::string text = file();
  EXPECT_EQ(text.rfind("#!/usr/bin/kelmorad\nversion 12\n", 0), 0u) << text;
  EXPECT_NE(text.find("env_obj 1\n   shape box\n   pos 1.50 0.00 0.50"), std::string::npos);
  EXPECT_NE(text.find("env_obj 2\n   shape sphere"), std::string::npos);
  EXPECT_NE(text.find("env_obj_joint 1 1 2"), std::string::npos);
  EXPECT_EQ(get_local_rules()->matchframes, 700);
  EXPECT_STREQ(get_local_rules()->mod, "modmaker.kmm");
  EXPECT_EQ(mm().nameField().getText(), "static_arena.kmm");
  EXPECT_EQ(mm().ruleField(0)->getText(), "700");
  // The window and the catcher are in the top container, the window above.
  EXPECT_EQ(mm().window().getParent(), &gui_->top);
  EXPECT_EQ(mm().catcher().getParent(), &gui_->top);
  EXPECT_EQ(get_local_state()->editor_object, -1);

  EXPECT_STREQ(local_rules_world(), "modmaker.kmm");
  mm().closeModMaker();
  EXPECT_FALSE(mm().isModMakerOpen());
  EXPECT_EQ(get_local_rules()->matchframes, 900);
  EXPECT_STREQ(get_local_rules()->mod, "static_arena.kmm");
  EXPECT_STREQ(local_rules_world(), "static_arena.kmm");
  EXPECT_EQ(mm().window().getParent(), nullptr);
  EXPECT_EQ(mm().catcher().getParent(), nullptr);
  EXPECT_EQ(count_of(mm().catcher()._getMouseListeners(), editor_.get()), 0);
  EXPECT_EQ(count_of(mm().catcher()._getKeyListeners(), editor_.get()), 0);
  EXPECT_EQ(count_of(mm().catcher()._getFocusListeners(), editor_.get()), 0);
  EXPECT_EQ(count_of(mm().window()._getKeyListeners(), editor_.get()), 0);
  // Closing twice changes nothing.
  mm().closeModMaker();
  EXPECT_EQ(get_local_rules()->matchframes, 900);
}

TEST_F(ModMakerTest, AFirstOpeningWithoutAWorkingModMakesOneFromClassic) {
  snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "missing.kmm");
  ASSERT_FALSE(fs::exists("data/mod/modmaker.kmm"));
  testing::internal::CaptureStderr();
  mm().openModMaker();
  testing::internal::GetCapturedStderr();
  const std::string text = file();
  EXPECT_EQ(text.rfind("#!/usr/bin/kelmorad\nversion 12\n", 0), 0u);
  EXPECT_EQ(text.find("env_obj "), std::string::npos);
  EXPECT_STREQ(get_local_rules()->mod, "modmaker.kmm");
  EXPECT_EQ(get_local_rules()->matchframes, 500);
  mm().closeModMaker();
  EXPECT_STREQ(get_local_rules()->mod, "missing.kmm");
  EXPECT_EQ(get_local_rules()->matchframes, 900);
}

// A fresh game folder: the player's rules name the built-in world, and no working
// mod exists yet. Neither is a file that failed: nothing is reported.
TEST_F(ModMakerTest, AFirstOpeningOnTheBuiltInWorldReportsNoFailedFile) {
  for (const char *builtin : {"classic", "classic.kmm"}) {
    fs::remove("data/mod/modmaker.kmm");
    snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "%s", builtin);
    testing::internal::CaptureStderr();
    mm().openModMaker();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Unable to open mod"), std::string::npos) << builtin << "\n" << err;
    EXPECT_TRUE(fs::exists("data/mod/modmaker.kmm")) << builtin;
    EXPECT_STREQ(get_local_rules()->mod, "modmaker.kmm");
    mm().closeModMaker();
    EXPECT_STREQ(get_local_rules()->mod, builtin);
  }
}

// Closing while a replay plays starts no game, reloads no world and changes no rule:
// the local rules stay the working mod's.
TEST_F(ModMakerTest, ClosingDuringAReplayReloadsNothing) {
  mm().openModMaker();
  get_local_state()->replay_mode = 1;
  get_game_state()->match_frame = 40;
  mm().closeModMaker();
  EXPECT_EQ(get_game_state()->match_frame, 40);
  get_local_state()->replay_mode = 0;
  EXPECT_FALSE(mm().isModMakerOpen());
  EXPECT_STREQ(get_local_rules()->mod, "modmaker.kmm");
  EXPECT_EQ(mm().window().getParent(), nullptr);
}

TEST_F(ModMakerTest, OneClickOnTheCatcherCountsOneReleaseAfterASecondOpen) {
  mm().openModMaker();
  mm().openModMaker();  // only tabs and selections
  EXPECT_EQ(count_of(mm().catcher()._getMouseListeners(), editor_.get()), 1);
  EXPECT_EQ(count_of(mm().catcher()._getFocusListeners(), editor_.get()), 1);
  EXPECT_EQ(count_of(mm().window()._getKeyListeners(), editor_.get()), 1);
  gui_->run({button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 900, 600)});
  gui_->run({button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 900, 600)});
  EXPECT_TRUE(mm().catcher().isFocused());
  EXPECT_EQ(count_of(mm().catcher()._getMouseListeners(), editor_.get()), 1);
  EXPECT_EQ(count_of(mm().catcher()._getKeyListeners(), editor_.get()), 1);
  EXPECT_EQ(mm().releaseCount(), 1);
  // A right release anywhere and a left one on a field reset the count.
  gui_->run({button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 900, 600)});
  gui_->run({button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 900, 600)});
  EXPECT_EQ(mm().releaseCount(), -1);
}

TEST_F(ModMakerTest, EachRulesRowReachesTheWrittenGamerule) {
  mm().openModMaker();
  show_rules_page();
  enter_text(*mm().ruleField(RULE_FIELD_TURNFRAMES), "5,600,0");
  EXPECT_EQ(rule_line("turnframes"), "   turnframes 5,500,1");
  EXPECT_EQ(mm().ruleField(RULE_FIELD_TURNFRAMES)->getText(), "5,500,1");
  enter_text(*mm().ruleField(RULE_FIELD_GRAVITY_Z), "-3.333");
  EXPECT_EQ(rule_line("gravity"), "   gravity 0.00 0.00 -3.33");
  click(*mm().ruleBox(RULE_BOX_FRACTURE));
  click(*mm().ruleBox(RULE_BOX_DQ));
  if (mm().ruleBox(RULE_BOX_DISMEMBER)->isSelected()) click(*mm().ruleBox(RULE_BOX_DISMEMBER));
  EXPECT_EQ(rule_line("flags"), "   flags 9");
  EXPECT_EQ(rule_line("dismemberment"), "   dismemberment 0");
  enter_text(*mm().ruleField(RULE_FIELD_DQTIMEOUT), "30");
  EXPECT_EQ(rule_line("dqtimeout"), "   dqtimeout 30");
  click(*mm().dojoRadio(1));
  EXPECT_EQ(rule_line("dojotype"), "   dojotype 1");
  click(*mm().drawWinnerRadio(1));
  EXPECT_EQ(rule_line("drawwinner"), "   drawwinner 1");
  click(*mm().sumoRadio(1));
  EXPECT_EQ(rule_line("sumo"), "   sumo 1");
  enter_text(*mm().ruleField(RULE_FIELD_DOJOSIZE), "abc");
  EXPECT_EQ(rule_line("dojosize"), "   dojosize 0");
  // Instant DQ: the timeout is 0 whatever the field holds.
  click(*mm().ruleBox(RULE_BOX_INSTANT_DQ));
  EXPECT_EQ(rule_line("dqflag"), "   dqflag 1");
  EXPECT_EQ(rule_line("dqtimeout"), "   dqtimeout 0");
  EXPECT_EQ(mm().ruleField(RULE_FIELD_DQTIMEOUT)->getText(), "0");
  // The running game plays the edited rules.
  EXPECT_EQ(get_rules()->sumo, 1);
}

TEST_F(ModMakerTest, AHandWrittenModShowsBoundedValuesAndLosesExtraFlagBits) {
  ASSERT_TRUE(dir_.write_file("data/mod/odd.kmm",
                              "version 12\ngamerule\n   drawwinner 7\n   sumo 3\n   flags 66\n"
                              "   dojotype 4\n"));
  snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "odd.kmm");
  // Read as it is, without the opening's commit in between.
  ASSERT_EQ(open_mod("odd.kmm"), 0);
  EXPECT_EQ(get_mod_rules()->drawwinner, 7);
  // The reader keeps sumo within 0..1; a value beyond it can still reach the rules
  // from elsewhere (a script, a server) and shows bounded too.
  get_mod_rules()->sumo = 3;
  mm().showRules();
  EXPECT_FALSE(mm().dojoRadio(0)->isSelected());
  EXPECT_FALSE(mm().dojoRadio(1)->isSelected());
  EXPECT_TRUE(mm().drawWinnerRadio(2)->isSelected());
  EXPECT_TRUE(mm().sumoRadio(1)->isSelected());
  EXPECT_TRUE(mm().ruleBox(RULE_BOX_DISMEMBER)->isSelected());
  EXPECT_FALSE(mm().ruleBox(RULE_BOX_DQ)->isSelected());
  // The opening commits: only the page's switches are written.
  mm().openModMaker();
  EXPECT_EQ(rule_line("flags"), "   flags 2");
}

TEST_F(ModMakerTest, TheFieldProtocol) {
  mm().openModMaker();
  show_rules_page();
  TextInputField &field = *mm().ruleField(RULE_FIELD_MATCHFRAMES);
  const std::string before = file();
  click(field);
  EXPECT_EQ(field.getText(), "");
  EXPECT_EQ(has_text_focus(), 1);
  key(SDLK_RETURN);
  EXPECT_EQ(field.getText(), "700");
  EXPECT_EQ(file(), before);

  // "12abc" reads 12 (the writer turns no match length into 500, so use the
  // reaction time, whose 0 would show as 15).
  enter_text(*mm().ruleField(RULE_FIELD_DISTANCE), "12abc");
  EXPECT_EQ(rule_line("engagedistance"), "   engagedistance 12");
  enter_text(*mm().ruleField(RULE_FIELD_GRAVITY_X), "inf");
  EXPECT_EQ(rule_line("gravity").substr(0, 16), "   gravity 0.00 ");

  // Escape after typing drops the focus, which applies the text.
  TextInputField &height = *mm().ruleField(RULE_FIELD_HEIGHT);
  click(height);
  type("42");
  key(SDLK_ESCAPE);
  EXPECT_FALSE(height.isFocused());
  EXPECT_EQ(has_text_focus(), 0);
  EXPECT_EQ(rule_line("engageheight"), "   engageheight 42");
  EXPECT_EQ(height.getText(), "42");
}

// The catcher takes the camera keys and leaves the game its own (Escape and Alt+M
// close the editor); a field takes every key.
TEST_F(ModMakerTest, CameraKeysComeFromTheCatcherOnly) {
  mm().openModMaker();
  click(mm().catcher());
  EXPECT_TRUE(mm().catcher().isFocused());
  EXPECT_EQ(has_text_focus(), 0);
  gui_->run({key_event(SDL_KEYDOWN, SDLK_w), text_event("w")});
  EXPECT_EQ(camera_keys, CAMERA_KEY_W);
  EXPECT_EQ(mm().catcher().getText(), "");
  gui_->run({key_event(SDL_KEYDOWN, SDLK_w, KMOD_LSHIFT), text_event("W")});
  EXPECT_EQ(camera_keys, CAMERA_KEY_SHIFT_W);
  EXPECT_EQ(mm().catcher().getText(), "");
  gui_->run({key_event(SDL_KEYUP, SDLK_w, KMOD_LSHIFT)});
  EXPECT_EQ(camera_keys, 0);
  gui_->run({key_event(SDL_KEYDOWN, SDLK_LEFT)});
  EXPECT_EQ(camera_keys, CAMERA_KEY_A);
  gui_->run({key_event(SDL_KEYUP, SDLK_LEFT)});
  EXPECT_EQ(camera_keys, 0);

  show_rules_page();
  click(*mm().ruleField(0));
  gui_->run({key_event(SDL_KEYDOWN, SDLK_w), text_event("w")});
  EXPECT_EQ(camera_keys, 0);
  EXPECT_EQ(mm().ruleField(0)->getText(), "w");
  EXPECT_EQ(has_text_focus(), 1);
}

// Closing the editor while a field has the keys takes the field's edit, as leaving
// the field does, and gives the game its keys back.
TEST_F(ModMakerTest, ClosingTakesTheFocusedFieldsEdit) {
  mm().openModMaker();
  show_rules_page();
  click(*mm().ruleField(RULE_FIELD_HEIGHT));
  type("37");
  ASSERT_EQ(has_text_focus(), 1);
  mm().closeModMaker();
  EXPECT_FALSE(mm().isModMakerOpen());
  EXPECT_EQ(has_text_focus(), 0);
  EXPECT_EQ(rule_line("engageheight"), "   engageheight 37");
}

TEST_F(ModMakerTest, TheWindowButtons) {
  mm().openModMaker();
  for (int expected : {1, 2, 0}) {
    click(mm().nextPageBtn());
    for (int a = 0; a < MODMAKER_AREAS; a++) EXPECT_EQ(mm().area(a).isVisible(), a == expected);
  }
  click(mm().testBtn());
  EXPECT_EQ(mm().window().getCaption(), "");
  EXPECT_EQ(mm().window().getBaseColor().a, 0);
  EXPECT_FALSE(mm().catcher().isVisible());
  EXPECT_FALSE(mm().area(0).isVisible());
  EXPECT_FALSE(mm().nextPageBtn().isVisible());
  EXPECT_EQ(game_input_enabled, 1);
  EXPECT_NE(get_game_state()->ghost_mode, 0);
  game_input_enabled = 0;
  click(mm().testBtn());
  EXPECT_EQ(game_input_enabled, 1);
  EXPECT_FALSE(mm().area(0).isVisible());
  click(mm().editBtn());
  EXPECT_EQ(mm().window().getCaption(), "Mod Maker (Alt + M)");
  EXPECT_EQ(mm().window().getBaseColor(), gcn::Color(255, 255, 255, 200));
  EXPECT_TRUE(mm().catcher().isVisible());
  EXPECT_TRUE(mm().area(0).isVisible());
  EXPECT_TRUE(mm().nextPageBtn().isVisible());
  EXPECT_EQ(game_input_enabled, 0);
}

TEST_F(ModMakerTest, ExportWritesOnlyUnderTheExportFolderWithASafeName) {
  mm().openModMaker();
  ASSERT_FALSE(fs::exists("player exported mods"));
  mm().nameField().setText("kelm_arena");
  testing::internal::CaptureStderr();
  click(mm().exportBtn());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists("player exported mods/kelm_arena.kmm"));
  EXPECT_NE(err.find("Exported mod to: player exported mods/kelm_arena.kmm"), std::string::npos);
  for (const char *bad : {"../x", "a/b", "bad name", ".hidden", "..", "/abs"}) {
    mm().nameField().setText(bad);
    testing::internal::CaptureStderr();
    click(mm().exportBtn());
    const std::string e = testing::internal::GetCapturedStderr();
    EXPECT_NE(e.find("Unable to open player exported mods/"), std::string::npos) << bad;
  }
  EXPECT_FALSE(fs::exists("x.kmm"));
  EXPECT_FALSE(fs::exists("player exported mods/a"));
  EXPECT_EQ(std::distance(fs::directory_iterator("player exported mods"), fs::directory_iterator{}), 1);
  // Control characters leave the name before it is used.
  mm().nameField().setText("kelm\nko");
  testing::internal::CaptureStderr();
  click(mm().exportBtn());
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists("player exported mods/kelmko.kmm"));
  // An empty name exports as "Untitled".
  mm().nameField().setText("");
  testing::internal::CaptureStderr();
  click(mm().exportBtn());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(mm().nameField().getText(), "Untitled");
  EXPECT_TRUE(fs::exists("player exported mods/Untitled.kmm"));
}

TEST_F(ModMakerTest, TheConsoleShowsTheReadersMessagesAndACommitKeepsTheCamera) {
  ASSERT_TRUE(dir_.write_file("data/mod/static_arena.kmm",
                              "version 12\nenv_obj 1\n   shape box\nenv_obj_joint 1 1 5\n"));
  testing::internal::CaptureStderr();
  mm().openModMaker();
  testing::internal::GetCapturedStderr();
  const std::string text = mm().console().getText();
  EXPECT_NE(text.find("non defined obj"), std::string::npos) << text;
  EXPECT_GE(mm().console().getWidth(), mm().area(AREA_FIGHTER).getWidth());
  EXPECT_EQ(mm().console().getHeight(), mm().area(AREA_FIGHTER).getHeight() - 100);

  // The frame's camera follows the fighters; the editor's own angles and distance.
  update_camera_focus(get_game_state(), 0.0f);
  CameraState *cam = get_camera_state();
  cam->yaw = 123.0f;
  cam->pitch = 4.0f;
  cam->spare_angle = 5.0f;
  cam->distance = 6.5f;
  cam->height_offset = 0.75f;
  const CameraState before = *cam;
  mm().commitModMakerLocal();
  EXPECT_EQ(cam->yaw, before.yaw);
  EXPECT_EQ(cam->pitch, before.pitch);
  EXPECT_EQ(cam->spare_angle, before.spare_angle);
  EXPECT_EQ(cam->distance, before.distance);
  EXPECT_EQ(cam->height_offset, before.height_offset);
  EXPECT_EQ(cam->base_height, before.base_height);
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(cam->target[i], before.target[i]) << i;
}

TEST_F(ModMakerTest, AnOpenEditorDeletedByAVideoModeChangeGivesTheRulesBack) {
  mm().openModMaker();
  get_local_state()->editor_object = 3;
  editor_.reset();
  EXPECT_EQ(get_local_rules()->matchframes, 900);
  EXPECT_STREQ(get_local_rules()->mod, "static_arena.kmm");
  EXPECT_EQ(get_local_state()->editor_object, -1);
  EXPECT_EQ(get_local_state()->editor_joint, -1);
  EXPECT_EQ(gui_->top.getWidgetAt(10, 10), nullptr);
  // The rebuilt editor opens and closes again and again.
  editor_ = std::make_unique<ModMaker>(&gui_->top);
  for (int i = 0; i < 20; i++) {
    mm().openModMaker();
    mm().closeModMaker();
  }
  EXPECT_EQ(get_local_rules()->matchframes, 900);
  EXPECT_STREQ(get_local_rules()->mod, "static_arena.kmm");
  EXPECT_EQ(get_local_state()->editor_object, -1);
  EXPECT_EQ(get_local_state()->editor_joint, -1);
}

}  // namespace
