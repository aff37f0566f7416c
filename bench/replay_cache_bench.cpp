// The replay frame cache on the frame path: storing one frame of the default world
// (which must not allocate) and one blend tick of cached playback (the slow-motion
// path); and what a new game pays after a short match for the per-frame stores of
// the last one (the replay cache of 4198 frames, the sound and speech tracks, the
// 4096 recorded frames), against a bare memset of the bytes those frames hold: a
// new game must cost no more than the frames the match used.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/replay_cache.h"
#include "files/replay_tracks.h"
#include "options/options.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/mem.h"
#include "match/new_game.h"
#include "sim/ode_setup.h"
#include "sim/recording.h"
#include "sim/records.h"
#include "sim/rules.h"

namespace {

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  ode_startup();
  init_game_state();
  set_option(OPTION_REPLAYCACHE, 1);
  alloc_replay_cache();
  alloc_sound_events();
  alloc_speech_track();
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
  clear_replay_cache();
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
  clear_replay_cache();
}

// What a match of `frames` frames leaves in the stores: every frame cached with its
// joint states, a sound and a speech entry, and recorded.
void play_short_match(int frames) {
  for (int n = 0; n < frames; n++) {
    get_game_state()->match_frame = n;
    cache_world_frame(n);
    cache_joint_states(n);
    record_sound_event(n, 0, -1, 1, 0, 1.0f);
    record_speech(n);
    record_next_frame(1);
  }
}

// The bytes a match of `frames` frames fills in the four stores.
size_t bytes_of_frames(int frames) {
  return static_cast<size_t>(frames) *
         (sizeof(ReplayCacheFrame) + sizeof(SoundEvent) * SOUND_EVENTS_PER_FRAME + sizeof(SpeechEntry) +
          sizeof(RecordedFrame));
}

void BM_ClearReplayCacheAfterShortMatch(benchmark::State &state) {
  set_up();
  const int frames = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    play_short_match(frames);
    state.ResumeTiming();
    clear_replay_cache();
  }
}

void BM_NewGameAfterShortMatch(benchmark::State &state) {
  set_up();
  apply_rule_preset(0, get_local_rules());
  get_local_state()->replay_mode = 0;
  init_new_game(0, 0, get_local_rules(), 0);
  const int frames = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    play_short_match(frames);
    state.ResumeTiming();
    init_new_game(0, 0, get_local_rules(), 0);
  }
  end_ghost_preview();
}

// The floor: zeroing the bytes the match's frames hold in all four stores.
void BM_ZeroBytesOfShortMatch(benchmark::State &state) {
  std::vector<unsigned char> bytes(bytes_of_frames(static_cast<int>(state.range(0))), 1);
  for (auto _ : state) {
    memset(bytes.data(), 0, bytes.size());
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_CacheWorldFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearReplayCacheAfterShortMatch)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewGameAfterShortMatch)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZeroBytesOfShortMatch)->Arg(100)->Unit(benchmark::kMicrosecond);
