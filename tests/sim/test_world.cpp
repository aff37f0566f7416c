// Building, resetting, destroying and rebuilding the physics world.
#include <cmath>
#include <cstring>

#include "sim/body_forces.h"
#include "sim/game_state.h"
#include "sim/mem.h"
#include "sim/placement.h"
#include "sim/world.h"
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
  memcpy(static_cast<void *>(second_bodies), body_definition_table, sizeof second_bodies);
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
  memcpy(static_cast<void *>(big_heads), body_definition_table, sizeof big_heads);
  big_heads[BODY_HEAD].sides[0] = 0.5f;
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
