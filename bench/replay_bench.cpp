// The replay reader on a full replay (4096 recorded frames, both fighters with
// positions, quaternions and both velocities: about 20 MB of text) and on its P_
// twin, against a bare fgets + strtod pass over the same text file in the same run;
// and the writer producing the text file. Targets: a read under 2 s and within 3x
// the bare pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/replay_file.h"
#include "scripted_match.h"
#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/records.h"

namespace {

std::string bench_dir;
std::string text_path;
std::string packed_path;

// Every slot full: both fighters count one item and carry all four body lines.
void fill_full_recording() {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0 * 4.0 - 2.0;
  };
  for (int i = 0; i < RECORDED_FRAME_COUNT; i++) {
    RecordedFrame &f = *get_recorded_frame(i);
    memset(static_cast<void *>(&f), 0, sizeof f);
    f.frame = i;
    for (int k = 0; k < MAX_FIGHTERS; k++) {
      f.count[k] = 1;
      f.flags[k] = REC_POS | REC_QAT | REC_LINVEL | REC_ANGVEL;
      for (int b = 0; b < NUM_BODIES; b++) {
        for (int c = 0; c < 3; c++) {
          f.pos[k][b][c] = next();
          f.linvel[k][b][c] = next() * 5.0;
          f.angvel[k][b][c] = next() * 5.0;
        }
        for (int c = 0; c < 4; c++) f.quat[k][b][c] = next() / 2.0;
      }
    }
  }
  get_game_state()->record_index = RECORDED_FRAME_COUNT;
}

// Once per run: the physics engine and the game records, a temporary directory, the
// full replay written there and packed.
void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  ode_startup();
  init_game_state();
  install_headless_hooks();
  char tmpl[] = "/tmp/kelmorad-replay-bench-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  bench_dir = tmpl;
  text_path = bench_dir + "/full.rpl";
  packed_path = bench_dir + "/full_packed.rpl";
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(bench_dir, ec);
  });
  fill_full_recording();
  if (write_replay(text_path.c_str(), 0) != 0) abort();
  if (pack_replay_file(text_path.c_str(), packed_path.c_str()) != 0) abort();
}

int64_t file_size(const std::string &path) {
  std::error_code ec;
  return static_cast<int64_t>(std::filesystem::file_size(path, ec));
}

void read_replay(benchmark::State &state, const std::string &path) {
  set_up();
  get_local_state()->replay_mode = 1;
  for (auto _ : state) {
    if (read_replay_file(path.c_str()) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(get_game_state()->record_index);
  }
  if (get_game_state()->record_index != RECORDED_FRAME_COUNT) state.SkipWithError("not every frame was read");
  state.SetBytesProcessed(state.iterations() * file_size(path));
  state.counters["MB"] = static_cast<double>(file_size(path)) / 1e6;
}

void BM_ReadReplayText(benchmark::State &state) { read_replay(state, text_path); }
void BM_ReadReplayPacked(benchmark::State &state) { read_replay(state, packed_path); }

// The floor: every line with fgets, every number after its ';' with strtod.
void BM_BareFgetsStrtod(benchmark::State &state) {
  set_up();
  static char line[8192];
  for (auto _ : state) {
    FILE *f = fopen(text_path.c_str(), "rb");
    double sum = 0.0;
    while (fgets(line, sizeof line, f)) {
      const char *p = strchr(line, ';');
      if (!p) continue;
      p++;
      char *end = nullptr;
      for (;;) {
        const double v = strtod(p, &end);
        if (end == p) break;
        sum += v;
        p = end;
      }
    }
    fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * file_size(text_path));
}

void BM_WriteReplay(benchmark::State &state) {
  set_up();
  fill_full_recording();
  const std::string out = bench_dir + "/written.rpl";
  for (auto _ : state) {
    if (write_replay(out.c_str(), 0) != 0) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * file_size(out));
}

BENCHMARK(BM_BareFgetsStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReplayText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReplayPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteReplay)->Unit(benchmark::kMillisecond);

}  // namespace
