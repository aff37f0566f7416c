// Body forces, velocity limits, switching fighters on and off, and the fighter queries.
#include <cstring>
#include <string>

#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world.h"
#include "sim/world_writes.h"
#include "support/test_env.h"

namespace {

// Indexes the fighter record without a range check, so callers here pass records that have been
// built and body numbers below NUM_BODIES.
dBodyID body_of(int record, int body) { return get_player(record)->body[body]; }

// Compares x, y and z within four units in the last place, so expected values must be computed in
// the same precision as the code under test. A mismatch is reported with the label and the test
// goes on.
void expect_vec(const dReal *v, double x, double y, double z, const std::string &what) {
  EXPECT_DOUBLE_EQ(v[0], x) << what;
  EXPECT_DOUBLE_EQ(v[1], y) << what;
  EXPECT_DOUBLE_EQ(v[2], z) << what;
}

// ODE copies the mass into the caller's struct, so the expected drag is computed from the body's
// real mass rather than from a number repeated in the test.
double mass_of(dBodyID body) {
  dMass m;
  dBodyGetMass(body, &m);
  return m.mass;
}

}  // namespace

// Each fighter has a body table of its own, and the world holds a movable sphere
// (object 0) with a constant force and a thrust every 4 frames, and a static box (1).
class BodyForcesTest : public SimTest {
 protected:
  // The order matters: the base fixture is set up first, then def_ is filled from the default
  // definition and edited, and rebuild() comes last because the world takes its objects from def_
  // when it is built.
  void SetUp() override {
    SimTest::SetUp();
    DefinitionWriter::copy(&def_, *get_default_world_def());
    for (int f = 0; f < 2; f++) {
      DefinitionWriter::copy_rows(tables_[f], body_definition_table, BODY_TABLE_ROWS);
      // def_ holds a pointer to the rows, not a copy. That is why tests can edit tables_ after the
      // world is built and see the new force, thrust or part property without calling rebuild().
      def_.bodies[f] = tables_[f];
    }
    EnvObjectDef &sphere = def_.objects[0];
    DefinitionWriter::copy(&sphere, EnvObjectDef{.defined = 1,
                                                .shape = SHAPE_SPHERE,
                                                .pos = {0, 3, 1},
                                                .sides = {0.3},
                                                .mass = 2,
                                                .force = {1, 2, 3},
                                                .thrust_frames = 4,
                                                .thrust = {0, 0, 7}});
    EnvObjectDef &box = def_.objects[1];
    // The box starts as a full copy of the sphere, including its force and thrust. FLAG_STATIC
    // leaves it without an ODE body, so the force code has to pass over an object that has a force
    // but nothing to push.
    DefinitionWriter::copy(&box, sphere);
    const double at[3] = {2, 3, 1}, sides[3] = {0.5, 0.5, 0.5};
    DefinitionWriter::set(&box, box.flag, FLAG_STATIC);
    box.shape = SHAPE_BOX;
    DefinitionWriter::set(&box, box.pos, at);
    DefinitionWriter::set(&box, box.sides, sides);
    rebuild();
  }

  // Tears the old world down before building from def_. Changes to the objects in def_ need this
  // call, while changes to tables_ do not.
  void rebuild() {
    destroy_world();
    init_world(&def_);
  }

  // init_world gets the address of def_, and def_ points into tables_. As fixture members both
  // live through the whole test, which locals in SetUp would not.
  WorldDef def_;
  BodyDef tables_[2][BODY_TABLE_ROWS];
};

// ---- forces ----

TEST_F(BodyForcesTest, WorldForcesMirrorTheModForceOnEvenRecords) {
  // The same -3 in both tables ends as +3 on records 0 and 2 and as -3 on records 1 and 3. Just
  // the y component is used on the mirrored records, so this test fixes the sign change for y and
  // says nothing of x or z.
  tables_[0][BODY_HEAD].force[1] = -3;
  tables_[1][BODY_HEAD].force[1] = -3;
  tables_[1][BODY_CHEST].force[0] = 4;  // fighter 1's own table only
  get_rules()->gravity[2] = -9.8f;
  dBodySetForce(body_of(0, BODY_STOMACH), 1, 1, 1);  // a zero mod force leaves a body alone

  apply_world_forces();

  dVector3 g;
  // Gravity is read back from the ODE world, which proves that apply_world_forces() passes the
  // rule on and does not just leave it in the rule set.
  dWorldGetGravity(get_world(), g);
  // The expected value is the float literal because -9.8f widened to double is not the same number
  // as -9.8, and the difference is far beyond what expect_vec tolerates.
  expect_vec(g, 0, 0, -9.8f, "gravity");
  // Records 2 and 3 are the ghost copies of fighters 0 and 1.
  expect_vec(dBodyGetForce(body_of(0, BODY_HEAD)), 0, 3, 0, "fighter 0");
  expect_vec(dBodyGetForce(body_of(1, BODY_HEAD)), 0, -3, 0, "fighter 1");
  expect_vec(dBodyGetForce(body_of(2, BODY_HEAD)), 0, 3, 0, "ghost 0");
  expect_vec(dBodyGetForce(body_of(3, BODY_HEAD)), 0, -3, 0, "ghost 1");
  expect_vec(dBodyGetForce(body_of(0, BODY_CHEST)), 0, 0, 0, "fighter 0 chest");
  expect_vec(dBodyGetForce(body_of(1, BODY_CHEST)), 4, 0, 0, "fighter 1 chest");
  expect_vec(dBodyGetForce(body_of(3, BODY_CHEST)), 4, 0, 0, "ghost 1 chest");
  // The preset force survives because a zero mod force is skipped. Writing the zero to the body
  // would have wiped it.
  expect_vec(dBodyGetForce(body_of(0, BODY_STOMACH)), 1, 1, 1, "untouched");
  expect_vec(dBodyGetForce(get_env_object(0)->body), 1, 2, 3, "object");
  EXPECT_EQ(get_env_object(1)->body, nullptr);
}

TEST_F(BodyForcesTest, WorldForcesWithoutAWorldDoNothing) {
  destroy_world();
  apply_world_forces();
  apply_body_thrust(0);
  // Nothing was built or brought back: no world, no fighter records, no objects.
  EXPECT_FALSE(world_exists());
  EXPECT_EQ(built_fighter_count, 0);
  EXPECT_EQ(get_world(), nullptr);
  EXPECT_EQ(get_env_object(0), nullptr);
  EXPECT_EQ(get_ghost_env_object(0), nullptr);
}

// Thrust fires when the frame is a multiple of thrust_frames. The hands use 3 and the object 4, so
// frame 6 moves the hands (6 % 3 = 0) but not the object (6 % 4 = 2), while frames 0 and 12 move
// both.
TEST_F(BodyForcesTest, ThrustActsOnFramesItsPeriodDividesWithoutMirroring) {
  tables_[0][BODY_R_HAND].thrust_frames = 3;
  tables_[0][BODY_R_HAND].thrust[1] = 5;
  tables_[1][BODY_R_HAND].thrust_frames = 3;
  tables_[1][BODY_R_HAND].thrust[1] = 5;
  // A period of 0 cannot serve as a divisor, since an integer remainder by zero is undefined. It
  // stands for no thrust, and the 9 would show up at once if this hand were pushed.
  tables_[0][BODY_L_HAND].thrust[1] = 9;  // period 0: never
  struct Case {
    int frame;
    bool fighters, object;
  } cases[] = {{0, true, true}, {1, false, false}, {2, false, false}, {3, true, false},
               {4, false, true}, {6, true, false}, {12, true, true}};
  for (const Case &c : cases) {
    const std::string what = "frame " + std::to_string(c.frame);
    // ODE keeps a body's force until the world is stepped, and no step runs here. Without this
    // reset the push from frame 3 would still be on the hands at frame 4.
    for (int r = 0; r < 2; r++) dBodySetForce(body_of(r, BODY_R_HAND), 0, 0, 0);
    dBodySetForce(get_env_object(0)->body, 0, 0, 0);
    apply_body_thrust(c.frame);
    // Both fighters are expected to get +5 from the same table value. Unlike the constant force,
    // thrust keeps its sign on even records.
    const double y = c.fighters ? 5 : 0;
    expect_vec(dBodyGetForce(body_of(0, BODY_R_HAND)), 0, y, 0, what);
    expect_vec(dBodyGetForce(body_of(1, BODY_R_HAND)), 0, y, 0, what);
    expect_vec(dBodyGetForce(body_of(0, BODY_L_HAND)), 0, 0, 0, what);
    expect_vec(dBodyGetForce(get_env_object(0)->body), 0, 0, c.object ? 7 : 0, what);
  }
}

// With ghost_mode set, the push goes to records 2 and 3 and to the ghost objects instead of the
// real ones. Record 3 still takes its values from fighter 1's table.
TEST_F(BodyForcesTest, ThrustGoesToTheGhostCopiesDuringThePreview) {
  tables_[1][BODY_HEAD].thrust_frames = 1;
  tables_[1][BODY_HEAD].thrust[0] = 2;
  get_game_state()->ghost_mode = 1;
  // Frame 5 is a multiple of the head's period 1 but not of the object's 4, so the object checks
  // need the second call at frame 8.
  apply_body_thrust(5);
  expect_vec(dBodyGetForce(body_of(3, BODY_HEAD)), 2, 0, 0, "ghost 1");
  expect_vec(dBodyGetForce(body_of(1, BODY_HEAD)), 0, 0, 0, "fighter 1");
  apply_body_thrust(8);
  expect_vec(dBodyGetForce(get_ghost_env_object(0)->body), 0, 0, 7, "ghost object");
  expect_vec(dBodyGetForce(get_env_object(0)->body), 0, 0, 0, "object");
}

// ---- velocity limits ----

TEST_F(BodyForcesTest, ASpinBeyondTheLimitIsCappedAndGetsNoDrag) {
  dBodyID body = body_of(0, BODY_R_THIGH);
  dBodySetLinearVel(body, 250, 0, 0);
  // One axis over the limit of 150 is enough to take the capping path. The cap works per axis and
  // keeps the sign: 180 becomes 150, -400 becomes -150, and -1 stays as it is.
  dBodySetAngularVel(body, 180, -1, -400);
  // Gives the body a torque to lose: capping also clears the torque that was already there.
  dBodySetTorque(body, 3, 3, 3);
  limit_velocities();
  expect_vec(dBodyGetAngularVel(body), 150, -1, -150, "spin");
  expect_vec(dBodyGetTorque(body), 0, 0, 0, "torque");
  // At 250 the body would otherwise be dragged. The zero force shows that a capped body skips the
  // drag step for this call.
  expect_vec(dBodyGetForce(body), 0, 0, 0, "no drag");
  expect_vec(dBodyGetLinearVel(body), 250, 0, 0, "speed kept");
}

// Drag force is -0.001 * mass * speed per axis, but a speed above 100 either way counts as 10 with
// the same sign. So 250 is dragged as 10, -300 as -10, and 100 as 100, which makes the drag at 250
// a tenth of that at 100.
TEST_F(BodyForcesTest, AFastBodyIsDraggedAsIfItMovedAtTen) {
  dBodyID body = body_of(1, BODY_CHEST);
  dBodySetLinearVel(body, 250, -300, 100);  // exactly 100 still counts as itself
  dBodySetAngularVel(body, 2, -150, 0);     // exactly at the limit is not capped
  limit_velocities();
  const double m = mass_of(body);
  // The factors are float literals on purpose. 0.001f differs from 0.001 by about 5e-11, which is
  // enough to miss the 1e-12 tolerance below.
  const double f = -0.001f * m;
  const double t = -0.00001f * m;
  const dReal *force = dBodyGetForce(body);
  EXPECT_NEAR(force[0], f * 10, 1e-12);
  EXPECT_NEAR(force[1], f * -10, 1e-12);
  EXPECT_NEAR(force[2], f * 100, 1e-12);
  const dReal *torque = dBodyGetTorque(body);
  // The drag torque grows with the cube of the spin: 2 gives 8, and -150 gives -3375000.
  EXPECT_NEAR(torque[0], t * 8, 1e-12);
  // The expected torque is about 33.75 times the mass, far larger than the other values, so the
  // tolerance is wider to leave room for rounding.
  EXPECT_NEAR(torque[1], t * -150.0 * 150 * 150, 1e-9);
  EXPECT_NEAR(torque[2], 0, 1e-12);
  expect_vec(dBodyGetLinearVel(body), 250, -300, 100, "speed kept");
}

TEST_F(BodyForcesTest, DisabledRecordsAreLeftAloneAndBloodIsDragged) {
  // The ghost copies are disabled until a preview runs; so is a disabled fighter.
  disable_fighter(1);
  // 500 is well over the limit of 150, so a record that was not skipped would come back capped.
  for (int r : {1, 2, 3}) dBodySetAngularVel(body_of(r, BODY_HEAD), 500, 0, 0);
  const double still[3] = {0, 0, 0};
  spawn_blood_drop_at(0, NUM_BODIES, still, 0, 0, 2);
  BloodDrop *drop = nullptr;
  // Spawning does not tell the test which slot was used, so the drop is found by its remaining
  // life. If several were alive, the last one would be taken.
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    if (get_blood_drop(i)->life > 0) drop = get_blood_drop(i);
  }
  ASSERT_NE(drop, nullptr);
  dBodySetLinearVel(drop->body, 0, 0, -20);
  limit_velocities();
  for (int r : {1, 2, 3}) {
    expect_vec(dBodyGetAngularVel(body_of(r, BODY_HEAD)), 500, 0, 0, "record " + std::to_string(r));
  }
  // The drop moves down at 20, so drag has to point up. The sign alone is checked, not the amount.
  EXPECT_GT(dBodyGetForce(drop->body)[2], 0);
}

// ---- switching fighters ----

TEST_F(BodyForcesTest, DisableAndEnableSwitchBodiesGeomsAndSpheres) {
  disable_fighter(0);
  Player *p = get_player(0);
  EXPECT_EQ(p->is_ghost, 1);
  for (int b = 0; b < NUM_BODIES; b++) {
    EXPECT_FALSE(dBodyIsEnabled(p->body[b])) << b;
    EXPECT_FALSE(dGeomIsEnabled(p->geom[b])) << b;
  }
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_FALSE(dGeomIsEnabled(p->joint_geom[j])) << j;
  enable_fighter(0);
  EXPECT_EQ(p->is_ghost, 0);
  for (int b = 0; b < NUM_BODIES; b++) EXPECT_TRUE(dBodyIsEnabled(p->body[b])) << b;
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_TRUE(dGeomIsEnabled(p->joint_geom[j])) << j;
  // An index outside the built records must simply return. There is no result to check, so the
  // test is that these two calls do no harm.
  enable_fighter(-1);
  enable_fighter(built_fighter_count);
}

// stop_fighter() clears force, torque and both velocities and sets the hinge motor speed to 0, but
// keeps the motor's maximum force. A motor with speed 0 and force 6 still resists movement, so the
// fighter stops and stays stiff.
TEST_F(BodyForcesTest, StopFighterHaltsEveryBodyAndHinge) {
  for (int b = 0; b < NUM_BODIES; b++) {
    dBodySetForce(body_of(0, b), 1, 2, 3);
    dBodySetTorque(body_of(0, b), 1, 2, 3);
    dBodySetLinearVel(body_of(0, b), 1, 2, 3);
    dBodySetAngularVel(body_of(0, b), 1, 2, 3);
  }
  for (int j = 0; j < NUM_JOINTS; j++) {
    dJointSetHingeParam(get_player(0)->joint[j], dParamVel, 4);
    dJointSetHingeParam(get_player(0)->joint[j], dParamFMax, 6);
  }
  EXPECT_EQ(stop_fighter(0), 0);
  for (int b = 0; b < NUM_BODIES; b++) {
    const std::string what = "body " + std::to_string(b);
    expect_vec(dBodyGetForce(body_of(0, b)), 0, 0, 0, what);
    expect_vec(dBodyGetTorque(body_of(0, b)), 0, 0, 0, what);
    expect_vec(dBodyGetLinearVel(body_of(0, b)), 0, 0, 0, what);
    expect_vec(dBodyGetAngularVel(body_of(0, b)), 0, 0, 0, what);
  }
  for (int j = 0; j < NUM_JOINTS; j++) {
    EXPECT_EQ(dJointGetHingeParam(get_player(0)->joint[j], dParamVel), 0) << j;
    EXPECT_EQ(dJointGetHingeParam(get_player(0)->joint[j], dParamFMax), 6) << j;  // force kept
  }
  // Relaxing goes further and takes the maximum force to 0. The motor can then no longer hold the
  // hinge, and get_joint_state() reports MOTOR_RELAX.
  EXPECT_EQ(relax_joints(0), 0);
  for (int j = 0; j < NUM_JOINTS; j++) {
    EXPECT_EQ(dJointGetHingeParam(get_player(0)->joint[j], dParamFMax), 0) << j;
    EXPECT_EQ(get_joint_state(0, j), MOTOR_RELAX) << j;
  }
}

TEST_F(BodyForcesTest, FighterOperationsRefuseInvalidIndices) {
  for (int fighter : {-2, -1, built_fighter_count, built_fighter_count + 1}) {
    EXPECT_EQ(stop_fighter(fighter), 1) << fighter;
    EXPECT_EQ(relax_joints(fighter), 1) << fighter;
  }
  // The last built record is accepted, so the limit is the number of built records, not the number
  // of real fighters.
  EXPECT_EQ(stop_fighter(built_fighter_count - 1), 0);
}

// ---- queries ----

TEST_F(BodyForcesTest, FixedTablesAndTheirEdges) {
  // There are 21 bodies and 20 joints, and body 1 belongs to no joint. The order is not a plain
  // offset either: joint 16 gives body 18 and joint 17 gives body 17.
  const int to_body[NUM_JOINTS] = {0, 3, 4, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 17, 19, 20};
  const int kind[NUM_JOINTS] = {2, 0, 1, 2, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 2, 2, 2, 2, 2, 2};
  for (int j = 0; j < NUM_JOINTS; j++) {
    EXPECT_EQ(joint_to_body(j), to_body[j]) << j;
    EXPECT_EQ(joint_kind(j), kind[j]) << j;
  }
  // joint_to_body() answers -1 because 0 is a real body. joint_kind() answers 0, which is also a
  // real kind, so a caller cannot use it to detect a bad index.
  for (int j : {-1000, -1, NUM_JOINTS, 1000}) {
    EXPECT_EQ(joint_to_body(j), -1) << j;
    EXPECT_EQ(joint_kind(j), 0) << j;
  }
  const float factor[NUM_BODIES] = {0, 0, 0, 0, 0, 50, 30, 30, 50, 30, 30, 0, 0, 0, 0, 0, 0, 0, 0, 20, 20};
  for (int b = 0; b < NUM_BODIES; b++) EXPECT_EQ(body_part_factor(b), factor[b]) << b;
  for (int b : {-1, NUM_BODIES}) EXPECT_EQ(body_part_factor(b), 0) << b;
}

// A non-zero joint_move wins over the motor. Otherwise a motor without force reads as relaxed, and
// with force the sign of the speed decides: negative is forward, positive is back, 0 is hold. The
// last case has a motor that would read as forward but a choice of hold.
TEST_F(BodyForcesTest, JointStateReadsTheChoiceThenTheMotor) {
  dJointID hinge = get_player(0)->joint[JOINT_R_HIP];
  struct Case {
    int move;
    dReal vel, fmax;
    int expected;
  } cases[] = {{0, 0, 0, MOTOR_RELAX}, {0, -1, 5, MOTOR_FWD}, {0, 1, 5, MOTOR_BACK},
               {0, 0, 5, MOTOR_HOLD},  {MOTOR_HOLD, -1, 5, MOTOR_HOLD}};
  for (const Case &c : cases) {
    get_player(0)->joint_move[JOINT_R_HIP] = c.move;
    dJointSetHingeParam(hinge, dParamVel, c.vel);
    dJointSetHingeParam(hinge, dParamFMax, c.fmax);
    EXPECT_EQ(read_joint_state(0, JOINT_R_HIP), c.expected) << c.vel << " " << c.fmax;
  }
  EXPECT_EQ(read_joint_state(0, NUM_JOINTS), -1);
}

// A pending value of 0 means no change, so the current grip is returned. Pending 1 reads as
// gripping and 2 as open, whatever the current grip is.
TEST_F(BodyForcesTest, HandGripReadsThePendingChangeFirst) {
  struct Case {
    int pending, grip, expected;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 1, 0}, {2, 0, 0}};
  Player *p = get_player(1);
  for (const Case &c : cases) {
    p->grip_pending[0] = c.pending;
    p->grip[0] = c.grip;
    p->grip_pending[1] = c.pending;
    p->grip[1] = c.grip;
    EXPECT_EQ(get_hand0_grip(1), c.expected) << c.pending << " " << c.grip;
    EXPECT_EQ(get_hand1_grip(1), c.expected) << c.pending << " " << c.grip;
  }
  // The last case left both hands with pending 2. Changing just hand 0 shows that hand 1 does not
  // read its neighbour's slot.
  p->grip_pending[0] = 1;
  EXPECT_EQ(get_hand1_grip(1), 0);  // the hands are read apart
  EXPECT_EQ(get_hand0_grip(-1), 0);
  EXPECT_EQ(get_hand1_grip(built_fighter_count), 0);
}

// Part numbers run through the bodies first and then the joint spheres, so a joint's part is
// NUM_BODIES plus its index. The part functions split the number again and look in the body table
// or the joint table of that fighter.
TEST_F(BodyForcesTest, PartPropertiesComeFromTheFightersOwnDefinitions) {
  tables_[1][BODY_HEAD].point_hit = 7;
  tables_[1][BODY_HEAD].material = MATERIAL_STEEL;
  tables_[1][BODY_HEAD].flag = FLAG_RULE_20;
  get_world_def()->joints[1][JOINT_L_KNEE].point_hit = 11;
  get_world_def()->joints[1][JOINT_L_KNEE].material = MATERIAL_STEEL;
  // FLAG_RULE_20 lets the part touch the ground even though FLAG_HAND is set as well. Further
  // down, the head with FLAG_HAND alone is forbidden.
  get_world_def()->joints[1][JOINT_L_KNEE].flag = FLAG_RULE_20 | FLAG_HAND;
  const int knee_part = NUM_BODIES + JOINT_L_KNEE;

  EXPECT_EQ(part_point_hit(1, BODY_HEAD), 7);
  EXPECT_EQ(body_point_hit(1, BODY_HEAD), 7);
  // Fighter 0 still has the value copied in SetUp, so the edit to fighter 1's table did not leak
  // across.
  EXPECT_EQ(part_point_hit(0, BODY_HEAD), body_definition_table[BODY_HEAD].point_hit);
  EXPECT_EQ(part_point_hit(1, knee_part), 11);
  EXPECT_EQ(joint_point_hit(1, JOINT_L_KNEE), 11);
  EXPECT_EQ(part_material(1, BODY_HEAD), MATERIAL_STEEL);
  EXPECT_EQ(part_material(1, knee_part), MATERIAL_STEEL);
  EXPECT_EQ(part_material(0, BODY_HEAD), MATERIAL_FLESH);
  EXPECT_EQ(part_ground_forbidden(1, BODY_HEAD), 0);
  EXPECT_EQ(part_ground_forbidden(1, knee_part), 0);
  tables_[1][BODY_HEAD].flag = FLAG_HAND;
  EXPECT_EQ(part_ground_forbidden(1, BODY_HEAD), 1);

  // Part index 40 is the last joint sphere; 41 and -1 are nothing.
  get_world_def()->joints[0][JOINT_L_ANKLE].point_hit = 3;
  EXPECT_EQ(part_point_hit(0, NUM_PARTS - 1), 3);
  for (int part : {-1, NUM_PARTS}) {
    EXPECT_EQ(part_point_hit(0, part), 0) << part;
    EXPECT_EQ(part_material(0, part), 0) << part;
    EXPECT_EQ(part_ground_forbidden(0, part), 0) << part;
  }
  EXPECT_EQ(body_point_hit(0, NUM_BODIES), 0);
  EXPECT_EQ(joint_point_hit(0, NUM_JOINTS), 0);
  EXPECT_EQ(joint_point_hit(0, -1), 0);
  EXPECT_EQ(part_material(-1, BODY_HEAD), 0);
  EXPECT_EQ(part_point_hit(built_fighter_count, BODY_HEAD), 0);
}

TEST_F(BodyForcesTest, FeedbackLoadsAreSquaredPerAxisOnTheFirstBody) {
  dJointFeedback &fb = get_player(0)->joint_feedback[JOINT_ABS];
  // Clears the feedback first, because components the test does not set would otherwise add to the
  // sums.
  fb = dJointFeedback{};
  fb.f1[0] = 3;
  fb.t1[0] = 4;
  fb.f1[1] = -1;
  fb.t1[2] = 2;
  fb.f2[0] = 100;  // the second body's share does not count
  fb.t2[2] = 100;
  float out[3];
  // Each axis adds the squares of force and torque on the first body: x is 9 + 16 = 25, y is 1 and
  // z is 4. The returned 4 is not the total; joint_feedback_magnitude_sq() gives that, 25 + 1 + 4
  // = 30.
  EXPECT_EQ(joint_feedback_force(0, JOINT_ABS, out), 4);
  EXPECT_EQ(out[0], 25);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[2], 4);
  EXPECT_EQ(joint_feedback_magnitude_sq(0, JOINT_ABS), 30);

  // Filled with 9 so that a refused call can be seen to overwrite the caller's array instead of
  // leaving old numbers in it.
  float junk[3] = {9, 9, 9};
  EXPECT_EQ(joint_feedback_force(0, NUM_JOINTS, junk), 0);
  EXPECT_EQ(junk[0], 0);
  EXPECT_EQ(joint_feedback_magnitude_sq(-1, JOINT_ABS), 0);
}

TEST_F(BodyForcesTest, BodySelectionRefusesEverythingOutsideTheBuiltFighters) {
  struct Case {
    int fighter, body, result;
  } cases[] = {
      {0, 0, 0},
      {built_fighter_count - 1, NUM_BODIES - 1, 0},
      {-1, 0, 1},
      {built_fighter_count, 0, 1},  // one past the last built record
      {0, -1, 1},
      {0, NUM_BODIES, 1},  // 21 is a joint sphere's part number, not a body
  };
  for (const Case &c : cases) {
    // -7 is no valid body, so it shows whether a call wrote anything. It is set again before each
    // case because accepted calls leave their selection behind.
    for (int r = 0; r < built_fighter_count; r++) get_player(r)->selected_body = get_player(r)->selected_body_2 = -7;
    EXPECT_EQ(set_body_selection(c.fighter, c.body), c.result) << c.fighter << " " << c.body;
    if (c.result == 0) {
      EXPECT_EQ(get_player(c.fighter)->selected_body, c.body);
      EXPECT_EQ(get_player(c.fighter)->selected_body_2, c.body);
    } else {
      for (int r = 0; r < built_fighter_count; r++) EXPECT_EQ(get_player(r)->selected_body, -7);
    }
  }
}

TEST_F(BodyForcesTest, TweakAddsToTheHingeAndNamesTheSelectedJoint) {
  dJointID hinge = get_player(0)->joint[JOINT_NECK];
  dJointSetHingeParam(hinge, dParamVel, 2);
  struct Case {
    int selected;
    float delta;
    double value;
    const char *text;
  } cases[] = {
      {JOINT_L_ANKLE, 0.5f, 2.5, " set 2.500000 L_ANCHOR\n"},
      {NUM_JOINTS, 1.0f, 3.5, " set 3.500000 JOINTS\n"},
      {NUM_JOINTS + 1, -3.5f, 0, "new value less than 0 set 0.000000 NONE\n"},
      {-1, -1.0f, -1, "new value less than 0 set -1.000000 NONE\n"},
      {JOINT_NECK, 1.5f, 0.5, " set 0.500000 NECK\n"},
  };
  for (const Case &c : cases) {
    get_local_state()->selected_joint = c.selected;
    // The capture has to be closed by GetCapturedStdout() before the next one starts, so each call
    // to tweak_joint_param() gets its own pair.
    testing::internal::CaptureStdout();
    tweak_joint_param(0, JOINT_NECK, dParamVel, c.delta);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge, dParamVel), c.value);
  }
  for (int joint : {-1, NUM_JOINTS}) {
    testing::internal::CaptureStdout();
    tweak_joint_param(0, joint, dParamVel, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << joint;
  }
  testing::internal::CaptureStdout();
  tweak_joint_param(built_fighter_count, JOINT_NECK, dParamVel, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Still the last value of the chain, so the refused calls changed nothing on this hinge.
  EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge, dParamVel), 0.5);
}

TEST_F(BodyForcesTest, CurrentFrameIsTheMatchFrame) {
  get_game_state()->match_frame = 321;
  EXPECT_EQ(get_current_frame(), 321);
}

// ---- stance slots ----

TEST_F(BodyForcesTest, StanceSlotsUpToSixteenWithANameApply) {
  clear_stance_names();
  EXPECT_EQ(first_free_stance_slot(), 0);
  // This has to succeed before going on, because the loop below uses slot 0 as the pose for the
  // other slots.
  ASSERT_EQ(save_stance(0, "a"), 0);
  EXPECT_EQ(first_free_stance_slot(), 1);
  for (int i = 0; i < STANCE_SLOT_COUNT; i++) {
    snprintf(stance_slots[i].name, sizeof stance_slots[i].name, "s%d", i);
    memcpy(stance_slots[i].quat, stance_slots[0].quat, sizeof stance_slots[i].quat);
    memcpy(stance_slots[i].pos, stance_slots[0].pos, sizeof stance_slots[i].pos);
  }
  EXPECT_EQ(first_free_stance_slot(), 0);  // all named
  // A slot is free when its name is empty. The pose data plays no part, so clearing the first
  // character is enough to release it.
  stance_slots[STANCE_SLOT_COUNT - 1].name[0] = '\0';
  EXPECT_EQ(first_free_stance_slot(), STANCE_SLOT_COUNT - 1);

  EXPECT_EQ(apply_stance_slot(MAX_APPLIED_STANCE, 0, 0, 5, 0), 0);
  // The stomach ends at height 5, which shows that the position passed in is applied to the
  // fighter.
  EXPECT_NEAR(dBodyGetPosition(body_of(0, BODY_STOMACH))[1], 5, 1e-9);
  EXPECT_EQ(apply_stance_slot(MAX_APPLIED_STANCE + 1, 0, 0, 0, 0), 1);
  EXPECT_EQ(apply_stance_slot(-1, 0, 0, 0, 0), 1);
  // The slot still holds a usable pose, so the refusal comes from the empty name.
  stance_slots[3].name[0] = '\0';
  EXPECT_EQ(apply_stance_slot(3, 0, 0, 0, 0), 1);
  // Slot 2 is named and within the limit, which leaves the fighter index as the reason for the
  // refusal.
  EXPECT_EQ(apply_stance_slot(2, built_fighter_count, 0, 0, 0), 1);
}
