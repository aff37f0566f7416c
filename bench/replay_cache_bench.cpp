// The replay frame cache on the frame path: storing one frame of the default world
// (which must not allocate), clearing the whole block, and one blend tick of cached
// playback (the slow-motion path).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "files/replay_cache.h"
#include "sim/game_state.h"
#include "sim/mem.h"
#include "sim/ode_setup.h"
#include "sim/records.h"

namespace {

int on() { return 1; }

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  ode_startup();
  init_game_state();
  replay_cache_hooks.replaycache_option = on;
  alloc_replay_cache();
  if (!replay_cache_frame(0)) abort();
  clear_replay_cache();
}

int total_allocations() {
  int n = 0;
  for (int tag = 0; tag < ALLOC_TAG_COUNT; tag++) n += mem_stats(tag)->allocations;
  return n;
}

void BM_CacheWorldFrame(benchmark::State &state) {
  set_up();
  const int before = total_allocations();
  int n = 0;
  for (auto _ : state) {
    cache_world_frame(n);
    n = (n + 1) % REPLAY_CACHE_FRAMES;
  }
  if (total_allocations() != before) state.SkipWithError("cache_world_frame allocated");
}

void BM_ClearReplayCache(benchmark::State &state) {
  set_up();
  for (auto _ : state) clear_replay_cache();
}

void BM_BlendTick(benchmark::State &state) {
  set_up();
  clear_replay_cache();
  for (int n = 0; n <= 200; n++) {
    cache_world_frame(n);
    cache_joint_states(n);
  }
  const int before = total_allocations();
  double f = 0.25;
  for (auto _ : state) {
    restore_cached_frame_ahead(100, f);
    f = f > 0.9 ? 0.25 : f + 0.25;
  }
  if (total_allocations() != before) state.SkipWithError("a blend allocated");
}

}  // namespace

BENCHMARK(BM_CacheWorldFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearReplayCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendTick)->Unit(benchmark::kMicrosecond);
