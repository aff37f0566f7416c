#include "obj_model/model_loads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

struct QueuedFolder {
  ModelFolderTicket ticket;
  std::vector<ModelFolderPart> parts;
  std::string dir;
  FileGuest who;
  std::string fighter;
  FighterShare others;
};

struct FinishedFolder {
  ModelFolderRead read;
  bool dropped;  // no longer wanted while in reading: freed, never handed over
};

// Everything below is guarded by `lock`, but the thread object, which only the
// main thread starts and joins.
std::mutex lock;
std::condition_variable work_came;  // the worker waits for a queued folder or the end
std::condition_variable work_done;  // wait_model_folders waits for the queue to empty
std::deque<QueuedFolder> queued;
std::deque<FinishedFolder> finished;
ModelFolderTicket reading = 0;  // the folder in reading, 0 while none
bool reading_dropped = false;
bool ending = false;
bool held_back = false;  // hold_model_folders
ModelFolderTicket last_ticket = 0;
std::thread worker;

// The worker's niceness: on a machine whose cores are all busy the reading yields
// to the frames (the main thread's 0) rather than share a core with them evenly; it
// only decides how soon a player's models come on.
constexpr int WORKER_NICENESS = 10;

void close_files(std::vector<ModelFolderPart> *parts) {
  for (ModelFolderPart &part : *parts) {
    if (part.file) fclose(part.file);
    part.file = nullptr;
  }
}

void free_models(ModelFolderRead *read) {
  for (ModelPartRead &part : read->parts) {
    obj_model_free(part.model);
    part.model = nullptr;
  }
}

// The folder's parts read in order, each within the fighter's budget less what the
// parts before it brought.
ModelFolderRead read_folder(QueuedFolder *folder) {
  ModelFolderRead out{folder->ticket, {}};
  out.parts.reserve(folder->parts.size());
  FighterShare held = folder->others;
  for (ModelFolderPart &part : folder->parts) {
    ObjFighter room;
    room.name = folder->fighter.c_str();
    room.others = held;
    ModelPartRead read{part.body, nullptr, LoadStatus{}, false, FighterShare{}};
    read.model = obj_model_read(part.file, part.path.c_str(), folder->dir.c_str(), &read.status, folder->who,
                                part.scale, &room);
    if (part.file) fclose(part.file);
    part.file = nullptr;
    read.over_budget = room.over_budget;
    read.share = room.share;
    const FighterShare brought = obj_model_fighter_share(read.model);
    held.triangles += brought.triangles;
    held.area += brought.area;
    held.bytes += brought.bytes;
    out.parts.push_back(std::move(read));
  }
  return out;
}

void run_worker() {
  // Linux sets a thread's niceness by its id; a refusal leaves the worker at the
  // process's own, as fast and no faster than the frames.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WORKER_NICENESS);
  std::unique_lock<std::mutex> held(lock);
  for (;;) {
    work_came.wait(held, [] { return ending || (!queued.empty() && !held_back); });
    // The end closes what is still queued.
    if (ending) return;
    QueuedFolder folder = std::move(queued.front());
    queued.pop_front();
    reading = folder.ticket;
    reading_dropped = false;
    held.unlock();
    ModelFolderRead read = read_folder(&folder);
    held.lock();
    finished.push_back(FinishedFolder{std::move(read), reading_dropped});
    reading = 0;
    work_done.notify_all();
  }
}

// A process that ends without the game's end (a test's exit, a tool) still joins
// the worker: a thread object destroyed while it runs ends the process.
struct WorkerAtExit {
  ~WorkerAtExit() {
    if (worker.joinable()) end_model_folders();
  }
} worker_at_exit;

}  // namespace

ModelFolderTicket queue_model_folder(std::vector<ModelFolderPart> parts, const char *dir, FileGuest who,
                                     const char *fighter, const FighterShare &others) {
  std::lock_guard<std::mutex> held(lock);
  const ModelFolderTicket ticket = ++last_ticket;
  queued.push_back(QueuedFolder{ticket, std::move(parts), dir ? dir : ".", who, fighter ? fighter : "", others});
  if (!worker.joinable()) worker = std::thread(run_worker);
  work_came.notify_one();
  return ticket;
}

void drop_model_folder(ModelFolderTicket ticket) {
  ModelFolderRead unwanted{0, {}};
  {
    std::lock_guard<std::mutex> held(lock);
    for (auto it = queued.begin(); it != queued.end(); ++it) {
      if (it->ticket != ticket) continue;
      close_files(&it->parts);
      queued.erase(it);
      work_done.notify_all();
      return;
    }
    if (reading == ticket) {
      reading_dropped = true;
      return;
    }
    for (auto it = finished.begin(); it != finished.end(); ++it) {
      if (it->read.ticket != ticket) continue;
      unwanted = std::move(it->read);
      finished.erase(it);
      break;
    }
  }
  free_models(&unwanted);
}

bool take_finished_model_folder(ModelFolderRead *out) {
  for (;;) {
    FinishedFolder taken;
    {
      std::lock_guard<std::mutex> held(lock);
      if (finished.empty()) return false;
      taken = std::move(finished.front());
      finished.pop_front();
    }
    if (!taken.dropped) {
      *out = std::move(taken.read);
      return true;
    }
    free_models(&taken.read);
  }
}

int model_folders_held() {
  std::lock_guard<std::mutex> held(lock);
  return static_cast<int>(queued.size() + finished.size()) + (reading != 0 ? 1 : 0);
}

bool wait_model_folders(int limit_ms) {
  std::unique_lock<std::mutex> held(lock);
  auto idle = [] { return queued.empty() && reading == 0; };
  if (limit_ms < 0) {
    work_done.wait(held, idle);
    return true;
  }
  return work_done.wait_for(held, std::chrono::milliseconds(limit_ms), idle);
}

bool wait_model_folder(ModelFolderTicket ticket, int limit_ms) {
  std::unique_lock<std::mutex> held(lock);
  auto done = [ticket] {
    if (reading == ticket) return false;
    for (const QueuedFolder &folder : queued)
      if (folder.ticket == ticket) return false;
    return true;
  };
  if (limit_ms < 0) {
    work_done.wait(held, done);
    return true;
  }
  return work_done.wait_for(held, std::chrono::milliseconds(limit_ms), done);
}

void hold_model_folders(bool held) {
  std::lock_guard<std::mutex> guard(lock);
  held_back = held;
  work_came.notify_all();
}

void end_model_folders() {
  {
    std::lock_guard<std::mutex> held(lock);
    for (QueuedFolder &folder : queued) close_files(&folder.parts);
    queued.clear();
    ending = true;
    work_came.notify_all();
  }
  if (worker.joinable()) worker.join();
  std::deque<FinishedFolder> left;
  {
    std::lock_guard<std::mutex> held(lock);
    left.swap(finished);
    ending = false;
    work_done.notify_all();
  }
  for (FinishedFolder &folder : left) free_models(&folder.read);
}
