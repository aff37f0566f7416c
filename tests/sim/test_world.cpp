// Building, resetting, destroying and rebuilding the physics world.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sim/body_forces.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/mem.h"
#include "sim/placement.h"
#include "sim/step.h"
#include "sim/vecmath.h"
#include "sim/world.h"
#include "sim/world_writes.h"
#include "support/pose.h"
#include "support/test_env.h"

class WorldTest : public SimTest {};

TEST_F(WorldTest, StartUpBuildsTwoFightersAndTwoDisabledGhosts) {
  EXPECT_EQ(built_fighter_count, 4);
  for (int r = 0; r < 4; r++) {
    const Player *p = get_player(r);
    EXPECT_EQ(p->fighter_index, r);
    EXPECT_EQ(p->is_ghost, r >= 2 ? 1 : 0);
    EXPECT_EQ(p->not_recorded, r >= 2 ? 1 : 0);
    for (int b = 0; b < NUM_BODIES; b++) {
      EXPECT_EQ(dBodyIsEnabled(p->body[b]) != 0, r < 2) << r << " " << b;
      EXPECT_EQ(dGeomIsEnabled(p->geom[b]) != 0, r < 2);
    }
    for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(dGeomIsEnabled(p->joint_geom[j]) != 0, r < 2);
    EXPECT_EQ(dGeomGetSpace(p->geom[0]), r < 2 ? get_main_space() : get_ghost_space());
  }
  EXPECT_NE(get_pick_ray(), nullptr);
  EXPECT_EQ(dGeomRayGetLength(get_pick_ray()), 100);
  EXPECT_NE(ground_geom, nullptr);
  EXPECT_NE(ghost_ground_geom, nullptr);
}

TEST_F(WorldTest, FighterZeroStandsAtItsSlotOffset) {
  const dReal *head = dBodyGetPosition(get_player(0)->body[BODY_HEAD]);
  EXPECT_DOUBLE_EQ(head[0], 1.0f);
  EXPECT_DOUBLE_EQ(head[1], 0.85f);
  EXPECT_DOUBLE_EQ(head[2], 2.65f + -0.05f);
}

TEST_F(WorldTest, OldModVersionShiftsFighterOne) {
  struct Case {
    int version;
    double y, z;
  } cases[] = {{10, 0.85f - 1.0f, 2.65f}, {11, 0.85f, 2.65f - 0.05f}, {12, 0.85f, 2.65f - 0.05f}};
  for (const Case &c : cases) {
    destroy_world();
    get_local_state()->mod_version = c.version;
    init_default_world();
    const dReal *head = dBodyGetPosition(get_player(1)->body[BODY_HEAD]);
    EXPECT_NEAR(head[0], 1.0, 1e-6) << c.version;
    EXPECT_DOUBLE_EQ(head[1], c.y) << c.version;
    EXPECT_DOUBLE_EQ(head[2], c.z) << c.version;
  }
  const dReal *head = dBodyGetPosition(get_player(1)->body[BODY_HEAD]);
  get_local_state()->mod_version = 10;
  destroy_world();
  init_default_world();
  head = dBodyGetPosition(get_player(1)->body[BODY_HEAD]);
  EXPECT_NEAR(head[0], 1.0, 1e-6);
  EXPECT_NEAR(head[1], -0.15, 1e-6);
  EXPECT_NEAR(head[2], 2.65, 1e-6);
}

TEST_F(WorldTest, HingesJoinTheCompiledInBodies) {
  Player *p = get_player(0);
  for (int j = 0; j < NUM_JOINTS; j++) {
    EXPECT_EQ(dJointGetBody(p->joint[j], 0), p->body[joint_definition_table[j].body_a]) << j;
    EXPECT_EQ(dJointGetBody(p->joint[j], 1), p->body[joint_definition_table[j].body_b]) << j;
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(p->joint[j], dParamHiStop), joint_definition_table[j].range_high);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(p->joint[j], dParamLoStop), joint_definition_table[j].range_low);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(p->joint[j], dParamFudgeFactor), 0.05f);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(p->joint[j], dParamStopCFM), 0.5f);
    EXPECT_DOUBLE_EQ(p->joint_state[j].fracture_high, joint_definition_table[j].fracture_high);
  }
  dVector3 anchor;
  dJointGetHingeAnchor(p->joint[JOINT_NECK], anchor);
  EXPECT_NEAR(anchor[2], 2.5 - 0.05, 1e-5);
}

TEST_F(WorldTest, CapsuleMassUsesTheYAxis) {
  Player *p = get_player(0);
  dMass m, expected;
  dBodyGetMass(p->body[BODY_R_THIGH], &m);
  dMassSetCappedCylinder(&expected, 0.25f, 2, 0.12f, 0.3f);
  EXPECT_DOUBLE_EQ(m.mass, expected.mass);
  EXPECT_DOUBLE_EQ(m.I[0], expected.I[0]);
  EXPECT_DOUBLE_EQ(m.I[5], expected.I[5]);
  // The long axis is y, not the capsule's own z: y is the axis of least inertia.
  EXPECT_LT(m.I[5], m.I[10]);
  EXPECT_DOUBLE_EQ(m.I[0], m.I[10]);

  // The joint-sphere masses added while building are overwritten by the body masses.
  dMass head, sphere;
  dBodyGetMass(p->body[BODY_HEAD], &head);
  dMassSetSphere(&sphere, 0.25f, 0.2f);
  EXPECT_DOUBLE_EQ(head.mass, sphere.mass);

  double total = 0;
  for (int b = 0; b < NUM_BODIES; b++) {
    dBodyGetMass(p->body[b], &m);
    total += m.mass;
  }
  EXPECT_DOUBLE_EQ(p->total_mass, total);
}

TEST_F(WorldTest, StancesForSharedAndSeparateTables) {
  EXPECT_STREQ(stance_slots[0].name, "INIT");
  EXPECT_STREQ(stance_slots[1].name, "");

  static BodyDef second_bodies[BODY_TABLE_ROWS];
  DefinitionWriter::copy_rows(second_bodies, body_definition_table, BODY_TABLE_ROWS);
  WorldDef def = *get_default_world_def();
  def.bodies[1] = second_bodies;
  destroy_world();
  init_world(&def);
  EXPECT_STREQ(stance_slots[0].name, "INIT0");
  EXPECT_STREQ(stance_slots[1].name, "INIT1");
  EXPECT_EQ(get_player(1)->stance_index, 1);
}

TEST_F(WorldTest, GhostsAreBuiltFromTheirFightersTables) {
  // A definition whose ghost slots point elsewhere still gets ghosts that mirror
  // their fighters.
  static BodyDef big_heads[BODY_TABLE_ROWS];
  DefinitionWriter::copy_rows(big_heads, body_definition_table, BODY_TABLE_ROWS);
  DefinitionWriter::set(&big_heads[BODY_HEAD], big_heads[BODY_HEAD].sides, 0, 0.5f);
  WorldDef def = *get_default_world_def();
  def.bodies[2] = big_heads;
  def.bodies[3] = big_heads;
  destroy_world();
  init_world(&def);
  EXPECT_DOUBLE_EQ(dGeomSphereGetRadius(get_player(2)->geom[BODY_HEAD]), 0.2f);
  EXPECT_EQ(get_world_def()->bodies[2], get_world_def()->bodies[0]);
}

TEST_F(WorldTest, NumPlayersOutOfRangeIsClamped) {
  struct Case {
    int requested, built_fighters;
  } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {7, 2}};
  for (const Case &c : cases) {
    destroy_world();
    get_game_state()->num_players = c.requested;
    init_default_world();
    EXPECT_EQ(get_game_state()->num_players, c.built_fighters) << c.requested;
    EXPECT_EQ(built_fighter_count, 2 * c.built_fighters) << c.requested;
  }
  EXPECT_EQ(get_player(2)->is_ghost, 1);
  EXPECT_EQ(dGeomGetSpace(get_player(2)->geom[0]), get_ghost_space());
}

TEST_F(WorldTest, ResetFightersRepairsABrokenFighter) {
  Player *p = get_player(0);
  const int j = JOINT_R_ELBOW;
  dJointAttach(p->joint[j], nullptr, nullptr);
  dJointSetHingeParam(p->joint[j], dParamHiStop, 0.1);
  dGeomSphereSetRadius(dGeomTransformGetGeom(p->joint_geom[j]), 0.5);
  dGeomSetCollideBits(p->joint_geom[j], 0);
  dGeomSetCollideBits(p->geom[BODY_HEAD], MASK_DETACHED);
  dGeomBoxSetLengths(p->geom[BODY_L_HAND], 0.3, 0.1, 0.15);
  p->joint_state[j].break_state = 1;
  p->joint_move[j] = MOTOR_FWD;
  p->grip[0] = 1;
  p->score = 5;
  p->injury = 3;
  p->hud_hit_level = 7;
  p->grab_joint[BODY_L_HAND] = dJointCreateHinge(get_world(), nullptr);

  reset_fighters();

  EXPECT_EQ(dJointGetBody(p->joint[j], 0), p->body[BODY_R_TRICEPS]);
  EXPECT_EQ(dJointGetBody(p->joint[j], 1), p->body[BODY_R_BICEPS]);
  EXPECT_DOUBLE_EQ(dJointGetHingeParam(p->joint[j], dParamHiStop), 2.3f);
  EXPECT_DOUBLE_EQ(dGeomSphereGetRadius(dGeomTransformGetGeom(p->joint_geom[j])), 0.16f);
  EXPECT_EQ(dGeomGetCollideBits(p->joint_geom[j]), 178u);
  EXPECT_EQ(dGeomGetCollideBits(p->geom[BODY_HEAD]), 178u);
  dVector3 sides;
  dGeomBoxGetLengths(p->geom[BODY_L_HAND], sides);
  EXPECT_DOUBLE_EQ(sides[0], 0.22f);
  EXPECT_EQ(p->joint_state[j].break_state, 0);
  EXPECT_EQ(p->joint_move[j], 0);
  EXPECT_EQ(p->grip[0], 0);
  EXPECT_EQ(p->score, 0);
  EXPECT_EQ(p->injury, 0);
  EXPECT_EQ(p->hud_hit_level, 7);  // the HUD's bar fades by itself
  EXPECT_EQ(p->rtghost_frame, -1);
  EXPECT_EQ(p->grab_joint[BODY_L_HAND], nullptr);
}

// ODE aborts the game on a body mass it cannot use or a negative geom size. A body
// whose values give none is built from the built-in values instead, the table
// itself is mended, and each such body gets one line on stderr.
TEST_F(WorldTest, BodiesWithoutAUsableMassAreBuiltWithTheBuiltInValues) {
  double builtin_mass[NUM_BODIES];
  for (int b = 0; b < NUM_BODIES; b++) {
    dMass m;
    dBodyGetMass(get_player(0)->body[b], &m);
    builtin_mass[b] = m.mass;
  }
  static BodyDef bad[BODY_TABLE_ROWS];
  DefinitionWriter::copy_rows(bad, body_definition_table, BODY_TABLE_ROWS);
  struct Case {
    int body;
    int shape;
    float density;
    float sides[3];
    const char *why;
  };
  const float keep = 0.25f;  // the built-in density
  // clang-format off
  const Case cases[] = {
    {BODY_HEAD,    SHAPE_SPHERE,  keep, {0, 0, 0},              "sides 0 0 0 are not usable for its shape"},
    {BODY_BREAST,  SHAPE_BOX,     keep, {0, 0, 0},              "sides 0 0 0 are not usable for its shape"},
    {BODY_CHEST,   SHAPE_BOX,     0,    {0.5f, 0.15f, 0.2f},    "density 0 is not usable"},
    {BODY_STOMACH, SHAPE_BOX,     -1,   {0.35f, 0.15f, 0.2f},   "density -1 is not usable"},
    {BODY_GROIN,   SHAPE_BOX,     NAN,  {0.2f, 0.15f, 0.2f},    "density nan is not usable"},
    {BODY_R_HAND,  SHAPE_BOX,     keep, {-0.22f, -0.22f, 0.22f}, "sides -0.22 -0.22 0.22 are not usable for its shape"},
    {BODY_L_BUTT,  SHAPE_SPHERE,  keep, {0, 0.1f, 0.1f},        "sides 0 0.1 0.1 are not usable for its shape"},
    {BODY_R_THIGH, SHAPE_CAPSULE, keep, {0, 0.3f, 0},           "sides 0 0.3 0 are not usable for its shape"},
    {BODY_L_LEG,   SHAPE_CAPSULE, 0,    {0, 0.3f, 0},           "density 0 with sides 0 0.3 0 gives no usable mass"},
  };
  // clang-format on
  std::vector<std::string> expected;
  for (const Case &c : cases) {
    bad[c.body].shape = c.shape;
    bad[c.body].density = c.density;
    DefinitionWriter::set(&bad[c.body], bad[c.body].sides, c.sides);
    expected.push_back(std::string("body ") + body_definition_table[c.body].name + ": " + c.why +
                       "; built-in value kept");
  }
  WorldDef def = *get_default_world_def();
  def.bodies[0] = bad;
  def.bodies[1] = bad;
  destroy_world();
  testing::internal::CaptureStderr();
  init_world(&def);
  const std::string err = testing::internal::GetCapturedStderr();
  // The fighters share the table: it is mended once.
  EXPECT_EQ(lines_starting_with(err, "body "), expected) << err;

  for (int r = 0; r < 4; r++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      dMass m;
      dBodyGetMass(get_player(r)->body[b], &m);
      EXPECT_DOUBLE_EQ(m.mass, builtin_mass[b]) << r << " " << b;
      const int shape = body_definition_table[b].shape;
      const int geom_class =
          shape == SHAPE_SPHERE ? dSphereClass : shape == SHAPE_CAPSULE ? dCapsuleClass : dBoxClass;
      EXPECT_EQ(dGeomGetClass(get_player(r)->geom[b]), geom_class) << r << " " << b;
    }
  }
  for (const Case &c : cases) {
    const BodyDef &base = body_definition_table[c.body];
    EXPECT_EQ(bad[c.body].shape, base.shape) << c.why;
    EXPECT_EQ(bad[c.body].density, base.density) << c.why;
    EXPECT_EQ(memcmp(bad[c.body].sides, base.sides, sizeof base.sides), 0) << c.why;
  }
  for (int i = 0; i < 50; i++) dWorldStep(get_world(), 0.006);
  EXPECT_TRUE(std::isfinite(dBodyGetPosition(get_player(0)->body[BODY_HEAD])[2]));
}

// The reset gives every body its mass again from the table, which may have changed
// since the build: a value without a usable mass is mended there too, and a body
// whose geom no longer fits its table keeps the mass it has.
TEST_F(WorldTest, ResetKeepsEveryMassUsable) {
  static BodyDef table[BODY_TABLE_ROWS];
  DefinitionWriter::copy_rows(table, body_definition_table, BODY_TABLE_ROWS);
  WorldDef def = *get_default_world_def();
  def.bodies[0] = table;
  def.bodies[1] = table;
  destroy_world();
  init_world(&def);
  dMass head, hand;
  dBodyGetMass(get_player(0)->body[BODY_HEAD], &head);
  dBodyGetMass(get_player(0)->body[BODY_L_HAND], &hand);

  table[BODY_HEAD].density = 0;
  // A cylinder of length 0 is a usable sphere, but the hand's geom is a box, which
  // those sides leave flat.
  table[BODY_L_HAND].shape = SHAPE_CAPSULE;
  DefinitionWriter::set(&table[BODY_L_HAND], table[BODY_L_HAND].sides, 1, 0.0f);
  testing::internal::CaptureStderr();
  reset_fighters();
  const std::string err = testing::internal::GetCapturedStderr();
  // The table is mended once; each of the four records that share it keeps its hand's mass.
  std::vector<std::string> expected = {"body head: density 0 is not usable; built-in value kept"};
  expected.insert(expected.end(), 4, "body l_hand: mass 0 is not usable; mass kept");
  EXPECT_EQ(lines_starting_with(err, "body "), expected) << err;
  dMass m;
  dBodyGetMass(get_player(0)->body[BODY_HEAD], &m);
  EXPECT_DOUBLE_EQ(m.mass, head.mass);
  dBodyGetMass(get_player(0)->body[BODY_L_HAND], &m);
  EXPECT_DOUBLE_EQ(m.mass, hand.mass);
  EXPECT_EQ(table[BODY_HEAD].density, body_definition_table[BODY_HEAD].density);
}

TEST_F(WorldTest, EnableAndDisableFighter) {
  disable_fighter(0);
  EXPECT_EQ(get_player(0)->is_ghost, 1);
  EXPECT_FALSE(dBodyIsEnabled(get_player(0)->body[BODY_CHEST]));
  enable_fighter(0);
  EXPECT_EQ(get_player(0)->is_ghost, 0);
  EXPECT_TRUE(dGeomIsEnabled(get_player(0)->joint_geom[JOINT_NECK]));
  enable_fighter(9);  // not built: nothing happens
}

TEST_F(WorldTest, RebuildingAThousandTimesLeavesNothingBehind) {
  destroy_world();
  const AllocStats before = *mem_stats(ALLOC_ODE);
  for (int i = 0; i < 1000; i++) {
    init_default_world();
    ASSERT_EQ(built_fighter_count, 4);
    destroy_world();
  }
  const AllocStats after = *mem_stats(ALLOC_ODE);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
  EXPECT_EQ(built_fighter_count, 0);
  EXPECT_EQ(geom_info_count, 0);
  EXPECT_EQ(get_world(), nullptr);
  init_default_world();
  EXPECT_EQ(built_fighter_count, 4);
}

TEST_F(WorldTest, WorldSteps) {
  // A built world is a valid ODE world: a step with the default gravity off moves
  // nothing far and produces no non-numbers.
  dWorldSetGravity(get_world(), 0, 0, -9.82);
  for (int i = 0; i < 50; i++) dWorldStep(get_world(), 0.006);
  for (int b = 0; b < NUM_BODIES; b++) {
    const dReal *pos = dBodyGetPosition(get_player(0)->body[b]);
    EXPECT_TRUE(std::isfinite(pos[2]));
  }
  const dReal *ghost = dBodyGetPosition(get_player(2)->body[BODY_HEAD]);
  EXPECT_NEAR(ghost[2], 2.6, 1e-4);  // ghosts are disabled and do not fall
}

// A joint a mod (or a script, through the definitions) put far from its bodies is
// built within reach of them: its hinge and its sphere at the same point near the
// sphere's body, where a lever of 1e6 would fail the solver's factorising.
TEST_F(WorldTest, AJointFarFromItsBodiesIsBuiltWithinReach) {
  static JointDef far[JOINT_TABLE_ROWS];
  DefinitionWriter::copy_rows(far, get_default_world_def()->joints[0], JOINT_TABLE_ROWS);
  DefinitionWriter::set(&far[JOINT_NECK], far[JOINT_NECK].pos, 2, 1e6f);
  DefinitionWriter::set(&far[JOINT_L_KNEE], far[JOINT_L_KNEE].pos, 0, -1e6f);
  WorldDef def = *get_default_world_def();
  def.joints[0] = far;
  def.joints[1] = far;
  destroy_world();
  init_world(&def);
  for (int j : {JOINT_NECK, JOINT_L_KNEE, JOINT_CHEST}) {
    SCOPED_TRACE(j);
    const Player *p = get_player(0);
    dVector3 anchor, anchor2;
    dJointGetHingeAnchor(p->joint[j], anchor);
    dJointGetHingeAnchor2(p->joint[j], anchor2);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(anchor[k], anchor2[k], 1e-6);
    for (int side = 0; side < 2; side++) {
      const dReal *at = dBodyGetPosition(dJointGetBody(p->joint[j], side));
      const double d[3] = {anchor[0] - at[0], anchor[1] - at[1], anchor[2] - at[2]};
      EXPECT_LE(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), JOINT_ANCHOR_REACH * (1 + 1e-6));
    }
    dVector3 centre;
    dMatrix3 unused;
    transformed_geom_pose(p->joint_geom[j], centre, unused);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(centre[k], anchor[k], 1e-4);
  }
  for (int i = 0; i < 100; i++) dWorldStep(get_world(), 0.006);
  EXPECT_TRUE(std::isfinite(dBodyGetPosition(get_player(0)->body[BODY_HEAD])[2]));
}

// The fullest world a mod can build (128 objects, the static ones without a body,
// 16 joints with their markers) beside the two fighters, the drops, the ground and
// the pick ray fills the collision order kept for it exactly, and after steps its
// reset puts every geom back in the order the world was built with.
TEST_F(WorldTest, TheFullestWorldsCollisionOrderIsKeptWhole) {
  WorldDef def = *get_default_world_def();
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    DefinitionWriter::copy(&def.objects[i], EnvObjectDef{.defined = 1,
                                                        .shape = SHAPE_BOX,
                                                        .flag = i % 2 == 0 ? FLAG_STATIC : 0,
                                                        .pos = {2 + (i % 16) * 0.5, (i / 16) * 0.5, 0.3},
                                                        .sides = {0.4, 0.4, 0.4},
                                                        .mass = 1,
                                                        .visible = 1});
  }
  for (int j = 0; j < MAX_ENV_JOINTS; j++) {
    EnvJointDef &d = def.env_joints[j];
    d = EnvJointDef{};
    d.active = 1;
    d.obj_a = 2 * j + 1;
    d.obj_b = 2 * j + 3;
    for (int k = 0; k < 3; k++) d.pos[k] = static_cast<float>(def.objects[d.obj_a].pos[k]);
    d.axis[0] = 1;
    d.strength = 1;
  }
  destroy_world();
  init_world(&def);
  ASSERT_EQ(dSpaceGetNumGeoms(get_main_space()), MAIN_SPACE_GEOMS);
  const std::vector<dGeomID> built = main_space_order();

  reset_env_objects();
  enable_env_objects();
  for (int f = 0; f < MAX_FIGHTERS; f++) enable_fighter(f);
  for (int i = 0; i < 5; i++) EXPECT_TRUE(collide_and_step(get_main_space()));
  ASSERT_NE(main_space_order(), built);
  reset_collision_order();
  EXPECT_EQ(main_space_order(), built);
}
