// The world bound: its cuts of values from outside, the setters that put them into
// a body, and the rule every world step keeps, over a world the rules push and pull
// at the bound for as long as they like.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <vector>

#include "sim/body_forces.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/step.h"
#include "sim/world.h"
#include "sim/world_bound.h"
#include "sim/world_writes.h"
#include "support/pose.h"
#include "support/world_bound_check.h"
#include "support/test_env.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_world_bound {

namespace {

std::vector<double> three(const double *v) { return {v[0], v[1], v[2]}; }
std::vector<double> four(const double *v) { return {v[0], v[1], v[2], v[3]}; }

double length(const dReal *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// ---- the cuts ----

TEST(WorldBoundCuts, CoordinatesAreHeldToTheBox) {
  // clang-format off
  struct Case { double in; double out; };
  const Case cases[] = {
    {0, 0}, {MAX_ENV_COORD, MAX_ENV_COORD}, {-MAX_ENV_COORD, -MAX_ENV_COORD},
    {1e10, MAX_ENV_COORD}, {-1e300, -MAX_ENV_COORD}, {INFINITY, MAX_ENV_COORD},
    {-INFINITY, -MAX_ENV_COORD}, {NAN, 0}, {1e-310, 1e-310},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_EQ(cut_coordinate(c.in), c.out) << c.in;

  double p[3] = {1, -2e6, 3};
  EXPECT_TRUE(cut_position(p));
  EXPECT_EQ(three(p), (std::vector<double>{1, -MAX_ENV_COORD, 3}));
  EXPECT_FALSE(cut_position(p));
  float f[3] = {FLT_MAX, 0, -1};
  EXPECT_TRUE(cut_position(f));
  EXPECT_EQ(f[0], static_cast<float>(MAX_ENV_COORD));
}

TEST(WorldBoundCuts, VectorsKeepTheirDirectionAndLoseWhatIsNoNumber) {
  double v[3] = {3e300, 4e300, 0};  // the squares overflow; the length does not
  EXPECT_TRUE(cut_vector_length(v, 5));
  EXPECT_NEAR(v[0], 3, 1e-12);
  EXPECT_NEAR(v[1], 4, 1e-12);
  double w[3] = {1e-310, 0, 0};  // its square underflows: a length all the same
  EXPECT_FALSE(cut_vector_length(w, 5));
  EXPECT_EQ(w[0], 1e-310);
  double n[3] = {1, NAN, 1};
  EXPECT_TRUE(cut_vector_length(n, 5));
  EXPECT_EQ(three(n), (std::vector<double>{0, 0, 0}));
  double at[3] = {0, 0, 5};
  EXPECT_FALSE(cut_vector_length(at, 5));

  float load[3] = {2e6f, -2e6f, NAN};
  EXPECT_TRUE(cut_components(load, MAX_ENV_FORCE));
  EXPECT_EQ(load[0], static_cast<float>(MAX_ENV_FORCE));
  EXPECT_EQ(load[1], static_cast<float>(-MAX_ENV_FORCE));
  EXPECT_EQ(load[2], 0.0f);

  double mass = 1e30;
  EXPECT_TRUE(cut_positive(&mass, MIN_ENV_MASS, MAX_ENV_MASS));
  EXPECT_EQ(mass, MAX_ENV_MASS);
  double none = -1;  // not positive: the caller's own check refuses it
  EXPECT_FALSE(cut_positive(&none, MIN_ENV_MASS, MAX_ENV_MASS));
  EXPECT_EQ(none, -1);
}

TEST(WorldBoundCuts, AQuaternionThatCannotBeNormalisedBecomesTheIdentity) {
  // clang-format off
  struct Case { double q[4]; bool usable; bool cut; };
  const Case cases[] = {
    {{1, 0, 0, 0},        true,  false},
    {{0.5, 0.5, 0.5, 0.5}, true, false},
    {{2, 0, 0, 0},        true,  false},  // ODE normalises it
    {{0, 0, 0, 0},        false, false},  // a rotation left out: nothing to cut
    {{1e-300, 0, 0, 0},   false, true},   // its squared length underflows to 0
    {{1e300, 0, 0, 0},    false, true},   // overflows
    {{1e-7, 0, 0, 0},     false, true},
    {{1e7, 0, 0, 0},      false, true},
    {{NAN, 0, 0, 1},      false, true},
    {{INFINITY, 0, 0, 0}, false, true},
  };
  // clang-format on
  for (const Case &c : cases) {
    double q[4];
    memcpy(q, c.q, sizeof q);
    EXPECT_EQ(usable_quaternion(q), c.usable) << c.q[0];
    EXPECT_EQ(cut_quaternion(q), c.cut) << c.q[0];
    if (c.cut) EXPECT_EQ(four(q), (std::vector<double>{1, 0, 0, 0})) << c.q[0];
  }
}

// ---- values written as text ----

// Directions over the whole sphere, the same on every run: the axes, the diagonals
// and a spiral between them.
std::vector<std::array<double, 3>> directions() {
  std::vector<std::array<double, 3>> out = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, 1}, {-1, 1, -1}, {1, -2, 3}};
  constexpr int spiral = 300;
  for (int i = 0; i < spiral; i++) {
    const double z = 1 - 2 * (i + 0.5) / spiral;
    const double r = std::sqrt(1 - z * z);
    const double a = 2.399963229728653 * i;  // the golden angle
    out.push_back({r * std::cos(a), r * std::sin(a), z});
  }
  return out;
}

template <typename T>
void scaled(const std::array<double, 3> &d, double length, T v[3]) {
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int k = 0; k < 3; k++) v[k] = static_cast<T>(d[k] / n * length);
}

// The values as a reader takes them from their "%.*f" text: strtod, a float rounded
// as scan_float rounds it.
template <typename T, int N>
std::array<T, N> read_back(const T (&v)[N], int places) {
  std::array<T, N> out;
  for (int k = 0; k < N; k++) {
    char text[400];
    snprintf(text, sizeof text, "%.*f", places, static_cast<double>(v[k]));
    out[k] = static_cast<T>(strtod(text, nullptr));
  }
  return out;
}

double length_of(const double v[3]) { return std::hypot(v[0], v[1], v[2]); }
double length_of(const float v[3]) {
  return std::hypot(static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]));
}

// A long vector cut to the length lands within it by the cut's own measure: cut
// again (by the reader of a file it went into), it does not change.
template <typename T>
void expect_cuts_land_within(const char *type) {
  int cuts = 0;
  for (const auto &d : directions()) {
    for (double max : {MAX_LINEAR_SPEED, MAX_ANGULAR_SPEED, MAX_GRAVITY, 1.0, 0.3}) {
      for (double length : {1.5 * max, 1e30, static_cast<double>(FLT_MAX)}) {
        T v[3];
        scaled(d, length, v);
        ASSERT_TRUE(cut_vector_length(v, max)) << type;
        const T once[3] = {v[0], v[1], v[2]};
        EXPECT_FALSE(cut_vector_length(v, max)) << type << " " << max << " " << d[0] << " " << d[1] << " " << d[2];
        EXPECT_EQ(std::vector<T>(v, v + 3), std::vector<T>(once, once + 3));
        EXPECT_GT(length_of(v), max * (1 - 1e-6)) << "the cut keeps the length";
        cuts++;
      }
    }
  }
  EXPECT_GT(cuts, 4000);
}

TEST(WorldBoundCuts, ACutVectorLandsWithinItsLength) {
  expect_cuts_land_within<double>("double");
  expect_cuts_land_within<float>("float");
}

// A vector at its bound, as the step rule and every cut leave speeds, spins and
// pulls, written with the places of the game's writers (the replay's six and
// eight, the online lines' eight, the gravity rule's two, the NEWGAME line's six
// for a float) reads back within the bound and as itself: its text, read and
// written again, is the same text. Plainly written, many of them read back past it.
template <typename T>
void expect_lengths_read_back_within(const char *type) {
  int past_when_plain = 0;
  for (const auto &d : directions()) {
    for (double max : {MAX_LINEAR_SPEED, MAX_ANGULAR_SPEED, MAX_GRAVITY}) {
      for (int places : {2, 6, 8}) {
        T plain[3];
        scaled(d, 3 * max, plain);
        cut_vector_length(plain, max);
        std::array<T, 3> back = read_back(plain, places);
        past_when_plain += cut_vector_length(back.data(), max);

        T v[3];
        scaled(d, 3 * max, v);
        keep_length_readable(v, max, places);
        back = read_back(v, places);
        T again[3] = {back[0], back[1], back[2]};
        EXPECT_FALSE(cut_vector_length(again, max)) << type << " " << max << " places " << places << " " << d[0];
        const T read[3] = {back[0], back[1], back[2]};
        EXPECT_EQ(read_back(read, places), back) << "written again, the same text";
        EXPECT_GT(length_of(v), max - 4 * std::pow(10.0, -places) - max * 1e-6) << "pulled in by a last place";
      }
    }
  }
  EXPECT_GT(past_when_plain, 100) << type;
}

TEST(WorldBoundCuts, LengthsAtTheBoundReadBackWithinItFromTheirText) {
  expect_lengths_read_back_within<double>("double");
  expect_lengths_read_back_within<float>("float");
}

// What reads back within the bound is written as it is, bit for bit: the values
// of every shipped replay, and one a few places inside the bound.
TEST(WorldBoundCuts, ValuesThatReadBackWithinTheBoundAreLeftAlone) {
  double inside[3];
  scaled({1, -2, 3}, MAX_LINEAR_SPEED - 3e-6, inside);
  double speeds[][3] = {{26.298357145634192, -3.5, 0.1}, {0, 0, 0}, {1e-300, 0, -1e-310}, {}};
  memcpy(speeds[3], inside, sizeof inside);
  for (const auto &s : speeds) {
    double v[3] = {s[0], s[1], s[2]};
    keep_length_readable(v, MAX_LINEAR_SPEED, 6);
    EXPECT_EQ(three(v), three(s));
  }
  float gravity[3] = {0, 0, -9.82f};
  keep_length_readable(gravity, MAX_GRAVITY, 6);
  EXPECT_EQ(gravity[2], -9.82f);
}

// A rotation barely long enough, or nearly too long, reads back from its text as no
// rotation or as one past the bound: it is written at length 1 instead, the same
// rotation. Every other is written as it is; four zeros stay a rotation left out.
TEST(WorldBoundCuts, ARotationNearTheEndsOfItsLengthIsWrittenAtLengthOne) {
  // clang-format off
  struct Case { double q[4]; int places; bool normalised; };
  const Case cases[] = {
    {{0, 1.2e-6, 0, 0},                            6, true},   // "0.000001": 1e-6, no longer usable
    {{0, 6e-7, 6e-7, 6e-7},                        6, true},   // 1.04e-6, reads back 3e-6 or 0
    {{4e-7, 4e-7, 4e-7, 4e-7},                     8, true},   // 8e-7: not usable, the identity
    {{577350.2691896258, 577350.2691896258, 577350.2691896258, 0}, 6, true},  // 1e6 long
    {{1, 0, 0, 0},                                 6, false},
    {{0.5, 0.5, 0.5, 0.5},                         8, false},
    {{2, 0, 0, 0},                                 6, false},  // ODE normalises it
    {{0, 0, 0, 0},                                 6, false},  // a rotation left out
    {{0.7071067811865476, 0, 0.7071067811865476, 0}, 6, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    double q[4];
    memcpy(q, c.q, sizeof q);
    keep_quaternion_readable(q, c.places);
    const std::array<double, 4> back = read_back(q, c.places);
    if (c.q[0] != 0 || c.q[1] != 0 || c.q[2] != 0 || c.q[3] != 0) {
      EXPECT_TRUE(usable_quaternion(back.data())) << c.q[1];
    }
    if (!c.normalised) {
      EXPECT_EQ(four(q), four(c.q)) << c.q[1];
      continue;
    }
    EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]), 1, 1e-12) << c.q[1];
    // The same rotation: the same direction in four dimensions (the unusable one
    // became the identity first, as the reader would make it).
    double given[4];
    memcpy(given, c.q, sizeof given);
    cut_quaternion(given);
    const double n = std::sqrt(given[0] * given[0] + given[1] * given[1] + given[2] * given[2] + given[3] * given[3]);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(q[k], given[k] / n, 1e-12) << c.q[1];
  }
}

// ---- the setters and the rule, in a world ----

class WorldBoundTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    start();
  }
  // The running game on the world standing: offline rules, both fighters placed.
  static void start() {
    *get_rules() = RuleSet{};
    apply_rule_preset(0, get_rules());
    GameState *gs = get_game_state();
    gs->game_paused = 0;
    gs->ghost_mode = 0;
    gs->game_over = 0;
    for (int f = 0; f < MAX_FIGHTERS; f++) enable_fighter(f);
    engage_placement();
    apply_world_forces();
  }
  static dBodyID head() { return players[0].body[BODY_HEAD]; }
  // Straight into the body, past every entry's cut.
  static void put_state(dBodyID body, const double pos[3], const double v[3], const double w[3]) {
    dBodySetPosition(body, pos[0], pos[1], pos[2]);
    dBodySetLinearVel(body, v[0], v[1], v[2]);
    dBodySetAngularVel(body, w[0], w[1], w[2]);
  }
};

TEST_F(WorldBoundTest, SettersCutWhatIsPastTheBoundAndLeaveWhatIsNoNumber) {
  dBodyID body = head();
  const std::vector<double> before = three(dBodyGetPosition(body));
  const double nan_at[3] = {NAN, 1, 1};
  set_body_position_within_bound(body, nan_at);
  EXPECT_EQ(three(dBodyGetPosition(body)), before);
  const double far[3] = {1e300, -1e12, 2};
  set_body_position_within_bound(body, far);
  EXPECT_EQ(three(dBodyGetPosition(body)), (std::vector<double>{MAX_ENV_COORD, -MAX_ENV_COORD, 2}));

  const double spin[3] = {0, 0, 1e30};
  set_body_angular_vel_within_bound(body, spin);
  EXPECT_DOUBLE_EQ(dBodyGetAngularVel(body)[2], MAX_ANGULAR_SPEED);
  const double speed[3] = {-1e12, 0, 0};
  set_body_linear_vel_within_bound(body, speed);
  EXPECT_DOUBLE_EQ(dBodyGetLinearVel(body)[0], -MAX_LINEAR_SPEED);

  const double turned[4] = {0, 1, 0, 0};
  set_body_quaternion_within_bound(body, turned);
  const double zero[4] = {0, 0, 0, 0};
  set_body_quaternion_within_bound(body, zero);  // left out: the body keeps its own
  EXPECT_EQ(four(dBodyGetQuaternion(body)), (std::vector<double>{0, 1, 0, 0}));
  const double tiny[4] = {1e-300, 0, 0, 0};
  set_body_quaternion_within_bound(body, tiny);
  EXPECT_EQ(four(dBodyGetQuaternion(body)), (std::vector<double>{1, 0, 0, 0}));

  set_gravity_within_bound(get_world(), 0, 0, -1e30);
  dVector3 g;
  dWorldGetGravity(get_world(), g);
  EXPECT_DOUBLE_EQ(g[2], -MAX_GRAVITY);

  dJointID hinge = players[0].joint[0];
  set_hinge_motor_within_bound(hinge, 1e300, -1e300);
  EXPECT_EQ(dJointGetHingeParam(hinge, dParamFMax), MAX_ENV_FORCE);
  EXPECT_EQ(dJointGetHingeParam(hinge, dParamVel), -MAX_ANGULAR_SPEED);
  set_hinge_motor_within_bound(hinge, NAN, NAN);
  EXPECT_EQ(dJointGetHingeParam(hinge, dParamFMax), 0);
  EXPECT_EQ(dJointGetHingeParam(hinge, dParamVel), 0);
}

// Each state ODE refuses, put straight into a body (as no entry does any more),
// is brought back by the rule's pass: stopped and held at the bound, the rotation
// upright, a speed cut to its bound; and the world then steps on.
TEST_F(WorldBoundTest, TheRuleBringsBackEveryBodyThatLeftTheBound) {
  // clang-format off
  struct Case { const char *what; double pos[3]; double q[4]; double v[3]; double w[3]; };
  const Case cases[] = {
    {"far",        {1e12, 0, 2},    {1, 0, 0, 0}, {0, 0, 0},   {0, 0, 0}},
    {"nan",        {NAN, 0, 2},     {1, 0, 0, 0}, {0, 0, 0},   {0, 0, 0}},
    {"fast",       {1, 0, 2},       {1, 0, 0, 0}, {1e12, 0, 0}, {0, 0, 0}},
    {"spinning",   {1, 0, 2},       {1, 0, 0, 0}, {0, 0, 0},   {0, 1e300, 0}},
    {"inf speed",  {1, 0, 2},       {1, 0, 0, 0}, {INFINITY, 0, 0}, {0, 0, NAN}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    dBodyID body = players[1].body[BODY_CHEST];
    put_state(body, c.pos, c.v, c.w);
    world_reach = WorldReach{};
    EXPECT_EQ(keep_world_in_bound(), 1);
    EXPECT_EQ(world_reach.brought_back, 1);
    const dReal *p = dBodyGetPosition(body);
    for (int k = 0; k < 3; k++) EXPECT_LE(std::fabs(p[k]), MAX_ENV_COORD);
    EXPECT_LE(length(dBodyGetLinearVel(body)), MAX_LINEAR_SPEED * (1 + 1e-12));
    EXPECT_LE(length(dBodyGetAngularVel(body)), MAX_ANGULAR_SPEED * (1 + 1e-12));
    for (int i = 0; i < 10; i++) EXPECT_TRUE(collide_and_step(get_main_space()));
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      for (dBodyID b : players[f].body) {
        const dReal *at = dBodyGetPosition(b);
        ASSERT_TRUE(std::isfinite(at[0]) && std::isfinite(at[1]) && std::isfinite(at[2]));
      }
    }
  }
}

// What the step itself carries past the bound is brought back before the step
// returns: a body at the bound's speed toward the edge, one step from it, and one
// spun up to the bound's spin by a torque at the force bound.
TEST_F(WorldBoundTest, TheStepBringsBackWhatItCarriedPastTheBound) {
  // clang-format off
  struct Case { const char *what; double pos[3]; double v[3]; double torque[3]; };
  const Case cases[] = {
    {"to the edge", {MAX_ENV_COORD - 1, 0, 2}, {MAX_LINEAR_SPEED, 0, 0}, {0, 0, 0}},
    {"spun up",     {1, 0, 2},                 {0, 0, 0},                {0, 0, MAX_ENV_FORCE}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    dBodyID body = players[1].body[BODY_R_HAND];
    const double spin[3] = {0, 0, MAX_ANGULAR_SPEED * (1 - 1e-9)};
    put_state(body, c.pos, c.v, spin);
    dBodyAddTorque(body, c.torque[0], c.torque[1], c.torque[2]);
    world_reach = WorldReach{};
    EXPECT_TRUE(collide_and_step(get_main_space()));
    EXPECT_GE(world_reach.brought_back, 1);
    EXPECT_EQ(world_bound_fault(), "");
    const dReal *p = dBodyGetPosition(body);
    for (int k = 0; k < 3; k++) EXPECT_LE(std::fabs(p[k]), MAX_ENV_COORD);
    EXPECT_LE(length(dBodyGetAngularVel(body)), MAX_ANGULAR_SPEED * (1 + 1e-12));
  }
}

// The pass records the largest coordinate, speed and spin of the bodies it meets,
// each within the bound, and grows the record when a body passes it, whatever the
// record held before; a body it leaves as it is stays bit for bit.
TEST_F(WorldBoundTest, TheRuleRecordsTheLargestValuesItMeets) {
  for (int i = 0; i < 20; i++) EXPECT_TRUE(collide_and_step(get_main_space()));
  auto largest = [] {
    WorldReach r{};
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      for (dBodyID body : players[f].body) {
        for (int k = 0; k < 3; k++) r.coordinate = std::max(r.coordinate, std::fabs(dBodyGetPosition(body)[k]));
        r.speed = std::max(r.speed, length(dBodyGetLinearVel(body)));
        r.spin = std::max(r.spin, length(dBodyGetAngularVel(body)));
      }
    }
    return r;
  };
  const Pose before = capture_pose();
  world_reach = WorldReach{};
  EXPECT_EQ(keep_world_in_bound(), 0);
  const WorldReach met = largest();
  EXPECT_EQ(world_reach.coordinate, met.coordinate);
  EXPECT_DOUBLE_EQ(world_reach.speed, met.speed);
  EXPECT_DOUBLE_EQ(world_reach.spin, met.spin);
  const Pose after = capture_pose();
  EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);

  // One body past each record, within the bound: each record grows to it.
  dBodyID body = players[1].body[BODY_L_FOOT];
  dBodySetPosition(body, 0, -2 * met.coordinate - 1, 1);
  const double v[3] = {0, 3 * met.speed + 1, 0}, w[3] = {2 * met.spin + 1, 0, 0};
  dBodySetLinearVel(body, v[0], v[1], v[2]);
  dBodySetAngularVel(body, w[0], w[1], w[2]);
  EXPECT_EQ(keep_world_in_bound(), 0);
  EXPECT_EQ(world_reach.coordinate, 2 * met.coordinate + 1);
  EXPECT_DOUBLE_EQ(world_reach.speed, v[1]);
  EXPECT_DOUBLE_EQ(world_reach.spin, w[0]);
  // A record above the bound (a body brought back) leaves the quick test at the
  // bound: a body past it is still brought back.
  world_reach.speed = 10 * MAX_LINEAR_SPEED;
  dBodySetLinearVel(body, 0, 2 * MAX_LINEAR_SPEED, 0);
  EXPECT_EQ(keep_world_in_bound(), 1);
  EXPECT_DOUBLE_EQ(dBodyGetLinearVel(body)[1], MAX_LINEAR_SPEED);
}

// The rule is deterministic: the same hostile world stepped twice comes out the
// same, bit for bit.
TEST_F(WorldBoundTest, BroughtBackTheSameWayEveryTime) {
  auto run = [this] {
    reset_simulation();
    SetUp();
    for (dBodyID body : players[0].body) dBodySetLinearVel(body, 3e12, -1e11, 5e10);
    dBodySetPosition(players[1].body[BODY_HEAD], -1e300, 0, 1);
    keep_world_in_bound();  // as the step before would have
    for (int i = 0; i < 30; i++) EXPECT_TRUE(collide_and_step(get_main_space()));
    return capture_pose();
  };
  const Pose first = run();
  const Pose second = run();
  EXPECT_EQ(memcmp(&first, &second, sizeof first), 0);
}

// A world of movable objects alone (no fighters: the step stays cheap for a long
// run), the smallest and lightest and the largest and heaviest of each shape an
// object may be, with a pull at the bound sideways and up: for 100 000 frames they
// fly to the corner of the world and are held there, finite, ODE never asked to
// take a state it refuses. (The fighters pressed into the ground by the same pull
// are the next test's.)
TEST_F(WorldBoundTest, GravityAtItsBoundForAHundredThousandFrames) {
  WorldDef def = *get_default_world_def();
  int n = 0;
  for (int shape : {SHAPE_SPHERE, SHAPE_BOX, SHAPE_CAPSULE}) {
    for (bool large : {false, true}) {
      const double size = large ? MAX_ENV_SIZE : MIN_ENV_SIZE;
      DefinitionWriter::copy(&def.objects[n], EnvObjectDef{.defined = 1,
                                                          .shape = static_cast<uint8_t>(shape),
                                                          .pos = {300.0 * n, 0, 2 * size + 1},
                                                          .sides = {size, size, size},
                                                          .mass = large ? MAX_ENV_MASS : MIN_ENV_MASS});
      n++;
    }
  }
  get_game_state()->num_players = 0;
  destroy_world();
  init_world(&def);
  reset_env_objects();
  enable_env_objects();
  const double pull = MAX_GRAVITY / std::sqrt(2.0);
  set_gravity_within_bound(get_world(), pull, 0, pull);
  world_reach = WorldReach{};
  for (int frame = 0; frame < 100000; frame++) EXPECT_TRUE(collide_and_step(get_main_space()));
  EXPECT_GT(world_reach.brought_back, 0);
  for (int i = 0; i < n; i++) {
    const dReal *p = dBodyGetPosition(get_env_object(i)->body);
    EXPECT_EQ(p[0], MAX_ENV_COORD) << "object " << i << " held at the corner the pull leads to";
    EXPECT_EQ(p[2], MAX_ENV_COORD) << i;
    EXPECT_TRUE(std::isfinite(p[1])) << i;
  }
}

// Both fighters under the strongest pull the rules may give, pressed into the
// ground: every body stays finite and within the bound.
TEST_F(WorldBoundTest, FightersUnderGravityAtItsBoundStayWithinIt) {
  get_rules()->gravity[2] = static_cast<float>(-MAX_GRAVITY);
  apply_world_forces();
  for (int frame = 0; frame < 300; frame++) EXPECT_TRUE(collide_and_step(get_main_space()));
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (dBodyID body : players[f].body) {
      const dReal *p = dBodyGetPosition(body);
      for (int k = 0; k < 3; k++) EXPECT_LE(std::fabs(p[k]), MAX_ENV_COORD);
      EXPECT_LE(length(dBodyGetLinearVel(body)), MAX_LINEAR_SPEED * (1 + 1e-12));
    }
  }
}

// A light object pushed at MAX_ENV_FORCE every frame (a thrust of period 1) reaches
// the edge and stays; a fighter's hand pushed as hard every frame near the edge
// takes its fighter there, and the fighter stays whole in number.
TEST_F(WorldBoundTest, ForcesAtTheirBoundEveryFrameAreHeldAtTheEdge) {
  WorldDef def = *get_default_world_def();
  EnvObjectDef &o = def.objects[0];
  DefinitionWriter::copy(&o, EnvObjectDef{.defined = 1,
                                         .shape = SHAPE_SPHERE,
                                         .pos = {3, 0, 1},
                                         .sides = {static_cast<float>(MIN_ENV_SIZE)},
                                         .mass = MIN_ENV_MASS});
  o.thrust_frames = 1;
  o.thrust[0] = static_cast<float>(-MAX_ENV_FORCE);
  o.thrust[2] = static_cast<float>(MAX_ENV_FORCE);
  get_game_state()->num_players = 0;
  destroy_world();
  init_world(&def);
  reset_env_objects();
  enable_env_objects();
  dBodyID object = get_env_object(0)->body;
  GameState *gs = get_game_state();
  for (int frame = 0; frame < 20000; frame++) {
    apply_body_thrust(gs->match_frame);
    gs->match_frame++;
    EXPECT_TRUE(collide_and_step(get_main_space()));
  }
  EXPECT_EQ(dBodyGetPosition(object)[0], -MAX_ENV_COORD);
  EXPECT_EQ(dBodyGetPosition(object)[2], MAX_ENV_COORD);

  SetUp();
  move_fighter_to(0, 0, MAX_ENV_COORD - 500, 2);
  dBodyID hand = players[0].body[BODY_R_HAND];
  for (int frame = 0; frame < 300; frame++) {
    dBodySetForce(hand, 0, static_cast<float>(MAX_ENV_FORCE), 0);
    EXPECT_TRUE(collide_and_step(get_main_space()));
  }
  EXPECT_EQ(dBodyGetPosition(hand)[1], MAX_ENV_COORD);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (dBodyID body : players[f].body) {
      const dReal *p = dBodyGetPosition(body);
      for (int k = 0; k < 3; k++) EXPECT_LE(std::fabs(p[k]), MAX_ENV_COORD);
    }
  }
}

}  // namespace

}  // namespace test_world_bound
