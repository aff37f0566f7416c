/*
 * Runs callbacks on a background thread and lets the main thread start, await and stop the
 * server-list fetch through it. Two atomics link the threads: running_ tells whether the body is
 * still going, stop_ asks it to end. Init must come before start, since the thread reads the
 * callbacks without a lock. A waiting listing is only stored here, and advance_server_list_wait
 * calls it once running_ is 0.
 */
#include "net/worker.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "net/server_list.h"
#include "sim/global_objects.h"

// Destroying a std::thread that is still joinable would terminate the program.
PeriodicWorker::~PeriodicWorker() { stop(); }

void PeriodicWorker::init(WorkerCallback init, WorkerCallback tick, WorkerKeepRunning keep_running,
                          void *context, int period_ms) {
  init_ = init;
  tick_ = tick;
  keep_running_ = keep_running;
  context_ = context;
  period_ms_ = period_ms;
  running_.store(0);
  stop_.store(0);
}

int PeriodicWorker::start() {
  // The thread of the last start may have ended by itself: its handle is joined
  // before it is reused.
  if (thread_.joinable()) thread_.join();
  stop_.store(0, std::memory_order_release);
  // Set before the thread exists: a short body could otherwise store its 0 first and then be
  // marked running for good.
  running_.store(1, std::memory_order_release);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error &) {
    fprintf(stderr, "Failed to create thread\n");
    running_.store(0, std::memory_order_release);
    return 1;
  }
  return 0;
}

void PeriodicWorker::stop() {
  if (running_.load(std::memory_order_acquire)) stop_.store(1, std::memory_order_release);
  // The loop sees the request only after its sleep, so this join can last the rest of a period, or
  // as long as a callback takes.
  if (thread_.joinable()) thread_.join();
  running_.store(0, std::memory_order_release);
  stop_.store(0, std::memory_order_release);
}

void PeriodicWorker::wait() {
  if (thread_.joinable()) thread_.join();
  running_.store(0, std::memory_order_release);
}

int PeriodicWorker::run() {
  if (init_) init_(context_);
  // Asked once before the first tick: when init did all the work and this answers 0, tick never
  // runs.
  if (keep_running_ && keep_running_(context_)) {
    for (;;) {
      if (tick_) tick_(context_);
      std::this_thread::sleep_for(std::chrono::milliseconds(period_ms_));
      if (stop_.load(std::memory_order_acquire)) break;
      if (!keep_running_(context_)) break;
    }
  }
  // The thread stays joinable after this, so the next start, stop or wait still has to join it.
  running_.store(0, std::memory_order_release);
  return 0;
}

int worker_stop_requested(void *worker) {
  return worker ? static_cast<PeriodicWorker *>(worker)->stop_requested() : 0;
}

void start_server_list_refresh() {
  PeriodicWorker *worker = global_object<PeriodicWorker>(SLOT_WORKER);
  if (!worker || worker->is_running()) return;
  if (ServerBrowser *browser = global_object<ServerBrowser>(SLOT_SERVER_BROWSER)) browser->update_local_qi();
  worker->start();
}

namespace {

// The listing /list waits to print; null when none waits. Main thread only.
void (*list_refresh_done)() = nullptr;

}  // namespace

void after_server_list_refresh(void (*done)()) {
  if (!global_object<PeriodicWorker>(SLOT_WORKER)) {
    if (done) done();
    return;
  }
  // If the thread cannot be started, running_ is 0 and the next advance_server_list_wait calls
  // done.
  list_refresh_done = done;
  start_server_list_refresh();
}

int advance_server_list_wait() {
  if (!list_refresh_done) return 0;
  if (is_server_list_refreshing()) return 1;
  // Taken first: done may wait for the next fetch.
  void (*done)() = list_refresh_done;
  list_refresh_done = nullptr;
  done();
  return 0;
}

// A done that still waits is kept, and the next advance_server_list_wait calls it.
void stop_server_list_refresh() {
  PeriodicWorker *worker = global_object<PeriodicWorker>(SLOT_WORKER);
  if (worker && worker->is_running()) worker->stop();
}

int is_server_list_refreshing() {
  PeriodicWorker *worker = global_object<PeriodicWorker>(SLOT_WORKER);
  return worker && worker->is_running() ? 1 : 0;
}

void set_server_list_sort(int column, int direction) {
  if (direction != 1 && direction != 2) return;
  if (ServerBrowser *browser = global_object<ServerBrowser>(SLOT_SERVER_BROWSER)) {
    browser->set_sort(column, direction == 2 ? 1 : 0);
  }
}
