// The one owner of the game's end and the writing of the player's files (game_end.h).
#include "sim/game_end.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

GameEndHooks game_end_hooks;

namespace {

// The records' lock, with a bounded wait for the paths that end the game. Made of a
// mutex and a condition variable rather than std::timed_mutex, whose timed wait
// ThreadSanitizer cannot follow.
class RecordsMutex {
 public:
  void lock() {
    std::unique_lock<std::mutex> lock(state_);
    free_.wait(lock, [this] { return !held_; });
    held_ = true;
  }
  bool try_lock_for(double seconds) {
    std::unique_lock<std::mutex> lock(state_);
    if (!free_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  void unlock() {
    {
      const std::lock_guard<std::mutex> lock(state_);
      held_ = false;
    }
    // All: a waiter whose bounded wait is running out must not take the only wake.
    free_.notify_all();
  }

 private:
  std::mutex state_;
  std::condition_variable free_;
  bool held_ = false;
};

// The watchdog may wait on these and write under them while the process ends on
// another thread (exit's destructors on the main thread): they are made once and
// never destroyed.
RecordsMutex &records_mutex = *new RecordsMutex;
std::mutex &owner_mutex = *new std::mutex;
std::condition_variable &owner_claimed = *new std::condition_variable;

// Under owner_mutex.
GameEnd owner = GameEnd::NONE;

// Under records_mutex: what became of each file in this end.
enum class Written { NOT_YET, DONE, FAILED };
Written written[2] = {Written::NOT_YET, Written::NOT_YET};

// Whether this thread holds records_mutex: a physics failure raised inside the main
// thread's own change must not wait for the lock it holds, nor write a record
// half changed.
thread_local bool holding_records = false;

const char *file_name(EndFile file) { return file == EndFile::SETTINGS ? "default.cfg" : "history.log"; }

// Straight to the file descriptor: a thread stuck in a write to stderr holds the
// stream's lock.
void say_not_written(EndFile file, const char *why) {
  char text[160];
  const int n = snprintf(text, sizeof text, "kelmorad: %s was not written: %s\n", file_name(file), why);
  if (n > 0) {
    const ssize_t said = write(STDERR_FILENO, text, static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1);
    (void)said;
  }
}

}  // namespace

GameRecordsLock::GameRecordsLock() {
  records_mutex.lock();
  holding_records = true;
}

GameRecordsLock::~GameRecordsLock() {
  holding_records = false;
  records_mutex.unlock();
}

GameEnd claim_game_end(GameEnd by) {
  const std::lock_guard<std::mutex> lock(owner_mutex);
  if (owner == GameEnd::NONE) owner = by;
  owner_claimed.notify_all();
  return owner;
}

GameEnd wait_for_game_end_claim(long long most_us) {
  std::unique_lock<std::mutex> lock(owner_mutex);
  owner_claimed.wait_for(lock, std::chrono::microseconds(most_us), [] { return owner != GameEnd::NONE; });
  return owner;
}

namespace {

// Writes the files not yet written, with records_mutex held by the caller.
void write_unwritten(const EndFile *files, int count) {
  holding_records = true;
  for (int i = 0; i < count; i++) {
    Written &state = written[files[i] == EndFile::SETTINGS ? 0 : 1];
    if (state != Written::NOT_YET) continue;
    bool (*const save)() =
        files[i] == EndFile::SETTINGS ? game_end_hooks.save_settings : game_end_hooks.save_history;
    state = !save || save() ? Written::DONE : Written::FAILED;
  }
  holding_records = false;
}

// The files, in order, at one moment of the records: under one hold of the lock.
bool write_files(const EndFile *files, int count, double wait_seconds) {
  if (holding_records) {
    for (int i = 0; i < count; i++) say_not_written(files[i], "the game was changing it");
    return false;
  }
  if (!records_mutex.try_lock_for(wait_seconds > 0 ? wait_seconds : 0)) {
    for (int i = 0; i < count; i++) say_not_written(files[i], "another part of the game held it");
    return false;
  }
  write_unwritten(files, count);
  bool all = true;
  for (int i = 0; i < count; i++) all = all && written[files[i] == EndFile::SETTINGS ? 0 : 1] == Written::DONE;
  records_mutex.unlock();
  return all;
}

}  // namespace

bool write_end_file(EndFile file, double wait_seconds) { return write_files(&file, 1, wait_seconds); }

bool write_end_files(double wait_seconds) {
  const EndFile both[] = {EndFile::SETTINGS, EndFile::HISTORY};
  return write_files(both, 2, wait_seconds);
}

void reset_game_end() {
  {
    const GameRecordsLock records;
    written[0] = written[1] = Written::NOT_YET;
  }
  const std::lock_guard<std::mutex> lock(owner_mutex);
  owner = GameEnd::NONE;
}
