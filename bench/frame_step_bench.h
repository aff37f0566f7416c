// What the benchmarks that measure a per-frame cost against one frame step of the
// same world share: a started local game with fighter 0 selected, the loop of live
// frames to compare with, and the start-up and shut-down of a headless bench
// program (physics and game state, no window).
#pragma once

#include <benchmark/benchmark.h>

#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "match/game_starts.h"
#include "match/step_frame.h"
#include "sim/ode_setup.h"
#include "sim/rules.h"
#include "sim/world.h"

inline void start_bench_game() {
  apply_rule_preset(0, get_local_rules());
  start_local_game();
  get_local_state()->selected_player = 0;
}

// Live frames: the preview ends and the turn runs, so that the world steps.
inline void run_live_frames(benchmark::State &state) {
  start_bench_game();
  end_ghost_preview();
  GameState *gs = get_game_state();
  gs->game_paused = 0;
  for (auto _ : state) {
    gs->turn_frame = 1000;
    if (!step_frame()) state.SkipWithError("the physics failed in the frame step");
  }
}

// main of a headless bench program; before_run (optional) installs what it needs
// and after_run (optional) frees it again.
inline int run_headless_benchmarks(int argc, char **argv, void (*before_run)() = nullptr,
                                   void (*after_run)() = nullptr) {
  ode_startup();
  init_game_state();
  if (before_run) before_run();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (after_run) after_run();
  destroy_world();
  free_game_state();
  ode_shutdown();
  return 0;
}
