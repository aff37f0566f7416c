// The mod editor's picking and dragging of fighters and objects without a window,
// for the cases the main loop cannot set up exactly: rays aimed through the
// editor's unprojection seam at the real ODE geoms of the rebuilt world, the
// camera placed by hand, the double click on the editor's own clock. Every check
// reads the live definition and data/mod/modmaker.kmm.
#include <SDL.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "files/mod_reader.h"
#include "gui/modmaker/modmaker.h"
#include "gui/screens.h"
#include "gui_events.h"
#include "scene/camera.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "sim/world_writes.h"
#include "modmaker_fixture.h"
#include "support/match_env.h"

namespace {

// Fighter 1 with a head of its own (a "player" block gives each fighter its own
// table), a ball and a box away from the fighters.
constexpr const char *TWO_FIGHTERS =
    "#!/usr/bin/kelmorad\n"
    "version 12\n"
    "env_obj 1\n"
    "   shape sphere\n"
    "   pos 6.00 -6.00 0.50\n"
    "   sides 0.20 0.20 0.20\n"
    "env_obj 2\n"
    "   shape box\n"
    "   pos 6.00 6.00 0.50\n"
    "   sides 0.40 0.40 0.40\n"
    "player 1\n"
    "   body head\n"
    "      density 0.3000\n";

using Vec3 = std::array<double, 3>;

struct AimedRay {
  double from[3];
  double to[3];
};
AimedRay aim;
unsigned int clock_ms;

class FighterDragTest : public ModMakerFixture {
 protected:
  void SetUp() override {
    ModMakerFixture::SetUp();
    saved_unproject_ = modmaker_unproject;
    modmaker_unproject = [](double n[3], double f[3], float, float) {
      for (int i = 0; i < 3; i++) {
        n[i] = aim.from[i];
        f[i] = aim.to[i];
      }
    };
    modmaker_ticks = [] { return clock_ms; };
    clock_ms = 5000;
    start_editor("kelm_pair.kmm", TWO_FIGHTERS);
    editor_->openModMaker();
  }
  void TearDown() override {
    ModMakerFixture::TearDown();
    modmaker_unproject = saved_unproject_;
    modmaker_ticks = SDL_GetTicks;
  }

  // A left press on the scene at window point (x, y) whose ray runs from `from`
  // towards `towards`; its release; the pointer moved with the button held.
  void press(const double from[3], const double towards[3], int x = 900, int y = 400) {
    for (int i = 0; i < 3; i++) {
      aim.from[i] = from[i];
      aim.to[i] = towards[i];
    }
    gui_->run({motion_event(x, y), button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y)});
  }
  void release(int x = 900, int y = 400) { gui_->run({button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y)}); }
  void move_to(int x, int y) { gui_->run({motion_event(x, y)}); }
  // A press and release that pick, then the press a drag starts from.
  void pick_then_press(const double from[3], const double towards[3]) {
    press(from, towards);
    release();
    press(from, towards);
  }
  // The camera looking straight down at the origin from 5 units up.
  static void camera_from_above() {
    CameraState *cam = get_camera_state();
    cam->yaw = 0.0f;
    for (int i = 0; i < 3; i++) cam->target[i] = cam->eye[i] = 0.0f;
    cam->eye[2] = 5.0f;
  }
  static Vec3 centre(dGeomID g) {
    const dReal *p = dGeomGetPosition(g);
    return {p[0], p[1], p[2]};
  }
  static Vec3 pos_of(const float *p) { return {p[0], p[1], p[2]}; }
  static Vec3 pos_of(const double *p) { return {p[0], p[1], p[2]}; }
  // Points 5 units above and 5 below p: a ray straight down onto it.
  static void above_and_below(const Vec3 &p, double from[3], double to[3]) {
    for (int i = 0; i < 3; i++) from[i] = to[i] = p[i];
    from[2] += 5.0;
    to[2] -= 5.0;
  }
  void (*saved_unproject_)(double[3], double[3], float, float) = nullptr;
};

// A body part and an object met at the same distance: the body part keeps the
// pick (strict comparisons, fighters first); an object a hair larger wins.
TEST_F(FighterDragTest, AnObjectAtTheSameDistanceLeavesThePickToTheBodyPart) {
  dGeomID head = get_player(0)->geom[BODY_HEAD];
  ASSERT_EQ(dGeomGetClass(head), dSphereClass);
  dGeomID ball = static_cast<EnvObject *>(world_table[0])->geom;
  ASSERT_EQ(dGeomGetClass(ball), dSphereClass);
  const Vec3 at = centre(head);
  dGeomSetPosition(ball, at[0], at[1], at[2]);
  double from[3];
  double to[3];
  above_and_below(at, from, to);
  for (const double extra : {0.0, 0.01}) {
    dGeomSphereSetRadius(ball, dGeomSphereGetRadius(head) + extra);
    press(from, to);
    release();
    if (extra == 0.0) {
      EXPECT_EQ(mm().currentPageGroup(), AREA_FIGHTER);
      EXPECT_EQ(mm().shownBody(), BODY_HEAD);
      EXPECT_EQ(get_local_state()->editor_object, -1);
    } else {
      EXPECT_EQ(mm().currentPageGroup(), AREA_OBJECTS);
      EXPECT_EQ(get_local_state()->editor_object, 0);
    }
  }
}

// A press on a focused "Joint Param" field picks nothing and breaks the double
// click that a press on empty sky would have completed.
TEST_F(FighterDragTest, APressOnAFocusedJointParamFieldBreaksADoubleClick) {
  mm().area(AREA_OBJECTS).setSelectedTab(static_cast<unsigned>(TAB_JOINT_OBJECTS));
  gcn::Widget *field = mm().placedWidget("Joint Param", "0");
  ASSERT_NE(field, nullptr);
  const double sky[3] = {0.0, 0.0, 50.0};
  const double up[3] = {0.0, 0.0, 60.0};
  press(sky, up);
  release();
  EXPECT_EQ(mm().releaseCount(), 1);
  field->requestFocus();
  int x = 0;
  int y = 0;
  field->getAbsolutePosition(x, y);
  clock_ms += 100;
  gui_->run({motion_event(x + 5, y + 5), button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x + 5, y + 5)});
  EXPECT_EQ(mm().releaseCount(), -1);
  EXPECT_EQ(mm().currentPageGroup(), AREA_OBJECTS);
  gui_->run({button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x + 5, y + 5)});
  clock_ms += 100;
  press(sky, up);
  release();
  for (int n = 2; n < MAX_ENV_OBJECTS; n++) EXPECT_FALSE(get_world_def()->objects[n].defined) << n;
}

// Looking straight down, vertical pointer motion moves the dragged item in x and y
// alike and not in height.
TEST_F(FighterDragTest, LookingStraightDownVerticalMotionMovesAlongTheGround) {
  double from[3];
  double to[3];
  above_and_below(centre(static_cast<EnvObject *>(world_table[1])->geom), from, to);
  pick_then_press(from, to);
  ASSERT_EQ(mm().shownObject(), 1);
  const Vec3 before = pos_of(get_world_def()->objects[1].pos);
  camera_from_above();
  move_to(900, 350);
  const Vec3 after = pos_of(get_world_def()->objects[1].pos);
  release(900, 350);
  EXPECT_NEAR(after[0] - before[0], -0.5, 1e-9);
  EXPECT_NEAR(after[1] - before[1], -0.5, 1e-9);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_NE(file().find("env_obj 2\n   shape box\n   pos 5.50 5.50 0.50\n"), std::string::npos);
}

// With "Body II" the selected tab a picked body part stays where it is.
TEST_F(FighterDragTest, OnBodyIINothingMoves) {
  mm().area(AREA_FIGHTER).setSelectedTab(static_cast<unsigned>(TAB_BODY_FLAGS));
  double from[3];
  double to[3];
  above_and_below(centre(get_player(0)->geom[BODY_HEAD]), from, to);
  pick_then_press(from, to);
  ASSERT_EQ(mm().shownBody(), BODY_HEAD);
  ASSERT_EQ(mm().area(AREA_FIGHTER).getSelectedTabIndex(), TAB_BODY_FLAGS);
  const Vec3 before = pos_of(get_world_def()->bodies[0][BODY_HEAD].pos);
  const std::string written = file();
  move_to(950, 360);
  release(950, 360);
  EXPECT_EQ(pos_of(get_world_def()->bodies[0][BODY_HEAD].pos), before);
  EXPECT_EQ(file(), written);
}

// The double click makes the lowest free slot an object; with every slot taken it
// makes nothing.
TEST_F(FighterDragTest, TheDoubleClickFillsTheLowestFreeSlotAndNothingWhenFull) {
  WorldDef *def = get_world_def();
  def->objects[3].defined = 1;  // objects 1, 2 and 4
  DefinitionWriter::set(&def->objects[3], def->objects[3].pos, 0, -6.0);
  mm().commitModMakerLocal();
  const double from[3] = {0.0, 3.0, 40.0};
  const double towards[3] = {0.0, 3.0, 41.0};
  press(from, towards);
  release();
  clock_ms += 200;
  press(from, towards);
  release();
  const EnvObjectDef &made = get_world_def()->objects[2];
  EXPECT_TRUE(made.defined);
  EXPECT_EQ(made.shape, SHAPE_BOX);
  EXPECT_EQ(pos_of(made.sides), (Vec3{0.5, 0.5, 0.5}));
  EXPECT_EQ(made.color[1], 1.0f);
  EXPECT_EQ(made.color[0], 0.0f);
  EXPECT_NEAR(made.pos[2], 43.0, 1e-6);
  EXPECT_NE(file().find("env_obj 3\n"), std::string::npos);

  def = get_world_def();
  for (int n = 0; n < MAX_ENV_OBJECTS; n++) {
    if (def->objects[n].defined) continue;
    def->objects[n].defined = 1;
    const double at[3] = {10.0 + n, -20.0, def->objects[n].pos[2]};
    DefinitionWriter::set(&def->objects[n], def->objects[n].pos, at);
  }
  mm().commitModMakerLocal();
  const std::string full = file();
  const double aside[3] = {0.0, -3.0, 40.0};
  const double aside_up[3] = {0.0, -3.0, 41.0};
  clock_ms += 1000;
  press(aside, aside_up);
  release();
  clock_ms += 200;
  press(aside, aside_up);
  EXPECT_EQ(mm().releaseCount(), -1);
  release();
  EXPECT_EQ(file(), full);
}

// "Ziz" on "Set a player mod as standard" gives fighter 0 fighter 1's shape, but
// fighter 0 keeps its trigger sound and colour, its points and its joint triggers.
TEST_F(FighterDragTest, MakingZizTheStandardKeepsYoursTriggersAndPoints) {
  WorldDef *def = get_world_def();
  ASSERT_NE(def->bodies[0], def->bodies[1]);
  BodyDef &you = def->bodies[0][BODY_HEAD];
  BodyDef &ziz = def->bodies[1][BODY_HEAD];
  // Trigger sounds and colours are written only for triggers with a colour set.
  for (BodyDef *d : {&you, &ziz}) {
    d->trigger.trig_id = 1;
    d->trigger.colour_set = 1;
  }
  you.trigger.trig_sound = 3;
  you.trigger.trig_color[0] = 0.5f;
  you.point_hit = 11;
  ziz.trigger.trig_sound = 6;
  ziz.trigger.trig_color[0] = 0.25f;
  ziz.point_hit = 22;
  ziz.flag = 8;
  def->joints[0][JOINT_NECK].trigger.trig_id = 2;
  def->joints[0][JOINT_NECK].point_dm = 7;
  def->joints[1][JOINT_NECK].trigger.trig_id = 4;
  def->joints[1][JOINT_NECK].point_dm = 9;
  def->joints[1][JOINT_NECK].strength = 123.0f;
  while (mm().currentPageGroup() != AREA_FIGHTER) click(mm().nextPageBtn());
  mm().area(AREA_FIGHTER).setSelectedTab(static_cast<unsigned>(TAB_MISC));
  click(*mm().miscButton(6));
  def = get_world_def();
  const BodyDef &head = def->bodies[0][BODY_HEAD];
  EXPECT_FLOAT_EQ(head.density, 0.3f);
  EXPECT_EQ(head.flag, 8);
  EXPECT_EQ(head.trigger.trig_sound, 3);
  EXPECT_FLOAT_EQ(head.trigger.trig_color[0], 0.5f);
  EXPECT_EQ(head.point_hit, 11);
  EXPECT_FLOAT_EQ(def->joints[0][JOINT_NECK].strength, 123.0f);
  EXPECT_EQ(def->joints[0][JOINT_NECK].trigger.trig_id, 2);
  EXPECT_EQ(def->joints[0][JOINT_NECK].point_dm, 7);
  // Fighter 1 is as it was.
  EXPECT_EQ(def->bodies[1][BODY_HEAD].trigger.trig_sound, 6);
  EXPECT_EQ(def->bodies[1][BODY_HEAD].point_hit, 22);
}

// "Reset Mod": both rule records at the offline preset with no engage placement,
// the Rules page showing them, and fighter 1 a copy of fighter 0.
TEST_F(FighterDragTest, ResetModPutsBothRuleRecordsAtThePresetAndShowsThem) {
  RuleSet expected = *get_local_rules();
  apply_rule_preset(0, &expected);
  for (RuleSet *r : {get_local_rules(), get_mod_rules()}) {
    r->matchframes = expected.matchframes + 123;
    r->dojosize = expected.dojosize + 7;
    // Fighter 0's start pose is also on the "Adv " page, which the commit gathers.
    r->engageplayerpos[0][0] = 0.25f;
    r->engageplayerpos[1][2] = 0.5f;
    r->engageplayerrot[0][1] = 30;
  }
  BodyDef *chest = &get_world_def()->bodies[1][BODY_CHEST];
  DefinitionWriter::set(chest, chest->sides, 0, 0.9f);
  while (mm().currentPageGroup() != AREA_FIGHTER) click(mm().nextPageBtn());
  mm().area(AREA_FIGHTER).setSelectedTab(static_cast<unsigned>(TAB_MISC));
  click(*mm().miscButton(0));
  for (const RuleSet *r : {get_local_rules(), get_mod_rules()}) {
    EXPECT_EQ(r->matchframes, expected.matchframes);
    EXPECT_EQ(r->dojosize, expected.dojosize);
    EXPECT_EQ(r->engageplayerpos[0][0], 0.0f);
    EXPECT_EQ(r->engageplayerpos[1][2], 0.0f);
    EXPECT_EQ(r->engageplayerrot[0][1], 0);
  }
  EXPECT_EQ(mm().ruleField(RULE_FIELD_MATCHFRAMES)->getText(), std::to_string(expected.matchframes));
  EXPECT_EQ(mm().ruleField(RULE_FIELD_DOJOSIZE)->getText(), std::to_string(expected.dojosize));
  EXPECT_EQ(static_cast<TextInputField *>(mm().placedWidget("Advance Text", "13"))->getText(), "0");
  const WorldDef *def = get_world_def();
  ASSERT_NE(def->bodies[0], def->bodies[1]);
  for (int part = 0; part < NUM_BODIES; part++) {
    const BodyDef &you = def->bodies[0][part];
    const BodyDef &ziz = def->bodies[1][part];
    EXPECT_EQ(pos_of(ziz.sides), pos_of(you.sides)) << part;
    EXPECT_EQ(pos_of(ziz.pos), pos_of(you.pos)) << part;
    EXPECT_EQ(ziz.density, you.density) << part;
  }
  EXPECT_EQ(def->bodies[1][BODY_CHEST].sides[0], get_base_body_definitions()[BODY_CHEST].sides[0]);
}

}  // namespace
