// Environment and floor drawing: the dojo outline, the disqualification rings, the
// blood drops' colours and the environment-joint markers.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <vector>

#include "scene/environment_draw.h"
#include "scene/scene.h"
#include "scene/scene_test_env.h"
#include "sim/blood.h"
#include "sim/colour.h"
#include "sim/env_objects.h"
#include "sim/ground_impacts.h"
#include "sim/rules.h"
#include "sim/world_writes.h"

namespace {

// Checks the drawing of the dojo outline, disqualification rings, blood drops and joint markers by
// reading the draw calls they issue. Each test puts values into the rules, fighters or world
// definition, calls one draw function and compares the entries of recorded_calls, which hold slot,
// position, size and colour. That list is shared and grows with each draw, so it has to be cleared
// before every case or index 0 would still be the previous case's call.
class EnvironmentDrawTest : public SceneDrawTest {};

TEST_F(EnvironmentDrawTest, DojoIsASquareARingOrNothing) {
  struct Case {
    int type;
    Slot slot;
    int calls;
  };
  RuleSet *rules = get_rules();
  // The size is in hundredths: 450 gives the square's side of 4.5, and for the ring an outer
  // radius of 4.5 with the inner one 0.1 less.
  rules->dojosize = 450;
  const float text[3] = {get_colour(text_colour_row)[0], get_colour(text_colour_row)[1],
                         get_colour(text_colour_row)[2]};
  // Types other than 0 and 1 draw nothing, on both sides of the valid range; the slot in those two
  // rows is filler that is not compared.
  for (const Case &c : {Case{0, Slot::GroundSquare, 1}, Case{1, Slot::Disk3d, 1},
                        Case{2, Slot::Disk3d, 0}, Case{-1, Slot::Disk3d, 0}}) {
    rules->dojotype = c.type;
    recorded_calls.clear();
    draw_dojo(rules);
    ASSERT_EQ(static_cast<int>(recorded_calls.size()), c.calls) << c.type;
    // With no call recorded there is no element 0 to look at.
    if (c.calls == 0) continue;
    const Call &d = recorded_calls[0];
    EXPECT_EQ(d.slot, c.slot);
    const double centre[3] = {1.0, -0.1, 0.01};
    EXPECT_TRUE(near_point(d.pos, centre, 1e-6));
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(d.colour[i], text[i]);
    if (c.type == 0) {
      EXPECT_FLOAT_EQ(d.side, 4.5f);
    } else {
      EXPECT_EQ(d.slices, 32);
      EXPECT_FLOAT_EQ(d.inner, 4.4f);
      EXPECT_FLOAT_EQ(d.outer, 4.5f);
    }
  }
}

TEST_F(EnvironmentDrawTest, DisqualificationRingsGrowAndFadeOrCountDown) {
  RuleSet *rules = get_rules();
  gs->match_frame = 40;
  struct Case {
    int dqtimeout;
    int contact_frames, contact_last;
    float fade;
    int impact_frame;
    int rings;
    float inner, outer, alpha;
  };
  // A fading ring has radii 30 and 40 times (1 - fade/100) and alpha (fade/100) cubed: 99 gives
  // 0.3, 0.4 and 0.970299, 50 gives 15, 20 and 0.125. The count-down ring keeps radii 0.3 and 0.4,
  // and its alpha is contact frames over dqtimeout, so 5 of 10 gives 0.5 and 20 of 10 stops at 1.
  const Case cases[] = {
      {0, 0, 0, 0.0f, 40, 0, 0, 0, 0},               // no fade: nothing
      {0, 0, 0, 99.0f, 12, 1, 0.3f, 0.4f, 0.970299f},  // just set
      {0, 0, 0, 50.0f, 12, 1, 15.0f, 20.0f, 0.125f},   // grown and faded
      {0, 0, 0, 100.0f, 40, 1, 0.0f, 0.0f, 1.0f},      // held on its own frame
      {0, 0, 0, 100.0f, 39, 0, 0, 0, 0},               // held, another frame
      {10, 5, 40, 0.0f, 40, 1, 0.3f, 0.4f, 0.5f},      // counting down
      {10, 20, 40, 0.0f, 40, 1, 0.3f, 0.4f, 1.0f},     // count-down capped at 1
      {10, 5, 39, 0.0f, 40, 0, 0, 0, 0},               // contact not in this frame
      {0, 5, 40, 0.0f, 40, 0, 0, 0, 0},                // no timeout: no count-down
  };
  // One fighter only, so a case yields either one ring or none.
  gs->num_players = 1;
  for (const Case &c : cases) {
    rules->dqtimeout = c.dqtimeout;
    players[0].dq_state[2] = c.contact_frames;
    // The count-down needs the last contact to equal match_frame, here 40; 39 gives no ring.
    players[0].dq_state[1] = c.contact_last;
    GroundImpact *r = get_ground_impact(0);
    r->frame = c.impact_frame;
    r->fade = c.fade;
    r->colour = 3;
    r->position[0] = 2.0;
    r->position[1] = -1.0;
    recorded_calls.clear();
    draw_dq_markers(gs);
    ASSERT_EQ(static_cast<int>(recorded_calls.size()), c.rings) << c.fade << " " << c.dqtimeout;
    if (c.rings == 0) continue;
    const Call &d = recorded_calls[0];
    EXPECT_EQ(d.slot, Slot::Disk3d);
    EXPECT_NEAR(d.inner, c.inner, 1e-4);
    EXPECT_NEAR(d.outer, c.outer, 1e-4);
    EXPECT_NEAR(d.colour[3], c.alpha, 1e-5);
    EXPECT_FLOAT_EQ(d.colour[0], get_colour(3)[0]);
    const double at[3] = {2.0, -1.0, 0.01};
    EXPECT_TRUE(near_point(d.pos, at, 1e-6));
    EXPECT_EQ(d.texture, nullptr);
  }
}

TEST_F(EnvironmentDrawTest, BloodDropsTakeTheOwnersColourClampedUnderShaders) {
  const double still[3] = {0.0, 0.0, 0.0};
  spawn_blood_drop_at(0, BODY_HEAD, still, 0.5, 0.5, 1.0);
  spawn_blood_drop_at(1, BODY_HEAD, still, -0.5, 0.5, 1.0);
  // Set after the drop was spawned, so the colour must be looked up from the owner when drawing.
  players[1].customs.blood_colour = 33;  // "gold": red above 1
  struct Case {
    int shaders;
    float red1;
  };
  // Both cases draw the same two drops, so the second draw has to replace the colour the first one
  // stored in them.
  for (const Case &c : {Case{0, get_colour(33)[0]}, Case{1, 1.0f}}) {
    set_option(OPTION_SHADERS, c.shaders);
    recorded_calls.clear();
    draw_blood_drops();
    ASSERT_EQ(recorded_calls.size(), 2u);
    EXPECT_FLOAT_EQ(recorded_calls[0].colour[0], default_blood_colour[0]);
    EXPECT_FLOAT_EQ(recorded_calls[0].colour[3], 1.0f);
    EXPECT_FLOAT_EQ(recorded_calls[1].colour[0], c.red1);
    // The drop's centre is lowered by 0.1 - radius.
    const BloodDrop *d = nullptr;
    // Finds fighter 1's drop by owner, without assuming which slot the spawn used.
    for (int i = 0; i < NUM_BLOOD_DROPS && !d; i++)
      if (get_blood_drop(i)->life && get_blood_drop(i)->owner == 1) d = get_blood_drop(i);
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->colour[0], c.red1) << "written into the drop";
    const dReal *p = dGeomGetPosition(d->geom);
    EXPECT_NEAR(recorded_calls[1].pos[2], p[2] - (0.1 - d->radius), 1e-5);
  }
}

TEST_F(EnvironmentDrawTest, OnlyVisibleEnvironmentJointsAreMarked) {
  WorldDef *def = get_world_def();
  for (int i = 0; i < 3; i++) {
    DefinitionWriter::copy(&def->objects[i], EnvObjectDef{.defined = 1,
                                                         .shape = SHAPE_SPHERE,
                                                         .pos = {3.0 * i, 0, 2.0},
                                                         .sides = {0.2},
                                                         .mass = 1.0,
                                                         .color = {0, 0, 0, 1.0f},
                                                         .visible = 1});
  }
  for (int j = 0; j < 2; j++) {
    EnvJointDef *e = &def->env_joints[j];
    *e = EnvJointDef{};
    e->active = 1;
    e->obj_a = j;
    e->obj_b = j + 1;
    // Joint 0 lies at x = 1 and joint 1 at x = 4, so the marker's x tells which was drawn.
    e->pos[0] = 1.0f + 3.0f * j;
    e->pos[2] = 2.0f;
    e->axis[2] = 1.0f;
    e->range_high = 1.0f;
    e->range_low = -1.0f;
    e->visible = j == 0;
  }
  create_env_objects();
  reset_env_objects();
  // Both joints must exist; otherwise the single marker could come from a failed creation and not
  // from the visible flag.
  ASSERT_NE(env_joints[0], nullptr);
  ASSERT_NE(env_joints[1], nullptr);
  recorded_calls.clear();
  draw_translucent_pass(gs);
  int markers = 0, lines = 0;
  for (const Call &c : recorded_calls) {
    // The radius keeps the marker apart from the object spheres, which are 0.2.
    if (c.slot == Slot::Sphere && c.radius == 0.1f) {
      markers++;
      EXPECT_NEAR(c.pos[0], 1.0f, 1e-5);
      EXPECT_FLOAT_EQ(c.colour[0], 0.4f);
      EXPECT_FLOAT_EQ(c.colour[3], 0.8f);
    }
    if (c.slot == Slot::Line3d) {
      lines++;
      // For a line, sides holds the end point: from z = 2.0 along the z axis to 2.3.
      EXPECT_NEAR(c.sides[2] - c.pos[2], 0.3f, 1e-5) << "axis line 0.3 long";
    }
  }
  EXPECT_EQ(markers, 1);
  EXPECT_EQ(lines, 1);
  // Out-of-range joints draw nothing.
  recorded_calls.clear();
  // Valid indexes run from 0 to MAX_ENV_JOINTS - 1; these are the first ones outside at either
  // end.
  draw_env_joint_marker(-1);
  draw_env_joint_marker(MAX_ENV_JOINTS);
  EXPECT_TRUE(recorded_calls.empty());
}

}  // namespace
