// A physics failure in the world step: states ODE is known to fail on, reached on
// purpose past the world bound's cuts (a part given an inertia no cut lets through,
// a body put where the collision's grid ends, a part's geom carried by a body of
// another world, which fails the game's own collision callback; support/
// failing_states.h), fail a real step of ODE's. The step hands the failure back as
// a value, the world is thrown away and built afresh with no handle of the old one
// left in any record, the fighters keep their records and stand where the failed
// step began, and the fresh world plays bit for bit as a world built the usual way
// with that state; what failed worlds keep of ODE's memory is released where ODE
// allows and bounded. And the guard's own edges: an exception of another kind
// passing through.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/break_states.h"
#include "sim/env_objects.h"
#include "sim/game_end.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "sim/joints.h"
#include "sim/mem.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/step.h"
#include "sim/world.h"
#include "sim/world_bound.h"
#include "support/failing_states.h"
#include "support/test_env.h"

namespace {

// Every joint of both fighters driven, the same way each time.
void drive_fighters() {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) apply_joint_state(f, j, (f + j) % 2 ? MOTOR_FWD : MOTOR_BACK);
  }
}

// Position, rotation and both velocities of every part of the fighters of the game.
std::vector<double> fighter_states() {
  std::vector<double> states;
  for (int f = 0; f < fighter_count(); f++) {
    for (dBodyID body : players[f].body) {
      for (const dReal *v : {dBodyGetPosition(body), dBodyGetLinearVel(body), dBodyGetAngularVel(body)}) {
        states.insert(states.end(), v, v + 3);
      }
      const dReal *q = dBodyGetQuaternion(body);
      states.insert(states.end(), q, q + 4);
    }
  }
  return states;
}

// Steps the main space until a step fails, at most 100 steps: whether one did. What
// ODE says on stderr is taken into said, the fighters' states as the failed step
// began into began.
bool step_until_failure(std::string *said = nullptr, std::vector<double> *began = nullptr) {
  testing::internal::CaptureStderr();
  bool failed = false;
  for (int i = 0; i < 100 && !failed; i++) {
    if (began) *began = fighter_states();
    failed = !collide_and_step(get_main_space());
  }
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
    get_local_state()->replay_mode = 0;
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
// before it; the fresh world stands whole, holds no handle of the old one (what a
// locked world keeps stays with ODE, so none of those addresses comes back), its
// fighters stand as the failed step found them (a value past the world bound cut to
// it), and it steps as a world built the usual way with that state, bit for bit.
TEST_F(PhysicsFailureTest, AFailedStepIsAValueAndTheWorldIsBuiltAfresh) {
  // clang-format off
  struct Case {
    const char *name;
    void (*reach)();
    const char *report;  // in ODE's message
    bool locked;         // the collision's space left locked
    int past_bound;      // the part (fighter * NUM_BODIES + body) put past the world bound, or -1
  };
  const Case cases[] = {
    {"a part without inertia", [] { make_part_unsteppable(players[0].body[BODY_L_HAND]); }, "ODE internal error",
     false, -1},
    {"a body past the grid",   [] { put_body_past_the_grid(players[1].body[BODY_HEAD]); },   "aabbBound", true,
     NUM_BODIES + BODY_HEAD},
    {"a part on a body of another world", [] { put_on_a_body_of_another_world(players[0].geom[BODY_L_FOOT]); },
     "joint and bodies must be in same world", true, -1},
  };
  // clang-format on
  build_as_afresh();
  const std::vector<double> built = fighter_states();
  const std::vector<double> usual = driven_poses(60);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build_as_afresh();
    drive_fighters();
    for (int i = 0; i < 20; i++) ASSERT_TRUE(collide_and_step(get_main_space()));
    // What a locked world keeps: its world, its space and the fighters' bodies.
    std::vector<void *> kept_handles = {get_world(), get_main_space()};
    for (int f = 0; f < fighter_count(); f++) {
      kept_handles.insert(kept_handles.end(), players[f].body, players[f].body + NUM_BODIES);
    }
    c.reach();
    note_world_setter("the script %s", "kelm.lua");
    std::string said;
    std::vector<double> began;
    ASSERT_TRUE(step_until_failure(&said, &began)) << "the state failed no step";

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
          EXPECT_EQ(std::count(kept_handles.begin(), kept_handles.end(), body), 0);
        }
      }
      EXPECT_NE(get_world(), kept_handles[0]);
    }
    // A part put past the grid: the fresh world holds it at the edge of the world.
    if (c.past_bound >= 0) began[static_cast<size_t>(c.past_bound) * 13] = MAX_ENV_COORD;
    // Each part's position and velocities as they were, its rotation normalised
    // again as ODE takes one.
    const std::vector<double> stood = fighter_states();
    ASSERT_EQ(stood.size(), began.size());
    for (size_t k = 0; k < stood.size(); k++) {
      if (k % 13 < 9) {
        EXPECT_EQ(stood[k], began[k]) << "part " << k / 13 << ", value " << k % 13;
      } else {
        EXPECT_NEAR(stood[k], began[k], 1e-12) << "part " << k / 13 << ", value " << k % 13;
      }
    }

    // Given the state a world built the usual way starts from, it steps as that one.
    size_t at = 0;
    for (int f = 0; f < fighter_count(); f++) {
      for (dBodyID body : players[f].body) {
        const double *v = &built[at];
        dBodySetPosition(body, v[0], v[1], v[2]);
        dBodySetLinearVel(body, v[3], v[4], v[5]);
        dBodySetAngularVel(body, v[6], v[7], v[8]);
        dBodySetQuaternion(body, &v[9]);
        at += 13;
      }
    }
    EXPECT_EQ(driven_poses(60), usual);
  }
}

// A failure forgets the setter it named: the next one names none.
TEST_F(PhysicsFailureTest, TheSetterNamedIsForgottenWithTheFailure) {
  note_world_setter("the script %s", "ziz.lua");
  make_part_unsteppable(players[0].body[BODY_R_HAND]);
  ASSERT_TRUE(step_until_failure());
  EXPECT_STREQ(last_physics_failure().setter, "the script ziz.lua");
  put_body_past_the_grid(players[0].body[BODY_HEAD]);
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
  make_part_unsteppable(players[1].body[BODY_L_HAND]);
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

// The match the failure ended is not over for what the fighters' records show: each
// keeps its scores, injuries, hit values, breaks, grips and plans through the fresh
// build; only what holds the world is the fresh world's, and a closed hand keeps its
// gripping size.
TEST_F(PhysicsFailureTest, TheFightersKeepTheMatchTheyStoodIn) {
  Player &kelm = players[0];
  kelm.score = 3276.5f;
  kelm.injury = 12.25f;
  kelm.bruise[BODY_CHEST] = 0.5f;
  kelm.joint_damage[JOINT_NECK] = 0.25f;
  kelm.joint_state[JOINT_NECK].break_state = BREAK_DISMEMBERED;
  kelm.joint_move[JOINT_LUMBAR] = MOTOR_HOLD;
  kelm.grip[0] = GRIP_GRAB;
  set_body_shape_size(0, BODY_L_HAND, 1);
  players[1].score = 12.25f;
  players[1].injury = 3276.5f;
  players[1].joint_state[JOINT_CHEST].break_state = BREAK_FRACTURED;
  players[1].disqualified = 1;
  const std::vector<Player> before(players, players + MAX_PLAYERS);
  make_part_unsteppable(players[1].body[BODY_R_HAND]);
  ASSERT_TRUE(step_until_failure());

  EXPECT_EQ(stray_handle(), "");
  for (int r = 0; r < 2; r++) {
    SCOPED_TRACE(r);
    const Player &p = players[r], &b = before[static_cast<size_t>(r)];
    EXPECT_EQ(p.score, b.score);
    EXPECT_EQ(p.injury, b.injury);
    EXPECT_EQ(memcmp(p.bruise, b.bruise, sizeof p.bruise), 0);
    EXPECT_EQ(memcmp(p.joint_damage, b.joint_damage, sizeof p.joint_damage), 0);
    for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(p.joint_state[j].break_state, b.joint_state[j].break_state) << j;
    EXPECT_EQ(memcmp(p.joint_move, b.joint_move, sizeof p.joint_move), 0);
    EXPECT_EQ(memcmp(p.grip, b.grip, sizeof p.grip), 0);
    EXPECT_EQ(p.disqualified, b.disqualified);
    EXPECT_STREQ(p.name, b.name);
  }
  dVector3 sides;
  dGeomBoxGetLengths(kelm.geom[BODY_L_HAND], sides);
  const float *gripping = get_world_def()->bodies[0][BODY_L_HAND].alt_sides;
  for (int k = 0; k < 3; k++) EXPECT_EQ(sides[k], static_cast<dReal>(gripping[k])) << k;
}

// The ghost preview's step fails the same way: the preview ends with the world, and
// the fresh world's fighters run, its ghosts at rest.
TEST_F(PhysicsFailureTest, AFailedPreviewStepEndsThePreview) {
  get_game_state()->ghost_length = 100;
  start_ghost_preview_all();
  const int ghost = fighter_count();
  make_part_unsteppable(players[ghost].body[BODY_L_HAND]);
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

// A world whose solver failed is destroyed as any other, and only its step's
// threading stays behind: failures one after another keep no world.
TEST_F(PhysicsFailureTest, FailuresOneAfterAnotherKeepNoWorldBehind) {
  make_part_unsteppable(players[0].body[BODY_L_HAND]);
  ASSERT_TRUE(step_until_failure());
  const int after_one = mem_stats(ALLOC_ODE)->bytes;
  for (int k = 0; k < 5; k++) {
    make_part_unsteppable(players[k % 2].body[BODY_L_HAND]);
    ASSERT_TRUE(step_until_failure()) << k;
  }
  // A world of two fighters holds well over 100 kB of ODE's; each failure's
  // threading well under 4 kB.
  EXPECT_LT(mem_stats(ALLOC_ODE)->bytes - after_one, 5 * 4096);
}

// ODE's memory, less what it holds for no world, with none standing.
long memory_without_a_world() {
  destroy_world();
  return mem_stats(ALLOC_ODE)->bytes;
}

// What one failure of each kind leaves with ODE, after 60 driven steps (the step's
// working memory grown as in a match): a world whose solver failed is
// destroyed and keeps only its step's threading; one whose collision failed keeps
// its locked space with the fighters' and the blood drops' geoms and bodies, and
// releases the rest, its step's working memory (megabytes) first. Each is well
// within what FAILED_WORLDS_MEMORY_LIMIT's reason counts on.
TEST_F(PhysicsFailureTest, AFailedWorldKeepsOnlyWhatODECannotRelease) {
  // clang-format off
  struct Case {
    const char *name;
    void (*reach)();
    long most;  // bytes a failure of this kind may keep
  };
  const Case cases[] = {
    {"the solver failed",    [] { make_part_unsteppable(players[0].body[BODY_L_HAND]); }, 8 << 10},
    {"the collision failed", [] { put_body_past_the_grid(players[1].body[BODY_HEAD]); },  400 << 10},
    {"the game's collision callback failed",
     [] { put_on_a_body_of_another_world(players[0].geom[BODY_L_FOOT]); },                    400 << 10},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const long none = memory_without_a_world();
    build_as_afresh();
    drive_fighters();
    for (int i = 0; i < 60; i++) ASSERT_TRUE(collide_and_step(get_main_space()));
    const long played = mem_stats(ALLOC_ODE)->bytes - none;
    c.reach();
    ASSERT_TRUE(step_until_failure());
    const long kept = memory_without_a_world() - none;
    RecordProperty(c.name, std::to_string(kept) + " bytes kept of " + std::to_string(played));
    EXPECT_GT(played, 1 << 20) << "the step's working memory grew";
    EXPECT_LT(kept, c.most);
    EXPECT_GT(kept, 0) << "what ODE cannot take back stays reachable";
  }
}

// Past what failed worlds may keep, the game ends as it does when no fresh world
// can be built: the settings and the history saved, what was played said, status 70.
TEST_F(PhysicsFailureTest, PastWhatFailedWorldsMayKeepTheGameEnds) {
  const GameEndHooks kept = game_end_hooks;
  // Each writer says it ran, and that the physics failure owns the game's end as it
  // runs: the bound ends the game through the one owner, which writes each file once.
  game_end_hooks.save_settings = [] {
    const bool owned = wait_for_game_end_claim(0) == GameEnd::PHYSICS_FAILURE;
    return fputs(owned ? "settings saved\n" : "settings saved with no owner\n", stderr) >= 0;
  };
  game_end_hooks.save_history = [] {
    const bool owned = wait_for_game_end_claim(0) == GameEnd::PHYSICS_FAILURE;
    return fputs(owned ? "history saved\n" : "history saved with no owner\n", stderr) >= 0;
  };
  // A failed collision keeps about 0.3 MB: the bound comes past a hundred.
  const auto fail_until_the_end = [] {
    for (int k = 0; k < 1000; k++) {
      put_body_past_the_grid(players[0].body[BODY_HEAD]);
      if (collide_and_step(get_main_space())) std::exit(1);  // the step past the grid failed not
    }
    std::exit(0);
  };
  EXPECT_EXIT(fail_until_the_end(), testing::ExitedWithCode(ODE_FAILURE_EXIT_STATUS),
              "kelmorad: the failed physics worlds of this run keep [0-9]+ bytes, past the 33554432 they may "
              "keep\nsettings saved\nhistory saved\nkelmorad: the physics engine failed while playing a local "
              "game of the mod classic; the settings and the history were saved\n$");
  game_end_hooks = kept;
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
