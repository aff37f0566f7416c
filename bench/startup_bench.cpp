// Start-up to the first drawn frame: the game started in a fresh game folder (a copy
// of the laid-out data, replays and customisations, no settings, HOME pointed into
// it) against the yardstick first_frame_window, the least SDL2 and OpenGL program
// (a window with a GL context, cleared and swapped once). Each is a process of its
// own on the benchmark's DISPLAY that says "frames drawn: 1" when its first frame is
// presented (the game under KELMORAD_FRAME_LIMIT=1, which then quits as a player
// would).
//
// BM_FirstFrame times both from the fork to that line; the iteration time is the
// game's, the counters give both times in milliseconds and their ratio.
//
// BM_FirstFrameInstructions counts, under valgrind's callgrind, the instructions
// each process runs from its exec to the end of its first drawn frame's present
// (callgrind dumps after every present; the game's last present before it quits is
// that frame's), on Mesa's software driver rendering on the calling thread
// (LP_NUM_THREADS=0), the figure a loaded machine does not change. llvmpipe keeps
// what it compiles in an on-disk shader cache, found through the user's password
// entry rather than HOME, and keyed by the processor's features (callgrind's
// emulated processor has its own): a count taken against the user's own cache
// depends on what earlier runs left there. So each program gets a private cache
// (MESA_SHADER_CACHE_DIR) and is started twice in fresh folders: the first start
// finds the cache empty (what a first start on a machine compiles), the second finds
// what the first one kept (every later start). The counters are in millions of
// instructions:
//   ratio        the game's second start over the yardstick's;
//   first_ratio  the same for the first starts;
//   msaa_ratio   the game's second start over the yardstick's with --multisample
//                (four samples, as the game's window at its default antialiasing):
//                llvmpipe's multisampled window alone costs some 800 million
//                instructions with an empty cache, more than twice the whole plain
//                yardstick.
// It takes minutes: callgrind runs a start some fifty times slower.
//
// Both need an X display with GL (xvfb-run works) and, on a machine without sound,
// SDL_AUDIODRIVER=dummy (scripts/bench sets both); the instruction count needs
// valgrind.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int START_TIMEOUT_MS = 60000;
constexpr int COUNTED_START_TIMEOUT_MS = 20 * 60000;
constexpr char FIRST_FRAME_LINE[] = "frames drawn: 1\n";

using EnvList = std::vector<std::pair<const char *, std::string>>;

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A folder of our own under /tmp; empty on failure.
std::string make_temp_folder() {
  char name[] = "/tmp/kelmorad-start-XXXXXX";
  return mkdtemp(name) ? name : "";
}

// A game folder as a player has it before the first start: no default.cfg.
bool make_fresh_game_folder(std::string *dir) {
  *dir = make_temp_folder();
  if (dir->empty()) return false;
  std::error_code error;
  for (const char *copied : {"data", "replay", "custom"}) {
    fs::copy(fs::path(KELMORAD_GAME_DIR) / copied, fs::path(*dir) / copied, fs::copy_options::recursive,
             error);
    if (error) return false;
  }
  for (const char *empty : {"autosave", "stance", "screenshots", "raytrace"}) {
    fs::create_directory(fs::path(*dir) / empty, error);
    if (error) return false;
  }
  return true;
}

void remove_folder(const std::string &dir) {
  std::error_code ignored;
  if (!dir.empty()) fs::remove_all(dir, ignored);
}

// Runs argv (argv[0] searched on PATH) in dir, with HOME there, KELMORAD_FRAME_LIMIT=1
// and env on top of the benchmark's own environment, and returns the seconds from
// the fork to its first-frame line on stdout, or a negative number (with *why) when
// it never came within timeout_ms or the process did not end cleanly after it. The
// process is waited for either way (one that hangs is killed); *started is its id.
double run_to_first_frame(const std::vector<const char *> &argv, const std::string &dir,
                          const EnvList &env, int timeout_ms, pid_t *started, std::string *why) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    *why = "no pipe";
    return -1;
  }
  std::vector<char *> args;
  for (const char *a : argv) args.push_back(const_cast<char *>(a));
  args.push_back(nullptr);
  const double start = now_seconds();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("HOME", dir.c_str(), 1);
    setenv("KELMORAD_FRAME_LIMIT", "1", 1);
    for (const auto &[name, value] : env) setenv(name, value.c_str(), 1);
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  *started = pid;
  if (pid < 0) {
    close(out[0]);
    *why = "cannot fork";
    return -1;
  }
  const std::string name = argv[0];
  std::string seen;
  double seconds = -1;
  pollfd p{out[0], POLLIN, 0};
  while (seconds < 0) {
    const int remaining = timeout_ms - static_cast<int>((now_seconds() - start) * 1000);
    if (remaining <= 0 || poll(&p, 1, remaining) <= 0) {
      *why = name + ": no first frame in time";
      kill(pid, SIGKILL);
      break;
    }
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      *why = name + ": ended without drawing a frame";
      break;
    }
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.find(FIRST_FRAME_LINE) != std::string::npos) seconds = now_seconds() - start;
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (seconds >= 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    *why = name + ": did not end cleanly after its first frame";
    seconds = -1;
  }
  return seconds;
}

void BM_FirstFrame(benchmark::State &state) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  double window_total = 0;
  double game_total = 0;
  for (auto _ : state) {
    std::string dir;
    std::string why;
    pid_t pid = 0;
    if (!make_fresh_game_folder(&dir)) {
      remove_folder(dir);
      state.SkipWithError("cannot lay out a fresh game folder");
      break;
    }
    const double window = run_to_first_frame({FIRST_FRAME_WINDOW}, dir, {}, START_TIMEOUT_MS, &pid, &why);
    const double game =
        window < 0 ? -1 : run_to_first_frame({KELMORAD_EXE}, dir, {}, START_TIMEOUT_MS, &pid, &why);
    remove_folder(dir);
    if (game < 0) {
      state.SkipWithError(why.c_str());
      break;
    }
    state.SetIterationTime(game);
    window_total += window;
    game_total += game;
  }
  if (window_total <= 0) return;
  state.counters["window_ms"] = benchmark::Counter(window_total * 1000, benchmark::Counter::kAvgIterations);
  state.counters["game_ms"] = benchmark::Counter(game_total * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = game_total / window_total;
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// True when an executable `name` lies in a folder of PATH.
bool on_path(const char *name) {
  const char *path = getenv("PATH");
  if (!path) return false;
  const std::string list = path;
  for (size_t start = 0; start <= list.size();) {
    const size_t colon = std::min(list.find(':', start), list.size());
    const std::string folder = colon > start ? list.substr(start, colon - start) : ".";
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

// The instructions callgrind counted in process pid from its exec to its last dump
// (one after each present): the sum of the dump files callgrind.<pid>.<n> in dir, each
// of which says its own count on its "summary:" line. 0 when there is none.
unsigned long long instructions_to_last_present(const std::string &dir, pid_t pid) {
  const std::string prefix = "callgrind." + std::to_string(pid) + ".";
  unsigned long long total = 0;
  std::error_code error;
  for (const fs::directory_entry &entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
    std::ifstream dump(entry.path());
    std::string line;
    while (std::getline(dump, line)) {
      if (line.starts_with("summary:")) {
        total += std::strtoull(line.c_str() + strlen("summary:"), nullptr, 10);
        break;
      }
    }
  }
  return total;
}

// One start of program (with its argument `arg`, when given) under callgrind in a
// fresh game folder, with the shader cache folder `cache`: its instructions to the
// first drawn frame, or 0 (with *why).
unsigned long long count_one_start(const char *program, const char *arg, const std::string &cache,
                                   std::string *why) {
  std::string dir;
  if (!make_fresh_game_folder(&dir)) {
    remove_folder(dir);
    *why = "cannot lay out a fresh game folder";
    return 0;
  }
  const std::string out_file = "--callgrind-out-file=" + dir + "/callgrind.%p";
  std::vector<const char *> argv = {"valgrind",
                                    "--tool=callgrind",
                                    out_file.c_str(),
                                    "--dump-after=SDL_RenderPresent",
                                    "--dump-after=SDL_GL_SwapWindow",
                                    program};
  if (arg) argv.push_back(arg);
  const EnvList env = {{"LIBGL_ALWAYS_SOFTWARE", "1"},
                       {"GALLIUM_DRIVER", "llvmpipe"},
                       {"LP_NUM_THREADS", "0"},
                       {"MESA_SHADER_CACHE_DIR", cache}};
  pid_t pid = 0;
  unsigned long long counted = 0;
  if (run_to_first_frame(argv, dir, env, COUNTED_START_TIMEOUT_MS, &pid, why) >= 0) {
    counted = instructions_to_last_present(dir, pid);
    if (counted == 0) *why = std::string(program) + ": callgrind left no count";
  }
  remove_folder(dir);
  return counted;
}

// A program's first and second start against one private shader cache.
struct StartCounts {
  unsigned long long first = 0;
  unsigned long long second = 0;
};

bool count_starts(const char *program, const char *arg, StartCounts *counts, std::string *why) {
  const std::string cache = make_temp_folder();
  if (cache.empty()) {
    *why = "cannot make a shader cache folder";
    return false;
  }
  counts->first = count_one_start(program, arg, cache, why);
  if (counts->first != 0) counts->second = count_one_start(program, arg, cache, why);
  remove_folder(cache);
  return counts->second != 0;
}

void BM_FirstFrameInstructions(benchmark::State &state) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  if (!on_path("valgrind")) {
    state.SkipWithError("valgrind is not installed (its callgrind counts the instructions)");
    return;
  }
  StartCounts window;
  StartCounts msaa_window;
  StartCounts game;
  for (auto _ : state) {
    std::string why;
    if (!count_starts(FIRST_FRAME_WINDOW, nullptr, &window, &why) ||
        !count_starts(FIRST_FRAME_WINDOW, "--multisample", &msaa_window, &why) ||
        !count_starts(KELMORAD_EXE, nullptr, &game, &why)) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  const auto millions = [](unsigned long long n) { return static_cast<double>(n) / 1e6; };
  state.counters["window_first_M"] = millions(window.first);
  state.counters["game_first_M"] = millions(game.first);
  state.counters["first_ratio"] = static_cast<double>(game.first) / static_cast<double>(window.first);
  state.counters["window_M"] = millions(window.second);
  state.counters["game_M"] = millions(game.second);
  state.counters["ratio"] = static_cast<double>(game.second) / static_cast<double>(window.second);
  state.counters["msaa_window_M"] = millions(msaa_window.second);
  state.counters["msaa_ratio"] =
      static_cast<double>(game.second) / static_cast<double>(msaa_window.second);
}
// Counts do not vary from run to run: one run, whatever repetitions the command
// line asks of the timed benchmarks.
BENCHMARK(BM_FirstFrameInstructions)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
