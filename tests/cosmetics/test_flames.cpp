// The flame step without a window: a recording layer shows the calls one slot makes
// and what it passes, in order, and which slots make none; the update shares one
// fighter's random numbers among its five slots and obeys "kelm" and "ziz". A real
// particle context shows the step's effect on particles, and a real renderer's GL
// context the flame textures' lifetime and the flame picture's fallbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cosmetics/cosmetics.h"
#include "cosmetics/effects.h"
#include "customs/flame_params.h"
#include "cosmetics/flames.h"
#include "options/options.h"
#include "render/gl_test_env.h"
#include "render/texture.h"
#include "sim/load_status.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "support/test_env.h"

using particles::Domain;
using particles::DomainKind;
using particles::Vec3;

namespace {

// One call of a flame step: the operation's name, its numbers in argument order
// (vectors flattened), its flag and its domain.
struct Call {
  std::string op;
  std::vector<float> args;
  bool flag = false;
  Domain domain;
};

// Nothing is simulated here: each override appends one Call, so a test can read back both the
// order of a step's operations and the numbers passed. Arguments of type bool go to flag and
// domains to domain, which leaves args empty for sink, random_displace and move.
class RecordingLayer final : public FlameLayer {
 public:
  std::vector<Call> calls;

  std::vector<std::string> ops() const {
    std::vector<std::string> names;
    for (const Call &c : calls) names.push_back(c.op);
    return names;
  }
  // The first call of that name (a test failure when there is none).
  const Call &first(const std::string &op) const {
    for (const Call &c : calls)
      if (c.op == op) return c;
    ADD_FAILURE() << "no call " << op;
    // Static because the function returns a reference, which would dangle if it named a local.
    static const Call none;
    return none;
  }

  void time_step(float dt) override { add("time_step", {dt}); }
  void source_size(Vec3 s) override { add("source_size", {s.x, s.y, s.z}); }
  void target_size(Vec3 t, Vec3 s) override { add("target_size", {t.x, t.y, t.z, s.x, s.y, s.z}); }
  void source_velocity(Vec3 v) override { add("source_velocity", {v.x, v.y, v.z}); }
  void source_colour(Vec3 c, float a) override { add("source_colour", {c.x, c.y, c.z, a}); }
  void target_colour(Vec3 c, float a, float k) override { add("target_colour", {c.x, c.y, c.z, a, k}); }
  void source_starting_age(float age, float sigma) override { add("source_starting_age", {age, sigma}); }
  void source(float rate, const Domain &d) override { add("source", {rate}, false, d); }
  void gravitate(float m, float e, float r) override { add("gravitate", {m, e, r}); }
  void damping(Vec3 d, float lo, float hi) override { add("damping", {d.x, d.y, d.z, lo, hi}); }
  void follow(float m, float e, float r) override { add("follow", {m, e, r}); }
  void sink(bool inside, const Domain &d) override { add("sink", {}, inside, d); }
  void orbit_point(Vec3 c, float m, float e, float r) override { add("orbit_point", {c.x, c.y, c.z, m, e, r}); }
  void gravity(Vec3 d) override { add("gravity", {d.x, d.y, d.z}); }
  void random_displace(const Domain &d) override { add("random_displace", {}, false, d); }
  // The two arguments are folded into one flag, which is true only for position without rotation.
  void move(bool pos, bool rot) override { add("move", {}, pos && !rot); }
  void kill_old(float limit, bool younger) override { add("kill_old", {limit}, younger); }

 private:
  void add(const char *op, std::vector<float> args, bool flag = false, Domain d = {}) {
    // Appending may reallocate the vector, so a reference taken from first() holds only until the
    // next call is recorded.
    calls.push_back({op, std::move(args), flag, d});
  }
};

// Parameter rows used below, by name so the test reads as the flame editor does.
int row(const char *name) {
  for (int i = 0; i < FLAME_PARAMS; i++)
    if (std::strcmp(flame_param_table[i].name, name) == 0) return i;
  ADD_FAILURE() << "no flame parameter " << name;
  return 0;
}

// This refers to the live player record and not to a copy, so whatever a test writes stays until
// something overwrites it; the fixture clears the records before each test for that reason.
FlameRecord &slot_record(int fighter, int slot) { return players[fighter].customs.flames[slot]; }

// x is the raw editor number, before conversion. A failed ASSERT here leaves only this helper, so
// the calling test runs on with the parameter unset.
void set(int fighter, int slot, const char *name, float x) {
  ASSERT_EQ(flame_set_param_by_name(&slot_record(fighter, slot), name, x), 0) << name;
}

// Gives the converted number, the one a step passes to its layer, where set() takes the raw one.
float value(int fighter, int slot, const char *name) {
  return flame_param_value(&slot_record(fighter, slot), row(name));
}

// Every parameter at its editor default.
void defaults(int fighter, int slot) {
  // Every row is written, so a slot reused in a loop carries nothing over from the case before.
  for (int i = 0; i < FLAME_PARAMS; i++)
    flame_set_param(&slot_record(fighter, slot), i, flame_param_table[i].default_value);
}

// Defaults plus an emission, so the slot is active.
void active(int fighter, int slot) {
  defaults(fighter, slot);
  set(fighter, slot, "emit_amount", 50);
}

Vec3 body_pos(int fighter, int body) {
  // The position is narrowed to float, the type the layer receives, which lets tests compare
  // coordinates with exact equality.
  const dReal *p = dBodyGetPosition(players[fighter].body[body]);
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

// The first body of fighter 0 whose geom has that class, or -1.
int body_of_class(int cls) {
  // The null test must come first, since a body may have no geom to ask for its class.
  for (int b = 0; b < NUM_BODIES; b++)
    if (players[0].geom[b] && dGeomGetClass(players[0].geom[b]) == cls) return b;
  return -1;
}

// The three numbers differ in size and sign so that a mixed-up axis shows, and the 1.0 pushes
// values near their upper limit into the clamp.
const FlameRandom kRandom = {{0.5f, -0.25f, 1.0f}};

class FlameStepTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    srand48(5);
    reset_options();
    // A zeroed record has no emission and no age limit, so every slot starts inactive and a test
    // enables just the ones it needs.
    for (int f = 0; f < FLAME_FIGHTERS; f++)
      for (int s = 0; s < FLAME_SLOTS; s++) std::memset(&slot_record(f, s), 0, sizeof(FlameRecord));
  }
  void TearDown() override {
    // The loop variable is a reference to the pointer, so setting it to null clears the global
    // entry and no later test meets a deleted texture. Deleting an entry that is already null does
    // nothing.
    for (Texture *&t : flame_textures) {
      delete t;  // never given a GL name here
      t = nullptr;
    }
    reset_options();
  }
  // Texture records that pass the update's test without GL.
  static void fake_textures() {
    for (int f = 0; f < FLAME_FIGHTERS; f++) {
      flame_textures[f] = new Texture;
      // A non-zero id is what lets a fighter through the update; these numbers are never handed to
      // GL.
      flame_textures[f]->id = 100 + f;
    }
  }
  // One update over ten recording layers.
  void update(RecordingLayer (&rec)[FLAME_CONTEXTS]) {
    FlameLayer *layers[FLAME_CONTEXTS];
    // The layers are ordered by fighter and then slot, so slot s of fighter f is at f *
    // FLAME_SLOTS + s.
    for (int i = 0; i < FLAME_CONTEXTS; i++) layers[i] = &rec[i];
    step_flames(layers);
  }
};

}  // namespace

// One slot gets every optional operation switched on, with raw values chosen so that the converted
// ones are easy to work out. The names are compared first as a whole list, then the arguments call
// by call.
TEST_F(FlameStepTest, EveryOptionOnMakesEveryCallInOrderWithItsValues) {
  const int head = BODY_HEAD;
  // The shell radius expected below is read from a sphere geom, so another class here would make
  // those checks meaningless.
  ASSERT_EQ(dGeomGetClass(players[0].geom[head]), dSphereClass);
  active(0, 2);
  set(0, 2, "bodypart", head);
  set(0, 2, "timestep", 50);
  set(0, 2, "damping", 90);
  set(0, 2, "sink", 1);
  set(0, 2, "emit_scale", 50);
  set(0, 2, "gravitate", 1);
  set(0, 2, "gravitate_magnitude", 40);
  set(0, 2, "gravitate_max_radius", 30);
  set(0, 2, "follow", 1);
  set(0, 2, "follow_magnitude", 20);
  set(0, 2, "sink_body", 1);
  set(0, 2, "sink_body_bodypart", BODY_L_HAND);
  set(0, 2, "sink_body_radius", 20);
  set(0, 2, "orbit", 1);
  set(0, 2, "orbit_bodypart", BODY_R_FOOT);
  set(0, 2, "orbit_magnitude", 60);
  set(0, 2, "gravity_x", -10);
  set(0, 2, "random_displace_x", 40);
  set(0, 2, "random_displace_y", 30);
  set(0, 2, "random_displace_z", 20);
  set(0, 2, "random_displace_random", 50);

  RecordingLayer rec;
  EXPECT_TRUE(flame_step(rec, 0, 2, kRandom));
  // What describes the new particles is set before source emits them; the forces and sinks follow,
  // then move, and kill_old comes last. sink appears twice, first for the floor and then for the
  // body's ball.
  const std::vector<std::string> order = {
      "time_step",   "source_size", "target_size", "source_velocity", "source_colour",
      "target_colour", "source_starting_age", "source", "gravitate", "damping",
      "follow",      "sink",        "sink",        "orbit_point",     "gravity",
      "random_displace", "move",    "kill_old"};
  EXPECT_EQ(rec.ops(), order);
  // An ASSERT, because calls[11] and calls[12] are indexed directly below.
  ASSERT_EQ(rec.calls.size(), order.size());

  EXPECT_FLOAT_EQ(rec.first("time_step").args[0], 0.25f);
  const Call &src = rec.first("source");
  EXPECT_FLOAT_EQ(src.args[0], value(0, 2, "emit_amount"));
  EXPECT_EQ(src.domain.kind, DomainKind::Sphere);
  // emit_scale 50 becomes the factor 1 + 0.5 = 1.5. The inner and outer radii are equal, so
  // particles are born on the surface and not within the volume.
  const float shell = static_cast<float>(dGeomSphereGetRadius(players[0].geom[head]) * 1.5);
  EXPECT_FLOAT_EQ(src.domain.outer, shell);
  EXPECT_FLOAT_EQ(src.domain.inner, shell);
  EXPECT_FLOAT_EQ(src.domain.a.z, body_pos(0, head).z);
  EXPECT_EQ(rec.first("gravitate").args,
            (std::vector<float>{value(0, 2, "gravitate_magnitude"), 0.0f, 3.0f}));
  // Damping 90 gives 0.9 on all three axes. The speed range 0 to 1e16 is wide enough to leave no
  // practical limit.
  EXPECT_EQ(rec.first("damping").args, (std::vector<float>{0.9f, 0.9f, 0.9f, 0.0f, 1e16f}));
  EXPECT_EQ(rec.first("follow").args[2], 1e16f);

  // These are taken by position because first("sink") would find only the floor.
  const Call &floor = rec.calls[11], &ball = rec.calls[12];
  // The flag is the sink's inside argument: false for the floor, which removes what lies outside
  // its domain, and true for the ball, which removes what enters it.
  EXPECT_FALSE(floor.flag);
  EXPECT_EQ(floor.domain.kind, DomainKind::Plane);
  EXPECT_EQ(floor.domain.b.z, 1.0f);
  EXPECT_TRUE(ball.flag);
  EXPECT_EQ(ball.domain.kind, DomainKind::Sphere);
  // The radius is cubed: raw 20 gives 0.2 * 0.2 * 0.2 = 0.008.
  EXPECT_FLOAT_EQ(ball.domain.outer, 0.008f);
  EXPECT_EQ(ball.domain.inner, 0.0f);
  EXPECT_EQ(ball.domain.a.x, body_pos(0, BODY_L_HAND).x);

  const Call &orbit = rec.first("orbit_point");
  EXPECT_EQ(orbit.args[0], body_pos(0, BODY_R_FOOT).x);
  EXPECT_EQ(orbit.args[2], body_pos(0, BODY_R_FOOT).z);
  // The magnitude is squared, so raw 60 gives 0.6 * 0.6 = 0.36.
  EXPECT_FLOAT_EQ(orbit.args[3], 0.36f);
  EXPECT_EQ(orbit.args[5], 1e16f);
  EXPECT_FLOAT_EQ(rec.first("gravity").args[0], -0.0001f);
  // gravity_z was not set above, so it still has its editor default; changing gravity_x must leave
  // it alone.
  EXPECT_FLOAT_EQ(rec.first("gravity").args[2], value(0, 2, "gravity_z"));

  // Corner c1 randomised by 0.05 * (r0, r1, r2) within -1..1; c2 = -(rx, ry, rz) as is.
  const Domain &box = rec.first("random_displace").domain;
  // With the spread at 0.05, the corner becomes 0.04 + 0.025 = 0.065 in x, 0.03 - 0.0125 = 0.0175
  // in y and 0.02 + 0.05 = 0.07 in z. The opposite corner has no random part.
  EXPECT_FLOAT_EQ(box.b.x, 0.04f + 0.05f * 0.5f);
  EXPECT_FLOAT_EQ(box.b.y, 0.03f - 0.05f * 0.25f);
  EXPECT_FLOAT_EQ(box.b.z, 0.02f + 0.05f);
  EXPECT_FLOAT_EQ(box.a.x, -0.04f);
  EXPECT_FLOAT_EQ(box.a.y, -0.03f);
  EXPECT_FLOAT_EQ(box.a.z, -0.02f);
  EXPECT_TRUE(rec.first("move").flag);
  EXPECT_FLOAT_EQ(rec.first("kill_old").args[0], 25.0f);
  EXPECT_FALSE(rec.first("kill_old").flag);
}

// The tests for these calls look at the stored integer and not at the converted value. Damping is
// the odd one: 100 leaves the call out, while 0 still makes it. Any one non-zero gravity axis is
// enough for the gravity call, and orbit 2 counts as on.
TEST_F(FlameStepTest, EachOptionalCallFollowsItsRawValue) {
  struct Case {
    const char *param;
    float raw;
    const char *op;
    int calls;
  } cases[] = {
      {"gravitate", 0, "gravitate", 0}, {"gravitate", 1, "gravitate", 1},
      {"damping", 100, "damping", 0},   {"damping", 99, "damping", 1},
      {"damping", 0, "damping", 1},     {"follow", 0, "follow", 0},
      {"follow", 1, "follow", 1},       {"sink", 0, "sink", 0},
      {"sink", 1, "sink", 1},           {"sink_body", 1, "sink", 1},
      {"orbit", 0, "orbit_point", 0},   {"orbit", 2, "orbit_point", 1},
      {"gravity_z", 0, "gravity", 0},   {"gravity_y", -1, "gravity", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.param << " " << c.raw);
    // Damping, the floor sink and gravity are on by default, so they are turned off here before
    // the case's own value is set. The count then depends on that value alone; sink_body, for
    // instance, must yield its one sink without the floor's.
    active(1, 0);
    set(1, 0, "damping", 100);
    set(1, 0, "sink", 0);
    set(1, 0, "gravity_z", 0);
    set(1, 0, c.param, c.raw);
    RecordingLayer rec;
    ASSERT_TRUE(flame_step(rec, 1, 0, kRandom));
    int n = 0;
    // The comparison yields 0 or 1, so the sum counts the calls of that name.
    for (const std::string &op : rec.ops()) n += op == c.op;
    EXPECT_EQ(n, c.calls);
    EXPECT_EQ(rec.ops().back(), "kill_old");
  }
}

// A slot that cannot run must be refused before its first call, or the layer would be left with a
// step half made. The value 1e9 fits an int and is stored as it is, so it tests a far-off body
// index and not saturation.
TEST_F(FlameStepTest, FrozenOrBadlyPlacedSlotsMakeNoCall) {
  struct Case {
    const char *param;
    float raw;
  } cases[] = {{"age_limit", 0}, {"emit_amount", 0}, {"bodypart", 21}, {"bodypart", -1},
               {"bodypart", 1e9f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.param << " " << c.raw);
    // The slot is made active again for each case, so the one bad parameter is the only reason
    // left for the refusal.
    active(0, 4);
    set(0, 4, c.param, c.raw);
    RecordingLayer rec;
    EXPECT_FALSE(flame_step(rec, 0, 4, kRandom));
    EXPECT_TRUE(rec.calls.empty());
  }
  // A cleared slot is inactive; so are indices past the two fighters and five slots.
  RecordingLayer rec;
  std::memset(&slot_record(0, 4), 0, sizeof(FlameRecord));
  EXPECT_FALSE(flame_step(rec, 0, 4, kRandom));
  active(1, 4);
  EXPECT_FALSE(flame_step(rec, 2, 4, kRandom));
  EXPECT_FALSE(flame_step(rec, 1, 5, kRandom));
  EXPECT_FALSE(flame_step(rec, -1, 0, kRandom));
  EXPECT_TRUE(rec.calls.empty());
}

// A bad value in one optional part must not stop the rest of the step, unlike a bad bodypart,
// which stops all of it.
TEST_F(FlameStepTest, BadBodiesAndNegativeRadiiLeaveOutOnlyTheirCall) {
  struct Case {
    const char *param;
    float raw;
    const char *missing;
  } cases[] = {
      {"orbit_bodypart", 21, "orbit_point"},
      {"orbit_bodypart", -3, "orbit_point"},
      {"sink_body_bodypart", 40, "sink"},
      {"sink_body_radius", -20, "sink"},
      {"emit_scale", -300, "source"},  // 1 + pct < 0 on the head's sphere
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.param << " " << c.raw);
    // With the floor sink off, a recorded sink can only be the body's ball, so its absence can be
    // counted by name.
    active(0, 0);
    set(0, 0, "bodypart", BODY_HEAD);
    set(0, 0, "sink", 0);
    set(0, 0, "orbit", 1);
    set(0, 0, "sink_body", 1);
    set(0, 0, "sink_body_radius", 10);
    set(0, 0, c.param, c.raw);
    RecordingLayer rec;
    // The step still reports true, since the slot is active even though one call is left out.
    ASSERT_TRUE(flame_step(rec, 0, 0, kRandom));
    int missing = 0;
    for (const std::string &op : rec.ops()) missing += op == c.missing;
    EXPECT_EQ(missing, 0);
    // A full step has eighteen calls. Gravitate, follow and the floor sink are off here, which
    // leaves fifteen, and the case removes one more.
    EXPECT_EQ(rec.calls.size(), 14u);  // the other fourteen all made
    EXPECT_EQ(rec.ops().back(), "kill_old");
  }
}

TEST_F(FlameStepTest, EmittingShapeFollowsTheGeomClass) {
  const int box_body = body_of_class(dBoxClass);
  ASSERT_GE(box_body, 0);
  // A box body turned 90 degrees about z still emits from a world-aligned box with
  // half-sides lengths * 0.5 * emit_scale.
  dMatrix3 R;
  dRFromAxisAndAngle(R, 0, 0, 1, M_PI / 2);
  // If the box followed the body, this turn would swap its x and y extents, and the checks against
  // lengths[0] and lengths[1] would fail for sides of different length.
  dBodySetRotation(players[0].body[box_body], R);
  active(0, 1);
  set(0, 1, "bodypart", box_body);
  set(0, 1, "emit_scale", 100);
  RecordingLayer rec;
  ASSERT_TRUE(flame_step(rec, 0, 1, kRandom));
  const Domain &box = rec.first("source").domain;
  ASSERT_EQ(box.kind, DomainKind::Box);
  dVector3 lengths;
  dGeomBoxGetLengths(players[0].geom[box_body], lengths);
  const Vec3 pos = body_pos(0, box_body);
  // emit_scale 100 is the factor 2, so a half-side is lengths * 0.5 * 2, which is the full length;
  // corner to corner along z is therefore twice the length.
  EXPECT_NEAR(box.b.x - pos.x, lengths[0], 1e-6);
  EXPECT_NEAR(pos.y - box.a.y, lengths[1], 1e-6);
  EXPECT_NEAR(box.b.z - box.a.z, 2 * lengths[2], 1e-6);

  // Anything but a sphere or a box emits from the body's position.
  dGeomID capsule = dCreateCapsule(nullptr, 0.1, 0.3);
  dGeomID saved = players[0].geom[box_body];
  players[0].geom[box_body] = capsule;
  RecordingLayer point;
  flame_step(point, 0, 1, kRandom);
  // The body's own geom goes back before the capsule is destroyed, so the player never points at a
  // deleted geom and later code finds the model as it was.
  players[0].geom[box_body] = saved;
  dGeomDestroy(capsule);
  const Domain &p = point.first("source").domain;
  EXPECT_EQ(p.kind, DomainKind::Point);
  EXPECT_EQ(p.a.x, pos.x);
  EXPECT_EQ(p.a.z, pos.z);
}

TEST_F(FlameStepTest, RandomisingClampsOnlyWhenThereIsAnAmount) {
  // With an amount of 0 the value passes through untouched, even outside the limits.
  EXPECT_EQ(randomise_flame_value(1.5f, 0.0f, 0.0f, 1.0f, kRandom), 1.5f);
  EXPECT_FLOAT_EQ(randomise_flame_value(0.5f, 0.2f, 0.0f, 1.0f, kRandom), 0.6f);
  EXPECT_EQ(randomise_flame_value(0.95f, 0.2f, 0.0f, 1.0f, kRandom), 1.0f);
  const Vec3 as_is = randomise_flame_vector({-3, 2, 12}, 0.0f, -1, 1, kRandom);
  EXPECT_EQ(as_is.x, -3.0f);
  EXPECT_EQ(as_is.z, 12.0f);
  // Each axis takes its own number: 0.1 + 0.1 = 0.2, 0.1 - 0.05 = 0.05, and 0.9 + 0.2 = 1.1, which
  // is clamped to 1.
  const Vec3 moved = randomise_flame_vector({0.1f, 0.1f, 0.9f}, 0.2f, 0, 1, kRandom);
  EXPECT_FLOAT_EQ(moved.x, 0.2f);
  EXPECT_FLOAT_EQ(moved.y, 0.05f);
  EXPECT_FLOAT_EQ(moved.z, 1.0f);

  // Through a step: colours over 255 stay over 1 without a random spread, and are
  // clamped with one.
  active(0, 0);
  set(0, 0, "color_r", 510);
  set(0, 0, "color_g", -255);
  RecordingLayer plain;
  flame_step(plain, 0, 0, kRandom);
  EXPECT_FLOAT_EQ(plain.first("source_colour").args[0], 2.0f);
  EXPECT_FLOAT_EQ(plain.first("source_colour").args[1], -1.0f);
  set(0, 0, "color_random", 51);
  RecordingLayer spread;
  flame_step(spread, 0, 0, kRandom);
  // A spread of 51 is 51 / 255 = 0.2. Red becomes 2 + 0.1 and is cut to 1, green -1 - 0.05 and is
  // raised to 0, while blue stays below 1 and keeps its exact sum.
  EXPECT_EQ(spread.first("source_colour").args[0], 1.0f);
  EXPECT_EQ(spread.first("source_colour").args[1], 0.0f);
  EXPECT_FLOAT_EQ(spread.first("source_colour").args[2], 200.0f / 255 + 0.2f);
}

// The order of the two operations matters: the velocity is clamped along the body's axes first and
// turned into world axes afterwards. Clamped to (10, 10, 0) and turned by 45 degrees it becomes
// (0, 14.14, 0), and a second clamp would cut that to 10.
TEST_F(FlameStepTest, RotatableVelocityTurnsWithTheBodyAndIsNotClampedAgain) {
  const int b = BODY_CHEST;
  dMatrix3 R;
  dRFromAxisAndAngle(R, 0, 0, 1, M_PI / 4);
  dBodySetRotation(players[0].body[b], R);
  struct Case {
    float rotatable;
    Vec3 want;
  } cases[] = {
      {0, {10.0f, 10.0f, 0.0f}},                        // world axes, clamped to 10
      {1, {0.0f, static_cast<float>(10 * M_SQRT2), 0.0f}},  // turned 45 degrees: over 10
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rotatable);
    active(0, 3);
    set(0, 3, "bodypart", b);
    set(0, 3, "velocity_x", 20000);
    set(0, 3, "velocity_y", 20000);
    set(0, 3, "velocity_random", 1);
    set(0, 3, "rotatable", c.rotatable);
    RecordingLayer rec;
    // velocity_random is non-zero so that the clamp runs, while the zero random numbers keep the
    // spread from adding anything.
    flame_step(rec, 0, 3, {{0, 0, 0}});
    const std::vector<float> &v = rec.first("source_velocity").args;
    EXPECT_NEAR(v[0], c.want.x, 1e-5f);
    EXPECT_NEAR(v[1], c.want.y, 1e-5f);
    EXPECT_NEAR(v[2], c.want.z, 1e-5f);
  }
}

TEST_F(FlameStepTest, AFightersFiveSlotsShareItsRandomNumbers) {
  fake_textures();
  for (int f = 0; f < FLAME_FIGHTERS; f++)
    for (int s = 0; s < FLAME_SLOTS; s++) {
      active(f, s);
      set(f, s, "size", 50);
      set(f, s, "size_random", 50);
    }
  // Seeded right before the update, because a draw in between would shift the sequence replayed at
  // the end.
  srand48(11);
  RecordingLayer rec[FLAME_CONTEXTS];
  update(rec);
  EXPECT_TRUE(flames_stepped());
  std::vector<float> sizes;
  for (const RecordingLayer &r : rec) sizes.push_back(r.first("source_size").args[0]);
  for (int s = 1; s < FLAME_SLOTS; s++) {
    // Exact equality is right here: the same settings and the same random numbers go through the
    // same arithmetic.
    EXPECT_EQ(sizes[s], sizes[0]);
    EXPECT_EQ(sizes[FLAME_SLOTS + s], sizes[FLAME_SLOTS]);
  }
  EXPECT_NE(sizes[0], sizes[FLAME_SLOTS]);  // fighter 1 draws its own
  // r0 is the first draw of the update: size 0.5 + 0.5 (2u - 1), within 0..1.
  srand48(11);
  // Replays the first draw. It maps 0..1 to -1..1, so the size runs from 0 to 1 and the clamp
  // cannot hide a wrong number.
  const float r0 = static_cast<float>(2.0 * drand48() - 1.0);
  EXPECT_FLOAT_EQ(sizes[0], 0.5f + 0.5f * r0);
}

// A fighter is stepped only if its option is on and its texture has a GL name; "kelm" gates
// fighter 0 and "ziz" fighter 1. Beyond that, each slot must itself be active.
TEST_F(FlameStepTest, OptionsTexturesAndFrozenSlotsGateTheUpdate) {
  fake_textures();
  for (int f = 0; f < FLAME_FIGHTERS; f++)
    for (int s = 0; s < FLAME_SLOTS; s++) active(f, s);
  struct Case {
    int kelm, ziz;
    unsigned texture0;
    bool f0, f1;
  } cases[] = {
      {1, 1, 100, true, true},
      {0, 1, 100, false, true},
      {1, 0, 100, true, false},
      {0, 0, 100, false, false},
      {1, 1, 0, false, true},  // a texture without a GL name
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.kelm << c.ziz << " " << c.texture0);
    set_option_by_name("kelm", c.kelm);
    set_option_by_name("ziz", c.ziz);
    flame_textures[0]->id = c.texture0;
    RecordingLayer rec[FLAME_CONTEXTS];
    update(rec);
    // The first FLAME_SLOTS layers belong to fighter 0 and the rest to fighter 1, and a layer must
    // have calls exactly when its fighter is let through.
    for (int i = 0; i < FLAME_CONTEXTS; i++)
      EXPECT_EQ(rec[i].calls.empty(), !(i < FLAME_SLOTS ? c.f0 : c.f1)) << i;
    // The result describes the latest update only: the case with both options off must read false
    // although earlier cases stepped.
    EXPECT_EQ(flames_stepped(), c.f0 || c.f1);
  }
  // Every slot frozen: nothing stepped, although both fighters are shown.
  flame_textures[0]->id = 100;
  set_option_by_name("kelm", 1);
  set_option_by_name("ziz", 1);
  for (int f = 0; f < FLAME_FIGHTERS; f++)
    for (int s = 0; s < FLAME_SLOTS; s++) set(f, s, "emit_amount", 0);
  set(1, 3, "emit_amount", 10);
  set(1, 3, "age_limit", 0);
  RecordingLayer rec[FLAME_CONTEXTS];
  update(rec);
  EXPECT_FALSE(flames_stepped());
  for (const RecordingLayer &r : rec) EXPECT_TRUE(r.calls.empty());
}

// The step on a real context: emission, ageing out, the floor and a huge amount.
TEST_F(FlameStepTest, StepsOnARealContextEmitAgeAndKill) {
  particles::Context ctx;
  ASSERT_EQ(ctx.gen_particle_groups(1, particles::MAX_GROUP_SIZE), 0);
  // The group has to be current before the step, since emission and killing work on the current
  // group.
  ASSERT_TRUE(ctx.current_group(0));
  FlameContextLayer layer(&ctx);
  active(0, 0);
  set(0, 0, "bodypart", BODY_HEAD);
  set(0, 0, "emit_amount", 100);  // 30 per unit of time
  set(0, 0, "age_limit", 3);
  set(0, 0, "gravity_z", 0);
  set(0, 0, "sink", 0);
  // Each step adds 30. From the third step on, the 30 oldest reach the age limit as 30 new ones
  // arrive, so the count stays at 60.
  const int counts[] = {30, 60, 60, 60};
  for (int want : counts) {
    flame_step(layer, 0, 0, kRandom);
    EXPECT_EQ(ctx.group_count(), want);
  }
  // Newborns sit on the head's shell (moved once by their zero velocity).
  const double r = dGeomSphereGetRadius(players[0].geom[BODY_HEAD]);
  const Vec3 head = body_pos(0, BODY_HEAD);
  // New particles are appended, so the last one comes from the latest step.
  const particles::Particle &p = ctx.particle_pointer()[ctx.group_count() - 1];
  const float d = std::sqrt((p.position.x - head.x) * (p.position.x - head.x) +
                            (p.position.y - head.y) * (p.position.y - head.y) +
                            (p.position.z - head.z) * (p.position.z - head.z));
  EXPECT_NEAR(d, r, 1e-4);

  // A frozen slot keeps its particles as they are.
  set(0, 0, "emit_amount", 0);
  // The age is compared as well as the count, because a step that only passed time would leave the
  // count unchanged.
  const float age = ctx.particle_pointer()[0].age;
  flame_step(layer, 0, 0, kRandom);
  EXPECT_EQ(ctx.group_count(), 60);
  EXPECT_EQ(ctx.particle_pointer()[0].age, age);

  // emit_amount 1e9: the rate overflows no int and fills the group's room only.
  set(0, 0, "emit_amount", 1e9f);
  set(0, 0, "age_limit", 100);
  // The age limit was raised because kill_old runs after source: at 3 it would remove old
  // particles again and the group would not end up full.
  flame_step(layer, 0, 0, kRandom);
  EXPECT_EQ(ctx.group_count(), particles::MAX_GROUP_SIZE);

  // The floor sink kills what is below z = 0 the moment it is there: a head centred
  // on the floor keeps only the newborns of its upper half.
  particles::Context fresh;
  // A new context, because the first one's group is full; room for 100 is ample for the 30 births
  // of one step.
  fresh.current_group(fresh.gen_particle_groups(1, 100));
  FlameContextLayer floor_layer(&fresh);
  set(0, 0, "emit_amount", 100);
  set(0, 0, "sink", 1);
  dBodySetPosition(players[0].body[BODY_HEAD], 0, 0, 0);
  flame_step(floor_layer, 0, 0, kRandom);
  EXPECT_GT(fresh.group_count(), 0);
  // Fewer than the 30 born must remain, which shows that the sink acts within the same step that
  // emits them.
  EXPECT_LT(fresh.group_count(), 30);
  for (int i = 0; i < fresh.group_count(); i++) EXPECT_GE(fresh.particle_pointer()[i].position.z, 0.0f);
}

// ---- with a GL context ----

class FlameTexturesTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before anything that needs the GL context is created.
    if (HasFatalFailure()) return;
    create_flame_systems();
  }
  void TearDown() override {
    // The flame textures own GL names, so they must go while the base class still has its context.
    destroy_flame_systems();
    GlTest::TearDown();
  }
  void picture(const std::string &path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(dir_.write_file(path, make_tga(2, 1, 1, 32, std::string("\x10\x20\x30\x40", 4))));
  }
};

// Creation must leave each context with an empty group already current, since the update emits
// without selecting one. Indices outside the tables give null.
TEST_F(FlameTexturesTest, CreatedWithTenEmptyContextsAndDestroyedWithoutLeaks) {
  for (int i = 0; i < FLAME_CONTEXTS; i++) {
    ASSERT_NE(flame_context(i), nullptr) << i;
    EXPECT_EQ(flame_context(i)->group_count(), 0);
    EXPECT_NE(flame_context(i)->particle_pointer(), nullptr);  // its group is current
  }
  EXPECT_EQ(flame_context(FLAME_CONTEXTS), nullptr);
  EXPECT_EQ(flame_context(-1), nullptr);
  for (int f = 0; f < FLAME_FIGHTERS; f++) {
    ASSERT_NE(flame_texture(f), nullptr);
    EXPECT_NE(flame_texture(f)->id, 0u);
  }
  EXPECT_EQ(flame_texture(2), nullptr);
  // Rebuilt empty, as after a video-mode change.
  flame_context(3)->source(5.0f, Domain::point({0, 0, 0}));
  destroy_flame_systems();
  EXPECT_EQ(flame_context(3), nullptr);
  EXPECT_EQ(flame_texture(0), nullptr);
  create_flame_systems();
  EXPECT_EQ(flame_context(3)->group_count(), 0);
}

// The picture is looked for in the folder named after the fighter, then in custom/ziz. The
// texture's name records which one was used, without the extension, and that is how the test tells
// them apart.
TEST_F(FlameTexturesTest, PictureFromTheFightersFolderThenZizThenNone) {
  set_player_name(0, "kelm");
  set_player_name(1, "divir");
  picture("custom/kelm/flame.tga");
  picture("custom/ziz/flame.tga");
  LoadStatus status;
  EXPECT_TRUE(load_flame_texture(0, &status));
  EXPECT_STREQ(flame_texture(0)->name, "custom/kelm/flame");
  EXPECT_TRUE(load_flame_texture(1));  // divir has no picture of its own
  EXPECT_STREQ(flame_texture(1)->name, "custom/ziz/flame");

  // A name that may not become a folder goes straight to custom/ziz.
  picture("kelm/flame.tga");
  // Joined to "custom/", this name would lead to kelm/flame.tga, the file just written. Were the
  // name accepted, that picture would load and the texture would not be called custom/ziz/flame.
  std::strcpy(players[0].custom_name, "../kelm");
  // Drops the loaded picture, so the next call has to choose and load a file again.
  flame_texture(0)->invalidate();
  EXPECT_TRUE(load_flame_texture(0));
  EXPECT_STREQ(flame_texture(0)->name, "custom/ziz/flame");

  // With the fallback gone as well, fighter 1 has no picture left to find, and the load must fail
  // with a message and a status.
  std::filesystem::remove("custom/ziz/flame.tga");
  flame_texture(1)->invalidate();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load_flame_texture(1, &status));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("failed to load custom/ziz/flame.tga\n"), std::string::npos) << err;
  EXPECT_FALSE(status.ok);
  EXPECT_NE(flame_texture(1), nullptr);  // the object stays, without a picture
  EXPECT_FALSE(flame_texture(1)->is_loaded());

  // Fighters without flame textures do nothing, and say nothing.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load_flame_texture(2));
  EXPECT_FALSE(load_flame_texture(-1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FlameTexturesTest, UpdateFlamesStepsTheRealContexts) {
  // Both fighters' records are cleared, so that only the slot set up below can emit.
  for (int s = 0; s < FLAME_SLOTS; s++) std::memset(&players[0].customs.flames[s], 0, sizeof(FlameRecord));
  for (int s = 0; s < FLAME_SLOTS; s++) std::memset(&players[1].customs.flames[s], 0, sizeof(FlameRecord));
  defaults(1, 2);
  set(1, 2, "emit_amount", 100);
  update_flames();
  EXPECT_TRUE(flames_stepped());
  // Context 7 is fighter 1, slot 2: 1 * 5 + 2. One step at the default time step emits the full
  // 30.
  EXPECT_EQ(flame_context(7)->group_count(), 30);
  for (int i = 0; i < FLAME_CONTEXTS; i++) {
    if (i == 7) continue;
    EXPECT_EQ(flame_context(i)->group_count(), 0) << i;
  }
  set_option_by_name("ziz", 0);
  update_flames();
  EXPECT_FALSE(flames_stepped());
  // Turning the option off freezes the particles and does not remove them.
  EXPECT_EQ(flame_context(7)->group_count(), 30);
}
