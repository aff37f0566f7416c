// Stances, the engage placement, whole-fighter moves and turns, the dojo and the
// ground rule.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/world_writes.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/placement.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/vecmath.h"
#include "sim/world.h"
#include "support/test_env.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// ODE hands back a pointer to the body's own position, so the copy into a Vec3 is what lets a test
// hold a "before" value across a later move.
Vec3 body_pos(int fighter, int b) {
  const dReal *p = dBodyGetPosition(get_player(fighter)->body[b]);
  return Vec3{p[0], p[1], p[2]};
}

// Where apply_stance puts body b: the slot's position offset by x and z, with the
// stomach at y.
Vec3 stance_pos(int slot, int b, double x, double y, double z) {
  const Stance &s = stance_slots[slot];
  // For the stomach itself the two stance y terms cancel and leave exactly y, so y is an absolute
  // place while x and z are offsets from the stored pose.
  return Vec3{s.pos[b][0] + x, s.pos[b][1] + y - s.pos[BODY_STOMACH][1], s.pos[b][2] + z};
}

// Positive degrees turn counter-clockwise seen from +z, and z is kept. A point 1 to the +x side of
// the centre goes to 1 on the +y side at 90 degrees; at 180 the result is 2 * centre - p, the form
// the half-turn tests write out by hand.
Vec3 yaw_about(const Vec3 &centre, const Vec3 &p, double degrees) {
  const double a = degrees * kPi / 180.0;
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  return Vec3{centre.x + dx * std::cos(a) - dy * std::sin(a),
              centre.y + dx * std::sin(a) + dy * std::cos(a), p.z};
}

double distance(const Vec3 &a, const Vec3 &b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Each argument is evaluated once, into a local, so a call passed in runs only once. A Vec3{...}
// literal must be wrapped in parentheses, because the preprocessor would split it at its commas. A
// tolerance of 0 demands exact equality.
#define EXPECT_VEC_NEAR(a, b, tol)   \
  do {                               \
    const Vec3 va_ = (a), vb_ = (b); \
    EXPECT_NEAR(va_.x, vb_.x, tol);  \
    EXPECT_NEAR(va_.y, vb_.y, tol);  \
    EXPECT_NEAR(va_.z, vb_.z, tol);  \
  } while (0)

// Entries are indexed by body number, and the move and spin tests use entry 0 as the head, so the
// order must stay that of the body table.
std::vector<Vec3> fighter_positions(int fighter) {
  std::vector<Vec3> out;
  for (int b = 0; b < NUM_BODIES; b++) out.push_back(body_pos(fighter, b));
  return out;
}

// The comparison is exact on purpose: it serves the refused calls, after which no coordinate may
// differ even by rounding. The size check has to stop the helper, since the loop indexes both
// vectors by the size of the first.
void expect_same_positions(const std::vector<Vec3> &a, const std::vector<Vec3> &b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].x, b[i].x) << i;
    EXPECT_EQ(a[i].y, b[i].y) << i;
    EXPECT_EQ(a[i].z, b[i].z) << i;
  }
}

}  // namespace

// Fixture for the placement tests. Each one starts from the world of the base fixture, with plain
// engage rules and no bouts, so a test only writes the rules it is about.
class PlacementTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    reset_rules();
    clear_bouts();
  }

  // The default engage rules: distance 100, everything else 0.
  static void reset_rules() {
    RuleSet *r = get_rules();
    // Zeroing the whole set turns off explicit placement, rotation, height and space in one go.
    // The cast to void * keeps compilers from warning about a raw memset on a class type.
    memset(static_cast<void *>(r), 0, sizeof *r);
    r->engagedistance = 100;
  }

  // The version and the fighter count are written between tearing down and building, so they are
  // in place when the new world is made. Callers fetch and edit the rules after this call.
  static void rebuild(int version, int num_players) {
    destroy_world();
    set_mod_version(version);
    get_game_state()->num_players = num_players;
    init_default_world();
  }
};

// ---- engage placement ----

TEST_F(PlacementTest, DefaultsPlaceStomachsAtHalfDistanceAndTurnFighterOneAboutItsHead) {
  // The numbers below hold for the version the fixture starts with; the tests of the older
  // explicit mode rebuild with version 10 instead.
  ASSERT_EQ(get_local_state()->mod_version, 12);
  engage_placement();

  for (int b = 0; b < NUM_BODIES; b++) {
    // The stomach stands at 100 / 200 = 0.5, half the engage distance in hundredths, and the pose
    // is shifted by -0.01 in z even though the height rule is 0.
    EXPECT_VEC_NEAR(body_pos(0, b), stance_pos(0, b, 0, 0.5, -0.01), 1e-7);
  }
  // The y value can be held to a much tighter tolerance than the whole position, because 0.5 has
  // an exact binary form and -0.01 has not.
  EXPECT_NEAR(body_pos(0, BODY_STOMACH).y, 0.5, 1e-12);

  // Fighter 1: stomach at -0.5, then mirrored through the vertical of its head.
  const Vec3 head = stance_pos(0, BODY_HEAD, 0, -0.5, -0.01);
  for (int b = 0; b < NUM_BODIES; b++) {
    const Vec3 before = stance_pos(0, b, 0, -0.5, -0.01);
    // A half turn about a vertical axis sends x to 2 * head.x - x and likewise y, while z stays.
    const Vec3 want{2 * head.x - before.x, 2 * head.y - before.y, before.z};
    EXPECT_VEC_NEAR(body_pos(1, b), want, 1e-9);
    // An ODE matrix is three rows of four values, so indices 0, 1, 4 and 5 are the x-y block and
    // 10 is the z diagonal. A half turn about z gives -1, -1 and 1 on the diagonal; the check
    // assumes that slot 0 holds unrotated bodies.
    const dReal *r = dBodyGetRotation(get_player(1)->body[b]);
    EXPECT_NEAR(r[0], -1, 1e-12);
    EXPECT_NEAR(r[1], 0, 1e-12);
    EXPECT_NEAR(r[4], 0, 1e-12);
    EXPECT_NEAR(r[5], -1, 1e-12);
    EXPECT_NEAR(r[10], 1, 1e-12);
  }
  EXPECT_VEC_NEAR(body_pos(1, BODY_HEAD), head, 1e-7);  // the lift is a float
  EXPECT_EQ(get_player(0)->stance_index, 0);
  EXPECT_EQ(get_player(1)->stance_index, 0);
}

TEST_F(PlacementTest, EngageRotationYawsBothFightersAboutTheirHeads) {
  get_rules()->engagerotation = 30;
  engage_placement();

  // Fighter 1 gets the rule's rotation on top of its half turn: 180 + 30 = 210 degrees, about a
  // head that belongs to the stance at y = -0.5.
  const struct {
    int fighter;
    double y, yaw;
  } cases[] = {{0, 0.5, 30}, {1, -0.5, 210}};
  for (const auto &c : cases) {
    const Vec3 head = stance_pos(0, BODY_HEAD, 0, c.y, -0.01);
    for (int b = 0; b < NUM_BODIES; b++) {
      const Vec3 want = yaw_about(head, stance_pos(0, b, 0, c.y, -0.01), c.yaw);
      EXPECT_VEC_NEAR(body_pos(c.fighter, b), want, 1e-6);
      const dReal *r = dBodyGetRotation(get_player(c.fighter)->body[b]);
      // For a pure yaw, element 0 is the cosine and element 4 the sine. Checking the matrix as
      // well as the position catches bodies that are carried round without being turned
      // themselves.
      EXPECT_NEAR(r[0], std::cos(c.yaw * kPi / 180), 1e-6) << c.fighter << " " << b;
      EXPECT_NEAR(r[4], std::sin(c.yaw * kPi / 180), 1e-6) << c.fighter << " " << b;
    }
  }
  // The half turn of fighter 1 must not leak into the rule: it still reads 30 after the placement.
  EXPECT_EQ(get_rules()->engagerotation, 30);
}

TEST_F(PlacementTest, DistanceAndHeightAreReadInFloatingPointAndFixedUp) {
  // The stomach's y is distance / 200 and the z shift is height / 100 - 0.01: distance 30 gives
  // 0.15 and height 5 gives 0.05 - 0.01 = 0.04. Missing distance and negative space are written
  // back to the rules as 100 and 0, while a space of 7 stays as it is.
  const struct {
    int distance, height, space;
    int stored_distance, stored_space;
    double stomach_y, dz;
  } cases[] = {
      {0, 0, -3, 100, 0, 0.5, -0.01},  // no distance: the default
      {50, 0, 7, 50, 7, 0.25, -0.01},  // not an integer division
      {100, 100, 0, 100, 0, 0.5, 0.99},
      {30, 5, -1, 30, 0, 0.15, 0.04},
  };
  for (const auto &c : cases) {
    // The placement of the previous row moved the fighters and may have rewritten the rules, so
    // each row starts over. The rules are set after the simulation reset so that these values are
    // the ones in force.
    reset_simulation();
    reset_rules();
    RuleSet *r = get_rules();
    r->engagedistance = c.distance;
    r->engageheight = c.height;
    r->engagespace = c.space;
    engage_placement();
    EXPECT_EQ(r->engagedistance, c.stored_distance) << c.distance;
    EXPECT_EQ(r->engagespace, c.stored_space) << c.distance;
    EXPECT_NEAR(body_pos(0, BODY_STOMACH).y, c.stomach_y, 1e-7) << c.distance;
    EXPECT_NEAR(body_pos(0, BODY_HEAD).z, stance_slots[0].pos[BODY_HEAD][2] + c.dz, 1e-6) << c.distance;
    // Fighter 1 is turned about its head, which stands where the stance put it.
    EXPECT_NEAR(body_pos(1, BODY_HEAD).y, stance_pos(0, BODY_HEAD, 0, -c.stomach_y, 0).y, 1e-7);
  }
}

TEST_F(PlacementTest, OneFighterStandsAtPlusDistanceAndSpinsByTheRotation) {
  rebuild(12, 1);
  RuleSet *r = get_rules();
  // A lone fighter is turned by 90 degrees and not by 270: the extra half turn belongs to fighter
  // 1 alone.
  r->engagerotation = 90;
  engage_placement();
  const Vec3 head = stance_pos(0, BODY_HEAD, 0, 0.5, -0.01);
  for (int b = 0; b < NUM_BODIES; b++) {
    EXPECT_VEC_NEAR(body_pos(0, b), yaw_about(head, stance_pos(0, b, 0, 0.5, -0.01), 90), 1e-6);
  }
}

TEST_F(PlacementTest, OldExplicitRotationTurnsTheFighterWhole) {
  rebuild(10, 2);
  RuleSet *r = get_rules();
  r->engage_explicit = 1;
  // The same float values feed both the rules and the expected positions, so the rounding of 0.1f
  // cancels out and the head can be checked to 1e-9.
  const float pos[2][3] = {{0.1f, 0.2f, 0.3f}, {-0.2f, -0.4f, 0}};
  const int yaw[2] = {90, -45};
  for (int i = 0; i < 2; i++) {
    for (int k = 0; k < 3; k++) r->engageplayerpos[i][k] = pos[i][k];
    r->engageplayerrot[i][2] = yaw[i];
  }
  engage_placement();

  for (int i = 0; i < 2; i++) {
    // The old explicit mode takes z as given, without the lift.
    const Vec3 head = stance_pos(0, BODY_HEAD, pos[i][0], pos[i][1], pos[i][2]);
    EXPECT_VEC_NEAR(body_pos(i, BODY_HEAD), head, 1e-9);
    for (int b = 0; b < NUM_BODIES; b++) {
      const Vec3 before = stance_pos(0, b, pos[i][0], pos[i][1], pos[i][2]);
      // An unchanged distance to the head shows that the fighter turned as one rigid piece; the
      // next check then fixes the direction of the turn.
      EXPECT_NEAR(distance(body_pos(i, b), head), distance(before, head), 1e-6) << i << " " << b;
      EXPECT_VEC_NEAR(body_pos(i, b), yaw_about(head, before, yaw[i]), 1e-6);
      const dReal *rot = dBodyGetRotation(get_player(i)->body[b]);
      // The sine carries the sign of the angle, so the -45 degree row fails if the turn goes the
      // wrong way.
      EXPECT_NEAR(rot[4], std::sin(yaw[i] * kPi / 180), 1e-6);
    }
  }
}

TEST_F(PlacementTest, OldExplicitHalfTurnMirrorsThroughTheHead) {
  rebuild(10, 2);
  RuleSet *r = get_rules();
  // With explicit placement on, the engage distance of 100 plays no part: both fighters are
  // expected at offset 0, one over the other, and only the rotation tells them apart.
  r->engage_explicit = 1;
  r->engageplayerrot[1][2] = 180;
  engage_placement();
  const Vec3 head = stance_pos(0, BODY_HEAD, 0, 0, 0);
  for (int b = 0; b < NUM_BODIES; b++) {
    EXPECT_VEC_NEAR(body_pos(0, b), stance_pos(0, b, 0, 0, 0), 1e-12);
    const Vec3 before = stance_pos(0, b, 0, 0, 0);
    EXPECT_VEC_NEAR(body_pos(1, b), (Vec3{2 * head.x - before.x, 2 * head.y - before.y, before.z}), 1e-9);
  }
}

TEST_F(PlacementTest, NewExplicitRotatesZThenYThenXThroughTheHead) {
  RuleSet *r = get_rules();
  r->engage_explicit = 1;
  r->engageplayerpos[0][0] = 0.25f;
  r->engageplayerpos[0][1] = 1.0f;
  r->engageplayerpos[0][2] = 0.5f;
  r->engageplayerrot[0][0] = 10;
  r->engageplayerrot[0][1] = 20;
  r->engageplayerrot[0][2] = 30;
  r->engageplayerrot[1][2] = 180;  // no turning in explicit mode: rotated about z
  engage_placement();

  // dMultiply0_333(A, B, C) stores B times C in A, so want is X times Y times Z. Applied to a
  // column vector, the rightmost factor acts first: z, then y, then x. Swapping the factors gives
  // another pose, as these rotations do not commute.
  dMatrix3 rx, ry, rz, ryz, want;
  dRFromAxisAndAngle(rx, 1, 0, 0, 10 * kPi / 180);
  dRFromAxisAndAngle(ry, 0, 1, 0, 20 * kPi / 180);
  dRFromAxisAndAngle(rz, 0, 0, 1, 30 * kPi / 180);
  dMultiply0_333(ryz, ry, rz);
  dMultiply0_333(want, rx, ryz);

  // Unlike the version 10 mode, this one adds the -0.01 shift to the given height, so 0.5 becomes
  // 0.49.
  const Vec3 head = stance_pos(0, BODY_HEAD, 0.25, 1.0, 0.5 - 0.01);
  EXPECT_VEC_NEAR(body_pos(0, BODY_HEAD), head, 1e-6);
  for (int b = 0; b < NUM_BODIES; b++) {
    const Vec3 before = stance_pos(0, b, 0.25, 1.0, 0.5 - 0.01);
    const double d[3] = {before.x - head.x, before.y - head.y, before.z - head.z};
    const Vec3 expected{head.x + want[0] * d[0] + want[1] * d[1] + want[2] * d[2],
                        head.y + want[4] * d[0] + want[5] * d[1] + want[6] * d[2],
                        head.z + want[8] * d[0] + want[9] * d[1] + want[10] * d[2]};
    EXPECT_VEC_NEAR(body_pos(0, b), expected, 1e-6);
    const dReal *rot = dBodyGetRotation(get_player(0)->body[b]);
    // Indices 3, 7 and 11 are left out because they are the padding column of ODE's 3 by 4 layout.
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(rot[k], want[k], 1e-6) << b << " " << k;
  }
  const Vec3 head1 = stance_pos(0, BODY_HEAD, 0, 0, -0.01);
  for (int b = 0; b < NUM_BODIES; b++) {
    // The 180 from the rule is the whole turn of fighter 1. Had the usual half turn been added,
    // the sum would be 360 and the fighter would stand unturned.
    EXPECT_VEC_NEAR(body_pos(1, b), yaw_about(head1, stance_pos(0, b, 0, 0, -0.01), 180), 1e-6);
  }
}

TEST_F(PlacementTest, OnlyNamedSlotsUpToSixteenAreApplied) {
  // A slot takes effect only if it has a name and its number is at most 16. Rows 16 and 17 sit on
  // either side of that limit, and slot 5 is low enough but unnamed.
  const struct {
    int slot;
    bool named;
    bool applied;
  } cases[] = {{15, true, true}, {16, true, true}, {17, true, false}, {31, true, false}, {5, false, false}};
  for (const auto &c : cases) {
    reset_simulation();
    reset_rules();
    // A recognisable pose: the start pose moved 3 along x.
    Stance &s = stance_slots[c.slot];
    // Copying the whole of slot 0 brings its name along, which is why an unnamed row has to blank
    // the name afterwards.
    s = stance_slots[0];
    for (auto &p : s.pos) p[0] += 3;
    if (!c.named) s.name[0] = '\0';
    get_player(0)->stance_index = c.slot;
    // Fighter 0 gets no turn while the engage rotation is 0, so a skipped stance must leave every
    // body exactly where it was at this point.
    const std::vector<Vec3> built = fighter_positions(0);

    engage_placement();
    if (c.applied) {
      EXPECT_NEAR(body_pos(0, BODY_HEAD).x, stance_slots[0].pos[BODY_HEAD][0] + 3, 1e-12) << c.slot;
    } else {
      expect_same_positions(fighter_positions(0), built);
    }
    // A slot that was not applied still stays selected; it is not put back to 0.
    EXPECT_EQ(get_player(0)->stance_index, c.slot);
  }
}

TEST_F(PlacementTest, RotationStillAppliesWithoutAStance) {
  // Slot 17 is above the limit, so no stance is applied, yet fighter 1 still makes its half turn
  // about the head it was built with. The foot keeps its z as well, so the -0.01 shift comes with
  // the stance and not with the turn.
  get_player(1)->stance_index = 17;
  const Vec3 head = body_pos(1, BODY_HEAD);
  const Vec3 foot = body_pos(1, BODY_L_FOOT);
  engage_placement();
  EXPECT_VEC_NEAR(body_pos(1, BODY_HEAD), head, 1e-7);  // the lift is a float
  EXPECT_VEC_NEAR(body_pos(1, BODY_L_FOOT), (Vec3{2 * head.x - foot.x, 2 * head.y - foot.y, foot.z}), 1e-9);
}

TEST_F(PlacementTest, SeparateTablesUseEachFightersOwnSlot) {
  // The world definition holds only a pointer to this table, so static storage keeps the rows
  // valid after the test body has returned.
  static BodyDef second_bodies[BODY_TABLE_ROWS];
  DefinitionWriter::copy_rows(second_bodies, body_definition_table, BODY_TABLE_ROWS);
  BodyDef &left_hand = second_bodies[BODY_L_HAND];
  // Moving one hand by 0.5 makes the second table's pose differ from the first. If fighter 1 were
  // posed from slot 0, its hand would end up 0.5 off, far outside the 1e-9 tolerance.
  DefinitionWriter::set(&left_hand, left_hand.pos, 0, left_hand.pos[0] + 0.5f);
  WorldDef def = *get_default_world_def();
  def.bodies[1] = second_bodies;
  destroy_world();
  init_world(&def);
  engage_placement();
  const Vec3 head = stance_pos(1, BODY_HEAD, 0, -0.5, -0.01);
  const Vec3 hand = stance_pos(1, BODY_L_HAND, 0, -0.5, -0.01);
  EXPECT_NEAR(body_pos(1, BODY_L_HAND).x, 2 * head.x - hand.x, 1e-9);
}

// ---- stances ----

TEST_F(PlacementTest, SaveStanceTakesTheHighestMatchingSlot) {
  // Two slots share the name. The save must land in 7, leave 3 byte for byte as it was, and not
  // open slot 1, the first free one.
  n_strncpyz(stance_slots[3].name, "GUARD", STANCE_NAME_SIZE);
  n_strncpyz(stance_slots[7].name, "GUARD", STANCE_NAME_SIZE);
  const Stance slot3 = stance_slots[3];
  // Whole numbers are stored without rounding, so the saved head can be compared exactly.
  ASSERT_EQ(move_fighter_to(0, 4, 5, 6), 0);
  EXPECT_EQ(save_stance(0, "GUARD"), 0);
  EXPECT_EQ(stance_slots[7].pos[BODY_HEAD][0], 4);
  EXPECT_EQ(stance_slots[7].pos[BODY_HEAD][2], 6);
  EXPECT_EQ(memcmp(&stance_slots[3], &slot3, sizeof slot3), 0);
  EXPECT_STREQ(stance_slots[1].name, "");
}

TEST_F(PlacementTest, SaveStanceTakesTheLowestFreeSlotElseSlotZero) {
  for (int i = 0; i < STANCE_SLOT_COUNT; i++) {
    char name[16];
    snprintf(name, sizeof name, "S%d", i);
    // Slots 4 and 9 are the only free ones. The first new name takes 4, the next one 9, and the
    // third finds the table full.
    if (i != 4 && i != 9) n_strncpyz(stance_slots[i].name, name, 8);
  }
  EXPECT_EQ(save_stance(1, "NEW"), 0);
  EXPECT_STREQ(stance_slots[4].name, "NEW");
  EXPECT_EQ(save_stance(1, "NEWER"), 0);
  EXPECT_STREQ(stance_slots[9].name, "NEWER");

  // Every slot named: a new name overwrites slot 0, pose and name.
  ASSERT_EQ(move_fighter_to(1, -2, -3, 4), 0);
  EXPECT_EQ(save_stance(1, "NEWEST"), 0);
  EXPECT_STREQ(stance_slots[0].name, "NEWEST");
  EXPECT_EQ(stance_slots[0].pos[BODY_HEAD][0], -2);
  // The last slot keeps its name, so a full table gives up slot 0 and not its end.
  EXPECT_STREQ(stance_slots[31].name, "S31");
}

TEST_F(PlacementTest, SaveStoresPositionsAndQuaternions) {
  // The turn gives the bodies a rotation other than identity, so a save that dropped the
  // quaternions would be noticed.
  ASSERT_EQ(spin_fighter(0, 90), 0);
  EXPECT_EQ(save_stance(0, "SPUN"), 0);
  const Stance &s = stance_slots[1];
  ASSERT_STREQ(s.name, "SPUN");
  for (int b = 0; b < NUM_BODIES; b++) {
    const Vec3 p = body_pos(0, b);
    EXPECT_EQ(s.pos[b][0], p.x);
    EXPECT_EQ(s.pos[b][1], p.y);
    EXPECT_EQ(s.pos[b][2], p.z);
    const dReal *q = dBodyGetQuaternion(get_player(0)->body[b]);
    for (int k = 0; k < 4; k++) EXPECT_EQ(s.quat[b][k], q[k]);
  }
  // ODE orders a quaternion w, x, y, z, so index 3 is sin(45 degrees) = 0.7071 for a quarter turn
  // about z. The absolute value is taken because q and -q stand for the same rotation.
  EXPECT_NEAR(std::fabs(s.quat[BODY_CHEST][3]), std::sqrt(0.5), 1e-6);  // z of a quarter turn
}

TEST_F(PlacementTest, StanceNamesKeepAtMost255Characters) {
  const struct {
    size_t length;
    size_t stored;
  } cases[] = {{254, 254}, {255, 255}, {256, 255}, {400, 255}};
  // Slot 0 is named, so the saves fill 1, 2, 3 and 4 in turn. The slot number also picks the
  // letter, which keeps the names of different rows apart.
  int slot = 1;
  for (const auto &c : cases) {
    const std::string name(c.length, static_cast<char>('a' + slot));
    EXPECT_EQ(save_stance(0, name.c_str()), 0);
    // For 400 characters, comparing the uncut name with the 255 stored ones would find no match,
    // and the second save would fill the next slot; that slot staying empty shows that the cut
    // name is what gets matched.
    EXPECT_EQ(strlen(stance_slots[slot].name), c.stored) << c.length;
    // Saving the same name again finds the same slot, even when it was cut.
    EXPECT_EQ(save_stance(0, name.c_str()), 0);
    EXPECT_STREQ(stance_slots[slot + 1].name, "") << c.length;
    slot++;
  }
}

TEST_F(PlacementTest, SaveStanceRefusesBadFightersAndNames) {
  Stance before[STANCE_SLOT_COUNT];
  // The whole table is kept, so a refused save that touched any slot would show.
  memcpy(before, stance_slots, sizeof before);
  EXPECT_EQ(save_stance(-1, "X"), 1);
  // The count itself is the first invalid index and count - 1 the last valid one: the limit is the
  // number of built records, not the number of players in the match.
  EXPECT_EQ(save_stance(built_fighter_count, "X"), 1);
  EXPECT_EQ(save_stance(0, nullptr), 1);
  EXPECT_EQ(save_stance(0, ""), 1);
  EXPECT_EQ(memcmp(before, stance_slots, sizeof before), 0);
  EXPECT_EQ(save_stance(built_fighter_count - 1, "GHOST"), 0);  // ghost records are built
}

TEST_F(PlacementTest, ApplyStanceHoldsSoftlyAndStopsAllMotion) {
  Player *p = get_player(0);
  // Every motor is given a speed and a strong force first, so that the values checked after the
  // stance, speed 0 and force 5, cannot be left over from the build.
  for (dJointID h : p->joint) {
    dJointSetHingeParam(h, dParamVel, 3);
    dJointSetHingeParam(h, dParamFMax, 100);
  }
  // Starting from a tilted fighter makes the quaternion check at the end meaningful: the stance
  // has to undo this rotation.
  ASSERT_EQ(rotate_fighter(0, 10, 20, 30), 0);
  for (dBodyID b : p->body) {
    // ODE keeps added force and torque in the body until the next step, so a stance has to clear
    // them as well as the velocities, or the fighter would be pushed off its pose.
    dBodySetLinearVel(b, 1, 2, 3);
    dBodySetAngularVel(b, 4, 5, 6);
    dBodyAddForce(b, 7, 8, 9);
    dBodyAddTorque(b, 1, 1, 1);
  }
  n_strncpyz(stance_slots[16].name, "LAST", STANCE_NAME_SIZE);
  // Pose and rotations are copied one by one, so the name just written to slot 16 survives.
  memcpy(stance_slots[16].pos, stance_slots[0].pos, sizeof stance_slots[0].pos);
  memcpy(stance_slots[16].quat, stance_slots[0].quat, sizeof stance_slots[0].quat);

  // The offsets 0.5, -2 and 0.25 are exact as floats, which is why the positions can be held to
  // 1e-12.
  EXPECT_EQ(apply_stance(16, 0, 0.5f, -2.0f, 0.25f), 0);
  EXPECT_EQ(p->stance_index, 16);
  for (dJointID h : p->joint) {
    EXPECT_EQ(dJointGetHingeParam(h, dParamVel), 0);
    EXPECT_EQ(dJointGetHingeParam(h, dParamFMax), 5);
  }
  for (int b = 0; b < NUM_BODIES; b++) {
    dBodyID body = p->body[b];
    EXPECT_VEC_NEAR(body_pos(0, b), stance_pos(0, b, 0.5, -2.0, 0.25), 1e-12);
    for (const dReal *v : {dBodyGetLinearVel(body), dBodyGetAngularVel(body), dBodyGetForce(body),
                           dBodyGetTorque(body)}) {
      EXPECT_EQ(v[0], 0);
      EXPECT_EQ(v[1], 0);
      EXPECT_EQ(v[2], 0);
    }
    const dReal *q = dBodyGetQuaternion(body);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(q[k], stance_slots[0].quat[b][k], 1e-12);
  }
  EXPECT_DOUBLE_EQ(body_pos(0, BODY_STOMACH).y, -2.0);
}

TEST_F(PlacementTest, ApplyStanceRefusesBadFightersAndSlots) {
  n_strncpyz(stance_slots[17].name, "HIGH", STANCE_NAME_SIZE);
  const struct {
    // The rows pair a good slot with fighters just outside the range, then a good fighter with
    // slots that are negative, named but above 16, past the table, or unnamed.
    int slot, fighter;
  } cases[] = {{0, -1}, {0, built_fighter_count}, {-1, 0}, {17, 0}, {STANCE_SLOT_COUNT, 0}, {4, 0}};
  for (const auto &c : cases) {
    const std::vector<Vec3> before = fighter_positions(0);
    // The offsets are 1 and not 0, so a stance applied by mistake would move the bodies visibly.
    EXPECT_EQ(apply_stance(c.slot, c.fighter, 1, 1, 1), 1) << c.slot << " " << c.fighter;
    expect_same_positions(fighter_positions(0), before);
    EXPECT_EQ(get_player(0)->stance_index, 0);
  }
}

// ---- whole-fighter moves ----

TEST_F(PlacementTest, MoveFighterKeepsEveryOffsetFromTheHead) {
  const std::vector<Vec3> before = fighter_positions(1);
  EXPECT_EQ(move_fighter_to(1, -3, 2, 5), 0);
  // Zero tolerance: the head must land exactly on the target, while the other bodies may carry
  // rounding from the shift.
  EXPECT_VEC_NEAR(body_pos(1, BODY_HEAD), (Vec3{-3, 2, 5}), 0);
  for (int b = 0; b < NUM_BODIES; b++) {
    const Vec3 want{before[b].x - before[0].x - 3, before[b].y - before[0].y + 2,
                    before[b].z - before[0].z + 5};
    EXPECT_VEC_NEAR(body_pos(1, b), want, 1e-12);
  }
}

TEST_F(PlacementTest, SpinTurnsAboutTheHeadsVertical) {
  const std::vector<Vec3> before = fighter_positions(0);
  EXPECT_EQ(spin_fighter(0, 90), 0);
  for (int b = 0; b < NUM_BODIES; b++) {
    EXPECT_VEC_NEAR(body_pos(0, b), yaw_about(before[0], before[b], 90), 1e-6);
  }
  // The spins add up: 90 + 45 = 135 degrees measured from the first pose. The same centre still
  // serves, because a turn about the head leaves the head in place.
  EXPECT_EQ(turn_fighter_if_valid(0, 45.0), 0);
  for (int b = 0; b < NUM_BODIES; b++) {
    EXPECT_VEC_NEAR(body_pos(0, b), yaw_about(before[0], before[b], 135), 1e-6);
  }
}

TEST_F(PlacementTest, WholeFighterOperationsRefuseInvalidFighters) {
  // The indices lie just below the range, just above it and far beyond it. Each operation reports
  // 1 for them.
  for (int f : {-1, built_fighter_count, 99}) {
    EXPECT_EQ(move_fighter_to(f, 0, 0, 0), 1) << f;
    EXPECT_EQ(spin_fighter(f, 30), 1) << f;
    EXPECT_EQ(rotate_fighter(f, 1, 2, 3), 1) << f;
    EXPECT_EQ(turn_fighter_if_valid(f, 180), 1) << f;
    EXPECT_EQ(turn_player_around(f, 180), 1) << f;
  }
  // With no world, even fighter 0 is out of range.
  destroy_world();
  EXPECT_EQ(move_fighter_to(0, 0, 0, 0), 1);
  engage_placement();  // nothing built: nothing placed, nothing touched
}

// ---- dojo and ground rule ----

TEST_F(PlacementTest, OutsideDojo) {
  // The centre is (1, -0.1). A square of size 100 reaches 0.5 along each axis, so x = 1.4 is in
  // and 1.6 is out. The round type is measured by distance: with size 100, a point 0.8 away is in
  // and one at 0.75 and 0.7, about 1.03 away, is out. An unknown type, or size 0, puts nobody
  // outside.
  const struct {
    int type, size;
    double x, y;
    int outside;
  } cases[] = {
      {0, 0, 50, 50, 0},       // no dojo
      {1, 0, 50, 50, 0},       // no dojo
      {2, 100, 50, 50, 0},     // unknown type
      {0, 100, 1, -0.1, 0},    // the centre
      {0, 100, 1.4, -0.1, 0},
      {0, 100, 1.6, -0.1, 1},
      {0, 100, 0.45, -0.1, 1},
      {0, 100, 1, 0.45, 1},
      {0, 100, 1, -0.55, 0},
      {0, 100, 1.45, 0.35, 0},  // a corner is inside a square
      {0, 200, 1.75, 0.6, 0},
      {1, 100, 1.45, 0.35, 0},
      {1, 100, 1.8, -0.1, 0},
      {1, 100, 1.75, 0.6, 1},
      {1, 100, 1, -1.2, 1},
      {1, 200, 1.75, 0.6, 0},
  };
  for (const auto &c : cases) {
    get_rules()->dojotype = c.type;
    get_rules()->dojosize = c.size;
    EXPECT_EQ(outside_dojo(c.x, c.y), c.outside) << c.type << " " << c.size << " " << c.x << " " << c.y;
  }
}

TEST_F(PlacementTest, MayTouchGround) {
  // With sumo 0 the parts 11, 12, 19 and 20 may touch; sumo 1 adds 31, 32, 39 and 40. Their
  // neighbours 10, 30 and 41 pin the edges, and any other tested sumo value refuses even the parts
  // that both modes allow.
  const struct {
    int sumo, part, allowed;
  } cases[] = {
      {0, 11, 1}, {0, 12, 1}, {0, 19, 1}, {0, 20, 1}, {0, 0, 0},  {0, 10, 0}, {0, 31, 0}, {0, 40, 0},
      {1, 11, 1}, {1, 20, 1}, {1, 31, 1}, {1, 32, 1}, {1, 39, 1}, {1, 40, 1}, {1, 30, 0}, {1, 41, 0},
      {1, -1, 0}, {2, 11, 0}, {-1, 19, 0},
  };
  for (const auto &c : cases) {
    get_rules()->sumo = c.sumo;
    EXPECT_EQ(may_touch_ground(c.part), c.allowed) << c.sumo << " " << c.part;
  }
}
