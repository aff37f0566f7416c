// A physics failure in the world step: states ODE is known to fail on, reached on
// purpose past the world bound's cuts (a part given an inertia no cut lets through,
// a body put where the collision's grid ends, a part's geom carried by a body of
// another world, which fails the game's own collision callback), fail a real step of
// ODE's. The step hands the failure back as a value, the world is thrown away and
// built afresh with no handle of the old one left in any record, the fighters keep
// who they are, and the fresh world plays bit for bit as a world built the usual
// way. And the guard's own edges: an exception of another kind passing through.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/env_objects.h"
#include "sim/game_end.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/joints.h"
#include "sim/mem.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/step.h"
#include "sim/world.h"
#include "support/failing_states.h"
#include "support/test_env.h"

namespace {

// A fighter part with the mass and inertia ODE's solver fails on: far below the
// part floors, which only a direct call sets.
void give_unsteppable_inertia(dBodyID body) {
  dMass m;
  dMassSetZero(&m);
  m.mass = 1e-6;
  m.I[0] = m.I[5] = m.I[10] = 1e-30;
  dBodySetMass(body, &m);
  dBodySetAngularVel(body, 1000, 600, 200);
}

// A body where the hash space's integer grid ends: the collision fails before any
// pair is tested, with the space locked.
void put_past_the_grid(dBodyID body) { dBodySetPosition(body, 1e30, 0, 0); }

// Every joint of both fighters driven, the same way each time.
void drive_fighters() {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) apply_joint_state(f, j, (f + j) % 2 ? MOTOR_FWD : MOTOR_BACK);
  }
}

// Steps the main space until a step fails, at most 100 steps: whether one did. What
// ODE says on stderr is taken into said.
bool step_until_failure(std::string *said = nullptr) {
  testing::internal::CaptureStderr();
  bool failed = false;
  for (int i = 0; i < 100 && !failed; i++) failed = !collide_and_step(get_main_space());
  const std::string text = testing::internal::GetCapturedStderr();
  if (said) *said = text;
  return failed;
}

// The positions and rotations of every fighter part, in steps of the driven fighters.
std::vector<double> driven_poses(int steps) {
  drive_fighters();
  for (int i = 0; i < steps; i++) EXPECT_TRUE(collide_and_step(get_main_space()));
  std::vector<double> poses;
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (dBodyID body : players[f].body) {
      const dReal *p = dBodyGetPosition(body);
      const dReal *q = dBodyGetQuaternion(body);
      poses.insert(poses.end(), p, p + 3);
      poses.insert(poses.end(), q, q + 4);
    }
  }
  return poses;
}

// Every handle the records hold belongs to the world standing now: bodies to its
// world, geoms to its spaces (a ghost's to the ghost space), hinges to its bodies,
// and the records past the built ones hold none. Empty when so, else the first
// record that does not.
std::string stray_handle() {
  const dWorldID world = get_world();
  const int n = fighter_count();
  for (int r = 0; r < MAX_PLAYERS; r++) {
    const Player &p = players[r];
    const dSpaceID space = r < n ? get_main_space() : get_ghost_space();
    for (int b = 0; b < NUM_BODIES; b++) {
      if (r >= built_fighter_count) {
        if (p.body[b] || p.geom[b]) return "record " + std::to_string(r) + " keeps a body";
        continue;
      }
      if (dBodyGetWorld(p.body[b]) != world) return "body " + std::to_string(r) + "/" + std::to_string(b);
      if (dGeomGetSpace(p.geom[b]) != space) return "geom " + std::to_string(r) + "/" + std::to_string(b);
      if (p.grab_joint[b]) return "grab " + std::to_string(r) + "/" + std::to_string(b);
    }
    for (int j = 0; j < NUM_JOINTS; j++) {
      if (r >= built_fighter_count) {
        if (p.joint[j] || p.joint_geom[j]) return "record " + std::to_string(r) + " keeps a joint";
        continue;
      }
      if (dGeomGetSpace(p.joint_geom[j]) != space) return "sphere " + std::to_string(r) + "/" + std::to_string(j);
      if (dBodyGetWorld(dJointGetBody(p.joint[j], 0)) != world) return "hinge " + std::to_string(r);
    }
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    const EnvObject *o = get_env_object(i);
    const EnvObject *g = get_ghost_env_object(i);
    if (o && dGeomGetSpace(o->geom) != get_main_space()) return "object " + std::to_string(i);
    if (o && o->body && dBodyGetWorld(o->body) != world) return "object body " + std::to_string(i);
    if (g && dGeomGetSpace(g->geom) != get_ghost_space()) return "ghost object " + std::to_string(i);
  }
  for (const BloodDrop &d : blood_drops) {
    if (d.body && dBodyGetWorld(d.body) != world) return "blood drop";
  }
  if (dGeomGetSpace(get_pick_ray()) != get_main_space()) return "pick ray";
  if (dGeomGetSpace(ground_geom) != get_main_space()) return "ground";
  if (dGeomGetSpace(ghost_ground_geom) != get_ghost_space()) return "ghost ground";
  return "";
}

// The fighters of the default world, both running, every other record as start-up
// leaves it, with a route and no setter noted.
class PhysicsFailureTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    set_play_route("a local game of the mod %s", "classic");
    forget_world_setter();
  }
  void TearDown() override { set_play_route("%s", ""); }

  // The fresh world as the failure builds it, built the usual way instead.
  static void build_as_afresh() {
    destroy_world();
    init_world(get_world_def());
    reset_env_objects();
  }
};

// Each state fails a real step of ODE's, in its solver or in its collision (the
// space left locked: in the space's own pass or in the game's near callback). The
// step says so as a value, with ODE's report, what was played and the script noted
// before it; the fresh world stands whole, holds no
// handle of the old one (a locked world is left to ODE whole, so none of its
// addresses comes back), and steps as a world built the usual way, bit for bit.
TEST_F(PhysicsFailureTest, AFailedStepIsAValueAndTheWorldIsBuiltAfresh) {
  build_as_afresh();
  const std::vector<double> usual = driven_poses(60);

  // clang-format off
  struct Case {
    const char *name;
    void (*reach)();
    const char *report;  // in ODE's message
    bool locked;         // the collision's space left locked
  };
  const Case cases[] = {
    {"a part without inertia", [] { give_unsteppable_inertia(players[0].body[BODY_L_HAND]); }, "ODE internal error",
     false},
    {"a body past the grid",   [] { put_past_the_grid(players[1].body[BODY_HEAD]); },          "aabbBound", true},
    {"a part on a body of another world", [] { put_on_a_body_of_another_world(players[0].geom[BODY_L_FOOT]); },
     "joint and bodies must be in same world", true},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build_as_afresh();
    std::vector<void *> old_handles = {get_world(), get_main_space(), get_ghost_space()};
    for (int r = 0; r < built_fighter_count; r++) {
      old_handles.insert(old_handles.end(), players[r].body, players[r].body + NUM_BODIES);
    }
    c.reach();
    note_world_setter("the script %s", "kelm.lua");
    std::string said;
    ASSERT_TRUE(step_until_failure(&said)) << "the state failed no step";

    const PhysicsFailure &failure = last_physics_failure();
    EXPECT_NE(std::string(failure.report).find(c.report), std::string::npos) << failure.report;
    EXPECT_EQ(said, std::string(failure.report) + "\n");
    EXPECT_STREQ(failure.route, "a local game of the mod classic");
    EXPECT_STREQ(failure.setter, "the script kelm.lua");

    ASSERT_TRUE(world_exists());
    EXPECT_EQ(built_fighter_count, 2 * fighter_count());
    EXPECT_EQ(stray_handle(), "");
    if (c.locked) {
      for (int r = 0; r < built_fighter_count; r++) {
        for (dBodyID body : players[r].body) {
          EXPECT_EQ(std::count(old_handles.begin(), old_handles.end(), body), 0);
        }
      }
      EXPECT_NE(get_world(), old_handles[0]);
    }
    EXPECT_EQ(driven_poses(60), usual);
  }
}

// A failure forgets the setter it named: the next one names none.
TEST_F(PhysicsFailureTest, TheSetterNamedIsForgottenWithTheFailure) {
  note_world_setter("the script %s", "ziz.lua");
  give_unsteppable_inertia(players[0].body[BODY_R_HAND]);
  ASSERT_TRUE(step_until_failure());
  EXPECT_STREQ(last_physics_failure().setter, "the script ziz.lua");
  put_past_the_grid(players[0].body[BODY_HEAD]);
  ASSERT_TRUE(step_until_failure());
  EXPECT_STREQ(last_physics_failure().setter, "");
}

// Each fighter record keeps its name, team, colours, RPG values and customisation
// through the fresh build; the customisation moves back whole, never released.
TEST_F(PhysicsFailureTest, TheFightersKeepWhoTheyAreAndHowTheyLook) {
  for (int r = 0; r < MAX_PLAYERS; r++) {
    Player &p = players[r];
    snprintf(p.name, sizeof p.name, "[kz]divir%d", r);
    snprintf(p.custom_name, sizeof p.custom_name, "divir%d", r);
    p.team = r % 2;
    p.colour_index = p.hud_colour_index = 20 + r;
    p.colour_scheme[7] = 0.25f * static_cast<float>(r);
    p.rpg[3] = 90 + r;
    p.customs.ghost_colour = 40 + r;
  }
  std::vector<Player> before(players, players + MAX_PLAYERS);
  give_unsteppable_inertia(players[1].body[BODY_L_HAND]);
  ASSERT_TRUE(step_until_failure());
  for (int r = 0; r < MAX_PLAYERS; r++) {
    SCOPED_TRACE(r);
    const Player &p = players[r], &b = before[static_cast<size_t>(r)];
    EXPECT_STREQ(p.name, b.name);
    EXPECT_STREQ(p.custom_name, b.custom_name);
    EXPECT_EQ(p.team, b.team);
    EXPECT_EQ(p.colour_index, b.colour_index);
    EXPECT_EQ(p.hud_colour_index, b.hud_colour_index);
    EXPECT_EQ(p.colour_scheme[7], b.colour_scheme[7]);
    EXPECT_EQ(p.rpg[3], b.rpg[3]);
    EXPECT_EQ(memcmp(&p.customs, &b.customs, sizeof p.customs), 0);
  }
}

// The ghost preview's step fails the same way: the preview ends with the world, and
// the fresh world's fighters run, its ghosts at rest.
TEST_F(PhysicsFailureTest, AFailedPreviewStepEndsThePreview) {
  get_game_state()->ghost_length = 100;
  start_ghost_preview_all();
  const int ghost = fighter_count();
  give_unsteppable_inertia(players[ghost].body[BODY_L_HAND]);
  testing::internal::CaptureStderr();
  bool failed = false;
  for (int i = 0; i < 100 && !failed; i++) failed = !step_ghost();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed);
  EXPECT_EQ(get_game_state()->ghost_mode, 0);
  EXPECT_EQ(ghost_track_complete, 0);
  EXPECT_EQ(stray_handle(), "");
  EXPECT_NE(dBodyIsEnabled(players[0].body[BODY_HEAD]), 0);
  EXPECT_EQ(dBodyIsEnabled(players[ghost].body[BODY_HEAD]), 0);
  EXPECT_TRUE(step_ghost()) << "no preview runs: nothing to step";
}

// A world the failure left to ODE whole (its space locked) is kept whole, so that
// nothing of it is lost; one whose step alone failed is destroyed as any other, and
// only its step's threading stays behind: failures one after another keep no world.
TEST_F(PhysicsFailureTest, FailuresOneAfterAnotherKeepNoWorldBehind) {
  give_unsteppable_inertia(players[0].body[BODY_L_HAND]);
  ASSERT_TRUE(step_until_failure());
  const int after_one = mem_stats(ALLOC_ODE)->bytes;
  for (int k = 0; k < 5; k++) {
    give_unsteppable_inertia(players[k % 2].body[BODY_L_HAND]);
    ASSERT_TRUE(step_until_failure()) << k;
  }
  // A world of two fighters holds well over 100 kB of ODE's; each failure's
  // threading well under 4 kB.
  EXPECT_LT(mem_stats(ALLOC_ODE)->bytes - after_one, 5 * 4096);
}

// An exception of another kind than a physics failure leaves the guard on its way to
// a catcher above: the guard is closed behind it, so that a failure in the guard
// around it is still caught there, and one outside every guard still ends the game
// (status 70) instead of throwing with nothing to catch it.
TEST_F(PhysicsFailureTest, AnExceptionOfAnotherKindClosesTheGuardItLeaves) {
  const GameEndHooks kept = game_end_hooks;
  game_end_hooks = {};
  const auto throw_other = [](void *) { throw std::runtime_error("kelm"); };
  EXPECT_THROW((void)run_physics_guarded(throw_other, nullptr), std::runtime_error);
  testing::internal::CaptureStderr();
  const bool outer = run_physics_guarded(
      [](void *) {
        try {
          (void)run_physics_guarded([](void *) { throw std::runtime_error("ziz"); }, nullptr);
        } catch (const std::runtime_error &) {
        }
        dDebug(4, "inside the outer guard");
      },
      nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ODE internal error 4: inside the outer guard\n");
  EXPECT_FALSE(outer);
  EXPECT_EXIT(dDebug(5, "outside every guard"), testing::ExitedWithCode(ODE_FAILURE_EXIT_STATUS),
              "ODE internal error 5: outside every guard\nkelmorad: the physics engine failed while playing a local "
              "game of the mod classic; the settings and the history were saved\n");
  game_end_hooks = kept;
}

}  // namespace
