// The sound cues of a simulation frame for both fighters against the bare physics
// step of the same world, in one run. The two fighters stand locked in contact (as
// the simulation benchmark places them); every frame their injuries, impacts and
// head hits rise, so that hits, impacts, pain and head hits reach the mixer (SDL's
// dummy driver when SDL_AUDIODRIVER=dummy) with the sets loaded from the game
// directory. The counter "of_bare_step" is the cue time over the bare step time per
// frame; the target is below 0.01. Then what a sample costs the thread that loads
// it: one sample at the bound a sample may cost (audio/wav_header.h), by the rate
// it converts from; the frame that starts a game against two players' sets of them,
// converted beside it, and against the game's own set; and the header's refusal of
// a file past the bound.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "options/audio_settings.h"
#include "audio/sample_loads.h"
#include "audio/sound.h"
#include "audio/wav_header.h"
#include "sim/body_forces.h"
#include "sim/contacts.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/ode_setup.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/step_frame.h"
#include "sim/step.h"
#include "sim/world.h"
#include "sim/world_options.h"

namespace {

constexpr int CUE_FRAMES = 200;
constexpr int CONTACT_FRAME = 40;

bool prepared = false;
bool sets_loaded = false;
double bare_seconds_per_frame = 0;

void bare_step() {
  // A failed step would leave another world to measure: the bench stops instead.
  if (!collide_and_step(get_main_space())) abort();
  impact_count = 0;
}

// The world in contact, the audio device and the sets, and the bare step's time
// per frame; once per run.
void prepare() {
  if (prepared) return;
  prepared = true;
  ode_startup();
  init_game_state();
  apply_rule_preset(0, get_rules());
  get_rules()->matchframes = 1000000;
  reset_fighters();
  engage_placement();
  apply_world_forces();
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) apply_joint_state(f, j, 1 + (j * 3 + f * 5) % 4);
  }
  // A running match that no turn or match end interrupts.
  GameState *gs = get_game_state();
  gs->game_over = 0;
  gs->game_paused = 0;
  gs->ghost_mode = 0;
  gs->turn_frame = 0;
  gs->match_frame = 0;
  get_local_state()->replay_mode = 0;
  get_local_state()->game_type = 0;
  for (int i = 0; i < 10 * CONTACT_FRAME && gs->match_frame < CONTACT_FRAME; i++) {
    if (!step_frame()) abort();
  }

  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 8192) == 0) {
    sets_loaded = load_custom_sound(0, "kelm", 0) == 0 && load_custom_sound(1, "ziz", 0) == 0;
    sound_on();
  }

  const auto start = std::chrono::steady_clock::now();
  constexpr int rounds = 20;
  for (int i = 0; i < rounds * CUE_FRAMES; i++) bare_step();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  bare_seconds_per_frame = took.count() / (rounds * CUE_FRAMES);
}

void BM_ImpactSoundsInContact(benchmark::State &state) {
  prepare();
  if (!sets_loaded) {
    state.SkipWithError("no audio device or no sound sets (run in the game directory)");
    return;
  }
  GameState *gs = get_game_state();
  int frame = CONTACT_FRAME;
  int plays = 0;  // counted in the first iteration only
  bool first = true;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < CUE_FRAMES; i++) {
      gs->match_frame = ++frame;
      for (int f = 0; f < MAX_FIGHTERS; f++) {
        Player *p = &players[f];
        p->injury += static_cast<float>((frame * 37 + f * 11) % 900);
        p->impact += static_cast<float>((frame * 13 + f * 7) % 60);
        p->head_hit_sum += static_cast<float>((frame * 5 + f) % 40);
      }
      play_impact_sounds();
      if (first) {
        plays += sound_play_log_count();
        sound_play_log_clear();
      }
    }
    first = false;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double frames = static_cast<double>(state.iterations()) * CUE_FRAMES;
  const double cue_per_frame = frames > 0 ? took.count() / frames : 0;
  state.counters["cue_us_per_frame"] = cue_per_frame * 1e6;
  state.counters["bare_step_us_per_frame"] = bare_seconds_per_frame * 1e6;
  state.counters["mixer_plays_first_200_frames"] = plays;
  state.counters["of_bare_step"] =
      bare_seconds_per_frame > 0 ? cue_per_frame / bare_seconds_per_frame : 0;
}
BENCHMARK(BM_ImpactSoundsInContact)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// ---- what a sample costs the thread that loads it ----

// The mixer open on the device the game opens (SDL's dummy driver in scripts/bench),
// without the world of the cue benchmark.
bool open_mixer() {
  if (mixer_is_open()) return true;
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(MIXER_RATE, MIXER_FORMAT, MIXER_CHANNELS, 8192) == 0;
}

// A WAV file of 8-bit mono at rate (16-bit stereo at the device's own rate: nothing
// to convert) whose cost is the bound exactly: the most a sample may ask.
std::string sample_at_the_bound(uint32_t rate) {
  const bool native = rate == MIXER_RATE;
  const unsigned channels = native ? 2 : 1;
  const unsigned bytes = native ? 2 : 1;
  const uint64_t frames = WAV_COST_MAX_BYTES / 4 * rate / MIXER_RATE;
  const uint32_t data = static_cast<uint32_t>(frames * channels * bytes);
  std::string b = "RIFF";
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&b](unsigned v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  u32(36 + data);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * channels * bytes);
  u16(channels * bytes);
  u16(8 * bytes);
  b += "data";
  u32(data);
  for (uint32_t i = 0; i < data; i++) b.push_back(static_cast<char>((i * 37) & 0xFF));
  return b;
}

// One sample at the bound decoded and converted by the mixer, as a fighter's set
// loads each of its 68: the most one sample holds the thread that loads it, by the
// rate it converts from (1 kHz the worst, 44100 Hz nothing to convert).
void BM_SampleAtTheBound(benchmark::State &state) {
  if (!open_mixer()) {
    state.SkipWithError("no audio device");
    return;
  }
  const std::string bytes = sample_at_the_bound(static_cast<uint32_t>(state.range(0)));
  unsigned converted = 0;
  for (auto _ : state) {
    Mix_Chunk *chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    if (!chunk) {
      state.SkipWithError(Mix_GetError());
      return;
    }
    converted = chunk->alen;
    Mix_FreeChunk(chunk);
  }
  state.counters["converted_bytes"] = converted;
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SampleAtTheBound)->Arg(1000)->Arg(8000)->Arg(22050)->Arg(MIXER_RATE)->Unit(benchmark::kMillisecond);

// A game folder of its own for the benchmarks of a game start, the working
// directory while it lives: the game's own set (which holds the slots while a
// player's samples convert) and each player's folder with every sample of the
// table the same bytes. Left and removed again at its end.
class PlayersFolders {
 public:
  PlayersFolders(std::initializer_list<const char *> players, const std::string &bytes) {
    back_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back_ < 0 || !mkdtemp(folder_) || chdir(folder_) != 0) {
      problem_ = "no temporary folder";
      return;
    }
    entered_ = true;
    for (const char *player : players) {
      const std::string dir = std::string("custom/") + player + "/";
      std::filesystem::create_directories(dir);
      for (const SoundRow &row : sound_table) std::ofstream(dir + row.file, std::ios::binary) << bytes;
    }
    std::error_code copied;
    std::filesystem::create_directories("data", copied);
    std::filesystem::copy(KELMORAD_GAME_DIR "/data/sounds", "data/sounds", std::filesystem::copy_options::recursive,
                          copied);
    if (copied) problem_ = "no game directory";
    // The refusals past a set's bound, 64 lines a fighter, are not what is measured.
    err_ = dup(STDERR_FILENO);
    null_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_ >= 0) dup2(null_, STDERR_FILENO);
  }
  ~PlayersFolders() {
    if (err_ >= 0) {
      dup2(err_, STDERR_FILENO);
      close(err_);
    }
    if (null_ >= 0) close(null_);
    if (entered_) {
      if (fchdir(back_) != 0) abort();
      std::filesystem::remove_all(folder_);
    }
    if (back_ >= 0) close(back_);
  }
  PlayersFolders(const PlayersFolders &) = delete;
  PlayersFolders &operator=(const PlayersFolders &) = delete;
  // Why the folder could not be made; null when it was.
  const char *problem() const { return problem_; }

 private:
  char folder_[32] = "/tmp/kelmorad-bench-XXXXXX";
  int back_ = -1;
  int err_ = -1;
  int null_ = -1;
  bool entered_ = false;
  const char *problem_ = nullptr;
};

// A game start against two players' folders whose 68 samples are each at the bound
// from 1 kHz (what a hostile server could offer one after another), one folder a
// fighter: the time is what the frame that starts the game holds, both fighters'
// load_custom_sound, which judges every sample by its header, loads the game's own
// in their slots and hands the players' to the worker. The counter "converted_ms"
// is from the frame's start until the worker's last conversion ended: what the
// frame held while the sets were converted on the thread that loads them;
// "longest_frame_ms" the longest of the frames.
void BM_PlayersSetAtTheBound(benchmark::State &state) {
  if (!open_mixer()) {
    state.SkipWithError("no audio device");
    return;
  }
  const PlayersFolders folders({"orvan", "vesk"}, sample_at_the_bound(1000));
  if (folders.problem()) {
    state.SkipWithError(folders.problem());
    return;
  }
  // One game start first, as a running game has had: the files in the page cache,
  // the heap grown, the worker started. The first start of a process costs the
  // game's own set its cold first load, before and after alike.
  load_custom_sound(0, "orvan", 0);
  load_custom_sound(1, "vesk", 0);
  wait_sample_loads(600000);
  poll_sound_loads();
  free_sounds();
  double converted = 0;
  double longest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    load_custom_sound(0, "orvan", 0);
    load_custom_sound(1, "vesk", 0);
    const std::chrono::duration<double> frame = std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    longest = std::max(longest, frame.count());
    if (!wait_sample_loads(600000)) state.SkipWithError("the worker did not end");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    converted += took.count();
    poll_sound_loads();
    free_sounds();
    state.ResumeTiming();
  }
  state.counters["longest_frame_ms"] = longest * 1e3;
  state.counters["converted_ms"] = state.iterations() ? converted * 1e3 / static_cast<double>(state.iterations()) : 0;
  state.counters["samples"] = 2 * SOUND_COUNT;
}
BENCHMARK(BM_PlayersSetAtTheBound)->Unit(benchmark::kMillisecond)->Iterations(10);

// The process's resident memory in kB (VmRSS of /proc/self/status); 0 unread.
double resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::strtod(line.c_str() + 6, nullptr);
  }
  return 0;
}

// The heap in use in kB, as glibc counts it: the arenas' blocks handed out and the
// blocks mapped on their own.
double heap_kb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1024;
}

// What one fighter's folder at the set's bound leaves held: 68 samples at the bound
// a sample may cost, from the rate of the argument, of which four fill what a set
// may take and 64 are refused; loaded as a saved account's start-up and then its
// game start load them (the interface set, the own fighter's of the same folder),
// converted on the worker and taken by a frame. The counters, against the process
// before the loads with every set at the game's own: "resident_added_kb" (VmRSS),
// "heap_added_kb" (glibc's count), "held_kb" (the four chunks' samples, the figure
// the bound counts: at most 8192), and "resident_left_kb" once the sets load the
// game's own again. The process's allocator decides what it keeps for reuse: run
// alone (--benchmark_filter) for a process whose first conversion this is.
void BM_ResidentOfAFolderAtTheBound(benchmark::State &state) {
  if (!open_mixer()) {
    state.SkipWithError("no audio device");
    return;
  }
  const PlayersFolders folders({"orvan"}, sample_at_the_bound(static_cast<uint32_t>(state.range(0))));
  if (folders.problem()) {
    state.SkipWithError(folders.problem());
    return;
  }
  double resident = 0;
  double heap = 0;
  double held = 0;
  double left = 0;
  for (auto _ : state) {
    for (const int set : {0, 1, 2}) load_custom_sound(set, "kelm", 0);
    const double resident_before = resident_kb();
    const double heap_before = heap_kb();
    load_custom_sound(2, "orvan", 0);
    load_custom_sound(0, "orvan", 0);
    if (!wait_sample_loads(600000)) state.SkipWithError("the worker did not end");
    poll_sound_loads();
    resident = resident_kb() - resident_before;
    heap = heap_kb() - heap_before;
    held = 0;
    for (int row = 0; row < SOUND_COUNT; row++) {
      if (sound_sample_length(0, row) != sound_sample_length(1, row)) held += sound_sample_length(0, row);
    }
    for (const int set : {0, 2}) load_custom_sound(set, "kelm", 0);
    poll_sound_loads();
    left = resident_kb() - resident_before;
    free_sounds();
  }
  state.counters["resident_added_kb"] = resident;
  state.counters["heap_added_kb"] = heap;
  state.counters["held_kb"] = held / 1024;
  state.counters["resident_left_kb"] = left;
}
BENCHMARK(BM_ResidentOfAFolderAtTheBound)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(22050)
    ->Arg(MIXER_RATE)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same for the game's own set (data/sounds of the game directory), the
// measure the bounds are against.
void BM_GamesOwnSet(benchmark::State &state) {
  if (!open_mixer()) {
    state.SkipWithError("no audio device");
    return;
  }
  const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (back < 0 || chdir(KELMORAD_GAME_DIR) != 0) {
    state.SkipWithError("no game directory");
    return;
  }
  for (auto _ : state) {
    load_custom_sound(0, "kelm", 0);
    free_sounds();
  }
  if (fchdir(back) != 0) abort();
  close(back);
}
BENCHMARK(BM_GamesOwnSet)->Unit(benchmark::kMillisecond)->Iterations(3);

// A file of 8.3 MB of 8-bit mono at 1 kHz, judged by its header and refused
// before anything is decoded.
void BM_RefusedByItsHeader(benchmark::State &state) {
  std::string bytes = sample_at_the_bound(1000);
  const uint32_t data = 8300000;
  bytes.resize(44 + data, '\x80');
  for (int i = 0; i < 4; i++) bytes[40 + i] = static_cast<char>((data >> (8 * i)) & 0xFF);
  WavCost cost;
  for (auto _ : state) {
    FILE *in = fmemopen(bytes.data(), bytes.size(), "rb");
    if (read_wav_cost(in, &cost) != WavVerdict::TOO_LARGE) state.SkipWithError("not refused");
    fclose(in);
  }
  state.counters["cost_bytes"] = static_cast<double>(cost.cost_bytes());
}
BENCHMARK(BM_RefusedByItsHeader)->Unit(benchmark::kMicrosecond);

}  // namespace
