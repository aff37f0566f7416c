// The mod editor's fighter pages without a window: Body, Body II, Joint, the score
// pages, the Misc page, and picking and dragging in the scene with rays aimed
// through the editor's unprojection seam at the real ODE geoms of the rebuilt
// world. Every check reads back data/mod/modmaker.kmm; expected values come from
// the built-in definition tables.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/widgets/tab.hpp>
#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/mod_reader.h"
#include "gui/modmaker/modmaker.h"
#include "gui/screens.h"
#include "gui_events.h"
#include "modmaker_fixture.h"
#include "render/facade.h"
#include "render/render.h"
#include "render/window_state.h"
#include "scene/camera.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "support/match_env.h"

namespace {

// Two boxes and one joint between them. The file numbers objects from 1 while the definitions
// count from 0, so env_obj 1 is objects[0], and a newly made object takes index 2 and is written
// as env_obj 3.
constexpr const char *ARENA =
    "#!/usr/bin/kelmorad\n"
    "version 12\n"
    "gamerule\n"
    "   matchframes 700\n"
    "env_obj 1\n"
    "   shape box\n"
    "   pos 5.00 5.00 0.50\n"
    "   sides 0.40 0.40 0.40\n"
    "env_obj 2\n"
    "   shape box\n"
    "   pos 5.00 6.50 1.00\n"
    "   sides 0.30 0.30 0.30\n"
    "env_obj_joint 1 1 2\n"
    "   pos 5.00 5.75 0.75\n";

// The ray the next press casts: from `from` towards `to`.
double ray_from[3];
double ray_to[3];
// Stands in for the editor's unprojection and ignores the window coordinates. What a press hits
// therefore depends on ray_from and ray_to, which must be set before the press, while the pixel
// position still decides which widget gets it and how far a drag goes.
void aimed_ray(double near_point[3], double far_point[3], float, float) {
  for (int i = 0; i < 3; i++) {
    near_point[i] = ray_from[i];
    far_point[i] = ray_to[i];
  }
}
// Clock read by the editor through test_ticks. It stands still until a test advances it, so the
// time between two presses is exact.
unsigned int now_ms;
unsigned int test_ticks() { return now_ms; }
int warps;

// Opens the editor on ARENA for each test, with the ray, the clock and the pointer warps under the
// test's control. These hooks are globals that outlive the fixture, so whatever SetUp replaces,
// TearDown must put back.
class FighterPagesTest : public ModMakerFixture {
 protected:
  void SetUp() override {
    ModMakerFixture::SetUp();
    pointer_warp_observer = [](int, int) { warps++; };
    saved_unproject_ = modmaker_unproject;
    modmaker_unproject = aimed_ray;
    modmaker_ticks = test_ticks;
    now_ms = 10000;
    camera_drag = 0;
    warps = 0;
    // A fatal failure inside a helper returns from that helper alone. The macro also ends SetUp
    // here, so openModMaker() is not called on an editor that failed to start.
    ASSERT_NO_FATAL_FAILURE(start_editor("kelm_arena.kmm", ARENA));
    editor_->openModMaker();
  }
  void TearDown() override {
    modmaker_unproject = saved_unproject_;
    modmaker_ticks = SDL_GetTicks;
    // Reset here as well as by the second click in the wireframe test, so a test that stops
    // halfway does not leave wireframe on for the next one.
    render_view.wireframe = false;
    pointer_warp_observer = nullptr;
    ModMakerFixture::TearDown();
  }

  // The line of the working mod that starts with `key ` inside block `block`
  // ("body l_foot", "joint neck") under "player <fighter>"; "" when none.
  std::string part_line(int fighter, const std::string &block, const std::string &key) const {
    // file() is read again on each call, so the result reflects what the last commit wrote.
    std::istringstream in(file());
    std::string line;
    int player = -1;
    bool inside = false;
    while (std::getline(in, line)) {
      if (line.rfind("player ", 0) == 0) player = atoi(line.c_str() + 7);
      // The whole line has to match, and the next body or joint line that differs turns the flag
      // off again. A key is thus found in its own block and not in a later one.
      if (line.rfind("   body ", 0) == 0 || line.rfind("   joint ", 0) == 0) inside = line == "   " + block;
      // The six spaces and the blank after the key are part of the match, so a key cannot match a
      // longer one that merely starts with it. The returned line keeps its indent, which is why
      // expected strings begin with six spaces.
      if (player == fighter && inside && line.rfind("      " + key + " ", 0) == 0) return line;
    }
    return "";
  }
  bool has_line(const std::string &prefix) const { return !first_line(prefix).empty(); }

  // Focus the field (a field still focused from the last Enter is emptied as a
  // fresh focus would), type the text, press Enter.
  void enter_text(gcn::Widget &field, const std::string &text) {
    if (field.isFocused()) static_cast<TextInputField &>(field).setText("");
    click(field);
    gui_->run({text_event(text)});
    key(SDLK_RETURN);
  }
  // One notch over the field, which then loses the focus (Escape).
  void wheel(TextInputField &field, int direction) {
    notch(field, direction);
    key(SDLK_ESCAPE);
  }
  // Groups are reached by clicking the next-page button until the fighter area shows, then the tab
  // is set directly. The editor must already be open.
  void show_fighter_tab(int tab) {
    while (mm().currentPageGroup() != AREA_FIGHTER) click(mm().nextPageBtn());
    mm().area(AREA_FIGHTER).setSelectedTab(static_cast<unsigned>(tab));
  }
  void show_score_tab(int tab) {
    while (mm().currentPageGroup() != AREA_SCORE) click(mm().nextPageBtn());
    mm().area(AREA_SCORE).setSelectedTab(static_cast<unsigned>(tab));
  }
  // Formats as the position and size fields do, so a field's text can be compared with a float
  // from the definitions without a tolerance.
  static std::string f2(double v) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", v);
    return text;
  }

  void (*saved_unproject_)(double[3], double[3], float, float) = nullptr;
};

// ---- Body ----

TEST_F(FighterPagesTest, TheBodyPageShowsAndStoresThePartsValues) {
  show_fighter_tab(TAB_BODY);
  click(*mm().bodyButton(0, BODY_L_FOOT));
  const BodyDef &base = get_base_body_definitions()[BODY_L_FOOT];
  // Position X is shown relative to 1.0, so a stored 1.0 reads 0.00. Y and Z are shown as stored
  // for fighter 0.
  EXPECT_EQ(mm().bodyField(0)->getText(), f2(base.pos[0] - 1.0));
  EXPECT_EQ(mm().bodyField(1)->getText(), f2(base.pos[1]));
  EXPECT_EQ(mm().bodyField(2)->getText(), f2(base.pos[2]));
  EXPECT_EQ(get_local_state()->selected_body, BODY_L_FOOT);

  enter_text(*mm().bodyField(3), "45");
  // Sixteen characters cover the indent, the key, 45.00 and the blank after it. The two other
  // angles are left out of the comparison.
  EXPECT_EQ(part_line(0, "body l_foot", "rot").substr(0, 16), "      rot 45.00 ");
  EXPECT_EQ(mm().bodyField(3)->getText(), "45.00");
  const std::string sides = part_line(0, "body l_foot", "sides");
  // A negative side is refused and the line in the mod stays as it was.
  enter_text(*mm().bodyField(9), "-1");
  EXPECT_EQ(part_line(0, "body l_foot", "sides"), sides);
  enter_text(*mm().bodyField(12), "0.1234");
  EXPECT_EQ(part_line(0, "body l_foot", "density"), "      density 0.1234");
  // A typed non-number reads 0: position X then stores 1.0.
  enter_text(*mm().bodyField(0), "abc");
  EXPECT_FLOAT_EQ(get_world_def()->bodies[0][BODY_L_FOOT].pos[0], 1.0f);

  enter_text(*mm().bodyField(13), "5");
  enter_text(*mm().bodyField(14), "2");
  EXPECT_EQ(part_line(0, "body l_foot", "thrust").substr(0, 19), "      thrust 5 2.00");
  // Zero frames removes the whole thrust line, although a force of 2 had been entered, and the
  // stored frame count is 0 too.
  enter_text(*mm().bodyField(13), "0");
  EXPECT_EQ(part_line(0, "body l_foot", "thrust"), "");
  EXPECT_EQ(get_world_def()->bodies[0][BODY_L_FOOT].thrust[0], 0.0f);

  // One notch up on density: +0.5. On thrust frames: +1.
  wheel(*mm().bodyField(12), 1);
  // The step is added to the stored value: 0.1234 + 0.5 = 0.6234.
  EXPECT_EQ(part_line(0, "body l_foot", "density"), "      density 0.6234");
  wheel(*mm().bodyField(13), 1);
  EXPECT_EQ(mm().bodyField(13)->getText(), "1");
  // A typed count at either end of int steps without overflowing (UBSan).
  click(*mm().bodyField(13));
  gui_->run({text_event("99999999999")});
  wheel(*mm().bodyField(13), 1);
  // The typed number is beyond int, so it is held at 2147483647, and the notch up must leave it
  // there.
  EXPECT_EQ(mm().bodyField(13)->getText(), "2147483647");
  click(*mm().bodyField(13));
  gui_->run({text_event("-99999999999")});
  wheel(*mm().bodyField(13), -1);
  // At the other end a notch down from a huge negative count gives 0, the lowest frame count.
  EXPECT_EQ(mm().bodyField(13)->getText(), "0");
}

TEST_F(FighterPagesTest, ZizPositionsCarryTheHeightOffsetOnlyInOldMods) {
  struct Case {
    int version;
    float offset;
  };
  for (const Case c : {Case{10, 0.05f}, Case{12, 0.0f}}) {
    // The version is set directly in the local state, so the same arena serves both cases.
    // Selecting the fighter and the part afterwards fills the fields under that version.
    get_local_state()->mod_version = c.version;
    show_fighter_tab(TAB_BODY);
    click(*mm().playerRadio(0, 1));
    click(*mm().bodyButton(0, BODY_R_THIGH));
    // Copied before the edit, because the shown text is compared with the value that was stored at
    // the time.
    const float stored = get_world_def()->bodies[1][BODY_R_THIGH].pos[2];
    EXPECT_EQ(mm().bodyField(2)->getText(), f2(static_cast<double>(stored) + c.offset)) << c.version;
    mm().bodyField(2)->setText("");
    enter_text(*mm().bodyField(2), "2.00");
    // The offset added for display is taken off again on storing: a typed 2.00 stores 1.95 in
    // version 10 and 2.00 in version 12.
    EXPECT_NEAR(get_world_def()->bodies[1][BODY_R_THIGH].pos[2], 2.0f - c.offset, 1e-5) << c.version;
  }
}

// ---- Body II ----

TEST_F(FighterPagesTest, FlagsAreTheOrOfTheTickedBoxes) {
  show_fighter_tab(TAB_BODY_FLAGS);
  click(*mm().bodyButton(1, BODY_CHEST));
  click(*mm().bodyFlagBox(2));
  click(*mm().bodyFlagBox(4));
  // Each box adds its own bit, and 40 is 8 + 32 for the two ticked boxes.
  EXPECT_EQ(part_line(0, "body chest", "flag"), "      flag 40");
  for (int i = 0; i < 5; i++) EXPECT_EQ(mm().bodyFlagBox(i)->isSelected(), i == 2 || i == 4) << i;
  click(*mm().bodyFlagBox(1));  // "Weapon" brings the shield bit along
  // 46 is 40 + 6, so one click added two bits, 2 and 4, and kept the earlier ones. Box 0 must then
  // show ticked as well.
  EXPECT_EQ(part_line(0, "body chest", "flag"), "      flag 46");
  EXPECT_TRUE(mm().bodyFlagBox(0)->isSelected());
}

TEST_F(FighterPagesTest, BodyTriggersActOnlyWhileEnabled) {
  show_fighter_tab(TAB_BODY_FLAGS);
  click(*mm().bodyButton(1, BODY_HEAD));
  const TriggerDef &t = get_world_def()->bodies[0][BODY_HEAD].trigger;
  // With the trigger off, a click on a mask box must neither tick it nor reach the definition.
  click(*mm().bodyMask(0));
  EXPECT_FALSE(mm().bodyMask(0)->isSelected());
  EXPECT_EQ(t.trig_mask, 0);

  click(*mm().bodyTrigger());
  // Switching the trigger on starts it with id 1, which is the first group, and with the first
  // action.
  EXPECT_EQ(t.trig_id, 1);
  EXPECT_EQ(part_line(0, "body head", "trig_id"), "      trig_id 1");
  EXPECT_TRUE(mm().bodyGroup(0)->isSelected());
  EXPECT_TRUE(mm().bodyAction(0)->isSelected());
  click(*mm().bodyMask(0));
  click(*mm().bodyMask(2));
  // Mask boxes are bits counted from box 0: boxes 0 and 2 give 1 + 4 = 5.
  EXPECT_EQ(get_world_def()->bodies[0][BODY_HEAD].trigger.trig_mask, 5);
  click(*mm().bodyGroup(3));
  // The group is stored as a single bit, so group 3 becomes 1 << 3 = 8 and replaces the former 1.
  EXPECT_EQ(get_world_def()->bodies[0][BODY_HEAD].trigger.trig_id, 8);
  click(*mm().bodyAction(2));
  EXPECT_EQ(get_world_def()->bodies[0][BODY_HEAD].trigger.trig_action, 2);
  EXPECT_EQ(part_line(0, "body head", "trig_action"), "      trig_action 2");

  // A hand-written action past the radios selects none of them.
  get_world_def()->bodies[0][BODY_HEAD].trigger.trig_action = 7;
  // The definition was changed behind the page's back. Clicking the part's button again makes the
  // page reload its widgets from it.
  click(*mm().bodyButton(1, BODY_HEAD));
  for (int a = 0; a < 4; a++) EXPECT_FALSE(mm().bodyAction(a)->isSelected());
  // A trig_id outside 1, 2, 4, 8 shows the trigger off.
  get_world_def()->bodies[0][BODY_HEAD].trigger.trig_id = 3;
  click(*mm().bodyButton(1, BODY_HEAD));
  EXPECT_FALSE(mm().bodyTrigger()->isSelected());
}

TEST_F(FighterPagesTest, ColourSoundAndGripRefuseWhatTheyCannotStore) {
  show_fighter_tab(TAB_BODY_FLAGS);
  click(*mm().bodyButton(1, BODY_L_HAND));
  click(*mm().bodyTrigger());  // the mod carries trigger colours only for triggers
  EXPECT_TRUE(mm().gripLabel(0)->isVisible());
  EXPECT_TRUE(mm().bodyAdvField(4)->isVisible());
  enter_text(*mm().bodyAdvField(3), "255");
  // Colours are typed as 0 to 255 and stored as fractions, so 255 becomes 1.0.
  EXPECT_EQ(get_world_def()->bodies[0][BODY_L_HAND].trigger.trig_color[3], 1.0f);
  EXPECT_EQ(part_line(0, "body l_hand", "trig_color").substr(0, 16), "      trig_color");
  enter_text(*mm().bodyAdvField(3), "0");
  // Setting the component back to 0 takes the colour line out of the mod, although the trigger
  // itself is still on.
  EXPECT_EQ(part_line(0, "body l_hand", "trig_color"), "");

  const std::string sound = mm().bodyAdvField(7)->getText();
  enter_text(*mm().bodyAdvField(7), "9");
  // A refused sound number is replaced in the field by the text it showed before, so the page does
  // not display a value the mod lacks.
  EXPECT_EQ(mm().bodyAdvField(7)->getText(), sound);
  const float grip = get_world_def()->bodies[0][BODY_L_HAND].alt_sides[0];
  // A grip size of 0 is refused like the sound: the stored size stays and the field shows it
  // again.
  enter_text(*mm().bodyAdvField(4), "0");
  EXPECT_EQ(get_world_def()->bodies[0][BODY_L_HAND].alt_sides[0], grip);
  EXPECT_EQ(mm().bodyAdvField(4)->getText(), f2(grip));

  click(*mm().bodyButton(1, BODY_L_FOOT));
  // The grip label and field shown for the hand must disappear for a foot.
  EXPECT_FALSE(mm().gripLabel(0)->isVisible());
  EXPECT_FALSE(mm().bodyAdvField(4)->isVisible());
}

TEST_F(FighterPagesTest, TheFigureAndSelectorWorkOnEveryPageThatShowsThem) {
  show_fighter_tab(TAB_BODY_FLAGS);
  click(*mm().bodyButton(1, BODY_STOMACH));
  EXPECT_EQ(mm().shownBody(), BODY_STOMACH);
  mm().area(AREA_FIGHTER).setSelectedTab(static_cast<unsigned>(TAB_JOINT));
  click(*mm().playerRadio(2, 1));
  // The fighter was chosen on the Joint page, yet the selectors of all three pages must agree,
  // because the selection is shared between them.
  for (int page = 0; page < 3; page++) {
    EXPECT_TRUE(mm().playerRadio(page, 1)->isSelected()) << page;
    EXPECT_FALSE(mm().playerRadio(page, 0)->isSelected()) << page;
  }
  mm().area(AREA_FIGHTER).setSelectedTab(static_cast<unsigned>(TAB_BODY));
  click(*mm().bodyButton(0, BODY_HEAD));
  EXPECT_EQ(mm().shownBody(), BODY_HEAD);
  click(*mm().playerRadio(0, 0));
  // The same holds in the other direction: a choice on the Body page shows on Body II.
  EXPECT_TRUE(mm().playerRadio(1, 0)->isSelected());
}

// ---- Joint ----

TEST_F(FighterPagesTest, TheJointPageStoresZizsKnee) {
  show_fighter_tab(TAB_JOINT);
  click(*mm().playerRadio(2, 1));
  click(*mm().jointRadio(JOINT_L_KNEE));
  EXPECT_EQ(get_local_state()->selected_joint, JOINT_L_KNEE);
  JointDef *knee = &get_world_def()->joints[1][JOINT_L_KNEE];
  enter_text(*mm().jointField(0), "-0.25");
  // The pointer is taken again after the commit, so the check does not rely on the definitions
  // staying at the same address.
  knee = &get_world_def()->joints[1][JOINT_L_KNEE];
  // Joint X has the same shift of 1.0 as body X: a typed -0.25 is stored as 0.75.
  EXPECT_FLOAT_EQ(knee->pos[0], 0.75f);
  EXPECT_EQ(part_line(1, "joint l_knee", "pos").substr(0, 15), "      pos 0.75 ");
  const float radius = knee->radius;
  enter_text(*mm().jointField(9), "0");
  // A radius of 0 is refused and the old one stays.
  EXPECT_EQ(get_world_def()->joints[1][JOINT_L_KNEE].radius, radius);
  click(*mm().jointTrigger());  // the mod carries trigger colours only for triggers
  enter_text(*mm().jointField(12), "400");
  // Colours above 255 are not cut off: 400 is stored as 400 / 255, about 1.57.
  EXPECT_NEAR(get_world_def()->joints[1][JOINT_L_KNEE].trigger.trig_color[0], 400.0f / 255.0f, 1e-6);
  const std::string sound = mm().jointField(16)->getText();
  enter_text(*mm().jointField(16), "-2");
  EXPECT_EQ(mm().jointField(16)->getText(), sound);
  // Integers read their leading number.
  enter_text(*mm().jointField(11), "15abc");
  EXPECT_EQ(part_line(1, "joint l_knee", "dm_threshold"), "      dm_threshold 15");
  // Reading stops at the decimal point, so 2.9 gives 2 and is not rounded to 3.
  enter_text(*mm().jointField(11), "2.9");
  EXPECT_EQ(part_line(1, "joint l_knee", "dm_threshold"), "      dm_threshold 2");
}

TEST_F(FighterPagesTest, JointTriggersDoNotDependOnTheBodyTrigger) {
  show_fighter_tab(TAB_JOINT);
  click(*mm().jointRadio(JOINT_NECK));
  EXPECT_FALSE(mm().bodyTrigger()->isSelected());
  click(*mm().jointTrigger());
  click(*mm().jointMask(1));
  click(*mm().jointMask(3));
  const TriggerDef &t = get_world_def()->joints[0][JOINT_NECK].trigger;
  EXPECT_EQ(t.trig_id, 1);
  // Boxes 1 and 3 give 2 + 8 = 10. All of this happens while the body page's trigger is off.
  EXPECT_EQ(t.trig_mask, 10);
  click(*mm().jointAction(3));
  EXPECT_EQ(get_world_def()->joints[0][JOINT_NECK].trigger.trig_action, 3);
  EXPECT_EQ(part_line(0, "joint neck", "trig_mask"), "      trig_mask 10");
}

// ---- Scores ----

TEST_F(FighterPagesTest, ScoresShowFighterZeroAndWriteBoth) {
  show_fighter_tab(TAB_BODY);
  // Fighter 1 is selected first, so the checks below show that the score pages write both fighters
  // whatever the selection is.
  click(*mm().playerRadio(0, 1));
  show_score_tab(TAB_BODY_SCORE);
  click(*mm().scoreBodyButton(BODY_HEAD));
  EXPECT_EQ(mm().bodyScoreField(0)->getText(),
            std::to_string(get_base_body_definitions()[BODY_HEAD].point_hit));
  mm().area(AREA_SCORE).setSelectedTab(static_cast<unsigned>(TAB_JOINT_SCORE));
  click(*mm().scoreJointRadio(JOINT_NECK));
  EXPECT_EQ(mm().jointScoreField(0)->getText(),
            std::to_string(get_base_joint_definitions()[JOINT_NECK].point_hit));
  EXPECT_EQ(mm().jointScoreField(2)->getText(),
            std::to_string(get_base_joint_definitions()[JOINT_NECK].point_dm));

  enter_text(*mm().jointScoreField(0), "30");
  EXPECT_EQ(part_line(0, "joint neck", "point_hit"), "      point_hit 30");
  // One entry must appear in both fighters' blocks, so that a hit scores the same on either side.
  EXPECT_EQ(part_line(1, "joint neck", "point_hit"), "      point_hit 30");
  enter_text(*mm().jointScoreField(2), "abc");
  // A typed non-number counts as 0 here too, and the 0 is written out for both fighters.
  EXPECT_EQ(part_line(0, "joint neck", "point_dm"), "      point_dm 0");
  EXPECT_EQ(part_line(1, "joint neck", "point_dm"), "      point_dm 0");

  enter_text(*mm().jointScoreField(1), "3");
  // The threshold belongs to the game rules and not to a joint, hence the shallower indent.
  // Setting it also changes the score captions on both pages.
  EXPECT_TRUE(has_line("   pointthreshold 3"));
  EXPECT_EQ(mm().bodyScoreLabel()->getCaption(), "Points");
  EXPECT_EQ(mm().jointScoreLabel()->getCaption(), "Points");
}

// ---- Misc ----

TEST_F(FighterPagesTest, ResetsAndCopies) {
  WorldDef *def = get_world_def();
  // Written straight into the definition, so the reset has a difference to undo.
  def->bodies[1][BODY_HEAD].density = 9.0f;
  show_fighter_tab(TAB_MISC);
  click(*mm().miscButton(3));  // "Reset Ziz"
  // Fetched again after each button, as the joint test does after a commit.
  def = get_world_def();
  const BodyDef &base = get_base_body_definitions()[BODY_HEAD];
  EXPECT_EQ(def->bodies[1][BODY_HEAD].density, base.density);
  // Resetting fighter 1 must also leave its parts at the same height as fighter 0's.
  EXPECT_EQ(def->bodies[1][BODY_CHEST].pos[2], def->bodies[0][BODY_CHEST].pos[2]);

  // "Ziz" makes fighter 1 the standard.
  def->bodies[1][BODY_HEAD].density = 4.0f;
  click(*mm().miscButton(6));
  def = get_world_def();
  // The copy runs from fighter 1 to fighter 0, and the mod file must show the copied density as
  // well.
  EXPECT_EQ(def->bodies[0][BODY_HEAD].density, 4.0f);
  EXPECT_EQ(part_line(0, "body head", "density"), "      density 4.0000");

  click(*mm().miscButton(4));  // "Remove All Objects"
  EXPECT_FALSE(has_line("env_obj"));

  // Set in the local rules alone, so the reset is seen to clear them along with the mod's own
  // rules.
  get_local_rules()->engageplayerpos[1][0] = 2.0f;
  click(*mm().miscButton(0));  // "Reset Mod"
  EXPECT_EQ(get_mod_rules()->engageplayerpos[1][0], 0.0f);
  EXPECT_EQ(get_local_rules()->engageplayerpos[1][0], 0.0f);
  def = get_world_def();
  EXPECT_EQ(def->bodies[0][BODY_HEAD].density, base.density);
  EXPECT_EQ(def->bodies[1][BODY_HEAD].density, def->bodies[0][BODY_HEAD].density);
  EXPECT_EQ(def->bodies[1][BODY_HEAD].pos[2], def->bodies[0][BODY_HEAD].pos[2]);
}

TEST_F(FighterPagesTest, CameraWireframeAndTranslucency) {
  show_fighter_tab(TAB_MISC);
  click(*mm().miscButton(7));
  EXPECT_EQ(get_camera_state()->mode, 3);
  click(*mm().miscButton(8));
  EXPECT_EQ(get_camera_state()->mode, 0);
  click(*mm().wireframe());
  EXPECT_TRUE(render_view.wireframe);
  click(*mm().wireframe());
  EXPECT_FALSE(render_view.wireframe);

  const gcn::Color window = mm().window().getBaseColor();
  mm().translucency()->setValue(0.25);
  // The slider is set in code, so the action event that a user's drag would send is handed to the
  // editor by hand.
  mm().action(gcn::ActionEvent(mm().translucency(), "Translucent"));
  // The alpha is cut down to a whole number: 0.25 * 255 = 63.75 gives 63. The areas, pages and
  // tabs follow the slider, while the window keeps its colour.
  EXPECT_EQ(mm().area(AREA_FIGHTER).getBaseColor().a, 63);
  EXPECT_EQ(mm().page(PAGE_OBJECTS).getBaseColor().a, 63);
  EXPECT_EQ(mm().tabOf(PAGE_JOINT_SCORE)->getBaseColor().a, 63);
  EXPECT_EQ(mm().window().getBaseColor(), window);
}

TEST_F(FighterPagesTest, TheMessageIsOneLine) {
  show_fighter_tab(TAB_MISC);
  // A pasted line feed must not start a statement of its own.
  click(*mm().message());
  mm().message()->setText("Hello\nenv_obj 5");
  // Moving the focus away is what commits the message. No Enter is pressed.
  mm().nameField().requestFocus();
  // The line feed is dropped and the rest is joined on, so the second half stays inside the
  // message statement.
  EXPECT_TRUE(has_line("message Helloenv_obj 5"));
  EXPECT_FALSE(has_line("env_obj 5"));
  click(*mm().message());
  mm().message()->setText("");
  mm().nameField().requestFocus();
  // An empty message leaves no statement behind in the mod.
  EXPECT_FALSE(has_line("message"));
}

// ---- picking and dragging ----

class PickTest : public FighterPagesTest {
 protected:
  // A press at window point (x, y) with the ray from `from` through `at`.
  void press_at(const double from[3], const double at[3], int x = 400, int y = 300) {
    for (int i = 0; i < 3; i++) {
      ray_from[i] = from[i];
      // The ray runs on to ten times the distance from `from` to `at`, so it passes through the
      // target instead of ending at its centre.
      ray_to[i] = from[i] + (at[i] - from[i]) * 10.0;
    }
    // The motion event comes first so that the pointer is already at (x, y) when the button goes
    // down.
    gui_->run({motion_event(x, y), button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y)});
  }
  void release_at(int x = 400, int y = 300) {
    gui_->run({button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y)});
  }
  void drag_to(int x, int y) { gui_->run({motion_event(x, y)}); }
  // Copies the position, since ODE hands out a pointer to the geom's own data, which does not
  // outlast a rebuilt world.
  static void centre_of(dGeomID g, double out[3]) {
    const dReal *p = dGeomGetPosition(g);
    for (int i = 0; i < 3; i++) out[i] = p[i];
  }
};

TEST_F(PickTest, AJointInFrontOfItsPartOpensTheJointPage) {
  // A ray along +y on which the knee lies in front of every other joint and body
  // part of both fighters, found by trying points across the knee's box with ODE itself.
  dGeomID knee = get_player(0)->joint_geom[JOINT_L_KNEE];
  dReal box[6];
  // ODE orders the box as min x, max x, min y, max y, min z, max z.
  dGeomGetAABB(knee, box);
  dGeomID ray = get_pick_ray();
  double at[3] = {0, 0, 0};
  double from[3] = {0, 0, 0};
  bool found = false;
  for (int i = 1; i < 10 && !found; i++) {
    for (int k = 1; k < 10 && !found; k++) {
      // Tenths 1 to 9 keep the trial points inside the box and off its edges.
      at[0] = box[0] + (box[1] - box[0]) * i / 10.0;
      at[1] = (box[2] + box[3]) / 2;
      at[2] = box[4] + (box[5] - box[4]) * k / 10.0;
      from[0] = at[0];
      from[1] = at[1] - 5.0;
      from[2] = at[2];
      // The trial ray has the same start and the same +y direction as the ray that press_at()
      // casts later, so what is found here holds for the press.
      dGeomRaySet(ray, from[0], from[1], from[2], 0, 1, 0);
      dGeomRaySetLength(ray, 100);
      const double dk = collide_distance_sq(ray, knee, from[0], from[1], from[2]);
      // A distance that is not positive counts as a miss.
      bool in_front = dk > 0;
      for (int f = 0; f < 2; f++) {
        Player *p = get_player(f);
        for (int b = 0; b < NUM_BODIES + NUM_JOINTS && in_front; b++) {
          dGeomID g = b < NUM_BODIES ? p->geom[b] : p->joint_geom[b - NUM_BODIES];
          // The knee itself is given -1, which reads as a miss, so it is not taken to block
          // itself.
          const double db = g == knee ? -1 : collide_distance_sq(ray, g, from[0], from[1], from[2]);
          // A tie also rules the point out, because the pick would then depend on the order in
          // which geoms are tested.
          if (db > 0 && db <= dk) in_front = false;
        }
      }
      // Once this is true both loops stop before computing another point, so `from` and `at` still
      // hold the ray that worked.
      found = in_front;
    }
  }
  ASSERT_TRUE(found);
  press_at(from, at);
  EXPECT_EQ(mm().currentPageGroup(), AREA_FIGHTER);
  EXPECT_EQ(mm().area(AREA_FIGHTER).getSelectedTabIndex(), TAB_JOINT);
  EXPECT_EQ(mm().shownJoint(), JOINT_L_KNEE);
  EXPECT_TRUE(mm().jointRadio(JOINT_L_KNEE)->isSelected());
  EXPECT_TRUE(mm().scoreJointRadio(JOINT_L_KNEE)->isSelected());
  // The press on a joint sets camera_drag to 2 until the button is released.
  EXPECT_EQ(camera_drag, 2);
  release_at();
  EXPECT_EQ(camera_drag, 0);
}

TEST_F(PickTest, ANewSelectionDoesNotDragUntilPressedAgain) {
  double at[3];
  centre_of(get_player(0)->geom[BODY_HEAD], at);
  // Starting slightly above the head's centre tilts the ray down a little, but it still passes
  // through the centre.
  const double from[3] = {at[0], at[1] - 5.0, at[2] + 0.05};
  show_fighter_tab(TAB_BODY);
  // Another part is selected first, so that the press on the head really changes the selection.
  click(*mm().bodyButton(0, BODY_L_FOOT));
  press_at(from, at);
  ASSERT_EQ(mm().shownBody(), BODY_HEAD);
  // Returns a copy, so the starting position survives the edits made by the drag.
  auto pos = [] {
    const float *p = get_world_def()->bodies[0][BODY_HEAD].pos;
    return std::vector<float>(p, p + 3);
  };
  const std::vector<float> start = pos();
  drag_to(400, 250);
  EXPECT_EQ(pos(), start);
  release_at(400, 250);
  press_at(from, at);
  drag_to(400, 250);
  EXPECT_NE(pos(), start);
  // Of the two drags, just the one that moved the part warped the pointer back.
  EXPECT_EQ(warps, 1);
  release_at(400, 250);
}

TEST_F(PickTest, DraggingAnObjectFollowsTheCamerasFrame) {
  double at[3];
  centre_of(static_cast<EnvObject *>(world_table[0])->geom, at);
  const double from[3] = {at[0] + 5.0, at[1], at[2]};
  // Orbit angle 90, level view.
  CameraState *cam = get_camera_state();
  // The first press selects the box and the second one can drag it, as in the previous test.
  press_at(from, at);
  ASSERT_EQ(mm().shownObject(), 0);
  release_at();
  press_at(from, at);
  // Orbit angle 90 and a level view; each commit puts its own camera back.
  auto level = [cam] {
    cam->yaw = 90.0f;
    for (int i = 0; i < 3; i++) cam->target[i] = 0.0f;
    cam->eye[0] = 0.0f;
    cam->eye[1] = 5.0f;
    cam->eye[2] = 0.0f;
  };
  level();
  const double x0 = get_world_def()->objects[0].pos[0];
  const double y0 = get_world_def()->objects[0].pos[1];
  const double z0 = get_world_def()->objects[0].pos[2];
  drag_to(450, 300);
  // 50 pixels to the right are 0.5 units, or 0.01 per pixel. Seen from +y with a level view, right
  // on the screen is -x, so x falls and y stays.
  EXPECT_NEAR(get_world_def()->objects[0].pos[0], x0 - 0.5, 1e-9);
  EXPECT_NEAR(get_world_def()->objects[0].pos[1], y0, 1e-9);
  // The warp back to the anchor arrives as a step of no length: nothing is written.
  const std::string before = file();
  drag_to(400, 300);
  EXPECT_EQ(file(), before);
  // The commit after the first drag restored its own camera, so the level view has to be set again
  // before the next step.
  level();
  drag_to(400, 250);
  // Window y grows downwards, so going from 300 to 250 raises the box by 0.5.
  EXPECT_NEAR(get_world_def()->objects[0].pos[2], z0 + 0.5, 1e-6);
  // With the camera at its target no NaN reaches the definition.
  for (int i = 0; i < 3; i++) cam->eye[i] = cam->target[i];
  // With eye and target equal the view direction has length zero, and normalising it would divide
  // by zero.
  drag_to(430, 320);
  for (int i = 0; i < 3; i++) EXPECT_FALSE(std::isnan(get_world_def()->objects[0].pos[i]));
  release_at();
}

TEST_F(PickTest, ADoubleClickOnEmptySkyMakesAnObjectWithinTheWindow) {
  const double from[3] = {0.0, 0.0, 50.0};
  const double up[3] = {0.0, 0.0, 60.0};
  press_at(from, up);
  release_at();
  now_ms += 200;
  press_at(from, up);
  // Two presses 200 ms apart make one object. It takes index 2, since the arena fills 0 and 1.
  EXPECT_EQ(mm().shownObject(), 2);
  EXPECT_TRUE(get_world_def()->objects[2].defined);
  // The new object is placed 3 units along the ray from its near point: 50 + 3 = 53.
  EXPECT_NEAR(get_world_def()->objects[2].pos[2], 53.0, 1e-6);
  EXPECT_EQ(get_world_def()->objects[2].color[1], 1.0f);
  EXPECT_TRUE(has_line("env_obj 3"));
  release_at();

  // 301 ms later: no new object (a ray clear of the one just made).
  const double aside[3] = {0.0, 20.0, 50.0};
  const double aside_up[3] = {0.0, 20.0, 60.0};
  // The clock has not moved since the press that made the object, so the check below also fails if
  // that press counts as the first half of another double click.
  press_at(aside, aside_up);
  release_at();
  now_ms += 301;
  press_at(aside, aside_up);
  EXPECT_FALSE(get_world_def()->objects[3].defined);
  release_at();
}

TEST_F(PickTest, APressOnTheScorePagesPicksNothing) {
  show_score_tab(TAB_BODY_SCORE);
  double at[3];
  centre_of(get_player(0)->geom[BODY_HEAD], at);
  const double from[3] = {at[0], at[1] - 5.0, at[2]};
  // The ray goes through the head, so a pick would leave the score area and show in the page
  // group.
  press_at(from, at, 900, 600);
  EXPECT_EQ(mm().currentPageGroup(), AREA_SCORE);
  EXPECT_EQ(camera_drag, 0);
  EXPECT_EQ(mm().releaseCount(), -1);
  release_at(900, 600);
}

}  // namespace
