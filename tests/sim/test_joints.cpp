// Joint choices, hinge motors and the two break primitives.
#include <cmath>

#include "sim/blood.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "sim/world.h"
#include "support/test_env.h"

// The helpers read force, velocity and sphere radius straight from ODE, so the tests see what the
// physics step will use, not what the fighter record says was chosen.
class JointsTest : public SimTest {
 protected:
  static dReal fmax_of(int fighter, int joint) {
    return dJointGetHingeParam(get_player(fighter)->joint[joint], dParamFMax);
  }
  static dReal vel_of(int fighter, int joint) {
    return dJointGetHingeParam(get_player(fighter)->joint[joint], dParamVel);
  }
  // The geom kept in joint_geom is a transform wrapper; the radius belongs to the sphere inside
  // it, so that inner geom has to be fetched first.
  static dGeomID sphere_of(int fighter, int joint) {
    return dGeomTransformGetGeom(get_player(fighter)->joint_geom[joint]);
  }
};

// Each motor state is applied to one shoulder hinge and compared with its expected force, velocity
// and sphere radius. Forward turns with negative velocity and back with positive, both at full
// strength; hold keeps a third of the strength, 4 / 3, at velocity 0; relax drops both to 0 and is
// the one state that restores the radius.
TEST_F(JointsTest, MotorTableSetsForceVelocityAndRadius) {
  struct Case {
    int state;
    dReal fmax, vel;
    bool radius_restored;
    int reads_as;
  } cases[] = {
      {MOTOR_FWD, 4.0f, -20.0f, false, MOTOR_FWD},
      {MOTOR_BACK, 4.0f, 20.0f, false, MOTOR_BACK},
      {MOTOR_HOLD, 4.0f / 3.0f, 0, false, MOTOR_HOLD},
      {MOTOR_RELAX, 0, 0, true, MOTOR_RELAX},
      // Any other value leaves the motor and the sphere alone.
      {MOTOR_NONE, 7, 3, false, MOTOR_BACK},
      {5, 7, 3, false, MOTOR_BACK},
      {-1, 7, 3, false, MOTOR_BACK},
  };
  const int j = JOINT_L_SHOULDER;  // strength 4, velocity 20, radius 0.18
  for (const Case &c : cases) {
    // Force 7, velocity 3 and radius 0.5 match none of the values the valid states set, so a value
    // left alone can be told from one that was written. It also explains the last three rows: a
    // motor with force and a positive velocity reads as MOTOR_BACK.
    dJointSetHingeParam(get_player(0)->joint[j], dParamFMax, 7);
    dJointSetHingeParam(get_player(0)->joint[j], dParamVel, 3);
    dGeomSphereSetRadius(sphere_of(0, j), 0.5);
    EXPECT_EQ(apply_joint_state(0, j, c.state), 0) << c.state;
    EXPECT_DOUBLE_EQ(fmax_of(0, j), c.fmax) << c.state;
    EXPECT_DOUBLE_EQ(vel_of(0, j), c.vel) << c.state;
    EXPECT_DOUBLE_EQ(dGeomSphereGetRadius(sphere_of(0, j)), c.radius_restored ? 0.18f : 0.5) << c.state;
    EXPECT_EQ(get_joint_state(0, j), c.reads_as) << c.state;
  }
}

TEST_F(JointsTest, HoldUsesTheMagnitudeOfAThirdOfTheStrength) {
  // A negative strength must not give a negative motor force: -6 is taken as 6, and a third of
  // that is 2.
  get_world_def()->joints[0][JOINT_NECK].strength = -6.0f;
  hold_joint(0, JOINT_NECK);
  EXPECT_DOUBLE_EQ(fmax_of(0, JOINT_NECK), 2.0f);
  EXPECT_EQ(get_joint_state(0, JOINT_NECK), MOTOR_HOLD);
}

// Both ends are tried just outside the range, -1 and the count itself. The setter reports 1 for a
// bad index, while the two getters answer -1, which cannot be mistaken for success.
TEST_F(JointsTest, MotorCallsOnInvalidIndicesReturnOneAndChangeNothing) {
  for (int fighter : {-1, built_fighter_count}) EXPECT_EQ(apply_joint_state(fighter, 0, MOTOR_FWD), 1);
  for (int joint : {-1, NUM_JOINTS}) {
    EXPECT_EQ(apply_joint_state(0, joint, MOTOR_FWD), 1);
    EXPECT_EQ(get_joint_state(0, joint), -1);
    EXPECT_EQ(get_joint_move(0, joint), -1);
  }
  // The highest valid fighter and joint are accepted, which pins the limits exactly. This drives
  // the last built fighter, so the check of fighter 0 below still expects force 0 everywhere.
  EXPECT_EQ(apply_joint_state(built_fighter_count - 1, NUM_JOINTS - 1, MOTOR_FWD), 0);
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(fmax_of(0, j), 0) << j;
}

// Separates the choice from the motor. After set_joint_state the joint already reads as held,
// although its hinge still has no force.
TEST_F(JointsTest, AFreshFighterReadsRelaxedAndAChoiceReadsBeforeAnyFrame) {
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(get_joint_state(0, j), MOTOR_RELAX) << j;
  EXPECT_EQ(set_joint_state(0, JOINT_R_KNEE, MOTOR_HOLD), 0);
  EXPECT_EQ(get_joint_state(0, JOINT_R_KNEE), MOTOR_HOLD);
  EXPECT_EQ(get_joint_move(0, JOINT_R_KNEE), MOTOR_HOLD);
  EXPECT_EQ(fmax_of(0, JOINT_R_KNEE), 0);  // the motor is set by the frame, not the choice
}

// A refused call returns -1 and leaves both the move counter and the stored choice alone. The
// lumbar row has valid indices and is refused for its break state of 2 alone.
TEST_F(JointsTest, SetJointStateRefusesInvalidTargetsWithoutCounting) {
  get_player(0)->joint_state[JOINT_LUMBAR].break_state = 2;  // fractured
  struct Case {
    int fighter, joint;
  } refused[] = {{-1, 0}, {built_fighter_count, 0}, {0, -1}, {0, NUM_JOINTS}, {0, JOINT_LUMBAR}};
  for (const Case &c : refused) {
    EXPECT_EQ(set_joint_state(c.fighter, c.joint, MOTOR_FWD), -1) << c.fighter << " " << c.joint;
  }
  EXPECT_EQ(get_player(0)->move_count, 0);
  EXPECT_EQ(get_player(0)->joint_move[JOINT_LUMBAR], 0);

  // The last valid fighter and joint are accepted.
  EXPECT_EQ(set_joint_state(built_fighter_count - 1, NUM_JOINTS - 1, MOTOR_FWD), 0);
  EXPECT_EQ(get_player(built_fighter_count - 1)->move_count, 1);
}

TEST_F(JointsTest, FighterPastTheBuiltRecordsIsInvalid) {
  // The old world goes first and the player count is set before the rebuild, so that the new world
  // is built for one player. Two records are built even then, so fighter 1 still takes a choice
  // and index 2 is the first one refused.
  destroy_world();
  get_game_state()->num_players = 1;
  init_default_world();
  ASSERT_EQ(built_fighter_count, 2);
  EXPECT_EQ(set_joint_state(2, 0, MOTOR_FWD), -1);
  EXPECT_EQ(set_joint_state(1, 0, MOTOR_FWD), 0);
}

// The return value tells a new choice (0) from a repeated one (1). Both calls add to move_count,
// but the repeat at tick 2000 leaves the time at 1000; only the change to forward moves it to
// 2000.
TEST_F(JointsTest, RepeatedChoiceIsCountedButKeepsItsStamp) {
  get_local_state()->frame_tick = 1000;
  EXPECT_EQ(set_joint_state(0, JOINT_CHEST, MOTOR_BACK), 0);
  get_local_state()->frame_tick = 2000;
  EXPECT_EQ(set_joint_state(0, JOINT_CHEST, MOTOR_BACK), 1);
  EXPECT_EQ(get_player(0)->move_count, 2);
  EXPECT_EQ(get_player(0)->joint_move_time[JOINT_CHEST], 1000);
  EXPECT_EQ(set_joint_state(0, JOINT_CHEST, MOTOR_FWD), 0);
  EXPECT_EQ(get_player(0)->joint_move_time[JOINT_CHEST], 2000);
}

// A dismembered joint differs here from a fractured one, which set_joint_state refuses with -1.
TEST_F(JointsTest, DismemberedJointStillTakesChoices) {
  dismember_joint(0, JOINT_L_KNEE);
  EXPECT_EQ(set_joint_state(0, JOINT_L_KNEE, MOTOR_FWD), 0);
  EXPECT_EQ(get_joint_move(0, JOINT_L_KNEE), MOTOR_FWD);
}

// The neck is the single joint left out, hence NUM_JOINTS - 1. The chest already holds, so it is
// counted but its time stays 0; the dismembered abs joint is counted and stamped with tick 77.
TEST_F(JointsTest, SetAllCountsEveryJointThatIsNotFractured) {
  Player *p = get_player(0);
  p->joint_state[JOINT_NECK].break_state = 2;
  p->joint_state[JOINT_ABS].break_state = 1;  // dismembered joints still count
  p->joint_move[JOINT_CHEST] = MOTOR_HOLD;    // already the choice: counted, not stamped
  get_local_state()->frame_tick = 77;
  EXPECT_EQ(set_all_joint_states(0, MOTOR_HOLD), 0);
  EXPECT_EQ(p->move_count, NUM_JOINTS - 1);
  EXPECT_EQ(p->joint_move[JOINT_NECK], 0);
  EXPECT_EQ(p->joint_move_time[JOINT_CHEST], 0);
  EXPECT_EQ(p->joint_move[JOINT_ABS], MOTOR_HOLD);
  EXPECT_EQ(p->joint_move_time[JOINT_ABS], 77);
  EXPECT_EQ(set_all_joint_states(built_fighter_count, MOTOR_HOLD), -1);

  // Given a value other than 0 so that the clearing can be seen; move_count is already above 0
  // from the call before.
  p->states_sent = 1;
  EXPECT_EQ(clear_move_counters(0), 0);
  EXPECT_EQ(p->move_count, 0);
  EXPECT_EQ(p->states_sent, 0);
  EXPECT_EQ(clear_move_counters(-1), 1);
}

// With all four switches off a turn is running: can_change_joint answers 0, and flip_joint returns
// 1 without counting a move.
TEST_F(JointsTest, ChangesAreAllowedOnlyOutsideARunningTurn) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  gs->game_paused = 0;
  gs->ghost_mode = 0;
  gs->game_over = 0;
  ls->replay_mode = 0;
  EXPECT_EQ(can_change_joint(0, JOINT_NECK), 0);
  EXPECT_EQ(flip_joint(0, JOINT_NECK), 1);
  EXPECT_EQ(get_player(0)->move_count, 0);

  // Each switch is turned on alone and off again before the next, so each has to allow the change
  // without help from the others.
  int *switches[] = {&gs->game_paused, &gs->ghost_mode, &gs->game_over, &ls->replay_mode};
  for (int *s : switches) {
    *s = 1;
    EXPECT_EQ(can_change_joint(0, JOINT_NECK), 1);
    *s = 0;
  }
  // The pause stays on from here, so the three refusals below come from the bad indices and the
  // broken joint. A break state of 1 is enough to refuse, although set_joint_state itself still
  // accepts such a joint.
  gs->game_paused = 1;
  EXPECT_EQ(can_change_joint(-1, JOINT_NECK), 0);
  EXPECT_EQ(can_change_joint(0, NUM_JOINTS), 0);
  get_player(0)->joint_state[JOINT_NECK].break_state = 1;
  EXPECT_EQ(can_change_joint(0, JOINT_NECK), 0);
}

// Only a forward joint flips to back; a relaxed or back joint goes to forward. Every flip here is
// an ordinary counted choice, so three flips leave move_count at 3. The pause is needed, because
// flip_joint refuses during a running turn.
TEST_F(JointsTest, FlipChoosesBackForForwardAndForwardOtherwise) {
  get_game_state()->game_paused = 1;
  EXPECT_EQ(flip_joint(0, JOINT_R_HIP), 0);  // relaxed -> forward
  EXPECT_EQ(get_joint_move(0, JOINT_R_HIP), MOTOR_FWD);
  EXPECT_EQ(flip_joint(0, JOINT_R_HIP), 0);
  EXPECT_EQ(get_joint_move(0, JOINT_R_HIP), MOTOR_BACK);
  EXPECT_EQ(flip_joint(0, JOINT_R_HIP), 0);
  EXPECT_EQ(get_joint_move(0, JOINT_R_HIP), MOTOR_FWD);
  EXPECT_EQ(get_player(0)->move_count, 3);
}

// A forward and back pair trades places. A back and hold pair stays as it is, yet the call still
// returns 0, so 0 means the arguments were valid and not that something was swapped. An index out
// of range gives 1.
TEST_F(JointsTest, SwapExchangesOnlyOppositeStatesWithoutCounting) {
  Player *p = get_player(0);
  p->joint_move[JOINT_R_HIP] = MOTOR_FWD;
  p->joint_move[JOINT_L_HIP] = MOTOR_BACK;
  EXPECT_EQ(swap_joint_pair(0, JOINT_R_HIP, JOINT_L_HIP), 0);
  EXPECT_EQ(p->joint_move[JOINT_R_HIP], MOTOR_BACK);
  EXPECT_EQ(p->joint_move[JOINT_L_HIP], MOTOR_FWD);

  p->joint_move[JOINT_L_HIP] = MOTOR_HOLD;
  EXPECT_EQ(swap_joint_pair(0, JOINT_R_HIP, JOINT_L_HIP), 0);
  EXPECT_EQ(p->joint_move[JOINT_R_HIP], MOTOR_BACK);
  EXPECT_EQ(p->joint_move[JOINT_L_HIP], MOTOR_HOLD);
  EXPECT_EQ(p->move_count, 0);
  EXPECT_EQ(swap_joint_pair(0, JOINT_R_HIP, NUM_JOINTS), 1);
}

TEST_F(JointsTest, FractionRunsFromLowToHighStop) {
  // l_elbow: low 0.05, high 2.3.
  const double low = 0.05f, high = 2.3f;
  EXPECT_DOUBLE_EQ(joint_fraction(0, JOINT_L_ELBOW, low), 0);
  EXPECT_DOUBLE_EQ(joint_fraction(0, JOINT_L_ELBOW, high), 1);
  EXPECT_DOUBLE_EQ(joint_fraction(0, JOINT_L_ELBOW, 3.0), 1);
  EXPECT_DOUBLE_EQ(joint_fraction(0, JOINT_L_ELBOW, (low + high) / 2), 0.5);
  // Makes the range between the stops zero wide. The answer must then be 0 and not the result of a
  // division by zero.
  get_player(0)->joint_state[JOINT_L_ELBOW].low_stop = high;
  EXPECT_EQ(joint_fraction(0, JOINT_L_ELBOW, 1.0), 0);
  EXPECT_EQ(joint_fraction(-1, 0, 1.0), 0);
}

// These moves follow the same stamp rule as ordinary choices: the repeat at tick 900 returns 1 and
// keeps 500. They live in their own arrays and leave move_count at 0, so a ghost move is not taken
// for a real one.
TEST_F(JointsTest, RealTimeGhostMovesKeepTheirStamps) {
  get_local_state()->frame_tick = 500;
  EXPECT_EQ(set_rtghost_move(1, JOINT_ABS, MOTOR_HOLD), 0);
  get_local_state()->frame_tick = 900;
  EXPECT_EQ(set_rtghost_move(1, JOINT_ABS, MOTOR_HOLD), 1);
  EXPECT_EQ(get_player(1)->rtghost_move[JOINT_ABS], MOTOR_HOLD);
  EXPECT_EQ(get_player(1)->rtghost_move_time[JOINT_ABS], 500);
  EXPECT_EQ(get_player(1)->move_count, 0);
  EXPECT_EQ(set_rtghost_move(1, NUM_JOINTS, MOTOR_HOLD), -1);

  EXPECT_EQ(set_rtghost_frame(1, 42), 0);
  EXPECT_EQ(get_rtghost_frame(1), 42);
  EXPECT_EQ(set_rtghost_frame(built_fighter_count, 42), -1);
  EXPECT_EQ(get_rtghost_frame(built_fighter_count), -1);
}

// The text holds one letter per joint in joint order, f, b, h or r, followed by a sign for the
// left and one for the right hand. A pending grip of 1 gives +, while 2 gives -, the same sign
// that fighter 0 shows with no grip set.
TEST_F(JointsTest, OpenerTextsTakeTheChoicesAndPendingGrips) {
  Player *p = get_player(1);
  p->joint_move[0] = MOTOR_FWD;
  p->joint_move[1] = MOTOR_BACK;
  p->joint_move[2] = MOTOR_HOLD;
  p->joint_move[3] = MOTOR_RELAX;
  p->grip_pending[0] = 1;  // l_hand
  p->grip_pending[1] = 2;  // r_hand
  update_opener_texts();
  EXPECT_STREQ(p->opener.text, "fbhrrrrrrrrrrrrrrrrr+-");
  EXPECT_STREQ(get_player(0)->opener.text, "rrrrrrrrrrrrrrrrrrrr--");
  EXPECT_STREQ(get_player(2)->opener.text, "");  // ghost copies have no opener
}

// ---- breaks ----

TEST_F(JointsTest, DismemberDetachesTheLimbAndLimpsTheFighter) {
  Player *p = get_player(0);
  // All motors are driven first, so the zeros read after the break prove that the whole fighter
  // went limp and not just that nothing had been set.
  for (int j = 0; j < NUM_JOINTS; j++) apply_joint_state(0, j, MOTOR_FWD);
  dVector3 anchor;
  // Read before the break, because a hinge without bodies has nothing left to work its anchor out
  // from.
  dJointGetHingeAnchor(p->joint[JOINT_L_ELBOW], anchor);
  // Taken before the break as well: it is the slot the next drop will fill, and the ring moves on
  // once the drop is placed.
  const int drop_index = blood_ring_index;

  dismember_joint(0, JOINT_L_ELBOW);

  EXPECT_EQ(dJointGetBody(p->joint[JOINT_L_ELBOW], 0), nullptr);
  EXPECT_EQ(dJointGetBody(p->joint[JOINT_L_ELBOW], 1), nullptr);
  // The two bodies the elbow joined and the joint's own sphere get the new collide bits, while the
  // hand further out on the same limb keeps the ordinary fighter mask.
  EXPECT_EQ(dGeomGetCollideBits(p->geom[BODY_L_BICEPS]), 191u);
  EXPECT_EQ(dGeomGetCollideBits(p->geom[BODY_L_TRICEPS]), 191u);
  EXPECT_EQ(dGeomGetCollideBits(p->joint_geom[JOINT_L_ELBOW]), 191u);
  EXPECT_EQ(dGeomGetCollideBits(p->geom[BODY_L_HAND]), MASK_FIGHTER_0 | CAT_GROUND);
  for (int j = 0; j < NUM_JOINTS; j++) {
    EXPECT_EQ(fmax_of(0, j), 0) << j;
    EXPECT_EQ(vel_of(0, j), 0) << j;
  }
  // The points fall on the broken fighter alone: injury rises by 5000 and the same amount comes
  // off the score.
  EXPECT_FLOAT_EQ(p->injury, 5000);
  EXPECT_FLOAT_EQ(p->score, -5000);
  EXPECT_EQ(p->event_sound, 22);
  EXPECT_EQ(get_player(1)->injury, 0);

  // A drop lies at rest at the anchor.
  const BloodDrop *d = get_blood_drop(drop_index);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->life, BLOOD_DROP_LIFE);
  EXPECT_EQ(d->owner, 0);
  // A drop's part number covers bodies and joints in one range, with the joints following after
  // the NUM_BODIES bodies.
  EXPECT_EQ(d->part, NUM_BODIES + JOINT_L_ELBOW);
  const dReal *pos = dBodyGetPosition(d->body);
  const dReal *vel = dBodyGetLinearVel(d->body);
  for (int k = 0; k < 3; k++) {
    EXPECT_DOUBLE_EQ(pos[k], anchor[k]) << k;
    EXPECT_EQ(vel[k], 0) << k;
  }

  // The rest of the fighter can still be driven.
  apply_joint_state(0, JOINT_R_KNEE, MOTOR_FWD);
  EXPECT_DOUBLE_EQ(vel_of(0, JOINT_R_KNEE), -40.0f);
}

// The second call has to stop before any side effect. A running knee motor, a cleared sound and
// the remembered ring index are set up between the calls, so that another limp, sound or drop
// would show.
TEST_F(JointsTest, DismemberingADetachedHingeAgainChangesNothing) {
  Player *p = get_player(0);
  dismember_joint(0, JOINT_L_ELBOW);
  const int ring = blood_ring_index;
  apply_joint_state(0, JOINT_R_KNEE, MOTOR_FWD);
  p->event_sound = 0;

  dismember_joint(0, JOINT_L_ELBOW);

  EXPECT_EQ(blood_ring_index, ring);
  EXPECT_FLOAT_EQ(p->injury, 5000);
  EXPECT_FLOAT_EQ(p->score, -5000);
  EXPECT_EQ(p->event_sound, 0);
  EXPECT_DOUBLE_EQ(vel_of(0, JOINT_R_KNEE), -40.0f);
}

// Once the match is over injury and score are frozen, but the break itself still happens: the
// sound is set and the hinge loses its bodies.
TEST_F(JointsTest, DismemberAfterTheMatchMovesNoPoints) {
  get_game_state()->game_over = 1;
  dismember_joint(1, JOINT_NECK);
  EXPECT_EQ(get_player(1)->injury, 0);
  EXPECT_EQ(get_player(1)->score, 0);
  EXPECT_EQ(get_player(1)->event_sound, 22);
  EXPECT_EQ(dJointGetBody(get_player(1)->joint[JOINT_NECK], 0), nullptr);
}

// The ring index shows that no drop was spawned, and the injury that no points were moved, for
// each index outside its range.
TEST_F(JointsTest, DismemberIgnoresInvalidIndices) {
  const int ring = blood_ring_index;
  dismember_joint(built_fighter_count, 0);
  dismember_joint(-1, 0);
  dismember_joint(0, NUM_JOINTS);
  dismember_joint(0, -1);
  EXPECT_EQ(blood_ring_index, ring);
  EXPECT_EQ(get_player(0)->injury, 0);
}

// A fracture replaces the hinge stops, relaxes the motor and restores the sphere, but leaves the
// hinge attached. It relaxes the joint as a counted choice, which is why move_count becomes 1 and
// the time is stamped with tick 321.
TEST_F(JointsTest, FractureWidensTheStopsAndRelaxesTheJoint) {
  Player *p = get_player(0);
  const int j = JOINT_R_KNEE;  // fracture stops 2.3 / -1.8
  apply_joint_state(0, j, MOTOR_FWD);
  // Any radius other than the joint's own would do; it makes the return to 0.14 visible.
  dGeomSphereSetRadius(sphere_of(0, j), 0.5);
  get_local_state()->frame_tick = 321;

  fracture_joint(0, j);

  EXPECT_DOUBLE_EQ(dJointGetHingeParam(p->joint[j], dParamLoStop), -1.8f);
  EXPECT_DOUBLE_EQ(dJointGetHingeParam(p->joint[j], dParamHiStop), 2.3f);
  EXPECT_EQ(fmax_of(0, j), 0);
  EXPECT_EQ(vel_of(0, j), 0);
  EXPECT_DOUBLE_EQ(dGeomSphereGetRadius(sphere_of(0, j)), 0.14f);
  EXPECT_EQ(p->joint_move[j], MOTOR_RELAX);
  EXPECT_EQ(p->joint_move_time[j], 321);
  EXPECT_EQ(p->move_count, 1);
  EXPECT_NE(dJointGetBody(p->joint[j], 0), nullptr);  // still attached
  EXPECT_EQ(p->injury, 0);                             // points are the caller's business
}

TEST_F(JointsTest, FractureOfAMarkedJointSkipsOnlyTheChoice) {
  Player *p = get_player(0);
  const int j = JOINT_NECK;
  // With the joint already marked as fractured, the change of choice is refused, so the stored
  // forward choice and the counter stay. The stops and the motor are still changed, because they
  // do not go through the choice.
  p->joint_state[j].break_state = 2;
  p->joint_move[j] = MOTOR_FWD;
  apply_joint_state(0, j, MOTOR_FWD);
  fracture_joint(0, j);
  EXPECT_EQ(p->move_count, 0);
  EXPECT_EQ(p->joint_move[j], MOTOR_FWD);
  EXPECT_DOUBLE_EQ(dJointGetHingeParam(p->joint[j], dParamHiStop), 2.4f);
  EXPECT_EQ(fmax_of(0, j), 0);
}

TEST_F(JointsTest, FractureIgnoresInvalidIndices) {
  fracture_joint(built_fighter_count, 0);
  fracture_joint(-1, 0);
  fracture_joint(0, NUM_JOINTS);
  for (int r = 0; r < built_fighter_count; r++) {
    EXPECT_EQ(get_player(r)->move_count, 0);
    // Joint 0 must keep its high stop of 0.5 on every built fighter, which shows that a bad index
    // did not fall through to a neighbouring record.
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(get_player(r)->joint[0], dParamHiStop), 0.5f);
  }
}

// One row per kind of break. A fractured neck costs 15000 points and plays sound 59, a fractured
// wrist 2000 with sound 22, and a dismembered ankle 5000 with sound 22. State, event, bleeding and
// event count are written for all of them.
TEST_F(JointsTest, RepeatedBreaksKeepTheirBookkeeping) {
  struct Case {
    int joint, value;
    float points;
    int sound;
  } cases[] = {
      {JOINT_NECK, 2, 15000, 59},
      {JOINT_R_WRIST, 2, 2000, 22},
      {JOINT_L_ANKLE, 1, 5000, 22},
  };
  for (const Case &c : cases) {
    // Each row starts from a fresh simulation, as points and event_count add up and would
    // otherwise carry over. The fighter and its hinge are looked up after the reset.
    reset_simulation();
    Player *p = get_player(1);
    EXPECT_EQ(repeat_joint_break(1, c.joint, c.value), 0);
    const JointState &js = p->joint_state[c.joint];
    EXPECT_EQ(js.break_state, c.value) << c.joint;
    EXPECT_EQ(js.break_event, c.value);
    EXPECT_FLOAT_EQ(js.bleed, 30);
    EXPECT_EQ(p->event_count, 1);
    EXPECT_FLOAT_EQ(p->injury, c.points);
    EXPECT_FLOAT_EQ(p->score, -c.points);
    EXPECT_EQ(p->event_sound, c.sound);
    // The break state is set first, so a repeated fracture leaves the choice alone.
    EXPECT_EQ(p->move_count, 0);
    // Only a value of 1 takes the hinge off its bodies; a fracture, value 2, leaves it attached.
    EXPECT_EQ(dJointGetBody(p->joint[c.joint], 0) == nullptr, c.value == 1);
  }
}

TEST_F(JointsTest, RepeatedFractureAfterTheMatchMovesNoPoints) {
  get_game_state()->game_over = 1;
  EXPECT_EQ(repeat_joint_break(0, JOINT_NECK, 2), 0);
  EXPECT_EQ(get_player(0)->injury, 0);
  EXPECT_EQ(get_player(0)->event_sound, 59);
}

// Only 1 and 2 name a break, so the values on either side are refused, as are bad indices, before
// the state or the event count is touched.
TEST_F(JointsTest, RepeatedBreakRefusesUnknownValuesAndIndices) {
  EXPECT_EQ(repeat_joint_break(0, 0, 0), 1);
  EXPECT_EQ(repeat_joint_break(0, 0, 3), 1);
  EXPECT_EQ(repeat_joint_break(0, NUM_JOINTS, 1), 1);
  EXPECT_EQ(repeat_joint_break(built_fighter_count, 0, 1), 1);
  EXPECT_EQ(get_player(0)->joint_state[0].break_state, 0);
  EXPECT_EQ(get_player(0)->event_count, 0);
}

// An anchor from outside is moved towards each body in turn until it lies within
// the reach, and says whether it stands within reach of them all.
TEST_F(JointsTest, AnAnchorIsKeptWithinReachOfItsBodies) {
  // In the second row the point is cut to R from body a, which is also near body b at 1. In the
  // last row the bodies stand 5R apart: the pull to a gives R, then the pull to b gives 4R. That
  // is R from b but 4R from a, so the later body wins and the result is false.
  const double R = JOINT_ANCHOR_REACH;
  struct Case {
    const char *what;
    double a[3], b[3];
    bool has_b;
    double asked[3], placed[3];
    bool near_all;
  };
  // clang-format off
  const Case cases[] = {
    {"near both: taken",        {0, 0, 0}, {1, 0, 0},    true,  {0.5, 0.25, 0}, {0.5, 0.25, 0}, true},
    {"at the bound: cut",       {0, 0, 0}, {1, 0, 0},    true,  {1e6, 0, 0},    {R, 0, 0},      true},
    {"one body: cut to it",     {0, 0, 3}, {},           false, {0, -1e6, 3},   {0, -R, 3},     true},
    {"bodies apart: the last",  {0, 0, 0}, {0, 0, 5 * R}, true, {0, 0, 1e6},    {0, 0, 4 * R},  false},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dBodyID a = dBodyCreate(get_world());
    dBodySetPosition(a, c.a[0], c.a[1], c.a[2]);
    dBodyID b = c.has_b ? dBodyCreate(get_world()) : nullptr;
    if (b) dBodySetPosition(b, c.b[0], c.b[1], c.b[2]);
    // The null entry in the middle has to be skipped without ending the walk, or body b after it
    // would not be considered.
    const dBodyID bodies[3] = {a, nullptr, b};
    double p[3] = {c.asked[0], c.asked[1], c.asked[2]};
    EXPECT_EQ(keep_anchor_within_reach(bodies, 3, p), c.near_all);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], c.placed[k], 1e-9) << k;
    if (b) dBodyDestroy(b);
    dBodyDestroy(a);
  }
}

// A hinge whose bodies stand too far apart for one point near both keeps a lever
// of at most the reach to each; the bodies stay where they are.
TEST_F(JointsTest, AHingeBetweenFarBodiesKeepsShortLevers) {
  dBodyID a = dBodyCreate(get_world()), b = dBodyCreate(get_world());
  dBodySetPosition(a, 0, 0, 1);
  dBodySetPosition(b, 1e6, 0, 1);
  dJointID hinge = dJointCreateHinge(get_world(), nullptr);
  dJointAttach(hinge, a, b);
  // A point within reach of a: a's lever to it is kept.
  const double p[3] = {JOINT_ANCHOR_REACH / 2, 0, 1};
  // The hinge keeps one anchor per body, and the two need not meet. For a the point is within
  // reach and is used as it is; for b the lever is cut to the reach, which puts its anchor at 1e6
  // - JOINT_ANCHOR_REACH.
  set_hinge_anchor_within_reach(hinge, p);
  dVector3 from_a, from_b;
  dJointGetHingeAnchor(hinge, from_a);
  dJointGetHingeAnchor2(hinge, from_b);
  EXPECT_NEAR(from_a[0], JOINT_ANCHOR_REACH / 2, 1e-9);
  EXPECT_NEAR(from_b[0], 1e6 - JOINT_ANCHOR_REACH, 1e-6);
  EXPECT_EQ(dBodyGetPosition(b)[0], 1e6);
  // The hinge belongs to no joint group and the bodies to no fighter, so the test has to destroy
  // all three itself.
  dJointDestroy(hinge);
  dBodyDestroy(b);
  dBodyDestroy(a);
}
