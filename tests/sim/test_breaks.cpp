// Joint breaks: the load limits, the offline break test, the server's staged breaks
// and the direct break operations.
#include <cmath>
#include <string>

#include "sim/breaks.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world.h"
#include "support/test_env.h"

namespace {

constexpr int DISMEMBER_AND_FRACTURE = RULE_FLAG_DISMEMBERMENT | RULE_FLAG_FRACTURE;

// Returns a reference into the record, so tests use it both to stage stops and cut marks and to
// read the result.
JointState &state_of(int fighter, int joint) { return get_player(fighter)->joint_state[joint]; }
dJointID hinge_of(int fighter, int joint) { return get_player(fighter)->joint[joint]; }
// ODE reports a null body for the side of a joint that is attached to the world, so one null is
// not enough. A hinge counts as detached when both sides are null.
bool is_detached(int fighter, int joint) {
  return dJointGetBody(hinge_of(fighter, joint), 0) == nullptr &&
         dJointGetBody(hinge_of(fighter, joint), 1) == nullptr;
}

}  // namespace

class BreaksTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    fresh_rules();
  }

  // Starts from no break rules, no threshold scaling and a running match, so a test switches on
  // just what it needs. Tests that call reset_simulation() call this again straight after it.
  static void fresh_rules() {
    RuleSet *rules = get_rules();
    rules->flags = 0;
    rules->dismemberthreshold = 0;
    rules->fracturethreshold = 0;
    get_game_state()->game_over = 0;
  }

  // Puts a feedback whose load on axis k is `load` (force only) on the joint.
  static void load_axis(int fighter, int joint, int k, float load) {
    // The break test compares squared loads, so the force stored is the root: a load of 225
    // becomes a force of 15, and 144 becomes 12. Other axes and the torque are left as they were.
    get_player(fighter)->joint_feedback[joint].f1[k] = std::sqrt(load);
  }
};

// ---- limits ----

TEST_F(BreaksTest, BaseLimitsByJointAngleAndDamage) {
  // Worked example: the left elbow halfway between its stops gives 220 + 200 * 0.5 = 320, and
  // damage 0.2 leaves 320 * (1 - 0.75 * 0.2) = 272. Equal stops have no range to divide by, so
  // such a joint gets the low value, 220.
  struct Case {
    int joint;
    float damage;
    double low, high, angle;
    float limit;
  } cases[] = {
      {JOINT_NECK, 0, -0.5, 0.5, 0, 100},
      {JOINT_NECK, 0.5f, -0.5, 0.5, 0, 62.5f},
      {JOINT_NECK, 1, -0.5, 0.5, 0, 25},
      {JOINT_L_ELBOW, 0, -1, 1, 0, 320},
      {JOINT_L_ELBOW, 0.2f, -1, 1, 0, 272},
      {JOINT_R_ELBOW, 0, -1, 1, -1, 220},
      {JOINT_R_KNEE, 0, -0.5, 0.5, 0.5, 420},
      {JOINT_R_KNEE, 0, -0.5, 0.5, 1.5, 420},  // beyond the high stop reads as it
      {JOINT_R_KNEE, 0.5f, -0.5, 0.5, 0.5, 262.5f},
      {JOINT_R_KNEE, 0, -0.5, 0.5, -0.5, 220},
      {JOINT_L_KNEE, 0, 0.3, 0.3, 2, 220},  // equal stops
      {JOINT_L_KNEE, 0.5f, 0.3, 0.3, 2, 137.5f},
      {JOINT_R_ANKLE, 1, -0.3, 1.1, 0, 350},  // never weakened
      {JOINT_L_ANKLE, 0.5f, -0.3, 1.1, 0, 350},
      {JOINT_LUMBAR, 0, -0.5, 0.5, 0, 220},
      {JOINT_LUMBAR, 0.5f, -0.5, 0.5, 5, 137.5f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("joint " + std::to_string(c.joint) + " damage " + std::to_string(c.damage) +
                 " angle " + std::to_string(c.angle));
    Player *p = get_player(1);
    p->joint_damage[c.joint] = c.damage;
    p->joint_state[c.joint].low_stop = c.low;
    p->joint_state[c.joint].high_stop = c.high;
    // With both rule thresholds at 0 nothing scales the result, so the two functions must agree on
    // the base limit.
    EXPECT_FLOAT_EQ(joint_dismember_threshold(1, c.joint, c.angle), c.limit);
    EXPECT_FLOAT_EQ(joint_fracture_threshold(1, c.joint, c.angle), c.limit);
  }
}

// Thresholds are percentages of the base limit, here 220 for the undamaged lumbar: 40 gives 88, 50
// gives 110 and 150 gives 330. For dismemberment a joint's own dm_threshold comes first, and -1
// hands the choice to the rule.
TEST_F(BreaksTest, ThresholdsScaleTheLimits) {
  RuleSet *rules = get_rules();
  JointDef *lumbar = &get_world_def()->joints[0][JOINT_LUMBAR];
  struct Case {
    int rule_dm, rule_fracture, joint_dm;
    float dismember, fracture;
  } cases[] = {
      {40, 0, -1, 88, 220},     // the rule applies to a joint that defers to it
      {40, 0, 100, 220, 220},   // a joint's own 100 keeps the base limit
      {40, 0, 0, 220, 220},     // so does 0
      {40, 0, 50, 110, 220},    // a joint's own percentage ignores the rule
      {0, 0, -1, 220, 220},     // a rule of 0 changes nothing
      {100, 100, -1, 220, 220},
      {0, 40, 50, 110, 88},     // fracture follows only its rule
      {0, 150, -1, 220, 330},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.rule_dm) + " " + std::to_string(c.rule_fracture) + " " +
                 std::to_string(c.joint_dm));
    rules->dismemberthreshold = c.rule_dm;
    rules->fracturethreshold = c.rule_fracture;
    lumbar->dm_threshold = c.joint_dm;
    EXPECT_FLOAT_EQ(joint_dismember_threshold(0, JOINT_LUMBAR, 0), c.dismember);
    EXPECT_FLOAT_EQ(joint_fracture_threshold(0, JOINT_LUMBAR, 0), c.fracture);
  }
  rules->dismemberthreshold = 40;
  // The same 40 percent on other base limits: 100 becomes 40 for the neck and 350 becomes 140 for
  // the ankle. Neither joint's own threshold was touched here.
  EXPECT_FLOAT_EQ(joint_dismember_threshold(0, JOINT_NECK, 0), 40);
  EXPECT_FLOAT_EQ(joint_dismember_threshold(0, JOINT_R_ANKLE, 0), 140);
}

TEST_F(BreaksTest, LimitsOfInvalidIndicesAreZero) {
  for (int fighter : {-1, built_fighter_count}) {
    EXPECT_EQ(joint_dismember_threshold(fighter, 0, 0), 0) << fighter;
    EXPECT_EQ(joint_fracture_threshold(fighter, 0, 0), 0) << fighter;
  }
  for (int joint : {-1, NUM_JOINTS}) {
    EXPECT_EQ(joint_dismember_threshold(0, joint, 0), 0) << joint;
    EXPECT_EQ(joint_fracture_threshold(0, joint, 0), 0) << joint;
  }
  // The last built record and the last joint are still valid, and 350 is the ankle's base limit.
  EXPECT_EQ(joint_dismember_threshold(built_fighter_count - 1, NUM_JOINTS - 1, 0), 350);
}

// ---- the offline test ----

// The chest hinge turns about z. With fracturethreshold 50 its limits are D = 220 and
// F = 110; loads of 225 pass both, 144 passes only F.
TEST_F(BreaksTest, LoadsBreakByAxisOrderAndRuleFlags) {
  // Axes are tried in the order x, y, z, and the first one that breaks the joint ends the test. On
  // one axis dismemberment is tried before fracture, each only if its rule flag is set. So x at
  // 144 fractures the joint although y at 225 would have torn it off.
  struct Case {
    const char *what;
    int flags;
    float load[3];
    // Load along the hinge's own axis counts just when the hinge rests against a stop. Between the
    // stops even 1e6 is ignored.
    int stop;  // 0 between the stops, 1 at the high stop, -1 at the low stop
    int expected;
  } cases[] = {
      {"both limits, both rules", DISMEMBER_AND_FRACTURE, {225, 0, 0}, 0, 1},
      {"both limits, fracture only", RULE_FLAG_FRACTURE, {225, 0, 0}, 0, 2},
      {"fracture level, dismember only", RULE_FLAG_DISMEMBERMENT, {144, 0, 0}, 0, 0},
      {"fracture level, both rules", DISMEMBER_AND_FRACTURE, {144, 0, 0}, 0, 2},
      {"no rules", 0, {225, 225, 225}, 1, 0},
      {"y load", DISMEMBER_AND_FRACTURE, {0, 225, 0}, 0, 1},
      {"hinge axis between stops", DISMEMBER_AND_FRACTURE, {0, 0, 1e6f}, 0, 0},
      {"hinge axis at the high stop", DISMEMBER_AND_FRACTURE, {0, 0, 225}, 1, 1},
      {"hinge axis at the low stop", RULE_FLAG_FRACTURE, {0, 0, 225}, -1, 2},
      {"x decides before y", DISMEMBER_AND_FRACTURE, {144, 225, 0}, 0, 2},
      {"x dismembers before y", DISMEMBER_AND_FRACTURE, {225, 144, 0}, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    reset_simulation();
    fresh_rules();
    get_rules()->flags = c.flags;
    get_rules()->fracturethreshold = 50;
    // Read after the reset, because the stops are set from it. Moving a stop onto the current
    // angle puts the hinge at that stop without having to simulate any movement.
    const double angle = dJointGetHingeAngle(hinge_of(0, JOINT_CHEST));
    JointState &js = state_of(0, JOINT_CHEST);
    js.low_stop = c.stop == -1 ? angle : angle - 1;
    js.high_stop = c.stop == 1 ? angle : angle + 1;
    for (int k = 0; k < 3; k++) load_axis(0, JOINT_CHEST, k, c.load[k]);

    test_joint_breaks(0);

    const Player *p = get_player(0);
    EXPECT_EQ(js.break_state, c.expected);
    EXPECT_EQ(js.break_event, c.expected);
    // A break is one event whichever way it happens. Fracture and dismemberment also give the same
    // injury and the same starting bleed; what differs is whether the hinge comes apart.
    EXPECT_EQ(p->event_count, c.expected ? 1 : 0);
    EXPECT_EQ(is_detached(0, JOINT_CHEST), c.expected == 1);
    EXPECT_FLOAT_EQ(p->injury, c.expected ? 5000 : 0);
    EXPECT_FLOAT_EQ(js.bleed, c.expected ? 30 : 0);
    // The other joints carry no load, so a break here would mean that the chest's load was read
    // for the wrong joint.
    for (int j = 0; j < NUM_JOINTS; j++) {
      if (j != JOINT_CHEST) {
        EXPECT_EQ(state_of(0, j).break_state, 0) << j;
      }
    }
  }
}

TEST_F(BreaksTest, AFractureMovesPointsAndPicksTheNeckSound) {
  get_rules()->flags = RULE_FLAG_FRACTURE;
  load_axis(1, JOINT_NECK, 1, 1000);
  load_axis(1, JOINT_R_HIP, 1, 1000);
  test_joint_breaks(1);
  const Player *p = get_player(1);
  EXPECT_EQ(state_of(1, JOINT_NECK).break_state, 2);
  EXPECT_EQ(state_of(1, JOINT_R_HIP).break_state, 2);
  EXPECT_EQ(p->event_count, 2);
  // The neck is worth 15000 and the hip 5000. The fighter's score falls by the same sum as the
  // injury rises.
  EXPECT_FLOAT_EQ(p->injury, 15000 + 5000);
  EXPECT_FLOAT_EQ(p->score, -(15000 + 5000));
  // event_sound holds one value, so the later break replaces the earlier. A neck fracture sets 59,
  // and the hip, tested after it, sets 22.
  EXPECT_EQ(p->event_sound, 22);  // the hip came after the neck
  // A fracture keeps the hinge attached but widens its stops to -1.0 and 2.4, so the joint bends
  // further than before. The float literals match the precision of the stored stops.
  EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge_of(1, JOINT_NECK), dParamHiStop), 2.4f);
  EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge_of(1, JOINT_NECK), dParamLoStop), -1.0f);
  EXPECT_FALSE(is_detached(1, JOINT_NECK));

  // Breaks the neck on its own this time, so nothing overwrites its sound.
  reset_simulation();
  fresh_rules();
  get_rules()->flags = RULE_FLAG_FRACTURE;
  load_axis(1, JOINT_NECK, 2, 1000);
  test_joint_breaks(1);
  EXPECT_EQ(get_player(1)->event_sound, 59);
}

// The comparison is strict: 10 * 10 = 100 equals the limit and holds, while 10.001 squared is
// about 100.02 and breaks. The second call can reuse the joint because the first left it intact.
TEST_F(BreaksTest, ALoadExactlyAtTheLimitHolds) {
  // The neck's limit is 100; the load is a force of 10 across its axis.
  get_rules()->flags = RULE_FLAG_DISMEMBERMENT;
  get_player(0)->joint_feedback[JOINT_NECK].f1[1] = 10;
  test_joint_breaks(0);
  EXPECT_EQ(state_of(0, JOINT_NECK).break_state, 0);
  get_player(0)->joint_feedback[JOINT_NECK].f1[1] = 10.001;
  test_joint_breaks(0);
  EXPECT_EQ(state_of(0, JOINT_NECK).break_state, 1);
}

// A mark of 1 dismembers and 2 fractures, without asking the rule flags. The mark is cleared when
// it is used, and the break then counts like any other, with its event, injury, bleed and sound.
TEST_F(BreaksTest, ACutMarkBreaksFirstWhateverTheLoad) {
  // No rule flags and no load: the mark alone decides.
  state_of(0, JOINT_R_WRIST).cut_mark = 1;
  state_of(0, JOINT_NECK).cut_mark = 2;
  test_joint_breaks(0);
  const Player *p = get_player(0);
  const JointState &wrist = state_of(0, JOINT_R_WRIST);
  EXPECT_EQ(wrist.break_state, 1);
  EXPECT_EQ(wrist.break_event, 1);
  EXPECT_EQ(wrist.cut_mark, 0);
  EXPECT_FLOAT_EQ(wrist.bleed, 30);
  EXPECT_TRUE(is_detached(0, JOINT_R_WRIST));
  const JointState &neck = state_of(0, JOINT_NECK);
  EXPECT_EQ(neck.break_state, 2);
  EXPECT_EQ(neck.cut_mark, 0);
  EXPECT_FALSE(is_detached(0, JOINT_NECK));
  EXPECT_EQ(p->event_count, 2);
  // 15000 for the neck and 2000 for the wrist.
  EXPECT_FLOAT_EQ(p->injury, 15000 + 2000);
  EXPECT_EQ(p->event_sound, 22);  // the wrist's dismemberment came last

  // A cut mark wins over a load that would dismember.
  reset_simulation();
  fresh_rules();
  get_rules()->flags = DISMEMBER_AND_FRACTURE;
  state_of(0, JOINT_LUMBAR).cut_mark = 2;
  // This load is far over the lumbar's limit and both rules are on, so the result 2 can come only
  // from the mark.
  load_axis(0, JOINT_LUMBAR, 0, 1e6f);
  test_joint_breaks(0);
  EXPECT_EQ(state_of(0, JOINT_LUMBAR).break_state, 2);
}

TEST_F(BreaksTest, BrokenJointsAreNotTestedAgain) {
  get_rules()->flags = DISMEMBER_AND_FRACTURE;
  JointState &js = state_of(0, JOINT_L_HIP);
  // Set by hand, so the hinge itself is still whole. Both a mark and a huge load are waiting, and
  // a second pass over this joint would show as a new event, a cleared mark or a detached hinge.
  js.break_state = 2;
  js.cut_mark = 1;
  load_axis(0, JOINT_L_HIP, 0, 1e6f);
  test_joint_breaks(0);
  EXPECT_EQ(js.break_state, 2);
  EXPECT_EQ(js.cut_mark, 1);
  EXPECT_FALSE(is_detached(0, JOINT_L_HIP));
  EXPECT_EQ(get_player(0)->event_count, 0);
  test_joint_breaks(-1);
  test_joint_breaks(built_fighter_count);
}

// After the match has ended a joint still breaks, with its event and sound, but injury and score
// stay frozen.
TEST_F(BreaksTest, AFractureAfterTheEndMovesNoPoints) {
  get_game_state()->game_over = 1;
  get_rules()->flags = RULE_FLAG_FRACTURE;
  load_axis(0, JOINT_NECK, 1, 1000);
  test_joint_breaks(0);
  const Player *p = get_player(0);
  EXPECT_EQ(state_of(0, JOINT_NECK).break_state, 2);
  EXPECT_EQ(p->event_count, 1);
  EXPECT_EQ(p->event_sound, 59);
  EXPECT_FLOAT_EQ(p->injury, 0);
  EXPECT_FLOAT_EQ(p->score, 0);
}

// ---- online ----

TEST_F(BreaksTest, StagedBreaksApplyOnceWhenTheirFrameComes) {
  Player *p0 = get_player(0);
  p0->staged_joint_state[JOINT_NECK].break_state = 2;  // frame 0: due at once
  p0->staged_joint_state[JOINT_R_WRIST].break_state = 1;
  p0->staged_joint_state[JOINT_R_WRIST].break_value = 5;
  get_player(1)->staged_joint_state[JOINT_L_KNEE].break_state = 2;
  get_player(1)->staged_joint_state[JOINT_L_KNEE].break_value = 7;
  get_player(2)->staged_joint_state[JOINT_NECK].break_state = 1;  // a ghost copy: never
  // A load that would break is not looked at online.
  get_rules()->flags = DISMEMBER_AND_FRACTURE;
  // Well over the lumbar's limit with both rules on. It must stay unbroken to the end, which shows
  // that online breaks come from the staged entries alone.
  load_axis(0, JOINT_LUMBAR, 0, 1e6f);

  apply_staged_breaks(4);
  EXPECT_EQ(state_of(0, JOINT_NECK).break_state, 2);
  EXPECT_EQ(state_of(0, JOINT_R_WRIST).break_state, 0);
  EXPECT_EQ(p0->event_count, 1);
  EXPECT_EQ(p0->event_sound, 59);
  EXPECT_FLOAT_EQ(p0->injury, 15000);

  apply_staged_breaks(5);
  EXPECT_EQ(state_of(0, JOINT_R_WRIST).break_state, 1);
  EXPECT_TRUE(is_detached(0, JOINT_R_WRIST));
  EXPECT_EQ(p0->event_count, 2);
  EXPECT_EQ(state_of(1, JOINT_L_KNEE).break_state, 0);

  // The neck and wrist entries are still in place and still due at this frame, so the unchanged
  // event count shows that an applied break is not applied a second time.
  apply_staged_breaks(7);
  EXPECT_EQ(p0->event_count, 2);  // nothing twice
  EXPECT_EQ(state_of(1, JOINT_L_KNEE).break_state, 2);
  EXPECT_EQ(get_player(1)->event_count, 1);
  EXPECT_EQ(p0->staged_joint_state[JOINT_R_WRIST].break_state, 1);  // left as the server sent it
  EXPECT_EQ(state_of(0, JOINT_LUMBAR).break_state, 0);
  EXPECT_EQ(state_of(2, JOINT_NECK).break_state, 0);
  EXPECT_EQ(get_player(2)->event_count, 0);
}

// ---- direct operations ----

TEST_F(BreaksTest, BreakJointDirectly) {
  struct Case {
    int type;
    bool detached;
    float injury;
  } cases[] = {{1, true, 5000}, {2, false, 5000}, {3, false, 0}, {0, false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    reset_simulation();
    fresh_rules();
    EXPECT_EQ(break_joint(1, JOINT_R_HIP, c.type), 0);
    const JointState &js = state_of(1, JOINT_R_HIP);
    EXPECT_EQ(js.break_state, c.type);
    EXPECT_EQ(js.break_event, c.type);
    EXPECT_FLOAT_EQ(js.bleed, 30);
    EXPECT_EQ(get_player(1)->event_count, 1);
    EXPECT_EQ(is_detached(1, JOINT_R_HIP), c.detached);
    EXPECT_FLOAT_EQ(get_player(1)->injury, c.injury);
  }
  // A bad index returns 1 and a completed break returns 0. The event count below confirms that the
  // refused joint numbers left no trace on fighter 0.
  for (int fighter : {-1, built_fighter_count}) EXPECT_EQ(break_joint(fighter, 0, 1), 1) << fighter;
  for (int joint : {-1, NUM_JOINTS}) EXPECT_EQ(break_joint(0, joint, 1), 1) << joint;
  EXPECT_EQ(get_player(0)->event_count, 0);

  // Acts like break_joint() with type 1 and uses the same return values.
  EXPECT_EQ(dismember_joint_now(0, JOINT_L_ANKLE), 0);
  EXPECT_EQ(state_of(0, JOINT_L_ANKLE).break_state, 1);
  EXPECT_TRUE(is_detached(0, JOINT_L_ANKLE));
  EXPECT_EQ(dismember_joint_now(0, NUM_JOINTS), 1);
}

TEST_F(BreaksTest, DetachAndRestoreCollideMasks) {
  const Player *p = get_player(1);
  const JointDef &def = joint_definition_table[JOINT_R_KNEE];
  // The masks are noted while the joint is whole, because detaching overwrites them on three
  // geoms: the two bodies the hinge connects and the sphere at the joint.
  const uint64_t a = dGeomGetCollideBits(p->geom[def.body_a]);
  const uint64_t b = dGeomGetCollideBits(p->geom[def.body_b]);
  const uint64_t sphere = dGeomGetCollideBits(p->joint_geom[JOINT_R_KNEE]);
  detach_joint(1, JOINT_R_KNEE);
  EXPECT_TRUE(is_detached(1, JOINT_R_KNEE));
  EXPECT_EQ(dGeomGetCollideBits(p->geom[def.body_a]), MASK_DETACHED);
  EXPECT_EQ(dGeomGetCollideBits(p->geom[def.body_b]), MASK_DETACHED);
  EXPECT_EQ(dGeomGetCollideBits(p->joint_geom[JOINT_R_KNEE]), MASK_DETACHED);
  // Each geom is restored by its own call, and the result must equal the mask it had before, not
  // some general default.
  restore_body_collide_mask(1, def.body_a);
  restore_body_collide_mask(1, def.body_b);
  restore_joint_geom_collide_mask(1, JOINT_R_KNEE);
  EXPECT_EQ(dGeomGetCollideBits(p->geom[def.body_a]), a);
  EXPECT_EQ(dGeomGetCollideBits(p->geom[def.body_b]), b);
  EXPECT_EQ(dGeomGetCollideBits(p->joint_geom[JOINT_R_KNEE]), sphere);
  // Out-of-range numbers must return without touching a geom. These functions give no result, so
  // getting through the calls is the test.
  detach_joint(1, NUM_JOINTS);
  restore_body_collide_mask(1, NUM_BODIES);
  restore_joint_geom_collide_mask(built_fighter_count, 0);
}

// Both breaks start the bleed at 30. One call takes 1 from the dismembered elbow and leaves the
// fractured one at 30, although that joint has a bleed value too.
TEST_F(BreaksTest, OnlyDismemberedJointsBleed) {
  break_joint(0, JOINT_R_ELBOW, 1);
  break_joint(0, JOINT_L_ELBOW, 2);
  bleed_broken_joints(0);
  EXPECT_FLOAT_EQ(state_of(0, JOINT_R_ELBOW).bleed, 29);
  EXPECT_FLOAT_EQ(state_of(0, JOINT_L_ELBOW).bleed, 30);
  bleed_broken_joints(-1);
  bleed_broken_joints(built_fighter_count);
}

TEST_F(BreaksTest, JointDefinitionQueries) {
  get_world_def()->joints[1][JOINT_ABS].strength = -6;
  get_world_def()->joints[1][JOINT_ABS].velocity = 9;
  get_world_def()->joints[1][JOINT_ABS].point_dm = 77;
  EXPECT_FLOAT_EQ(joint_def_strength(1, JOINT_ABS), -6);
  // The sign is dropped before dividing: -6 gives 6 / 3 = 2, while joint_def_strength() returns -6
  // unchanged.
  EXPECT_FLOAT_EQ(joint_def_strength_third(1, JOINT_ABS), 2);
  EXPECT_FLOAT_EQ(joint_def_velocity(1, JOINT_ABS), 9);
  EXPECT_EQ(joint_point_dm(1, JOINT_ABS), 77);
  // The neck's unedited value, the same 15000 that a neck break adds to the injury elsewhere in
  // these tests.
  EXPECT_EQ(joint_point_dm(0, JOINT_NECK), 15000);
  for (int joint : {-1, NUM_JOINTS}) {
    EXPECT_EQ(joint_point_dm(0, joint), 0);
    EXPECT_EQ(joint_def_strength(0, joint), 0);
    EXPECT_EQ(joint_def_velocity(0, joint), 0);
    EXPECT_EQ(joint_def_strength_third(0, joint), 0);
  }
  EXPECT_EQ(joint_point_dm(built_fighter_count, 0), 0);
}

// The -1 calls must leave the neck as it was, which shows in its high stop of 0.5. The valid call
// then widens that stop to 2.4, the mark of a fracture.
TEST_F(BreaksTest, CheckedFractureRefusesMinusOne) {
  fracture_joint_checked(-1, JOINT_NECK);
  fracture_joint_checked(0, -1);
  EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge_of(0, JOINT_NECK), dParamHiStop), 0.5f);
  fracture_joint_checked(0, JOINT_NECK);
  EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge_of(0, JOINT_NECK), dParamHiStop), 2.4f);
}
