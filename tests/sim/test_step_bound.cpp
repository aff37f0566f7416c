// The bounded world step: the contacts one step may make, which solver takes a step,
// and worlds no match reaches (every body of both fighters, and 128 movable
// objects, on one point) stepped within the bound, repeatably and in bounded memory.
#include <cmath>
#include <cstring>
#include <vector>

#include "sim/body_forces.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/mem.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/step.h"
#include "sim/world.h"
#include "sim/world_writes.h"
#include "support/box_object.h"
#include "support/pose.h"
#include "support/step_bound.h"
#include "support/test_env.h"

namespace {

constexpr double POINT[3] = {1.0, 0.0, 1.0};
// Rows of the enabled hinges of two fighters: 20 hinges of up to 6 rows each.
constexpr int FIGHTER_HINGE_ROWS = MAX_FIGHTERS * NUM_JOINTS * 6;

void stack_fighters_on_one_point() {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (dBodyID body : players[f].body) dBodySetPosition(body, POINT[0], POINT[1], POINT[2]);
  }
}

bool finite_body(dBodyID body) {
  const dReal *p = dBodyGetPosition(body);
  const dReal *q = dBodyGetQuaternion(body);
  for (int k = 0; k < 3; k++) {
    if (!std::isfinite(p[k])) return false;
  }
  for (int k = 0; k < 4; k++) {
    if (!std::isfinite(q[k])) return false;
  }
  return true;
}

bool fighters_finite() {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (dBodyID body : players[f].body) {
      if (!finite_body(body)) return false;
    }
  }
  return true;
}

int ode_bytes() { return mem_stats(ALLOC_ODE)->bytes; }

// What ODE may keep for the steps of a world that stands wholly in itself: its
// step memory grows to the largest step and stays, and the bound keeps that step
// small (about a megabyte; the exact step of 3332 contacts had wanted hundreds).
constexpr int STEP_MEMORY_BOUND = 4 << 20;

}  // namespace

// The default world with both fighters moving, the game running offline with rules
// that clamp maxcontacts to 8.
class StepBoundTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    *get_rules() = RuleSet{};
    GameState *gs = get_game_state();
    gs->game_paused = 0;
    gs->ghost_mode = 0;
    gs->game_over = 0;
    get_local_state()->game_type = 0;
    for (int f = 0; f < MAX_FIGHTERS; f++) enable_fighter(f);
    clear_impact_records();
  }
  void TearDown() override {
    if (world_exists()) empty_contact_group();
    clear_impact_records();
  }
};

// The step's contacts at one below, at and past the limit: a pair of chests on one
// point makes all its contacts while there is room, only the last one at one below
// the limit, and none at it.
TEST_F(StepBoundTest, TheCallbackMakesNoContactPastTheStepLimit) {
  dBodySetPosition(players[0].body[BODY_CHEST], POINT[0], POINT[1], POINT[2]);
  dBodySetPosition(players[1].body[BODY_CHEST], POINT[0], POINT[1], POINT[2]);
  dGeomID a = players[0].geom[BODY_CHEST];
  dGeomID b = players[1].geom[BODY_CHEST];
  collide_callback(nullptr, a, b);
  const int pair_contacts = contact_joint_count;
  ASSERT_GE(pair_contacts, 2) << "two boxes on one point touch in several places";
  empty_contact_group();

  // clang-format off
  struct Case { int before; int after; };
  const Case cases[] = {
    {0,                                       pair_contacts},
    {STEP_CONTACT_LIMIT - pair_contacts - 1,  STEP_CONTACT_LIMIT - 1},
    {STEP_CONTACT_LIMIT - pair_contacts,      STEP_CONTACT_LIMIT},
    {STEP_CONTACT_LIMIT - 1,                  STEP_CONTACT_LIMIT},
    {STEP_CONTACT_LIMIT,                      STEP_CONTACT_LIMIT},
  };
  // clang-format on
  for (const Case &c : cases) {
    empty_contact_group();
    contact_joint_count = c.before;  // as if the step's earlier pairs had made them
    collide_callback(nullptr, a, b);
    EXPECT_EQ(contact_joint_count, c.after) << "from " << c.before;
  }
}

// The 42 bodies of both fighters on one point would make 3332 contacts: the step
// makes the limit's worth, counts the rows of those and of the 40 hinges, goes to
// the iterative solver, and goes on stepping within the bound with every body
// finite and ODE's memory bounded.
TEST_F(StepBoundTest, EveryBodyOnOnePointStepsWithinTheBound) {
  const int bytes_before = ode_bytes();
  stack_fighters_on_one_point();
  EXPECT_TRUE(collide_and_step(get_main_space()));
  EXPECT_EQ(last_step_cost.contacts, STEP_CONTACT_LIMIT);
  EXPECT_EQ(last_step_cost.rows, 3 * STEP_CONTACT_LIMIT + FIGHTER_HINGE_ROWS);
  EXPECT_GT(last_step_cost.overlap, DENSE_STEP_OVERLAP);
  EXPECT_EQ(last_step_cost.iterative, 1);
  EXPECT_EQ(contact_joint_count, 0) << "the step's contacts are gone with it";

  for (int i = 0; i < 20; i++) {
    EXPECT_TRUE(collide_and_step(get_main_space()));
    expect_step_within_bound(last_step_cost, "step " + std::to_string(i));
  }
  EXPECT_TRUE(fighters_finite());
  EXPECT_LT(ode_bytes() - bytes_before, STEP_MEMORY_BOUND);
}

// A mod's 128 movable boxes on the same point as both fighters: thousands of pairs,
// still the limit's worth of contacts and the iterative solver.
TEST_F(StepBoundTest, ObjectsAndFightersOnOnePointStepWithinTheBound) {
  WorldDef def = *get_default_world_def();
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    DefinitionWriter::copy(&def.objects[i], box_object(POINT[0], POINT[1], POINT[2], 0.3, 0.3, 0.3));
  }
  destroy_world();
  init_world(&def);
  reset_env_objects();
  enable_env_objects();
  for (int f = 0; f < MAX_FIGHTERS; f++) enable_fighter(f);
  const int bytes_before = ode_bytes();
  stack_fighters_on_one_point();

  for (int i = 0; i < 20; i++) {
    EXPECT_TRUE(collide_and_step(get_main_space()));
    expect_step_within_bound(last_step_cost, "step " + std::to_string(i));
    if (i == 0) {
      EXPECT_EQ(last_step_cost.contacts, STEP_CONTACT_LIMIT);
      EXPECT_EQ(last_step_cost.iterative, 1);
    }
  }
  EXPECT_TRUE(fighters_finite());
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) EXPECT_TRUE(finite_body(get_env_object(i)->body)) << i;
  EXPECT_LT(ode_bytes() - bytes_before, STEP_MEMORY_BOUND);
}

// The iterative solver orders its rows by ODE's random generator: the step fixes
// the seed for itself and gives the caller's back, so the same world, built and
// stepped the same way, steps to the same bits whatever seed stood before.
TEST_F(StepBoundTest, TheIterativeStepRepeatsWhateverTheRandomSeed) {
  auto run = [this](unsigned long seed) {
    reset_simulation();
    SetUp();
    stack_fighters_on_one_point();
    dRandSetSeed(seed);
    for (int i = 0; i < 3; i++) {
      EXPECT_TRUE(collide_and_step(get_main_space()));
      EXPECT_EQ(last_step_cost.iterative, 1) << i;
    }
    EXPECT_EQ(dRandGetSeed(), seed);
    return capture_pose();
  };
  const Pose first = run(0);
  const Pose second = run(987654321);
  EXPECT_EQ(memcmp(&first, &second, sizeof first), 0);
}

// ODE collides a space's geoms in the order of its list, and a geom moved for the
// first time since the last collision goes to the list's front: after steps, the
// order is what those steps moved. The same bodies stacked on one point, stepped
// again from the same state, made other contacts within the step's limit and
// another match. Once the order the world was built with is put back, every geom
// marked moved as in the fresh world, what the start moves next leaves it so, and
// the steps repeat those of the fresh world to the bit.
TEST_F(StepBoundTest, StepsAfterTheCollisionOrderIsResetRepeatThoseOfTheFreshWorld) {
  const std::vector<dGeomID> built = main_space_order();
  stack_fighters_on_one_point();
  const Pose start = capture_pose();
  auto step_three = [] {
    for (int i = 0; i < 3; i++) EXPECT_TRUE(collide_and_step(get_main_space()));
    EXPECT_EQ(last_step_cost.contacts, STEP_CONTACT_LIMIT) << "pairs past the limit are left out";
    return capture_pose();
  };
  const Pose fresh = step_three();
  ASSERT_NE(main_space_order(), built) << "the steps moved the geoms to the front in their own order";

  reset_collision_order();
  EXPECT_EQ(main_space_order(), built);
  // The start puts the bodies back fighter by fighter: the order stays the built one.
  put_pose(start);
  EXPECT_EQ(main_space_order(), built);
  const Pose again = step_three();
  EXPECT_EQ(memcmp(&again, &fresh, sizeof fresh), 0);
}

// A world the game's own physics moves stays with the exact solver: the fighters
// placed as a match places them, standing and falling onto the ground.
TEST_F(StepBoundTest, FightersOnTheGroundStepWithTheExactSolver) {
  apply_rule_preset(0, get_rules());
  engage_placement();
  apply_world_forces();
  busiest_step_cost = StepCost{};
  for (int i = 0; i < 100; i++) EXPECT_TRUE(collide_and_step(get_main_space()));
  EXPECT_GT(busiest_step_cost.contacts, 0) << "the feet reach the ground";
  EXPECT_EQ(busiest_step_cost.iterative, 0);
}

