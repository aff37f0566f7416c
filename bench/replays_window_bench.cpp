// The replay browser's silent run-through of a cached load on a replay of 4096
// frames, against the bare frame-step loop over the same replay in the same run:
// the fading bruises, the hair and the volume around it must stay near the cost of
// the steps themselves (target: at most 1.2 times). Both load the replay first,
// outside the timing; the counters give each in milliseconds and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "files/replay_file.h"
#include "gui/windows/replays.h"
#include "scripted_match.h"
#include "sim/game_state.h"
#include "match/replay_select.h"
#include "match/step_frame.h"
#include "sim/ode_setup.h"
#include "sim/rules.h"
#include "temp_game_dir.h"

namespace {

constexpr int REPLAY_FRAMES = 4096;
constexpr const char *REPLAY_NAME = "bench_4096.rpl";

void long_match(RuleSet *rules) { rules->matchframes = REPLAY_FRAMES; }

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  enter_temp_game_dir();
  std::filesystem::create_directories("replay");
  ode_startup();
  init_game_state();
  install_headless_hooks();
  const MatchScript script = {"", long_match, nullptr, nullptr};
  if (play_scripted_match(script, 200000) < 0) abort();
  if (write_replay("replay/bench_4096.rpl", 0) != 0) abort();
}

void load() {
  get_local_state()->replay_mode = 1;
  if (load_replay(REPLAY_NAME) != 0) abort();
  get_local_state()->replay_mode = 1;
}

// The bare loop: frame steps until the playback is back at frame 0.
int bare_steps() {
  GameState *state = get_game_state();
  int steps = 0;
  do {
    if (!step_frame()) abort();
    steps++;
  } while (state->match_frame > 0 && steps < CACHED_PASS_LIMIT);
  return steps;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_CachedLoadAgainstBareSteps(benchmark::State &state) {
  set_up();
  double cached_ms = 0;
  double bare_ms = 0;
  int cached = 0;
  int bare = 0;
  for (auto _ : state) {
    state.PauseTiming();
    load();
    auto start = std::chrono::steady_clock::now();
    cached = run_replay_through();
    cached_ms += ms_since(start);
    load();
    start = std::chrono::steady_clock::now();
    bare = bare_steps();
    bare_ms += ms_since(start);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cached_ms"] = cached_ms / n;
  state.counters["bare_ms"] = bare_ms / n;
  state.counters["ratio"] = bare_ms > 0 ? cached_ms / bare_ms : 0;
  state.counters["cached_steps"] = cached;
  state.counters["bare_steps"] = bare;
}

}  // namespace

BENCHMARK(BM_CachedLoadAgainstBareSteps)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
