// SIGTERM's flag and the quit watchdog (quit_signal.h).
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
#include <cstring>
#include <mutex>

#include "sim/ode_setup.h"
#include "sim/run_delay.h"

namespace {

// What the handler touches: a lock-free flag and a semaphore, both safe to use
// from a signal handler (sem_post is async-signal-safe; a mutex is not).
std::atomic<int> signalled{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores the flag");
sem_t wake;
std::once_flag installed;
pid_t main_tid = 0;

// Who writes the settings and history at the game's end. The watchdog may still
// wait on them while the process ends: they are never destroyed (a mutex has
// nothing to destroy; the condition variable is made once and kept).
enum class EndState { MAIN_RUNNING, MAIN_ENDING, WATCHDOG_WRITING };
std::mutex state_mutex;
std::condition_variable &state_changed = *new std::condition_variable;
EndState end_state = EndState::MAIN_RUNNING;
// Under state_mutex too: the tests' seams.
void (*end_process)(int) = nullptr;
double return_seconds = QUIT_RETURN_SECONDS;
double end_seconds = QUIT_END_SECONDS;

void on_quit_signal(int) {
  const int saved = errno;
  signalled.store(1, std::memory_order_relaxed);
  sem_post(&wake);
  errno = saved;
}

long long wall_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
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

// Straight to the file descriptor: the main thread may be stuck holding stderr's
// lock (a write to a full pipe).
void say(const char *format, double seconds) {
  char text[160];
  const int n = snprintf(text, sizeof text, format, seconds);
  if (n > 0) {
    const ssize_t written = write(STDERR_FILENO, text, static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1);
    (void)written;
  }
}

// One quit: the main thread's end waited for, the files written in its place when
// it does not come, and the process ended when it does not end.
void watch_quit() {
  const MainThreadTime main_time(main_tid);
  const auto step = std::chrono::milliseconds(100);
  std::unique_lock<std::mutex> lock(state_mutex);
  const long long return_us = static_cast<long long>(return_seconds * 1e6);
  while (end_state == EndState::MAIN_RUNNING && main_time.us() < return_us) state_changed.wait_for(lock, step);
  void (*const end)(int) = end_process;
  if (end_state == EndState::MAIN_RUNNING) {
    end_state = EndState::WATCHDOG_WRITING;
    const double waited = return_seconds;
    lock.unlock();
    if (ode_failure_hooks.save_settings) ode_failure_hooks.save_settings();
    if (ode_failure_hooks.save_history) ode_failure_hooks.save_history();
    say("kelmorad: the game did not come back within %g s of SIGTERM; the settings and the history were saved\n",
        waited);
  } else {
    const long long end_us = static_cast<long long>(end_seconds * 1e6);
    while (main_time.us() < end_us) state_changed.wait_for(lock, step);
    const double waited = end_seconds;
    lock.unlock();
    say("kelmorad: the game did not end within %g s of SIGTERM\n", waited);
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
  if (sigaction(SIGTERM, &action, nullptr) != 0) return;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, watch_quits, nullptr) == 0) pthread_detach(thread);
}

}  // namespace

void install_quit_signal() { std::call_once(installed, install_once); }

bool quit_signalled() { return signalled.load(std::memory_order_relaxed) != 0; }

void clear_quit_signal() {
  const std::lock_guard<std::mutex> lock(state_mutex);
  signalled.store(0, std::memory_order_relaxed);
  end_state = EndState::MAIN_RUNNING;
}

bool quit_signal_main_ends() {
  const std::lock_guard<std::mutex> lock(state_mutex);
  if (end_state == EndState::MAIN_RUNNING) end_state = EndState::MAIN_ENDING;
  state_changed.notify_all();
  return end_state == EndState::MAIN_ENDING;
}

void quit_signal_set_test_seams(void (*end)(int status), double return_after, double end_after) {
  const std::lock_guard<std::mutex> lock(state_mutex);
  end_process = end;
  return_seconds = return_after < 0 ? QUIT_RETURN_SECONDS : return_after;
  end_seconds = end_after < 0 ? QUIT_END_SECONDS : end_after;
}
