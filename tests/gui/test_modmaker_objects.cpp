// The mod editor's world pages without a window, driven by pushed SDL events over
// the GUI's logic step in a fresh game directory: the Objects page (selection,
// enabling, every value field, triggers, copy, paste and duplicate), the "Adv "
// page (the object's bounce to flags, the fighters' engage pose, the thresholds,
// the mod upgrade) and the Joint Objects page. Every edit is checked in
// data/mod/modmaker.kmm as the writer left it and in the pages refilled from the
// reread world.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/chat_lines.h"
#include "files/mod_reader.h"
#include "gui/modmaker/modmaker.h"
#include "gui/screens.h"
#include "gui_events.h"
#include "modmaker_fixture.h"
#include "options/guest_writes.h"
#include "sim/game_state.h"
#include "sim/placement.h"
#include "sim/rules.h"
#include "sim/step.h"
#include "sim/world_writes.h"
#include "support/match_env.h"
#include "support/match_runs.h"

namespace {

// Objects 1 and 2 differ in every parameter; 2 carries a trigger.
constexpr const char *WORLD_MOD =
    "#!/usr/bin/kelmorad\n"
    "version 12\n"
    "gamerule\n"
    "   matchframes 700\n"
    "env_obj 1\n"
    "   shape box\n"
    "   pos 1.50 0.00 0.50\n"
    "   sides 0.40 0.40 0.40\n"
    "   mass 1.0000\n"
    "   visible 1\n"
    "env_obj 2\n"
    "   shape sphere\n"
    "   pos 0.50 0.00 1.00\n"
    "   sides 0.30 0.00 0.00\n"
    "   mass 2.0000\n"
    "   color 1.0 0.0 0.0 1.0\n"
    "   rot 10.00 0.00 0.00\n"
    "   bounce 0.5\n"
    "   friction 3.0\n"
    "   trig_id 2\n"
    "   trig_mask 5\n"
    "   trig_action 3\n"
    "   trig_color 0.0 0.0 1.0 1.0\n"
    "   trig_sound 4\n"
    "env_obj 3\n"
    "   shape box\n"
    "   pos 2.00 1.00 0.50\n"
    "   visible 0\n"
    "   trig_id 1\n"
    "   trig_sound 6\n";

class ModMakerWorldTest : public ModMakerFixture {
 protected:
  void SetUp() override {
    ModMakerFixture::SetUp();
    get_local_rules()->numplayers = 2;  // as the game's own rules have it
    ASSERT_NO_FATAL_FAILURE(start_editor("kelm_world.kmm", WORLD_MOD));
  }

  // The block of a top-level statement ("env_obj 9"), its head line included, up
  // to the next top-level line; empty when the file has none.
  std::string block(const std::string &head) const {
    std::istringstream in(file());
    std::string line;
    std::string out;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] != ' ') inside = line == head || line.rfind(head + " ", 0) == 0;
      if (inside) out += line + "\n";
    }
    return out;
  }
  // The line of a block that starts with "   key ".
  std::string line_of(const std::string &head, const std::string &key) const {
    std::istringstream in(block(head));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("   " + key + " ", 0) == 0 || line == "   " + key) return line;
    }
    return "";
  }
  const EnvObjectDef &obj(int number) const { return get_world_def()->objects[number - 1]; }

  gcn::Widget &w(const std::string &id, const std::string &action, int nth = 0) {
    gcn::Widget *found = mm().placedWidget(id, action, nth);
    EXPECT_NE(found, nullptr) << id << " / " << action;
    return found ? *found : mm().window();
  }
  TextInputField &field(const std::string &id, const std::string &action, int nth = 0) {
    return dynamic_cast<TextInputField &>(w(id, action, nth));
  }
  TextInputField &param(int k) { return field("Param", std::to_string(k)); }
  TextInputField &adv(int k) { return field("Advance Text", std::to_string(k)); }
  TextInputField &joint_param(int k) { return field("Joint Param", std::to_string(k)); }
  bool ticked(const std::string &id, const std::string &action, int nth = 0) {
    auto *box = dynamic_cast<gcn::CheckBox *>(&w(id, action, nth));
    if (box) return box->isSelected();
    auto *radio = dynamic_cast<gcn::RadioButton *>(&w(id, action, nth));
    return radio && radio->isSelected();
  }

  // Focus the field (afresh: a field that keeps the focus after Enter would not be
  // emptied), type, press Enter.
  void enter(gcn::Widget &target, const std::string &text) {
    if (target.isFocused()) click(mm().catcher());
    click(target);
    gui_->run({text_event(text)});
    key(SDLK_RETURN);
  }
  // Focus the field, type and leave it (the scene catcher takes the focus).
  void leave(gcn::Widget &target, const std::string &text) {
    if (target.isFocused()) click(mm().catcher());
    click(target);
    gui_->run({text_event(text)});
    click(mm().catcher());
  }
  // Through the object number of the page on view.
  void select_object(int number) {
    const bool adv = mm().area(AREA_OBJECTS).getSelectedTabIndex() == TAB_ADVANCED;
    enter(field("Object", "Object", adv ? 1 : 0), std::to_string(number));
  }
  void tab(int t) { mm().area(AREA_OBJECTS).setSelectedTab(static_cast<unsigned int>(t)); }
};

// ---- layout ----

TEST_F(ModMakerWorldTest, ThePagesPlaceTheirWidgetsWhereTheTablesSay) {
  // "Enable" on the number's line, never over the number field.
  gcn::Widget &number = field("Object", "Object");
  EXPECT_GE(w("", "Enable").getX(), number.getX() + number.getWidth());
  EXPECT_EQ(w("", "Enable").getY(), 2);
  // Colour pairs 62 apart; "Visible" on the mass line at 175.
  for (int i = 1; i < 4; i++) EXPECT_EQ(param(9 + i).getX() - param(8 + i).getX(), 62);
  EXPECT_EQ(w("", "Visible").getX(), 175);
  EXPECT_EQ(w("", "Visible").getY(), param(13).getY() + 2);
  // Group buttons right-aligned 12 from the edge, 2 apart; masks under them.
  gcn::Widget &g8 = w("", "Id 3");
  EXPECT_EQ(g8.getX() + g8.getWidth(), 250 - 12);
  for (int i = 0; i < 3; i++) {
    gcn::Widget &a = w("", "Id " + std::to_string(i));
    gcn::Widget &b = w("", "Id " + std::to_string(i + 1));
    EXPECT_EQ(b.getX() - (a.getX() + a.getWidth()), 2);
    EXPECT_EQ(w("", "Mask", i).getX(), a.getX());
  }
  // Actions from x 5, 4 apart.
  EXPECT_EQ(w("0", "Act 0").getX(), 5);
  EXPECT_EQ(w("1", "Act 1").getX(), w("0", "Act 0").getX() + w("0", "Act 0").getWidth() + 4);
  // Copy Param at 6, Paste 12 after, Duplicate 13 after Paste.
  gcn::Widget &copy = w("0", "Copy 0");
  gcn::Widget &paste = w("1", "Copy 1");
  EXPECT_EQ(copy.getX(), 6);
  EXPECT_EQ(paste.getX(), 6 + copy.getWidth() + 12);
  EXPECT_EQ(w("3", "Copy 3").getX(), paste.getX() + paste.getWidth() + 13);
  EXPECT_EQ(static_cast<gcn::Button &>(copy).getCaption(), "Copy Param");
  // "Adv ": value fields at 120, flags at 5, 95, 165, the fighter pair, the
  // threshold fields at 150 and 90 wide, the upgrade button's colour.
  for (int k = 0; k < 3; k++) EXPECT_EQ(adv(k).getX(), 120);
  const int flag_x[3] = {5, 95, 165};
  for (int i = 0; i < 3; i++) EXPECT_EQ(w(std::to_string(i), "Flag").getX(), flag_x[i]);
  gcn::Widget &you = w("0", "Adv Rule");
  EXPECT_EQ(you.getX(), 115);
  EXPECT_EQ(w("1", "Adv Rule").getX(), you.getWidth() + 125);
  EXPECT_EQ(adv(15).getX(), 150);
  EXPECT_EQ(adv(17).getWidth(), 90);
  EXPECT_EQ(w("", "Upgrade Mod").getBaseColor(), gcn::Color(170, 170, 170, 170));
  // Joint objects: 30 x 15 buttons in two rows.
  for (int n = 0; n < 16; n++) {
    gcn::Widget &b = w(std::to_string(n), "Joint Object");
    EXPECT_EQ(b.getX(), 5 + 30 * (n % 8)) << n;
    EXPECT_EQ(b.getY(), 1 + 15 * (n / 8)) << n;
    EXPECT_EQ(b.getWidth(), 30);
    EXPECT_EQ(b.getHeight(), 15);
  }
  const int link_x[4] = {5, 65, 125, 185};
  for (int m = 0; m < 16; m++) EXPECT_EQ(w(std::to_string(m), "Connected Objects").getX(), link_x[m % 4]);
}

// ---- Objects page ----

// Positions are shown in the editor's frame, as the fighter pages show theirs: x
// less 1.0, y plus 0.1; a typed value is stored back out of it.
TEST_F(ModMakerWorldTest, EnablingAnObjectWritesTheDefaultsAndPositionsShiftByTheEditorFrame) {
  mm().openModMaker();
  select_object(9);
  EXPECT_EQ(mm().shownObject(), 8);
  EXPECT_FALSE(ticked("", "Enable"));
  click(w("", "Enable"));
  EXPECT_EQ(block("env_obj 9"),
            "env_obj 9\n"
            "   shape box\n"
            "   pos 1.00 -0.10 0.25\n"
            "   mass 0.1000\n"
            "   color 0.00000000 1.00000000 0.00000000 1.00000000\n"
            "   visible 1\n"
            "   rot 0.00 0.00 0.00\n"
            "   sides 0.50 0.50 0.50\n"
            "   force 0.00 0.00 0.00\n"
            "   flag 0\n"
            "   bounce 0.100000\n"
            "   friction 10000.00\n");
  EXPECT_EQ(get_local_state()->editor_object, 8);
  EXPECT_EQ(param(0).getText(), "0.00");
  EXPECT_EQ(param(1).getText(), "0.00");
  EXPECT_EQ(param(2).getText(), "0.25");
  enter(param(2), "1.5");
  EXPECT_EQ(line_of("env_obj 9", "pos"), "   pos 1.00 -0.10 1.50");
  leave(param(1), "-3");
  EXPECT_EQ(line_of("env_obj 9", "pos"), "   pos 1.00 -3.10 1.50");
  EXPECT_EQ(param(1).getText(), "-3.00");
  enter(param(0), "2");
  EXPECT_EQ(obj(9).pos[0], 3.0);
  EXPECT_EQ(param(0).getText(), "2.00");
}

TEST_F(ModMakerWorldTest, EachValueFieldStoresWhatItsRowSays) {
  mm().openModMaker();
  select_object(1);
  struct Case {
    int field;
    const char *typed;
    const char *key;    // the written line's key
    const char *line;   // the whole line afterwards
    const char *shown;  // the field afterwards
  };
  const Case cases[] = {
      {11, "999", "color", "   color 0.00000000 1.00000000 1.00000000 1.00000000", "255"},
      {12, "-51", "color", "   color 0.00000000 1.00000000 1.00000000 0.20000000", "51"},
      // Shown truncated: the float just under 12/255 shows 11.
      {9, "12.9", "color", "   color 0.04705882 1.00000000 1.00000000 0.20000000", "11"},
      {9, "99999999999", "color", "   color 1.00000000 1.00000000 1.00000000 0.20000000", "255"},
      {9, "-99999999999", "color", "   color 1.00000000 1.00000000 1.00000000 0.20000000", "255"},
      {6, "45", "rot", "   rot 45.00 0.00 0.00", "45.00"},
      {13, "0", "mass", "   mass 1.0000", "1.0000"},
      {13, "abc", "mass", "   mass 1.0000", "1.0000"},
      {13, "2.5", "mass", "   mass 2.5000", "2.5000"},
      {3, "-1", "sides", "   sides 0.40 0.40 0.40", "0.40"},
      {4, "0.8", "sides", "   sides 0.40 0.80 0.40", "0.80"},
      {0, "nan", "pos", "   pos 1.00 0.00 0.50", "0.00"},
  };
  for (const Case &c : cases) {
    enter(param(c.field), c.typed);
    EXPECT_EQ(line_of("env_obj 1", c.key), c.line) << c.field << " " << c.typed;
    EXPECT_EQ(param(c.field).getText(), c.shown) << c.field << " " << c.typed;
  }
  EXPECT_FLOAT_EQ(obj(1).color[0], 1.0f);

  // Trigger sound: |i| up to 7, anything else leaves it.
  select_object(2);
  enter(param(18), "-5");
  EXPECT_EQ(line_of("env_obj 2", "trig_sound"), "   trig_sound 5");
  enter(param(18), "11");
  EXPECT_EQ(line_of("env_obj 2", "trig_sound"), "   trig_sound 5");
  EXPECT_EQ(param(18).getText(), "5");
  // A sphere's radius never goes below 0.01; the scale shows at least that.
  enter(param(3), "0.004");
  EXPECT_NEAR(obj(2).sides[0], 0.01, 1e-7);
  EXPECT_EQ(line_of("env_obj 2", "sides"), "   sides 0.01 0.00 0.00");
  // Trigger colour all zero: the line goes.
  for (int k = 14; k < 18; k++) enter(param(k), "0");
  EXPECT_EQ(line_of("env_obj 2", "trig_color"), "");
  enter(param(16), "255");
  EXPECT_EQ(line_of("env_obj 2", "trig_color"), "   trig_color 0.00000000 0.00000000 1.00000000 0.00000000");
}

// A script scaled object 1; the player then types its mass on the Objects page. The
// page writes through the definitions' writer: the object is the player's again as
// it stood (the mark gone at the edit), so a later stop of the script puts nothing
// back over it, neither the mass nor the sides the player saw and saved.
TEST_F(ModMakerWorldTest, AnEditOfAnObjectAScriptScaledIsThePlayersAndNoStopUndoesIt) {
  kept_.keep(guest_write_hooks);
  guest_writes_reset();
  install_world_guest_marks();
  install_mod_guest_marks();
  mm().openModMaker();
  select_object(1);
  guest_call_begin();
  const double big[3] = {3, 3, 3};
  world_object_set_sides(0, big);
  guest_call_end();
  ASSERT_TRUE(guest_mark_live(obj(1).guest_mark));

  enter(param(13), "2.5");
  EXPECT_FALSE(guest_mark_live(obj(1).guest_mark));
  EXPECT_EQ(guest_writes_restore(), 0);
  EXPECT_EQ(obj(1).mass, 2.5);
  EXPECT_EQ(obj(1).sides[0], 3.0);
  EXPECT_EQ(line_of("env_obj 1", "mass"), "   mass 2.5000");
  EXPECT_EQ(line_of("env_obj 1", "sides"), "   sides 3.00 3.00 3.00");
  guest_writes_reset();
}

TEST_F(ModMakerWorldTest, TheWheelStepsHalfUnitsAndWholeColourSteps) {
  mm().openModMaker();
  select_object(1);
  notch(param(2), 1);
  EXPECT_EQ(line_of("env_obj 1", "pos"), "   pos 1.50 0.00 1.00");
  notch(param(10), -1);
  EXPECT_EQ(param(10).getText(), "254");
  notch(param(6), 1);
  EXPECT_EQ(line_of("env_obj 1", "rot"), "   rot 0.50 0.00 0.00");
  // A mass and a size step by half as well, and never to 0 or below.
  notch(param(13), -1);
  EXPECT_EQ(line_of("env_obj 1", "mass"), "   mass 0.5000");
  notch(param(13), -1);
  EXPECT_EQ(line_of("env_obj 1", "mass"), "   mass 0.5000");
}

TEST_F(ModMakerWorldTest, TheObjectNumberWrapsAndSelectingCommitsNothing) {
  mm().openModMaker();
  const std::string before = file();
  TextInputField &number = field("Object", "Object");
  enter(number, "-5");
  EXPECT_EQ(mm().shownObject(), 127);
  EXPECT_EQ(number.getText(), "128");
  EXPECT_EQ(field("Object", "Object", 1).getText(), "128");
  enter(number, "200");
  EXPECT_EQ(mm().shownObject(), 0);
  enter(number, "0");
  EXPECT_EQ(mm().shownObject(), 127);
  enter(number, "129");
  EXPECT_EQ(mm().shownObject(), 0);
  notch(number, -1);
  EXPECT_EQ(mm().shownObject(), 127);
  notch(number, 1);
  EXPECT_EQ(mm().shownObject(), 0);
  notch(number, 1);
  EXPECT_EQ(mm().shownObject(), 1);
  EXPECT_EQ(get_local_state()->editor_object, 1);
  enter(number, "kelm");
  EXPECT_EQ(mm().shownObject(), 127);
  EXPECT_EQ(get_local_state()->editor_object, -1);
  EXPECT_EQ(file(), before);
}

TEST_F(ModMakerWorldTest, ADisabledObjectsFieldsIgnoreFocusEnterAndTheWheel) {
  mm().openModMaker();
  select_object(5);
  const std::string before = file();
  TextInputField &z = param(2);
  click(z);
  EXPECT_EQ(z.getText(), "0.25");  // not emptied
  key(SDLK_RETURN);
  notch(z, 1);
  notch(z, -1);
  click(mm().catcher());
  tab(TAB_ADVANCED);
  click(adv(0));
  EXPECT_EQ(adv(0).getText(), "0.10");
  notch(adv(0), 1);
  key(SDLK_RETURN);
  click(mm().catcher());
  EXPECT_EQ(file(), before);
  EXPECT_FALSE(obj(5).defined);
  // Buttons but "Enable" are dead too.
  tab(TAB_OBJECTS);
  click(w("0", "Shape"));
  click(w("3", "Copy 3"));
  EXPECT_EQ(file(), before);
  EXPECT_EQ(mm().shownObject(), 4);
}

TEST_F(ModMakerWorldTest, TheTriggerBoxGovernsGroupMaskAndAction) {
  mm().openModMaker();
  select_object(1);
  const std::string untouched = file();
  // Clear box: a group click is taken back and nothing is written.
  click(w("", "Id 2"));
  EXPECT_FALSE(ticked("", "Id 2"));
  click(w("", "Mask", 1));
  EXPECT_FALSE(ticked("", "Mask", 1));
  EXPECT_EQ(file(), untouched);

  click(w("", "Enable Trigger"));
  EXPECT_TRUE(ticked("", "Id 0"));
  EXPECT_TRUE(ticked("0", "Act 0"));
  for (int i = 0; i < 4; i++) EXPECT_FALSE(ticked("", "Mask", i));
  EXPECT_EQ(line_of("env_obj 1", "trig_id"), "   trig_id 1");
  EXPECT_EQ(line_of("env_obj 1", "trig_mask"), "   trig_mask 0");
  EXPECT_EQ(line_of("env_obj 1", "trig_action"), "   trig_action 0");
  click(w("", "Id 2"));
  EXPECT_EQ(line_of("env_obj 1", "trig_id"), "   trig_id 4");
  click(w("", "Mask", 0));
  click(w("", "Mask", 3));
  EXPECT_EQ(line_of("env_obj 1", "trig_mask"), "   trig_mask 9");
  click(w("3", "Act 3"));
  EXPECT_EQ(line_of("env_obj 1", "trig_action"), "   trig_action 3");
  EXPECT_TRUE(ticked("3", "Act 3"));
  click(w("", "Enable Trigger"));
  EXPECT_EQ(line_of("env_obj 1", "trig_id"), "");
  EXPECT_FALSE(ticked("3", "Act 3"));
}

TEST_F(ModMakerWorldTest, AHandWrittenTriggerOutsideTheButtonsShowsOff) {
  ASSERT_TRUE(dir_.write_file("data/mod/kelm_odd.kmm",
                              "version 12\nenv_obj 1\n   trig_id 5\n   trig_mask 3\n   trig_action 9\n"
                              "env_obj 2\n   trig_id 2\n   trig_action 9\n"));
  snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "kelm_odd.kmm");
  mm().openModMaker();
  EXPECT_FALSE(ticked("", "Enable Trigger"));
  for (int i = 0; i < 4; i++) {
    EXPECT_FALSE(ticked("", "Id " + std::to_string(i)));
    EXPECT_FALSE(ticked(std::to_string(i), "Act " + std::to_string(i)));
    EXPECT_FALSE(ticked("", "Mask", i));
  }
  // A known group with an unknown action: the trigger is on, no action selected.
  select_object(2);
  EXPECT_TRUE(ticked("", "Enable Trigger"));
  EXPECT_TRUE(ticked("", "Id 1"));
  for (int i = 0; i < 4; i++) EXPECT_FALSE(ticked(std::to_string(i), "Act " + std::to_string(i)));
  // Ticking the box on object 1 starts a trigger afresh.
  select_object(1);
  click(w("", "Enable Trigger"));
  EXPECT_EQ(line_of("env_obj 1", "trig_id"), "   trig_id 1");
  EXPECT_EQ(line_of("env_obj 1", "trig_mask"), "   trig_mask 0");
}

TEST_F(ModMakerWorldTest, CopyPasteAndDuplicate) {
  mm().openModMaker();
  select_object(2);
  const std::string before = file();
  click(w("0", "Copy 0"));
  EXPECT_EQ(file(), before);
  EXPECT_EQ(mm().clipboard().mass, 2.0);
  EXPECT_EQ(mm().clipboard().trigger.trig_id, 2);
  EXPECT_EQ(mm().clipboard().trigger.trig_sound, 0);

  // Paste on 3: its parameters, its own place, visibility and sound.
  select_object(3);
  click(w("1", "Copy 1"));
  const EnvObjectDef &three = obj(3);
  EXPECT_EQ(three.shape, 0);
  EXPECT_EQ(three.mass, 2.0);
  EXPECT_EQ(three.trigger.trig_id, 2);
  EXPECT_EQ(three.trigger.trig_mask, 5);
  EXPECT_EQ(three.trigger.trig_action, 3);
  EXPECT_EQ(three.trigger.trig_sound, 6);
  EXPECT_EQ(three.visible, 0);
  EXPECT_EQ(line_of("env_obj 3", "pos"), "   pos 2.00 1.00 0.50");
  EXPECT_EQ(line_of("env_obj 3", "trig_color"), "   trig_color 0.00000000 0.00000000 1.00000000 1.00000000");
  EXPECT_EQ(line_of("env_obj 3", "friction"), "   friction 3.00");

  // 1, 2, 3 and 5 enabled: "Duplicate" on 2 fills 4 where 2 stands.
  select_object(5);
  click(w("", "Enable"));
  select_object(2);
  click(w("3", "Copy 3"));
  EXPECT_EQ(mm().shownObject(), 3);
  EXPECT_EQ(line_of("env_obj 4", "pos"), line_of("env_obj 2", "pos"));
  EXPECT_EQ(line_of("env_obj 4", "mass"), "   mass 2.0000");
  EXPECT_EQ(line_of("env_obj 4", "visible"), "   visible 1");
  EXPECT_EQ(line_of("env_obj 4", "trig_sound"), "   trig_sound 0");
  EXPECT_EQ(line_of("env_obj 4", "trig_id"), "   trig_id 2");
  EXPECT_EQ(line_of("env_obj 4", "trig_color"), "   trig_color 0.00000000 0.00000000 1.00000000 1.00000000");

  // All 128 in use: nothing happens.
  for (EnvObjectDef &o : get_world_def()->objects) o.defined = 1;
  mm().commitModMaker();
  const std::string full = file();
  click(w("3", "Copy 3"));
  EXPECT_EQ(file(), full);
  EXPECT_EQ(mm().shownObject(), 3);
}

TEST_F(ModMakerWorldTest, CopyObjectParamsCopiesExactlyTheParameters) {
  EnvObjectDef src{};
  EnvObjectDef dst{};
  src.defined = 1;
  DefinitionWriter::set(&src, src.pos, 0, 4.0);
  DefinitionWriter::set(&src, src.visible, 1);
  DefinitionWriter::set(&src, src.flag, 48);
  src.recv_quat[3] = 0.5;
  src.recv_angvel[1] = 2.0;
  DefinitionWriter::set(&src, src.sides, 2, 0.7);
  src.friction = 9.0;
  src.thrust_frames = 3;
  src.trigger = {8, 3, 2, 7, 1, 1, 1, 1, {0.1f, 0.2f, 0.3f, 0.4f}};
  copyObjectParams(&dst, &src);
  EXPECT_EQ(dst.defined, 0);
  EXPECT_EQ(dst.pos[0], 0.0);
  EXPECT_EQ(dst.visible, 0);
  EXPECT_EQ(dst.flag, 48);
  EXPECT_EQ(dst.recv_quat[3], 0.5);
  EXPECT_EQ(dst.recv_angvel[1], 2.0);
  EXPECT_EQ(dst.sides[2], 0.7);
  EXPECT_EQ(dst.friction, 9.0);
  EXPECT_EQ(dst.thrust_frames, 3);
  EXPECT_EQ(dst.trigger.trig_id, 8);
  EXPECT_EQ(dst.trigger.trig_mask, 3);
  EXPECT_EQ(dst.trigger.trig_action, 2);
  EXPECT_EQ(dst.trigger.trig_color[3], 0.4f);
  EXPECT_EQ(dst.trigger.trig_sound, 0);
  EXPECT_EQ(dst.trigger.sound_played, 0);
  EXPECT_EQ(dst.trigger.colour_set, 0);
  EXPECT_EQ(dst.trigger.colour_shown, 0);
}

// ---- "Adv " ----

TEST_F(ModMakerWorldTest, TheAdvancedObjectHalf) {
  mm().openModMaker();
  tab(TAB_ADVANCED);
  select_object(2);
  EXPECT_EQ(adv(0).getText(), "0.50");
  EXPECT_EQ(adv(1).getText(), "3.00");
  enter(adv(2), "-4");
  EXPECT_EQ(obj(2).thrust_frames, 0);
  EXPECT_EQ(adv(2).getText(), "0");
  enter(adv(3), "7");
  EXPECT_EQ(adv(3).getText(), "0.00");  // no thrust frames, no thrust shown
  notch(adv(2), -1);
  EXPECT_EQ(obj(2).thrust_frames, 0);
  notch(adv(2), 1);
  EXPECT_EQ(line_of("env_obj 2", "thrust"), "   thrust 1 0.00 0.00 0.00");
  enter(adv(3), "7");
  EXPECT_EQ(adv(3).getText(), "7.00");
  leave(adv(7), "-2.5");
  EXPECT_EQ(line_of("env_obj 2", "force"), "   force 0.00 -2.50 0.00");
  notch(adv(0), 1);
  EXPECT_EQ(line_of("env_obj 2", "bounce"), "   bounce 1.000000");

  // "Static" on flags holding 32: only the three boxes' bits stay.
  DefinitionWriter::set(&get_world_def()->objects[1], get_world_def()->objects[1].flag, 32 | 6);
  mm().commitModMaker();
  select_object(2);
  EXPECT_TRUE(ticked("0", "Flag"));
  click(w("0", "Flag"));
  click(w("1", "Flag"));
  EXPECT_EQ(line_of("env_obj 2", "flag"), "   flag 8");
  EXPECT_TRUE(ticked("1", "Flag"));
  EXPECT_FALSE(ticked("0", "Flag"));
}

TEST_F(ModMakerWorldTest, TheAdvancedRules) {
  mm().openModMaker();
  tab(TAB_ADVANCED);
  RuleSet *local = get_local_rules();
  local->engageplayerpos[1][0] = 2.5f;
  local->engageplayerrot[1][2] = 90;
  const std::string before = file();
  click(w("1", "Adv Rule"));
  EXPECT_EQ(adv(9).getText(), "2.50");
  EXPECT_EQ(adv(14).getText(), "90");
  EXPECT_EQ(file(), before);
  local->engageplayerpos[1][0] = 0.0f;
  local->engageplayerrot[1][2] = 0;

  // Fighter 1 at (2.5, 0, 0), fighter 0 where the rules had it.
  leave(adv(9), "2.5");
  const RuleSet *m = get_mod_rules();
  EXPECT_FLOAT_EQ(m->engageplayerpos[1][0], 2.5f);
  EXPECT_EQ(m->engage_explicit, 1);
  std::istringstream rules(block("gamerule"));
  std::string line;
  std::string engage;
  while (std::getline(rules, line)) {
    if (line.rfind("   engageplayerpos ", 0) == 0) engage = line;
  }
  std::istringstream values(engage.substr(19));
  int count = 0;
  for (std::string v; std::getline(values, v, ',');) count++;
  EXPECT_EQ(count, 6) << engage;
  EXPECT_EQ(adv(9).getText(), "2.50");

  enter(adv(12), "30.7");
  EXPECT_EQ(get_mod_rules()->engageplayerrot[1][0], 30);
  EXPECT_EQ(adv(12).getText(), "30");
  enter(adv(15), "55");
  EXPECT_EQ(line_of("gamerule", "dismemberthreshold"), "   dismemberthreshold 55");
  const std::string after = file();
  notch(adv(16), 1);
  EXPECT_EQ(file(), after);

  // Both fighters on one spot: no explicit placement.
  click(w("0", "Adv Rule"));
  for (int i = 0; i < 3; i++) {
    const float p = get_local_rules()->engageplayerpos[1][i];
    enter(adv(9 + i), std::to_string(p));
  }
  EXPECT_EQ(get_mod_rules()->engage_explicit, 0);
  EXPECT_EQ(line_of("gamerule", "engageplayerpos"), "   engageplayerpos ");
}

// The z of every "pos" line of the file's "player 1" block: 21 bodies, 20 joints.
std::vector<double> second_fighter_heights(const std::string &text) {
  std::istringstream in(text);
  std::string line;
  std::vector<double> z;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("player ", 0) == 0) inside = line == "player 1";
    const size_t at = line.find("pos ");
    if (!inside || at == std::string::npos || line.find_first_not_of(' ') != at) continue;
    double x = 0;
    double y = 0;
    double h = 0;
    if (sscanf(line.c_str() + at + 4, "%lf %lf %lf", &x, &y, &h) == 3) z.push_back(h);
  }
  return z;
}

TEST_F(ModMakerWorldTest, UpgradingAnOlderModLiftsTheSecondFighterOnce) {
  ASSERT_TRUE(dir_.write_file("data/mod/kelm_old.kmm",
                              "version 10\nplayer 1\nbody head\n   pos 1.00 2.00 3.00\n"
                              "joint neck\n   pos 1.00 2.00 2.50\n"));
  snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "kelm_old.kmm");
  mm().openModMaker();
  gcn::Widget &upgrade = w("", "Upgrade Mod");
  EXPECT_TRUE(upgrade.isVisible());
  const std::vector<double> before = second_fighter_heights(file());
  ASSERT_EQ(before.size(), static_cast<size_t>(NUM_BODIES + NUM_JOINTS));
  tab(TAB_ADVANCED);
  click(upgrade);
  EXPECT_FALSE(upgrade.isVisible());
  EXPECT_NE(file().find("\nversion 12\n"), std::string::npos);
  const std::vector<double> after = second_fighter_heights(file());
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); i++) EXPECT_NEAR(after[i], before[i] + 0.05, 0.0101) << i;
  // Reopened on the upgraded mod: hidden.
  mm().closeModMaker();
  snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "modmaker.kmm");
  mm().openModMaker();
  EXPECT_FALSE(upgrade.isVisible());
  EXPECT_EQ(second_fighter_heights(file()), after);
}

TEST_F(ModMakerWorldTest, ACurrentModNeverShowsTheUpgrade) {
  mm().openModMaker();
  EXPECT_FALSE(w("", "Upgrade Mod").isVisible());
}

// ---- Joint Objects ----

TEST_F(ModMakerWorldTest, JointObjectsHingeEnabledObjects) {
  mm().openModMaker();
  // Objects 1, 2 and 5 enabled; object 3 of the mod disabled.
  select_object(3);
  click(w("", "Enable"));
  select_object(5);
  click(w("", "Enable"));
  tab(TAB_JOINT_OBJECTS);

  const std::string before = file();
  click(w("2", "Joint Object"));
  EXPECT_EQ(mm().shownJointObject(), 2);
  EXPECT_EQ(file(), before);
  EXPECT_EQ(get_local_state()->editor_joint, -1);
  EXPECT_EQ(joint_param(0).getText(), "0.00");
  EXPECT_EQ(joint_param(1).getText(), "0.00");

  click(w("", "Enable Joint"));
  EXPECT_EQ(block("env_obj_joint 3").substr(0, 37), "env_obj_joint 3 1 2\n   pos 1.00 -0.10");
  EXPECT_EQ(line_of("env_obj_joint 3", "visible"), "   visible 1");
  EXPECT_TRUE(ticked("0", "Connected Objects"));
  EXPECT_TRUE(ticked("1", "Connected Objects"));
  EXPECT_EQ(get_local_state()->editor_joint, 2);

  click(w("4", "Connected Objects"));
  EXPECT_NE(file().find("env_obj_joint 3 2 5\n"), std::string::npos);
  EXPECT_FALSE(ticked("0", "Connected Objects"));
  EXPECT_TRUE(ticked("4", "Connected Objects"));
  const std::string linked = file();
  click(w("8", "Connected Objects"));  // object 9 is disabled
  EXPECT_FALSE(ticked("8", "Connected Objects"));
  click(w("1", "Connected Objects"));  // unticking keeps the links
  EXPECT_TRUE(ticked("1", "Connected Objects"));
  EXPECT_NE(file().find("env_obj_joint 3 2 5\n"), std::string::npos);
  EXPECT_EQ(line_of("env_obj_joint 3", "pos"), "   pos 1.00 -0.10 0.00");

  enter(joint_param(9), "1.5");
  EXPECT_EQ(line_of("env_obj_joint 3", "velocity"), "   velocity 1.50");
  notch(joint_param(9), -1);
  EXPECT_EQ(line_of("env_obj_joint 3", "velocity"), "   velocity 1.00");
  EXPECT_EQ(joint_param(9).getText(), "1.00");
  leave(joint_param(0), "0");
  leave(joint_param(1), "0");
  EXPECT_EQ(line_of("env_obj_joint 3", "pos"), "   pos 1.00 -0.10 0.00");
  leave(joint_param(0), "2");
  leave(joint_param(1), "0.5");
  EXPECT_EQ(line_of("env_obj_joint 3", "pos"), "   pos 3.00 0.40 0.00");
  EXPECT_EQ(joint_param(0).getText(), "2.00");
  EXPECT_EQ(joint_param(1).getText(), "0.50");
  enter(joint_param(8), "1.234");
  EXPECT_EQ(joint_param(8).getText(), "1.23");

  // A reversed range: written as typed, refused on reload with the reader's warning.
  enter(joint_param(6), "0.5");
  enter(joint_param(7), "2");
  EXPECT_EQ(joint_param(6).getText(), "0.00");
  EXPECT_EQ(joint_param(7).getText(), "0.00");
  EXPECT_NE(mm().console().getText().find("high stop < low stop"), std::string::npos) << mm().console().getText();

  // The zero-axis hinge rebuilds and plays.
  EXPECT_EQ(get_world_def()->env_joints[2].axis[0], 0.0f);
  for (int frame = 0; frame < 100; frame++) EXPECT_TRUE(step_world(frame));
  for (double v : body_positions()) ASSERT_TRUE(std::isfinite(v));

  // Disabling gives the defaults back.
  click(w("", "Enable Joint"));
  EXPECT_EQ(block("env_obj_joint 3"), "");
  // At (1.0, -0.1, 0): the editor's frame shows it as its origin.
  EXPECT_EQ(get_world_def()->env_joints[2].pos[0], 1.0f);
  EXPECT_EQ(get_world_def()->env_joints[2].pos[1], -0.1f);
  for (int k = 0; k < 10; k++) EXPECT_EQ(joint_param(k).getText(), "0.00") << k;
  EXPECT_FALSE(ticked("", "Joint Visible"));
  for (int m = 0; m < 16; m++) EXPECT_FALSE(ticked(std::to_string(m), "Connected Objects"));
}

TEST_F(ModMakerWorldTest, AJointObjectJoinsOnlyObjectsTheModMakes) {
  ASSERT_TRUE(dir_.write_file("data/mod/kelm_one.kmm",
                              "version 12\nenv_obj 1\n   pos 1.0 0.0 0.5\n"
                              "env_obj 17\n   pos 1.0 0.0 0.5\n"
                              "env_obj 2\n   pos 2.0 0.0 0.5\nenv_obj_joint 1 17 2\n"));
  snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "kelm_one.kmm");
  mm().openModMaker();
  tab(TAB_JOINT_OBJECTS);
  // A link beyond the sixteen boxes (object 17) ticks only the other box and stays
  // stored.
  EXPECT_EQ(get_world_def()->env_joints[0].obj_a, 16);
  for (int m = 0; m < 16; m++) EXPECT_EQ(ticked(std::to_string(m), "Connected Objects"), m == 1) << m;
  click(w("0", "Connected Objects"));
  EXPECT_NE(file().find("env_obj_joint 1 2 1\n"), std::string::npos);

  // Object 2 disabled: the joint that joined it is turned off, with one chat line,
  // rather than written for the reader to refuse.
  static std::vector<std::string> said;
  said.clear();
  chat_events.message_added = [](const uint16_t *text, int, int) { said.push_back(utf8_of(text)); };
  tab(TAB_OBJECTS);
  select_object(2);
  click(w("", "Enable"));
  EXPECT_FALSE(get_world_def()->env_joints[0].active);
  EXPECT_EQ(file().find("env_obj_joint"), std::string::npos);
  auto count = [](const char *part) {
    return std::count_if(said.begin(), said.end(), [part](const std::string &l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_EQ(count("Joint object 1 is off"), 1);
  // A second joint object enabled with one object a box can join: refused in one
  // line, nothing written.
  tab(TAB_JOINT_OBJECTS);
  click(w("1", "Joint Object"));
  click(w("", "Enable Joint"));
  EXPECT_FALSE(get_world_def()->env_joints[1].active);
  EXPECT_FALSE(ticked("", "Enable Joint"));
  chat_events.message_added = nullptr;
  EXPECT_EQ(count("make two on the Objects page"), 1);
  EXPECT_EQ(count("Environment object joint"), 0);
  EXPECT_EQ(file().find("env_obj_joint"), std::string::npos);
  EXPECT_EQ(mm().console().getText().find("Environment object joint"), std::string::npos)
      << mm().console().getText();
}

}  // namespace
