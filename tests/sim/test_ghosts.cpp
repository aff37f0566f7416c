// Ghost copies of fighters, environment objects and grab joints.
#include <cmath>
#include <cstring>

#include "sim/world_writes.h"
#include "sim/body_forces.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghosts.h"
#include "sim/grips.h"
#include "sim/joints.h"
#include "sim/world.h"
#include "support/test_env.h"

namespace {

// Fields left out of the initialiser become zero, so nothing of the default world's object in that
// slot remains.
void set_object(EnvObjectDef *o, int flag, int shape, double x, double y, double z) {
  DefinitionWriter::copy(o, EnvObjectDef{.defined = 1,
                                         .shape = static_cast<uint8_t>(shape),
                                         .flag = flag,
                                         .pos = {x, y, z},
                                         .sides = {0.4, 0.4, 0.4},
                                         .mass = 1,
                                         .visible = 1});
}

// Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, so a value that was
// recomputed rather than copied can show up.
bool same_bits(const dReal *a, const dReal *b, int n) { return memcmp(a, b, sizeof(dReal) * n) == 0; }

// Force, torque, position and velocities copy exactly. ODE normalises every
// quaternion it is given, which may move the last bit.
void expect_same_motion(dBodyID a, dBodyID b) {
  EXPECT_TRUE(same_bits(dBodyGetPosition(a), dBodyGetPosition(b), 3));
  EXPECT_TRUE(same_bits(dBodyGetLinearVel(a), dBodyGetLinearVel(b), 3));
  EXPECT_TRUE(same_bits(dBodyGetAngularVel(a), dBodyGetAngularVel(b), 3));
  EXPECT_TRUE(same_bits(dBodyGetForce(a), dBodyGetForce(b), 3));
  EXPECT_TRUE(same_bits(dBodyGetTorque(a), dBodyGetTorque(b), 3));
  const dReal *qa = dBodyGetQuaternion(a);
  const dReal *qb = dBodyGetQuaternion(b);
  for (int k = 0; k < 4; k++) EXPECT_NEAR(qa[k], qb[k], 4e-16) << k;
}

// The joint's geom is an ODE transform that wraps the sphere, so the radius has to be read and set
// on the inner geom.
dGeomID sphere_of(int record, int joint) { return dGeomTransformGetGeom(players[record].joint_geom[joint]); }

}  // namespace

// Two fighters (ghosts 2 and 3) and objects: 0 a movable box, 1 a movable sphere,
// 2 a static box.
class GhostTest : public SimTest {
 protected:
  static constexpr int OBJ_BOX = 0;
  static constexpr int OBJ_SPHERE = 1;
  static constexpr int OBJ_STATIC = 2;

  void SetUp() override {
    SimTest::SetUp();
    // The edits go into a local copy, which leaves the shared default definition as it was for
    // other tests.
    WorldDef def = *get_default_world_def();
    set_object(&def.objects[OBJ_BOX], 0, SHAPE_BOX, 3, 0, 0.5);
    set_object(&def.objects[OBJ_SPHERE], 0, SHAPE_SPHERE, 4, 1, 0.7);
    set_object(&def.objects[OBJ_STATIC], FLAG_STATIC, SHAPE_BOX, 6, 0, 0.5);
    // The objects are built from the definition by init_world, so the world has to be torn down
    // and built again for the three objects to exist.
    destroy_world();
    init_world(&def);
    // Two fighters and their two ghosts make four records: 0 and 1 are the fighters, 2 and 3 their
    // ghosts in the same order.
    ASSERT_EQ(built_fighter_count, 4);
    // The RTGHOST tests compare their frames with this 40: only a line for exactly this frame is
    // due.
    get_game_state()->match_frame = 40;
    get_local_state()->own_fighter = -1;
    for (int f = 0; f < 2; f++) players[f].rtghost_frame = -1;  // no RTGHOST line
  }

  // What the preview does on every restart.
  static void restart_preview() {
    const int n = get_game_state()->num_players;
    // Fighter i has its ghost at record n + i, so with two players 0 goes to 2 and 1 to 3. Grabs
    // left from the previous preview go first, before the ghost bodies are moved.
    for (int i = 0; i < n; i++) destroy_fighter_grab_joints(n + i);
    for (int i = 0; i < n; i++) enable_fighter(n + i);
    enable_ghost_env_objects();
    for (int i = 0; i < n; i++) copy_fighter_to_ghost(i, n + i);
    copy_env_to_ghost();
    // The grabs need a loop of their own, after all bodies are in place. ODE stores a hinge's
    // anchor relative to the attached bodies, and fighter 0 may hold fighter 1, whose ghost is
    // posed only in the second turn of the fighter loop, or an object, posed by copy_env_to_ghost.
    for (int i = 0; i < n; i++) copy_grab_joints_to_ghost(i, n + i);
  }

  // Sets every fighter body and movable object in motion and steps the world, so
  // that orientations are no longer the build's; then loads forces and torques.
  static void stir() {
    enable_env_objects();
    for (int f = 0; f < 2; f++) {
      for (int b = 0; b < NUM_BODIES; b++) {
        // The velocities depend on both the body and the fighter, so a copy taken from the wrong
        // body or the wrong fighter gives a mismatch.
        dBodySetLinearVel(players[f].body[b], 0.1 * b, -0.2 * f, 0.3);
        dBodySetAngularVel(players[f].body[b], 1.0 + b, 2.0 - f, 0.5 * b);
      }
    }
    for (int i : {OBJ_BOX, OBJ_SPHERE}) {
      dBodySetLinearVel(get_env_object(i)->body, 0.5, 0.25, 1);
      dBodySetAngularVel(get_env_object(i)->body, 3, 1, -2);
    }
    for (int s = 0; s < 5; s++) dWorldStep(get_world(), 0.006);
    // dWorldStep clears the force and torque accumulators when it ends, so the loads are set after
    // the last step; set earlier, they would be zero by the time of the copy.
    for (int f = 0; f < 2; f++) {
      for (int b = 0; b < NUM_BODIES; b++) {
        dBodySetForce(players[f].body[b], b, 1.5, -2.0 * f);
        dBodySetTorque(players[f].body[b], 0.25, b, 3);
      }
    }
    dBodySetForce(get_env_object(OBJ_BOX)->body, 1, 2, 3);
    dBodySetTorque(get_env_object(OBJ_BOX)->body, -1, 0.5, 2);
  }

  // The anchor handed to the grabs. For the box at x = 3 with sides of 0.4 it lies on the near
  // face, 3 - 0.4 / 2 = 2.8, but the same point also serves for grabs of the sphere, the static
  // box and fighters, where only the links are checked.
  const double contact_[3] = {2.8, 0.0, 0.6};
};

// Fighter 0 is given one of each kind of state a preview has to carry over, the world is stirred,
// and restart_preview makes the copy. The checks then compare ghost with fighter, and pin some
// values outright so that two equally wrong records cannot agree their way through.
TEST_F(GhostTest, PreviewCopyMatchesTheFighterWithBreaksGripsAndGrabs) {
  Player *f = &players[0];
  // Breaks: the right knee dismembered, the left elbow fractured.
  ASSERT_EQ(repeat_joint_break(0, JOINT_R_KNEE, 1), 0);
  ASSERT_EQ(repeat_joint_break(0, JOINT_L_ELBOW, 2), 0);
  f->joint_state[JOINT_ABS].cut_mark = 1;
  // Motors, a planned move, a widened sphere and measured feedback.
  apply_joint_state(0, JOINT_NECK, MOTOR_FWD);
  apply_joint_state(0, JOINT_L_HIP, MOTOR_HOLD);
  ASSERT_EQ(set_joint_state(0, JOINT_L_KNEE, MOTOR_BACK), 0);
  dGeomSphereSetRadius(sphere_of(0, JOINT_R_PECS), 0.3);
  f->joint_feedback[JOINT_CHEST].f1[0] = 4;
  f->joint_feedback[JOINT_CHEST].t2[2] = -1.5;
  f->swoosh_sum[2] = 1.25;
  f->swoosh_prev[3] = 7.5;
  // A pending grab on l_hand; r_hand grabs in force with nothing pending.
  ASSERT_EQ(set_grip(0, BODY_L_HAND, GRIP_GRAB), 0);
  f->grip[1] = GRIP_GRAB;
  // Grabs of an object and of fighter 1.
  ASSERT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_BOX, contact_), 1);
  // The result tells what was grabbed and is no success flag: a fighter gives 0 here, while an
  // object gives 1. That the joints exist is asserted further down.
  ASSERT_EQ(create_grab_joint(0, 1, BODY_R_HAND, BODY_CHEST, contact_), 0);
  stir();

  restart_preview();

  Player *g = &players[2];
  EXPECT_EQ(g->is_ghost, 0);
  for (int pair = 0; pair < 2; pair++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      // The trace number holds both indexes: 105 is body 5 of fighter 1 against record 3.
      SCOPED_TRACE(pair * 100 + b);
      expect_same_motion(players[pair].body[b], players[pair + 2].body[b]);
    }
  }
  for (int i : {OBJ_BOX, OBJ_SPHERE}) {
    SCOPED_TRACE(i);
    expect_same_motion(get_env_object(i)->body, get_ghost_env_object(i)->body);
  }

  for (int j = 0; j < NUM_JOINTS; j++) {
    SCOPED_TRACE(j);
    EXPECT_EQ(g->joint_state[j].break_state, f->joint_state[j].break_state);
    EXPECT_EQ(g->joint_state[j].cut_mark, f->joint_state[j].cut_mark);
    EXPECT_EQ(dJointGetHingeParam(g->joint[j], dParamFMax), dJointGetHingeParam(f->joint[j], dParamFMax));
    EXPECT_EQ(dJointGetHingeParam(g->joint[j], dParamVel), dJointGetHingeParam(f->joint[j], dParamVel));
    EXPECT_EQ(dGeomSphereGetRadius(sphere_of(2, j)), dGeomSphereGetRadius(sphere_of(0, j)));
    EXPECT_EQ(memcmp(&g->joint_feedback[j], &f->joint_feedback[j], sizeof(dJointFeedback)), 0);
    EXPECT_EQ(g->joint_move[j], f->joint_move[j]);
  }
  // The loop above would also pass if the fighter had lost these settings before the copy, so the
  // planned move, the widened radius and the hold force are checked against fixed values.
  EXPECT_EQ(g->joint_move[JOINT_L_KNEE], MOTOR_BACK);
  EXPECT_EQ(dGeomSphereGetRadius(sphere_of(2, JOINT_R_PECS)), 0.3);
  EXPECT_FLOAT_EQ(dJointGetHingeParam(g->joint[JOINT_L_HIP], dParamFMax), 2.0f / 3.0f);

  // The dismembered knee (r_leg 18 on r_thigh 15) stays detached.
  EXPECT_EQ(dGeomGetCollideBits(g->geom[BODY_R_LEG]), uint64_t{MASK_DETACHED});
  EXPECT_EQ(dGeomGetCollideBits(g->geom[BODY_R_THIGH]), uint64_t{MASK_DETACHED});
  EXPECT_EQ(dGeomGetCollideBits(g->joint_geom[JOINT_R_KNEE]), uint64_t{MASK_DETACHED});
  // A dismembered joint is attached to no body at either end; a copy that attached it again would
  // pull the ghost's leg back on.
  EXPECT_EQ(dJointGetBody(g->joint[JOINT_R_KNEE], 0), nullptr);
  EXPECT_EQ(dJointGetBody(g->joint[JOINT_R_KNEE], 1), nullptr);
  // The whole left leg is the control: the detached mask must not spread to limbs that are still
  // on.
  EXPECT_EQ(dGeomGetCollideBits(g->geom[BODY_L_LEG]), g->collide_mask);
  // The fractured elbow keeps the wider stops and a limp motor.
  EXPECT_FLOAT_EQ(dJointGetHingeParam(g->joint[JOINT_L_ELBOW], dParamHiStop), 2.3f);
  EXPECT_FLOAT_EQ(dJointGetHingeParam(g->joint[JOINT_L_ELBOW], dParamLoStop), -1.5f);
  EXPECT_EQ(dJointGetHingeParam(g->joint[JOINT_L_ELBOW], dParamFMax), 0);
  EXPECT_EQ(dJointGetHingeParam(g->joint[JOINT_L_ELBOW], dParamVel), 0);
  // The unbroken right elbow keeps its lower stop of 0.05, which shows that the -1.5 on the left
  // comes from the fracture and is not set on both sides.
  EXPECT_FLOAT_EQ(dJointGetHingeParam(g->joint[JOINT_R_ELBOW], dParamLoStop), 0.05f);

  EXPECT_EQ(memcmp(g->swoosh_sum, f->swoosh_sum, sizeof g->swoosh_sum), 0);
  EXPECT_EQ(memcmp(g->swoosh_prev, f->swoosh_prev, sizeof g->swoosh_prev), 0);

  // Grips: the pending grab, and the grab in force standing in for no choice.
  EXPECT_EQ(g->grip[0], f->grip[0]);
  EXPECT_EQ(g->grip[1], GRIP_GRAB);
  EXPECT_EQ(g->grip_pending[0], GRIP_GRAB);
  EXPECT_EQ(g->grip_pending[1], GRIP_GRAB);
  dVector3 lengths;
  for (int hand : {BODY_L_HAND, BODY_R_HAND}) {
    dGeomBoxGetLengths(g->geom[hand], lengths);
    EXPECT_FLOAT_EQ(lengths[0], 0.3f) << hand;
  }

  // Grabs: object 0 becomes its ghost, fighter 1 becomes record 3; no feedback.
  struct Grab {
    int hand;
    dBodyID held;
    int object;
  } grabs[] = {
      {BODY_L_HAND, get_ghost_env_object(OBJ_BOX)->body, OBJ_BOX},
      {BODY_R_HAND, players[3].body[BODY_CHEST], -1},
  };
  for (const Grab &c : grabs) {
    SCOPED_TRACE(c.hand);
    dJointID copy = g->grab_joint[c.hand];
    dJointID real = f->grab_joint[c.hand];
    ASSERT_NE(copy, nullptr);
    // The ghost needs a joint of its own. If it shared the fighter's, destroying the ghost's grabs
    // at the next restart would also end the real grab.
    ASSERT_NE(copy, real);
    EXPECT_EQ(dJointGetType(copy), dJointTypeHinge);
    EXPECT_EQ(dJointGetBody(copy, 0), g->body[c.hand]);
    EXPECT_EQ(dJointGetBody(copy, 1), c.held);
    EXPECT_EQ(dJointGetFeedback(copy), nullptr);
    EXPECT_EQ(g->grab_object[c.hand], c.object);
    // A hinge motor with target speed 0 and a force limit of 100 works as a brake: it resists
    // turning about the grab without locking it.
    EXPECT_EQ(dJointGetHingeParam(copy, dParamFMax), 100);
    EXPECT_EQ(dJointGetHingeParam(copy, dParamVel), 0);
    dVector3 a, b, x, y;
    dJointGetHingeAnchor(real, a);
    dJointGetHingeAnchor(copy, b);
    dJointGetHingeAxis(real, x);
    dJointGetHingeAxis(copy, y);
    for (int k = 0; k < 3; k++) {
      // ODE works the anchor and axis out from the body's position and rotation on each read, so
      // the two joints can differ by rounding.
      EXPECT_NEAR(a[k], b[k], 1e-12);
      EXPECT_NEAR(x[k], y[k], 1e-12);
    }
  }
  // Fighter 1 is held but holds nothing itself, so being the target of a grab must not give its
  // ghost a grab joint.
  EXPECT_EQ(players[3].grab_joint[BODY_L_HAND], nullptr);
  EXPECT_EQ(players[3].grab_joint[BODY_R_HAND], nullptr);
}

// A line is due when this client plays no fighter (-1) and the line's frame equals the match frame
// of 40. Frames 39 and 41 miss by one on either side, and fighters -1 and 4 lie outside the four
// records, so they give 0 although the other conditions hold.
TEST_F(GhostTest, RtghostMovesAreDueOnlyForAWatcherAtTheirFrame) {
  struct Case {
    int own_fighter, rtghost_frame, fighter;
    int due;
  } cases[] = {
      {-1, 40, 0, 1}, {0, 40, 0, 0}, {1, 40, 0, 0}, {-1, 39, 0, 0}, {-1, 41, 0, 0},
      {-1, 40, -1, 0}, {-1, 40, 4, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.own_fighter << " " << c.rtghost_frame << " " << c.fighter);
    get_local_state()->own_fighter = c.own_fighter;
    players[0].rtghost_frame = c.rtghost_frame;
    EXPECT_EQ(is_muscle_frame_due(c.fighter), c.due);
  }
}

TEST_F(GhostTest, DueRtghostMovesAndGripsReplaceThePlannedOnes) {
  Player *f = &players[1];
  for (int j = 0; j < NUM_JOINTS; j++) {
    f->joint_move[j] = MOTOR_FWD;
    // The planned moves are all MOTOR_FWD and the RTGHOST ones alternate between two other states,
    // so a joint filled from the wrong list is seen.
    f->rtghost_move[j] = j % 2 ? MOTOR_HOLD : MOTOR_RELAX;
  }
  f->grip_pending[0] = GRIP_RELEASE;
  f->grip_pending[1] = GRIP_GRAB;
  ASSERT_EQ(set_rtghost_grip(1, BODY_L_HAND, GRIP_GRAB), 0);
  ASSERT_EQ(set_rtghost_grip(1, BODY_R_HAND, GRIP_RELEASE), 0);
  // This equals the match frame, which makes the line due; the grips below are set opposite to the
  // pending ones, so the source of each is visible.
  f->rtghost_frame = 40;

  ASSERT_EQ(copy_fighter_to_ghost(1, 3), 0);
  Player *g = &players[3];
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(g->joint_move[j], f->rtghost_move[j]) << j;
  EXPECT_EQ(g->grip_pending[0], GRIP_GRAB);
  EXPECT_EQ(g->grip_pending[1], GRIP_RELEASE);
  dVector3 s;
  dGeomBoxGetLengths(g->geom[BODY_L_HAND], s);
  EXPECT_FLOAT_EQ(s[0], 0.3f);
  dGeomBoxGetLengths(g->geom[BODY_R_HAND], s);
  EXPECT_FLOAT_EQ(s[0], 0.22f);

  // This client plays a fighter: its own planned moves are shown.
  get_local_state()->own_fighter = 0;
  // The same ghost is copied over again, so this also checks that nothing of the RTGHOST moves or
  // grips stays behind.
  ASSERT_EQ(copy_fighter_to_ghost(1, 3), 0);
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(g->joint_move[j], MOTOR_FWD) << j;
  EXPECT_EQ(g->grip_pending[0], GRIP_RELEASE);
  EXPECT_EQ(g->grip_pending[1], GRIP_GRAB);
}

TEST_F(GhostTest, WithoutPendingGripsTheGhostShowsTheGripsInForce) {
  Player *f = &players[0];
  f->grip[0] = GRIP_GRAB;
  f->grip[1] = GRIP_RELEASE;
  // 9 is a marker the copy has to overwrite; without it, a ghost whose pending grips were left
  // alone might pass by chance.
  players[2].grip_pending[0] = players[2].grip_pending[1] = 9;
  ASSERT_EQ(copy_fighter_to_ghost(0, 2), 0);
  EXPECT_EQ(players[2].grip[0], GRIP_GRAB);
  EXPECT_EQ(players[2].grip[1], GRIP_RELEASE);
  EXPECT_EQ(players[2].grip_pending[0], GRIP_GRAB);
  EXPECT_EQ(players[2].grip_pending[1], GRIP_RELEASE);
  dVector3 s;
  dGeomBoxGetLengths(players[2].geom[BODY_L_HAND], s);
  // The hand's box follows its grip: a grabbing hand measures 0.3 on its first side and 0.1 on its
  // second, a released one 0.22 on both.
  EXPECT_FLOAT_EQ(s[1], 0.1f);
  dGeomBoxGetLengths(players[2].geom[BODY_R_HAND], s);
  EXPECT_FLOAT_EQ(s[1], 0.22f);
}

// The left hand maps to slot 0 and the right to slot 1; other bodies and records outside 0 to 3
// are refused with -1. Record 3 is a ghost and is still accepted, since only the range of the
// index counts.
TEST_F(GhostTest, RtghostGripTakesOnlyTheHands) {
  struct Case {
    int fighter, hand, result, slot;
  } cases[] = {
      {0, BODY_L_HAND, 0, 0}, {0, BODY_R_HAND, 0, 1}, {0, BODY_L_TRICEPS, -1, -1}, {0, 13, -1, -1},
      {-1, BODY_L_HAND, -1, -1}, {4, BODY_L_HAND, -1, -1}, {3, BODY_R_HAND, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fighter * 100 + c.hand);
    // The marker 5 is put back in all records before each case, so a write that lands in the wrong
    // fighter or slot is found.
    for (int f = 0; f < built_fighter_count; f++) players[f].rtghost_grip[0] = players[f].rtghost_grip[1] = 5;
    EXPECT_EQ(set_rtghost_grip(c.fighter, c.hand, GRIP_GRAB), c.result);
    for (int f = 0; f < built_fighter_count; f++) {
      for (int slot = 0; slot < 2; slot++) {
        // Refused cases have slot -1, which matches no slot, so all eight markers must survive.
        const bool written = f == c.fighter && slot == c.slot;
        EXPECT_EQ(players[f].rtghost_grip[slot], written ? GRIP_GRAB : 5);
      }
    }
  }
}

TEST_F(GhostTest, InvalidRecordsCopyNothing) {
  // The position, the move and the grab below mark fighter 0 as the source; if a refused call
  // copied anything, one of them could turn up in another record.
  dBodySetPosition(players[0].body[BODY_HEAD], 9, 9, 9);
  players[0].joint_move[0] = MOTOR_FWD;
  ASSERT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_BOX, contact_), 1);
  const int built = built_fighter_count;
  struct Case {
    int fighter, ghost;
  } cases[] = {{-1, 2}, {built, 2}, {0, -1}, {0, built}, {0, 0}, {2, 2}};
  // The pairs try each index just below and just past the valid range, and then a record as its
  // own ghost, which is refused even though both indexes are valid.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fighter * 10 + c.ghost);
    EXPECT_EQ(copy_fighter_to_ghost(c.fighter, c.ghost), 1);
    EXPECT_EQ(copy_grab_joints_to_ghost(c.fighter, c.ghost), 1);
    EXPECT_EQ(copy_grab_joint_to_ghost(c.fighter, c.ghost, BODY_L_HAND), 1);
  }
  // The records are valid here, so only the hand can cause the refusal. The int{} gives the list
  // one element type, which the loop needs to deduce it.
  for (int hand : {int{BODY_L_TRICEPS}, 13, -1}) EXPECT_EQ(copy_grab_joint_to_ghost(0, 2, hand), 1);
  for (int r = 1; r < built; r++) {
    EXPECT_NE(dBodyGetPosition(players[r].body[BODY_HEAD])[0], 9);
    EXPECT_EQ(players[r].joint_move[0], 0);
    EXPECT_EQ(players[r].grab_joint[BODY_L_HAND], nullptr);
  }
}

TEST_F(GhostTest, ACopiedGrabReplacesAnEarlierCopy) {
  ASSERT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_SPHERE, contact_), 1);
  ASSERT_EQ(copy_grab_joint_to_ghost(0, 2, BODY_L_HAND), 0);
  dBodyID ghost_hand = players[2].body[BODY_L_HAND];
  // The count is taken after the first copy. A second copy that added a joint without destroying
  // the old one would raise it and leave the hand tied twice.
  const int joints = dBodyGetNumJoints(ghost_hand);
  ASSERT_EQ(copy_grab_joint_to_ghost(0, 2, BODY_L_HAND), 0);
  EXPECT_EQ(dBodyGetNumJoints(ghost_hand), joints);
  EXPECT_EQ(dBodyGetNumJoints(get_ghost_env_object(OBJ_SPHERE)->body), 1);

  // A hand holding nothing copies nothing.
  EXPECT_EQ(copy_grab_joint_to_ghost(0, 2, BODY_R_HAND), 0);
  EXPECT_EQ(players[2].grab_joint[BODY_R_HAND], nullptr);
}

TEST_F(GhostTest, StaticObjectGrabHoldsTheGhostHandInPlace) {
  ASSERT_EQ(create_grab_joint(1, -1, BODY_R_HAND, OBJ_STATIC, contact_), 1);
  ASSERT_EQ(copy_grab_joints_to_ghost(1, 3), 0);
  dJointID copy = players[3].grab_joint[BODY_R_HAND];
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(dJointGetBody(copy, 0), players[3].body[BODY_R_HAND]);
  // A static object has a geom but no body, and ODE takes a null body as the fixed world, so the
  // ghost hand is held where it is. The object's index is still recorded, which tells this grab
  // apart from one of a fighter, recorded as -1.
  EXPECT_EQ(dJointGetBody(copy, 1), nullptr);
  EXPECT_EQ(players[3].grab_object[BODY_R_HAND], OBJ_STATIC);
}

TEST_F(GhostTest, GrabOfABodyWithoutAGhostIsNotCopied) {
  // Record 3 is itself a ghost: no record stands for it in the ghost world, and a
  // copy attached to nothing on that side would pin the ghost hand in place.
  ASSERT_EQ(create_grab_joint(0, 3, BODY_L_HAND, BODY_HEAD, contact_), 0);
  // Leaving out such a grab is a normal result, 0, and not the 1 that invalid records or hands
  // give.
  EXPECT_EQ(copy_grab_joints_to_ghost(0, 2), 0);
  EXPECT_EQ(players[2].grab_joint[BODY_L_HAND], nullptr);
}

TEST_F(GhostTest, EnvCopyMovesOnlyMovableGhosts) {
  stir();
  const dReal *static_pos = dGeomGetPosition(get_ghost_env_object(OBJ_STATIC)->geom);
  // dGeomGetPosition returns a pointer into the geom's own storage, so the numbers are saved by
  // value; comparing through the pointer later would compare the position with itself.
  const dReal before[3] = {static_pos[0], static_pos[1], static_pos[2]};
  copy_env_to_ghost();
  for (int i : {OBJ_BOX, OBJ_SPHERE}) {
    SCOPED_TRACE(i);
    expect_same_motion(get_env_object(i)->body, get_ghost_env_object(i)->body);
  }
  EXPECT_EQ(get_ghost_env_object(OBJ_STATIC)->body, nullptr);
  EXPECT_TRUE(same_bits(dGeomGetPosition(get_ghost_env_object(OBJ_STATIC)->geom), before, 3));
}
