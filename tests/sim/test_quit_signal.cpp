// The quit signals' flag and the quit watchdog: SIGINT, SIGTERM and SIGHUP are one
// request. A main thread that claims the game's end after the signal writes the
// settings and history itself, and the watchdog only ends a process that stays
// (writing what it left unwritten); for one that does not come back, the watchdog
// claims the end, writes them (with game_end_hooks' writers) and ends the process,
// never while the main thread changes them. A recorder stands in for the end of the
// process, and the limits are the test's. Also run under ThreadSanitizer
// (tests/tsan).
#include "sim/quit_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sim/game_end.h"
#include "sim/line_ring.h"
#include "support/hang_limit.h"
#include "support/quit_signals.h"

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
bool note_settings() {
  note("settings");
  return true;
}
bool note_history() {
  note("history");
  return true;
}
void note_end(int status) { note("end " + std::to_string(status)); }

class QuitSignalTest : public testing::Test {
 protected:
  void SetUp() override {
    kept_ = game_end_hooks;
    game_end_hooks = {note_settings, note_history};
    forget_done();
    take_back_ignored_quit_signals();
    install_quit_signal();
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
      ASSERT_TRUE(quit_signal_answered(number)) << number << " was installed ignored before this test";
    }
    clear_quit_signal();
  }
  void TearDown() override {
    clear_quit_signal();
    quit_signal_set_test_seams(nullptr, -1, -1);
    game_end_hooks = kept_;
  }
  static void forget_done() {
    const std::lock_guard<std::mutex> lock(done_mutex);
    done.clear();
  }
  // What the watchdog did once it has ended the process `ends` times in all (what it
  // did by then, the test failed, should that not come within the hang limit).
  static std::vector<std::string> once_ended(int ends = 1) {
    std::unique_lock<std::mutex> lock(done_mutex);
    const bool came = done_changed.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), [ends] {
      int n = 0;
      for (const std::string &d : done) n += d.rfind("end", 0) == 0 ? 1 : 0;
      return n >= ends;
    });
    EXPECT_TRUE(came) << "the watchdog did not end the process " << ends << " times";
    return done;
  }

 private:
  GameEndHooks kept_ = {};
};

}  // namespace

// Each of the three, with a main thread that does not come back: the watchdog writes
// the files, names the signal that came and ends the process with status 0; come
// back after all, the main thread finds the end taken and must not write them too.
TEST_F(QuitSignalTest, EachQuitSignalEndsAMainThreadThatDoesNotComeBack) {
  for (const auto &[number, name] : {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(name);
    clear_quit_signal();
    forget_done();
    quit_signal_set_test_seams(note_end, 0, 0);
    EXPECT_FALSE(quit_signalled());
    testing::internal::CaptureStderr();
    raise(number);
    EXPECT_TRUE(quit_signalled());
    EXPECT_EQ(once_ended(), (std::vector<std::string>{"settings", "history", "end 0"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("kelmorad: the game did not come back within 0 s of ") + name +
                  "; the settings and the history were saved\n");
    EXPECT_EQ(claim_game_end(GameEnd::QUIT), GameEnd::WATCHDOG);
  }
}

// The main thread claims the end and writes both files itself: the watchdog, once the
// process stays past its end limit, writes nothing more and ends it.
TEST_F(QuitSignalTest, AMainThreadThatComesBackWritesThemItself) {
  quit_signal_set_test_seams(note_end, 1e9, 1e9);
  raise(SIGTERM);
  EXPECT_TRUE(quit_signalled());
  EXPECT_EQ(claim_game_end(GameEnd::QUIT), GameEnd::QUIT);
  EXPECT_TRUE(write_end_files(0));
  testing::internal::CaptureStderr();
  quit_signal_set_test_seams(note_end, 1e9, 0);
  EXPECT_EQ(once_ended(), (std::vector<std::string>{"settings", "history", "end 0"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kelmorad: the game did not end within 0 s of SIGTERM\n");
}

// The watchdog's limit comes while the main thread is in the middle of its end (the
// settings written, the history not yet): the watchdog writes the history, once, and
// ends the process; the main thread, should it get there, writes nothing again.
TEST_F(QuitSignalTest, AMainThreadStuckInItsEndHasTheRestWrittenForIt) {
  quit_signal_set_test_seams(note_end, 1e9, 1e9);
  raise(SIGINT);
  EXPECT_EQ(claim_game_end(GameEnd::QUIT), GameEnd::QUIT);
  EXPECT_TRUE(write_end_file(EndFile::SETTINGS, 0));
  testing::internal::CaptureStderr();
  quit_signal_set_test_seams(note_end, 1e9, 0);
  EXPECT_EQ(once_ended(), (std::vector<std::string>{"settings", "history", "end 0"}));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(write_end_file(EndFile::HISTORY, 0));
  EXPECT_EQ(once_ended(), (std::vector<std::string>{"settings", "history", "end 0"}));
}

// A second signal while the first is answered changes nothing: the first one is
// named, the files are written once and the process ended once; after a new start
// the next signal is answered again.
TEST_F(QuitSignalTest, ASecondSignalChangesNothing) {
  quit_signal_set_test_seams(note_end, 1e9, 1e9);
  raise(SIGINT);
  raise(SIGHUP);
  testing::internal::CaptureStderr();
  quit_signal_set_test_seams(note_end, 0, 0);
  EXPECT_EQ(once_ended(), (std::vector<std::string>{"settings", "history", "end 0"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kelmorad: the game did not come back within 0 s of SIGINT; the settings and the history were saved\n");

  clear_quit_signal();
  testing::internal::CaptureStderr();
  raise(SIGHUP);
  EXPECT_EQ(once_ended(2), (std::vector<std::string>{"settings", "history", "end 0", "settings", "history", "end 0"}));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("of SIGHUP;"), std::string::npos);
}

// A machine busy enough keeps the main thread off the processor, and its own time
// crawls (here it never reaches the figure): the wall, counted from the signal,
// ends the wait all the same. The watchdog writes the files and ends the process;
// and it ends one whose main thread claimed the end but never got through it.
TEST_F(QuitSignalTest, TheWallBoundsTheWaitForAMainThreadKeptOffTheProcessor) {
  quit_signal_set_test_seams(note_end, 1e9, 1e9, 1e9, 1e9);
  testing::internal::CaptureStderr();
  raise(SIGTERM);
  quit_signal_set_test_seams(note_end, 1e9, 1e9, 0, 1e9);
  EXPECT_EQ(once_ended(), (std::vector<std::string>{"settings", "history", "end 0"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kelmorad: the game did not come back within 0 s of SIGTERM; the settings and the history were saved\n");
  EXPECT_EQ(claim_game_end(GameEnd::QUIT), GameEnd::WATCHDOG);

  clear_quit_signal();
  forget_done();
  quit_signal_set_test_seams(note_end, 1e9, 1e9, 1e9, 1e9);
  raise(SIGHUP);
  EXPECT_EQ(claim_game_end(GameEnd::QUIT), GameEnd::QUIT);
  testing::internal::CaptureStderr();
  quit_signal_set_test_seams(note_end, 1e9, 1e9, 1e9, 0);
  EXPECT_EQ(once_ended(), (std::vector<std::string>{"settings", "history", "end 0"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kelmorad: the game did not end within 0 s of SIGHUP\n");
}

// A signal the game was started with ignored stays ignored (nohup's SIGHUP), and the
// others become the game's: in a fresh process, as a death test's child is, which
// installs the handlers for the first time (the others taken back first, whatever
// the suite was started with).
TEST(QuitSignalStart, ASignalIgnoredAtStartStaysIgnored) {
  EXPECT_EXIT(
      {
        take_back_ignored_quit_signals();
        signal(SIGHUP, SIG_IGN);
        install_quit_signal();
        raise(SIGHUP);
        struct sigaction hangup = {};
        struct sigaction interrupt = {};
        sigaction(SIGHUP, nullptr, &hangup);
        sigaction(SIGINT, nullptr, &interrupt);
        const bool kept = hangup.sa_handler == SIG_IGN && !quit_signalled() && interrupt.sa_handler != SIG_DFL &&
                          interrupt.sa_handler != SIG_IGN;
        std::_Exit(kept ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// ---- the watchdog against the main thread ----

namespace {

// Stand-ins for the two records, changed together by the "main thread" below: the
// history's own ring and a settings text that names the ring's newest line. A writer
// that ran in the middle of a change would see them disagree.
LineRing ring;
char settings_text[64];
std::string written_settings;
std::string written_history;

bool write_settings_text() {
  written_settings = settings_text;
  note("settings");
  return true;
}
bool write_ring() {
  char newest[LINE_RING_LINE_SIZE];
  line_ring_nth_newest(&ring, newest, sizeof newest, 0);
  written_history = newest;
  note("history");
  return true;
}

}  // namespace

// The watchdog takes over while the main thread keeps changing both records, each
// change under the records' lock, until the process is ended: the files are written
// once, and each as the records stood between two changes.
TEST_F(QuitSignalTest, TheWatchdogWritesTheRecordsBetweenTheMainThreadsChanges) {
  game_end_hooks = {write_settings_text, write_ring};
  // One change of both records, as the main thread makes them.
  const auto change = [](int n) {
    const GameRecordsLock records;
    char line[32];
    snprintf(line, sizeof line, "/ms %d", n);
    line_ring_push_overwrite(&ring, line);
    snprintf(settings_text, sizeof settings_text, "framerate \"%d\" after %s", n % 90, line);
  };
  {
    const GameRecordsLock records;
    line_ring_init(&ring);
  }
  change(0);
  static std::atomic<bool> ended;
  ended = false;
  quit_signal_set_test_seams(
      [](int status) {
        note_end(status);
        ended = true;
      },
      0, 0);
  raise(SIGTERM);
  const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  for (int n = 1; !ended && std::chrono::steady_clock::now() < hung; n++) change(n);
  EXPECT_EQ(once_ended(), (std::vector<std::string>{"settings", "history", "end 0"}));
  const GameRecordsLock records;
  EXPECT_EQ(written_settings.rfind("framerate \"", 0), 0u) << written_settings;
  EXPECT_EQ(written_settings.substr(written_settings.find(" after ") + 7), written_history)
      << "the two files as the records stood at one moment";
}
