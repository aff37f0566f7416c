// apply_player_customs headless (no window, so no texture or model step): what a
// new game pays per fighter for the rest, reported rather than held to a target.
// Fighter 0's item.dat carries every line; with all 16 hair strands on, the hair's
// layout and its 210 settling steps dominate, so the same file without hair is
// measured beside it, and load_customs of it alone as the floor.
#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "temp_game_dir.h"
#include "cosmetics/apply_customs.h"
#include "customs/customs_files.h"
#include "customs/flame_params.h"
#include "cosmetics/hair.h"
#include "customs/hair_params.h"
#include "files/replay_cache.h"
#include "frame_step_bench.h"
#include "sim/global_objects.h"
#include "sim/records.h"
#include "sim/server_lines.h"

namespace {

Hair *hair_pair = nullptr;
CustomsRecord loaded;

// A record whose every line carries values; hair on every strand when asked.
void write_item_dat(const char *path, bool hair) {
  static CustomsRecord full;
  std::memset(static_cast<void *>(&full), 0, sizeof full);
  for (int i = 0; i < CUSTOMS_BODY_PARTS; i++) {
    full.BODCOL[i] = full.GRADCOL1[i] = full.GRADCOL2[i] = i + 100;
    full.FORCOL[i] = full.RELCOL[i] = full.REPCOL[i] = i + 50;
  }
  for (int &t : full.TRAILCOL) t = 4;
  for (int &t : full.TEXTRAIL) t = 1;
  for (int k = 0; k < CUSTOMS_FLAME_LINES; k++)
    for (int i = 0; i < FLAME_PARAMS; i++) flame_set_param(&full.flames[k], i, static_cast<float>(100 - i));
  for (int i = 0; hair && i < HAIR_STRANDS; i++) {
    const int values[HAIR_PARAMS] = {1, 8, 22 * i, 40 + 5 * i, 20, 10, 5, 30, 10, 4, 30, 20, 50, 10, 100, 50};
    for (int p = 0; p < HAIR_PARAMS; p++) hair_set_param(&full.hair[i], p, values[p]);
  }
  if (save_customs(path, &full) != 0) abort();
}

// A temporary game directory holding custom/kelm (full record with hair) and
// custom/kelmbare (the same without hair), and a started game.
void prepare() {
  static bool done = false;
  if (done) return;
  enter_temp_game_dir();
  write_item_dat("custom/kelm/item.dat", true);
  write_item_dat("custom/kelmbare/item.dat", false);
  start_bench_game();
  hair_pair = new Hair[HAIR_OBJECTS];
  global_objects[SLOT_HAIR] = hair_pair;
  done = true;
}

void BM_ApplyPlayerCustomsWithHair(benchmark::State &state) {
  prepare();
  set_player_name(0, "kelm");
  for (auto _ : state) apply_player_customs(0);
}
BENCHMARK(BM_ApplyPlayerCustomsWithHair)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

void BM_ApplyPlayerCustomsWithoutHair(benchmark::State &state) {
  prepare();
  set_player_name(0, "kelmbare");
  for (auto _ : state) apply_player_customs(0);
}
BENCHMARK(BM_ApplyPlayerCustomsWithoutHair)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

void BM_LoadCustomsSameFile(benchmark::State &state) {
  prepare();
  for (auto _ : state) benchmark::DoNotOptimize(load_customs("custom/kelm/item.dat", &loaded));
}
BENCHMARK(BM_LoadCustomsSameFile)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

}  // namespace

int main(int argc, char **argv) {
  return run_headless_benchmarks(argc, argv, alloc_replay_cache, [] {
    global_objects[SLOT_HAIR] = nullptr;
    delete[] hair_pair;
    free_replay_cache();
  });
}
