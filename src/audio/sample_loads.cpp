#include "audio/sample_loads.h"

#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct QueuedLoad {
  SampleTicket ticket;
  FILE *file;
};

struct FinishedLoad {
  SampleTicket ticket;
  Mix_Chunk *chunk;
  bool dropped;  // no longer wanted while in conversion: freed, never handed over
};

// Everything below is guarded by `lock`, but the thread object, which only the
// main thread starts and joins.
std::mutex lock;
std::condition_variable work_came;  // the worker waits for a queued sample or the end
std::condition_variable work_done;  // wait_sample_loads waits for the queue to empty
std::deque<QueuedLoad> queued;
std::vector<FinishedLoad> finished;
SampleTicket converting = 0;  // the sample in conversion, 0 while none
bool converting_dropped = false;
bool ending = false;
SampleTicket last_ticket = 0;
std::thread worker;

// The worker's niceness: on a machine whose cores are all busy the conversions
// yield to the frames (the main thread's 0) rather than share a core with them
// evenly; they only decide how soon a player's sample replaces the game's own.
constexpr int WORKER_NICENESS = 10;

void run_worker() {
  // Linux sets a thread's niceness by its id; a refusal leaves the worker at the
  // process's own, as fast and no faster than the frames.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WORKER_NICENESS);
  std::unique_lock<std::mutex> held(lock);
  for (;;) {
    work_came.wait(held, [] { return ending || !queued.empty(); });
    // The end closes what is still queued.
    if (ending) return;
    const QueuedLoad load = queued.front();
    queued.pop_front();
    converting = load.ticket;
    converting_dropped = false;
    held.unlock();
    Mix_Chunk *chunk = load_sample_chunk(load.file);
    held.lock();
    finished.push_back(FinishedLoad{load.ticket, chunk, converting_dropped});
    converting = 0;
    if (queued.empty()) work_done.notify_all();
  }
}

// A process that ends without the device's close (a test's exit, a tool) still
// joins the worker: a thread object destroyed while it runs ends the process.
struct WorkerAtExit {
  ~WorkerAtExit() {
    if (worker.joinable()) end_sample_loads();
  }
} worker_at_exit;

}  // namespace

Mix_Chunk *load_sample_chunk(FILE *file) {
  // The stream closes the file, loaded or not.
  SDL_RWops *stream = SDL_RWFromFP(file, SDL_TRUE);
  if (!stream) {
    fclose(file);
    return nullptr;
  }
  Mix_Chunk *chunk = Mix_LoadWAV_RW(stream, 1);
  // The mixer converts in one buffer sized for the widest of its steps (the samples
  // as floats, and beside them the resampler's room to write into) and keeps that
  // buffer as the chunk's: 2 to 4.4 times the samples it ends with (16-bit mono at
  // the device's rate twice, 8 kHz 8-bit mono 4.4 times), most of it written on the
  // way and so resident. Cut to the samples, the chunk holds what the header's
  // figure counts and the rest is freed (a buffer this large is mostly mapped on
  // its own, which shrinks in place and gives its pages back). The mixer frees the
  // buffer with SDL_free.
  if (chunk && chunk->allocated && chunk->alen > 0) {
    if (void *exact = SDL_realloc(chunk->abuf, chunk->alen)) chunk->abuf = static_cast<Uint8 *>(exact);
  }
  return chunk;
}

SampleTicket queue_sample_load(FILE *file) {
  std::lock_guard<std::mutex> held(lock);
  const SampleTicket ticket = ++last_ticket;
  queued.push_back(QueuedLoad{ticket, file});
  if (!worker.joinable()) worker = std::thread(run_worker);
  work_came.notify_one();
  return ticket;
}

void drop_sample_load(SampleTicket ticket) {
  Mix_Chunk *unwanted = nullptr;
  {
    std::lock_guard<std::mutex> held(lock);
    for (auto it = queued.begin(); it != queued.end(); ++it) {
      if (it->ticket != ticket) continue;
      fclose(it->file);
      queued.erase(it);
      if (queued.empty() && converting == 0) work_done.notify_all();
      return;
    }
    if (converting == ticket) {
      converting_dropped = true;
      return;
    }
    for (auto it = finished.begin(); it != finished.end(); ++it) {
      if (it->ticket != ticket) continue;
      unwanted = it->chunk;
      finished.erase(it);
      break;
    }
  }
  // Outside the lock: freeing takes the mixer's own.
  if (unwanted) Mix_FreeChunk(unwanted);
}

std::vector<SampleLoaded> take_finished_sample_loads() {
  std::vector<FinishedLoad> taken;
  {
    std::lock_guard<std::mutex> held(lock);
    if (finished.empty()) return {};
    taken.swap(finished);
  }
  std::vector<SampleLoaded> out;
  out.reserve(taken.size());
  for (const FinishedLoad &load : taken) {
    if (load.dropped) {
      if (load.chunk) Mix_FreeChunk(load.chunk);
    } else {
      out.push_back(SampleLoaded{load.ticket, load.chunk});
    }
  }
  return out;
}

int sample_loads_held() {
  std::lock_guard<std::mutex> held(lock);
  return static_cast<int>(queued.size() + finished.size()) + (converting != 0 ? 1 : 0);
}

bool wait_sample_loads(int limit_ms) {
  std::unique_lock<std::mutex> held(lock);
  return work_done.wait_for(held, std::chrono::milliseconds(limit_ms),
                            [] { return queued.empty() && converting == 0; });
}

void end_sample_loads() {
  {
    std::lock_guard<std::mutex> held(lock);
    for (const QueuedLoad &load : queued) fclose(load.file);
    queued.clear();
    ending = true;
    work_came.notify_all();
  }
  if (worker.joinable()) worker.join();
  std::vector<FinishedLoad> left;
  {
    std::lock_guard<std::mutex> held(lock);
    left.swap(finished);
    ending = false;
    work_done.notify_all();
  }
  for (const FinishedLoad &load : left) {
    if (load.chunk) Mix_FreeChunk(load.chunk);
  }
}
