// A worker thread that does the game's slow work on a player's files beside the
// frames: the main thread hands it a job and goes on drawing, the worker does the
// jobs one at a time in the order they came, and the main thread takes what is
// finished between frames. A job no longer wanted is dropped wherever it is:
// queued (undone), in the worker's hands (its result freed as it ends, never
// handed over) or finished (freed now). The audio library's samples
// (audio/sample_loads.h), a player's folder of models (obj_model/model_loads.h)
// and the trees a renderer counts its models' fill over
// (render/model_fill_builds.h) are its jobs.
//
// The worker runs at a lower priority than the frames: on a machine whose cores are
// all busy it yields to them rather than share a core with them evenly; it only
// decides how soon a player's own files come on. So a job no longer wanted stops
// between its steps (BesideFramesSteps), and the end joins the worker within a
// step's work, never a whole job's at that pace.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

// What a job is and what it gives: Job and Done are moved between the threads, never
// shared. The three operations: the work itself (on the worker, outside every
// lock); a job's undoing when it is dropped or ended before the worker took it (its
// files closed); a result's release when no one takes it (freed), on the main
// thread, outside the lock.
template <typename Job, typename Done>
struct BesideFramesWork {
  Done (*work)(Job &job);
  void (*undo)(Job &job);
  void (*release)(Done &done);
};

// A ticket of a job; never 0.
using BesideFramesTicket = uint64_t;

// The asks a long job beside the frames makes between its steps, whether to go on (a
// reading's chunks, a tree's boxes): each job has its own stop flag, which the main
// thread sets through stop() and the worker reads at each ask without a lock. The
// asks are counted, and for tests paused: from the ask numbered pause_from on, the
// worker waits at each ask until let go or its job is stopped, so that a test can
// act while a job is in the worker's hands and see by the count where it stopped,
// waiting for the pause by its notice (paused), never for a pace.
class BesideFramesSteps {
 public:
  // On the worker, between two steps: counts the ask, waits there while paused
  // (stopped() ends the wait), and true while the job goes on (stopped() false).
  template <typename Stopped>
  bool ask(Stopped stopped) {
    const long long asked = asked_.fetch_add(1, std::memory_order_relaxed) + 1;
    auto let_go = [this, asked, &stopped] {
      const long long from = pause_from_.load(std::memory_order_relaxed);
      return from < 0 || asked < from || stopped();
    };
    if (!let_go()) {
      std::unique_lock<std::mutex> held(lock_);
      if (!let_go()) {
        paused_ = true;
        // A test waiting for the pause hears of it.
        changed_.notify_all();
        changed_.wait(held, let_go);
        paused_ = false;
      }
    }
    return !stopped();
  }
  // On the worker: waits ms milliseconds, ended early once stopped() says so.
  template <typename Stopped>
  void wait_ms(int ms, Stopped stopped) {
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait_for(held, std::chrono::milliseconds(ms), stopped);
  }
  // Main thread: sets a job's stop flag, and wakes the worker where it waits at an
  // ask or in wait_ms (set under the lock the waits look at it under, so that no
  // wake is lost).
  void stop(std::atomic<bool> &flag) {
    stop_with([&flag] { flag.store(true, std::memory_order_relaxed); });
  }
  // The same for the flags set sets (of several jobs), every one of them set before
  // the worker wakes: it never takes up a job that is about to be stopped.
  template <typename Set>
  void stop_with(Set set) {
    {
      std::lock_guard<std::mutex> held(lock_);
      set();
    }
    changed_.notify_all();
  }

  // The asks made since the start, the first numbered 1.
  long long asked() const { return asked_.load(std::memory_order_relaxed); }
  // For tests: from the ask numbered from on (negative: none), the worker waits at
  // each ask until let go or its job is stopped.
  void pause_from(long long from) {
    {
      std::lock_guard<std::mutex> held(lock_);
      pause_from_.store(from < 0 ? -1 : from, std::memory_order_relaxed);
    }
    changed_.notify_all();
  }
  // Whether the worker waits at an ask, waiting for it at most limit_ms (0: says
  // how it is now).
  bool paused(int limit_ms) {
    std::unique_lock<std::mutex> held(lock_);
    return changed_.wait_for(held, std::chrono::milliseconds(limit_ms < 0 ? 0 : limit_ms),
                             [this] { return paused_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::atomic<long long> asked_{0};
  // Written under lock_; read first without it, so that the worker takes no lock
  // between its steps unless a test pauses it.
  std::atomic<long long> pause_from_{-1};
  bool paused_ = false;  // under lock_: the worker waits at an ask
};

template <typename Job, typename Done>
class BesideFrames {
 public:
  explicit BesideFrames(BesideFramesWork<Job, Done> work) : work_(work) {}
  // A process that ends without its owner's end (a test's exit, a tool) still joins
  // the worker: a thread object destroyed while it runs ends the process.
  ~BesideFrames() {
    if (worker_.joinable()) end();
  }
  BesideFrames(const BesideFrames &) = delete;
  BesideFrames &operator=(const BesideFrames &) = delete;

  // Hands job to the worker, started when none runs; its ticket. Main thread.
  BesideFramesTicket queue(Job job) {
    std::lock_guard<std::mutex> held(lock_);
    const BesideFramesTicket ticket = ++last_ticket_;
    queued_.push_back(Queued{ticket, std::move(job)});
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    work_came_.notify_one();
    return ticket;
  }

  // The ticket's job is no longer wanted. Main thread.
  void drop(BesideFramesTicket ticket) {
    Finished unwanted{0, Done{}, true};
    {
      std::lock_guard<std::mutex> held(lock_);
      for (auto it = queued_.begin(); it != queued_.end(); ++it) {
        if (it->ticket != ticket) continue;
        work_.undo(it->job);
        queued_.erase(it);
        work_done_.notify_all();
        return;
      }
      if (working_ == ticket) {
        working_dropped_ = true;
        return;
      }
      bool found = false;
      for (auto it = finished_.begin(); it != finished_.end(); ++it) {
        if (it->ticket != ticket) continue;
        unwanted = std::move(*it);
        finished_.erase(it);
        found = true;
        break;
      }
      if (!found) return;
    }
    work_.release(unwanted.done);
  }

  // The oldest job finished and still wanted: its ticket and result (the caller's);
  // false when none is. Main thread.
  bool take(BesideFramesTicket *ticket, Done *done) {
    for (;;) {
      Finished taken{0, Done{}, true};
      {
        std::lock_guard<std::mutex> held(lock_);
        if (finished_.empty()) return false;
        taken = std::move(finished_.front());
        finished_.pop_front();
      }
      if (!taken.dropped) {
        *ticket = taken.ticket;
        *done = std::move(taken.done);
        return true;
      }
      work_.release(taken.done);
    }
  }

  // Jobs held: queued, in the worker's hands, or finished and not yet taken.
  int held() {
    std::lock_guard<std::mutex> held(lock_);
    return static_cast<int>(queued_.size() + finished_.size()) + (working_ != 0 ? 1 : 0);
  }

  // Jobs queued or in the worker's hands: what finished and waits to be taken is
  // not counted (the worker is idle with it).
  int busy() {
    std::lock_guard<std::mutex> held(lock_);
    return static_cast<int>(queued_.size()) + (working_ != 0 ? 1 : 0);
  }

  // Waits until nothing is queued or in the worker's hands (what finished waits to
  // be taken), or limit_ms passed (negative: as long as it takes); true when so.
  bool wait_all(int limit_ms) {
    return wait_until(limit_ms, [this] { return queued_.empty() && working_ == 0; });
  }

  // The same for one job: until it is neither queued nor in the worker's hands.
  bool wait(BesideFramesTicket ticket, int limit_ms) {
    return wait_until(limit_ms, [this, ticket] {
      if (working_ == ticket) return false;
      for (const Queued &q : queued_)
        if (q.ticket == ticket) return false;
      return true;
    });
  }

  // For tests: while held, the worker takes no job from the queue (one in its hands
  // goes on to its end).
  void hold(bool held_back) {
    std::lock_guard<std::mutex> held(lock_);
    held_back_ = held_back;
    work_came_.notify_all();
  }

  // Ends the work: every queued job undone, the one in the worker's hands waited for
  // (one job at most), the worker joined and every result not taken released. The
  // next queued job starts it again. Main thread.
  void end() {
    end([] {});
  }
  // The same, the job in the worker's hands told to stop by stop_working (it sets
  // its stop flag) once the queue is undone and the worker told of the end: a
  // worker let go by the stop takes up no queued job, which would begin its work
  // (its first step, its room made) only to be stopped.
  template <typename StopWorking>
  void end(StopWorking stop_working) {
    {
      std::lock_guard<std::mutex> held(lock_);
      for (Queued &q : queued_) work_.undo(q.job);
      queued_.clear();
      ending_ = true;
      work_came_.notify_all();
    }
    stop_working();
    if (worker_.joinable()) worker_.join();
    std::deque<Finished> left;
    {
      std::lock_guard<std::mutex> held(lock_);
      left.swap(finished_);
      ending_ = false;
      work_done_.notify_all();
    }
    for (Finished &f : left) work_.release(f.done);
  }

 private:
  struct Queued {
    BesideFramesTicket ticket;
    Job job;
  };
  struct Finished {
    BesideFramesTicket ticket;
    Done done;
    bool dropped;  // no longer wanted while in the worker's hands: released, never handed over
  };

  // The worker's niceness, above the frames' 0.
  static constexpr int WORKER_NICENESS = 10;

  void run() {
    // Linux sets a thread's niceness by its id; a refusal leaves the worker at the
    // process's own, as fast and no faster than the frames.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WORKER_NICENESS);
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
      work_came_.wait(held, [this] { return ending_ || (!queued_.empty() && !held_back_); });
      // The end undoes what is still queued.
      if (ending_) return;
      Queued q = std::move(queued_.front());
      queued_.pop_front();
      working_ = q.ticket;
      working_dropped_ = false;
      held.unlock();
      Done done = work_.work(q.job);
      held.lock();
      finished_.push_back(Finished{q.ticket, std::move(done), working_dropped_});
      working_ = 0;
      work_done_.notify_all();
    }
  }

  template <typename Idle>
  bool wait_until(int limit_ms, Idle idle) {
    std::unique_lock<std::mutex> held(lock_);
    if (limit_ms < 0) {
      work_done_.wait(held, idle);
      return true;
    }
    return work_done_.wait_for(held, std::chrono::milliseconds(limit_ms), idle);
  }

  BesideFramesWork<Job, Done> work_;
  // Everything below is guarded by lock_, but the thread object, which only the
  // main thread starts and joins.
  std::mutex lock_;
  std::condition_variable work_came_;  // the worker waits for a queued job or the end
  std::condition_variable work_done_;  // the waits wait for the worker
  std::deque<Queued> queued_;
  std::deque<Finished> finished_;
  BesideFramesTicket working_ = 0;  // the job in the worker's hands, 0 while none
  bool working_dropped_ = false;
  bool ending_ = false;
  bool held_back_ = false;
  BesideFramesTicket last_ticket_ = 0;
  std::thread worker_;
};
