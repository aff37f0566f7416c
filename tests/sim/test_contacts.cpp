// The collision callback and impact scoring: pair screening, contact surfaces,
// which touches are recorded, and how the records become points and faults.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/contacts.h"
#include "sim/world_bound.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/ground_impacts.h"
#include "sim/events.h"
#include "sim/rules.h"
#include "sim/vecmath.h"
#include "sim/world.h"
#include "sim/world_writes.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

// The arguments of one part_struck call, kept in call order so that a test can check which side
// was reported first.
struct DamageCall {
  int frame, fighter, part;
  float damage, impact;
};
// The recorders are free functions without access to the fixture, so what they gather lives here.
// SetUp must clear both lists, or one test would see the calls of the one before.
std::vector<DamageCall> damage_calls;
void record_damage(int frame, int fighter, int part, float damage, float impact) {
  damage_calls.push_back({frame, fighter, part, damage, impact});
}

std::vector<std::pair<int, int>> blood_events;
void record_blood_event(int frame, int drop) { blood_events.emplace_back(frame, drop); }

// Reads the geom's user data pointer, so it may be used only on geoms whose data is a GeomInfo.
GeomInfo *info_of(dGeomID geom) { return static_cast<GeomInfo *>(dGeomGetData(geom)); }

// Counts only contact joints. The hinges that hold a fighter together and a grip's joint are
// attached to the same bodies and would otherwise spoil the count.
int contact_joints(dBodyID body) {
  int n = 0;
  for (int i = 0; i < dBodyGetNumJoints(body); i++) {
    if (dJointGetType(dBodyGetJoint(body, i)) == dJointTypeContact) n++;
  }
  return n;
}

// Parts are numbered with the bodies first and the joint spheres after them, so a joint's part
// number is its index plus NUM_BODIES.
constexpr int R_WRIST_PART = NUM_BODIES + JOINT_R_WRIST;  // 31
constexpr int R_ANKLE_PART = NUM_BODIES + JOINT_R_ANKLE;  // 39
constexpr int STATIC_BOX = 0;
constexpr int MOVING_BOX = 1;

}  // namespace

// A world with a static box (object 0) and a movable box (object 1), each fighter
// with its own body and joint tables so that flags can be changed per test. The
// rules start zeroed (maxcontacts 0 clamps to 8), the game runs (not paused) offline.
class ContactTest : public SimTest {
 protected:
  // The order matters: the hooks and rules are saved before they are replaced, and the definition
  // is complete, boxes included, before the world is built from it. State and records are cleared
  // last, so nothing left by the rebuild or by an earlier test is counted.
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep(sim_events);
    saved_rules_ = *get_rules();
    damage_calls.clear();
    blood_events.clear();
    sim_events.part_struck = record_damage;
    sim_events.drop_landed = record_blood_event;

    // The definition starts as a copy of the default one, then its table pointers are turned to
    // the fixture's own rows. A test can so change a flag or a point_hit for one fighter without
    // touching the shared tables or the other fighter.
    DefinitionWriter::copy(&def_, *get_default_world_def());
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      DefinitionWriter::copy_rows(bodies_[f], body_definition_table, BODY_TABLE_ROWS);
      DefinitionWriter::copy_rows(joints_[f], joint_definition_table, JOINT_TABLE_ROWS);
      def_.bodies[f] = bodies_[f];
      def_.joints[f] = joints_[f];
    }
    set_box(STATIC_BOX, FLAG_STATIC, 5, 5, 0.5);
    set_box(MOVING_BOX, 0, -5, -5, 0.5);
    // The existing world has to go first; init_world then builds the geoms and bodies that the
    // tests fetch through players and get_env_object.
    destroy_world();
    init_world(&def_);
    reset_env_objects();  // objects take their defined places

    *get_rules() = RuleSet{};
    GameState *gs = get_game_state();
    gs->game_paused = 0;
    gs->ghost_mode = 0;
    gs->game_over = 0;
    gs->num_teams = 0;
    gs->match_frame = 50;
    get_local_state()->game_type = 0;
    clear_impact_records();
    clear_ground_impacts();
  }

  void TearDown() override {
    // Contact joints go before the records, because a step writes the joints' feedback into those
    // records. A test may have ended without a world, and then there is no group to empty.
    if (world_exists()) empty_contact_group();
    clear_impact_records();
    *get_rules() = saved_rules_;
    kept_.restore();
  }

  void set_box(int i, int flag, double x, double y, double z) {
    // Writes the definition only; an object already built keeps its own flag. The sides are 1, so
    // a centre at z = 0.5 puts the bottom on the floor and the top at z = 1.
    DefinitionWriter::copy(&def_.objects[i], EnvObjectDef{.defined = 1,
                                                         .shape = SHAPE_BOX,
                                                         .flag = flag,
                                                         .pos = {x, y, z},
                                                         .sides = {1, 1, 1},
                                                         .mass = 1,
                                                         .visible = 1,
                                                         .bounce = 0.2,
                                                         .friction = 0.7});
  }

  static dGeomID body_geom(int f, int b) { return players[f].geom[b]; }
  static dGeomID joint_geom(int f, int j) { return players[f].joint_geom[j]; }
  static dGeomID object_geom(int i) { return get_env_object(i)->geom; }

  // Moves a single body and leaves its rotation, velocity and the rest of the fighter as they are.
  // Hinges pull only during a world step, so without one a part can be placed far from its
  // neighbours.
  static void place(int f, int b, double x, double y, double z) {
    dBodySetPosition(players[f].body[b], x, y, z);
  }
  static void set_vel(int f, int b, double x, double y, double z) {
    dBodySetLinearVel(players[f].body[b], x, y, z);
  }
  // Moves the body carrying joint j's sphere so that the sphere's centre is at (x, y, z).
  static void place_sphere(int f, int j, double x, double y, double z) {
    // The sphere may sit away from its body's origin, so the body is shifted by the difference
    // between the wanted and the present centre. With the centre at x = 0.2 and 5.2 wanted, the
    // body moves by 5. The rotation is kept, so the offset stays the same.
    dVector3 centre;
    dMatrix3 rotation;
    transformed_geom_pose(players[f].joint_geom[j], centre, rotation);
    dBodyID body = dGeomGetBody(players[f].joint_geom[j]);
    const dReal *p = dBodyGetPosition(body);
    dBodySetPosition(body, p[0] + x - centre[0], p[1] + y - centre[1], p[2] + z - centre[2]);
  }
  // Head of fighter 0 resting on the ground (one contact per call).
  static void head_on_ground() { place(0, BODY_HEAD, 3, 3, 0.15); }
  // Fighter 0's head against fighter 1's head (one sphere contact).
  static void heads_touch() {
    // The centres are 0.3 apart along x, less than the two radii together, so the contact lies
    // near x = 3.15.
    place(0, BODY_HEAD, 3, 3, 2);
    place(1, BODY_HEAD, 3.3, 3, 2);
  }

  // def_ points into bodies_ and joints_, so the three belong together: the world built from def_
  // sees later changes to these rows.
  WorldDef def_;
  BodyDef bodies_[MAX_FIGHTERS][BODY_TABLE_ROWS];
  JointDef joints_[MAX_FIGHTERS][JOINT_TABLE_ROWS];
  HookTables kept_;
  RuleSet saved_rules_;
};

// ---- screening and surfaces ----

TEST_F(ContactTest, HingedPartsNeverTouch) {
  // The neck hinge joins the breast and the head.
  place(0, BODY_HEAD, 3, 3, 2);
  // The probe asks the collision library directly and proves that the two shapes overlap. The
  // missing contact joint is then due to the screening and not to distance.
  place(0, BODY_BREAST, 3, 3, 2.1);
  dContactGeom probe[8];
  ASSERT_GT(dCollide(body_geom(0, BODY_HEAD), body_geom(0, BODY_BREAST), 8, probe, sizeof probe[0]), 0);
  collide_callback(nullptr, body_geom(0, BODY_HEAD), body_geom(0, BODY_BREAST));
  EXPECT_EQ(contact_joints(players[0].body[BODY_HEAD]), 0);

  // The same overlap with the other fighter's breast touches.
  place(1, BODY_BREAST, 3, 3, 2.1);
  // Only the owner of the breast differs from the first half, so the hinge between the two bodies
  // is what decides.
  collide_callback(nullptr, body_geom(0, BODY_HEAD), body_geom(1, BODY_BREAST));
  EXPECT_GT(contact_joints(players[0].body[BODY_HEAD]), 0);
}

TEST_F(ContactTest, AHandDoesNotTouchTheStaticObjectItGrips) {
  dBodyID hand = players[0].body[BODY_R_HAND];
  // The box's top is at z = 1, so a hand centred at 1.05 reaches into it.
  place(0, BODY_R_HAND, 5, 5, 1.05);
  place_sphere(0, JOINT_R_WRIST, 5.2, 5, 1.05);
  // A hinge to the world stands in for a real grip. The screening needs both entries of the hand,
  // the joint here and the object index set in each case.
  dJointID grab = dJointCreateHinge(get_world(), nullptr);
  dJointAttach(grab, hand, nullptr);
  players[0].grab_joint[BODY_R_HAND] = grab;

  struct Case {
    // The index of the object in the hand. The object touched is the static box in both cases, so
    // holding the movable one must not spare the static one.
    int held;
    bool touches;
  } cases[] = {{STATIC_BOX, false}, {MOVING_BOX, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.held);
    players[0].grab_object[BODY_R_HAND] = c.held;
    // The hand and its wrist sphere are both tried, and in opposite geom order, since the
    // exemption must not depend on which geom comes first.
    collide_callback(nullptr, body_geom(0, BODY_R_HAND), object_geom(STATIC_BOX));
    collide_callback(nullptr, object_geom(STATIC_BOX), joint_geom(0, JOINT_R_WRIST));
    EXPECT_EQ(contact_joints(hand) > 0, c.touches);
    empty_contact_group();
  }
}

TEST_F(ContactTest, SurfacesFollowThePairKinds) {
  const float ground_friction = 10000.0f;
  get_world_def()->ground_friction = ground_friction;
  // The infos are filled by hand, so contact_surface is tested without any geometry; whether a
  // side moves is passed separately.
  GeomInfo body{}, joint{}, ground{}, object{}, blood{}, marker{};
  body.kind = GEOM_BODY;
  // The kinds of the literals matter: 0.3f widened to double is not 0.3, and EXPECT_DOUBLE_EQ
  // tells them apart. The expected values below therefore use 0.3f and 0.1f for body values but
  // 0.7 and 0.2 for object values.
  body.friction = 0.3f;
  body.bounce = 0.1f;
  joint = body;
  joint.kind = GEOM_JOINT;
  ground.kind = GEOM_GROUND;
  ground.fighter = object.fighter = blood.fighter = marker.fighter = -1;
  ground.friction = ground_friction;
  ground.bounce = 0.1f;
  object.kind = GEOM_ENV_OBJECT;
  object.friction = 0.7;
  object.bounce = 0.2;
  blood.kind = GEOM_BLOOD;
  marker.kind = GEOM_ENV_JOINT;
  // Objects of a mod's bounces past the world bound: their contacts' bounce is held
  // within it (a product near 1e300 overflows in the solver).
  GeomInfo lively = object, dead = object;
  // Two such bounces multiplied give 1e400, which is infinite in a double, so the product has to
  // be limited to MAX_ENV_BOUNCE. A negative bounce is raised to 0.
  lively.bounce = 1e200;
  dead.bounce = -1;

  const double f = ground_friction;
  struct Case {
    const char *name;
    const GeomInfo *a;
    bool a_moves;
    const GeomInfo *b;
    bool b_moves;
    // With surface_set on, a pair with an object takes the mean of the frictions and the product
    // of the bounces: object and body give (0.7 + 0.3) / 2 = 0.5 and 0.2 * 0.1 = 0.02. With it
    // off, such a pair gets the ground friction and a bounce of 0.1. Blood and markers keep their
    // fixed values even when it is on.
    int surface_set;
    double mu, bounce, bounce_vel, soft_cfm;
  } cases[] = {
      {"body-body", &body, true, &body, true, 0, 0.3f, 0.1f, 0.05f, 0.1f},
      {"body-joint", &body, true, &joint, true, 1, 0.3f, 0.1f, 0.05f, 0.1f},
      {"body-ground", &body, true, &ground, false, 0, f, 0.1f, 0.3f, 0.1f},
      {"ground-body set", &ground, false, &body, true, 1, f, 0.1f, 0.3f, 0.1f},
      {"body-static object", &body, true, &object, false, 0, f, 0.1f, 0.3f, 0.001f},
      {"body-moving object", &body, true, &object, true, 0, f, 0.1f, 0.3f, 0.001f},
      {"object-body set", &object, true, &body, true, 1, (0.7 + 0.3f) / 2, 0.2 * 0.1f, 0.3f, 0.001f},
      {"object-ground set", &object, true, &ground, false, 1, (0.7 + f) / 2, 0.2 * 0.1f, 0.3f, 0.001f},
      {"blood-ground", &blood, true, &ground, false, 1, f, 3.0f, 0.01f, 0.1f},
      {"object-blood", &object, true, &blood, true, 1, f, 3.0f, 0.01f, 0.001f},
      {"marker-body", &marker, false, &body, true, 1, f, 0.1f, 0.3f, 0.1f},
      {"lively objects set", &lively, true, &lively, true, 1, 0.7, MAX_ENV_BOUNCE, 0.3f, 0.001f},
      {"lively object-ground set", &lively, true, &ground, false, 1, (0.7 + f) / 2, MAX_ENV_BOUNCE, 0.3f, 0.001f},
      {"dead object-ground set", &dead, true, &ground, false, 1, (0.7 + f) / 2, 0, 0.3f, 0.001f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Read again at each call, so the setting can change between cases without rebuilding the
    // world.
    get_world_def()->surface_set = c.surface_set;
    const dSurfaceParameters s = contact_surface(*c.a, c.a_moves, *c.b, c.b_moves);
    EXPECT_EQ(s.mode, 20);
    EXPECT_DOUBLE_EQ(s.mu, c.mu);
    EXPECT_DOUBLE_EQ(s.bounce, c.bounce);
    EXPECT_DOUBLE_EQ(s.bounce_vel, c.bounce_vel);
    EXPECT_DOUBLE_EQ(s.soft_cfm, c.soft_cfm);
  }
}

TEST_F(ContactTest, ContactLimitIsClampedAtTheCall) {
  // Pairs of rule value and resulting limit, on both sides of each bound: less than 8 becomes 8,
  // more than 128 becomes 128.
  const int cases[][2] = {{-3, 8}, {7, 8}, {8, 8}, {9, 9}, {127, 127}, {128, 128}, {129, 128}, {200, 128}};
  for (const auto &c : cases) EXPECT_EQ(contact_limit(c[0]), c[1]) << c[0];

  // A rule line may carry 1: a foot flat on the ground still gets all its corners.
  place(0, BODY_R_FOOT, 3, 3, 0.03);
  dContactGeom probe[8];
  // Counts what the shape really yields when up to 8 contacts are allowed. The assertion after it
  // makes sure that a limit of 1 would have been noticed.
  const int corners = dCollide(body_geom(0, BODY_R_FOOT), ground_geom, 8, probe, sizeof probe[0]);
  ASSERT_GT(corners, 1);
  // The rule itself keeps its 1; the callback raises it to 8 when it asks for contacts.
  get_rules()->maxcontacts = 1;
  collide_callback(nullptr, body_geom(0, BODY_R_FOOT), ground_geom);
  EXPECT_EQ(contact_joints(players[0].body[BODY_R_FOOT]), corners);
}

// ---- what a touch does ----

TEST_F(ContactTest, ALandingBloodDropEndsThePair) {
  BloodDrop *drop = get_blood_drop(3);
  ASSERT_NE(drop, nullptr);
  dBodySetPosition(drop->body, 2, 2, 0.05);
  dBodySetLinearVel(drop->body, 0, 0, -2);
  get_game_state()->match_frame = 77;
  // The hit counter is compared with its value before the touch, so the test does not rely on it
  // starting at zero.
  const int hits = get_blood_hit_count();

  collide_callback(nullptr, ground_geom, drop->geom);
  EXPECT_EQ(get_blood_hit_count(), hits + 1);
  ASSERT_EQ(blood_events.size(), 1u);
  // The event carries the match frame and the drop's index, here 77 and 3.
  EXPECT_EQ(blood_events[0], std::make_pair(77, 3));
  // The drop still gets a contact joint to push it off the floor, but the pair leaves no impact
  // record.
  EXPECT_EQ(contact_joints(drop->body), 1);
  EXPECT_EQ(impact_count, 0);
}

// The overlap a contact adds is its depth over the smaller size of its pair, for a
// sphere its diameter and for a box its shortest side (the ground plane has none),
// so a world scaled whole keeps its overlap; a landing blood drop adds none.
TEST_F(ContactTest, ContactsAddTheirDepthOverTheSmallerSizeToTheOverlap) {
  struct Case {
    const char *name;
    dGeomID geom;
    double z;  // the body's height: below its size, it stands in the ground
  };
  const Case cases[] = {
      {"head sphere", body_geom(0, BODY_HEAD), 0.05},
      {"foot box", body_geom(0, BODY_R_FOOT), 0.02},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the group must also bring contact_joint_count and contact_overlap back to zero,
    // since the checks below compare them with the contacts of one case alone.
    empty_contact_group();
    dBodySetPosition(dGeomGetBody(c.geom), 7, 7, c.z);
    // The identity rotation lays the foot box flat, so its height alone decides how deep it stands
    // in the ground.
    dBodySetQuaternion(dGeomGetBody(c.geom), dQuaternion{1, 0, 0, 0});
    dContactGeom probe[8];
    const int found = dCollide(c.geom, ground_geom, 8, probe, sizeof probe[0]);
    ASSERT_GT(found, 0);
    double size = 0;
    if (dGeomGetClass(c.geom) == dSphereClass) {
      size = 2 * dGeomSphereGetRadius(c.geom);
    } else {
      dVector3 sides;
      dGeomBoxGetLengths(c.geom, sides);
      size = std::min(sides[0], std::min(sides[1], sides[2]));
    }
    double expected = 0;
    // Each contact adds its own share, so a box resting on four corners counts four times. A
    // sphere of radius 0.25 with its centre at 0.05 would add 0.2 / 0.5 = 0.4.
    for (int i = 0; i < found; i++) expected += probe[i].depth / size;
    collide_callback(nullptr, c.geom, ground_geom);
    EXPECT_EQ(contact_joint_count, found);
    EXPECT_DOUBLE_EQ(contact_overlap, expected);
    // Guards against a pass with next to no overlap, where a wrong divisor would hardly show.
    EXPECT_GT(contact_overlap, 0.1);
  }

  empty_contact_group();
  BloodDrop *drop = get_blood_drop(3);
  dBodySetPosition(drop->body, 2, 2, 0.0);  // its centre on the floor: half of it below
  dBodySetLinearVel(drop->body, 0, 0, -20);
  collide_callback(nullptr, ground_geom, drop->geom);
  EXPECT_EQ(contact_joint_count, 1);
  EXPECT_EQ(contact_overlap, 0.0);
}

TEST_F(ContactTest, CutMarks) {
  // The mark is kept on a joint, not on the body: the struck body's info names the joint at which
  // the part would come off.
  const int head_joint = info_of(body_geom(1, BODY_HEAD))->joint;
  // Each row changes one condition for a cut: the dismemberment rule (2), the pause, the striker's
  // flag 2 or 4, or the struck part's protecting flag 2. The cut and the record are separate
  // results, as an object with 0x40 cuts without leaving a record.
  struct Case {
    const char *name;
    int rule_flags;
    int paused;
    int object_flag;       // -1: fighter 0's part strikes instead of the static box
    int striker_flag;      // body flag of fighter 0's r_hand
    int struck_flag;       // body flag of fighter 1's head
    bool sphere_strikes;   // fighter 0's r_wrist sphere instead of its r_hand
    bool reversed;         // fighter 1's head is the first geom
    bool cut;
    int records;
  } cases[] = {
      {"object flag 2", 2, 0, 2, 0, 0, false, false, true, 1},
      {"object flag 4", 2, 0, 4, 0, 0, false, false, true, 1},
      {"struck part flag 2 protects", 2, 0, 2, 0, 2, false, false, false, 1},
      {"no dismemberment", 1, 0, 2, 0, 0, false, false, false, 1},
      {"frozen game", 2, 1, 2, 0, 0, false, false, false, 1},
      {"object 0x40 is not recorded", 2, 0, 2 | 0x40, 0, 0, false, false, true, 0},
      {"0x40 needs dismemberment", 1, 0, 0x40, 0, 0, false, false, false, 1},
      {"fighter part flag 4", 2, 0, -1, 4, 0, false, false, true, 1},
      {"reversed pair", 2, 0, -1, 2, 0, false, true, true, 1},
      {"joint sphere never cuts", 2, 0, -1, 2, 0, true, false, false, 1},
      {"fighter struck flag 2", 2, 0, -1, 2, 2, false, false, false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    get_rules()->flags = c.rule_flags;
    // With a damage rule of 0, touches between opponents are recorded, so a missing record comes
    // from the object's flag.
    get_rules()->damage = 0;
    get_game_state()->game_paused = c.paused;
    EnvObjectDef &box = get_world_def()->objects[STATIC_BOX];
    // FLAG_STATIC is kept in each row, so the box stays static whatever else is set. The flags are
    // read when the touch happens and need no rebuild.
    DefinitionWriter::set(&box, box.flag, c.object_flag < 0 ? FLAG_STATIC : FLAG_STATIC | c.object_flag);
    bodies_[0][BODY_R_HAND].flag = c.striker_flag;
    bodies_[1][BODY_HEAD].flag = c.struck_flag;
    // The mark is not cleared by the callback, so a cut from one row would show up in the next.
    players[1].joint_state[head_joint].cut_mark = 0;

    dGeomID striker;
    if (c.object_flag >= 0) {
      // The box's top is at z = 1, and a head centred at 1.15 dips into it.
      place(1, BODY_HEAD, 5, 5, 1.15);
      striker = object_geom(STATIC_BOX);
    } else if (c.sphere_strikes) {
      place(1, BODY_HEAD, 3, 3, 2);
      place_sphere(0, JOINT_R_WRIST, 3.25, 3, 2);
      striker = joint_geom(0, JOINT_R_WRIST);
    } else {
      place(1, BODY_HEAD, 3, 3, 2);
      place(0, BODY_R_HAND, 3.25, 3, 2);
      striker = body_geom(0, BODY_R_HAND);
    }
    if (c.reversed) {
      collide_callback(nullptr, body_geom(1, BODY_HEAD), striker);
    } else {
      collide_callback(nullptr, striker, body_geom(1, BODY_HEAD));
    }
    // The push is made in every row: neither a refused cut nor a skipped record may let the parts
    // pass through each other.
    EXPECT_GT(contact_joints(players[1].body[BODY_HEAD]), 0);
    EXPECT_EQ(players[1].joint_state[head_joint].cut_mark, c.cut ? 1 : 0);
    EXPECT_EQ(impact_count, c.records);
    empty_contact_group();
    clear_impact_records();
  }
}

TEST_F(ContactTest, LeftHandsGrabFirstAndOnlyOnce) {
  // In grip, index 0 is the left hand and 1 the right, while grab_joint and grab_object are
  // indexed by body.
  players[0].grip[1] = GRIP_GRAB;  // r_hand of fighter 0
  players[1].grip[0] = GRIP_GRAB;  // l_hand of fighter 1
  place(0, BODY_R_HAND, 3, 3, 2);
  place(1, BODY_L_HAND, 3.2, 3, 2);
  // Both hands want to grab and the right one is the first geom, yet the left one gets the joint.
  // Only one grip may come out of a pair, or the two hands would be tied together twice.
  collide_callback(nullptr, body_geom(0, BODY_R_HAND), body_geom(1, BODY_L_HAND));
  EXPECT_EQ(players[0].grab_joint[BODY_R_HAND], nullptr);
  ASSERT_NE(players[1].grab_joint[BODY_L_HAND], nullptr);
  // -1 says that no object is held, since 0 is a valid object index; the grip on a fighter shows
  // in the joint alone.
  EXPECT_EQ(players[1].grab_object[BODY_L_HAND], -1);
  EXPECT_GT(impact_count, 0);  // a fighter grabbed is still a recorded touch
}

TEST_F(ContactTest, NoGrabWhileFrozen) {
  players[0].grip[1] = GRIP_GRAB;
  // The hand is set to grab and overlaps the box, so the pause is the condition that prevents the
  // joint.
  get_game_state()->game_paused = 1;
  place(0, BODY_R_HAND, 5, 5, 1.05);
  collide_callback(nullptr, body_geom(0, BODY_R_HAND), object_geom(STATIC_BOX));
  EXPECT_EQ(players[0].grab_joint[BODY_R_HAND], nullptr);
}

TEST_F(ContactTest, GrabbingAnObjectDecidesWhetherTheTouchIsRecorded) {
  get_rules()->flags = RULE_FLAG_DISMEMBERMENT;
  // A grip formed by this very touch keeps it out of the records. With FLAG_NO_GRAB no joint is
  // made, and the touch is recorded although 0x40 is set.
  struct Case {
    const char *name;
    int object_flag;
    bool grabbed;
    bool recorded;
  } cases[] = {
      {"held object is not recorded", 0, true, false},
      {"0x40 stays unrecorded when held", 0x40, true, false},
      {"an ungrabbable 0x40 object is recorded", 0x40 | FLAG_NO_GRAB, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cut rules read the definition, the grab the built object.
    EnvObjectDef &box = get_world_def()->objects[STATIC_BOX];
    DefinitionWriter::set(&box, box.flag, FLAG_STATIC | c.object_flag);
    get_env_object(STATIC_BOX)->flag = FLAG_STATIC | c.object_flag;
    players[0].grip[0] = GRIP_GRAB;  // l_hand
    place(0, BODY_L_HAND, 5, 5, 1.05);
    collide_callback(nullptr, object_geom(STATIC_BOX), body_geom(0, BODY_L_HAND));
    EXPECT_EQ(players[0].grab_joint[BODY_L_HAND] != nullptr, c.grabbed);
    EXPECT_EQ(impact_count > 0, c.recorded);
    if (c.grabbed) {
      EXPECT_EQ(players[0].grab_object[BODY_L_HAND], STATIC_BOX);
      // From now on the hand and the object it grips do not touch at all.
      empty_contact_group();
      collide_callback(nullptr, object_geom(STATIC_BOX), body_geom(0, BODY_L_HAND));
      EXPECT_EQ(contact_joints(players[0].body[BODY_L_HAND]), 0);
    }
    // The grip has to end before the next row: a hand still holding the static box would not touch
    // it at all.
    destroy_fighter_grab_joints(0);
    empty_contact_group();
    clear_impact_records();
  }
}

// ---- recording ----

TEST_F(ContactTest, DamageRuleDecidesWhichPairsAreRecorded) {
  enum Pair { OWN, OPPONENT, GROUND, OBJECT };
  struct Case {
    Pair pair;
    // A damage rule of 0 leaves out touches with one's own parts, 2 leaves out those with the
    // opponent, and 1 records both. The ground and objects are recorded under each of the three.
    int damage;
    bool recorded;
  } cases[] = {
      {OWN, 0, false},     {OWN, 1, true},      {OWN, 2, true},      {OPPONENT, 0, true},
      {OPPONENT, 1, true}, {OPPONENT, 2, false}, {GROUND, 0, true},   {GROUND, 1, true},
      {GROUND, 2, true},   {OBJECT, 0, true},   {OBJECT, 1, true},   {OBJECT, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "pair " << c.pair << " damage " << c.damage);
    get_rules()->damage = c.damage;
    dGeomID a = body_geom(0, BODY_HEAD), b = nullptr;
    switch (c.pair) {
      case OWN:
        place(0, BODY_HEAD, 3, 3, 2);
        place(0, BODY_R_HAND, 3.25, 3, 2);
        b = body_geom(0, BODY_R_HAND);
        break;
      case OPPONENT:
        heads_touch();
        b = body_geom(1, BODY_HEAD);
        break;
      case GROUND:
        head_on_ground();
        b = ground_geom;
        break;
      case OBJECT:
        place(0, BODY_HEAD, 5, 5, 1.15);
        b = object_geom(STATIC_BOX);
        break;
    }
    collide_callback(nullptr, a, b);
    // The rule governs the record only; the contact joint is there in each case.
    EXPECT_GT(contact_joints(players[0].body[BODY_HEAD]), 0);
    EXPECT_EQ(impact_count > 0, c.recorded);
    empty_contact_group();
    clear_impact_records();
  }
}

TEST_F(ContactTest, TeamsMakeTeammatesOwn) {
  get_game_state()->num_teams = 2;
  // With teams on, fighters of the same team count as one's own, so a damage rule of 0 leaves
  // their touch unrecorded. With different teams the same touch is recorded, and the count of 1 at
  // the end comes from the second call alone.
  players[0].team = players[1].team = 1;
  heads_touch();
  get_rules()->damage = 0;
  collide_callback(nullptr, body_geom(0, BODY_HEAD), body_geom(1, BODY_HEAD));
  EXPECT_EQ(impact_count, 0);
  players[1].team = 0;
  collide_callback(nullptr, body_geom(0, BODY_HEAD), body_geom(1, BODY_HEAD));
  EXPECT_EQ(impact_count, 1);
}

TEST_F(ContactTest, RecordsCarryTheTouch) {
  heads_touch();
  // The velocities differ by (-6, 1, 0), of length sqrt(37) or about 6.08, which is above the
  // limit of 5 and so is stored.
  set_vel(0, BODY_HEAD, 6, 0, 0);
  set_vel(1, BODY_HEAD, 0, 1, 0);
  collide_callback(nullptr, body_geom(1, BODY_HEAD), body_geom(0, BODY_HEAD));
  ASSERT_EQ(impact_count, 1);
  const ImpactRecord &r = impact_records[0];
  // The record follows the order of the geoms: fighter 1's head was passed first, so it becomes
  // side 1.
  EXPECT_EQ(r.fighter1, 1);
  EXPECT_EQ(r.fighter2, 0);
  EXPECT_EQ(r.part1, BODY_HEAD);
  EXPECT_EQ(r.part2, BODY_HEAD);
  EXPECT_EQ(r.other_kind, OTHER_KIND_NONE);
  EXPECT_DOUBLE_EQ(r.rel_speed, std::sqrt(37.0));
  EXPECT_DOUBLE_EQ(r.vel_cross[0], 0);
  EXPECT_DOUBLE_EQ(r.vel_cross[1], 0);
  EXPECT_DOUBLE_EQ(r.vel_cross[2], -6);  // (0, 1, 0) x (6, 0, 0)
  EXPECT_NEAR(r.pos[0], 3.15, 0.06);

  // Below a speed difference of 5 the record carries none.
  set_vel(0, BODY_HEAD, 4.9, 0, 0);
  set_vel(1, BODY_HEAD, 0, 0, 0);
  collide_callback(nullptr, body_geom(0, BODY_HEAD), body_geom(1, BODY_HEAD));
  // Records pile up until they are cleared, so the second touch is found at index 1 and the third
  // at index 2.
  ASSERT_EQ(impact_count, 2);
  EXPECT_EQ(impact_records[1].rel_speed, 0);

  // A static geom gives neither speed nor cross product.
  head_on_ground();
  // A speed of 9 would pass the limit of 5, so the zero below comes from the ground having no body
  // to compare with.
  set_vel(0, BODY_HEAD, 0, 0, -9);
  collide_callback(nullptr, body_geom(0, BODY_HEAD), ground_geom);
  ASSERT_EQ(impact_count, 3);
  EXPECT_EQ(impact_records[2].rel_speed, 0);
  EXPECT_EQ(impact_records[2].vel_cross[2], 0);
  EXPECT_EQ(impact_records[2].fighter2, -1);
  EXPECT_EQ(impact_records[2].other_kind, GEOM_GROUND);
}

TEST_F(ContactTest, GroundTouchesAddTheirSpeedToImpact) {
  // A foot is never recorded without a dojo, but its speed counts all the same.
  place(0, BODY_R_FOOT, 3, 3, 0.03);
  set_vel(0, BODY_R_FOOT, 3, 4, 0);
  get_rules()->maxcontacts = 8;
  dContactGeom probe[8];
  const int corners = dCollide(body_geom(0, BODY_R_FOOT), ground_geom, 8, probe, sizeof probe[0]);
  collide_callback(nullptr, body_geom(0, BODY_R_FOOT), ground_geom);
  EXPECT_EQ(impact_count, 0);
  // The speed is sqrt(9 + 16) = 5 and is added once per contact, so a foot on four corners adds
  // 20.
  EXPECT_FLOAT_EQ(players[0].impact, 5.0f * static_cast<float>(corners));

  // A touch of an object does not.
  players[0].impact = 0;
  place(0, BODY_HEAD, 5, 5, 1.15);
  set_vel(0, BODY_HEAD, 3, 4, 0);
  collide_callback(nullptr, body_geom(0, BODY_HEAD), object_geom(STATIC_BOX));
  EXPECT_EQ(players[0].impact, 0);
}

TEST_F(ContactTest, DojoDecidesForAllowedParts) {
  get_rules()->sumo = 1;  // the ankle sphere is an allowed part
  // The dojo is centred at (1.0, -0.1). A size of 100 means half a side of 0.5 when square and a
  // radius of 1.0 when round.
  const double half = 0.5, radius = 1.0;  // dojosize 100
  // Within the dojo an allowed part leaves no record; beyond its edge it does. The round outside
  // point lies 0.8 and 0.601 from the centre: neither distance alone reaches the radius, but
  // together they give just over 1. Without the disqualification rule, even a touch at the centre
  // of a dojo is recorded.
  struct Case {
    const char *name;
    int type, size, flags;
    double x, y;
    bool recorded;
  } cases[] = {
      {"square just inside", 0, 100, 1, 1.0 + half - 0.001, -0.1, false},
      {"square just outside", 0, 100, 1, 1.0 + half + 0.001, -0.1, true},
      {"square just outside in y", 0, 100, 1, 1.0, -0.1 - half - 0.001, true},
      {"round just inside", 1, 100, 1, 1.0, -0.1 + radius - 0.001, false},
      {"round just outside", 1, 100, 1, 1.0 + 0.8, -0.1 + 0.6 + 0.001, true},
      {"dojo without disqualification", 0, 100, 0, 1.0, -0.1, true},
      {"no dojo without disqualification", 0, 0, 0, 40, 40, false},
      {"unknown dojo type is never outside", 2, 100, 1, 40, 40, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    get_rules()->dojotype = c.type;
    get_rules()->dojosize = c.size;
    get_rules()->flags = c.flags;
    place_sphere(0, JOINT_R_ANKLE, c.x, c.y, 0.1);
    collide_callback(nullptr, joint_geom(0, JOINT_R_ANKLE), ground_geom);
    // Inside or outside, the ground must still hold the sphere up.
    EXPECT_GT(contact_joints(dGeomGetBody(joint_geom(0, JOINT_R_ANKLE))), 0);
    EXPECT_EQ(impact_count > 0, c.recorded);
    if (impact_count > 0) {
      EXPECT_EQ(impact_records[0].part1, R_ANKLE_PART);
    }
    empty_contact_group();
    clear_impact_records();
  }
}

TEST_F(ContactTest, SumoRuleDecidesWhichPartsMayTouchTheGround) {
  // The hand may touch the ground under sumo 0 and 1, its wrist sphere only under 1. Under 2
  // neither may, so both are recorded.
  struct Case {
    int sumo;
    bool wrist_sphere;
    bool recorded;
  } cases[] = {
      {0, true, true}, {1, true, false}, {2, true, true},
      {0, false, false}, {1, false, false}, {2, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "sumo " << c.sumo << (c.wrist_sphere ? " wrist" : " hand"));
    get_rules()->sumo = c.sumo;
    dGeomID geom;
    if (c.wrist_sphere) {
      place_sphere(0, JOINT_R_WRIST, 3, 3, 0.1);
      geom = joint_geom(0, JOINT_R_WRIST);
    } else {
      place(0, BODY_R_HAND, 3, 3, 0.1);
      geom = body_geom(0, BODY_R_HAND);
    }
    collide_callback(nullptr, ground_geom, geom);
    EXPECT_EQ(impact_count > 0, c.recorded);
    if (impact_count > 0) {
      // The ground was the first geom, so side 1 has no fighter and the touching part is side 2.
      EXPECT_EQ(impact_records[0].fighter1, -1);
      EXPECT_EQ(impact_records[0].part2, c.wrist_sphere ? R_WRIST_PART : BODY_R_HAND);
    }
    empty_contact_group();
    clear_impact_records();
  }
}

TEST_F(ContactTest, SixteenRecordsPerStepAndTheRestStillPush) {
  head_on_ground();
  // Number of touches and of records kept. The head gives one contact per call, so the 17th touch
  // finds the 16 records full and must still get its joint.
  const int cases[][2] = {{15, 15}, {16, 16}, {17, 16}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c[0]);
    for (int i = 0; i < c[0]; i++) collide_callback(nullptr, body_geom(0, BODY_HEAD), ground_geom);
    EXPECT_EQ(impact_count, c[1]);
    EXPECT_EQ(contact_joints(players[0].body[BODY_HEAD]), c[0]);
    empty_contact_group();
    clear_impact_records();
  }
}

TEST_F(ContactTest, NothingIsRecordedInThePreview) {
  // In the preview the contact still pushes, so that the motion shown is right, but no record may
  // be left for scoring.
  get_game_state()->ghost_mode = 1;
  head_on_ground();
  collide_callback(nullptr, body_geom(0, BODY_HEAD), ground_geom);
  EXPECT_EQ(contact_joints(players[0].body[BODY_HEAD]), 1);
  EXPECT_EQ(impact_count, 0);
}

// ---- scoring ----

TEST_F(ContactTest, PointThresholdScoring) {
  const double pos[3] = {3, 3, 2};
  const int point_hit = bodies_[0][BODY_HEAD].point_hit;
  // Above a positive threshold a hit earns point_hit once; exactly 40 is not enough. With a
  // threshold of 0 or less the points are force_sq times point_hit. The bruise goes in steps and
  // not in proportion: 36 of 40 is 0.9 but marks 0.75.
  struct Case {
    int threshold;
    float force_sq;
    float points;
    float hit;
  } cases[] = {
      {40, 20, 0, 0.5f},
      {40, 36, 0, 0.75f},
      {40, 40, 0, 0.75f},
      {40, 41, static_cast<float>(point_hit), 1.0f},
      {0, 2.5f, 2.5f * static_cast<float>(point_hit), 1.0f},
      {-1, 2.5f, 2.5f * static_cast<float>(point_hit), 1.0f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "pt " << c.threshold << " force " << c.force_sq);
    get_rules()->pointthreshold = c.threshold;
    // These values add up or persist between calls, so each row has to start from zero.
    players[0].score = players[0].injury = players[1].score = players[1].injury = 0;
    players[0].bruise[BODY_HEAD] = 0;
    players[0].head_hit_sum = 0;
    // Fighter 0 is struck by fighter 1. The injury goes to the struck side and the same points go
    // to the striker's score; head_hit_sum takes the force even when no points are earned.
    EXPECT_FLOAT_EQ(score_contact(0, 1, BODY_HEAD, 0, pos, c.force_sq, 10), c.points);
    EXPECT_FLOAT_EQ(players[0].bruise[BODY_HEAD], c.hit);
    EXPECT_FLOAT_EQ(players[0].injury, c.points);
    EXPECT_FLOAT_EQ(players[1].score, c.points);
    EXPECT_EQ(players[0].score, 0);
    EXPECT_FLOAT_EQ(players[0].head_hit_sum, c.force_sq);
  }
}

TEST_F(ContactTest, JointSpheresScoreByTheirJointDefinition) {
  const double pos[3] = {3, 3, 2};
  get_rules()->pointthreshold = 10;
  // A part number from NUM_BODIES on takes its point_hit from the joint table, and its damage goes
  // to joint_damage instead of bruise. The force of 20 is above the threshold of 10, so the
  // joint's 33 is awarded once.
  joints_[0][JOINT_R_WRIST].point_hit = 33;
  EXPECT_FLOAT_EQ(score_contact(0, 1, R_WRIST_PART, 0, pos, 20, 8), 33);
  EXPECT_FLOAT_EQ(players[0].joint_damage[JOINT_R_WRIST], 1.0f);
  EXPECT_FLOAT_EQ(players[1].score, 33);
  EXPECT_EQ(players[0].head_hit_sum, 0);
}

TEST_F(ContactTest, NoScoreWithoutForceOrSpeed) {
  const double pos[3] = {3, 3, 2};
  // Force and speed; if either is below 1 the touch leaves no points and no bruise, however large
  // the other is.
  const float cases[][2] = {{20, 0}, {20, 0.99f}, {0.99f, 20}};
  for (const auto &c : cases) {
    EXPECT_EQ(score_contact(0, 1, BODY_HEAD, 0, pos, c[0], c[1]), 0);
    EXPECT_EQ(players[0].bruise[BODY_HEAD], 0);
    EXPECT_EQ(players[0].injury, 0);
    EXPECT_EQ(players[1].score, 0);
  }
}

TEST_F(ContactTest, AfterTheEndHeadHitsAddUpButNothingScores) {
  const double pos[3] = {3, 3, 2};
  get_game_state()->game_over = 1;
  // The head sum (30 + 12 = 42) and the bruise are updated before the end of the game is
  // considered; only score and injury are held back.
  EXPECT_EQ(score_contact(0, 1, BODY_HEAD, 0, pos, 30, 10), 0);
  EXPECT_EQ(score_contact(0, 1, BODY_HEAD, 0, pos, 12, 10), 0);
  EXPECT_FLOAT_EQ(players[0].head_hit_sum, 42);
  EXPECT_FLOAT_EQ(players[0].bruise[BODY_HEAD], 1.0f);
  EXPECT_EQ(players[0].injury, 0);
  EXPECT_EQ(players[1].score, 0);

  // Online, the opening frames do not score either.
  get_game_state()->game_over = 0;
  get_local_state()->game_type = 1;
  get_rules()->opening_frames = 100;
  // Frame 99 is the last of the 100 opening frames; scoring starts at frame 100 itself.
  get_game_state()->match_frame = 99;
  EXPECT_EQ(score_contact(0, 1, BODY_STOMACH, 0, pos, 30, 10), 0);
  get_game_state()->match_frame = 100;
  EXPECT_GT(score_contact(0, 1, BODY_STOMACH, 0, pos, 30, 10), 0);
}

TEST_F(ContactTest, BeingStruckByNoOneOrOneselfCostsOwnScore) {
  const double pos[3] = {3, 3, 2};
  // The zeroed rules have a threshold of 0, so a force of 2 is worth twice the part's point_hit.
  const float expected = 2.0f * static_cast<float>(bodies_[0][BODY_STOMACH].point_hit);
  // -1 is a touch with no fighter on the other side and 0 is fighter 0 itself. There is no striker
  // to reward, so the points are taken from the struck fighter's own score.
  for (int other : {-1, 0}) {
    SCOPED_TRACE(other);
    players[0].score = players[0].injury = players[1].score = 0;
    EXPECT_FLOAT_EQ(score_contact(0, other, BODY_STOMACH, 0, pos, 2, 6), expected);
    EXPECT_FLOAT_EQ(players[0].score, -expected);
    EXPECT_FLOAT_EQ(players[0].injury, expected);
    EXPECT_EQ(players[1].score, 0);
  }
}

TEST_F(ContactTest, IndicesFromOutsideScoreNothing) {
  const double pos[3] = {3, 3, 2};
  get_rules()->flags = RULE_FLAG_DISQUALIFICATION;  // a valid call would fault
  struct Case {
    int fighter, other, part;
  } cases[] = {{-1, 0, 0}, {2, 0, 0}, {5, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 1, -1}, {0, 1, NUM_PARTS}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fighter << " " << c.other << " " << c.part);
    EXPECT_EQ(score_contact(c.fighter, c.other, c.part, 1, pos, 50, 10), 0);
  }
  // All the player entries are looked at, since a bad index could also have written to a
  // neighbouring one.
  for (int f = 0; f < MAX_PLAYERS; f++) {
    EXPECT_EQ(players[f].score, 0);
    EXPECT_EQ(players[f].injury, 0);
    EXPECT_EQ(players[f].dq_state[1], 0);
  }
  EXPECT_EQ(score_contact(0, 1, 0, 0, nullptr, 50, 10), 0);
}

// ---- ground faults ----

class GroundFaultTest : public ContactTest {
 protected:
  // The base SetUp zeroes the rules, so these two can only be set after it.
  void SetUp() override {
    ContactTest::SetUp();
    get_rules()->flags = RULE_FLAG_DISQUALIFICATION;
    get_rules()->dqtimeout = 10;
  }
  // A ground touch of fighter 0's part at frame.
  static void fault_at(int frame, int part = BODY_HEAD, double x = 1, double y = 0) {
    get_game_state()->match_frame = frame;
    const double pos[3] = {x, y, 0};
    // Force and speed are 0, so the touch itself earns no points; a change of score in these tests
    // can come only from a disqualification.
    score_contact(0, -1, part, 1, pos, 0, 0);
  }
};

TEST_F(GroundFaultTest, TimerDisqualifiesAfterTheTimeout) {
  // dq_state holds the first frame, the last frame and the frames between them. Touches from 5 to
  // 14 give 9, one short of the timeout, and the touch at 15 gives 10 and disqualifies.
  for (int frame = 5; frame <= 14; frame++) fault_at(frame);
  EXPECT_EQ(players[0].disqualified, 0);
  EXPECT_EQ(players[0].dq_state[2], 9);
  fault_at(15, BODY_HEAD, 1.5, 0.5);
  EXPECT_EQ(players[0].disqualified, 1);
  EXPECT_FLOAT_EQ(players[0].score, -3000);
  EXPECT_FLOAT_EQ(players[0].injury, 3000);
  EXPECT_EQ(get_game_state()->dq_position[0][0], 1.5);
  EXPECT_EQ(get_game_state()->dq_position[0][1], 0.5);
  // The first frame and the elapsed count are reset, while dq_state[1] keeps the last frame, 15.
  EXPECT_EQ(players[0].dq_state[0], 0);
  EXPECT_EQ(players[0].dq_state[2], 0);

  // Once disqualified, faults move the marker but leave the timer alone.
  fault_at(16, BODY_HEAD, 2, 2);
  EXPECT_EQ(players[0].dq_state[0], 0);
  EXPECT_EQ(players[0].dq_state[1], 15);
  EXPECT_EQ(get_ground_impact(0)->position[0], 2);
  EXPECT_FLOAT_EQ(players[0].score, -3000);
}

TEST_F(GroundFaultTest, TimerRestartsAfterAGap) {
  struct Step {
    // The gap of 3 frames lets the timer run on; the gap of 12 from frame 8 to 20 is longer than
    // the timeout of 10 and starts it again.
    int frame, first, last, elapsed;
  } steps[] = {{5, 5, 5, 0}, {8, 5, 8, 3}, {20, 20, 20, 0}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.frame);
    fault_at(s.frame);
    EXPECT_EQ(players[0].dq_state[0], s.first);
    EXPECT_EQ(players[0].dq_state[1], s.last);
    EXPECT_EQ(players[0].dq_state[2], s.elapsed);
    EXPECT_EQ(players[0].disqualified, 0);
  }
  // A gap of exactly the timeout does not restart the timer: elapsed 10 disqualifies.
  fault_at(30);
  EXPECT_EQ(players[0].disqualified, 1);
  EXPECT_EQ(players[0].dq_state[0], 0);
  EXPECT_EQ(players[0].dq_state[1], 30);
}

TEST_F(GroundFaultTest, PointThresholdSparesThePenalty) {
  // A timeout of 0 is reached by the first fault, with 0 frames elapsed.
  get_rules()->dqtimeout = 0;
  // With a positive threshold the disqualification stands but the 3000 points are neither taken
  // nor added as injury.
  get_rules()->pointthreshold = 40;
  fault_at(7);
  EXPECT_EQ(players[0].disqualified, 1);
  EXPECT_EQ(players[0].score, 0);
  EXPECT_EQ(players[0].injury, 0);
  EXPECT_EQ(players[0].dq_state[0], 0);
}

TEST_F(GroundFaultTest, OnlineNeverDisqualifies) {
  get_local_state()->game_type = 1;
  // Offline, a timeout of 0 would disqualify at the first fault, so the game type is what prevents
  // it. The timer and the ground marker are still kept up.
  get_rules()->dqtimeout = 0;
  fault_at(7);
  fault_at(8);
  EXPECT_EQ(players[0].disqualified, 0);
  EXPECT_EQ(players[0].dq_state[0], 8);  // 8 - 7 exceeds a timeout of 0
  EXPECT_EQ(players[0].dq_state[1], 8);
  EXPECT_EQ(get_ground_impact(0)->position[0], 1);
}

TEST_F(GroundFaultTest, WhichTouchesAreFaults) {
  // A fault comes either from a forbidden part under the disqualification rule or from a touch
  // outside the dojo, which counts even for an allowed part and without that rule. An x of 1 is
  // the dojo's centre and 9 is far outside.
  struct Case {
    const char *name;
    int flags, dojosize, dqflag, part, def_flag;
    double x;
    bool fault, disqualified;
  } cases[] = {
      {"head", 1, 0, 0, BODY_HEAD, 0, 1, true, false},
      {"foot is allowed", 1, 0, 0, BODY_R_FOOT, 0, 1, false, false},
      {"flag 0x20 excuses", 1, 0, 0, BODY_HEAD, FLAG_RULE_20, 1, false, false},
      {"no disqualification rule", 0, 0, 0, BODY_HEAD, 0, 1, false, false},
      {"allowed part outside the dojo", 1, 100, 0, BODY_R_FOOT, 0, 9, true, false},
      {"outside without the rule", 0, 100, 0, BODY_HEAD, 0, 9, true, false},
      {"dqflag outside", 0, 100, 1, BODY_HEAD, 0, 9, true, true},
      {"dqflag inside", 1, 100, 1, BODY_HEAD, 0, 1, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    get_rules()->flags = c.flags;
    get_rules()->dojosize = c.dojosize;
    get_rules()->dqflag = c.dqflag;
    // Longer than a single touch can reach, so a disqualification in this table is the immediate
    // one of dqflag outside the dojo.
    get_rules()->dqtimeout = 100;
    // Written in every row, so the excusing flag does not linger on the head for the rows after
    // it.
    bodies_[0][c.part].flag = c.def_flag;
    players[0].dq_state[0] = players[0].dq_state[1] = players[0].dq_state[2] = 0;
    players[0].disqualified = 0;
    clear_ground_impacts();
    fault_at(40, c.part, c.x, -0.1);
    // A fault leaves two traces, the frame in the timer and the position of the marker, and both
    // must agree.
    EXPECT_EQ(players[0].dq_state[1] == 40, c.fault);
    EXPECT_EQ(get_ground_impact(0)->position[0] == c.x, c.fault);
    EXPECT_EQ(players[0].disqualified, c.disqualified ? 1 : 0);
  }
}

TEST_F(GroundFaultTest, NoFaultsAfterTheEndOrInThePreview) {
  get_game_state()->game_over = 1;
  fault_at(20);
  get_game_state()->game_over = 0;
  get_game_state()->ghost_mode = 1;
  fault_at(21);
  EXPECT_EQ(players[0].dq_state[1], 0);
  get_game_state()->ghost_mode = 0;
  // The same touch with both conditions lifted is counted, which shows that the two before it were
  // held back by the state and not by the part.
  fault_at(22);
  EXPECT_EQ(players[0].dq_state[1], 22);
}

// ---- process_impacts ----

TEST_F(ContactTest, ProcessImpactsScoresBothSidesAndBleedsTheHarderHit) {
  get_rules()->pointthreshold = 0;
  // Filled by hand as a step would leave it. The force (2, 0, 0) has a square of 4 and the speed
  // is 10, so both pass the lower limits of 1.
  ImpactRecord &r = impact_records[0];
  r = ImpactRecord{};
  r.fighter1 = 0;
  r.part1 = BODY_HEAD;
  r.fighter2 = 1;
  r.part2 = BODY_R_HAND;  // point_hit 0
  r.other_kind = OTHER_KIND_NONE;
  r.feedback.f1[0] = 2;  // force_sq 4
  r.rel_speed = 10;
  r.pos[0] = 3;
  r.pos[1] = 4;
  r.pos[2] = 1;
  impact_count = 1;

  process_impacts(123);
  EXPECT_EQ(impact_count, 0);
  const float s1 = 4.0f * static_cast<float>(bodies_[0][BODY_HEAD].point_hit);
  EXPECT_FLOAT_EQ(players[0].injury, s1);
  EXPECT_FLOAT_EQ(players[1].score, s1);
  // Both sides are reported, in record order, even when one of them takes no damage, as the hand
  // does with its point_hit of 0.
  ASSERT_EQ(damage_calls.size(), 2u);
  EXPECT_EQ(damage_calls[0].frame, 123);
  EXPECT_EQ(damage_calls[0].fighter, 0);
  EXPECT_EQ(damage_calls[0].part, BODY_HEAD);
  EXPECT_FLOAT_EQ(damage_calls[0].damage, s1);
  EXPECT_FLOAT_EQ(damage_calls[0].impact, 4);
  EXPECT_EQ(damage_calls[1].fighter, 1);
  EXPECT_EQ(damage_calls[1].part, BODY_R_HAND);
  EXPECT_EQ(damage_calls[1].damage, 0);

  // The head takes more damage than the hand, so the blood is fighter 0's. It starts at the
  // record's position, hence y = 4.
  BloodDrop *drop = get_blood_drop(0);
  EXPECT_EQ(drop->life, BLOOD_DROP_LIFE);
  EXPECT_EQ(drop->owner, 0);
  EXPECT_EQ(drop->part, BODY_HEAD);
  EXPECT_DOUBLE_EQ(dBodyGetPosition(drop->body)[1], 4);
}

TEST_F(ContactTest, ProcessImpactsBleedsTheSecondSideOnATie) {
  ImpactRecord &r = impact_records[0];
  r = ImpactRecord{};
  r.fighter1 = 0;
  r.part1 = BODY_R_HAND;
  r.fighter2 = 1;
  r.part2 = BODY_L_HAND;
  // A force_sq of 1 is enough to bleed. Neither hand is hit harder than the other, so the first
  // side bleeds only if its damage is strictly greater.
  r.feedback.f1[2] = 1;
  r.rel_speed = 10;
  impact_count = 1;
  process_impacts(1);
  EXPECT_EQ(get_blood_drop(0)->owner, 1);
  EXPECT_EQ(get_blood_drop(0)->part, BODY_L_HAND);
}

TEST_F(ContactTest, ProcessImpactsNeverBleedsOnTheGroundOrForLightTouches) {
  struct Case {
    const char *name;
    int fighter2;
    uint8_t other_kind;
    double force;
  } cases[] = {
      {"ground", -1, GEOM_GROUND, 5},
      {"light touch", 1, OTHER_KIND_NONE, 0.3},  // force_sq 0.09
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ImpactRecord &r = impact_records[0];
    r = ImpactRecord{};
    r.fighter1 = 0;
    r.part1 = BODY_HEAD;
    r.fighter2 = c.fighter2;
    // A side without a fighter has no part either.
    r.part2 = c.fighter2 < 0 ? -1 : BODY_HEAD;
    r.other_kind = c.other_kind;
    r.feedback.f1[0] = c.force;
    impact_count = 1;
    process_impacts(1);
    // The first drop used is number 0, so a life of 0 there means that no blood was made.
    EXPECT_EQ(get_blood_drop(0)->life, 0);
  }
}

TEST_F(ContactTest, ASpeedDifferenceBelowFiveScoresNothing) {
  heads_touch();
  set_vel(0, BODY_HEAD, 4.9, 0, 0);
  collide_callback(nullptr, body_geom(0, BODY_HEAD), body_geom(1, BODY_HEAD));
  ASSERT_EQ(impact_count, 1);
  // The square of this force is 900, far more than needed. Since the speeds differ by only 4.9,
  // the record holds a speed of 0, and that alone stops the score.
  impact_records[0].feedback.f1[0] = 30;  // as if the step had pushed hard
  process_impacts(1);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    EXPECT_EQ(players[f].score, 0);
    EXPECT_EQ(players[f].injury, 0);
    EXPECT_EQ(players[f].bruise[BODY_HEAD], 0);
  }
}

TEST_F(ContactTest, AStepFillsTheRecordsItScores) {
  enable_fighter(0);
  enable_fighter(1);
  heads_touch();
  // Slightly further apart than heads_touch puts them, so the overlap is shallower, while the
  // heads close in at 40.
  place(1, BODY_HEAD, 3.35, 3, 2);
  set_vel(0, BODY_HEAD, 20, 0, 0);
  set_vel(1, BODY_HEAD, -20, 0, 0);
  collide_callback(nullptr, body_geom(0, BODY_HEAD), body_geom(1, BODY_HEAD));
  ASSERT_EQ(impact_count, 1);
  // The step solves the contact joint and writes its force into the record, so the record must
  // stay in place until then.
  dWorldStep(get_world(), 0.006f);
  // The joints can go now: the force stays in the record, where process_impacts reads it.
  empty_contact_group();
  const dReal *f = impact_records[0].feedback.f1;
  EXPECT_GT(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 1.0);

  process_impacts(get_game_state()->match_frame);
  EXPECT_EQ(impact_count, 0);
  EXPECT_GT(players[0].injury, 0);
  // What one fighter suffers is what the other scores, in both directions.
  EXPECT_FLOAT_EQ(players[0].injury, players[1].score);
  EXPECT_FLOAT_EQ(players[1].injury, players[0].score);
  EXPECT_EQ(players[0].bruise[BODY_HEAD], 1.0f);
}
