#include "physics_runs.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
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
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/world_bound.h"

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

void make_part(int record, int body, const MadePart &made) {
  if (body < 0) return;
  if (record >= built_fighter_count) return;
  dGeomID geom = players[record].geom[body];
  if (!geom || dGeomGetClass(geom) != dBoxClass) return;
  dGeomBoxSetLengths(geom, made.sides[0], made.sides[1], made.sides[2]);
  dMass mass;
  dMassSetBox(&mass, made.density, made.sides[0], made.sides[1], made.sides[2]);
  dBodySetMass(players[record].body[body], &mass);
}

bool sets_rpg(const RpgRecord &r) {
  return r.x != 0 || r.y != 0 || r.z != 0 || r.speed != 0 || r.endurance != 0 || r.strength != 0;
}

// The run's rules, and the rule rpg on when it sets RPG values.
void adjust_rules(RuleSet *rules) {
  if (playing->rules) playing->rules(rules);
  if (sets_rpg(playing->rpg)) rules->rpg = 1;
}

// Each planning phase: the made parts before the first turn, then the moves.
void plan(int turn) {
  if (turn == 0) {
    // Records 0 and 1 are the fighters, 2 and 3 their ghost copies.
    const int records = playing->part.ghosts ? 2 * MAX_FIGHTERS : MAX_FIGHTERS;
    for (int r = 0; r < records; r++) {
      make_part(r, playing->part.body, playing->part);
      make_part(r, playing->part.also, playing->part);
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

// What the main loop runs for the scripts besides the frame step, after each live
// frame: a new frame of their budget and their draw2d hook (the HUD's, drawn by
// nothing here).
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
  return {BODY_CHEST, -1, {a, a, length}, mass / (a * a * length), false};
}

namespace {

// The built-in hand's sides (single precision, as the definitions hold them) and
// the least density a mod's line can hold (it is read into a float) that gives a
// hand of those sides at least `mass`, the mass computed as the world's build
// computes it.
const float *hand_sides() { return body_definition_table[BODY_R_HAND].sides; }
float hand_density(double mass) {
  const float *s = hand_sides();
  auto mass_of = [s](float density) {
    dMass m;
    dMassSetBox(&m, density, s[0], s[1], s[2]);
    return m.mass;
  };
  float density = static_cast<float>(mass / (double{s[0]} * s[1] * s[2]));
  while (mass_of(density) < mass) density = std::nextafter(density, HUGE_VALF);
  return density;
}

}  // namespace

MadePart hands_of_mass(double mass) {
  const float *s = hand_sides();
  return {BODY_R_HAND, BODY_L_HAND, {s[0], s[1], s[2]}, hand_density(mass), true};
}

std::string lay_out_hands_mod(double mass) {
  char name[64];
  snprintf(name, sizeof name, "hands_%.9g.kmm", mass);
  std::error_code ec;
  fs::create_directories("data/mod", ec);
  FILE *out = fopen((fs::path("data/mod") / name).c_str(), "w");
  if (!out) return "";
  // Nine digits give the float back exactly. No player line: both fighters share
  // the definitions, and each ghost copy takes its fighter's.
  const double density = hand_density(mass);
  const bool written = fprintf(out, "version 12\nmessage Hands of %.9g\nbody r_hand\n   density %.9g\n"
                                    "body l_hand\n   density %.9g\n", mass, density, density) > 0;
  return fclose(out) == 0 && written ? name : "";
}

PhysicsRun hands_run(double mass) {
  PhysicsRun run = {};
  run.part = NO_PART;
  run.random_moves = true;
  run.preview_passes = WATCHED_PREVIEW_PASSES;
  if (mass >= MIN_HAND_MASS) run.mod = lay_out_hands_mod(mass);
  if (run.mod.empty()) run.part = hands_of_mass(mass);
  return run;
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
  reload_world_with_mod(run.mod.c_str());
  bool loaded = false;
  // The records the new games copy into the fighters; the run's own values or none.
  const RpgRecord &r = run.rpg;
  const int rpg_values[RPG_VALUE_COUNT] = {r.speed, r.endurance, r.strength, r.x, r.y, r.z};
  for (int f = 0; f < MAX_FIGHTERS; f++) set_rpg_record(f, rpg_values);
  const bool adjusts = run.rules || sets_rpg(run.rpg);
  const MatchScript script = {run.mod.c_str(), adjusts ? adjust_rules : nullptr, plan, script_pass,
                              run.preview_passes};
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
  // The driver's hooks end with the run: the next run starts without them, and
  // without its RPG values.
  if (loaded) lua_unload_script(host);
  const int none[RPG_VALUE_COUNT] = {};
  for (int f = 0; f < MAX_FIGHTERS; f++) set_rpg_record(f, none);
  playing = nullptr;
  return tally;
}
