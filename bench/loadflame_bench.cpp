// The first loadflame of a run over a full data/flames.dat (4095 records, the cache
// read on the main thread) against a bare fgets + strtol pass over the same file in
// the same run; the counter "ratio" is loadflame's time over the pass's (target at
// most 3). Runs in a temporary game directory of its own.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/console/content_commands.h"
#include "sim/customs.h"
#include "temp_game_dir.h"

namespace {

constexpr int LINE_SIZE = 4096;

void write_full_cache() {
  static bool written = false;
  if (written) return;
  enter_temp_game_dir();
  mkdir("data", 0755);
  FILE *f = fopen(FLAME_CACHE_PATH, "w");
  if (!f) abort();
  for (int r = 1; r < FLAME_CACHE_RECORDS; r++) {
    fputs("FLAME0 0;", f);
    for (int i = 0; i < FLAME_PARAMS; i++) fprintf(f, " %d", (r * 7 + i * 13) % 1000);
    fputc('\n', f);
  }
  fclose(f);
  written = true;
}

// Every number of every line read with strtol, nothing kept.
long fgets_strtol_pass() {
  static char line[LINE_SIZE];
  FILE *f = fopen(FLAME_CACHE_PATH, "r");
  long sum = 0;
  while (f && fgets(line, sizeof line, f)) {
    char *p = line;
    while (*p && *p != ';') p++;
    if (*p == ';') p++;
    for (;;) {
      char *end;
      const long v = strtol(p, &end, 10);
      if (end == p) break;
      sum += v;
      p = end;
    }
  }
  if (f) fclose(f);
  return sum;
}

double seconds_of(void (*run)()) {
  double best = 1e9;
  for (int i = 0; i < 5; i++) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void first_loadflame() {
  flame_cache_reset();
  if (console_loadflame("0 4095 1 2 3 4") != 0) abort();
}

void BM_FirstLoadflameFullCache(benchmark::State &state) {
  write_full_cache();
  for (auto _ : state) first_loadflame();
  const double loadflame = seconds_of(first_loadflame);
  const double pass = seconds_of([] { benchmark::DoNotOptimize(fgets_strtol_pass()); });
  state.counters["loadflame_ms"] = loadflame * 1e3;
  state.counters["fgets_strtol_ms"] = pass * 1e3;
  state.counters["ratio"] = loadflame / pass;
}
BENCHMARK(BM_FirstLoadflameFullCache)->Unit(benchmark::kMillisecond);

void BM_FgetsStrtolPass(benchmark::State &state) {
  write_full_cache();
  for (auto _ : state) benchmark::DoNotOptimize(fgets_strtol_pass());
}
BENCHMARK(BM_FgetsStrtolPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
