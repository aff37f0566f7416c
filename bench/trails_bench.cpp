// The limb trails' frame against one frame step of the same world in the same run:
// update_trails over the eight trails of both fighters, each holding all 256 quads
// (a life long enough that none expires, so every frame ages and copies them all),
// and step_frame without trails. Compare the medians. Needs no window: the trails
// are built without their texture objects.
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "cosmetics/trails.h"
#include "frame_step_bench.h"
#include "sim/mem_object.h"

namespace {

void BM_StepFrame(benchmark::State &state) { run_live_frames(state); }
BENCHMARK(BM_StepFrame)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

// Eight enabled trails, each full: 256 quads built from a limb swept along x.
void fill_trails() {
  for (auto &fighter : limb_trails) {
    for (TrailBuffer *&t : fighter) {
      t = mem_new<TrailBuffer>(ALLOC_RENDER, TRAIL_CAPACITY, INT_MAX / 2);
      t->enabled = true;
      for (int k = 0; k <= TRAIL_CAPACITY; k++) {
        const float tip[3] = {0.02f * static_cast<float>(k), 0.0f, 1.0f};
        const float root[3] = {0.02f * static_cast<float>(k), 0.0f, 0.5f};
        t->add_segment(tip, root);
      }
      t->age(1);
    }
  }
}

void BM_UpdateEightFullTrails(benchmark::State &state) {
  start_bench_game();
  fill_trails();
  for (auto _ : state) update_trails();
  state.counters["live"] = limb_trails[0][0]->live_count();
  destroy_trails();
}
BENCHMARK(BM_UpdateEightFullTrails)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

}  // namespace

int main(int argc, char **argv) { return run_headless_benchmarks(argc, argv); }
