// Grips of the hands, hand shapes and grab joints.
#include <cmath>
#include <cstring>
#include <vector>

#include "sim/world_writes.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/events.h"
#include "sim/world.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

// Checks how a hand's grip choice, its open or closed shape and its grab joint follow from calls
// into the sim, by reading the built fighter records and their ODE geoms and joints back. The
// fixture copies the default world definition, adds three test objects and builds a fresh world
// for each test; a test that changes what is fixed at build time must call rebuild(). Grip sounds
// are routed into this shared list, which SetUp empties. Return codes alone prove little, because
// create_grab_joint gives 1 both for a successful object grab and for invalid arguments, so the
// tests also look at the joint.
std::vector<int> grip_sounds;
void record_grip_sound(int fighter) { grip_sounds.push_back(fighter); }

void set_box_object(EnvObjectDef *o, int flag, double x, double y, double z) {
  DefinitionWriter::copy(o, EnvObjectDef{.defined = 1,
                                         .shape = SHAPE_BOX,
                                         .flag = flag,
                                         .pos = {x, y, z},
                                         .sides = {0.5, 0.5, 0.5},
                                         .mass = 1,
                                         .visible = 1});
}

}  // namespace

// Objects: 0 movable, 1 movable but not grabbable, 2 static. Fighter 1 (and its
// ghost, record 3) has a body table of its own, so its flags can differ.
class GripTest : public SimTest {
 protected:
  static constexpr int OBJ_MOVABLE = 0;
  static constexpr int OBJ_NO_GRAB = 1;
  static constexpr int OBJ_STATIC = 2;

  // The sim_events table is saved before its sound hook is replaced, so that TearDown can put the
  // old hook back. The definition must be complete before rebuild(), since the world is built from
  // it.
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep(sim_events);
    sim_events.play_grip_sound = record_grip_sound;
    grip_sounds.clear();
    DefinitionWriter::copy(&def_, *get_default_world_def());
    DefinitionWriter::copy_rows(second_bodies_, body_definition_table, BODY_TABLE_ROWS);
    // Fighter 1 starts with a copy of the compiled-in rows, so it behaves like fighter 0 until a
    // test edits second_bodies_.
    def_.bodies[1] = second_bodies_;
    set_box_object(&def_.objects[OBJ_MOVABLE], 0, 3, 0, 0.5);
    set_box_object(&def_.objects[OBJ_NO_GRAB], FLAG_NO_GRAB, 5, 0, 0.5);
    set_box_object(&def_.objects[OBJ_STATIC], FLAG_STATIC, 7, 0, 0.5);
    rebuild();
  }

  void TearDown() override { kept_.restore(); }

  // The old world goes first, then init_world() reads def_ again. Geom pointers, joints and other
  // handles fetched before this call must be fetched anew.
  void rebuild() {
    destroy_world();
    init_world(&def_);
  }

  // Compares in float precision: the tables hold floats while ODE's dReal may be wider, and 0.22f
  // widened to double is not equal to 0.22.
  static void expect_box(int fighter, int body, double x, double y, double z) {
    dVector3 s;
    dGeomBoxGetLengths(players[fighter].geom[body], s);
    EXPECT_FLOAT_EQ(s[0], x);
    EXPECT_FLOAT_EQ(s[1], y);
    EXPECT_FLOAT_EQ(s[2], z);
  }
  // The normal size of a hand in the default table. The closed size below differs on all three
  // sides, so a hand that was only partly resized matches neither.
  static void expect_open(int fighter, int hand) { expect_box(fighter, hand, 0.22, 0.22, 0.22); }
  static void expect_closed(int fighter, int hand) { expect_box(fighter, hand, 0.3, 0.1, 0.15); }

  // Turns the body about several axes. In an unrotated body the first row and the first column of
  // the matrix are both (1, 0, 0), and the axis tests could not tell which one was used.
  static void turn_body(int fighter, int body) {
    dMatrix3 r;
    dRFromEulerAngles(r, 0.3, 0.5, 0.7);
    dBodySetRotation(players[fighter].body[body], r);
  }

  WorldDef def_;
  // def_.bodies[1] points here, so edits reach fighter 1 and its ghost without touching fighter
  // 0's table.
  BodyDef second_bodies_[BODY_TABLE_ROWS];
  HookTables kept_;
  // Lies 0.1 away from the centre of the movable object (3, 0, 0.5) on each axis, so an anchor
  // placed at the object's centre would be noticed.
  const double contact_[3] = {2.9, 0.1, 0.6};
};

// The cases run in sequence on the same fighter with no reset between them: each hand is closed
// first and then opened, so the open result is a real change of shape.
TEST_F(GripTest, GripChoiceAndHandShapeChangeAtOnce) {
  struct Case {
    int hand, value, slot;
    bool closed;
  } cases[] = {
      {BODY_L_HAND, GRIP_GRAB, 0, true},
      {BODY_L_HAND, GRIP_RELEASE, 0, false},
      {BODY_R_HAND, GRIP_GRAB, 1, true},
      {BODY_R_HAND, GRIP_NONE, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hand * 10 + c.value);
    Player *p = &players[0];
    // 7 is a marker that none of the cases passes in. It must be overwritten in the hand's own
    // slot (left 0, right 1) and survive in the other.
    p->grip_pending[0] = p->grip_pending[1] = 7;
    EXPECT_EQ(set_grip(0, c.hand, c.value), 0);
    EXPECT_EQ(p->grip_pending[c.slot], c.value);
    EXPECT_EQ(p->grip_pending[1 - c.slot], 7);
    EXPECT_EQ(p->grip[c.slot], 0);  // nothing else changes before the next frame
    EXPECT_EQ(p->grab_joint[c.hand], nullptr);
    if (c.closed) {
      expect_closed(0, c.hand);
    } else {
      expect_open(0, c.hand);
    }
  }
}

// The latest choice replaces the earlier one, and the shape follows it at once. The grip in force
// stays GRIP_NONE throughout.
TEST_F(GripTest, GrabThenReleaseInOnePlanningPhaseLeavesReleasePendingAndAnOpenHand) {
  ASSERT_EQ(set_grip(0, BODY_L_HAND, GRIP_GRAB), 0);
  expect_closed(0, BODY_L_HAND);
  ASSERT_EQ(set_grip(0, BODY_L_HAND, GRIP_RELEASE), 0);
  EXPECT_EQ(players[0].grip_pending[0], GRIP_RELEASE);
  EXPECT_EQ(players[0].grip[0], GRIP_NONE);
  expect_open(0, BODY_L_HAND);
}

TEST_F(GripTest, InvalidFighterOrHandReturnsOneAndChangesNothing) {
  const int built = built_fighter_count;
  // Two fighters and their two ghosts. Valid records are 0 to 3, so the value of built is the
  // first index past the end.
  ASSERT_EQ(built, 4);
  struct Case {
    int fighter, hand;
  } cases[] = {{-1, BODY_L_HAND}, {built, BODY_L_HAND}, {0, BODY_R_TRICEPS}, {0, 13}, {0, -1}, {0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fighter * 100 + c.hand);
    EXPECT_EQ(set_grip(c.fighter, c.hand, GRIP_GRAB), 1);
    EXPECT_EQ(toggle_hand_shape(c.fighter, c.hand), 1);
    EXPECT_EQ(release_overloaded_grip(c.fighter, c.hand), 1);
    EXPECT_EQ(create_grab_joint(c.fighter, -1, c.hand, OBJ_MOVABLE, contact_), 1);
  }
  // Every call above returned 1, but a successful object grab would return 1 too. Only the
  // untouched state shows that nothing was made.
  for (int f = 0; f < built; f++) {
    for (int slot = 0; slot < 2; slot++) EXPECT_EQ(players[f].grip_pending[slot], 0);
    expect_open(f, BODY_L_HAND);
    expect_open(f, BODY_R_HAND);
    EXPECT_EQ(players[f].grab_joint[BODY_L_HAND], nullptr);
  }
  // The last built record is valid.
  EXPECT_EQ(set_grip(built - 1, BODY_R_HAND, GRIP_GRAB), 0);
  expect_closed(built - 1, BODY_R_HAND);

  // The two indexes just outside the body range, one on each side.
  for (int body : {-1, NUM_BODIES}) {
    EXPECT_EQ(set_body_shape_size(0, body, 1), 1);
    EXPECT_EQ(reset_body_shape(0, body), 1);
    EXPECT_EQ(destroy_grab_joint(0, body), 1);
  }
  EXPECT_EQ(set_body_shape_size(built, BODY_L_HAND, 1), 1);
  EXPECT_EQ(destroy_fighter_grab_joints(-1), 1);
  EXPECT_EQ(destroy_fighter_grab_joints(built), 1);
  EXPECT_EQ(destroy_fighter_grab_joints(built - 1), 0);
}

// A sphere takes its radius from the first side; a capsule takes its radius from the first and its
// length from the second. The same holds for alt_sides, the closed size.
TEST_F(GripTest, ShapeSizeFollowsTheKindOfShape) {
  BodyDef &left = second_bodies_[BODY_L_HAND], &right = second_bodies_[BODY_R_HAND];
  left.shape = SHAPE_SPHERE;
  DefinitionWriter::set(&left, left.sides, 0, 0.15f);
  second_bodies_[BODY_L_HAND].alt_sides[0] = 0.25f;
  right.shape = SHAPE_CAPSULE;
  DefinitionWriter::set(&right, right.sides, 0, 0.1f);
  DefinitionWriter::set(&right, right.sides, 1, 0.3f);
  second_bodies_[BODY_R_HAND].alt_sides[0] = 0.12f;
  second_bodies_[BODY_R_HAND].alt_sides[1] = 0.2f;
  // The class of a geom is chosen when the world is built, so the new shapes need a rebuild. Sizes
  // can change afterwards on the existing geom.
  rebuild();

  for (int record : {1, 3}) {  // fighter 1 and its ghost share the table
    SCOPED_TRACE(record);
    dGeomID sphere = players[record].geom[BODY_L_HAND];
    dGeomID capsule = players[record].geom[BODY_R_HAND];
    ASSERT_EQ(dGeomGetClass(sphere), dSphereClass);
    ASSERT_EQ(dGeomGetClass(capsule), dCapsuleClass);

    EXPECT_EQ(set_grip(record, BODY_L_HAND, GRIP_GRAB), 0);
    EXPECT_FLOAT_EQ(dGeomSphereGetRadius(sphere), 0.25f);
    EXPECT_EQ(reset_body_shape(record, BODY_L_HAND), 0);
    EXPECT_FLOAT_EQ(dGeomSphereGetRadius(sphere), 0.15f);

    dReal radius, length;
    // The last argument picks the size: 1 for alt_sides, 0 for sides. Here the capsule goes from
    // 0.1 by 0.3 to 0.12 by 0.2 and back.
    EXPECT_EQ(set_body_shape_size(record, BODY_R_HAND, 1), 0);
    dGeomCapsuleGetParams(capsule, &radius, &length);
    EXPECT_FLOAT_EQ(radius, 0.12f);
    EXPECT_FLOAT_EQ(length, 0.2f);
    EXPECT_EQ(set_body_shape_size(record, BODY_R_HAND, 0), 0);
    dGeomCapsuleGetParams(capsule, &radius, &length);
    EXPECT_FLOAT_EQ(radius, 0.1f);
    EXPECT_FLOAT_EQ(length, 0.3f);
  }
  // Fighter 0 keeps the compiled-in boxes.
  EXPECT_EQ(set_grip(0, BODY_L_HAND, GRIP_GRAB), 0);
  expect_closed(0, BODY_L_HAND);
}

// The size is checked as a whole before the geom is touched. Only the second side is bad here, yet
// the first stays 0.22 instead of becoming 0.3. The table is read at the time of the call, so no
// rebuild is needed.
TEST_F(GripTest, SizeThatOdeWouldRefuseLeavesTheHandAsItIs) {
  BodyDef *table = get_world_def()->bodies[0];
  for (float bad : {-0.1f, NAN, INFINITY}) {
    SCOPED_TRACE(bad);
    table[BODY_L_HAND].alt_sides[1] = bad;
    // The resize reports failure with 1, while set_grip below still returns 0: a grip can
    // therefore be pending on a hand that looks open.
    EXPECT_EQ(set_body_shape_size(0, BODY_L_HAND, 1), 1);
    expect_open(0, BODY_L_HAND);
    // The choice itself is still taken.
    EXPECT_EQ(set_grip(0, BODY_L_HAND, GRIP_GRAB), 0);
    EXPECT_EQ(players[0].grip_pending[0], GRIP_GRAB);
    expect_open(0, BODY_L_HAND);
  }
  // A zero size is one ODE accepts.
  table[BODY_L_HAND].alt_sides[1] = 0;
  EXPECT_EQ(set_body_shape_size(0, BODY_L_HAND, 1), 0);
  expect_box(0, BODY_L_HAND, 0.3, 0, 0.15);
}

// A pending choice other than GRIP_NONE wins over the grip in force. For example, a pending
// GRIP_RELEASE over GRIP_GRAB shows an open hand. Ghost records follow the same rule.
TEST_F(GripTest, ApplyGripShapesShowsPendingGripElseGripInForce) {
  struct Case {
    int pending, grip;
    bool closed;
  } cases[] = {
      {GRIP_NONE, GRIP_GRAB, true},     {GRIP_RELEASE, GRIP_GRAB, false}, {GRIP_GRAB, GRIP_RELEASE, true},
      {GRIP_NONE, GRIP_NONE, false},    {GRIP_NONE, GRIP_RELEASE, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pending * 10 + c.grip);
    for (int f = 0; f < built_fighter_count; f++) {
      players[f].grip_pending[0] = c.pending;
      players[f].grip[0] = c.grip;
      // The other hand shows the opposite, so a mixed-up slot shows.
      players[f].grip_pending[1] = GRIP_NONE;
      players[f].grip[1] = c.closed ? GRIP_RELEASE : GRIP_GRAB;
      // Puts the left hand in the wrong shape first, so that apply_grip_shapes() has to change it
      // to pass.
      set_body_shape_size(f, BODY_L_HAND, c.closed ? 0 : 1);
    }
    apply_grip_shapes();
    for (int f = 0; f < built_fighter_count; f++) {
      if (c.closed) {
        expect_closed(f, BODY_L_HAND);
        expect_open(f, BODY_R_HAND);
      } else {
        expect_open(f, BODY_L_HAND);
        expect_closed(f, BODY_R_HAND);
      }
    }
  }
}

// One of the four switches is enough to allow the toggle. With all of them off the call still
// returns 0 but has no effect, so the return value doesn't tell whether the hand changed.
TEST_F(GripTest, ToggleHandShapeActsOnlyWhileTheGameMayBeEdited) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  gs->game_paused = 0;
  gs->ghost_mode = 0;
  gs->game_over = 0;
  ls->replay_mode = 0;
  EXPECT_EQ(toggle_hand_shape(0, BODY_L_HAND), 0);
  EXPECT_EQ(players[0].grip_pending[0], GRIP_NONE);
  expect_open(0, BODY_L_HAND);

  int *switches[] = {&gs->game_paused, &gs->ghost_mode, &gs->game_over, &ls->replay_mode};
  for (int *on : switches) {
    *on = 1;
    // Each switch starts again from no choice. The toggle then goes to grab, release and grab
    // again; it does not return to GRIP_NONE.
    players[0].grip_pending[0] = GRIP_NONE;
    EXPECT_EQ(toggle_hand_shape(0, BODY_L_HAND), 0);
    EXPECT_EQ(players[0].grip_pending[0], GRIP_GRAB);
    expect_closed(0, BODY_L_HAND);
    EXPECT_EQ(toggle_hand_shape(0, BODY_L_HAND), 0);
    EXPECT_EQ(players[0].grip_pending[0], GRIP_RELEASE);
    expect_open(0, BODY_L_HAND);
    EXPECT_EQ(toggle_hand_shape(0, BODY_L_HAND), 0);
    EXPECT_EQ(players[0].grip_pending[0], GRIP_GRAB);
    *on = 0;
  }
  EXPECT_EQ(players[0].grip_pending[1], GRIP_NONE);
}

// A grab on an object returns 1, unlike one on a fighter, and puts the hinge at the contact point.
TEST_F(GripTest, ObjectGrabAnchorsAtTheContactAlongTheHandsFirstRow) {
  Player *p = &players[0];
  turn_body(0, BODY_L_HAND);
  dBodyID hand = p->body[BODY_L_HAND];
  // The count before the grab is the baseline, because the hand may already carry joints of the
  // fighter's own body.
  const int joints_before = dBodyGetNumJoints(hand);

  ASSERT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_MOVABLE, contact_), 1);
  dJointID grab = p->grab_joint[BODY_L_HAND];
  ASSERT_NE(grab, nullptr);
  EXPECT_EQ(dJointGetType(grab), dJointTypeHinge);
  EXPECT_EQ(dJointGetBody(grab, 0), hand);
  EXPECT_EQ(dJointGetBody(grab, 1), get_env_object(OBJ_MOVABLE)->body);
  EXPECT_EQ(p->grab_object[BODY_L_HAND], OBJ_MOVABLE);

  dVector3 anchor, axis;
  dJointGetHingeAnchor(grab, anchor);
  dJointGetHingeAxis(grab, axis);
  const dReal *r = dBodyGetRotation(hand);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(anchor[k], contact_[k], 1e-12);
    // ODE stores rotations row by row with four values to a row, so r[0], r[1], r[2] are the first
    // row. The first column would be r[0], r[4], r[8].
    EXPECT_NEAR(axis[k], r[k], 1e-12);
  }
  // A hinge motor with target speed 0 acts as friction: it resists turning with a torque of up to
  // 100.
  EXPECT_EQ(dJointGetHingeParam(grab, dParamFMax), 100);
  EXPECT_EQ(dJointGetHingeParam(grab, dParamVel), 0);
  // ODE writes the joint's forces into this record during a step, and release_overloaded_grip()
  // reads them from there.
  EXPECT_EQ(dJointGetFeedback(grab), &p->grab_feedback[BODY_L_HAND]);
  EXPECT_EQ(grip_sounds, std::vector<int>{0});

  // The same object again is ignorable; anything else is not held.
  EXPECT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_MOVABLE, contact_), 1);
  EXPECT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_STATIC, contact_), 0);
  EXPECT_EQ(create_grab_joint(0, 1, BODY_L_HAND, BODY_CHEST, contact_), 0);
  // A fighter body whose index equals the held object's is no object.
  EXPECT_EQ(create_grab_joint(0, 1, BODY_L_HAND, OBJ_MOVABLE, contact_), 0);
  EXPECT_EQ(p->grab_joint[BODY_L_HAND], grab);
  EXPECT_EQ(p->grab_object[BODY_L_HAND], OBJ_MOVABLE);
  EXPECT_EQ(dBodyGetNumJoints(hand), joints_before + 1);
  // The list still has one entry: the repeated and refused calls made no sound.
  EXPECT_EQ(grip_sounds, std::vector<int>{0});
}

// A grab on a fighter returns 0 even when it succeeds, and the contact point does not set the
// anchor. The hand is turned so that a first-row axis, as used for objects, would fail.
TEST_F(GripTest, FighterGrabAnchorsAtTheMidpointWithOdesDefaultAxis) {
  Player *p = &players[1];
  turn_body(1, BODY_R_HAND);
  dBodyID hand = p->body[BODY_R_HAND];
  dBodyID chest = players[0].body[BODY_CHEST];

  ASSERT_EQ(create_grab_joint(1, 0, BODY_R_HAND, BODY_CHEST, contact_), 0);
  dJointID grab = p->grab_joint[BODY_R_HAND];
  ASSERT_NE(grab, nullptr);
  EXPECT_EQ(dJointGetBody(grab, 0), hand);
  EXPECT_EQ(dJointGetBody(grab, 1), chest);
  // -1 marks a hold on something other than an environment object, which keeps a body index from
  // being mistaken for an object index.
  EXPECT_EQ(p->grab_object[BODY_R_HAND], -1);

  dVector3 anchor, axis;
  dJointGetHingeAnchor(grab, anchor);
  dJointGetHingeAxis(grab, axis);
  const dReal *a = dBodyGetPosition(hand);
  const dReal *b = dBodyGetPosition(chest);
  const dReal *r = dBodyGetRotation(hand);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(anchor[k], (a[k] + b[k]) / 2, 1e-12);
    // ODE's default: the x axis of the hand's own frame (first column).
    EXPECT_NEAR(axis[k], r[4 * k], 1e-12);
  }
  EXPECT_EQ(dJointGetHingeParam(grab, dParamFMax), 100);
  EXPECT_EQ(dJointGetFeedback(grab), &p->grab_feedback[BODY_R_HAND]);
  EXPECT_EQ(grip_sounds, std::vector<int>{1});

  // Holding a fighter, even the same body again is not ignorable.
  EXPECT_EQ(create_grab_joint(1, 0, BODY_R_HAND, BODY_CHEST, contact_), 0);
  EXPECT_EQ(p->grab_joint[BODY_R_HAND], grab);
}

TEST_F(GripTest, TargetsThatCannotBeGrabbedAreNotHeld) {
  EXPECT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_NO_GRAB, contact_), 0);
  EXPECT_EQ(players[0].grab_joint[BODY_L_HAND], nullptr);

  // The flag is read from the touched fighter's own table.
  second_bodies_[BODY_CHEST].flag |= FLAG_NO_GRAB;
  // The flag takes effect without a rebuild, because it is looked up at the moment of the grab.
  EXPECT_EQ(create_grab_joint(0, 1, BODY_L_HAND, BODY_CHEST, contact_), 0);
  EXPECT_EQ(players[0].grab_joint[BODY_L_HAND], nullptr);
  // 0 is also the index of the movable object, so grab_object means something only while
  // grab_joint is set.
  EXPECT_EQ(players[0].grab_object[BODY_L_HAND], 0);  // untouched
  EXPECT_TRUE(grip_sounds.empty());

  // Fighter 0's chest has its flag in the other table and can still be held. The return value is 0
  // as in the refused case; the joint makes the difference.
  EXPECT_EQ(create_grab_joint(1, 0, BODY_L_HAND, BODY_CHEST, contact_), 0);
  EXPECT_NE(players[1].grab_joint[BODY_L_HAND], nullptr);
}

TEST_F(GripTest, StaticObjectHoldsTheHandInPlace) {
  ASSERT_EQ(create_grab_joint(0, -1, BODY_R_HAND, OBJ_STATIC, contact_), 1);
  dJointID grab = players[0].grab_joint[BODY_R_HAND];
  ASSERT_NE(grab, nullptr);
  EXPECT_EQ(dJointGetBody(grab, 0), players[0].body[BODY_R_HAND]);
  // In ODE a joint whose second body is null is attached to the fixed world. The object's index is
  // still recorded in grab_object.
  EXPECT_EQ(dJointGetBody(grab, 1), nullptr);
  EXPECT_EQ(players[0].grab_object[BODY_R_HAND], OBJ_STATIC);
}

// Real and ghost objects are separate bodies. With ghost_mode on, record 2 is joined to the ghost
// copy; with it off, record 0 is joined to the real one, so a preview grab doesn't pull on the
// real object.
TEST_F(GripTest, DuringThePreviewAGhostHandGrabsTheGhostObject) {
  get_game_state()->ghost_mode = 1;
  ASSERT_EQ(create_grab_joint(2, -1, BODY_L_HAND, OBJ_MOVABLE, contact_), 1);
  dJointID grab = players[2].grab_joint[BODY_L_HAND];
  ASSERT_NE(grab, nullptr);
  EXPECT_EQ(dJointGetBody(grab, 0), players[2].body[BODY_L_HAND]);
  EXPECT_EQ(dJointGetBody(grab, 1), get_ghost_env_object(OBJ_MOVABLE)->body);
  EXPECT_NE(get_ghost_env_object(OBJ_MOVABLE)->body, get_env_object(OBJ_MOVABLE)->body);
  EXPECT_TRUE(grip_sounds.empty());  // ghosts are silent

  get_game_state()->ghost_mode = 0;
  ASSERT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_MOVABLE, contact_), 1);
  EXPECT_EQ(dJointGetBody(players[0].grab_joint[BODY_L_HAND], 1), get_env_object(OBJ_MOVABLE)->body);
}

// With one fighter, record 1 is a ghost, whereas in the two-fighter world it is a fighter whose
// grab is heard. Silence must therefore not depend on a fixed index.
TEST_F(GripTest, GhostOfTheOnlyFighterGrabsWithoutTheGripSound) {
  get_game_state()->num_players = 1;
  rebuild();
  ASSERT_EQ(built_fighter_count, 2);
  ASSERT_EQ(players[1].not_recorded, 1);
  get_game_state()->ghost_mode = 1;
  ASSERT_EQ(create_grab_joint(1, -1, BODY_L_HAND, OBJ_MOVABLE, contact_), 1);
  EXPECT_TRUE(grip_sounds.empty());
  get_game_state()->ghost_mode = 0;
  ASSERT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_MOVABLE, contact_), 1);
  EXPECT_EQ(grip_sounds, std::vector<int>{0});
}

TEST_F(GripTest, HandNeverGrabsItself) {
  // ODE aborts on a hinge that joins a body to itself.
  EXPECT_EQ(create_grab_joint(0, 0, BODY_L_HAND, BODY_L_HAND, contact_), 0);
  EXPECT_EQ(players[0].grab_joint[BODY_L_HAND], nullptr);
  // Its own other hand or chest may be held.
  EXPECT_EQ(create_grab_joint(0, 0, BODY_L_HAND, BODY_R_HAND, contact_), 0);
  EXPECT_NE(players[0].grab_joint[BODY_L_HAND], nullptr);
}

TEST_F(GripTest, InvalidGrabTargetsReturnOneAndMakeNothing) {
  const int built = built_fighter_count;
  struct Case {
    int fighter, other, hand, target;
  } cases[] = {
      {-1, -1, BODY_L_HAND, OBJ_MOVABLE},      {built, -1, BODY_L_HAND, OBJ_MOVABLE},
      {0, -1, BODY_L_TRICEPS, OBJ_MOVABLE},    {0, -1, BODY_L_HAND, -1},
      {0, -1, BODY_L_HAND, MAX_ENV_OBJECTS},   {0, -1, BODY_L_HAND, MAX_ENV_OBJECTS - 1},  // undefined
      {0, -1, BODY_L_HAND, 5},                 {0, built, BODY_L_HAND, BODY_CHEST},
      {0, 1, BODY_L_HAND, NUM_BODIES},         {0, 1, BODY_L_HAND, -1},
  };
  // The cases sit on or just past the limits of each argument, plus object slots that the fixture
  // doesn't define. The joint check below is what proves the refusal, since a good object grab
  // returns 1 as well.
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fighter << " " << c.other << " " << c.hand << " " << c.target);
    EXPECT_EQ(create_grab_joint(c.fighter, c.other, c.hand, c.target, contact_), 1);
  }
  EXPECT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_MOVABLE, nullptr), 1);
  for (int f = 0; f < built; f++) {
    for (int b = 0; b < NUM_BODIES; b++) EXPECT_EQ(players[f].grab_joint[b], nullptr);
  }
  EXPECT_TRUE(grip_sounds.empty());
  // The last fighter and body are valid.
  EXPECT_EQ(create_grab_joint(built - 1, 0, BODY_L_HAND, NUM_BODIES - 1, contact_), 0);
  EXPECT_NE(players[built - 1].grab_joint[BODY_L_HAND], nullptr);
}

// Sets up one hold on an object and three on heads, the last between the two ghosts, then removes
// them by hand, by fighter and all at once.
TEST_F(GripTest, DestroyingGrabJointsRemovesThemFromTheWorld) {
  ASSERT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_MOVABLE, contact_), 1);
  ASSERT_EQ(create_grab_joint(0, 1, BODY_R_HAND, BODY_HEAD, contact_), 0);
  ASSERT_EQ(create_grab_joint(1, 0, BODY_L_HAND, BODY_HEAD, contact_), 0);
  ASSERT_EQ(create_grab_joint(3, 2, BODY_R_HAND, BODY_HEAD, contact_), 0);
  dBodyID object = get_env_object(OBJ_MOVABLE)->body;
  ASSERT_EQ(dBodyGetNumJoints(object), 1);

  EXPECT_EQ(destroy_grab_joint(0, BODY_L_HAND), 0);
  EXPECT_EQ(players[0].grab_joint[BODY_L_HAND], nullptr);
  EXPECT_EQ(dBodyGetNumJoints(object), 0);
  EXPECT_EQ(destroy_grab_joint(0, BODY_L_HAND), 0);  // nothing left: no harm
  // grab_object keeps its last value after a release.
  EXPECT_EQ(players[0].grab_object[BODY_L_HAND], OBJ_MOVABLE);

  // Removes the joints made by fighter 0's own hands. Fighter 1's hold on fighter 0's head belongs
  // to fighter 1 and stays.
  EXPECT_EQ(destroy_fighter_grab_joints(0), 0);
  EXPECT_EQ(players[0].grab_joint[BODY_R_HAND], nullptr);
  EXPECT_NE(players[1].grab_joint[BODY_L_HAND], nullptr);

  // The head can have joints of its own, so the check is for exactly one fewer, not for zero.
  const int head_joints = dBodyGetNumJoints(players[0].body[BODY_HEAD]);
  destroy_all_grab_joints();
  EXPECT_EQ(players[1].grab_joint[BODY_L_HAND], nullptr);
  EXPECT_EQ(players[3].grab_joint[BODY_R_HAND], nullptr);
  EXPECT_EQ(dBodyGetNumJoints(players[0].body[BODY_HEAD]), head_joints - 1);
}

// The limit applies to the squared length of f1, the force on the joint's first body, which is the
// hand. The call returns 0 whether it lets go or not.
TEST_F(GripTest, OverloadedGripOpensOnlyAboveTheLimit) {
  Player *p = &players[0];
  ASSERT_EQ(create_grab_joint(0, -1, BODY_L_HAND, OBJ_MOVABLE, contact_), 1);
  ASSERT_EQ(set_grip(0, BODY_L_HAND, GRIP_GRAB), 0);
  // Puts the hand in the state of a grab already in force with nothing pending, so that a
  // GRIP_RELEASE found later must come from the overload.
  p->grip_pending[0] = GRIP_NONE;
  p->grip[0] = GRIP_GRAB;

  // Exactly the limit (300² + 100² = 100000) holds.
  p->grab_feedback[BODY_L_HAND].f1[0] = 300;
  p->grab_feedback[BODY_L_HAND].f1[1] = 100;
  p->grab_feedback[BODY_L_HAND].f1[2] = 0;
  EXPECT_EQ(release_overloaded_grip(0, BODY_L_HAND), 0);
  EXPECT_NE(p->grab_joint[BODY_L_HAND], nullptr);
  EXPECT_EQ(p->grip_pending[0], GRIP_NONE);

  // A joint without a feedback record carries no measured force.
  p->grab_feedback[BODY_L_HAND].f1[2] = 1;
  dJointSetFeedback(p->grab_joint[BODY_L_HAND], nullptr);
  EXPECT_EQ(release_overloaded_grip(0, BODY_L_HAND), 0);
  EXPECT_NE(p->grab_joint[BODY_L_HAND], nullptr);

  // With the record attached again, the same force now counts: the joint is destroyed, a release
  // is left pending and the hand opens.
  dJointSetFeedback(p->grab_joint[BODY_L_HAND], &p->grab_feedback[BODY_L_HAND]);
  EXPECT_EQ(release_overloaded_grip(0, BODY_L_HAND), 0);
  EXPECT_EQ(p->grab_joint[BODY_L_HAND], nullptr);
  EXPECT_EQ(p->grip_pending[0], GRIP_RELEASE);
  expect_open(0, BODY_L_HAND);
  // No grab: nothing to release.
  EXPECT_EQ(release_overloaded_grip(0, BODY_L_HAND), 0);
}
