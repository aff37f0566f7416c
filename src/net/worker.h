// The server-list worker: a small reusable thread object that runs an init callback
// once, then a tick callback every period milliseconds while a keep-running callback
// says so and nobody asked it to stop. The game's one instance (global object slot
// 8) runs one server-list fetch per start: its init callback is the fetch and its
// keep-running callback is the browser's is_refreshing, which is 0 once the fetch has
// returned.
#pragma once

#include <atomic>
#include <thread>

using WorkerCallback = void (*)(void *context);
using WorkerKeepRunning = int (*)(void *context);

class PeriodicWorker {
 public:
  PeriodicWorker() = default;
  // Stops a running worker and joins its thread.
  ~PeriodicWorker();
  PeriodicWorker(const PeriodicWorker &) = delete;
  PeriodicWorker &operator=(const PeriodicWorker &) = delete;

  // The callbacks (each gets context) and the period; not running, no stop asked.
  void init(WorkerCallback init, WorkerCallback tick, WorkerKeepRunning keep_running, void *context,
            int period_ms);
  // Starts the thread: a thread that ended by itself is joined first and the stop
  // request is cleared. Callers start only a worker that is not running. 0 started;
  // 1 with "Failed to create thread\n" on stderr, not running.
  int start();
  // When running: asks the loop (and, through stop_requested, the init callback) to
  // end, joins the thread, not running. A thread that already ended is joined.
  void stop();
  // Waits, without asking it to stop, until a running thread's body ends by itself,
  // and joins it (a fetch that ends on its own: its deadline, the list's end).
  void wait();
  // 1 from a successful start until the thread body ends or stop joined it.
  int is_running() const { return running_.load(std::memory_order_acquire); }
  // 1 while a stop is asked of the running thread.
  int stop_requested() const { return stop_.load(std::memory_order_acquire); }

  // The thread body: init, then tick, sleep, stop test, keep-running test. 0.
  int run();

 private:
  std::thread thread_;
  std::atomic<int> running_{0};
  std::atomic<int> stop_{0};
  WorkerCallback init_ = nullptr;
  WorkerCallback tick_ = nullptr;
  WorkerKeepRunning keep_running_ = nullptr;
  void *context_ = nullptr;
  int period_ms_ = 1;
};

// For ServerBrowser::set_stop_check: the stop request of the worker given as context.
int worker_stop_requested(void *worker);

// The room browser's refresh (main thread): unless the worker of global object slot
// 8 runs, publishes the local qi to the browser of slot 16 and starts the worker for
// one fetch. Nothing without a worker.
void start_server_list_refresh();
// A fetch the main thread waits for beside the frames (/list): starts the worker of
// slot 8 as start_server_list_refresh does, or takes the fetch under way, and calls
// done on the main loop's pass (net_advance_connects) once the worker has ended it.
// Without a worker done runs at once: nothing can fetch. A later call replaces done.
void after_server_list_refresh(void (*done)());
// The main loop's pass: done once the fetch waited for has ended. 1 while waiting.
int advance_server_list_wait();
// Stops the worker of slot 8 when it runs; nothing otherwise.
void stop_server_list_refresh();
// 1 while the worker of slot 8 runs; 0 without one.
int is_server_list_refreshing();
// The browser of slot 16 sorts by column, descending for direction 2 and
// ascending for 1; any other direction changes nothing.
void set_server_list_sort(int column, int direction);
