// The real program refreshes its server list from the loopback fake list server
// while its main loop goes on: the fake sends one room, then holds the rest back
// until the test opens its gate; all that time frames keep coming and the first
// room is on show. Then the rest arrives and the worker ends by itself.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "app/client_main.h"
#include "main_loop_script.h"
#include "net/account.h"
#include "net/list_fake.h"
#include "net/services.h"
#include "sim/global_objects.h"

namespace {

constexpr int FRAMES_WHILE_HELD = 60;

class ServerListEndToEndTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n");
  }
};

std::string room_name(ServerBrowser *browser, int slot) {
  ServerListRecord r;
  ServerListEntry::snapshot(browser->entry(slot), &r);
  return r.room_name;
}

}  // namespace

TEST_F(ServerListEndToEndTest, TheListFillsWhileTheFramesGoOn) {
  const std::string gate = dir_.path() + "/gate";
  ListFake fake("127.0.0.50");
  ASSERT_TRUE(fake.start_script("line KELMORAD 0;\n"
                                "line SERVER 0;127.0.0.1:20184 first\n"
                                "line INFO 2;8 0 0 0 0 0 0 0 0\n"
                                "gate " + gate + "\n"
                                "rooms 3\n"
                                "close\n"))
      << fake.errors();
  ServerBrowser *browser = get_server_browser();
  PeriodicWorker *worker = global_object<PeriodicWorker>(SLOT_WORKER);
  ASSERT_NE(browser, nullptr);
  ASSERT_NE(worker, nullptr);

  script.stages = {
      escape_to_game(),
      {"the room browser's refresh reads the player's qi and starts the worker",
       [&](int) {
         // The held stage is bounded by frames; on a loaded machine its 60 frames can
         // outlast the fetch's wall-clock limit, which would end the fetch under it.
         browser->fetch_limit_ms = INT_MAX;
         set_login_user("[TEAM]Kelm");
         EXPECT_TRUE(dir_.write_file("custom/kelm/item.dat", "BELT 0;250\n"));
         start_server_list_refresh();
         EXPECT_EQ(browser->local_qi(), 250) << "published on the main thread before the start";
         EXPECT_EQ(worker->is_running(), 1);
         return true;
       }},
      {"the first room is on show while the rest is held back",
       [&](int) {
         const ServerListOrder &order = browser->order_snapshot();
         return order.count == 1 && room_name(browser, order.slots[0]) == "first";
       }},
      {"frames go on while the list server holds back",
       [&](int frame) {
         EXPECT_EQ(browser->is_refreshing(), 1) << "frame " << frame;
         EXPECT_EQ(worker->is_running(), 1) << "frame " << frame;
         if (frame < FRAMES_WHILE_HELD) return false;
         EXPECT_TRUE(dir_.write_file("gate", ""));
         return true;
       }},
      {"the rest arrives and the worker ends",
       [&](int) { return worker->is_running() == 0 && browser->order_snapshot().count == 4; }},
  };
  run_script();

  ASSERT_EQ(browser->entry_count(), 4);
  const char *names[] = {"first", "room0", "room1", "room2"};
  for (int i = 0; i < 4; i++) EXPECT_EQ(room_name(browser, i), names[i]) << i;
  EXPECT_EQ(fake.stop(), "") << "the client asks a list server nothing";
}
