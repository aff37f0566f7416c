// Seeded whole matches with values near what the physics library takes, played
// headless through the game's own frame step as a player's game plays them: the
// setter driver (tests/fuzz/lua_setters.lua) loaded as the console's "ls" loads a
// script, the scripts' frame budget and draw2d hook each pass, each planning phase
// committed as Space commits it (after the ghost preview a player watches, where
// the run asks for it), and a new match when one ends, a physics failure among the
// ends. The floors of sim/world_bound.h, sim/joints.h and sim/rpg.h were chosen from
// these runs (bench/floors_bench.cpp keeps the measurement and the long run; the
// tests play the seeds that failed before the floors).
#pragma once

#include <cstdint>
#include <string>

#include "sim/rpg.h"

// A fighter part made as a mod makes one, on both fighters at the start of every
// match, past the floors a mod's part is checked against where the world is built:
// the state a mod below a floor would reach. A box of these sides and density.
struct MadePart {
  int body;   // the part; -1: none
  int also;   // a second part made the same (the other hand); -1: none
  double sides[3];
  double density;
  bool ghosts;  // on the fighters' ghost copies too, as a mod's part is
};

// The chest made a needle (sides a a 2, thin about its long axis z) whose least
// inertia and its ratio to the largest are these (on the fighters alone).
MadePart needle_chest(double least_inertia, double ratio);
// Both hands of both fighters and of their ghost copies at their built-in box with
// the mass the hands mod below gives them: the same box, density and mass, bit for
// bit, so that a run with these hands plays as one with the mod, below the hand
// floor too, where the mod's hands are refused.
MadePart hands_of_mass(double mass);
// A mod whose hands, both hands of both fighters (and so of their ghost copies),
// keep their built-in box and take the least density a mod's line holds that gives
// them at least this mass, written into data/mod/ of the working directory: the
// hands as a player's mod sets them. Its name there, "" when the write failed.
std::string lay_out_hands_mod(double mass);
// No part made.
constexpr MadePart NO_PART = {-1, -1, {0, 0, 0}, 0, false};

struct RuleSet;

struct PhysicsRun {
  std::string mod;        // the mod of every match ("" the built-in world)
  void (*rules)(RuleSet *rules);  // after the offline preset; null: as it is
  const char *plan;       // the setter driver's plan (SETTER_PLAN); null: no script
  double distance;        // the "anchor" plan's distance from the sphere
  MadePart part;          // made at each match's start
  bool random_moves;      // random joint states and grips of both fighters each turn
  int preview_passes;     // the ghost preview watched each planning phase (MatchScript)
  // Both fighters' RPG values, as an RPG line, a server or a script's set_rpg sets
  // them, with the rule rpg on; all zero: the rule as the run's rules leave it.
  RpgRecord rpg;
  uint32_t seed;          // 1 .. 2^31 - 2
  int matches;            // whole matches to play
};

// The passes of the ghost preview a player who watches it whole sees in each
// planning phase: the default preview plays 100 frames, then stands.
constexpr int WATCHED_PREVIEW_PASSES = 100;

// A run of hands of this mass as a player's mod sets them: random moves and grips,
// each planning phase's preview watched whole; the hands mod (lay_out_hands_mod)
// where the build takes its hands, else (or should the mod not be written) the
// same hands made past that check. Seed and matches are the caller's.
PhysicsRun hands_run(double mass);

struct PhysicsTally {
  int matches;        // played to their end or to a failure
  long frames;        // match frames stepped
  int failures;       // matches a physics failure ended
  int failed_match;   // the run's match (from 0) the first failure ended; -1: none
  int first_failure;  // the match frame of the first failure; -1: none
  char report[512];   // the first failure's report (the physics library's message)
};

// The driver copied into data/script/ and the shipped mods into data/mod/ of the
// working directory (a game folder of the caller's), from the source tree at
// source_dir. False when a copy failed.
bool lay_out_physics_runs(const char *source_dir);

// Plays the run's matches in the game folder laid out above, with the game's records
// and the Lua host (get_lua_host) the caller started, and says what happened. The
// local rules become the offline preset with the run's mod; the script is loaded
// again after a failure unloaded it, and unloaded after the last match. The same
// run plays the same matches.
PhysicsTally play_physics_run(const PhysicsRun &run);
