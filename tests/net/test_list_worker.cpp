// The server-list worker thread: the worker's own life (init, ticks, stop, reuse),
// and fetches on it against the loopback fake: a silent server ends at the fetch's
// deadline, a stop request ends a fetch at once, a server that holds its rooms
// back never holds up the loop that reads the list, and a reader thread copies
// rooms while the worker fills them (the ThreadSanitizer tree runs these too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "list_fake.h"
#include "net/server_list.h"
#include "net/worker.h"
#include "sim/global_objects.h"
#include "support/hang_limit.h"
#include "support/test_env.h"
#include "support/worker_wait.h"

namespace {

struct Counts {
  std::atomic<int> init{0};
  std::atomic<int> ticks{0};
  std::atomic<int> keep{1};       // what keep_running answers
  std::atomic<int> ticks_after{0};  // ticks seen after the test marked its join
  std::atomic<bool> joined{false};
};

void count_init(void *c) { static_cast<Counts *>(c)->init++; }
void count_tick(void *c) {
  Counts *counts = static_cast<Counts *>(c);
  counts->ticks++;
  counts->ticks.notify_all();
  if (counts->joined) counts->ticks_after++;
}
int answer_keep(void *c) { return static_cast<Counts *>(c)->keep.load(); }

void fetch(void *browser) { static_cast<ServerBrowser *>(browser)->refresh(); }
void idle(void *) {}
int still_fetching(void *browser) { return static_cast<ServerBrowser *>(browser)->is_refreshing(); }

// The clock the fetch measures its limit on, moved by the test.
std::atomic<int64_t> test_clock_ms{0};
int64_t read_test_clock() { return test_clock_ms.load(); }

}  // namespace

TEST(PeriodicWorkerTest, AWorkerThatNeedsNoLoopRunsItsInitOnceAndEnds) {
  Counts counts;
  counts.keep = 0;
  PeriodicWorker worker;
  worker.init(count_init, count_tick, answer_keep, &counts, 1);
  for (int start = 1; start <= 2; start++) {
    SCOPED_TRACE(start);
    ASSERT_EQ(worker.start(), 0);  // the second start joins the ended thread first
    EXPECT_TRUE(worker_ended(worker));
    EXPECT_EQ(counts.init, start);
    EXPECT_EQ(counts.ticks, 0);
  }
  worker.stop();  // nothing runs: returns at once
  EXPECT_EQ(worker.is_running(), 0);
}

TEST(PeriodicWorkerTest, StopEndsALoopingWorkerAndNoTickFollowsTheJoin) {
  Counts counts;
  PeriodicWorker worker;
  worker.init(count_init, count_tick, answer_keep, &counts, 1);
  for (int start = 1; start <= 2; start++) {
    SCOPED_TRACE(start);
    counts.joined = false;
    counts.ticks = 0;
    ASSERT_EQ(worker.start(), 0);
    EXPECT_EQ(worker.is_running(), 1);
    // Ticks come, so the stop of the first round did not stay asked for the second.
    const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
    while (counts.ticks < 3 && std::chrono::steady_clock::now() < hung) std::this_thread::yield();
    EXPECT_GE(counts.ticks, 3);
    worker.stop();
    counts.joined = true;
    EXPECT_EQ(worker.is_running(), 0);
    EXPECT_EQ(worker.stop_requested(), 0);
  }
  std::this_thread::yield();
  EXPECT_EQ(counts.ticks_after, 0);
}

class ListWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_.register_handlers();
    worker_.init(fetch, idle, still_fetching, &browser_, 1);
    browser_.set_stop_check(check_stop, this);
    // The fetch's limit waits for the test: a worker starved of the processor by the
    // frames' threads (and the sanitizer) still ends its fetch by the server's close.
    test_clock_ms = 0;
    browser_.clock_ms = read_test_clock;
  }
  void TearDown() override { worker_.stop(); }

  // The fetch asks for a stop on every pass: its first question says that it runs.
  static int check_stop(void *self) {
    ListWorkerTest *test = static_cast<ListWorkerTest *>(self);
    if (!test->fetching_.exchange(true)) test->fetching_.notify_all();
    return worker_stop_requested(&test->worker_);
  }
  // Blocks until the worker's fetch has made its first pass (false at the hang limit).
  bool wait_for_fetch() {
    const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
    while (!fetching_ && std::chrono::steady_clock::now() < hung) std::this_thread::yield();
    return fetching_;
  }

  std::atomic<bool> fetching_{false};

  TempGameDir dir_;
  ServerBrowser browser_;
  PeriodicWorker worker_;
};

// A server that accepts and never sends: the fetch waits a second at a time and
// gives up at its limit on the fetch's clock; the worker ends by itself.
TEST_F(ListWorkerTest, ASilentServerEndsAtTheDeadline) {
  ListFake fake("127.0.0.45");
  ASSERT_TRUE(fake.start("silent")) << fake.errors();
  test_clock_ms = 1000;
  browser_.clock_ms = read_test_clock;
  browser_.fetch_limit_ms = 5000;
  testing::internal::CaptureStderr();
  ASSERT_EQ(worker_.start(), 0);
  ASSERT_TRUE(wait_for_fetch());
  test_clock_ms = 6000;
  ASSERT_TRUE(worker_ended(worker_));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gameserver_refresh : the list did not end within 5000 ms\n");
  EXPECT_TRUE(browser_.last_fetch_timed_out());
  EXPECT_EQ(browser_.is_refreshing(), 0);
  EXPECT_EQ(browser_.entry_count(), 0);
  EXPECT_EQ(fake.stop(), "QUIT\n") << "the client hangs up";
}

// A stop during a fetch that would never end by itself: stop returns, the fetch has
// ended and the connection is closed. A second fetch asked meanwhile does not run.
TEST_F(ListWorkerTest, StopEndsAFetchThatWouldNeverEnd) {
  ListFake fake("127.0.0.46");
  ASSERT_TRUE(fake.start("silent")) << fake.errors();
  test_clock_ms = 0;
  browser_.clock_ms = read_test_clock;  // never moves: only the stop can end the fetch
  browser_.fetch_limit_ms = INT_MAX;
  ASSERT_EQ(worker_.start(), 0);
  ASSERT_TRUE(wait_for_fetch());
  // The console's /list meanwhile: the fetch on the worker has the connection, so
  // this one returns at once and fetches nothing.
  EXPECT_EQ(browser_.refresh(), 1);
  EXPECT_EQ(browser_.is_refreshing(), 1);
  worker_.stop();
  EXPECT_EQ(worker_.is_running(), 0);
  EXPECT_EQ(browser_.is_refreshing(), 0);
  EXPECT_FALSE(browser_.last_fetch_timed_out()) << "stopped, not timed out";
  EXPECT_EQ(fake.stop(), "QUIT\n");
}

// The frame loop's part, as the GUI reads the list each frame, while the list
// server holds its rooms back: the frames go on while it holds, and see the list
// grow a room at a time. The server sends each room only once the frames have seen
// the one before (they open its gate then), so what they see depends on no
// thread's pace.
TEST_F(ListWorkerTest, AServerThatHoldsItsRoomsBackNeverHoldsUpTheFrames) {
  constexpr int ROOMS = 4;
  std::string script;
  for (int i = 0; i < ROOMS; i++) {
    const std::string n = std::to_string(i);
    if (i > 0) script += "gate " + dir_.path() + "/seen" + n + "\n";
    script += "line KELMORAD 0;\nline SERVER 0;127.0.0.1:2000" + n + " room" + n + "\nline INFO " + n +
              ";8 0 0 0 0 0 0 0 0\n";
  }
  script += "close\n";
  ListFake fake("127.0.0.47");
  ASSERT_TRUE(fake.start_script(script)) << fake.errors();
  ASSERT_EQ(worker_.start(), 0);
  std::set<int> counts_seen_mid_fetch;
  ServerListRecord row;
  while (worker_.is_running()) {
    const ServerListOrder &order = browser_.order_snapshot();
    for (int i = 0; i < order.count; i++) ServerListEntry::snapshot(browser_.entry(order.slots[i]), &row);
    // A room counts from its first line on: the next may come.
    const int count = browser_.entry_count();
    if (browser_.is_refreshing() && count > 0 && counts_seen_mid_fetch.insert(count).second && count < ROOMS) {
      ASSERT_TRUE(dir_.write_file("seen" + std::to_string(count), ""));
    }
  }
  for (int count = 1; count < ROOMS; count++) {
    EXPECT_EQ(counts_seen_mid_fetch.count(count), 1u) << "frames saw the list at " << count << " while it filled";
  }
  EXPECT_EQ(browser_.entry_count(), ROOMS);
  EXPECT_EQ(browser_.order_snapshot().count, ROOMS);
  ServerListEntry::snapshot(browser_.entry(ROOMS - 1), &row);
  EXPECT_EQ(std::string(row.room_name), "room" + std::to_string(ROOMS - 1));
  EXPECT_FALSE(browser_.last_fetch_timed_out());
}

// A reader thread copies every room again and again while the worker fills 257 of
// them and the main thread re-sorts: every copy is one whole record.
TEST_F(ListWorkerTest, AReaderThreadSnapshotsWhileTheWorkerFills) {
  ListFake fake("127.0.0.48");
  ASSERT_TRUE(fake.start("many_rooms")) << fake.errors();
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<long> copies{0};
  std::thread reader([&] {
    ServerListRecord r;
    while (!done) {
      const ServerListOrder &order = browser_.order_snapshot();
      for (int i = 0; i < order.count; i++) {
        if (order.slots[i] < 0 || order.slots[i] >= SERVER_LIST_MAX) torn++;
      }
      const int n = browser_.entry_count();
      for (int i = 0; i < n; i++) {
        ServerListEntry::snapshot(browser_.entry(i), &r);
        copies++;
        // A room is either still being opened (no SERVER line) or whole.
        if (r.slot == i && r.has_server_line && r.room_name != "room" + std::to_string(i)) torn++;
      }
    }
  });
  ASSERT_EQ(worker_.start(), 0);
  // The main thread re-sorts once for every room the worker adds, while the worker
  // goes on: re-sorting without a break held the list's lock nearly all the time,
  // and the worker, starved of it, ran into its deadline under ThreadSanitizer.
  int column = 0;
  const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  for (int sorted_at = -1; worker_.is_running() && std::chrono::steady_clock::now() < hung;) {
    const int rooms = browser_.entry_count();
    if (rooms == sorted_at) continue;
    sorted_at = rooms;
    browser_.toggle_sort_column(column++ % SERVER_SORT_COLUMNS);
  }
  done = true;
  reader.join();
  EXPECT_TRUE(worker_ended(worker_));
  EXPECT_EQ(torn, 0);
  EXPECT_GT(copies, 0);
  EXPECT_EQ(browser_.entry_count(), SERVER_LIST_MAX);
}

// start_server_list_refresh: the game's worker in its slot, started once however
// often it is asked while it runs; the main thread publishes the local qi first.
// The list server holds the fetch until the test opens its gate, so the second ask
// comes while the fetch runs, on a machine however fast (a second start would wait
// for the fetch's end there, which the closed gate holds back).
TEST_F(ListWorkerTest, StartServerListRefreshPublishesTheQiAndStartsOnce) {
  ListFake fake("127.0.0.49");
  ASSERT_TRUE(fake.start_script("gate " + dir_.path() + "/gate\nrooms 10\nclose\n")) << fake.errors();
  void *saved_worker = global_objects[SLOT_WORKER];
  void *saved_browser = global_objects[SLOT_SERVER_BROWSER];
  global_objects[SLOT_WORKER] = &worker_;
  global_objects[SLOT_SERVER_BROWSER] = &browser_;
  server_list_local_qi_hook = [] { return 77; };
  start_server_list_refresh();
  start_server_list_refresh();
  EXPECT_EQ(browser_.local_qi(), 77);
  EXPECT_EQ(worker_.is_running(), 1);
  ASSERT_TRUE(dir_.write_file("gate", ""));
  ASSERT_TRUE(worker_ended(worker_));
  server_list_local_qi_hook = nullptr;
  global_objects[SLOT_WORKER] = saved_worker;
  global_objects[SLOT_SERVER_BROWSER] = saved_browser;
  EXPECT_EQ(browser_.entry_count(), 10);
}

// A fetch the main thread waits for: the passes say nothing while the list server
// holds back, the pass after the worker's end calls done once, and done reads every
// room the worker wrote; without a worker done runs at once.
TEST_F(ListWorkerTest, AFetchWaitedForBesideTheFramesEndsInOneCallOnAPass) {
  static int done_calls;
  static int rooms_seen;
  static ServerBrowser *browser;
  done_calls = 0;
  rooms_seen = -1;
  browser = &browser_;
  auto done = [] {
    done_calls++;
    rooms_seen = browser->entry_count();
  };
  const std::string gate = dir_.path() + "/gate";
  ListFake fake("127.0.0.64");
  ASSERT_TRUE(fake.start_script("gate " + gate + "\nrooms 12\nclose\n")) << fake.errors();
  void *saved_worker = global_objects[SLOT_WORKER];
  void *saved_browser = global_objects[SLOT_SERVER_BROWSER];
  global_objects[SLOT_WORKER] = &worker_;
  global_objects[SLOT_SERVER_BROWSER] = &browser_;
  after_server_list_refresh(done);
  for (int i = 0; i < 5; i++) EXPECT_EQ(advance_server_list_wait(), 1);
  EXPECT_EQ(done_calls, 0);
  ASSERT_TRUE(dir_.write_file("gate", ""));
  ASSERT_TRUE(worker_ended(worker_));
  EXPECT_EQ(advance_server_list_wait(), 0);
  EXPECT_EQ(done_calls, 1);
  EXPECT_EQ(rooms_seen, 12);
  EXPECT_EQ(advance_server_list_wait(), 0);
  EXPECT_EQ(done_calls, 1);

  global_objects[SLOT_WORKER] = nullptr;
  after_server_list_refresh(done);
  EXPECT_EQ(done_calls, 2);
  EXPECT_EQ(advance_server_list_wait(), 0);
  EXPECT_EQ(done_calls, 2);
  global_objects[SLOT_WORKER] = saved_worker;
  global_objects[SLOT_SERVER_BROWSER] = saved_browser;
}

// The refresh buttons' sort: direction 2 descending, 1 ascending, others ignored;
// without a worker nothing refreshes and stopping does nothing.
TEST(ServerListControls, SortDirectionsAndNoWorker) {
  ServerBrowser browser;
  void *saved_worker = global_objects[SLOT_WORKER];
  void *saved_browser = global_objects[SLOT_SERVER_BROWSER];
  global_objects[SLOT_WORKER] = nullptr;
  global_objects[SLOT_SERVER_BROWSER] = &browser;
  struct Case {
    int column, direction, expect_column, expect_descending;
  };
  const Case cases[] = {{3, 2, 3, 1}, {4, 1, 4, 0}, {5, 0, 4, 0}, {6, 3, 4, 0}, {2, -1, 4, 0}, {2, 2, 2, 1}};
  for (const Case &c : cases) {
    set_server_list_sort(c.column, c.direction);
    EXPECT_EQ(browser.sort_setting().column, c.expect_column) << c.column << " " << c.direction;
    EXPECT_EQ(browser.sort_setting().descending, c.expect_descending) << c.column << " " << c.direction;
  }
  EXPECT_EQ(is_server_list_refreshing(), 0);
  stop_server_list_refresh();
  start_server_list_refresh();
  EXPECT_EQ(is_server_list_refreshing(), 0);
  global_objects[SLOT_WORKER] = saved_worker;
  global_objects[SLOT_SERVER_BROWSER] = saved_browser;
}
