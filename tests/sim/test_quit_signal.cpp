// SIGTERM's flag and the quit watchdog: a main thread that comes back to the game's
// end after the signal writes the settings and history itself, and the watchdog
// only ends a process that stays; for one that does not come back, the watchdog
// writes them (with ode_failure_hooks' writers) and ends the process. A recorder
// stands in for the end of the process, and the limits are the test's.
#include "sim/quit_signal.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "sim/ode_setup.h"
#include "support/hook_tables.h"

namespace {

// What the watchdog did, in order: the writers it called, then the end.
std::mutex done_mutex;
std::condition_variable done_changed;
std::vector<std::string> done;

void note(const std::string &what) {
  {
    const std::lock_guard<std::mutex> lock(done_mutex);
    done.push_back(what);
  }
  done_changed.notify_all();
}
void note_end(int status) { note("end " + std::to_string(status)); }

class QuitSignalTest : public testing::Test {
 protected:
  void SetUp() override {
    kept_.keep_and_clear(ode_failure_hooks);
    ode_failure_hooks.save_settings = [] { note("settings"); };
    ode_failure_hooks.save_history = [] { note("history"); };
    {
      const std::lock_guard<std::mutex> lock(done_mutex);
      done.clear();
    }
    install_quit_signal();
    clear_quit_signal();
  }
  void TearDown() override {
    clear_quit_signal();
    quit_signal_set_test_seams(nullptr, -1, -1);
    kept_.restore();
  }
  // What the watchdog did once it has ended the process.
  static std::vector<std::string> once_ended() {
    std::unique_lock<std::mutex> lock(done_mutex);
    done_changed.wait(lock, [] { return !done.empty() && done.back().rfind("end", 0) == 0; });
    return done;
  }

  HookTables kept_;
};

}  // namespace

TEST_F(QuitSignalTest, AMainThreadThatDoesNotComeBackIsWrittenForAndEnded) {
  quit_signal_set_test_seams(note_end, 0, 0);
  raise(SIGTERM);
  EXPECT_TRUE(quit_signalled());
  EXPECT_EQ(once_ended(), (std::vector<std::string>{"settings", "history", "end 0"}));
  // Come back after all, the main thread must not write them too.
  EXPECT_FALSE(quit_signal_main_ends());
}

TEST_F(QuitSignalTest, AMainThreadThatComesBackWritesThemItself) {
  // It has all the time it needs; its end, once begun, none.
  quit_signal_set_test_seams(note_end, 1e9, 0);
  EXPECT_FALSE(quit_signalled());
  raise(SIGTERM);
  EXPECT_TRUE(quit_signalled());
  EXPECT_TRUE(quit_signal_main_ends());
  EXPECT_EQ(once_ended(), (std::vector<std::string>{"end 0"}));
}
