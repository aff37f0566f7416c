// The buddy list's presence from the server list, without a window, while the
// server-list worker fills the rooms from the loopback fake list server: the main
// thread renews the presence at every room the worker adds and adds and removes a
// buddy meanwhile, as the buddy window does each frame, while the worker asks
// is_buddy from its thread (the ThreadSanitizer tree runs this too).
#include <gtest/gtest.h>

#include <string>

#include "gui/windows/buddy_presence.h"
#include "net/buddies.h"
#include "net/list_fake.h"
#include "net/server_list.h"
#include "net/worker.h"
#include "support/test_env.h"

namespace {

void fetch(void *browser) { static_cast<ServerBrowser *>(browser)->refresh(); }
void idle(void *) {}
int still_fetching(void *browser) { return static_cast<ServerBrowser *>(browser)->is_refreshing(); }

// The rooms the fake sends before it waits at the gate.
constexpr int ROOMS_BEFORE_GATE = 7;

// kelmdojo first, divirhall last, filler rooms between, a line every millisecond;
// after the first seven rooms the fake waits until the file gate exists.
std::string presence_scenario(const std::string &gate) {
  std::string s = "drip 1\n";
  auto room = [&s](const std::string &name, const std::string &clients) {
    s += "line KELMORAD 0;\nline SERVER 0;127.0.0.1:20001 " + name + "\nline INFO 0;0 0 0 0 0 0 0 0 0\n";
    s += "line CLIENTS 0;" + clients + "\n";
  };
  room("kelmdojo", "kelm\\tziz\\tkelmko");
  for (int i = 0; i < 12; i++) {
    if (i == ROOMS_BEFORE_GATE - 1) s += "gate " + gate + "\n";
    room(numbered("filler", i), numbered("p", i));
  }
  room("divirhall", "[TEAM]Divir\\tdivirko");
  return s + "close\n";
}

const BuddyEntry *entry_named(const char *name) {
  std::unique_lock<std::recursive_mutex> lock = lock_buddies();
  return find_buddy_entry(name);
}

}  // namespace

TEST(BuddyPresenceTest, RoomsFromTheWorkerNameWhereEachBuddyIs) {
  TempGameDir dir;
  clear_buddies();
  ASSERT_EQ(add_buddy("kelmko", -1, -1, 0, 0), 0);
  ASSERT_EQ(add_buddy("divir", 100, 2000, 0, 0), 0);
  ASSERT_EQ(add_buddy("zizko", -1, -1, 0, 0), 0);

  ListFake fake("127.0.0.61");
  const std::string gate = dir.path() + "/gate";
  ASSERT_TRUE(fake.start_script(presence_scenario(gate))) << fake.errors();
  ServerBrowser browser;
  browser.register_handlers();
  PeriodicWorker worker;
  worker.init(fetch, idle, still_fetching, &browser, 1);
  ASSERT_EQ(worker.start(), 0);
  // The worker waits at the gate until this thread has renewed the presence with
  // the first rooms: at least one renewal falls inside the fetch, however the two
  // threads are paced.
  int renewals = 0;
  bool gate_open = false;
  for (int seen = -1; worker.is_running();) {
    const int rooms = browser.entry_count();
    if (rooms == seen) continue;
    seen = rooms;
    buddy_presence_from_rooms(&browser, rooms, 200);
    renewals++;
    // A buddy added and removed meanwhile: the worker's is_buddy meets whole names.
    add_buddy("kelmtemp", -1, -1, 0, 0);
    remove_buddy("kelmtemp", 0);
    if (rooms >= ROOMS_BEFORE_GATE && !gate_open) {
      EXPECT_EQ(rooms, ROOMS_BEFORE_GATE);
      EXPECT_TRUE(dir.write_file("gate", ""));
      gate_open = true;
    }
  }
  worker.stop();
  buddy_presence_from_rooms(&browser, browser.entry_count(), 200);
  EXPECT_TRUE(gate_open);
  EXPECT_GT(renewals, 1);
  ASSERT_EQ(browser.entry_count(), 14);

  struct Row {
    const char *name, *status, *last_seen, *belt;
  } const rows[] = {
      {"kelmko", "kelmdojo", "never seen", "unknown belt"},
      {"divir", "divirhall", "1 minutes ago", "2nd Dan Black"},
      {"zizko", "offline", "never seen", "unknown belt"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const BuddyEntry *e = entry_named(r.name);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->status, r.status);
    EXPECT_STREQ(e->last_seen_text, r.last_seen);
    EXPECT_STREQ(e->belt_text, r.belt);
  }
  EXPECT_EQ(entry_named("kelmtemp"), nullptr);
  ServerListRecord last;
  ServerListEntry::snapshot(browser.entry(13), &last);
  EXPECT_STREQ(last.room_name, "divirhall");
  EXPECT_EQ(last.buddies, 1) << "the worker counted the buddy in the room";
  fake.stop();
  clear_buddies();
}
