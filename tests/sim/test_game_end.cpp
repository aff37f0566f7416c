// The one owner of the game's end: the first path to claim it owns it, each of the
// player's files is written at most once per end, a writer waits (bounded) for the
// records the main thread is changing, and the paths racing one another (the quit,
// the watchdog, a physics failure) write each file once whatever their pace. Also
// run under ThreadSanitizer (tests/tsan).
#include "sim/game_end.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/hang_limit.h"

namespace {

std::atomic<int> settings_writes{0};
std::atomic<int> history_writes{0};
bool count_settings() {
  settings_writes++;
  return true;
}
bool count_history() {
  history_writes++;
  return true;
}

class GameEndTest : public testing::Test {
 protected:
  void SetUp() override {
    kept_ = game_end_hooks;
    game_end_hooks = {count_settings, count_history};
    settings_writes = 0;
    history_writes = 0;
    reset_game_end();
  }
  void TearDown() override {
    reset_game_end();
    game_end_hooks = kept_;
  }

 private:
  GameEndHooks kept_ = {};
};

// A thread that holds the records until it is let go: the main thread in a change
// that does not end.
class HeldRecords {
 public:
  HeldRecords()
      : thread_([this] {
          const GameRecordsLock records;
          std::unique_lock<std::mutex> lock(mutex_);
          held_ = true;
          changed_.notify_all();
          changed_.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), [this] { return released_; });
        }) {
    std::unique_lock<std::mutex> lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), [this] { return held_; }));
  }
  ~HeldRecords() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace

TEST_F(GameEndTest, TheFirstClaimOwnsTheEndUntilANewRun) {
  EXPECT_EQ(wait_for_game_end_claim(0), GameEnd::NONE);
  EXPECT_EQ(claim_game_end(GameEnd::QUIT), GameEnd::QUIT);
  EXPECT_EQ(claim_game_end(GameEnd::WATCHDOG), GameEnd::QUIT);
  EXPECT_EQ(claim_game_end(GameEnd::PHYSICS_FAILURE), GameEnd::QUIT);
  EXPECT_EQ(claim_game_end(GameEnd::QUIT), GameEnd::QUIT);
  EXPECT_EQ(wait_for_game_end_claim(0), GameEnd::QUIT);
  reset_game_end();
  EXPECT_EQ(claim_game_end(GameEnd::WATCHDOG), GameEnd::WATCHDOG);
  EXPECT_EQ(claim_game_end(GameEnd::QUIT), GameEnd::WATCHDOG);
}

TEST_F(GameEndTest, EachFileIsWrittenOncePerEnd) {
  EXPECT_TRUE(write_end_file(EndFile::SETTINGS, 0));
  EXPECT_EQ(settings_writes, 1);
  EXPECT_EQ(history_writes, 0);
  EXPECT_TRUE(write_end_files(0));
  EXPECT_TRUE(write_end_files(0));
  EXPECT_EQ(settings_writes, 1);
  EXPECT_EQ(history_writes, 1);
  reset_game_end();
  EXPECT_TRUE(write_end_files(0));
  EXPECT_EQ(settings_writes, 2);
  EXPECT_EQ(history_writes, 2);
}

// A writer that failed has said why and left the old file whole; nobody tries again
// in the same end, and the end says the files were not all written.
TEST_F(GameEndTest, AFailedWriteIsNotTriedAgainInTheSameEnd) {
  static int tries = 0;
  tries = 0;
  game_end_hooks.save_history = [] {
    tries++;
    return false;
  };
  EXPECT_FALSE(write_end_files(0));
  EXPECT_FALSE(write_end_file(EndFile::HISTORY, 0));
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(settings_writes, 1);
  // No writer: nothing of the player's to write, which is no failure.
  reset_game_end();
  game_end_hooks = {};
  EXPECT_TRUE(write_end_files(0));
}

// The records held by another thread past the writer's wait: the file is not
// written, said on stderr, and the writer comes back; once they are free it is.
TEST_F(GameEndTest, AWriterGivesUpOnRecordsHeldPastItsWait) {
  {
    const HeldRecords held;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_end_file(EndFile::SETTINGS, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelmorad: default.cfg was not written: another part of the game held it\n");
    EXPECT_EQ(settings_writes, 0);
  }
  EXPECT_TRUE(write_end_file(EndFile::SETTINGS, 0));
  EXPECT_EQ(settings_writes, 1);
}

// A failure raised on the thread that is changing the records (a physics failure in
// the middle of a change) writes nothing half changed and does not wait for itself.
TEST_F(GameEndTest, AThreadInAChangeWritesNothing) {
  {
    const GameRecordsLock records;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_end_file(EndFile::HISTORY, END_RECORDS_WAIT_SECONDS));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelmorad: history.log was not written: the game was changing it\n");
  }
  EXPECT_EQ(history_writes, 0);
  EXPECT_TRUE(write_end_file(EndFile::HISTORY, 0));
  EXPECT_EQ(history_writes, 1);
}

// The three paths at once, as a quit signal, the main thread's quit and a physics
// failure can come together, while the records change: one owner, each file written
// once, whatever the threads' pace. Each path waits for the records up to the hang
// limit rather than the game's five seconds: on a loaded machine the paths' turns
// at the lock are the scheduler's, and what is checked is who writes, not how soon.
TEST_F(GameEndTest, ThePathsRacingWriteEachFileOnce) {
  for (int round = 0; round < 50; round++) {
    SCOPED_TRACE(round);
    reset_game_end();
    settings_writes = 0;
    history_writes = 0;
    std::atomic<bool> go{false};
    std::atomic<int> owners[4] = {};
    std::vector<std::thread> paths;
    for (const GameEnd by : {GameEnd::QUIT, GameEnd::WATCHDOG, GameEnd::PHYSICS_FAILURE}) {
      paths.emplace_back([&go, &owners, by] {
        while (!go) std::this_thread::yield();
        owners[static_cast<int>(claim_game_end(by))]++;
        EXPECT_TRUE(write_end_files(TEST_HANG_SECONDS));
      });
    }
    paths.emplace_back([&go] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 100; i++) {
        const GameRecordsLock records;  // a change of the main thread's
      }
    });
    go = true;
    for (std::thread &path : paths) path.join();
    EXPECT_EQ(settings_writes, 1);
    EXPECT_EQ(history_writes, 1);
    int claimed = 0;
    for (int o = 1; o < 4; o++) claimed += owners[o] == 3 ? 1 : 0;
    EXPECT_EQ(owners[0], 0);
    EXPECT_EQ(claimed, 1) << "every path saw the same owner";
  }
}
