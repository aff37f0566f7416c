#include "obj_model/model_loads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "sim/beside_frames.h"

namespace {

// A folder handed over, shared by the main thread and the worker: what reading it
// needs, fixed at its queue, and how far the reading has come, under lock. The main
// thread may take it back at any point (take_back_model_folder): it takes what the
// worker finished and the parts not begun, and the worker, which looks before each
// part and after it whether the folder was stopped, reads no more of it; stop ends
// the part in reading at its next step (ObjFighter::go_on).
struct Folder {
  std::string dir;
  FileGuest who = FILE_GUEST_READER;
  std::string fighter;
  FighterShare others;
  int delay_ms = 0;  // KELMORAD_MODEL_READER_DELAY_MS as it was at the queue
  // Set when the folder is dropped, taken back or ended; read by the worker between
  // steps without the lock.
  std::atomic<bool> stop{false};

  // Held by either thread only to look at these or move a pointer: the main thread
  // never waits on the worker's reading for it. parts is never resized after the
  // queue, and only a part's file changes (null once the worker took it).
  std::mutex lock;
  std::vector<ModelFolderPart> parts;
  size_t next = 0;  // parts before it are read, into read
  std::vector<ModelPartRead> read;  // room for every part made at the queue
  bool taken_back = false;

  // The bodies of the parts not read (from next on), into unread when given, and
  // their files closed: the worker reads no more of a folder stopped, and a file
  // left open would keep its writer (a pipe's) waiting. Under lock.
  void close_unread(std::vector<int> *unread) {
    for (size_t i = next; i < parts.size(); i++) {
      if (unread) unread->push_back(parts[i].body);
      if (parts[i].file) fclose(parts[i].file);
      parts[i].file = nullptr;
    }
  }

  ~Folder() {
    close_unread(nullptr);
    for (ModelPartRead &part : read) obj_model_free(part.model);
  }
};

// The worker's job and its result are the folder itself: what was read stays in it
// until the main thread takes it, and the last holder frees what was not taken.
using FolderRef = std::shared_ptr<Folder>;

// The folders handed over and not yet taken, dropped or taken back, by ticket.
// Main thread.
std::map<ModelFolderTicket, FolderRef> folders;

// The asks between the steps of the folder in reading (ObjFighter::go_on), counted
// and paused for tests (pause_model_reading), and the wait at a folder's start
// (KELMORAD_MODEL_READER_DELAY_MS). Both end as soon as the folder is stopped.
BesideFramesSteps reading_steps;

// The folder is no longer read: the worker stops at its next ask, or ends its
// wait. Main thread.
void stop_folder(Folder &folder) { reading_steps.stop(folder.stop); }

// ObjFighter::go_on of the folder in reading, asked between steps.
bool reading_goes_on(void *with) {
  const Folder &folder = *static_cast<const Folder *>(with);
  return reading_steps.ask([&folder] { return folder.stop.load(std::memory_order_relaxed); });
}

// A part as its file in the folder names it: "HEAD" for custom/kelm/HEAD.obj.
std::string part_name(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A part whose share is known, when it cannot join what the parts before it hold
// (held): read says so, "Model <path> " and the budget's words, with its share.
bool past_budget_unread(const ModelFolderPart &part, const char *fighter, const FighterShare &held,
                        ModelPartRead *read) {
  char words[LOAD_MESSAGE_SIZE];
  if (!obj_model_past_fighter_budget(part.share, held, fighter, words, sizeof words)) return false;
  load_failed(&read->status, nullptr, "Model %s %s", part.path.c_str(), words);
  read->over_budget = true;
  read->share = part.share;
  return true;
}

// The folder's parts read in order, each within the fighter's budget less what the
// parts before it brought, until the main thread takes it back.
FolderRef read_folder(FolderRef &job) {
  Folder &folder = *job;
  if (folder.delay_ms > 0)
    reading_steps.wait_ms(folder.delay_ms, [&folder] { return folder.stop.load(std::memory_order_relaxed); });
  FighterShare held_share = folder.others;
  std::unique_lock<std::mutex> held(folder.lock);
  // A folder stopped (dropped, taken back or ended) reads no further part.
  auto stopped = [&folder] { return folder.taken_back || folder.stop.load(std::memory_order_relaxed); };
  while (!stopped() && folder.next < folder.parts.size()) {
    const ModelFolderPart &part = folder.parts[folder.next];
    FILE *file = part.file;
    folder.parts[folder.next].file = nullptr;
    held.unlock();
    ModelPartRead read{part.body, nullptr, LoadStatus{}, false, FighterShare{}};
    if (part.known && past_budget_unread(part, folder.fighter.c_str(), held_share, &read)) {
      if (file) fclose(file);
    } else if (part.known && !file) {
      fighter_share_add(&held_share, part.share, part_name(part.path).c_str());
    } else {
      ObjFighter room;
      room.name = folder.fighter.c_str();
      room.others = held_share;
      room.go_on = reading_goes_on;
      room.go_on_with = &folder;
      read.model = part.verify ? obj_model_verify(file, part.kept_hash, &read.unchanged, part.path.c_str(),
                                                  folder.dir.c_str(), &read.status, folder.who, part.scale, &room)
                               : obj_model_read(file, part.path.c_str(), folder.dir.c_str(), &read.status,
                                                folder.who, part.scale, &room);
      if (file) fclose(file);
      read.over_budget = room.over_budget;
      read.share = room.share;
      if (!read.unchanged) {
        fighter_share_add(&held_share, obj_model_fighter_share(read.model), part_name(part.path).c_str());
      } else if (!past_budget_unread(part, folder.fighter.c_str(), held_share, &read)) {
        // Judged by the kept model's share as a known part is: the reading held only
        // the file's bytes and triangles to what was left, not its area.
        fighter_share_add(&held_share, part.share, part_name(part.path).c_str());
      }
    }
    held.lock();
    // Stopped meanwhile: its model is no one's (taken back, the main thread reads
    // this part itself).
    if (stopped()) {
      obj_model_free(read.model);
      break;
    }
    folder.read.push_back(std::move(read));
    folder.next++;
  }
  return job;
}

void let_go(FolderRef &folder) { folder.reset(); }

BesideFrames<FolderRef, FolderRef> reader({read_folder, let_go, let_go});

// The slow setting: the milliseconds each folder waits before its reading (0: none),
// for tests that show the frames never wait on the reader.
int reader_delay_ms() {
  const char *text = getenv("KELMORAD_MODEL_READER_DELAY_MS");
  if (!text || !*text) return 0;
  char *end = nullptr;
  const long ms = strtol(text, &end, 10);
  return *end == '\0' && ms > 0 ? static_cast<int>(std::min(ms, MODEL_READER_DELAY_MS_MOST)) : 0;
}

}  // namespace

ModelFolderTicket queue_model_folder(std::vector<ModelFolderPart> parts, const char *dir, FileGuest who,
                                     const char *fighter, const FighterShare &others) {
  auto folder = std::make_shared<Folder>();
  folder->dir = dir ? dir : ".";
  folder->who = who;
  folder->fighter = fighter ? fighter : "";
  folder->others = others;
  folder->delay_ms = reader_delay_ms();
  folder->parts = std::move(parts);
  folder->read.reserve(folder->parts.size());
  const ModelFolderTicket ticket = reader.queue(folder);
  folders[ticket] = std::move(folder);
  return ticket;
}

void drop_model_folder(ModelFolderTicket ticket) {
  const auto it = folders.find(ticket);
  if (it != folders.end()) {
    Folder &folder = *it->second;
    {
      std::lock_guard<std::mutex> held(folder.lock);
      folder.close_unread(nullptr);
    }
    stop_folder(folder);
    folders.erase(it);
  }
  reader.drop(ticket);
}

bool take_finished_model_folder(ModelFolderRead *out) {
  FolderRef folder;
  if (!reader.take(&out->ticket, &folder)) return false;
  folders.erase(out->ticket);
  std::lock_guard<std::mutex> held(folder->lock);
  out->parts = std::move(folder->read);
  folder->read.clear();
  return true;
}

void take_back_model_folder(ModelFolderTicket ticket, ModelFolderRead *finished, std::vector<int> *unread) {
  finished->ticket = ticket;
  finished->parts.clear();
  unread->clear();
  const auto it = folders.find(ticket);
  if (it == folders.end()) return;
  const FolderRef folder = std::move(it->second);
  folders.erase(it);
  {
    std::lock_guard<std::mutex> held(folder->lock);
    folder->taken_back = true;
    finished->parts = std::move(folder->read);
    folder->read.clear();
    folder->close_unread(unread);
  }
  stop_folder(*folder);
  reader.drop(ticket);
}

int model_folders_held() { return reader.held(); }

bool wait_model_folders(int limit_ms) { return reader.wait_all(limit_ms); }

bool wait_model_folder(ModelFolderTicket ticket, int limit_ms) { return reader.wait(ticket, limit_ms); }

void hold_model_folders(bool held) { reader.hold(held); }

void pause_model_reading(long long from_chunk) { reading_steps.pause_from(from_chunk); }

bool model_reading_paused(int limit_ms) { return reading_steps.paused(limit_ms); }

long long model_reading_chunks() { return reading_steps.asked(); }

void end_model_folders() {
  // The queue undone first, then the folder in the worker's hands stopped: the
  // worker, let go, takes up no other.
  reader.end([] {
    reading_steps.stop_with([] {
      for (auto &[ticket, folder] : folders) folder->stop.store(true, std::memory_order_relaxed);
    });
  });
  folders.clear();
}
