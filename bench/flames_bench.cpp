// One flame step of a full context: 10000 particles under every action a slot can
// ask for except gravitate (target size and colour, damping, follow, both sinks,
// orbit, gravity, random displacement, move, kill old), the source refilling what
// the sinks took; target 2 ms in Release. With gravitate on as well, which costs
// the square of the particle count, reported only. Needs no window: the step runs
// on a context of the particle layer through FlameContextLayer.
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "customs/flame_params.h"
#include "cosmetics/flames.h"
#include "frame_step_bench.h"
#include "sim/records.h"

namespace {

void set(FlameRecord *rec, const char *name, float x) { flame_set_param_by_name(rec, name, x); }

// Fighter 0's slot 0 with every option on; gravitate as asked.
FlameRecord *busy_slot(bool gravitate) {
  FlameRecord *rec = &get_player(0)->customs.flames[0];
  std::memset(rec, 0, sizeof *rec);
  for (int i = 0; i < FLAME_PARAMS; i++) flame_set_param(rec, i, flame_param_table[i].default_value);
  set(rec, "bodypart", BODY_CHEST);
  set(rec, "emit_amount", 1e9f);  // refills the group every step
  set(rec, "age_limit", 100);
  set(rec, "emit_scale", 100);
  set(rec, "size_random", 20);
  set(rec, "target_size", 40);
  set(rec, "color_random", 30);
  set(rec, "target_color_random", 30);
  set(rec, "target_color_scale", 50);
  set(rec, "velocity_z", 20);
  set(rec, "velocity_random", 10);
  set(rec, "rotatable", 1);
  set(rec, "random_displace_x", 10);
  set(rec, "random_displace_y", 10);
  set(rec, "random_displace_z", 10);
  set(rec, "random_displace_random", 10);
  set(rec, "orbit", 1);
  set(rec, "orbit_bodypart", BODY_HEAD);
  set(rec, "orbit_magnitude", 20);
  set(rec, "orbit_epsilon", 10);
  set(rec, "follow", 1);
  set(rec, "follow_magnitude", 10);
  set(rec, "follow_epsilon", 10);
  set(rec, "sink_body", 1);
  set(rec, "sink_body_bodypart", BODY_L_FOOT);
  set(rec, "sink_body_radius", 20);
  set(rec, "gravitate", gravitate ? 1 : 0);
  set(rec, "gravitate_magnitude", 10);
  set(rec, "gravitate_epsilon", 10);
  set(rec, "gravitate_max_radius", 100);
  return rec;
}

void run_full_context(benchmark::State &state, bool gravitate) {
  start_bench_game();
  busy_slot(gravitate);
  srand48(3);
  particles::Context ctx;
  ctx.current_group(ctx.gen_particle_groups(1, particles::MAX_GROUP_SIZE));
  FlameContextLayer layer(&ctx);
  const FlameRandom random = draw_flame_random();
  flame_step(layer, 0, 0, random);  // fills the group
  for (auto _ : state) flame_step(layer, 0, 0, random);
  state.counters["live"] = ctx.group_count();
}

void BM_FlameStepFullContext(benchmark::State &state) { run_full_context(state, false); }
BENCHMARK(BM_FlameStepFullContext)->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

void BM_FlameStepFullContextGravitating(benchmark::State &state) { run_full_context(state, true); }
BENCHMARK(BM_FlameStepFullContextGravitating)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) { return run_headless_benchmarks(argc, argv); }
