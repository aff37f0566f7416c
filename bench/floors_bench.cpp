// The floors of the physics world and the seeded long run of the scripts' setters,
// over whole matches played through the game's own frame step
// (tools/physics_runs.h). Each benchmark plays one row: its seeds' matches, with a
// fighter part made at a value below, at or above a floor (sim/world_bound.h: a
// part's inertia about each axis; a hand's mass, set by a mod as a player sets it,
// the ghost preview watched each turn), or the setter driver's plan run every frame
// (sim/joints.h: how far a hinge's anchor may stand from its bodies), or both
// fighters at RPG values (sim/rpg.h: the size floor against every combination of
// the other values' ends; the hand floor against the same ends), or seeded hinged
// objects at one lever (sim/world_bound.h: how long a lever an object's hinge
// holds it by; tools/hinge_levers.h).
// It counts what happened: matches, frames, the matches a physics failure ended
// (failures) and the seeds with one (failed_seeds). A floor holds when its row at
// the floor and the setter rows count no failure; the rows below a floor show the
// margin (src/sim/README.md keeps the table they were chosen from).
//
// Each row runs once (its time is the run's), seeds 1..20 of 5 matches each, about
// half a minute a row (the hands' rows, with their previews, two to three minutes);
// KELMORAD_FLOOR_SEEDS and KELMORAD_FLOOR_MATCHES set how many seeds and matches a
// seed (the README's table played the defaults, the inertia floor's row 60 seeds).
// A lever's row plays 400 hinged objects (KELMORAD_FLOOR_HINGES), one match of 500
// frames each, the same objects in every row, about three and a half minutes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "match/match_install.h"
#include "hinge_levers.h"
#include "physics_runs.h"
#include "script/lua/lua_host.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/world_bound.h"
#include "temp_game_dir.h"

namespace {

constexpr int SEEDS = 20;
constexpr int MATCHES_PER_SEED = 5;

// A count from the environment, or the default when it names none.
int count_from_env(const char *name, int fallback) {
  const char *text = getenv(name);
  const int n = text ? atoi(text) : 0;
  return n > 0 ? n : fallback;
}

struct Row {
  std::string name;
  PhysicsRun run;
};

void play_row(benchmark::State &state, const Row &row) {
  int matches = 0, failures = 0, failed_seeds = 0;
  long frames = 0;
  for (auto _ : state) {
    const int seeds = count_from_env("KELMORAD_FLOOR_SEEDS", SEEDS);
    for (int s = 1; s <= seeds; s++) {
      PhysicsRun run = row.run;
      run.seed = static_cast<uint32_t>(s);
      run.matches = count_from_env("KELMORAD_FLOOR_MATCHES", MATCHES_PER_SEED);
      const PhysicsTally tally = play_physics_run(run);
      matches += tally.matches;
      frames += tally.frames;
      failures += tally.failures;
      if (tally.failures > 0) {
        failed_seeds++;
        fprintf(stderr, "%s seed %d: %d failures, the first in match %d at frame %d: %s\n", row.name.c_str(), s,
                tally.failures, tally.failed_match, tally.first_failure, tally.report);
      }
    }
  }
  state.counters["matches"] = matches;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["failures"] = failures;
  state.counters["failed_seeds"] = failed_seeds;
}

constexpr int HINGED_OBJECTS = 400;
constexpr int HINGE_MATCH_FRAMES = 500;

// A lever's row: the seeded objects each hinged by that lever for a match (past
// the bound, anchored as the game anchored them before it). It counts the objects played, their frames, the matches a physics failure ended
// (failures) and the objects of which the step rule brought a body back
// (brought_back: a speed or spin past the world's bound, a far object's turn among
// them), beside the same at the shortest lever (brought_back_at_10: what no long
// lever causes, such as a push of the bound on a gram).
void play_lever_row(benchmark::State &state, double lever) {
  int objects = 0, failures = 0, brought_back = 0, brought_back_at_10 = 0;
  long frames = 0;
  for (auto _ : state) {
    const int count = count_from_env("KELMORAD_FLOOR_HINGES", HINGED_OBJECTS);
    for (int seed = 1; seed <= count; seed++) {
      HingedObject o = draw_hinged_object(static_cast<uint32_t>(seed));
      o.lever = lever;
      o.past_the_bound = lever > MAX_ENV_HINGE_LEVER;
      const HingeSwing swing = play_hinged_object(o, HINGE_MATCH_FRAMES);
      objects++;
      frames += swing.frames;
      if (swing.failed) {
        failures++;
        fprintf(stderr, "hinge_lever/%g object %d failed at frame %d: %s\n", lever, seed, swing.frames,
                swing.report);
      }
      if (swing.brought_back == 0) continue;
      brought_back++;
      o.lever = 10;
      if (play_hinged_object(o, HINGE_MATCH_FRAMES).brought_back > 0) brought_back_at_10++;
    }
  }
  state.counters["objects"] = objects;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["failures"] = failures;
  state.counters["brought_back"] = brought_back;
  state.counters["brought_back_at_10"] = brought_back_at_10;
}

PhysicsRun moves_with(const MadePart &part) {
  PhysicsRun run = {};
  run.mod = "";
  run.part = part;
  run.random_moves = true;
  return run;
}

// A hands row: hands of this mass as a player's mod sets them, the preview watched
// each turn (the mod itself where the build takes its hands; below the floor the
// same hands made past that check).
Row hands(const std::string &name, double mass) { return {"hands/" + name, hands_run(mass)}; }

PhysicsRun setters(const char *plan, double distance = 0) {
  PhysicsRun run = {};
  run.mod = "dynamic_objects.kmm";
  run.plan = plan;
  run.distance = distance;
  run.part = NO_PART;
  return run;
}

// The ends of the RPG values a fighter's size is played against: each of speed,
// strength and endurance at the least value that sets it (1) and at its most (0 is
// "not set", the built-in fighter's own), every combination of them.
constexpr int32_t RPG_LOW_END = 1;
struct RpgEnds {
  int32_t speed, strength, endurance;
};
std::vector<RpgEnds> rpg_ends() {
  std::vector<RpgEnds> ends;
  for (int32_t speed : {RPG_LOW_END, RPG_MAX_FACTOR}) {
    for (int32_t strength : {RPG_LOW_END, RPG_MAX_FACTOR}) {
      for (int32_t endurance : {RPG_LOW_END, RPG_MAX_ENDURANCE}) ends.push_back({speed, strength, endurance});
    }
  }
  return ends;
}

// The RPG rows: both fighters at sizes of which at least one is `size` (the floor
// unless KELMORAD_FLOOR_RPG_SIZE names another; a size below the floor is played
// at it, as every route builds it) and the others at their most, against each
// combination of the other values' ends, random moves committed at once. Then
// hands at the hand floor, made as a fighter's RPG mod makes them (the built-in
// box of that mass, the ghost copies' too), against the same ends, the preview
// watched each turn as the hands' rows watch it.
void add_rpg_rows(std::vector<Row> *rows) {
  const int32_t size = count_from_env("KELMORAD_FLOOR_RPG_SIZE", MIN_RPG_SIZE);
  const std::string floor_name = size == MIN_RPG_SIZE ? "at_floor" : std::to_string(size);
  for (int sizes = 1; sizes < 8; sizes++) {
    const int32_t x = sizes & 1 ? size : RPG_MAX_SIZE, y = sizes & 2 ? size : RPG_MAX_SIZE;
    const int32_t z = sizes & 4 ? size : RPG_MAX_SIZE;
    for (const RpgEnds &e : rpg_ends()) {
      PhysicsRun run = moves_with(NO_PART);
      run.rpg = {e.speed, e.endurance, e.strength, x, y, z};
      char name[160];
      snprintf(name, sizeof name, "rpg_size/%s/%d_%d_%d/speed_%d_strength_%d_endurance_%d", floor_name.c_str(), x,
               y, z, e.speed, e.strength, e.endurance);
      rows->push_back({name, run});
    }
  }
  for (const RpgEnds &e : rpg_ends()) {
    PhysicsRun run = moves_with(hands_of_mass(MIN_HAND_MASS));
    run.preview_passes = WATCHED_PREVIEW_PASSES;
    run.rpg = {e.speed, e.endurance, e.strength, 0, 0, 0};
    char name[160];
    snprintf(name, sizeof name, "rpg_hands/at_floor/speed_%d_strength_%d_endurance_%d", e.speed, e.strength,
             e.endurance);
    rows->push_back({name, run});
  }
}

void register_rows() {
  std::vector<Row> rows = {
      // A part's least inertia: the needle below the floor, at it (its ratio at
      // the floor too, and far below it), and a heavy needle thin against its
      // largest axis.
      {"needle/1e-11", moves_with(needle_chest(1e-11, MIN_PART_INERTIA_RATIO))},
      {"needle/3e-11", moves_with(needle_chest(3e-11, MIN_PART_INERTIA_RATIO))},
      {"needle/at_floor", moves_with(needle_chest(MIN_PART_INERTIA, MIN_PART_INERTIA_RATIO))},
      {"needle/at_floor_ratio_5e-11", moves_with(needle_chest(MIN_PART_INERTIA, 5e-11))},
      {"needle/1e-6_ratio_1e-8", moves_with(needle_chest(1e-6, 1e-8))},
      // Hands from where they fail up to twice the floor.
      hands("5e-7", 5e-7),
      hands("1e-6", 1e-6),
      hands("2e-6", 2e-6),
      hands("5e-6", 5e-6),
      hands("1e-5", 1e-5),
      hands("2e-5", 2e-5),
      hands("5e-5", 5e-5),
      hands("at_floor", MIN_HAND_MASS),
      hands("twice_floor", 2 * MIN_HAND_MASS),
      // The setters: anchors past the reach (cut to it) and at it, then every
      // setter with random values.
      {"anchor/3", setters("anchor", 3)},
      {"anchor/at_reach", setters("anchor", JOINT_ANCHOR_REACH)},
      {"joint_pos", setters("joint_pos")},
      {"mixed", setters("mixed")},
  };
  add_rpg_rows(&rows);
  for (const Row &row : rows) {
    benchmark::RegisterBenchmark(("BM_Floors/" + row.name).c_str(), play_row, row)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kSecond);
  }
  // Hinge levers from the arena's size to the world's: the bound's row, the rows
  // past it where the solver holds on, and those where it fails (9.9e5 keeps the
  // farthest object within the world from the anchor). A row past the bound plays
  // the lever itself, not the bound's hold of it.
  for (double lever : {10.0, 100.0, MAX_ENV_HINGE_LEVER, 1e4, 3e4, 1e5, 3e5, 9.9e5}) {
    char name[64];
    snprintf(name, sizeof name, "BM_Floors/hinge_lever/%g%s", lever, lever == MAX_ENV_HINGE_LEVER ? "_bound" : "");
    benchmark::RegisterBenchmark(name, play_lever_row, lever)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);
  }
}

}  // namespace

int main(int argc, char **argv) {
  enter_temp_game_dir();
  if (!lay_out_physics_runs(KELMORAD_SOURCE_DIR)) return 1;
  ode_startup();
  init_game_state();
  install_match_listeners();
  LuaHost *host = new LuaHost();
  set_lua_host(host);
  register_rows();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  set_lua_host(nullptr);
  delete host;
  free_game_state();
  ode_shutdown();
  return 0;
}
