// The limb trails' frame against one frame step of the same world in the same run:
// update_trails over the eight trails of both fighters, each holding all 256 quads
// (a life long enough that none expires, so every frame ages and copies them all),
// and step_frame without trails. Compare the medians. Needs no window: the trails
// are built without their texture objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "cosmetics/trails.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/match/game_starts.h"
#include "sim/match/step_frame.h"
#include "sim/mem_object.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world.h"

namespace {

double min_of(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
double max_of(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

void start_game() {
  apply_rule_preset(0, get_local_rules());
  start_local_game();
  get_local_state()->selected_player = 0;
}

// A live frame: the preview ends and the turn runs, so that the world steps.
void BM_StepFrame(benchmark::State &state) {
  start_game();
  end_ghost_preview();
  GameState *gs = get_game_state();
  gs->game_paused = 0;
  for (auto _ : state) {
    gs->turn_frame = 1000;
    step_frame();
  }
}
BENCHMARK(BM_StepFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);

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
  start_game();
  fill_trails();
  for (auto _ : state) update_trails();
  state.counters["live"] = limb_trails[0][0]->live_count;
  destroy_trails();
}
BENCHMARK(BM_UpdateEightFullTrails)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true)->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);

}  // namespace

int main(int argc, char **argv) {
  ode_startup();
  init_game_state();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  destroy_world();
  free_game_state();
  ode_shutdown();
  return 0;
}
