// The fighters' hair against one frame step of the same world in the same run: a
// step of both hair objects with all 16 strands simulated at 10 segments (what the
// scene draw pays once per displayed frame while a turn runs, the replay cache
// write included), and the layout with its 210 settling steps that applying a
// customisation or a restart pays once. Compare the medians of the step and the
// frame step; the layout is reported on its own. Needs no window or renderer.
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <vector>

#include "cosmetics/hair.h"
#include "customs/hair_params.h"
#include "files/replay_cache.h"
#include "frame_step_bench.h"
#include "sim/records.h"

namespace {

void start_game() {
  start_bench_game();
  end_ghost_preview();
  get_game_state()->game_paused = 0;
}

// Every strand of both fighters simulated, spread over the head.
void full_heads() {
  for (int f = 0; f < 2; f++) {
    for (int i = 0; i < HAIR_STRANDS; i++) {
      // enabled, render_style, position_x, position_y, angle, segments, slices,
      // radius_start, radius_end, base, start, end, colorid, texture_mode, blender, stiffness
      const int values[HAIR_PARAMS] = {1, 8, 22 * i, 40 + 5 * i, 20, 10, 5, 30, 10, 4, 30, 20, 50, 10, 100, 50};
      for (int p = 0; p < HAIR_PARAMS; p++) hair_set_param(&fighter_hair_slots(f)[i], p, values[p]);
    }
  }
}

void BM_StepFrame(benchmark::State &state) { run_live_frames(state); }
BENCHMARK(BM_StepFrame)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

void BM_HairSimulateBothFighters(benchmark::State &state) {
  start_game();
  full_heads();
  static Hair hair[2];
  hair[0].init(0, HAIR_MODE_ACTIVE);
  hair[1].init(1, HAIR_MODE_ACTIVE);
  get_game_state()->match_frame = 10;
  for (auto _ : state) {
    hair[0].simulate(false);
    hair[1].simulate(false);
  }
}
BENCHMARK(BM_HairSimulateBothFighters)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

void BM_HairInit(benchmark::State &state) {
  start_game();
  full_heads();
  static Hair hair;
  for (auto _ : state) hair.init(0, HAIR_MODE_ACTIVE);
}
BENCHMARK(BM_HairInit)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

}  // namespace

int main(int argc, char **argv) {
  return run_headless_benchmarks(argc, argv, alloc_replay_cache, free_replay_cache);
}
