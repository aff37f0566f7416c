// Where a typed line goes: console, the scripts' command hook, the game server
// (the loopback fake of tests/fakes), or a notice in the chat.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "net/connection.h"
#include "net/services.h"
#include "script/console/chat_routing.h"
#include "script/chat/chat.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "support/black_hole.h"
#include "support/chat_watch.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"
#include "support/hook_tables.h"
#include "support/match_env.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_chat_routing {

namespace {

std::vector<std::string> chat;
void record_chat(const char *text, int type) { chat.push_back(std::to_string(type) + ":" + text); }

// Every tab's partner is kelm but tab 3's, ziz.
void name_tabs() {
  for (int t = 0; t < CHAT_TABS; t++) chat_set_tab_name(t, t == 3 ? "ziz" : "kelm");
}

class ChatRoutingTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    watch_chat(record_chat);
    chat.clear();
    chat_init();
    name_tabs();
    saved_connection_ = get_server_connection();
    lobby_endpoints_init(&connection_);
    // A script whose command hook takes "/dance" alone.
    mkdir("data/script", 0755);
    std::ofstream("data/script/startup.lua")
        << "set_event_hook('command', function(line) if line == 'dance' then return 1 end end)\n";
    host_ = new LuaHost();
    set_lua_host(host_);
  }
  void TearDown() override {
    set_lua_host(nullptr);
    delete host_;
    connection_.close();
    lobby_endpoints_init(saved_connection_);
    kept_.restore();
    chat_init();
    get_local_state()->game_type = 0;
    MatchTest::TearDown();
  }
  void go_online() {
    ASSERT_TRUE(fake_.start("idle")) << fake_.errors();
    ASSERT_EQ(connection_.connect(fake_.address().c_str(), TEST_HANG_SECONDS), 0);
    get_local_state()->game_type = 1;
  }

  // The network's limits (a join's connect) wait for the test.
  TestNetClock clock_;
  FakeGameServer fake_;
  ServerConnection connection_;
  LuaHost *host_ = nullptr;

 private:
  HookTables kept_;
  ServerConnection *saved_connection_ = nullptr;
};

TEST_F(ChatRoutingTest, OnlineLinesReachTheServerAsTheTabAndSlashSay) {
  go_online();
  const struct {
    int tab, state;
    const char *line;
  } lines[] = {
      {0, 0, "/nosuchword a b"},     // no console row, no script: the server's own command
      {0, 0, "/"},                   // a lone slash is chat text
      {0, 0, "hello kelm"},          // the main tab says
      {3, 2, "well played"},         // a whisper tab whispers to its partner
      {0, 2, "main tab says"},       // the main tab says whatever the state reads
      {2, 1, "a plain tab says"},
      {0, 0, "/dance"},              // taken by the script: nothing goes out
      {0, 0, ""},                    // nothing at all
      {0, 0, "/#comment"},           // not run by the console: to the server
  };
  for (const auto &l : lines) {
    chat_select_tab(l.tab);
    chat_set_tab_state(l.tab, l.state);
    submit_chat_line(l.tab, l.line);
  }
  submit_chat_line(0, nullptr);
  EXPECT_EQ(fake_.stop(),
            "nosuchword a b\n"
            "SAY /\n"
            "SAY hello kelm\n"
            "whisper ziz well played\n"
            "SAY main tab says\n"
            "SAY a plain tab says\n"
            "#comment\n");
  EXPECT_TRUE(chat.empty()) << chat[0];
}

TEST_F(ChatRoutingTest, OfflineLinesNothingTakesAreAnswered) {
  for (const char *line : {"/nosuchword", "hello", "/", "/dance", ""}) submit_chat_line(0, line);
  EXPECT_EQ(chat, (std::vector<std::string>{"4:Unknown command. Use /help for help.",
                                            "4:You are not connected to a server. Use /help for help.",
                                            "4:You are not connected to a server. Use /help for help."}));
}

TEST_F(ChatRoutingTest, LongLinesGoOutWhole) {
  go_online();
  const std::string word(3000, 'k');
  submit_chat_line(0, ("/" + word).c_str());
  submit_chat_line(0, word.c_str());
  EXPECT_EQ(fake_.stop(), word + "\n" + "SAY " + word + "\n");
}

TEST_F(ChatRoutingTest, ALostServerIsReportedOnce) {
  go_online();
  fake_.stop();
  // A write into a connection the peer has just closed may still be taken; the one
  // after it fails. The loss is told once, however many lines find it.
  for (int i = 0; i < 50; i++) submit_chat_line(0, "anyone there");
  EXPECT_EQ(chat, std::vector<std::string>{"4:Disconnected. Lost contact with server"});
  EXPECT_EQ(net_is_connected(), 0);
}

// A line typed while a join connects (the server swallows the connect) is refused
// with one message, however many follow; the join is still under way.
TEST_F(ChatRoutingTest, LinesTypedWhileAJoinConnectsAreRefusedOnceAndTheJoinGoesOn) {
  BlackHole hole;
  ASSERT_EQ(join_game_server(hole.address().c_str()), 0);
  get_local_state()->game_type = 1;
  chat.clear();
  for (int i = 0; i < 3; i++) {
    submit_chat_line(0, "kelm here");
    net_advance_connects(0);
  }
  EXPECT_EQ(chat, std::vector<std::string>{"4:Still connecting; the line was not sent"});
  EXPECT_TRUE(net_connects_under_way());
  net_forget_session();  // the join given up
  EXPECT_FALSE(net_connects_under_way());
}

}  // namespace

}  // namespace test_chat_routing
