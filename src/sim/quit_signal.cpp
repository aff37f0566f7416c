// The quit signals' flag and the quit watchdog (quit_signal.h).
#include "sim/quit_signal.h"

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "sim/game_end.h"
#include "sim/run_delay.h"

namespace {

// The signals that ask the game to end. SIGINT too: while the main thread runs the
// player's own endless chain of console files, Ctrl+C would otherwise go to SDL's
// handler, whose quit event nobody reads until the chain ends.
constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler touches: a lock-free number and a semaphore, both safe to use
// from a signal handler (sem_post is async-signal-safe; a mutex is not). The number
// is the first signal that came, 0 before any.
std::atomic<int> signalled{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores the flag");
// When the first signal came, on the monotonic clock in microseconds: the wall
// limits count from there, not from the watchdog's wake, which a busy machine may
// hold back too.
std::atomic<long long> signalled_at_us{0};
static_assert(std::atomic<long long>::is_always_lock_free, "the handler stores the time");
sem_t wake;
std::once_flag installed;
pid_t main_tid = 0;

// The watchdog may still wait on these while the process ends: they are never
// destroyed (a mutex has nothing to destroy; the condition variable is made once
// and kept).
std::mutex &state_mutex = *new std::mutex;
std::condition_variable &seams_changed = *new std::condition_variable;
// Under state_mutex: a quit is being answered (until clear_quit_signal), and the
// tests' seams.
bool answering = false;
void (*end_process)(int) = nullptr;
double return_seconds = QUIT_RETURN_SECONDS;
double end_seconds = QUIT_END_SECONDS;
double return_wall_seconds = QUIT_RETURN_WALL_SECONDS;
double end_wall_seconds = QUIT_END_WALL_SECONDS;

// How often the watchdog looks at the main thread's time.
constexpr long long LOOK_US = 100000;

// The monotonic clock in microseconds; clock_gettime may be called from a signal
// handler.
long long wall_us() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void on_quit_signal(int number) {
  const int saved = errno;
  int none = 0;
  if (signalled.compare_exchange_strong(none, number, std::memory_order_relaxed)) {
    signalled_at_us.store(wall_us(), std::memory_order_relaxed);
  }
  sem_post(&wake);
  errno = saved;
}

const char *signal_name(int number) {
  switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "the quit signal";
  }
}

// The main thread's own time since it was made: the wall less the time it waited
// for a processor.
class MainThreadTime {
 public:
  explicit MainThreadTime(pid_t tid) : delay_(tid), wall_(wall_us()), delay_begin_(delay_.us()) {}
  long long us() const { return (wall_us() - wall_) - (delay_.us() - delay_begin_); }

 private:
  ThreadRunDelay delay_;
  long long wall_;
  long long delay_begin_;
};

// Which limit the main thread has passed since the signal (signal_us on the wall):
// the figure in seconds of the wall's, or of its own time's, as the seams have them
// now; negative while it is within both. Under state_mutex.
double passed_limit(const MainThreadTime &main_time, long long signal_us, double own, double wall) {
  if (wall_us() - signal_us >= static_cast<long long>(wall * 1e6)) return wall;
  if (main_time.us() >= static_cast<long long>(own * 1e6)) return own;
  return -1;
}

// Straight to the file descriptor: the main thread may be stuck holding stderr's
// lock (a write to a full pipe).
// n: what snprintf gave for the text, cut to what the text holds.
template <size_t N>
void say(const char (&text)[N], int n) {
  if (n <= 0) return;
  const ssize_t written = write(STDERR_FILENO, text, static_cast<size_t>(n) < N ? static_cast<size_t>(n) : N - 1);
  (void)written;
}

// One quit: the main thread's claim of the end waited for; the end claimed and the
// files written in its place when it does not come; the files left unwritten
// written and the process ended when it does not end.
void watch_quit() {
  const MainThreadTime main_time(main_tid);
  // 0 only for a wake left from before a new start, answered while the next
  // signal's handler runs on another thread: from now, then.
  const long long noted_us = signalled_at_us.load(std::memory_order_relaxed);
  const long long signal_us = noted_us != 0 ? noted_us : wall_us();
  const char *const signal = signal_name(signalled.load(std::memory_order_relaxed));
  GameEnd owner = GameEnd::NONE;
  double passed = -1;
  // The limits are looked at before each wait: a limit already passed (one that
  // counts from the signal, which a busy machine may have answered late) ends the
  // wait at once.
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(state_mutex);
      if ((passed = passed_limit(main_time, signal_us, return_seconds, return_wall_seconds)) >= 0) break;
    }
    if ((owner = wait_for_game_end_claim(LOOK_US)) != GameEnd::NONE) break;
  }
  if (owner == GameEnd::NONE) owner = claim_game_end(GameEnd::WATCHDOG);
  if (owner == GameEnd::WATCHDOG) {
    const bool saved = write_end_files(END_RECORDS_WAIT_SECONDS);
    char text[200];
    say(text, snprintf(text, sizeof text,
                       "kelmorad: the game did not come back within %g s of %s; the settings and the history %s\n",
                       passed, signal, saved ? "were saved" : "could not all be saved"));
  } else {
    {
      std::unique_lock<std::mutex> lock(state_mutex);
      while ((passed = passed_limit(main_time, signal_us, end_seconds, end_wall_seconds)) < 0) {
        seams_changed.wait_for(lock, std::chrono::microseconds(LOOK_US));
      }
    }
    // The main thread's end (or the failure's) stopped short of a file: written here,
    // after a writer that is at it now.
    write_end_files(END_RECORDS_WAIT_SECONDS);
    char text[200];
    say(text, snprintf(text, sizeof text, "kelmorad: the game did not end within %g s of %s\n", passed, signal));
  }
  void (*end)(int);
  {
    const std::lock_guard<std::mutex> lock(state_mutex);
    end = end_process;
  }
  if (end) {
    end(0);
  } else {
    std::_Exit(0);
  }
}

void *watch_quits(void *) {
  for (;;) {
    if (sem_wait(&wake) != 0) continue;  // a signal came meanwhile
    // A wake left over from before a new start's clear.
    if (signalled.load(std::memory_order_relaxed) == 0) continue;
    {
      // A second signal while the first is answered.
      const std::lock_guard<std::mutex> lock(state_mutex);
      if (answering) continue;
      answering = true;
    }
    watch_quit();
  }
  return nullptr;
}

void install_once() {
  main_tid = gettid();
  if (sem_init(&wake, 0, 0) != 0) return;
  struct sigaction action = {};
  action.sa_handler = on_quit_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // Each handler runs with the other two held off: the first signal's number is
  // stored whole before the next can come.
  for (const int number : QUIT_SIGNALS) sigaddset(&action.sa_mask, number);
  for (const int number : QUIT_SIGNALS) {
    // One the game was started with ignored stays ignored: the player asked for the
    // game to outlive it (nohup's SIGHUP, SIGINT for a shell's background job).
    struct sigaction started_with = {};
    if (sigaction(number, nullptr, &started_with) == 0 && started_with.sa_handler == SIG_IGN) continue;
    if (sigaction(number, &action, nullptr) != 0) return;
  }
  pthread_t thread;
  if (pthread_create(&thread, nullptr, watch_quits, nullptr) == 0) pthread_detach(thread);
}

}  // namespace

void install_quit_signal() { std::call_once(installed, install_once); }

bool quit_signalled() { return signalled.load(std::memory_order_relaxed) != 0; }

void clear_quit_signal() {
  {
    const std::lock_guard<std::mutex> lock(state_mutex);
    signalled.store(0, std::memory_order_relaxed);
    signalled_at_us.store(0, std::memory_order_relaxed);
    answering = false;
  }
  reset_game_end();
}

void quit_signal_set_test_seams(void (*end)(int status), double return_after, double end_after,
                                double return_wall_after, double end_wall_after) {
  {
    const std::lock_guard<std::mutex> lock(state_mutex);
    end_process = end;
    return_seconds = return_after < 0 ? QUIT_RETURN_SECONDS : return_after;
    end_seconds = end_after < 0 ? QUIT_END_SECONDS : end_after;
    return_wall_seconds = return_wall_after < 0 ? QUIT_RETURN_WALL_SECONDS : return_wall_after;
    end_wall_seconds = end_wall_after < 0 ? QUIT_END_WALL_SECONDS : end_wall_after;
  }
  seams_changed.notify_all();
}
