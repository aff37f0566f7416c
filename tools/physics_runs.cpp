#include "physics_runs.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "match/new_game.h"
#include "scripted_match.h"
#include "script/console/chat_commands.h"
#include "script/draw_hooks.h"
#include "script/lua/lua_host.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/joints.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/util.h"

extern "C" {
#include <lua.h>
}

namespace {

namespace fs = std::filesystem;

constexpr const char *DRIVER = "lua_setters.lua";

// The run being played, for the match script's callbacks (plain functions).
const PhysicsRun *playing;

// The moves' own seeded generator, Park and Miller's as the driver's, started
// apart from the driver's stream.
uint32_t moves_state;
uint32_t next_move() {
  moves_state = static_cast<uint32_t>(uint64_t{moves_state} * 48271 % 2147483647);
  return moves_state;
}

void make_part(int fighter, int body, const MadePart &made) {
  if (body < 0) return;
  dGeomID geom = players[fighter].geom[body];
  if (!geom || dGeomGetClass(geom) != dBoxClass) return;
  dGeomBoxSetLengths(geom, made.sides[0], made.sides[1], made.sides[2]);
  dMass mass;
  dMassSetBox(&mass, made.density, made.sides[0], made.sides[1], made.sides[2]);
  dBodySetMass(players[fighter].body[body], &mass);
}

// Each planning phase: the made parts before the first turn, then the moves.
void plan(int turn) {
  if (turn == 0) {
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      make_part(f, playing->part.body, playing->part);
      make_part(f, playing->part.also, playing->part);
    }
  }
  if (!playing->random_moves) return;
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(f, j, static_cast<int>(1 + next_move() % 4));
    for (int hand : {BODY_L_HAND, BODY_R_HAND}) {
      const int grip = static_cast<int>(next_move() % 3);
      if (grip != GRIP_NONE) set_grip(f, hand, grip);
    }
  }
}

// What the main loop runs for the scripts each pass besides the frame step: a new
// frame of their budget and their draw2d hook (the HUD's, drawn by nothing here).
// Every pass of these matches but a planning phase's first is a live frame: each
// planning phase is committed at once.
void script_pass(int) {
  LuaHost *host = get_lua_host();
  lua_host_new_frame(host);
  lua_hook_draw2d(host);
}

int set_driver_globals(lua_State *L) {
  const PhysicsRun *run = static_cast<const PhysicsRun *>(lua_touserdata(L, 1));
  lua_pushnumber(L, run->seed);
  lua_setglobal(L, "SETTER_SEED");
  lua_pushstring(L, run->plan);
  lua_setglobal(L, "SETTER_PLAN");
  lua_pushnumber(L, run->distance);
  lua_setglobal(L, "SETTER_DISTANCE");
  return 0;
}

bool copy_into(const fs::path &from, const fs::path &folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::copy_file(from, folder / from.filename(), fs::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace

MadePart needle_chest(double least_inertia, double ratio) {
  // A box of sides a a L: its least inertia m 2a^2 / 12, the largest m (a^2 + L^2) / 12.
  const double length = 2;
  const double a = std::sqrt(ratio * length * length / (2 - ratio));
  const double mass = 12 * least_inertia / (2 * a * a);
  return {BODY_CHEST, -1, {a, a, length}, mass / (a * a * length)};
}

MadePart hands_of_mass(double mass) {
  const double side = 0.22;
  return {BODY_R_HAND, BODY_L_HAND, {side, side, side}, mass / (side * side * side)};
}

bool lay_out_physics_runs(const char *source_dir) {
  const fs::path source(source_dir);
  bool copied = copy_into(source / "tests/fuzz" / DRIVER, "data/script");
  std::error_code ec;
  for (const fs::directory_entry &mod : fs::directory_iterator(source / "data/mod", ec)) {
    if (mod.path().extension() == ".kmm") copied = copy_into(mod.path(), "data/mod") && copied;
  }
  return copied && !ec;
}

PhysicsTally play_physics_run(const PhysicsRun &run) {
  PhysicsTally tally = {};
  tally.failed_match = tally.first_failure = -1;
  playing = &run;
  moves_state = 1 + (run.seed + 1234567u) % 2147483646u;
  LuaHost *host = get_lua_host();
  // Every run starts from the mod's own world: the setters change the definitions
  // the next match is built with, and a run plays on from what its own matches did.
  reload_world_with_mod(run.mod);
  bool loaded = false;
  const MatchScript script = {run.mod, run.rules, plan, script_pass};
  const GameState *gs = get_game_state();
  for (int m = 0; m < run.matches; m++) {
    // The first load, and again after a failure unloaded the script that set
    // values before it; the generator's state, a global of the state, goes on.
    if (run.plan && !loaded) {
      loaded = load_script(DRIVER) == 0;
      if (m == 0 && loaded) lua_host_call(host, set_driver_globals, const_cast<PhysicsRun *>(&run));
    }
    play_scripted_match(script);
    tally.matches++;
    tally.frames += gs->match_frame;
    if (!gs->ended_by_failure) continue;
    if (tally.failures++ == 0) {
      tally.failed_match = m;
      tally.first_failure = gs->match_frame;
      n_strncpyz(tally.report, last_physics_failure().report, sizeof tally.report);
    }
    loaded = false;
  }
  // The driver's hooks end with the run: the next run starts without them.
  if (loaded) lua_unload_script(host);
  playing = nullptr;
  return tally;
}
