// Environment objects, their hinges and markers, and the contact triggers.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/match_end.h"
#include "sim/mem.h"
#include "sim/world.h"
#include "sim/world_writes.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

// The hooks in sim_events are assigned as plain functions with no object to carry state, so what
// they receive is gathered in vectors at file level. The tests share these vectors, so a fixture
// has to empty the ones it reads in SetUp, or calls from one test would be counted in the next.
std::vector<int> sounds_played;
void record_trigger_sound(int n) { sounds_played.push_back(n); }

// Holds the pointers as they were passed, not copies of the state, so a test can check that the
// hook was handed the live game state itself.
std::vector<const GameState *> cached_states;
void record_cached_state(const GameState *state) { cached_states.push_back(state); }

// The cast is unchecked: the geom must be one whose ODE user data was set to a GeomInfo.
GeomInfo *info_of(dGeomID geom) { return static_cast<GeomInfo *>(dGeomGetData(geom)); }
// The slot must hold a built object, because get_env_object() returns null for the others and its
// result is dereferenced here. It reads the main geom, but the ghost geom carries the same
// GeomInfo.
GeomInfo *object_info(int i) { return info_of(get_env_object(i)->geom); }

// Replaces the whole slot, so friction, thrust, force and rotation have to be set after this call.
// The sides depend on the shape: a box takes three lengths, a sphere its radius in s0, a capsule
// its radius in s0 and its length in s1.
void set_object(EnvObjectDef *o, int flag, int shape, double x, double y, double z, double s0, double s1,
                double s2, double mass) {
  DefinitionWriter::copy(o, EnvObjectDef{.defined = 1,
                                         .shape = static_cast<uint8_t>(shape),
                                         .flag = flag,
                                         .pos = {x, y, z},
                                         .sides = {s0, s1, s2},
                                         .mass = mass,
                                         .visible = 1,
                                         .bounce = 0.1});
}

// Starts from an empty definition so that nothing stays from an earlier use of the slot. Objects
// are given by index from 0, while the messages count from 1, so index 128 is reported as env_obj
// 129. The limits, strength and velocity set here are read back from ODE in the hinge parameter
// test.
void set_joint(EnvJointDef *j, int a, int b, float x, float y, float z, float ax, float ay, float az) {
  *j = EnvJointDef{};
  j->active = 1;
  j->obj_a = a;
  j->obj_b = b;
  j->pos[0] = x;
  j->pos[1] = y;
  j->pos[2] = z;
  j->axis[0] = ax;
  j->axis[1] = ay;
  j->axis[2] = az;
  j->range_high = 1.0f;
  j->range_low = -1.0f;
  j->strength = 5.0f;
  j->velocity = 2.0f;
  j->visible = 1;
}

}  // namespace

// A world with a static box (0), a movable sphere with thrust period 10 (1), a
// movable capsule (2) and a movable box (3); hinge 0 joins 1 and 2, hinge 1 fixes 3
// to the static box. Fighter 1 gets its own body table so the fighters' triggers
// can differ.
class EnvironmentTest : public SimTest {
 protected:
  // Works on a private copy of the default definition, so a test can change it at will. The hook
  // table is kept before a test can assign a hook, and the objects and joints are filled in before
  // rebuild(), because init_world() builds from what def_ holds at that moment.
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep(sim_events);
    sounds_played.clear();
    cached_states.clear();
    DefinitionWriter::copy(&def_, *get_default_world_def());
    DefinitionWriter::copy_rows(second_bodies_, body_definition_table, BODY_TABLE_ROWS);
    def_.bodies[1] = second_bodies_;

    set_object(&def_.objects[0], FLAG_STATIC, SHAPE_BOX, 1, 2, 0.5, 1, 0.5, 0.25, 0.1);
    def_.objects[0].friction = 0.7;
    // Differs from the 0.1 that set_object() gives the other objects, so an object that took its
    // bounce from the wrong slot would show up in the GeomInfo checks.
    DefinitionWriter::set(&def_.objects[0], def_.objects[0].bounce, 0.2);
    set_object(&def_.objects[1], 0, SHAPE_SPHERE, 0, 3, 1, 0.3, 0, 0, 2);
    def_.objects[1].thrust_frames = 10;
    def_.objects[1].thrust[2] = 50;
    const float force[3] = {1, 2, 3};
    // A force that is not zero in the definition keeps the force test honest: its check for 0
    // after reset_env_objects() can't pass merely because the definition held zeros.
    DefinitionWriter::set(&def_.objects[1], def_.objects[1].force, force);
    set_object(&def_.objects[2], 0, SHAPE_CAPSULE, 1, 3, 1, 0.2, 0.6, 0, 1.5);
    // Half a radian about z. The capsule is the one object here with a rotation, and the reset
    // test compares its geom with the matrix for exactly this angle.
    DefinitionWriter::set(&def_.objects[2], def_.objects[2].rot, 2, 0.5);
    set_object(&def_.objects[3], 0, SHAPE_BOX, 2, 2, 0.5, 0.2, 0.2, 0.2, 1);
    set_joint(&def_.env_joints[0], 1, 2, 0.5f, 3, 1, 0, 0, 1);
    set_joint(&def_.env_joints[1], 0, 3, 1.5f, 2, 0.5f, 0, 1, 0);
    rebuild();
  }

  // Without this a recorder assigned by one test would stay in sim_events and go on being called
  // in later ones.
  void TearDown() override { kept_.restore(); }

  // A change to def_ is part of the build only if it is made before this call. Object, joint and
  // GeomInfo pointers fetched earlier belong to the destroyed world and must be fetched again
  // afterwards.
  void rebuild() {
    destroy_world();
    init_world(&def_);
  }

  WorldDef def_;
  // def_.bodies[1] points into this array, so it has to live as long as the definition that uses
  // it. Both being members of the fixture sees to that.
  BodyDef second_bodies_[BODY_TABLE_ROWS];
  HookTables kept_;
};

TEST_F(EnvironmentTest, EveryObjectExistsInBothSpacesWithItsBits) {
  struct Case {
    int index;
    bool is_static;
    int geom_class;
  } cases[] = {
      {0, true, dBoxClass}, {1, false, dSphereClass}, {2, false, dCapsuleClass}, {3, false, dBoxClass}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    EnvObject *main = get_env_object(c.index);
    EnvObject *ghost = get_ghost_env_object(c.index);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(dGeomGetSpace(main->geom), get_main_space());
    EXPECT_EQ(dGeomGetSpace(ghost->geom), get_ghost_space());
    EXPECT_EQ(dGeomGetClass(main->geom), c.geom_class);
    EXPECT_EQ(dGeomGetClass(ghost->geom), c.geom_class);

    GeomInfo *info = info_of(main->geom);
    // Main and ghost share one GeomInfo, so a lookup from either geom leads to the same slot in
    // the definition. The -1 values and the null owner below mark it as belonging to no fighter.
    EXPECT_EQ(info_of(ghost->geom), info);
    EXPECT_EQ(info->kind, GEOM_ENV_OBJECT);
    EXPECT_EQ(info->index, c.index);
    EXPECT_EQ(info->fighter, -1);
    EXPECT_EQ(info->part, -1);
    EXPECT_EQ(info->owner, nullptr);
    EXPECT_EQ(info->friction, def_.objects[c.index].friction);
    EXPECT_EQ(info->bounce, def_.objects[c.index].bounce);

    if (c.is_static) {
      // ODE pairs two geoms when the category bits of either meet the collide bits of the other. A
      // static object has no collide bits but still meets movable ones, since 8127 and 8096 both
      // contain 32. Two static objects, 32 against 0, don't pair.
      EXPECT_EQ(dGeomGetCategoryBits(main->geom), 32u);
      EXPECT_EQ(dGeomGetCollideBits(main->geom), 0u);
      EXPECT_EQ(dGeomGetCategoryBits(ghost->geom), 32u);
      EXPECT_EQ(dGeomGetCollideBits(ghost->geom), 0u);
      EXPECT_EQ(main->body, nullptr);
      EXPECT_EQ(ghost->body, nullptr);
      EXPECT_EQ(dGeomGetBody(main->geom), nullptr);
    } else {
      EXPECT_EQ(dGeomGetCategoryBits(main->geom), 16u);
      EXPECT_EQ(dGeomGetCollideBits(main->geom), 8127u);
      EXPECT_EQ(dGeomGetCategoryBits(ghost->geom), 4096u);
      // 8096 is 8127 without its low five bits, so it leaves out 16, the category of a main
      // object, and keeps 4096, the category of the ghosts themselves.
      EXPECT_EQ(dGeomGetCollideBits(ghost->geom), 8096u);
      ASSERT_NE(main->body, nullptr);
      ASSERT_NE(ghost->body, nullptr);
      EXPECT_NE(main->body, ghost->body);
      EXPECT_EQ(dGeomGetBody(main->geom), main->body);
      // The body leads to the same info as the geom, so code that starts from either one finds the
      // same object.
      EXPECT_EQ(dBodyGetData(main->body), info);
      EXPECT_EQ(dBodyGetData(ghost->body), info);
      EXPECT_FALSE(dBodyIsEnabled(main->body));  // until a match starts
      EXPECT_FALSE(dBodyIsEnabled(ghost->body));
    }
  }
  // Slots the fixture leaves undefined give null in both sets, which callers have to check for
  // before using an object.
  for (int i = 4; i < MAX_ENV_OBJECTS; i++) {
    EXPECT_EQ(get_env_object(i), nullptr) << i;
    EXPECT_EQ(get_ghost_env_object(i), nullptr) << i;
  }
}

TEST_F(EnvironmentTest, ObjectsTakeTheirSizeAndTotalMass) {
  dVector3 box;
  dGeomBoxGetLengths(get_env_object(0)->geom, box);
  EXPECT_DOUBLE_EQ(box[0], 1);
  EXPECT_DOUBLE_EQ(box[1], 0.5);
  EXPECT_DOUBLE_EQ(box[2], 0.25);
  EXPECT_DOUBLE_EQ(dGeomSphereGetRadius(get_env_object(1)->geom), 0.3);

  dMass sphere;
  dBodyGetMass(get_env_object(1)->body, &sphere);
  EXPECT_DOUBLE_EQ(sphere.mass, 2);

  // The capsule's inertia is taken about the y axis, as for the fighters' capsules.
  dMass capsule, expected;
  dBodyGetMass(get_env_object(2)->body, &capsule);
  // Direction 2 is the y axis in ODE's numbering, with radius 0.2 and length 0.6. The call scales
  // the inertia to the total mass of 1.5 instead of working from a density.
  dMassSetCapsuleTotal(&expected, 1.5, 2, 0.2, 0.6);
  EXPECT_DOUBLE_EQ(capsule.mass, 1.5);
  EXPECT_DOUBLE_EQ(capsule.I[0], expected.I[0]);
  EXPECT_DOUBLE_EQ(capsule.I[5], expected.I[5]);
  // ODE stores the inertia as three rows of four, so entries 0, 5 and 10 are the diagonal for x, y
  // and z. A long shape turns most easily about its own axis, so the y entry must be the smaller
  // one; a capsule taken along z would reverse the two.
  EXPECT_LT(capsule.I[5], capsule.I[10]);
}

// The marks are set to 1 first so that finding 0 afterwards shows the reset cleared them. Pose,
// enabled state and hinge anchors are then checked for the main and the ghost objects alike.
TEST_F(EnvironmentTest, ResetPutsObjectsIntoTheirPoseAndParksMarkers) {
  TriggerDef &t = get_world_def()->objects[1].trigger;
  t.sound_played = 1;
  t.spare = 1;
  t.colour_set = 1;
  t.colour_shown = 1;
  get_world_def()->env_states_pending = 1;

  reset_env_objects();

  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    for (EnvObject *obj : {get_env_object(i), get_ghost_env_object(i)}) {
      const dReal *pos = dGeomGetPosition(obj->geom);
      EXPECT_DOUBLE_EQ(pos[0], def_.objects[i].pos[0]);
      EXPECT_DOUBLE_EQ(pos[1], def_.objects[i].pos[1]);
      EXPECT_DOUBLE_EQ(pos[2], def_.objects[i].pos[2]);
      EXPECT_TRUE(dGeomIsEnabled(obj->geom));
      // The static box has no body, so only its geom is placed. Bodies start out disabled after a
      // build, and it is the reset that wakes them.
      if (obj->body) {
        EXPECT_TRUE(dBodyIsEnabled(obj->body));
        EXPECT_EQ(dGeomGetBody(obj->geom), obj->body);
      }
    }
  }
  dMatrix3 expected;
  dRFromEulerAngles(expected, 0, 0, 0.5);
  const dReal *rot = dGeomGetRotation(get_env_object(2)->geom);
  // dMatrix3 holds three rows of four values, the fourth being padding, hence 12 entries and not
  // 9.
  for (int k = 0; k < 12; k++) EXPECT_NEAR(rot[k], expected[k], 1e-12) << k;

  EXPECT_EQ(t.sound_played, 0);
  EXPECT_EQ(t.spare, 0);
  EXPECT_EQ(t.colour_shown, 0);
  EXPECT_EQ(t.colour_set, 1);  // the mod's setting stays
  EXPECT_EQ(get_world_def()->env_states_pending, 0);

  for (int j = 0; j < 2; j++) {
    SCOPED_TRACE(j);
    EnvObject *marker = env_joint_markers[j];
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(dGeomGetClass(marker->geom), dSphereClass);
    EXPECT_DOUBLE_EQ(dGeomSphereGetRadius(marker->geom), 0.1);
    // With no category or collide bits, no body and the geom disabled, a marker pairs with
    // nothing. It sits in the main space and shows where the hinge is without disturbing the
    // simulation.
    EXPECT_EQ(dGeomGetCategoryBits(marker->geom), 0u);
    EXPECT_EQ(dGeomGetCollideBits(marker->geom), 0u);
    EXPECT_EQ(dGeomGetSpace(marker->geom), get_main_space());
    EXPECT_EQ(info_of(marker->geom)->kind, GEOM_ENV_JOINT);
    EXPECT_EQ(info_of(marker->geom)->index, j);
    EXPECT_EQ(marker->visible, 1);
    EXPECT_EQ(dGeomGetBody(marker->geom), nullptr);
    EXPECT_FALSE(dGeomIsEnabled(marker->geom));
    const dReal *pos = dGeomGetPosition(marker->geom);
    EXPECT_NEAR(pos[0], def_.env_joints[j].pos[0], 1e-6);
    EXPECT_NEAR(pos[1], def_.env_joints[j].pos[1], 1e-6);
    EXPECT_NEAR(pos[2], def_.env_joints[j].pos[2], 1e-6);

    // For hinge 0 ODE works out the anchor from the current pose of the attached body. Finding it
    // at the defined position therefore also shows that the reset pose and the hinge agree.
    for (EnvJoint *joint : {env_joints[j], ghost_env_joints[j]}) {
      dVector3 anchor;
      dJointGetHingeAnchor(joint->joint, anchor);
      EXPECT_NEAR(anchor[0], def_.env_joints[j].pos[0], 1e-6);
      EXPECT_NEAR(anchor[1], def_.env_joints[j].pos[1], 1e-6);
      EXPECT_NEAR(anchor[2], def_.env_joints[j].pos[2], 1e-6);
    }
  }
}

TEST_F(EnvironmentTest, HingesJoinTheirObjectsWithTheirParameters) {
  EnvJoint *hinge = env_joints[0];
  ASSERT_NE(hinge, nullptr);
  EXPECT_EQ(dJointGetBody(hinge->joint, 0), get_env_object(1)->body);
  EXPECT_EQ(dJointGetBody(hinge->joint, 1), get_env_object(2)->body);
  // The ghost hinge has to join the ghost bodies. If it held a main body, stepping one set would
  // drag the other along.
  EXPECT_EQ(dJointGetBody(ghost_env_joints[0]->joint, 0), get_ghost_env_object(1)->body);
  EXPECT_EQ(dJointGetBody(ghost_env_joints[0]->joint, 1), get_ghost_env_object(2)->body);
  struct Param {
    int which;
    double value;
  } params[] = {{dParamLoStop, -1.0f},       {dParamHiStop, 1.0f},   {dParamFMax, 5.0f},
                {dParamVel, 2.0f},          {dParamFudgeFactor, 0.05f}, {dParamStopERP, 0.1f},
                {dParamCFM, 0.9f},          {dParamStopCFM, 0.9f}};
  for (EnvJoint *joint : {env_joints[0], ghost_env_joints[0]}) {
    for (const Param &p : params) {
      EXPECT_DOUBLE_EQ(dJointGetHingeParam(joint->joint, p.which), p.value) << p.which;
    }
  }
  dVector3 axis;
  dJointGetHingeAxis(hinge->joint, axis);
  EXPECT_NEAR(axis[2], 1, 1e-9);

  // A static object adds no body: the hinge holds the box to the world.
  EnvJoint *fixed = env_joints[1];
  ASSERT_NE(fixed, nullptr);
  // The bodies keep the order of obj_a and obj_b, so the static object leaves slot 0 empty and the
  // movable box stays in slot 1.
  EXPECT_EQ(dJointGetBody(fixed->joint, 0), nullptr);
  EXPECT_EQ(dJointGetBody(fixed->joint, 1), get_env_object(3)->body);
  for (int j = 2; j < MAX_ENV_JOINTS; j++) {
    EXPECT_EQ(env_joints[j], nullptr);
    EXPECT_EQ(ghost_env_joints[j], nullptr);
    EXPECT_EQ(env_joint_markers[j], nullptr);
  }
}

// Thrust acts in frames that are a multiple of the period, frame 0 included: with period 10,
// frames 0, 10 and 20 out of the 30 push and the others leave the force at 0.
TEST_F(EnvironmentTest, ThrustPushesOnlyInFramesOfItsPeriod) {
  reset_env_objects();
  EnvObject *sphere = get_env_object(1);
  EnvObject *capsule = get_env_object(2);  // no thrust
  for (int frame = 0; frame < 30; frame++) {
    for (EnvObject *obj : {sphere, capsule}) {
      // No step runs here to clear ODE's force accumulator, so it is zeroed by hand. Otherwise the
      // 50 from frame 0 would still be there in frame 1.
      dBodySetForce(obj->body, 0, 0, 0);
      obj->apply_thrust(frame);
    }
    const bool pushed = frame == 0 || frame == 10 || frame == 20;
    EXPECT_EQ(dBodyGetForce(sphere->body)[2], pushed ? 50.0 : 0.0) << frame;
    EXPECT_EQ(dBodyGetForce(capsule->body)[2], 0.0) << frame;
  }
  get_env_object(0)->apply_thrust(0);  // static: no body, nothing happens
}

TEST_F(EnvironmentTest, ForceIsSetNotAddedAndClearedWithTheBodyForce) {
  reset_env_objects();
  EnvObject *sphere = get_env_object(1);
  // reset clears the object's force along with the body's; a script sets it again.
  EXPECT_EQ(sphere->force[0], 0);
  sphere->force[0] = 1;
  sphere->force[1] = 2;
  sphere->force[2] = 3;
  // This 5 must be gone after apply_force(): the body's x force becomes 1, not 6.
  dBodyAddForce(sphere->body, 5, 5, 5);
  sphere->apply_force();
  // Points at the body's own accumulator, not at a copy, so the same pointer shows the effect of
  // the second apply_force(). Adding instead of setting would give 2 there.
  const dReal *f = dBodyGetForce(sphere->body);
  EXPECT_EQ(f[0], 1);
  EXPECT_EQ(f[1], 2);
  EXPECT_EQ(f[2], 3);
  sphere->apply_force();
  EXPECT_EQ(f[0], 1);

  // Clears both the object's stored force and the body's accumulator. If the stored one stayed,
  // the next apply_force() would bring the push back.
  sphere->clear_force();
  EXPECT_EQ(sphere->force[2], 0);
  EXPECT_EQ(dBodyGetForce(sphere->body)[2], 0);

  get_env_object(0)->apply_force();  // static: nothing happens
  get_env_object(0)->clear_force();
}

// Main and ghost bodies are switched as two independent groups. Each step checks the group just
// switched or that the other group kept its state, and the later part does the same for a single
// object.
TEST_F(EnvironmentTest, SwitchingMainAndGhostBodies) {
  reset_env_objects();
  disable_env_objects();
  EXPECT_FALSE(dBodyIsEnabled(get_env_object(1)->body));
  EXPECT_TRUE(dBodyIsEnabled(get_ghost_env_object(1)->body));
  disable_ghost_env_objects();
  EXPECT_FALSE(dBodyIsEnabled(get_ghost_env_object(2)->body));
  enable_env_objects();
  EXPECT_TRUE(dBodyIsEnabled(get_env_object(2)->body));
  EXPECT_FALSE(dBodyIsEnabled(get_ghost_env_object(2)->body));
  enable_ghost_env_objects();
  EXPECT_TRUE(dBodyIsEnabled(get_ghost_env_object(2)->body));

  disable_env_object(3);
  EXPECT_FALSE(dBodyIsEnabled(get_env_object(3)->body));
  EXPECT_TRUE(dBodyIsEnabled(get_env_object(1)->body));
  enable_env_object(3);
  EXPECT_TRUE(dBodyIsEnabled(get_env_object(3)->body));
  // There is nothing to expect in this loop; it passes by not crashing. The values -1 and 128 lie
  // just outside the valid indexes 0 to 127.
  for (int i : {-1, 0, 5, 127, 128}) {  // out of range, static, undefined: nothing
    disable_env_object(i);
    enable_env_object(i);
  }
}

// Each bad slot breaks one rule and must give one line, while the good slots around it are still
// built. Messages number objects and joints from 1, so slot 0 appears as env_obj 1.
TEST_F(EnvironmentTest, BadDefinitionsAreSkippedWithOneLineEach) {
  // Empties the fixture's own objects and joints first, so only the slots filled below can be
  // built or reported.
  for (EnvObjectDef &o : def_.objects) DefinitionWriter::copy(&o, EnvObjectDef{});
  for (EnvJointDef &j : def_.env_joints) j = EnvJointDef{};
  set_object(&def_.objects[0], 0, SHAPE_BOX, 0, 0, 1, 0.5, 0.5, 0.5, 0);  // zero mass
  set_object(&def_.objects[1], 0, 3, 0, 0, 1, 0.5, 0.5, 0.5, 1);          // shape 3
  set_object(&def_.objects[2], FLAG_STATIC, SHAPE_BOX, 0, 0, 1, 0.5, -0.5, 0.5, 1);
  set_object(&def_.objects[3], 0, SHAPE_BOX, 0, 0, 1, 0.5, 0.5, 0.5, 1);  // fine
  // Mass 0 is accepted here, unlike in slot 0, because a static object gets no body that would
  // need a mass.
  set_object(&def_.objects[4], FLAG_STATIC, SHAPE_SPHERE, 0, 0, 1, 0.5, 0, 0, 0);  // fine
  set_object(&def_.objects[6], 0, SHAPE_SPHERE, NAN, 0, 1, 0.5, 0, 0, 1);
  // Two zero sides are needed for this: the moment about z is mass / 12 * (0 * 0 + 0 * 0) = 0, and
  // a body can't have that. With one zero side all three moments would still be positive.
  set_object(&def_.objects[7], 0, SHAPE_BOX, 0, 0, 1, 0, 0, 0.5, 1);  // flat: no inertia
  set_object(&def_.objects[8], 0, SHAPE_BOX, 2e6, 0, 1, 0.5, 0.5, 0.5, 1);
  // A sphere uses its first side alone, so the -1 in the second must not cause a rejection. Slot 2
  // has a negative side too, but a box uses all three.
  set_object(&def_.objects[9], FLAG_STATIC, SHAPE_SPHERE, 0, 0, 1, 0.5, -1, 0, 1);  // unused side
  set_object(&def_.objects[127], FLAG_STATIC, SHAPE_BOX, 0, 0, 1, 0.5, 0.5, 0.5, 1);
  set_joint(&def_.env_joints[0], 5, 3, 0, 0, 1, 1, 0, 0);    // object 5 undefined
  set_joint(&def_.env_joints[1], 3, 128, 0, 0, 1, 1, 0, 0);  // one past the last object
  set_joint(&def_.env_joints[2], 3, 3, 0, 0, 1, 1, 0, 0);    // movable object to itself
  // Slot 0 is filled in the definition but gets no object because of its mass. The joint must be
  // judged by what was built, not by what was defined, so objects have to come before joints.
  set_joint(&def_.env_joints[3], 0, 3, 0, 0, 1, 1, 0, 0);    // object skipped above
  set_joint(&def_.env_joints[4], -1, 3, 0, 0, 1, 1, 0, 0);
  set_joint(&def_.env_joints[5], 4, 4, 0, 0, 1, 1, 0, 0);    // static to itself: no body, harmless
  set_joint(&def_.env_joints[6], 3, 4, 0, 0, 1, 0, 0, 0);    // no axis given
  set_joint(&def_.env_joints[7], 3, 4, 0, 0, 1, NAN, 0, 0);
  set_joint(&def_.env_joints[15], 127, 3, 0, 0, 1, 0, 1, 0);  // the last of each

  testing::internal::CaptureStderr();
  rebuild();
  const std::string err = testing::internal::GetCapturedStderr();

  const std::vector<std::string> expected = {
      "env_obj 1: mass 0 is not usable for its shape and sides; object skipped",
      "env_obj 2: shape 3 is not a sphere, box or cylinder; object skipped",
      "env_obj 3: side -0.5 is negative; object skipped",
      "env_obj 7: a value is not a finite number; object skipped",
      "env_obj 8: mass 1 is not usable for its shape and sides; object skipped",
      "env_obj 9: position is beyond 1e+06; object skipped",
      "env_obj_joint 1: env_obj 6 is not defined; joint skipped",
      "env_obj_joint 2: env_obj 129 is not one of 1..128; joint skipped",
      "env_obj_joint 3: it joins env_obj 4 to itself; joint skipped",
      "env_obj_joint 4: env_obj 1 is not defined; joint skipped",
      "env_obj_joint 5: env_obj 0 is not one of 1..128; joint skipped",
      "env_obj_joint 8: a value is not a finite number; joint skipped",
  };
  // The prefix covers both kinds of message, as env_obj_joint starts with env_obj too. Comparing
  // the whole list also fixes the order, objects before joints and each by index.
  EXPECT_EQ(lines_starting_with(err, "env_obj"), expected) << err;

  for (int i : {0, 1, 2, 5, 6, 7, 8}) {
    EXPECT_EQ(get_env_object(i), nullptr) << i;
    // A rejected definition must leave neither copy behind; a main object without its ghost would
    // put the two sets out of step.
    EXPECT_EQ(get_ghost_env_object(i), nullptr) << i;
  }
  for (int i : {3, 4, 9, 127}) {
    EXPECT_NE(get_env_object(i), nullptr) << i;
    EXPECT_NE(get_ghost_env_object(i), nullptr) << i;
  }
  for (int j : {0, 1, 2, 3, 4, 7}) {
    EXPECT_EQ(env_joints[j], nullptr) << j;
    EXPECT_EQ(ghost_env_joints[j], nullptr) << j;
    EXPECT_EQ(env_joint_markers[j], nullptr) << j;
  }
  for (int j : {5, 6, 15}) {
    EXPECT_NE(env_joints[j], nullptr) << j;
    EXPECT_NE(ghost_env_joints[j], nullptr) << j;
    EXPECT_NE(env_joint_markers[j], nullptr) << j;
  }
  // A missing axis becomes the x axis rather than ODE's abort.
  dVector3 axis;
  dJointGetHingeAxis(env_joints[6]->joint, axis);
  EXPECT_NEAR(axis[0], 1, 1e-9);

  // What was built runs: a match start and some steps.
  reset_env_objects();
  dWorldSetGravity(get_world(), 0, 0, -9.82);
  for (int i = 0; i < 20; i++) dWorldStep(get_world(), 0.006);
  EXPECT_TRUE(std::isfinite(dBodyGetPosition(get_env_object(3)->body)[2]));
}

// Checks teardown by ODE's memory counters: after 1000 rounds the live bytes are back where they
// began, and allocations and frees have grown by the same amount.
TEST_F(EnvironmentTest, RebuildingAThousandTimesLeavesNothingBehind) {
  destroy_world();
  // Copied out while no world exists. Keeping the pointer would compare the live counters with
  // themselves.
  const AllocStats before = *mem_stats(ALLOC_ODE);
  for (int i = 0; i < 1000; i++) {
    init_world(&def_);
    ASSERT_NE(get_env_object(1), nullptr);
    ASSERT_NE(env_joints[1], nullptr);
    // Ten of the rounds, 0, 100 and so on up to 900, also reset the objects, so memory taken by a
    // reset would be noticed as well.
    if (i % 100 == 0) reset_env_objects();
    destroy_world();
  }
  const AllocStats after = *mem_stats(ALLOC_ODE);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    EXPECT_EQ(get_env_object(i), nullptr);
    EXPECT_EQ(get_ghost_env_object(i), nullptr);
  }
  for (int j = 0; j < MAX_ENV_JOINTS; j++) {
    EXPECT_EQ(env_joints[j], nullptr);
    EXPECT_EQ(ghost_env_joints[j], nullptr);
    EXPECT_EQ(env_joint_markers[j], nullptr);
  }
  init_world(&def_);
  EXPECT_NE(get_env_object(0), nullptr);

  // Building again in a live world first takes the old objects down. (The first
  // rebuild lets ODE grow an internal buffer once.)
  create_env_objects();
  const int32_t live_bytes = mem_stats(ALLOC_ODE)->bytes;
  const int main_geoms = dSpaceGetNumGeoms(get_main_space());
  const int ghost_geoms = dSpaceGetNumGeoms(get_ghost_space());
  // If the old objects weren't taken down, each call would add at least four geoms to either
  // space, twelve after the three rounds.
  for (int i = 0; i < 3; i++) create_env_objects();
  EXPECT_EQ(mem_stats(ALLOC_ODE)->bytes, live_bytes);
  EXPECT_EQ(dSpaceGetNumGeoms(get_main_space()), main_geoms);
  EXPECT_EQ(dSpaceGetNumGeoms(get_ghost_space()), ghost_geoms);
}

// A contact fires when a's mask shares a bit with b's id and b's mask shares a bit with a's id.
// One shared bit is enough: ids 3 and 4 with masks 4 and 1 fire, since 4 & 4 and 1 & 3 are both
// non-zero. With ids 1 and 4 and masks 2 and 1, 2 & 4 is 0 and nothing fires.
TEST_F(EnvironmentTest, TouchTriggersOnlyWhenEachMaskHoldsTheOthersId) {
  struct Case {
    int id_a, mask_a, id_b, mask_b;
    bool fires;
  } cases[] = {
      {1, 2, 2, 1, true},  {1, 2, 2, 0, false}, {1, 0, 2, 1, false}, {1, 2, 2, 3, true},
      {3, 4, 4, 1, true},  {1, 1, 1, 1, true},  {0, 0, 0, 0, false}, {1, 2, 4, 1, false},
  };
  // Triggers are looked up in the live definition at the moment of contact, so changing them here
  // needs no rebuild.
  WorldDef *live = get_world_def();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.id_a << " " << c.mask_a << " " << c.id_b << " " << c.mask_b);
    TriggerDef &a = live->objects[1].trigger;
    TriggerDef &b = live->objects[2].trigger;
    // Assigning a fresh TriggerDef also drops marks such as sound_played left by the previous
    // case.
    a = TriggerDef{};
    b = TriggerDef{};
    a.trig_id = c.id_a;
    a.trig_mask = c.mask_a;
    a.trig_action = 1;
    b.trig_id = c.id_b;
    b.trig_mask = c.mask_b;
    clear_triggered_actions();
    trigger_contact(object_info(1), object_info(2));
    EXPECT_EQ(triggered_actions, c.fires ? 1 : 0);
    clear_triggered_actions();
    // The same pair the other way round: ODE doesn't promise which geom of a contact comes first,
    // so the result must not depend on it.
    trigger_contact(object_info(2), object_info(1));
    EXPECT_EQ(triggered_actions, c.fires ? 1 : 0);
  }
}

// get_trigger() finds the trigger from the kind, fighter and index in the GeomInfo and returns its
// place in the live definition, so a change there takes effect at the next contact. Null stands
// for no trigger, and passing null is allowed.
TEST_F(EnvironmentTest, TriggersOfBodyPartsJointSpheresAndObjects) {
  WorldDef *live = get_world_def();
  GeomInfo *hand0 = info_of(get_player(0)->geom[BODY_L_HAND]);
  GeomInfo *hand1 = info_of(get_player(1)->geom[BODY_R_HAND]);
  GeomInfo *wrist1 = info_of(get_player(1)->joint_geom[JOINT_R_WRIST]);
  EXPECT_EQ(get_trigger(hand0), &live->bodies[0][BODY_L_HAND].trigger);
  EXPECT_EQ(get_trigger(hand1), &live->bodies[1][BODY_R_HAND].trigger);
  EXPECT_EQ(get_trigger(wrist1), &live->joints[1][JOINT_R_WRIST].trigger);
  EXPECT_EQ(get_trigger(object_info(3)), &live->objects[3].trigger);
  EXPECT_EQ(get_trigger(info_of(ground_geom)), nullptr);
  EXPECT_EQ(get_trigger(info_of(env_joint_markers[0]->geom)), nullptr);
  EXPECT_EQ(get_trigger(nullptr), nullptr);

  // Fighter 0's hand (action 1) and fighter 1's hand (action 2) touch the same
  // object in one frame: both actions together, a draw.
  TriggerDef &target = live->objects[0].trigger;
  target.trig_id = 1;
  target.trig_mask = 2;
  // The first four values are id, mask, action and sound. Both hands have id 2 and mask 1, which
  // fits the object's id 1 and mask 2, so they differ in their action alone.
  live->bodies[0][BODY_L_HAND].trigger = TriggerDef{2, 1, 1, 0, 0, 0, 0, 0, {}};
  live->bodies[1][BODY_R_HAND].trigger = TriggerDef{2, 1, 2, 0, 0, 0, 0, 0, {}};
  clear_triggered_actions();
  trigger_contact(hand0, object_info(0));
  trigger_contact(object_info(0), hand1);
  trigger_contact(info_of(ground_geom), hand1);  // the ground carries no trigger
  // Actions gather as bits over the contacts of a frame: 1 | 2 = 3. Keeping just the last one
  // would give the win to whichever contact came later.
  EXPECT_EQ(triggered_actions, 3);
  EXPECT_EQ(check_triggers(), 1);
  const GameState *gs = get_game_state();
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->result_type, RESULT_DRAW);
  // An entry of -1 means nobody. A draw names neither winners nor losers.
  EXPECT_EQ(gs->winners[0], -1);
  EXPECT_EQ(gs->winners[1], -1);
  EXPECT_EQ(gs->losers[0], -1);
  EXPECT_EQ(gs->losers[1], -1);
}

// Action 1 gives fighter 0 the win and action 2 fighter 1, and the joint motors of the other one
// are switched off. The losers list stays at -1 even though there is a winner.
TEST_F(EnvironmentTest, OneSidedActionMakesTheOtherFighterLimpAndEndsTheMatch) {
  struct Case {
    int action, winner, limp;
  } cases[] = {{1, 0, 1}, {2, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    // The previous case left one fighter limp and the match over, so each case starts with a fresh
    // world.
    rebuild();
    GameState *gs = get_game_state();
    gs->game_over = 0;
    gs->match_frame = 77;
    for (int f = 0; f < 2; f++) {
      for (int j = 0; j < NUM_JOINTS; j++) {
        // Gives every motor a known force and speed first. The zeros expected later then show that
        // check_triggers() switched them off, and the 5 shows that the winner was left alone.
        dJointSetHingeParam(get_player(f)->joint[j], dParamFMax, 5);
        dJointSetHingeParam(get_player(f)->joint[j], dParamVel, 1);
      }
    }
    triggered_actions = c.action;
    EXPECT_EQ(check_triggers(), 1);
    EXPECT_EQ(gs->game_over, 1);
    EXPECT_EQ(gs->result_type, RESULT_TRIGGER);
    EXPECT_EQ(gs->result_frame, 77);
    // Winners are stored by fighter, each slot holding that fighter's own number or -1. For action
    // 2 the entries are -1 and 1.
    EXPECT_EQ(gs->winners[c.winner], c.winner);
    EXPECT_EQ(gs->winners[1 - c.winner], -1);
    EXPECT_EQ(gs->losers[0], -1);
    EXPECT_EQ(gs->losers[1], -1);
    for (int j = 0; j < NUM_JOINTS; j++) {
      EXPECT_EQ(dJointGetHingeParam(get_player(c.limp)->joint[j], dParamFMax), 0) << j;
      EXPECT_EQ(dJointGetHingeParam(get_player(c.limp)->joint[j], dParamVel), 0) << j;
      EXPECT_EQ(dJointGetHingeParam(get_player(c.winner)->joint[j], dParamFMax), 5) << j;
    }
  }
}

// The sum of actions is compared as a whole, not bit by bit: 7 contains both 1 and 2, yet it only
// prints and leaves the match running. A value of 0 is the normal case and prints nothing.
TEST_F(EnvironmentTest, OtherActionValuesOnlyPrint) {
  struct Case {
    int actions;
    const char *printed;
  } cases[] = {
      {0, ""}, {4, "unknown trigger 4\n"}, {7, "unknown trigger 7\n"}, {-1, "unknown trigger -1\n"}};
  for (const Case &c : cases) {
    get_game_state()->game_over = 0;
    triggered_actions = c.actions;
    testing::internal::CaptureStdout();
    const int ended = check_triggers();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.actions;
    EXPECT_EQ(ended, 0) << c.actions;
    EXPECT_EQ(get_game_state()->game_over, 0) << c.actions;
  }
}

TEST_F(EnvironmentTest, TriggerSoundPlaysOnceUntilTheNextReset) {
  sim_events.play_trigger_sound = record_trigger_sound;
  WorldDef *live = get_world_def();
  TriggerDef &p = live->objects[1].trigger;
  TriggerDef &q = live->objects[2].trigger;
  p = TriggerDef{1, 2, 0, 3, 0, 0, 1, 0, {1, 0, 0, 1}};
  q = TriggerDef{2, 1, 0, 5, 0, 0, 0, 0, {}};

  // Sounds play in the order of the arguments, so this gives 3 and then 5. The reversed contact
  // after the reset gives 5 and then 3.
  trigger_contact(object_info(1), object_info(2));
  EXPECT_EQ(sounds_played, (std::vector<int>{3, 5}));  // p first
  EXPECT_EQ(p.colour_shown, 1);
  EXPECT_EQ(q.colour_shown, 0);  // no colour given
  trigger_contact(object_info(2), object_info(1));
  // Still two: the contact matched again, but sound_played on both triggers holds the sounds back
  // until a reset clears it.
  EXPECT_EQ(sounds_played.size(), 2u);

  reset_env_objects();
  EXPECT_EQ(p.colour_shown, 0);
  trigger_contact(object_info(2), object_info(1));
  EXPECT_EQ(sounds_played, (std::vector<int>{3, 5, 5, 3}));

  sim_events.play_trigger_sound = nullptr;  // no audio: nothing plays, nothing breaks
  reset_env_objects();
  trigger_contact(object_info(1), object_info(2));
  // The mark is set even with no hook to call, so the state of a trigger doesn't depend on whether
  // audio is present.
  EXPECT_EQ(p.sound_played, 1);
}

// Tries both sides of each limit, 0 and 1, 7 and 8, and also the ends of the int8_t range the
// sound is stored in.
TEST_F(EnvironmentTest, OnlyTriggerSoundsOneToSevenPlay) {
  sim_events.play_trigger_sound = record_trigger_sound;
  struct Case {
    int sound;
    bool plays;
  } cases[] = {{0, false}, {1, true}, {7, true}, {8, false}, {-1, false}, {127, false}, {-128, false}};
  WorldDef *live = get_world_def();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sound);
    sounds_played.clear();
    // Replacing the whole trigger clears sound_played from the case before. Without that, sound 7
    // would be silent after sound 1 had played.
    live->objects[1].trigger = TriggerDef{1, 1, 0, static_cast<int8_t>(c.sound), 0, 0, 0, 0, {}};
    live->objects[2].trigger = TriggerDef{1, 1, 0, 0, 0, 0, 0, 0, {}};
    trigger_contact(object_info(1), object_info(2));
    EXPECT_EQ(sounds_played, c.plays ? std::vector<int>{c.sound} : std::vector<int>{});
    // A number outside the range still counts as played, so the trigger is marked whether or not
    // anything was heard.
    EXPECT_EQ(live->objects[1].trigger.sound_played, 1);
  }
}

TEST_F(EnvironmentTest, PickRayDistanceToAnObject) {
  // Puts the box geom at its defined pose, on which the expected distances rest.
  reset_env_objects();
  dGeomID ray = get_pick_ray();
  dGeomRaySet(ray, 1, 2, 5, 0, 0, -1);
  // The static box's top face is at 0.5 + 0.125.
  EXPECT_NEAR(collide_distance_sq(ray, get_env_object(0)->geom, 1, 2, 5), 4.375 * 4.375, 1e-9);
  // The distance is squared and runs from the given point to where the ray hits, not from the
  // ray's origin. The ray is unchanged, but a point on the top face itself gives 0.
  EXPECT_NEAR(collide_distance_sq(ray, get_env_object(0)->geom, 1, 2, 0.625), 0, 1e-9);
  dGeomRaySet(ray, 1, 2, 5, 0, 0, 1);
  // A ray pointing away misses. A miss and a null geom both give -1, which can't be mistaken for a
  // distance, as a square is at least 0.
  EXPECT_EQ(collide_distance_sq(ray, get_env_object(0)->geom, 1, 2, 5), -1);
  EXPECT_EQ(collide_distance_sq(ray, nullptr, 1, 2, 5), -1);
  EXPECT_EQ(collide_distance_sq(nullptr, get_env_object(0)->geom, 1, 2, 5), -1);
}

// Covers set_match_result() on the world of the base fixture, without environment objects.
class MatchResultTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep(sim_events);
    cached_states.clear();
  }
  void TearDown() override { kept_.restore(); }
  HookTables kept_;
};

TEST_F(MatchResultTest, RecordsWinnersLosersAndTheFrame) {
  sim_events.result_decided = record_cached_state;
  GameState *gs = get_game_state();
  gs->match_frame = 412;
  // A stale winner from an earlier result. Fighter 1 isn't among the new winners, so this slot has
  // to go back to -1.
  gs->winners[1] = 1;
  for (int f = 0; f < 2; f++) {
    get_player(f)->dq_state[0] = 5;
    get_player(f)->dq_state[1] = 6;
    get_player(f)->dq_state[2] = 7;
  }
  const int winners[2] = {0, -1};
  const int losers[2] = {1, 9};  // an entry past the fighters is ignored
  // The lists name fighters in any position, while the state stores them by fighter: the 1 in the
  // first place of losers ends up in losers[1].
  set_match_result(RESULT_SCORE, winners, losers);
  EXPECT_EQ(gs->winners[0], 0);
  EXPECT_EQ(gs->winners[1], -1);
  EXPECT_EQ(gs->losers[0], -1);
  EXPECT_EQ(gs->losers[1], 1);
  EXPECT_EQ(gs->result_type, RESULT_SCORE);
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->result_frame, 412);
  for (int f = 0; f < 2; f++) {
    EXPECT_EQ(get_player(f)->dq_state[0], 0);
    // The middle value survives: a result clears entries 0 and 2 of dq_state but must leave entry
    // 1 as it was.
    EXPECT_EQ(get_player(f)->dq_state[1], 6);
    EXPECT_EQ(get_player(f)->dq_state[2], 0);
  }
  // Equality with a list of one also shows that the hook ran exactly once.
  EXPECT_EQ(cached_states, std::vector<const GameState *>{gs});
}

// A win is counted when game_type and replay_mode are both 0. In the other cases the winner is
// still recorded, but wins stays at 0, so watching a replay doesn't raise the score.
TEST_F(MatchResultTest, OnlyLocalLiveMatchesCountWins) {
  struct Case {
    int game_type, replay_mode, wins;
  } cases[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}};
  for (const Case &c : cases) {
    GameState *gs = get_game_state();
    gs->wins[0] = gs->wins[1] = 0;
    get_local_state()->game_type = c.game_type;
    get_local_state()->replay_mode = c.replay_mode;
    const int winners[2] = {-1, 1};
    // The list of losers may be null, and the -1 in the first place of winners is skipped.
    set_match_result(RESULT_TRIGGER, winners, nullptr);
    EXPECT_EQ(gs->wins[1], c.wins) << c.game_type << " " << c.replay_mode;
    EXPECT_EQ(gs->wins[0], 0);
    EXPECT_EQ(gs->winners[1], 1);
  }
}
