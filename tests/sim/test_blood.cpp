// Blood drops: creation with the world, the ring, spawning, the bleeding rule, drag,
// landing and its bookkeeping, and the colour rows the drops take.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/blood.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/mem.h"
#include "sim/vecmath.h"
#include "sim/world.h"
#include "sim/world_bound.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

// What the fake upward hooks saw.
struct HookLog {
  int random_calls;
  int cache_calls;
  int cache_frame;
  int cache_drop;
  float cache_random[16];
  int stain_calls;
  float stain_pos[3];
  float stain_vel[3];
  float stain_colour[3];
  float stain_random[16];
  float stain_radius;
};
// Shared by the three fakes below. SetUp clears it, and tests that loop over cases clear it again
// so that each case can expect exactly one stain.
HookLog hook_log;

// Gives every slot its own value, 0.5 up to 15.5, so a test can tell from one number that the
// right element arrived: index 3 is 3.5 and index 15 is 15.5.
void fake_random_values(float out[16]) {
  hook_log.random_calls++;
  for (int i = 0; i < 16; i++) out[i] = 0.5f + i;
}
// Copies the shape instead of keeping the pointer, so that a test can compare the values after the
// landing call has returned.
void fake_cache_stain(int frame, const float random[16], int drop) {
  hook_log.cache_calls++;
  hook_log.cache_frame = frame;
  hook_log.cache_drop = drop;
  memcpy(hook_log.cache_random, random, sizeof hook_log.cache_random);
}
void fake_add_stain(const float pos[3], const float vel[3], const float colour[3],
                    const float random[16], float radius) {
  hook_log.stain_calls++;
  memcpy(hook_log.stain_pos, pos, sizeof hook_log.stain_pos);
  memcpy(hook_log.stain_vel, vel, sizeof hook_log.stain_vel);
  memcpy(hook_log.stain_colour, colour, sizeof hook_log.stain_colour);
  memcpy(hook_log.stain_random, random, sizeof hook_log.stain_random);
  hook_log.stain_radius = radius;
}

}  // namespace

// Runs each test with logging fakes in place of three sim_events hooks. The hook table and
// blood_clamp_colour are globals that outlive a test, so both are put back in TearDown; a test may
// therefore overwrite the whole table, as LandingWithoutHooksStillCounts does.
class BloodTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // The table must be kept before the fakes go in, or TearDown would restore the fakes.
    kept_.keep(sim_events);
    hook_log = {};
    sim_events.new_stain_shape = fake_random_values;
    sim_events.stain_shaped = fake_cache_stain;
    sim_events.stain_landed = fake_add_stain;
    blood_clamp_colour = 0;
    // Puts the ring back at 0, which is why the tests can count on their first spawn taking drop 0
    // and the second drop 1.
    reset_blood_drops();
  }
  void TearDown() override {
    kept_.restore();
    blood_clamp_colour = 0;
  }

  // Gives the body carrying joint's sphere a squared speed of 16 (exact in binary)
  // and remembers 16 - change as the last one, so the bleeding sees exactly change.
  static void set_speed_change(int fighter, int joint, double change) {
    Player *p = get_player(fighter);
    // A change of 15 stores 1 as the last squared speed and a change of -15 stores 31; the new
    // value is 16 in both cases.
    p->joint_state[joint].speed_sq = 16 - change;
    // The body hangs on the geom transform in joint_geom, not on the sphere inside it, so it is
    // asked of the transform. A velocity of 4 along one axis gives the squared speed of 16.
    dBodySetLinearVel(dGeomGetBody(p->joint_geom[joint]), 4, 0, 0);
  }

  // Puts joint's sphere at offset from the centre of the body that carries it.
  static void move_sphere(int fighter, int joint, double x, double y, double z) {
    dGeomID transform = get_player(fighter)->joint_geom[joint];
    // With the rotation cleared, the offset in the body's frame is also the offset in world axes,
    // so a test can name the throw direction directly.
    dBodySetRotation(dGeomGetBody(transform), identity());
    // The position of the geom inside a transform is relative to the body, so this moves the
    // sphere and leaves the body where it is.
    dGeomSetPosition(dGeomTransformGetGeom(transform), x, y, z);
  }

  // The matrix is static so that the returned pointer stays valid after the call; it is set anew
  // each time.
  static const dReal *identity() {
    static dMatrix3 r;
    dRSetIdentity(r);
    return r;
  }

  static void expect_finite(const dReal *v, const char *what) {
    for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(v[i])) << what << " " << i;
  }

  HookTables kept_;
};

// ---- creation ----

TEST_F(BloodTest, WorldBuildsTwoHundredFiftySixParkedDrops) {
  // SetUp's reset has already parked the drops at its own places (y = k + 20, z = k + 2). Only a
  // fresh build shows where creation itself puts them: y = 10, z = i + 1.
  destroy_world();
  init_default_world();
  dMass box;
  // The reference for the inertia check below: a drop weighs 0.1 but turns like a box of side 1,
  // with I[0] = 0.1 / 12 x (1 + 1), about 0.0167, not like a sphere of its size.
  dMassSetBoxTotal(&box, 0.1f, 1, 1, 1);
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    const BloodDrop *d = get_blood_drop(i);
    ASSERT_NE(d->body, nullptr);
    EXPECT_FALSE(dBodyIsEnabled(d->body));
    EXPECT_FALSE(dGeomIsEnabled(d->geom));
    EXPECT_EQ(d->life, 0);
    EXPECT_EQ(dGeomGetClass(d->geom), dSphereClass);
    // The collision sphere is built at 0.1 for all drops. It is separate from d->radius, which
    // starts between 0.005 and 0.025.
    EXPECT_DOUBLE_EQ(dGeomSphereGetRadius(d->geom), 0.1f);
    EXPECT_EQ(dGeomGetSpace(d->geom), get_main_space());
    EXPECT_EQ(dGeomGetBody(d->geom), d->body);
    EXPECT_EQ(dGeomGetCategoryBits(d->geom), 64u);
    EXPECT_EQ(dGeomGetCollideBits(d->geom), 128u);
    dMass m;
    dBodyGetMass(d->body, &m);
    EXPECT_DOUBLE_EQ(m.mass, 0.1f);
    EXPECT_DOUBLE_EQ(m.I[0], box.I[0]);
    const dReal *pos = dBodyGetPosition(d->body);
    EXPECT_EQ(pos[0], 0);
    EXPECT_EQ(pos[1], 10);
    EXPECT_EQ(pos[2], i + 1);
    // The sine's absolute value keeps the size between 0.005 and 0.025. For i = 0 it is 0.005; for
    // i = 1, tan is 1.557 and its sine 0.9999, giving about 0.025. The argument is a float so that
    // the float overloads are used, since the check below wants the exact same bits.
    const float base = 0.005f + 0.01f * std::fabs(2.0f * std::sin(std::tan(static_cast<float>(i))));
    EXPECT_EQ(d->base_size, base) << i;
    EXPECT_EQ(d->radius, base) << i;

    const GeomInfo *info = static_cast<const GeomInfo *>(dGeomGetData(d->geom));
    ASSERT_NE(info, nullptr);
    // Body and geom share one GeomInfo, so the drop can be identified from either of them.
    EXPECT_EQ(dBodyGetData(d->body), info);
    EXPECT_EQ(info->kind, GEOM_BLOOD);
    EXPECT_EQ(info->drop, i);
    EXPECT_EQ(info->fighter, -1);
    EXPECT_EQ(info->owner, nullptr);
    EXPECT_DOUBLE_EQ(info->friction, 10000.0f);
    EXPECT_DOUBLE_EQ(info->bounce, 3.0f);
  }
  // Sizes taken in single precision: drop 0 is the smallest, drop 1 near the top.
  EXPECT_FLOAT_EQ(get_blood_drop(0)->base_size, 0.005f);
  // The expected value is worked out in double here, hence a tolerance instead of the exact match
  // used in the loop.
  EXPECT_NEAR(get_blood_drop(1)->base_size, 0.005 + 0.01 * 2 * std::sin(std::tan(1.0)), 1e-6);
  EXPECT_FLOAT_EQ(default_blood_colour[0], 0.65f);
  EXPECT_FLOAT_EQ(default_blood_colour[1], 0.02f);
  EXPECT_FLOAT_EQ(default_blood_colour[2], 0.14f);
}

TEST_F(BloodTest, DropFrictionFollowsTheWorldsGroundFriction) {
  // A copy, so that the shared default definition is not changed for later tests.
  WorldDef def = *get_default_world_def();
  def.ground_friction = 0.5f;
  destroy_world();
  init_world(&def);
  const GeomInfo *info = static_cast<const GeomInfo *>(dGeomGetData(get_blood_drop(7)->geom));
  EXPECT_DOUBLE_EQ(info->friction, 0.5);
}

TEST_F(BloodTest, DropsMeetOnlyTheGroundPlanes) {
  // By the collision words: against every other geom of the main space.
  const dGeomID drop_geom = get_blood_drop(0)->geom;
  // ODE pairs two geoms when the category of either one meets the collide word of the other, so
  // both words of the drop have to be checked against each geom.
  const unsigned long cat = dGeomGetCategoryBits(drop_geom), mask = dGeomGetCollideBits(drop_geom);
  dSpaceID space = get_main_space();
  for (int i = 0; i < dSpaceGetNumGeoms(space); i++) {
    dGeomID g = dSpaceGetGeom(space, i);
    const GeomInfo *info = static_cast<const GeomInfo *>(dGeomGetData(g));
    // Geoms without a GeomInfo are still tested; only other drops are passed over. Those could not
    // meet this one anyway, as category 64 and collide word 128 share no bit.
    if (info && info->kind == GEOM_BLOOD) continue;
    const bool meets = (cat & dGeomGetCollideBits(g)) || (mask & dGeomGetCategoryBits(g));
    EXPECT_EQ(meets, g == ground_geom) << i;
  }

  // And in the space itself: a drop on the floor inside a foot reaches only the ground,
  // also once the foot is a dismembered part.
  Player *p = get_player(0);
  const dReal *foot = dBodyGetPosition(p->body[BODY_R_FOOT]);
  // At a height of 0.05 the collision sphere of radius 0.1 reaches down to -0.05, so it crosses
  // the floor while sitting at the foot's x and y.
  spawn_blood_drop_at(0, BODY_R_FOOT, nullptr, foot[0], foot[1], 0.05);
  const uint64_t built_mask = dGeomGetCollideBits(p->geom[BODY_R_FOOT]);
  // The foot's collide word is tried first as built and then as MASK_DETACHED, because a part's
  // word alone could be enough to make it pair with the drop.
  for (uint64_t foot_mask : {built_mask, uint64_t{MASK_DETACHED}}) {
    dGeomSetCollideBits(p->geom[BODY_R_FOOT], foot_mask);
    std::vector<dGeomID> met;
    struct Ctx {
      dGeomID drop;
      std::vector<dGeomID> *met;
    } ctx{drop_geom, &met};
    // ODE takes a plain function pointer, so the lambda captures nothing and gets its state
    // through the data pointer. The drop may come as either geom of a pair, so both places are
    // checked.
    dSpaceCollide(space, &ctx, [](void *data, dGeomID a, dGeomID b) {
      Ctx *c = static_cast<Ctx *>(data);
      if (a == c->drop) c->met->push_back(b);
      if (b == c->drop) c->met->push_back(a);
    });
    // Exactly one partner is wanted: a second entry would mean the foot, or some other geom, had
    // started to meet the drop.
    ASSERT_EQ(met.size(), 1u) << foot_mask;
    EXPECT_EQ(met[0], ground_geom);
  }
}

TEST_F(BloodTest, RebuildingAThousandWorldsLeavesNothingBehind) {
  // The baseline is taken with no world standing, so that it matches the state at the end of each
  // round of the loop.
  destroy_world();
  EXPECT_EQ(get_blood_drop(0)->body, nullptr);
  const AllocStats before = *mem_stats(ALLOC_ODE);
  const double pos[3] = {1, 1, 1}, dir[3] = {0, 0, 1};
  for (int i = 0; i < 1000; i++) {
    init_default_world();
    spawn_blood_drop(0, 21, pos, dir, 4, 1);
    spawn_blood_drop_at(1, 22, nullptr, 1, 2, 3);
    destroy_world();
  }
  const AllocStats after = *mem_stats(ALLOC_ODE);
  EXPECT_EQ(after.bytes, before.bytes);
  // The counters already hold earlier work, so only their growth is compared: everything allocated
  // during the thousand rounds must have been freed in them.
  EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
  EXPECT_EQ(get_blood_drop(255)->geom, nullptr);
  // Without a world nothing is thrown and nothing breaks.
  spawn_blood_drop(0, 21, pos, dir, 4, 1);
  bleed(0, 0);
  apply_blood_drag();
  age_blood_drops();
  reset_blood_drops();
  blood_drop_landed(0, 1.0);
  EXPECT_EQ(hook_log.stain_calls, 0);
  init_default_world();
  EXPECT_NE(get_blood_drop(255)->body, nullptr);
}

// Covers what a running match does with drops. Counting allocations, not bytes, also catches
// memory that is taken and given back within a call.
TEST_F(BloodTest, NothingIsAllocatedAfterTheWorldIsBuilt) {
  const AllocStats ode = *mem_stats(ALLOC_ODE);
  const AllocStats general = *mem_stats(ALLOC_GENERAL);
  const double pos[3] = {1, 1, 1}, dir[3] = {0, 0.6, 0.8};
  // The two spawns per round make 1200 drops, more than four times round the ring of 256, so
  // reusing a live drop is covered as well.
  for (int i = 0; i < 600; i++) {
    spawn_blood_drop(i % 2, 21 + i % 20, pos, dir, 4, 1);
    spawn_blood_drop_at(0, 21, nullptr, 1, 1, 1);
    set_speed_change(0, i % 20, 15);
    bleed(0, i % 20);
    apply_blood_drag();
    blood_drop_landed(i % NUM_BLOOD_DROPS, 2.0);
    age_blood_drops();
  }
  disable_blood_drops();
  enable_live_blood_drops();
  reset_blood_drops();
  EXPECT_EQ(mem_stats(ALLOC_ODE)->allocations, ode.allocations);
  EXPECT_EQ(mem_stats(ALLOC_GENERAL)->allocations, general.allocations);
}

// A wound at the edge of the world: its drop starts inside the bound, moving no
// faster than the bound lets anything move, and a wound that is no number leaves
// the drop where it was parked.
TEST_F(BloodTest, ADropSpawnedAtTheEdgeOfTheWorldStartsInsideTheBound) {
  // The direction has length 1 (0.36 + 0.64), so the requested speed is 1e9 as given and the x
  // share of the result should be 0.6.
  const double edge[3] = {MAX_ENV_COORD, -MAX_ENV_COORD, MAX_ENV_COORD}, dir[3] = {0.6, 0, 0.8};
  spawn_blood_drop(0, 21, edge, dir, 1e9, 1);
  const BloodDrop *d = get_blood_drop(0);
  const dReal *p = dBodyGetPosition(d->body);
  const dReal *v = dBodyGetLinearVel(d->body);
  // A spawn adds the drop's base size to every axis, which would push x and z past the edge here,
  // so the bound has to hold after that offset.
  for (int k = 0; k < 3; k++) EXPECT_LE(std::fabs(p[k]), MAX_ENV_COORD) << k;
  EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), MAX_LINEAR_SPEED, 1e-6);
  // The velocity is shortened as a whole and keeps its direction. Cutting each axis by itself
  // would have made this ratio 1 instead of 0.6.
  EXPECT_NEAR(v[0] / MAX_LINEAR_SPEED, 0.6, 1e-12);

  // Positions, unlike speeds, are held axis by axis: x and z are cut to the bound while the 0.5 in
  // y comes through untouched.
  spawn_blood_drop_at(1, 22, nullptr, 2 * MAX_ENV_COORD, 0.5, -3 * MAX_ENV_COORD);
  p = dBodyGetPosition(get_blood_drop(1)->body);
  EXPECT_EQ(p[0], MAX_ENV_COORD);
  EXPECT_EQ(p[1], 0.5);
  EXPECT_EQ(p[2], -MAX_ENV_COORD);

  // The pointer leads into the body itself, so the numbers are copied before the spawn; the
  // comparison afterwards reads the current position through the same pointer. Drop 2 is next in
  // the ring after the two spawns above.
  const dReal *parked = dBodyGetPosition(get_blood_drop(2)->body);
  const double before[3] = {parked[0], parked[1], parked[2]};
  const double nan_pos[3] = {NAN, 0, 1};
  spawn_blood_drop(0, 21, nan_pos, dir, 4, 1);
  for (int k = 0; k < 3; k++) EXPECT_EQ(parked[k], before[k]) << k;
}

// ---- the ring and spawning ----

TEST_F(BloodTest, TheTwoHundredFiftySeventhSpawnReusesDropZero) {
  const double pos[3] = {0, 0, 1}, dir[3] = {1, 0, 0};
  // These take drops 0 to 254 and leave the ring pointing at the last one, still unused.
  for (int i = 0; i < 255; i++) spawn_blood_drop(0, 21, pos, dir, 4, 1);
  EXPECT_EQ(blood_ring_index, 255);
  EXPECT_EQ(get_blood_drop(255)->life, 0);
  spawn_blood_drop(0, 21, pos, dir, 4, 1);  // the 256th takes the last drop
  EXPECT_EQ(get_blood_drop(255)->life, BLOOD_DROP_LIFE);
  EXPECT_EQ(blood_ring_index, 0);

  // Drop 0 already had a full life from the first round. Lowering it to 7 makes the refill visible
  // and shows that a drop still alive is taken over.
  get_blood_drop(0)->life = 7;
  const double other[3] = {5, 6, 7};
  spawn_blood_drop(1, 30, other, dir, 4, 1);  // the 257th
  const BloodDrop *d = get_blood_drop(0);
  EXPECT_EQ(d->life, BLOOD_DROP_LIFE);
  EXPECT_EQ(d->owner, 1);
  EXPECT_EQ(d->part, 30);
  EXPECT_DOUBLE_EQ(dBodyGetPosition(d->body)[0], 5.0 + d->base_size);
  EXPECT_EQ(get_blood_drop(1)->owner, 0);
  EXPECT_EQ(blood_ring_index, 1);
}

TEST_F(BloodTest, SpawnThrowsFromTheOffsetPointAlongTheDirection) {
  get_player(1)->customs.blood_colour = 71;  // crimson, red above 1
  BloodDrop *d = get_blood_drop(0);
  // Spin left over from an earlier flight, which the spawn has to clear; the last check looks for
  // it.
  dBodySetAngularVel(d->body, 3, 3, 3);
  const double pos[3] = {1, 2, 3}, dir[3] = {0, 0.6, 0.8};
  spawn_blood_drop(1, 25, pos, dir, 5, 1);
  EXPECT_TRUE(dBodyIsEnabled(d->body));
  EXPECT_TRUE(dGeomIsEnabled(d->geom));
  EXPECT_EQ(d->life, BLOOD_DROP_LIFE);
  EXPECT_EQ(d->owner, 1);
  EXPECT_EQ(d->part, 25);
  EXPECT_EQ(d->colour_index, 71);
  EXPECT_FLOAT_EQ(d->colour[0], 1.39f);
  EXPECT_FLOAT_EQ(d->colour[1], 0);
  const dReal *p = dBodyGetPosition(d->body);
  // The offset is the drop's base size on every axis, whatever the direction of the throw, and not
  // its radius.
  EXPECT_DOUBLE_EQ(p[0], 1.0 + d->base_size);
  EXPECT_DOUBLE_EQ(p[1], 2.0 + d->base_size);
  EXPECT_DOUBLE_EQ(p[2], 3.0 + d->base_size);
  const dReal *v = dBodyGetLinearVel(d->body);
  EXPECT_DOUBLE_EQ(v[0], 0);
  EXPECT_DOUBLE_EQ(v[1], 3);
  EXPECT_DOUBLE_EQ(v[2], 4);
  EXPECT_EQ(dBodyGetAngularVel(d->body)[0], 0);
}

// Not a plain clamp: a radius below 0.01 is raised to 0.01, one up to 0.05 is kept, and one above
// 0.05 falls to 0.03, so a slightly larger request can give a smaller drop.
TEST_F(BloodTest, RadiusIsHeldBetweenOneAndThreeHundredths) {
  // Drop 0 has base size 0.005, so size s asks for a radius of 0.005 s.
  struct Case {
    double size;
    float radius;
  } cases[] = {
      {0, 0.01f},         // nothing: the smallest drop
      {1, 0.01f},         // 0.005
      {2, 0.01f},         // 0.01, the lower limit itself
      {6, 0.03f},         // 0.03 as asked
      {10, 0.005f * 10},  // 0.05, the upper limit itself, stays
      {10.02, 0.03f},     // 0.0501: above the limit, cut back to 0.03
      {12, 0.03f},        // 0.06
  };
  for (const Case &c : cases) {
    reset_blood_drops();
    const double pos[3] = {0, 0, 1}, dir[3] = {0, 0, 1};
    spawn_blood_drop(0, 21, pos, dir, 4, c.size);
    EXPECT_FLOAT_EQ(get_blood_drop(0)->radius, c.radius) << c.size;
  }
}

TEST_F(BloodTest, BloodRowOutsideTheTableUsesTheDefaultColour) {
  struct Case {
    int row, expected;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {129, 129}, {130, 0}, {100000, 0}};
  for (const Case &c : cases) {
    reset_blood_drops();
    get_player(0)->customs.blood_colour = c.row;
    const double pos[3] = {0, 0, 1}, dir[3] = {0, 0, 1};
    spawn_blood_drop(0, 21, pos, dir, 4, 1);
    // Drop 0 is thrown and drop 1 is placed, since both ways of spawning must fall back to row 0
    // alike.
    spawn_blood_drop_at(0, 21, nullptr, 0, 0, 1);
    for (int i = 0; i < 2; i++) {
      const BloodDrop *d = get_blood_drop(i);
      EXPECT_EQ(d->colour_index, c.expected) << c.row;
      EXPECT_EQ(d->colour[0], colour_table[c.expected].rgba[0]) << c.row;
    }
  }
}

TEST_F(BloodTest, PlacedDropRestsAtThePointWithItsOwnersColour) {
  get_player(0)->customs.blood_colour = 2;  // red
  BloodDrop *d = get_blood_drop(0);
  // Without this the red found below could have been there already.
  ASSERT_EQ(d->colour[0], 0);  // a fresh drop is black
  const float radius = d->radius;
  // Neither this old velocity nor the one handed to the call may show in the result: a placed drop
  // starts at rest.
  dBodySetLinearVel(d->body, 9, 9, 9);
  const double vel[3] = {-1, 2, -3};
  spawn_blood_drop_at(0, 33, vel, 0.5, 1.5, 2.5);
  EXPECT_EQ(d->life, BLOOD_DROP_LIFE);
  EXPECT_EQ(d->part, 33);
  EXPECT_EQ(d->radius, radius);
  EXPECT_EQ(d->colour_index, 2);
  EXPECT_EQ(d->colour[0], 1.0f);
  EXPECT_EQ(d->colour[1], 0.0f);
  EXPECT_TRUE(dBodyIsEnabled(d->body));
  EXPECT_TRUE(dGeomIsEnabled(d->geom));
  const dReal *p = dBodyGetPosition(d->body);
  // Exact, because a placed drop gets no base size offset, unlike a thrown one.
  EXPECT_EQ(p[0], 0.5);
  EXPECT_EQ(p[1], 1.5);
  EXPECT_EQ(p[2], 2.5);
  const dReal *v = dBodyGetLinearVel(d->body);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[2], 0);
}

TEST_F(BloodTest, UnbuiltFighterThrowsNothing) {
  const double pos[3] = {0, 0, 1}, dir[3] = {0, 0, 1};
  for (int fighter : {-1, 4, 99}) {
    spawn_blood_drop(fighter, 21, pos, dir, 4, 1);
    spawn_blood_drop_at(fighter, 21, nullptr, 0, 0, 1);
    bleed(fighter, 0);
  }
  bleed(0, -1);
  bleed(0, NUM_JOINTS);
  // A refused call must not use up a place in the ring either.
  EXPECT_EQ(blood_ring_index, 0);
  EXPECT_EQ(get_blood_drop(0)->life, 0);
}

// ---- bleeding ----

TEST_F(BloodTest, ChangeOfSquaredSpeedDecidesTheDrops) {
  struct Case {
    double change;
    int drops;
  } cases[] = {
      {0, 0},  // steady: no blood
      {0.5, 1}, {5, 1}, {10, 1}, {10.5, 2}, {15, 2}, {25, 2},
      {-15, 2},  // slowing down bleeds as much as speeding up
  };
  // The number of drops goes by the size of the change, whatever its sign: none at 0, one up to
  // and including 10, two above 10.
  const int joint = JOINT_NECK;
  for (const Case &c : cases) {
    reset_blood_drops();
    Player *p = get_player(0);
    p->joint_state[joint].bleed = 30;
    set_speed_change(0, joint, c.change);
    bleed(0, joint);
    EXPECT_EQ(blood_ring_index, c.drops) << c.change;
    // The bleed counter goes down by one per call even when no drop was thrown, as in the case
    // with change 0.
    EXPECT_FLOAT_EQ(p->joint_state[joint].bleed, 29) << c.change;
    // The present squared speed is stored as the last one, so calling again at the same speed
    // would see no change.
    EXPECT_EQ(p->joint_state[joint].speed_sq, 16) << c.change;
  }
}

TEST_F(BloodTest, DropsLeaveFromTheSphereAwayFromItsBody) {
  const int joint = JOINT_NECK;
  Player *p = get_player(0);
  get_player(0)->customs.blood_colour = 5;
  set_speed_change(0, joint, 30);  // above 20: counted as 20
  dVector3 c;
  dMatrix3 unused;
  transformed_geom_pose(p->joint_geom[joint], c, unused);
  // The neck's sphere is carried by the head, so the blood flies from the head's centre outward
  // through the joint.
  const dReal *b = dBodyGetPosition(p->body[BODY_HEAD]);
  dReal dir[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
  vec3_normalize(dir);
  bleed(0, joint);

  // The size is 1 - dir z plus 0.05 for each unit of change. With the change counted as 20, the
  // first drop adds 0.05 x 20 = 1.0 and the second 0.05 x (20 - 10) = 0.5. The height term is 0
  // for a sphere straight above its body, 1 beside it and 2 below it.
  const double sizes[2] = {1 - dir[2] + 1.0f, 1 - dir[2] + 0.05f * 10};
  const double speeds[2] = {4, 5};
  for (int i = 0; i < 2; i++) {
    const BloodDrop *d = get_blood_drop(i);
    EXPECT_EQ(d->part, 21 + joint);
    EXPECT_EQ(d->owner, 0);
    EXPECT_EQ(d->colour_index, 5);
    float radius = static_cast<float>(d->base_size * sizes[i]);
    // The same limits as in RadiusIsHeldBetweenOneAndThreeHundredths, repeated here because the
    // neck's direction decides which of them applies.
    radius = radius < 0.01f ? 0.01f : radius > 0.05f ? 0.03f : radius;
    EXPECT_FLOAT_EQ(d->radius, radius) << i;
    const dReal *pos = dBodyGetPosition(d->body);
    const dReal *v = dBodyGetLinearVel(d->body);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(pos[k], c[k] + d->base_size, 1e-12) << i;
      EXPECT_NEAR(v[k], dir[k] * speeds[i], 1e-12) << i;
    }
  }
}

TEST_F(BloodTest, JointStraightAboveItsBodyThrowsOneSmallDrop) {
  // Straight up makes 1 - dir z zero, so the size comes from the change alone: 0.05 x 0.5 = 0.025.
  move_sphere(0, JOINT_NECK, 0, 0, 0.1);
  set_speed_change(0, JOINT_NECK, 0.5);
  bleed(0, JOINT_NECK);
  EXPECT_EQ(blood_ring_index, 1);
  const BloodDrop *d = get_blood_drop(0);
  EXPECT_FLOAT_EQ(d->radius, 0.01f);  // 0.005 x 0.025, raised to the smallest drop
  const dReal *v = dBodyGetLinearVel(d->body);
  EXPECT_NEAR(v[2], 4, 1e-12);
  EXPECT_NEAR(v[0], 0, 1e-12);
}

TEST_F(BloodTest, SphereOnItsBodysCentreThrowsNoDrop) {
  // Sphere and body centre coincide, so the throw direction has length zero and cannot be
  // normalised.
  move_sphere(0, JOINT_NECK, 0, 0, 0);
  Player *p = get_player(0);
  p->joint_state[JOINT_NECK].bleed = 30;
  set_speed_change(0, JOINT_NECK, 15);
  bleed(0, JOINT_NECK);
  EXPECT_EQ(blood_ring_index, 0);
  EXPECT_EQ(get_blood_drop(0)->life, 0);
  // Only the throw is left out: the counter and the stored speed move on as in any other call.
  EXPECT_FLOAT_EQ(p->joint_state[JOINT_NECK].bleed, 29);
  EXPECT_EQ(p->joint_state[JOINT_NECK].speed_sq, 16);
  // These are the two drops that a change of 15 would have thrown; a division by the zero length
  // would show here as NaN.
  for (int i = 0; i < 2; i++) {
    expect_finite(dBodyGetPosition(get_blood_drop(i)->body), "position");
    expect_finite(dBodyGetLinearVel(get_blood_drop(i)->body), "velocity");
  }
}

// ---- drag, enabling and ageing ----

TEST_F(BloodTest, DragSlowsLiveDropsOnly) {
  const double pos[3] = {0, 0, 1}, dir[3] = {1, 0, 0};
  spawn_blood_drop(0, 21, pos, dir, 10, 1);
  BloodDrop *live = get_blood_drop(0);
  // The expected torques hold the cubes 8 and 27 of these rates. Their signs differ, so the test
  // also shows that drag works against the spin on each axis.
  dBodySetAngularVel(live->body, 2, -3, 0);
  BloodDrop *free_drop = get_blood_drop(1);
  // This drop moves but has no life, so drag must pass it by.
  dBodySetLinearVel(free_drop->body, 10, 0, 0);
  apply_blood_drag();
  // Drag only adds to the force and torque that the body gathers for the next step. No step is
  // run, so the sums can be read directly.
  const dReal *f = dBodyGetForce(live->body);
  const dReal *t = dBodyGetTorque(live->body);
  EXPECT_NEAR(f[0], -0.1 * 10 * 0.001, 1e-9);
  EXPECT_EQ(f[1], 0);
  EXPECT_NEAR(t[0], -0.1 * 8 * 0.00001, 1e-10);
  EXPECT_NEAR(t[1], 0.1 * 27 * 0.00001, 1e-10);
  EXPECT_EQ(dBodyGetForce(free_drop->body)[0], 0);
}

TEST_F(BloodTest, PreviewSwitchesDropsOffAndOnlyLiveOnesBack) {
  const double pos[3] = {0, 0, 1}, dir[3] = {1, 0, 0};
  spawn_blood_drop(0, 21, pos, dir, 4, 1);
  spawn_blood_drop(0, 21, pos, dir, 4, 1);
  // Shows that switching back on goes by life and not by what was enabled before the preview.
  dBodyEnable(get_blood_drop(5)->body);  // enabled but free
  disable_blood_drops();
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    EXPECT_FALSE(dBodyIsEnabled(get_blood_drop(i)->body)) << i;
    EXPECT_FALSE(dGeomIsEnabled(get_blood_drop(i)->geom)) << i;
  }
  enable_live_blood_drops();
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    EXPECT_EQ(dBodyIsEnabled(get_blood_drop(i)->body) != 0, i < 2) << i;
    EXPECT_EQ(dGeomIsEnabled(get_blood_drop(i)->geom) != 0, i < 2) << i;
  }
}

namespace {

// The drops a pass over the main space hands to the collision callback.
std::vector<int> drops_in_collision_pass() {
  std::vector<int> drops;
  dSpaceCollide(get_main_space(), &drops, [](void *data, dGeomID a, dGeomID b) {
    // A drop can come as either geom of a pair, and once for every geom it meets, so the list may
    // name the same drop more than once.
    for (dGeomID g : {a, b}) {
      const GeomInfo *info = static_cast<const GeomInfo *>(dGeomGetData(g));
      if (info && info->kind == GEOM_BLOOD) static_cast<std::vector<int> *>(data)->push_back(info->drop);
    }
  });
  return drops;
}

}  // namespace

// A world rebuilt for a new game comes after the reset that parks the last world's
// drops: its own drops must start parked too, out of every collision pass, and a
// thrown drop must take part until it is spent.
TEST_F(BloodTest, OnlyThrownDropsTakePartInTheCollisionPassAfterARebuild) {
  const double low[3] = {0, 0, 0.05}, down[3] = {0, 0, -1};
  spawn_blood_drop(0, 21, low, down, 1, 1);
  // Resetting the old world's drops does nothing for the ones created next, so the order reset,
  // destroy, build is what puts the new drops' own starting state to the test.
  reset_blood_drops();
  destroy_world();
  init_default_world();
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    EXPECT_FALSE(dBodyIsEnabled(get_blood_drop(i)->body)) << i;
    EXPECT_FALSE(dGeomIsEnabled(get_blood_drop(i)->geom)) << i;
  }
  EXPECT_TRUE(drops_in_collision_pass().empty());

  spawn_blood_drop(0, 21, low, down, 1, 1);
  const std::vector<int> thrown = drops_in_collision_pass();
  ASSERT_FALSE(thrown.empty());
  // The list may repeat drop 0, so the check is that nothing else is in it, not that it has one
  // entry.
  for (int drop : thrown) EXPECT_EQ(drop, 0);

  get_blood_drop(0)->life = 0;
  age_blood_drops();
  EXPECT_TRUE(drops_in_collision_pass().empty());
}

TEST_F(BloodTest, AgeingCountsDownAndSwitchesOffSpentDrops) {
  const double pos[3] = {0, 0, 1}, dir[3] = {1, 0, 0};
  spawn_blood_drop(0, 21, pos, dir, 4, 1);
  spawn_blood_drop(0, 21, pos, dir, 4, 1);
  // The first pass takes this life from 1 to 0 and leaves the drop enabled; only the next pass
  // finds it spent and switches it off.
  get_blood_drop(1)->life = 1;
  age_blood_drops();
  EXPECT_EQ(get_blood_drop(0)->life, BLOOD_DROP_LIFE - 1);
  EXPECT_EQ(get_blood_drop(1)->life, 0);
  EXPECT_TRUE(dBodyIsEnabled(get_blood_drop(1)->body));
  age_blood_drops();
  EXPECT_EQ(get_blood_drop(1)->life, 0);
  EXPECT_FALSE(dBodyIsEnabled(get_blood_drop(1)->body));
  EXPECT_FALSE(dGeomIsEnabled(get_blood_drop(1)->geom));
  // A disabled drop keeps its life.
  dBodyDisable(get_blood_drop(0)->body);
  age_blood_drops();
  EXPECT_EQ(get_blood_drop(0)->life, BLOOD_DROP_LIFE - 2);
}

TEST_F(BloodTest, ResetParksEveryDropAndClearsTheBookkeeping) {
  get_player(0)->customs.blood_colour = 9;
  const double pos[3] = {0, 0, 1}, dir[3] = {1, 0, 0};
  for (int i = 0; i < 10; i++) spawn_blood_drop(0, 21, pos, dir, 4, 1);
  blood_drop_landed(3, 4.0);
  // Makes sure there is something to clear, or the zeros after the reset would prove nothing.
  ASSERT_GT(get_blood_amount(), 0);
  reset_blood_drops();
  EXPECT_EQ(get_blood_amount(), 0);
  EXPECT_EQ(get_blood_hit_count(), 0);
  EXPECT_EQ(blood_ring_index, 0);
  for (int k = 0; k < NUM_BLOOD_DROPS; k++) {
    const BloodDrop *d = get_blood_drop(k);
    EXPECT_EQ(d->life, 0);
    EXPECT_EQ(d->colour_index, 0);
    EXPECT_EQ(d->part, 0);
    EXPECT_FALSE(dBodyIsEnabled(d->body));
    EXPECT_FALSE(dGeomIsEnabled(d->geom));
    const dReal *p = dBodyGetPosition(d->body);
    EXPECT_EQ(p[0], 0);
    // Each drop gets a parking place of its own, one step further along y and z than the drop
    // before it.
    EXPECT_EQ(p[1], k + 20);
    EXPECT_EQ(p[2], k + 2);
  }
}

// ---- landing ----

TEST_F(BloodTest, LandingCountsCachesAndStains) {
  get_game_state()->match_frame = 321;
  get_player(1)->customs.blood_colour = 71;
  const double pos[3] = {1, 2, 0.3}, dir[3] = {0, 0, -1};
  reset_blood_drops();
  spawn_blood_drop(1, 21, pos, dir, 4, 1);
  // A second drop, so that the landing is reported for index 1, which a cleared log could not show
  // by chance.
  spawn_blood_drop(1, 21, pos, dir, 4, 1);
  const BloodDrop *d = get_blood_drop(1);
  set_blood_amount(2.0);
  blood_drop_landed(1, 9.0);
  EXPECT_EQ(get_blood_hit_count(), 1);
  // A landing adds radius x 9.0 x 100 to what was there. Drop 1's radius is about 0.025, so the
  // amount goes from 2 to about 24.5.
  EXPECT_DOUBLE_EQ(get_blood_amount(), 2.0 + d->radius * 9.0 * 100);
  EXPECT_EQ(hook_log.cache_calls, 1);
  EXPECT_EQ(hook_log.cache_frame, 321);
  EXPECT_EQ(hook_log.cache_drop, 1);
  EXPECT_EQ(hook_log.cache_random[15], 15.5f);
  ASSERT_EQ(hook_log.stain_calls, 1);
  EXPECT_EQ(hook_log.stain_random[3], 3.5f);
  EXPECT_EQ(hook_log.stain_radius, d->radius);
  EXPECT_FLOAT_EQ(hook_log.stain_pos[0], 1 + d->base_size);
  EXPECT_FLOAT_EQ(hook_log.stain_vel[2], -4);
  EXPECT_FLOAT_EQ(hook_log.stain_colour[0], 1.39f);  // unclamped without shaders

  set_blood_amount(5.0);
  // Setting the amount also starts the hit count afresh.
  EXPECT_EQ(get_blood_hit_count(), 0);
  EXPECT_EQ(get_blood_amount(), 5.0);
}

// Whether a stain is drawn (not while the window is minimised) is the renderer's
// (tests/render/test_facade): the landing itself is always counted and cached, and
// the stain handed on has the shape the cache kept.
TEST_F(BloodTest, LandingIsCountedAndCachedAndItsStainHandedOnWithTheCachedShape) {
  const double pos[3] = {1, 2, 0.3}, dir[3] = {0, 0, -1};
  spawn_blood_drop(0, 21, pos, dir, 4, 1);
  blood_drop_landed(0, 1.0);
  EXPECT_EQ(get_blood_hit_count(), 1);
  EXPECT_GT(get_blood_amount(), 0);
  // The shape is drawn once per landing and then given to both hooks; drawing it a second time
  // would make the cached stain differ from the one handed on.
  EXPECT_EQ(hook_log.random_calls, 1);
  EXPECT_EQ(hook_log.cache_calls, 1);
  ASSERT_EQ(hook_log.stain_calls, 1);
  EXPECT_EQ(memcmp(hook_log.stain_random, hook_log.cache_random, sizeof hook_log.cache_random), 0);
}

TEST_F(BloodTest, StainColourByRowAndShaderOption) {
  // Unlike the built-in default, so a stain in these numbers can only have come from the default
  // set here.
  const float own_default[3] = {0.2f, 0.3f, 0.4f};
  set_default_blood_colour(own_default);
  struct Case {
    int row, clamp;
    float r, g, b;
  } cases[] = {
      {0, 0, 0.2f, 0.3f, 0.4f},    // no custom colour: the default
      {0, 1, 0.2f, 0.3f, 0.4f},
      {92, 0, 1.4f, 0.2f, 0.0f},   // msg_player as it stands
      {92, 1, 1.0f, 0.2f, 0.0f},   // clamped for the shader renderer
      {500, 1, 0.2f, 0.3f, 0.4f},  // not a row: the default
  };
  const double pos[3] = {1, 2, 0.3}, dir[3] = {0, 0, -1};
  for (const Case &c : cases) {
    reset_blood_drops();
    hook_log = {};
    get_player(0)->customs.blood_colour = c.row;
    blood_clamp_colour = c.clamp;
    spawn_blood_drop(0, 21, pos, dir, 4, 1);
    blood_drop_landed(0, 1.0);
    ASSERT_EQ(hook_log.stain_calls, 1);
    EXPECT_FLOAT_EQ(hook_log.stain_colour[0], c.r) << c.row << " " << c.clamp;
    EXPECT_FLOAT_EQ(hook_log.stain_colour[1], c.g) << c.row << " " << c.clamp;
    EXPECT_FLOAT_EQ(hook_log.stain_colour[2], c.b) << c.row << " " << c.clamp;
  }

  // Drops given a colour of their own while the owner has none: the shader renderer
  // reads the owner's row again, which means the default colour.
  get_player(0)->customs.blood_colour = 0;
  for (int clamp : {0, 1}) {
    reset_blood_drops();
    hook_log = {};
    blood_clamp_colour = clamp;
    spawn_blood_drop(0, 21, pos, dir, 4, 1);
    // Comes after the spawn, because a spawn gives the drop its owner's colour and would overwrite
    // this one.
    set_blood_custom_colour(71);
    blood_drop_landed(0, 1.0);
    ASSERT_EQ(hook_log.stain_calls, 1);
    // With the clamp on, the owner's row 0 gives the default red of 0.2; with it off, the drop's
    // own 1.39 is passed on as it is.
    EXPECT_FLOAT_EQ(hook_log.stain_colour[0], clamp ? 0.2f : 1.39f) << clamp;
  }
}

TEST_F(BloodTest, LandingWithoutHooksStillCounts) {
  // Empties the whole table, so the landing has to do its counting with no hook to call.
  sim_events = SimEvents{};
  const double pos[3] = {1, 2, 0.3}, dir[3] = {0, 0, -1};
  spawn_blood_drop(0, 21, pos, dir, 4, 1);
  blood_drop_landed(0, 1.0);
  EXPECT_EQ(get_blood_hit_count(), 1);
}

TEST_F(BloodTest, LandingOfAnUnknownDropIsIgnored) {
  for (int drop : {-1, NUM_BLOOD_DROPS, 100000}) blood_drop_landed(drop, 1.0);
  // Of the four landings only this one counts, which pins the upper end of the range at
  // NUM_BLOOD_DROPS - 1.
  blood_drop_landed(NUM_BLOOD_DROPS - 1, 1.0);  // the last drop exists
  EXPECT_EQ(get_blood_hit_count(), 1);
  EXPECT_EQ(hook_log.cache_calls, 1);
  EXPECT_EQ(hook_log.cache_drop, NUM_BLOOD_DROPS - 1);
  EXPECT_EQ(get_blood_drop(-1), nullptr);
  EXPECT_EQ(get_blood_drop(NUM_BLOOD_DROPS), nullptr);
}

TEST_F(BloodTest, CustomColourGoesToEveryDrop) {
  struct Case {
    int value, row;
  } cases[] = {{71, 71}, {0, 0}, {130, 0}, {-5, 0}};
  for (const Case &c : cases) {
    set_blood_custom_colour(c.value);
    // The first, a middle and the last drop stand for the whole ring. None of them has been
    // thrown, so the colour reaches parked drops too.
    for (int i : {0, 128, 255}) {
      EXPECT_EQ(get_blood_drop(i)->colour_index, c.row) << c.value;
      EXPECT_EQ(get_blood_drop(i)->colour[0], colour_table[c.row].rgba[0]) << c.value;
    }
  }
}

// ---- the colour table the drops read ----

TEST(ColourTable, RowsAndLookups) {
  EXPECT_STREQ(colour_table[0].name, "none");
  EXPECT_STREQ(colour_table[20].name, "blood");
  EXPECT_STREQ(colour_table[129].name, "crusher");
  EXPECT_FLOAT_EQ(colour_table[129].rgba[0], 0.2078f);
  for (const ColourRow &row : colour_table) EXPECT_EQ(row.rgba[3], 0.0f) << row.name;
  float rgb[3];
  // Row 92 has a red of 1.4, which this lookup cuts to 1. The plain get_colour_rgb below leaves
  // values above 1 alone.
  get_colour_rgb_clamped(92, rgb);  // msg_player
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_FLOAT_EQ(rgb[1], 0.2f);
  EXPECT_EQ(rgb[2], 0.0f);
  get_colour_rgb(35, rgb);  // noxious
  EXPECT_FLOAT_EQ(rgb[0], 1.5f);
  struct Case {
    int n, row;
  } cases[] = {{-1, 0}, {0, 0}, {129, 129}, {130, 0}};
  // Compares addresses, not colours: the lookup has to return the table's own row, and row 0 for a
  // number outside 0 to 129.
  for (const Case &c : cases) EXPECT_EQ(get_colour(c.n), colour_table[c.row].rgba) << c.n;
}
