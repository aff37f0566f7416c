// The particle layer on its own: each action on one to three particles placed by
// hand against values worked out on paper, the domains, the source with its
// fractional count and starting ages, killing with the last particle taking the
// freed place, the 10000 cap and the read-back. Randomness is seeded with srand48.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "particles/particles.h"

using particles::Context;
using particles::Domain;
using particles::Particle;
using particles::Vec3;

namespace {

// Each test starts with the same seed and one empty, current group of the largest size. Source
// settings persist between calls, so a size or colour set before place() also applies to the
// particles it adds. Tests that need another capacity or a fresh particle set per case build their
// own Context.
class ParticlesTest : public testing::Test {
 protected:
  void SetUp() override {
    srand48(1);
    ASSERT_EQ(ctx.gen_particle_groups(1, particles::MAX_GROUP_SIZE), 0);
    ASSERT_TRUE(ctx.current_group(0));
  }

  // Appends one particle at p with velocity v (a source of exactly one per step).
  void place(Vec3 p, Vec3 v = {0, 0, 0}) {
    // At step 1 a rate of 1 has a fraction of 0, which can't exceed the source's draw, so exactly
    // one particle is born. At the test's own step, say 0.5, the birth would depend on chance.
    ctx.time_step(1.0f);
    ctx.source_velocity(v);
    ctx.source(1.0f, Domain::point(p));
    // Puts the test's step back, because the actions that follow scale with it.
    ctx.time_step(dt);
  }
  // Records the step as well as setting it. A step set directly on ctx would be overwritten by the
  // next place().
  void set_dt(float step) {
    dt = step;
    ctx.time_step(step);
  }
  // Takes an array index, not a lasting identity: after a kill the same index may hold another
  // particle. The index is not checked against the live count.
  const Particle &at(int i) const { return ctx.particle_pointer()[i]; }

  Context ctx;
  float dt = 1.0f;
};

void expect_vec(Vec3 got, Vec3 want, float tol = 1e-6f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace

TEST_F(ParticlesTest, GravitatingTripleMovesEveryPairInArrayOrder) {
  // On the x axis at 0, 1 and 3, magnitude 1, epsilon 0, dt 1: each pair adds 1/d^2
  // toward the other.
  place({0, 0, 0});
  place({1, 0, 0});
  place({3, 0, 0});
  // The pair distances are 1, 3 and 2, giving pulls of 1, 1/9 and 1/4. Each pull acts on both ends
  // with opposite signs, so the three expected velocities, 10/9, -3/4 and -13/36, add up to zero.
  ctx.gravitate(1.0f, 0.0f, 1e16f);
  expect_vec(at(0).velocity, {1.0f + 1.0f / 9, 0, 0});
  expect_vec(at(1).velocity, {-1.0f + 0.25f, 0, 0});
  expect_vec(at(2).velocity, {-1.0f / 9 - 0.25f, 0, 0});
}

TEST_F(ParticlesTest, GravitatingPairWithEpsilonAndMaximumRadius) {
  // Distance 2, magnitude 1, epsilon 0.5, dt 0.5: f = 0.5 / (4.5 * 2), v = 2 f.
  const float pulled = 2.0f * 0.5f / (4.5f * 2.0f);
  struct Case {
    float max_radius;
    // Speed gained by the first particle toward the second, which gains the same amount the other
    // way. The radius limit is exclusive: at distance 2, a limit of 2.0 gives nothing while 2.1
    // gives the full 1/9.
    float dv;
  } cases[] = {{1e16f, pulled}, {1e8f, pulled}, {2.1f, pulled}, {1.9f, 0.0f}, {2.0f, 0.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.max_radius);
    Context pair;
    pair.gen_particle_groups(1, 10);
    pair.current_group(0);
    pair.source(1.0f, Domain::point({0, 0, 0}));
    pair.source(1.0f, Domain::point({0, 2, 0}));
    // Set after both sources, since a step of 0.5 would turn each rate of 1 into a half chance of
    // a particle.
    pair.time_step(0.5f);
    pair.gravitate(1.0f, 0.5f, c.max_radius);
    expect_vec(pair.particle_pointer()[0].velocity, {0, c.dv, 0});
    expect_vec(pair.particle_pointer()[1].velocity, {0, -c.dv, 0});
  }
}

TEST_F(ParticlesTest, FollowPullsEachParticleTowardTheNextOne) {
  place({0, 0, 0});
  place({2, 0, 0});
  place({2, 1, 0}, {0.5f, 0, 0});
  set_dt(1.0f);
  // The first is 2 from the second and gains 2 / (4 * 2) = 0.25 along x. The second is 1 from the
  // third and gains 1 along y. The third's starting speed of 0.5 shows that the last particle's
  // velocity is left as it was, not zeroed.
  ctx.follow(1.0f, 0.0f, 1e16f);
  expect_vec(at(0).velocity, {2.0f / (4.0f * 2.0f), 0, 0});
  expect_vec(at(1).velocity, {0, 1, 0});
  expect_vec(at(2).velocity, {0.5f, 0, 0});  // the last follows nothing

  Context single;
  single.gen_particle_groups(1, 4);
  single.current_group(0);
  single.source(1.0f, Domain::point({1, 1, 1}));
  // A lone particle is also the last one, so it has nothing to follow.
  single.follow(1.0f, 0.0f, 1e16f);
  expect_vec(single.particle_pointer()[0].velocity, {0, 0, 0});
}

TEST_F(ParticlesTest, OrbitPullsTowardTheCentreAndLeavesAParticleOnIt) {
  place({0, 0, 3});
  // The formula divides by the distance, so without a special case this particle would get 0/0,
  // and the NaN would stay in its velocity.
  place({0, 0, 0});
  set_dt(0.5f);
  // v = (0, 0, -3), d2 = 9: f = 2 * 0.5 / ((9 + 1) * 3) = 1/30.
  ctx.orbit_point({0, 0, 0}, 2.0f, 1.0f, 1e16f);
  expect_vec(at(0).velocity, {0, 0, -0.1f});
  expect_vec(at(1).velocity, {0, 0, 0});  // at the centre: no direction, no pull
  for (int i = 0; i < 2; i++) EXPECT_FALSE(std::isnan(at(i).velocity.z));
}

TEST_F(ParticlesTest, DampingScalesVelocitiesByOneMinusItsLossTimesDt) {
  struct Case {
    // factor is 1 - (1 - d) * step: for d 0.9 and step 0.5 that is 1 - 0.1 * 0.5 = 0.95. Thus d is
    // the share of speed kept over a whole unit of time, and 1 means no loss.
    float d, step, factor;
  } cases[] = {{0.9f, 1.0f, 0.9f}, {0.9f, 0.5f, 0.95f}, {1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.d);
    Context one;
    one.gen_particle_groups(1, 4);
    one.current_group(0);
    one.source_velocity({1, 2, -3});
    one.source(1.0f, Domain::point({0, 0, 0}));
    one.source_velocity({0, 0, 0});
    one.source(1.0f, Domain::point({0, 0, 0}));
    one.time_step(c.step);
    one.damping({c.d, c.d, c.d}, 0.0f, 1e16f);
    expect_vec(one.particle_pointer()[0].velocity, {c.factor, 2 * c.factor, -3 * c.factor});
    expect_vec(one.particle_pointer()[1].velocity, {0, 0, 0});
  }
  // Only speeds between the two limits are damped.
  place({0, 0, 0}, {3, 0, 0});
  place({0, 0, 0}, {1, 0, 0});
  // Speed 3 lies between 2 and 4 and is halved at step 1. Speed 1 is under the lower limit and
  // stays.
  ctx.damping({0.5f, 0.5f, 0.5f}, 2.0f, 4.0f);
  EXPECT_FLOAT_EQ(at(0).velocity.x, 1.5f);
  EXPECT_FLOAT_EQ(at(1).velocity.x, 1.0f);
}

TEST_F(ParticlesTest, FloorSinkKillsOnlyBelowZeroAndTheLastTakesTheFreedPlace) {
  place({0, 0, -1});
  place({0, 0, 0.5f});
  place({0, 0, 0});
  place({0, 0, -0.001f});
  place({0, 0, 0.25f});
  // With false, the sink kills what is outside the domain. The plane's inside is the side its
  // normal points to, with the plane itself included, so z = 0 survives.
  ctx.sink(false, Domain::plane({0, 0, 0}, {0, 0, 1}));
  // [-1, 0.5, 0, -0.001, 0.25]: the first is replaced by 0.25, then -0.001 by 0.
  ASSERT_EQ(ctx.group_count(), 3);
  // Kills don't keep the array's order: the last particle has moved to the front. The values are
  // compared exactly because they are moved, not recomputed.
  EXPECT_EQ(at(0).position.z, 0.25f);
  EXPECT_EQ(at(1).position.z, 0.5f);
  EXPECT_EQ(at(2).position.z, 0.0f);
}

TEST_F(ParticlesTest, BallSinkKillsInsideItsBoundIncluded) {
  place({1.5f, 0, 0});   // on the bound
  place({1.6f, 0, 0});   // outside
  place({1, 0, 0});      // at the centre
  place({1, 0.3f, 0.3f});  // inside
  Domain ball;
  ASSERT_TRUE(Domain::sphere({1, 0, 0}, 0.5f, 0.0f, &ball));
  // With true, the sink kills what is inside. 1.5 - 1 is exactly 0.5, so the first particle tests
  // the bound itself; the fourth is inside since 0.09 + 0.09 is less than 0.25.
  ctx.sink(true, ball);
  ASSERT_EQ(ctx.group_count(), 1);
  EXPECT_EQ(at(0).position.x, 1.6f);

  // Killing outside instead keeps the ball's inside.
  place({1, 0, 0});
  // The survivor at 1.6 is 0.6 from the centre and dies, and the new particle takes index 0.
  ctx.sink(false, ball);
  ASSERT_EQ(ctx.group_count(), 1);
  EXPECT_EQ(at(0).position.x, 1.0f);
}

TEST_F(ParticlesTest, NegativeOrNanRadiusMakesNoSphere) {
  // Starts as a recognisable point so the checks below can show that a refused sphere leaves the
  // output domain untouched.
  Domain d = Domain::point({7, 7, 7});
  EXPECT_FALSE(Domain::sphere({0, 0, 0}, -0.1f, 0.0f, &d));
  EXPECT_FALSE(Domain::sphere({0, 0, 0}, 1.0f, -1.0f, &d));
  EXPECT_FALSE(Domain::sphere({0, 0, 0}, std::nanf(""), 0.0f, &d));
  EXPECT_EQ(d.kind, particles::DomainKind::Point);
  EXPECT_EQ(d.a.x, 7.0f);
}

TEST_F(ParticlesTest, BoxCornersAreSortedAndItsPointsLieInside) {
  const Domain box = Domain::box({1, -1, 2}, {-1, 3, 0});
  expect_vec(box.a, {-1, -1, 0});
  expect_vec(box.b, {1, 3, 2});
  // Random displacement is a point of the box times dt.
  set_dt(0.5f);
  for (int i = 0; i < 200; i++) place({0, 0, 0});
  // All particles start at the origin, so each position is the displacement itself: half the
  // sorted box, or x from -0.5 to 0.5, y from -0.5 to 1.5 and z from 0 to 1.
  ctx.random_displace(Domain::box({1, -1, 2}, {-1, 3, 0}));
  Vec3 lo{1, 1, 1}, hi{-1, -1, -1};
  for (int i = 0; i < ctx.group_count(); i++) {
    const Vec3 p = at(i).position;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  EXPECT_GE(lo.x, -0.5f);
  EXPECT_LE(hi.x, 0.5f);
  EXPECT_GE(lo.y, -0.5f);
  EXPECT_LE(hi.y, 1.5f);
  EXPECT_GE(lo.z, 0.0f);
  EXPECT_LE(hi.z, 1.0f);
  // And it spreads over the box rather than sitting at a corner.
  EXPECT_LT(lo.x, -0.4f);
  // Like the x check, this asks for a point in the outer tenth of the range, which 200 evenly
  // spread points would practically never miss.
  EXPECT_GT(hi.y, 1.3f);
}

TEST_F(ParticlesTest, ThinSphereShellBornOnItsSurface) {
  Domain shell;
  // Equal radii leave a shell of no thickness, so every birth must be 0.4 from the centre, up to
  // rounding.
  ASSERT_TRUE(Domain::sphere({1, 2, 3}, 0.4f, 0.4f, &shell));
  set_dt(1.0f);
  ctx.source(50.0f, shell);
  ASSERT_EQ(ctx.group_count(), 50);
  float min_x = 10, max_x = -10;
  for (int i = 0; i < 50; i++) {
    const Vec3 p = at(i).position;
    const float d = std::sqrt((p.x - 1) * (p.x - 1) + (p.y - 2) * (p.y - 2) + (p.z - 3) * (p.z - 3));
    EXPECT_NEAR(d, 0.4f, 1e-5f);
    min_x = std::fmin(min_x, p.x);
    max_x = std::fmax(max_x, p.x);
  }
  EXPECT_LT(min_x, 0.9f);  // both sides of the centre
  EXPECT_GT(max_x, 1.1f);
}

TEST_F(ParticlesTest, SourceEmitsTheWholePartAndTheFractionAgainstOneDraw) {
  struct Case {
    float rate, step;
  } cases[] = {{2.5f, 1.0f}, {1.25f, 2.0f}, {0.5f, 1.0f}};
  for (const Case &c : cases) {
    int with_extra = 0;
    for (long seed = 1; seed <= 40; seed++) {
      SCOPED_TRACE(testing::Message() << c.rate << " x " << c.step << " seed " << seed);
      srand48(seed);
      const double u = drand48();  // the source's first draw
      // Seeding again lets the source receive the very number just read into u. This holds only
      // while creating and setting up the Context draws nothing from the generator.
      srand48(seed);
      Context one;
      one.gen_particle_groups(1, 16);
      one.current_group(0);
      one.time_step(c.step);
      one.source(c.rate, Domain::point({0, 0, 0}));
      const float r = c.rate * c.step;
      const int whole = static_cast<int>(std::floor(r));
      // The comparison is strict, so a fraction of 0 never adds a particle. A product of 2.5 gives
      // 3 when u is under 0.5 and 2 otherwise.
      const int extra = r - whole > u ? 1 : 0;
      EXPECT_EQ(one.group_count(), whole + extra);
      with_extra += extra;
    }
    // The fraction is 0.5 in all three cases, so about 20 of the 40 seeds should add one. The wide
    // bounds catch a source that always or never does.
    EXPECT_GT(with_extra, 5);  // the seeds reach both outcomes
    EXPECT_LT(with_extra, 35);
  }
}

TEST_F(ParticlesTest, NewbornsTakeTheSourceState) {
  ctx.source_size({0.2f, 0.3f, 0.4f});
  ctx.source_velocity({1, -2, 3});
  ctx.source_colour({2.0f, -0.5f, 0.25f}, 0.75f);  // kept as given, no clamp
  // A spread of 0 makes the starting age exactly 4, which allows the exact comparison below.
  ctx.source_starting_age(4.0f, 0.0f);
  set_dt(1.0f);
  ctx.source(1.0f, Domain::point({5, 6, 7}));
  const Particle &p = at(0);
  expect_vec(p.position, {5, 6, 7});
  expect_vec(p.size, {0.2f, 0.3f, 0.4f});
  expect_vec(p.velocity, {1, -2, 3});
  expect_vec(p.colour, {2.0f, -0.5f, 0.25f});
  EXPECT_EQ(p.alpha, 0.75f);
  EXPECT_EQ(p.age, 4.0f);
}

TEST_F(ParticlesTest, StartingAgesSpreadAsANormalDeviate) {
  ctx.source_starting_age(10.0f, 2.0f);
  set_dt(1.0f);
  ctx.source(4000.0f, Domain::point({0, 0, 0}));
  ASSERT_EQ(ctx.group_count(), 4000);
  std::vector<float> ages(4000);
  ctx.get_particles(0, 4000, nullptr, nullptr, nullptr, nullptr, ages.data());
  double sum = 0, sum2 = 0;
  int within_one_sigma = 0;
  for (float a : ages) {
    sum += a;
    sum2 += a * a;
    within_one_sigma += std::fabs(a - 10.0f) < 2.0f;
  }
  const double mean = sum / 4000, sd = std::sqrt(sum2 / 4000 - mean * mean);
  EXPECT_NEAR(mean, 10.0, 0.15);
  EXPECT_NEAR(sd, 2.0, 0.15);
  // The mean and deviation alone wouldn't prove a normal shape: a uniform spread with deviation 2
  // would have only about 58% of its ages within 2 of the mean, against 68.3% here.
  EXPECT_NEAR(within_one_sigma / 4000.0, 0.683, 0.03);
}

TEST_F(ParticlesTest, TargetsGravityAndMoveFollowTheirFormulas) {
  ctx.source_size({0.5f, 0.5f, 0.5f});
  ctx.source_colour({1, 0, 0.5f}, 1.0f);
  place({1, 2, 3}, {0, 0, 1});
  set_dt(2.0f);
  // Each component moves by (target - size) * scale * dt: 0.5 + (0.1 - 0.5) * 0.05 * 2 = 0.46. A
  // scale of 0 leaves z at 0.5 despite its target.
  ctx.target_size({0.1f, 0.1f, 0.9f}, {0.05f, 0.05f, 0.0f});
  expect_vec(at(0).size, {0.46f, 0.46f, 0.5f});
  // One scale serves colour and alpha: 0.25 * 2 covers half the way to each target, so 1 and 0
  // both become 0.5.
  ctx.target_colour({0, 1, 0.5f}, 0.0f, 0.25f);
  expect_vec(at(0).colour, {0.5f, 0.5f, 0.5f});
  EXPECT_FLOAT_EQ(at(0).alpha, 0.5f);
  ctx.gravity({0, 0.5f, -1});
  expect_vec(at(0).velocity, {0, 1, -1});
  // Moves with the velocity gravity has just changed: (1, 2, 3) + 2 * (0, 1, -1) = (1, 4, 1).
  // Calling move before gravity would give another position.
  ctx.move(true, false);
  expect_vec(at(0).position, {1, 4, 1});
  EXPECT_FLOAT_EQ(at(0).age, 2.0f);
  ctx.move(false, false);  // ages only
  expect_vec(at(0).position, {1, 4, 1});
  EXPECT_FLOAT_EQ(at(0).age, 4.0f);
}

TEST_F(ParticlesTest, KillOldTakesNewbornsThatReachTheLimit) {
  struct Case {
    float start, step, limit;
    bool kill_younger;
    int left;
  } cases[] = {
      {0.0f, 1.0f, 1.0f, false, 0},   // born and aged to the limit in one step
      {0.0f, 0.5f, 1.0f, false, 1},
      {5.0f, 0.0f, 5.0f, false, 0},   // born at the limit
      {4.9f, 0.0f, 5.0f, false, 1},
      {4.9f, 0.0f, 5.0f, true, 0},    // the younger ones instead
      {5.0f, 0.0f, 5.0f, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.step << " " << c.limit);
    Context one;
    one.gen_particle_groups(1, 4);
    one.current_group(0);
    one.source_starting_age(c.start, 0.0f);
    one.time_step(1.0f);
    one.source(1.0f, Domain::point({0, 0, 0}));
    // Replaces the step of 1 that guaranteed one birth. With a case step of 0, the move adds no
    // age and the limit is tested on the starting age itself.
    one.time_step(c.step);
    one.move(true, false);
    // An age equal to the limit counts as old: 5.0 against 5.0 dies normally and survives when the
    // younger ones are killed.
    one.kill_old(c.limit, c.kill_younger);
    EXPECT_EQ(one.group_count(), c.left);
  }
}

TEST_F(ParticlesTest, GroupHoldsAtMostTenThousand) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float rate;
    int count;
  } cases[] = {{9999.0f, 9999}, {10000.0f, 10000}, {10001.0f, 10000}, {1e30f, 10000},
               {inf, 10000},    {std::nanf(""), 0},  {-5.0f, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rate);
    Context big;
    ASSERT_EQ(big.gen_particle_groups(1, particles::MAX_GROUP_SIZE), 0);
    big.current_group(0);
    // Huge and infinite rates must be capped while still floating point, as converting them to int
    // is undefined. NaN and negative rates give no particles.
    big.source(c.rate, Domain::point({0, 0, 0}));
    EXPECT_EQ(big.group_count(), c.count);
  }
  // Filling one at a time stops at the cap too.
  set_dt(1.0f);
  ctx.source(9999.0f, Domain::point({0, 0, 0}));
  const int expected[] = {10000, 10000};
  for (int want : expected) {
    // The first pass fills the last free place; the second finds the group full and its particle
    // is dropped.
    ctx.source(1.0f, Domain::point({0, 0, 0}));
    EXPECT_EQ(ctx.group_count(), want);
  }
}

TEST_F(ParticlesTest, GroupsAndReadBackRefuseWhatDoesNotExist) {
  Context none;
  EXPECT_EQ(none.gen_particle_groups(0, 10), -1);
  EXPECT_EQ(none.gen_particle_groups(1, 0), -1);
  EXPECT_EQ(none.gen_particle_groups(1, particles::MAX_GROUP_SIZE + 1), -1);
  // The refused requests above made no group, so even index 0 doesn't exist.
  EXPECT_FALSE(none.current_group(0));
  // Without a current group nothing happens and nothing is there.
  none.source(5.0f, Domain::point({0, 0, 0}));
  none.move(true, false);
  EXPECT_EQ(none.group_count(), 0);
  EXPECT_EQ(none.particle_pointer(), nullptr);
  EXPECT_EQ(none.gen_particle_groups(2, 10), 0);
  EXPECT_FALSE(none.current_group(2));
  EXPECT_TRUE(none.current_group(1));

  place({1, 2, 3}, {4, 5, 6});
  // Set after the first particle is born, so only the second carries this colour and alpha.
  ctx.source_colour({0.1f, 0.2f, 0.3f}, 0.4f);
  place({7, 8, 9});
  float pos[9] = {}, col[12] = {}, vel[9] = {};
  // Five are asked for from index 1 but one is live there, so one is written and returned. Output
  // starts at the front of each array, with three floats per position and four per colour, alpha
  // last; null arrays are skipped.
  EXPECT_EQ(ctx.get_particles(1, 5, pos, col, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(pos[0], 7.0f);
  EXPECT_EQ(pos[3], 0.0f);  // nothing past the live ones
  EXPECT_EQ(col[3], 0.4f);
  EXPECT_EQ(ctx.get_particles(0, 2, nullptr, nullptr, vel, nullptr, nullptr), 2);
  EXPECT_EQ(vel[2], 6.0f);
  // A start equal to the live count, or a negative one, returns 0 and is not moved into range.
  EXPECT_EQ(ctx.get_particles(2, 1, pos, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ctx.get_particles(-1, 1, pos, nullptr, nullptr, nullptr, nullptr), 0);
}
