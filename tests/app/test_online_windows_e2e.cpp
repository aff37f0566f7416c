// The room browser in the real program: with a stored log-in, entering screen 1
// starts the server-list worker against the loopback fake list server; its three
// rooms show as rows once the worker ends; a double click on the second row (two
// clicks pushed into the main loop) joins that room through the loopback lobby fake
// and returns to the game.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "app/client_main.h"
#include "app/sdl_app.h"
#include "gui/gui_manager.h"
#include "gui/screens.h"
#include "gui/windows/multiplayer.h"
#include "main_loop_script.h"
#include "net/list_fake.h"
#include "net/login.h"
#include "net/services.h"
#include "sim/global_objects.h"
#include "support/fake_game_server.h"

namespace {

class OnlineWindowsEndToEndTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n");
  }
  void TearDown() override {
    forget_login();
    MainLoopTest::TearDown();
  }
};

}  // namespace

TEST_F(OnlineWindowsEndToEndTest, TheBrowserListsTheFetchedRoomsAndADoubleClickJoinsOne) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.36.20"});
  ASSERT_TRUE(lobby.start_script("join zizpit\nhold\n")) << lobby.errors();
  ListFake fake("127.0.36.21");
  ASSERT_TRUE(fake.start_script("line KELMORAD 0;\n"
                                "line SERVER 0;127.0.0.1:20001 kelmdojo\n"
                                "line INFO 3;8 1 0 0 1 0 0 5 0\n"
                                "line KELMORAD 0;\n"
                                "line SERVER 0;127.0.0.1:20002 zizpit\n"
                                "line INFO 0;0 0 0 0 0 0 0 0 0\n"
                                "line KELMORAD 0;\n"
                                "line SERVER 0;127.0.0.1:20003 divirhall\n"
                                "line INFO 6;8 0 0 0 0 0 0 0 0\n"
                                "close\n"))
      << fake.errors();
  {
    OnlineConfig config = *net_online_config();
    snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");
    snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", "127.0.36.20");
    config.lobby_port = lobby.port();
    net_set_online_config(&config);
  }
  ServerBrowser *browser = get_server_browser();
  PeriodicWorker *worker = global_object<PeriodicWorker>(SLOT_WORKER);
  ASSERT_NE(browser, nullptr);
  Multiplayer *window = nullptr;
  int row_height = 0;

  script.stages = {
      escape_to_game(),
      {"entering the room browser with a stored log-in starts the fetch",
       [&](int) {
         browser->fetch_limit_ms = INT_MAX;  // the stages are bounded by frames
         set_login_user("kelm");
         login_set_stored();
         EXPECT_TRUE(open_screen(1));
         window = dynamic_cast<Multiplayer *>(get_gui_manager()->window(1));
         return window && window->isOpen();
       }},
      {"the three rooms show once the worker ends",
       [&](int) {
         if (worker->is_running() || window->orderModel().getNumberOfElements() != 3) return false;
         row_height = static_cast<int>(window->roomList().getRowHeight());
         return window->infoBox().getText() == "kelmdojo\nTournament in Progress\nPassword Needed\nEntry Fee: 5\n";
       }},
      {"a double click on the second row joins zizpit and leaves",
       [&](int f) {
         if (f == 0) {
           int x = 0, y = 0;
           window->roomList().getAbsolutePosition(x, y);
           push_click(x + 30, y + row_height + row_height / 2);
           push_click(x + 30, y + row_height + row_height / 2);
           return false;
         }
         return std::string(net_lobby_room()) == "zizpit" && get_current_screen() == 0 && !window->isOpen();
       }},
  };
  run_script();
  get_server_connection()->close();
  // The joined room is pinged on the game's clock; what matters is the join.
  std::string transcript = lobby.stop();
  for (size_t at; (at = transcript.find("PING\n")) != std::string::npos;) transcript.erase(at, 5);
  EXPECT_EQ(transcript, "join zizpit\nQUIT\n");
  fake.stop();
}
