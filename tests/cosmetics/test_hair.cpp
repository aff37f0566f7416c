// Hair strand parameters and the hair objects, with the fighters' heads placed by
// hand in the default world: the rigid strand against its formula, the floor, the
// rest direction of fighters 0 and 1, mode 0, the replay cache and the texture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cosmetics/cosmetics.h"
#include "cosmetics/effects.h"
#include "cosmetics/hair.h"
#include "customs/hair_params.h"
#include "files/replay_cache.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/gl_test_env.h"
#include "render/texture.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/records.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- parameters ----

TEST(HairParams, ConversionsFollowTheTable) {
  // Each row fills either converted or converted_int, as is_float decides, and leaves the other at
  // 0. Lengths and radii are hundredths that get squared, so -20 becomes 0.04 and loses its sign.
  // Blender is a whole division by 100 that drops the remainder: 99 gives 0, 150 gives 1, and -50
  // gives 0.
  struct Case {
    int param, value;
    bool is_float;
    float converted;  // compared exactly
    int converted_int;
  } cases[] = {
      {HAIR_ENABLED, 1, false, 0, 1},
      {HAIR_RENDER_STYLE, 7, false, 0, 7},
      {HAIR_POSITION_X, 180, true, static_cast<float>(180 * 0.017453292519943295), 0},
      {HAIR_POSITION_Y, 90, true, static_cast<float>(kPi / 2), 0},
      {HAIR_ANGLE, 30, true, 30.0f, 0},
      {HAIR_SEGMENTS, 12, false, 0, 12},  // out of range, stored as received
      {HAIR_RADIUS_START, 30, true, (0.01f * 30) * (0.01f * 30), 0},
      {HAIR_SEGMENT_END_LENGTH, -20, true, (0.01f * -20) * (0.01f * -20), 0},
      {HAIR_BLENDER, 99, false, 0, 0},
      {HAIR_BLENDER, 100, false, 0, 1},
      {HAIR_BLENDER, 150, false, 0, 1},
      {HAIR_BLENDER, 250, false, 0, 2},
      {HAIR_BLENDER, -50, false, 0, 0},
      {HAIR_STIFFNESS, 50, true, (0.001f * 50) * (0.001f * 50), 0},
  };
  for (const Case &c : cases) {
    HairSlot slot = {};
    hair_set_param(&slot, c.param, c.value);
    // The raw integer stays readable beside the converted value, whatever the conversion did to
    // it.
    EXPECT_EQ(slot.ints[c.param], c.value) << c.param;
    if (c.is_float)
      EXPECT_EQ(hair_slot_float(&slot, c.param), c.converted) << c.param << " " << c.value;
    else
      EXPECT_EQ(hair_slot_int(&slot, c.param), c.converted_int) << c.param << " " << c.value;
  }
  // Ties the two spellings of pi together: they round to the same float, so the expected angles
  // above don't depend on which one a row uses.
  EXPECT_EQ(static_cast<float>(kPi), static_cast<float>(180 * 0.017453292519943295));
}

TEST(HairParams, AnIndexOutsideTheSlotWritesNothing) {
  // Integers on both sides of the slot catch a write that lands just outside it. The 0x5a fill
  // makes a stray 77, or a stray zero, show up in the byte comparison.
  struct Guarded {
    int before[4];
    HairSlot slot;
    int after[4];
  } g;
  std::memset(&g, 0x5a, sizeof g);
  const Guarded copy = g;
  // Valid indices run from 0 to 15, so -1 and 16 are the nearest bad ones and the others lie
  // further out on both sides.
  for (int i : {-1, 16, 64, 80, -65}) hair_set_param(&g.slot, i, 77);
  EXPECT_EQ(std::memcmp(&g, &copy, sizeof g), 0);
}

TEST(HairParams, TableHoldsTheSixteenRowsThenAnEnd) {
  const char *names[HAIR_PARAMS] = {"enabled",      "render_style",        "position_x",
                                    "position_y",   "angle",               "segments",
                                    "slices",       "radius_start",        "radius_end",
                                    "segment_base_length", "segment_start_length",
                                    "segment_end_length", "colorid",       "texture_mode",
                                    "blender",      "stiffness"};
  for (int i = 0; i < HAIR_PARAMS; i++) {
    EXPECT_EQ(hair_param_table[i].id, i);
    EXPECT_EQ(hair_param_table[i].page, 0);
    EXPECT_STREQ(hair_param_table[i].name, names[i]);
  }
  // The row after the last parameter has a null name, so a walk over the table can stop there
  // without knowing the count.
  EXPECT_EQ(hair_param_table[HAIR_PARAMS].name, nullptr);
  // These limits describe the parameter but hair_set_param does not enforce them: the conversion
  // test stores 12 segments unchanged.
  EXPECT_EQ(hair_param_table[HAIR_SEGMENTS].min, 1);
  EXPECT_EQ(hair_param_table[HAIR_SEGMENTS].max, 10);
  EXPECT_EQ(hair_param_table[HAIR_STIFFNESS].default_value, 50);
  EXPECT_EQ(hair_param_table[HAIR_SLICES].min, 3);
}

// ---- the reference formula, in double ----

struct D3 {
  double x, y, z;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator*(double s, D3 a) { return {s * a.x, s * a.y, s * a.z}; }
// Divides by the length, so a zero vector must not be passed in.
D3 unit(D3 a) {
  const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / l, a.y / l, a.z / l};
}
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

using M3 = std::vector<double>;  // row-major 3 x 3
// The product applies b first and then a, which matters when reading the chain of five rotations
// in reference(). The result has to start at zero because the loop adds into it.
M3 mul(const M3 &a, const M3 &b) {
  M3 r(9, 0.0);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return r;
}
D3 apply(const M3 &m, D3 v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}
// Angles are in radians. A positive angle turns y toward z here, z toward x in ry and x toward y
// in rz.
M3 rx(double t) { return {1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)}; }
M3 ry(double t) { return {std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)}; }
M3 rz(double t) { return {std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1}; }

// The head's pose as placed by hand.
struct HeadPose {
  D3 position;
  D3 axis;
  double angle;
};

struct Expected {
  D3 centre;
  double radius;
  D3 u;  // toward the root
  D3 d;  // rest direction with sign s
};

// Computes the expected root direction and link direction independently of the hair code, in
// double. Angles come in as whole degrees, like the strand settings. The sign s only affects d; u
// is the same for either value.
Expected reference(const HeadPose &pose, double radius, int phi_deg, int psi_deg, int angle_deg, double s) {
  dMatrix3 r;
  dRFromAxisAndAngle(r, pose.axis.x, pose.axis.y, pose.axis.z, pose.angle);
  // dMatrix3 stores three rows of four values, so a column is read in steps of four: 0, 4, 8 and
  // then 1, 5, 9.
  const D3 c0 = {r[0], r[4], r[8]}, c1 = {r[1], r[5], r[9]};
  // Rebuilds a right-handed unit frame from the first two columns, so rounding in the matrix can't
  // skew the axes.
  const D3 X = unit(c0), Z = unit(cross(X, c1)), Y = cross(Z, X);
  const double phi = phi_deg * kPi / 180, psi = psi_deg * kPi / 180, theta = angle_deg * kPi / 180;
  // With both angles 0 this gives a = 0, b = -1, c = 0, and u is the head's own y axis. For 40 and
  // 70 degrees a is about 0.604, b -0.342 and c 0.720, and u still has length 1.
  const double a = std::sin(phi) * std::sin(psi), b = -std::cos(psi), c = std::cos(phi) * std::sin(psi);
  const D3 u = a * X + std::cos(psi) * Y + c * Z;
  const double yaw = std::atan2(a, c), pitch = std::atan2(c, b);
  // Turns by yaw and pitch, rotates by theta about z, then undoes the first two turns. With theta
  // 0 the outer turns cancel and d equals u for both signs; otherwise s chooses the axis that
  // theta turns about.
  const M3 m = mul(mul(mul(mul(ry(-s * yaw), rx(-s * pitch)), rz(theta)), rx(s * pitch)), ry(s * yaw));
  return {pose.position, radius, u, unit(apply(m, u))};
}

// ---- fixture ----

// Fighter f's strands zeroed, through their writer.
void clear_fighter_strands(int f) {
  for (int k = 0; k < HAIR_STRANDS; k++) HairWriter::clear(&fighter_hair_slots(f)[k]);
}

// Strand slots, the replay hooks, the match frame and the global hair slot all outlive a single
// Hair object, so the fixture sets or saves them before a test and cleans up after it.
class HairTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep(replay_cache_events);
    // A zeroed slot has enabled at 0, so a test starts with every strand off and turns on just
    // those it sets.
    for (int f = 0; f < 2; f++) clear_fighter_strands(f);
    get_game_state()->match_frame = 0;
  }
  void TearDown() override {
    for (int f = 0; f < 2; f++) clear_fighter_strands(f);
    free_replay_cache();
    kept_.restore();
    global_objects[SLOT_HAIR] = saved_slot_;
  }

  // The angle is in radians and the axis need not have unit length, since ODE normalises it.
  static void place_head(int fighter, const HeadPose &pose) {
    dBodyID head = get_player(fighter)->body[BODY_HEAD];
    dBodySetPosition(head, pose.position.x, pose.position.y, pose.position.z);
    dMatrix3 r;
    dRFromAxisAndAngle(r, pose.axis.x, pose.axis.y, pose.axis.z, pose.angle);
    dBodySetRotation(head, r);
  }
  static double head_radius(int fighter) { return dGeomSphereGetRadius(get_player(fighter)->geom[BODY_HEAD]); }

  // Strand settings in parameter order.
  static void set_strand(int fighter, int strand, const std::vector<int> &values) {
    // Parameters missing from the end of values are written as 0, so a short list also clears what
    // an earlier call left in the slot.
    HairSlot *slot = &fighter_hair_slots(fighter)[strand];
    for (int i = 0; i < HAIR_PARAMS; i++) hair_set_param(slot, i, i < static_cast<int>(values.size()) ? values[i] : 0);
  }

  static void expect_node(const HairNode &n, D3 p, double tolerance, const std::string &where) {
    EXPECT_NEAR(n.position[0], p.x, tolerance) << where;
    EXPECT_NEAR(n.position[1], p.y, tolerance) << where;
    EXPECT_NEAR(n.position[2], p.z, tolerance) << where;
  }

  HookTables kept_;
  // Read when the fixture is constructed, before a test can install its own objects, so TearDown
  // can put the pointer back even after an assertion ends the test early.
  void *saved_slot_ = global_objects[SLOT_HAIR];
};

// enabled, render_style, position_x, position_y, angle, segments, slices,
// radius_start, radius_end, base, start, end, colorid, texture_mode, blender, stiffness
const std::vector<int> kRigidFour = {1, 1, 40, 70, 30, 4, 5, 30, 10, 20, 10, 30, 50, 10, 0, 50};
// Render style 8 selects the simulated strand, where style 1 above is rigid. Ten segments use the
// full range the parameter table allows.
const std::vector<int> kSimulated = {1, 8, 40, 70, 30, 10, 5, 30, 10, 4, 30, 20, 50, 10, 0, 50};

TEST_F(HairTest, RigidStrandFollowsTheFormulaNodeByNodeEveryStep) {
  set_strand(0, 3, kRigidFour);
  Hair hair;
  const HeadPose poses[] = {{{0.4, -0.2, 1.7}, {0, 0, 1}, 0.0},
                            {{0.5, 0.1, 1.6}, {1, 2, 0.5}, 0.8},
                            {{-0.3, 0.6, 2.0}, {0.2, -1, 0.3}, -2.1}};
  place_head(0, poses[0]);
  hair.init(0, HAIR_MODE_ACTIVE);
  for (int step = 0; step < 3; step++) {
    place_head(0, poses[step]);
    // Strands lie one after another in the node array, so strand 3 starts after three full
    // strands, however few segments those use.
    HairNode *strand = &hair.nodes()[3 * HAIR_SEGMENTS_PER_HAIR];
    for (int j = 0; j < HAIR_SEGMENTS_PER_HAIR; j++) {  // leftovers to be rewritten
      for (float &v : strand[j].velocity) v = 1.0f;
      for (float &v : strand[j].drawn_position) v = 2.0f;
      strand[j].reserved = 3.0f;
    }
    hair.update(false);
    const Expected e = reference(poses[step], head_radius(0), 40, 70, 30, 1.0);
    // The settings 20, 10 and 30 as squared hundredths: 0.04, 0.01 and 0.09.
    const double base = 0.2 * 0.2, start = 0.1 * 0.1, end = 0.3 * 0.3;
    // A rigid root sits at the base length from the head's centre; the head radius plays no part,
    // unlike for the simulated root further down.
    D3 p = e.centre + base * e.u;
    for (int j = 0; j < HAIR_SEGMENTS_PER_HAIR; j++) {
      // Link lengths grow linearly over the 4 segments: 0.03 for node 1, 0.09 for node 4. Nodes
      // past the fourth are still laid out and carry on along the same line, so node 9 has a link
      // of 0.19.
      if (j > 0) p = p + (start + (end - start) * j / 4.0) * e.d;
      expect_node(strand[j], p, 2e-5, "step " + std::to_string(step) + " node " + std::to_string(j));
      for (int k = 0; k < 3; k++) {
        EXPECT_EQ(strand[j].velocity[k], 0.0f);
        EXPECT_EQ(strand[j].drawn_position[k], 0.0f);
        EXPECT_EQ(strand[j].drawn_velocity[k], 0.0f);
      }
      EXPECT_EQ(strand[j].reserved, 0.0f);
    }
  }
}

TEST_F(HairTest, RigidNodesStayAboveTheFloor) {
  set_strand(0, 0, {1, 1, 0, 0, 0, 5, 5, 30, 10, 100, 100, 100});  // root below, links down
  // The base length of 1 puts the root at 0.3 - 1 = -0.7 and each link goes 1 lower, so every node
  // has to be lifted to 0.05.
  place_head(0, {{0, 0, 0.3}, {1, 0, 0}, -kPi / 2});  // the head's y axis points down
  Hair hair;
  hair.init(0, HAIR_MODE_ACTIVE);
  for (int j = 0; j < HAIR_SEGMENTS_PER_HAIR; j++) EXPECT_FLOAT_EQ(hair.nodes()[j].position[2], 0.05f) << j;
}

// A strand of one segment is its root alone: pulled to its point on the head in
// one step, which here lies below the floor.
TEST_F(HairTest, SimulatedNodeDrivenUnderTheFloorEndsOnItWithTheReboundVelocity) {
  set_strand(0, 0, {1, 8, 0, 0, 0, 1});
  const HeadPose pose = {{0.2, 0.3, 0.1}, {1, 0, 0}, -kPi / 2};
  place_head(0, pose);
  Hair hair;
  hair.init(0, HAIR_MODE_ACTIVE);
  const Expected e = reference(pose, head_radius(0), 0, 0, 0, 1.0);
  const D3 target = e.centre + e.radius * e.u;
  // Guards the set-up: if the head were large or high enough to keep the target above 0.05, the
  // floor checks below would prove nothing.
  ASSERT_LT(target.z, 0.05);

  HairNode &root = hair.nodes()[0];
  // Start position and velocity are far from the target, so the results below show that neither
  // carries over into the step.
  root.position[0] = 1.0f, root.position[1] = -1.0f, root.position[2] = 0.5f;
  root.velocity[0] = root.velocity[1] = root.velocity[2] = 3.0f;
  hair.simulate(false);
  EXPECT_NEAR(root.position[0], target.x, 1e-6);
  EXPECT_NEAR(root.position[1], target.y, 1e-6);
  EXPECT_EQ(root.position[2], 0.05f);
  EXPECT_EQ(root.velocity[0], 0.0f);
  EXPECT_EQ(root.velocity[1], 0.0f);
  // The upward speed grows with how deep the target lies: 0.1 below the floor height would give
  // 0.97 * 0.2 * 0.1 = 0.0194.
  EXPECT_NEAR(root.velocity[2], 0.97 * 0.2 * (0.05 - target.z), 1e-6);
  // Settling steps know no floor.
  hair.simulate(true);
  EXPECT_LT(root.position[2], 0.05f);
}

TEST_F(HairTest, AngleTurnsSimulatedStrandsOfTheTwoFightersApartButNotRigidOnes) {
  const HeadPose pose = {{0.0, 0.0, 1.5}, {0.3, 1, 0.2}, 0.7};
  for (int angle : {30, 0}) {
    for (int f = 0; f < 2; f++) {
      // Both fighters get the same settings and the same pose, so the fighter index is the only
      // thing left that can separate their strands.
      std::vector<int> rigid = kRigidFour, simulated = kSimulated;
      rigid[HAIR_ANGLE] = simulated[HAIR_ANGLE] = angle;
      set_strand(f, 0, rigid);
      set_strand(f, 1, simulated);
      place_head(f, pose);
    }
    Hair hair[2];
    hair[0].init(0, HAIR_MODE_ACTIVE);
    hair[1].init(1, HAIR_MODE_ACTIVE);
    double rigid_gap = 0, simulated_gap = 0;
    for (int j = 0; j < 2 * HAIR_SEGMENTS_PER_HAIR; j++) {
      for (int k = 0; k < 3; k++) {
        const double gap = std::fabs(hair[0].nodes()[j].position[k] - hair[1].nodes()[j].position[k]);
        // Strand 0 is the rigid one and strand 1 the simulated one, so the node index decides
        // which maximum the gap counts toward.
        double &into = j < HAIR_SEGMENTS_PER_HAIR ? rigid_gap : simulated_gap;
        into = std::max(into, gap);
      }
    }
    EXPECT_EQ(rigid_gap, 0.0) << angle;
    if (angle != 0)
      EXPECT_GT(simulated_gap, 0.05);
    else
      EXPECT_LT(simulated_gap, 1e-4);
  }
}

TEST_F(HairTest, ModeZeroChangesNothingAndWritesNoCache) {
  alloc_replay_cache();
  clear_replay_cache();
  get_game_state()->match_frame = 3;
  ReplayCacheFrame *frame = replay_cache_frame(3);
  ASSERT_NE(frame, nullptr);
  // A marker in the current frame's cache: any store by the hair would overwrite it.
  frame->hair_nodes[0][0][0] = 42.0f;

  Hair fresh;
  fresh.update(false);
  fresh.reset();
  EXPECT_EQ(fresh.mode(), 0);
  EXPECT_EQ(fresh.nodes()[0].position[2], 0.0f);
  EXPECT_EQ(frame->hair_nodes[0][0][0], 42.0f);

  set_strand(0, 0, kSimulated);
  place_head(0, {{0.0, 0.0, 1.5}, {0, 0, 1}, 0.0});
  Hair active;
  active.init(0, HAIR_MODE_ACTIVE);
  // The init just above stored real positions in frame 3, so the marker has to be planted again
  // before the refused call.
  frame->hair_nodes[0][0][0] = 42.0f;
  std::vector<HairNode> before(active.nodes(), active.nodes() + HAIR_NODES);
  // Moves the head so that an init which wrongly went ahead would change the nodes and fail the
  // comparison.
  place_head(0, {{1.0, 1.0, 1.0}, {1, 0, 0}, 1.0});
  active.init(0, 0);
  EXPECT_EQ(active.mode(), HAIR_MODE_ACTIVE);
  EXPECT_EQ(active.fighter(), 0);
  EXPECT_EQ(std::memcmp(before.data(), active.nodes(), sizeof(HairNode) * HAIR_NODES), 0);
  EXPECT_EQ(frame->hair_nodes[0][0][0], 42.0f);
  // Fighters past the two that wear hair are refused the same way.
  active.init(2, HAIR_MODE_ACTIVE);
  EXPECT_EQ(active.fighter(), 0);
  EXPECT_EQ(fighter_hair_slots(2), nullptr);
}

// init places even disabled strands, with links of 0.3 although the zeroed slot holds no lengths,
// so node 9 lies 2.7 beyond the root. update then skips their nodes but still follows the head's
// position.
TEST_F(HairTest, DisabledStrandsAreLaidOutThenLeftAlone) {
  place_head(0, {{0.0, 0.0, 1.5}, {0, 0, 1}, 0.0});
  Hair hair;
  hair.init(0, HAIR_MODE_ACTIVE);
  const float r = static_cast<float>(head_radius(0));
  for (int i = 0; i < HAIR_STRANDS; i++) {
    const HairNode *s = &hair.nodes()[i * HAIR_SEGMENTS_PER_HAIR];
    EXPECT_FLOAT_EQ(s[0].position[1], r);  // on the head's y axis
    EXPECT_FLOAT_EQ(s[9].position[1], r + 0.3f * 9);
  }
  std::vector<HairNode> before(hair.nodes(), hair.nodes() + HAIR_NODES);
  place_head(0, {{1.0, 0.0, 1.0}, {0, 0, 1}, 0.0});
  hair.update(false);
  EXPECT_EQ(std::memcmp(before.data(), hair.nodes(), sizeof(HairNode) * HAIR_NODES), 0);
  EXPECT_FLOAT_EQ(hair.head_position()[0], 1.0f);
}

// The step stores the node positions at the game's frame; restoring that frame
// through the replay cache's hooks puts the positions back and leaves the
// velocities of the last step.
TEST_F(HairTest, CacheStoreAndRestoreMovePositionsOnly) {
  alloc_replay_cache();
  clear_replay_cache();
  replay_cache_events.set_hair_node = restore_hair_node;
  replay_cache_events.set_hair_head = restore_hair_head;
  Hair *objects = new Hair[HAIR_OBJECTS];
  global_objects[SLOT_HAIR] = objects;
  Hair &hair = *hair_object(1);

  set_strand(1, 0, kSimulated);
  place_head(1, {{0.0, 0.0, 1.5}, {0, 0, 1}, 0.0});
  get_game_state()->match_frame = 7;
  // Stores the world with the head at height 1.5, which is what restore_cached_frame(7) brings
  // back for the head check at the end.
  cache_world_frame(7);
  hair.init(1, HAIR_MODE_ACTIVE);
  const std::vector<HairNode> at7(hair.nodes(), hair.nodes() + HAIR_NODES);
  for (int m = 0; m < HAIR_NODES; m++)
    for (int k = 0; k < 3; k++) ASSERT_EQ(replay_cache_frame(7)->hair_nodes[1][m][k], at7[m].position[k]);

  get_game_state()->match_frame = 8;
  place_head(1, {{0.5, 0.5, 1.2}, {1, 0, 0}, 0.5});
  hair.update(false);
  const std::vector<HairNode> at8(hair.nodes(), hair.nodes() + HAIR_NODES);
  // Makes sure the step at frame 8 really moved something; otherwise the restore could pass by
  // doing nothing.
  ASSERT_NE(std::memcmp(at7.data(), at8.data(), sizeof(HairNode) * HAIR_NODES), 0);

  restore_cached_frame(7);
  for (int m = 0; m < HAIR_NODES; m++) {
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(hair.nodes()[m].position[k], at7[m].position[k]);
      EXPECT_EQ(hair.nodes()[m].velocity[k], at8[m].velocity[k]);
    }
  }
  const dReal *head = dGeomGetPosition(get_player(1)->geom[BODY_HEAD]);
  EXPECT_FLOAT_EQ(hair.head_position()[2], static_cast<float>(head[2]));
  EXPECT_FLOAT_EQ(hair.head_position()[2], 1.5f);
  EXPECT_EQ(hair_object(0)->mode(), 0);  // fighter 0's hair was never laid out
  // The slot must stop pointing at the array before it is deleted.
  global_objects[SLOT_HAIR] = saved_slot_;
  delete[] objects;
}

TEST_F(HairTest, MatchRestartResetsTheHairOfTheGamesFighters) {
  Hair *objects = new Hair[HAIR_OBJECTS];
  global_objects[SLOT_HAIR] = objects;
  set_strand(0, 0, kRigidFour);
  place_head(0, {{0.0, 0.0, 1.5}, {0, 0, 1}, 0.0});
  objects[0].init(0, HAIR_MODE_ACTIVE);
  const float y = objects[0].nodes()[0].position[1];
  place_head(0, {{0.0, 1.0, 1.5}, {0, 0, 1}, 0.0});
  reset_all_hair();
  // The head moves by 1 along y without turning, so a rigid root laid out afresh moves by the same
  // amount.
  EXPECT_NEAR(objects[0].nodes()[0].position[1], y + 1.0f, 1e-5);
  EXPECT_EQ(objects[1].mode(), 0);
  global_objects[SLOT_HAIR] = saved_slot_;
  delete[] objects;
}

// ---- the hair texture ----

class HairTextureTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so this one has to check for
    // it and stop before creating a renderer.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(create_renderer());  // the start-up options choose RenderBasic
    ASSERT_NE(hair_textures[0], nullptr);
    clear_fighter_strands(0);
  }
  void tga(const std::string &path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent path, and there is no folder to create for it.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    ASSERT_TRUE(dir_.write_file(path, make_tga(2, 2, 2, 32, tga_pixels(4, 4, 5))));
  }
  // Lays out fighter 0's hair under name; returns what went to stderr.
  std::string init_as(const char *name) {
    // The name picks the texture folder, so it must be in place before init. The copy is
    // unchecked, so name has to fit custom_name.
    std::strcpy(get_player(0)->custom_name, name);
    Hair hair;
    testing::internal::CaptureStderr();
    hair.init(0, HAIR_MODE_ACTIVE);
    return testing::internal::GetCapturedStderr();
  }
  static std::string loaded_name() { return hair_textures[0]->is_loaded() ? hair_textures[0]->name : "(none)"; }
};

TEST_F(HairTextureTest, OwnFolderThenKelmsThenTheMessage) {
  tga("custom/kelm/hair.tga");
  tga("custom/zizko/hair.tga");
  tga("hair.tga");  // where a name of ".." would lead
  struct Case {
    const char *name;
    const char *loaded;
  } cases[] = {{"zizko", "custom/zizko/hair"}, {"divir", "custom/kelm/hair"}, {"..", "custom/kelm/hair"}};
  for (const Case &c : cases) {
    // Falling back to custom/kelm is silent; a message appears only when that file can't be loaded
    // either.
    EXPECT_EQ(init_as(c.name), "") << c.name;
    EXPECT_EQ(loaded_name(), c.loaded) << c.name;
  }
  // With this file gone, neither folder tried for "divir" has a texture, which leads to the
  // message.
  std::filesystem::remove("custom/kelm/hair.tga");
  const std::string printed = init_as("divir");
  EXPECT_EQ(printed, "failed to load custom/kelm/hair.tga\n");
  EXPECT_EQ(printed.size(), 36u);
  // The texture loaded by the earlier cases must not stay in place after a failed load.
  EXPECT_EQ(loaded_name(), "(none)");
}

}  // namespace
