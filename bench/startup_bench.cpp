// Start-up to the first drawn frame, in the same run: the minimal window program
// (first_frame_window: a 1280 x 720 compatibility-profile GL window, one swap)
// against the game started in a fresh game folder (a copy of the laid-out data,
// replays and customisations, no settings, HOME pointed into it). Each is a process
// of its own on the benchmark's DISPLAY, timed from the fork to the line it prints
// when its first frame is presented (the game does so under KELMORAD_FRAME_LIMIT=1,
// then quits as a player would; its shutdown is not timed). The iteration time is
// the game's; the counters give both times in milliseconds and their ratio (goal:
// at most 2). Needs an X display with GL (xvfb-run works) and, on a machine
// without sound, SDL_AUDIODRIVER=dummy (scripts/bench sets it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr int START_TIMEOUT_MS = 60000;
constexpr char FIRST_FRAME_LINE[] = "frames drawn: 1\n";

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A game folder as a player has it before the first start: no default.cfg.
bool make_fresh_game_folder(std::string *dir) {
  char name[] = "/tmp/kelmorad-start-XXXXXX";
  if (!mkdtemp(name)) return false;
  *dir = name;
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

// Runs program in dir and returns the seconds from the fork to its first-frame
// line on stdout, or a negative number (with *why) when it never came. The
// process is waited for either way; one that hangs is killed.
double time_to_first_frame(const char *program, const std::string &dir, std::string *why) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    *why = "no pipe";
    return -1;
  }
  const double start = now_seconds();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("HOME", dir.c_str(), 1);
    setenv("KELMORAD_FRAME_LIMIT", "1", 1);
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    execl(program, program, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    *why = "cannot fork";
    return -1;
  }
  std::string seen;
  double seconds = -1;
  pollfd p{out[0], POLLIN, 0};
  while (seconds < 0) {
    const int remaining = START_TIMEOUT_MS - static_cast<int>((now_seconds() - start) * 1000);
    if (remaining <= 0 || poll(&p, 1, remaining) <= 0) {
      *why = std::string(program) + ": no first frame within a minute";
      kill(pid, SIGKILL);
      break;
    }
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      *why = std::string(program) + ": ended without drawing a frame";
      break;
    }
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.find(FIRST_FRAME_LINE) != std::string::npos) seconds = now_seconds() - start;
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (seconds >= 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    *why = std::string(program) + ": did not end cleanly after its first frame";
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
    if (!make_fresh_game_folder(&dir)) {
      state.SkipWithError("cannot lay out a fresh game folder");
      break;
    }
    const double window = time_to_first_frame(FIRST_FRAME_WINDOW, dir, &why);
    const double game = window < 0 ? -1 : time_to_first_frame(KELMORAD_EXE, dir, &why);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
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

}  // namespace

BENCHMARK_MAIN();
