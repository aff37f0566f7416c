// The replay reader on a full replay (4096 recorded frames, both fighters with
// positions, quaternions and both velocities: about 20 MB of text) and on its P_
// twin, against a bare fgets + strtod pass over the same text file; and the writer
// producing the text file. Targets: a read under 2 s and within 3x the bare pass.
// Then the reader on the replay of a played match of 4096 frames, timed against the
// bare pass over the same file in the same iterations, each in processor time of
// the thread, so that a busy machine slows both alike: the counters give the
// medians in milliseconds and their ratio, whose target is at most 1.2. Last, the
// playback of a replay that stands every body on one point against the demo's.
#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/replay_file.h"
#include "line_read_baseline.h"
#include "scripted_match.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/rules.h"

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
  for (auto _ : state) benchmark::DoNotOptimize(split_lines_and_parse_numbers(text_path.c_str()));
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

// ---- a played match ----

constexpr int PLAYED_FRAMES = 4096;
std::string played_path;

void long_match(RuleSet *rules) { rules->matchframes = PLAYED_FRAMES; }

// Both fighters change a joint on every frame, so every frame is recorded with both
// fighters' bodies: a match that fills the whole store.
void plan_turn(int turn) {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(f, j, 1 + (turn * 5 + j * 3 + f * 7) % 4);
  }
}
void move_every_frame(int frame) {
  for (int f = 0; f < MAX_FIGHTERS; f++) set_joint_state(f, (frame + f * 7) % NUM_JOINTS, 1 + (frame + f) % 4);
}

void set_up_played_match() {
  set_up();
  if (!played_path.empty()) return;
  played_path = bench_dir + "/played_4096.rpl";
  // The full recording of set_up fills the store: the match records from slot 0,
  // as a live game (not a replay) does.
  clear_recorded_frames(0);
  get_local_state()->replay_mode = 0;
  const MatchScript script = {"", long_match, plan_turn, move_every_frame};
  if (play_scripted_match(script, 200000) < 0) abort();
  if (write_replay(played_path.c_str(), 0) != 0) abort();
}

void BM_ReadPlayedMatchAgainstBareScan(benchmark::State &state) {
  set_up_played_match();
  get_local_state()->replay_mode = 1;
  std::vector<double> read_ms;
  std::vector<double> bare_ms;
  for (auto _ : state) {
    double start = thread_cpu_ms();
    benchmark::DoNotOptimize(split_lines_and_parse_numbers(played_path.c_str()));
    bare_ms.push_back(thread_cpu_ms() - start);
    start = thread_cpu_ms();
    if (read_replay_file(played_path.c_str()) != 0) state.SkipWithError("read failed");
    read_ms.push_back(thread_cpu_ms() - start);
  }
  if (get_game_state()->record_index != PLAYED_FRAMES) state.SkipWithError("not every frame was read");
  const double read = median_of(read_ms);
  const double bare = median_of(bare_ms);
  state.counters["MB"] = static_cast<double>(file_size(played_path)) / 1e6;
  state.counters["read_ms"] = read;
  state.counters["bare_ms"] = bare;
  state.counters["ratio"] = bare > 0 ? read / bare : 0;
}

// ---- playing a world no match reaches ----

// The frames of the replay whose every POS line stands the 42 bodies of both
// fighters on one point (tests/replays/one_point.rpl) against the start-up demo's,
// played headless from the start in the same iterations, in processor time of the
// thread: the counters give the medians per frame in milliseconds and their ratio,
// whose goal is at most 10.
const std::string demo_replay = std::string(KELMORAD_SOURCE_DIR) + "/data/replay/demo.rpl";
const std::string one_point_replay = std::string(KELMORAD_SOURCE_DIR) + "/tests/replays/one_point.rpl";

// Milliseconds per frame of one playback of path; negative when it was not read or
// did not end.
double play_ms_per_frame(const std::string &path) {
  get_local_state()->replay_mode = 1;
  if (read_replay_file(path.c_str()) != 0) return -1;
  const double start = thread_cpu_ms();
  const int frames = play_loaded_replay();
  const double ms = thread_cpu_ms() - start;
  return frames > 0 ? ms / frames : -1;
}

void BM_PlayOnePointAgainstDemo(benchmark::State &state) {
  set_up();
  std::vector<double> demo_ms;
  std::vector<double> one_point_ms;
  for (auto _ : state) {
    demo_ms.push_back(play_ms_per_frame(demo_replay));
    one_point_ms.push_back(play_ms_per_frame(one_point_replay));
    if (demo_ms.back() < 0 || one_point_ms.back() < 0) state.SkipWithError("a replay did not play to its end");
  }
  const double demo = median_of(demo_ms);
  const double one_point = median_of(one_point_ms);
  state.counters["demo_ms_per_frame"] = demo;
  state.counters["one_point_ms_per_frame"] = one_point;
  state.counters["ratio"] = demo > 0 ? one_point / demo : 0;
}

BENCHMARK(BM_BareFgetsStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReplayText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReplayPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteReplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlayedMatchAgainstBareScan)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayOnePointAgainstDemo)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
