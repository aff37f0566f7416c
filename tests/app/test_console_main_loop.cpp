// Console lines typed into the chat strip in the real game: Return opens the strip,
// the line is typed, Return sends it through the console. "/emote hi" offline shows
// the emote over fighter 0, and "/clear" empties every chat tab. Rules set over the
// start-up demonstration, typed and from a script, are what the first game plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/chat/chat.h"
#include "app/client_main.h"
#include "chat_lines.h"
#include "main_loop_script.h"
#include "net/lobby_links.h"
#include "net/services.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "support/fake_game_server.h"

namespace {

class ConsoleMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
  }
};

bool every_tab_empty() {
  for (int tab = 0; tab < CHAT_TABS; tab++) {
    if (chat_tabs.tabs[tab].count != 0) return false;
  }
  return true;
}

}  // namespace

TEST_F(ConsoleMainLoopTest, EmoteAndClearTypedInTheChatStrip) {
  script.stages = {
      escape_to_game(),
      type_line("/emote hi shows over fighter 0", "/emote hi",
                [] { return std::string(get_player(0)->emote.text) == "hi"; }),
      {"lines in two tabs",
       [](int) {
         chat_print_tab(0, "kelm wins", MSGTYPE_INGAME);
         chat_print_tab(1, "ziz waits", MSGTYPE_INGAME);
         return true;
       }},
      type_line("/clear empties every tab", "/clear", every_tab_empty),
  };
  run_script();
  EXPECT_EQ(get_local_state()->game_type, 0);
  EXPECT_STREQ(get_player(1)->emote.text, "");
  EXPECT_EQ(current_screen(), SCREEN_GAME);
}

// Rules set while the start-up demonstration plays, typed (/set, a short name too)
// and from a script (run_cmd), are what the first local game plays once Space
// leaves the demonstration: that game's start used to put the built-in world's
// preset over the rules, and none of them survived it (the chat echoed each value,
// the game played 500 frames of 10). The demonstration plays its own rules
// throughout, and so does the replay loaded after the game.
TEST_F(ConsoleMainLoopTest, RulesSetOverTheDemonstrationAreWhatTheFirstGamePlays) {
  namespace fs = std::filesystem;
  fs::copy_file(std::string(KELMORAD_GAME_DIR) + "/replay/demo.rpl", "replay/demo.rpl");
  fs::create_directories("data/script");
  std::ofstream("data/script/rules.lua") << "run_cmd(\"set turnframes 20\")\nRULES_SET = 1\n";
  const auto chat_holds = [](const std::string &text) {
    return (" " + chat_tab_text(0) + " ").find(" " + text + " ") != std::string::npos;
  };
  script.stages = {
      escape_to_game(),
      check("the demonstration plays its own rules",
            [] {
              EXPECT_EQ(get_local_state()->replay_mode, 2);
              EXPECT_EQ(get_rules()->matchframes, 300);
            }),
      type_line("/set matchframes 70", "/set matchframes 70", [] { return get_local_rules()->matchframes == 70; }),
      type_line("a sideways gravity by the short name", "/set gr 0 2 -9.82",
                [] { return get_local_rules()->gravity[1] == 2.0f; }),
      type_line("/set maxcontacts 32", "/set maxcontacts 32", [] { return get_local_rules()->maxcontacts == 32; }),
      type_line("a script sets the turn", "/ls rules.lua", [] { return lua_number("RULES_SET") == 1; }),
      check("each value echoed; the demonstration plays on with its own",
            [&] {
              for (const char *echo : {"70", "0.00 2.00 -9.82", "32", "20"}) EXPECT_TRUE(chat_holds(echo)) << echo;
              EXPECT_EQ(get_local_rules()->turnframes[0], 20);
              EXPECT_EQ(get_local_state()->replay_mode, 2);
              EXPECT_EQ(get_rules()->matchframes, 300);
              EXPECT_STREQ(get_rule_text("gravity", get_rules()), "0.00 0.00 -9.82");
            }),
      space_ends_demonstration(),
      check("the first game plays them",
            [&] {
              for (const RuleSet *rules : {get_rules(), get_local_rules()}) {
                EXPECT_EQ(rules->matchframes, 70);
                EXPECT_STREQ(get_rule_text("turnframes", rules), "20");
                EXPECT_STREQ(get_rule_text("gravity", rules), "0.00 2.00 -9.82");
                EXPECT_EQ(rules->maxcontacts, 32);
              }
            }),
      {"Space plays a turn of 20 frames",
       [](int f) {
         if (f == 0) push_key(SDLK_SPACE);
         return f > 0 && !turn_running() && get_game_state()->match_frame > 0;
       }},
      check("the turn was 20 frames", [] { EXPECT_EQ(get_game_state()->match_frame, 20); }),
      type_line("the demonstration loaded again", "/loadreplay demo.rpl",
                [] { return get_local_state()->replay_mode != 0 && get_rules()->matchframes == 300; }),
      check("the replay plays its own rules; the player's wait for the next game",
            [] {
              EXPECT_STREQ(get_rule_text("gravity", get_rules()), "0.00 0.00 -9.82");
              EXPECT_EQ(get_local_rules()->matchframes, 70);
              EXPECT_STREQ(get_rule_text("gravity", get_local_rules()), "0.00 2.00 -9.82");
            }),
  };
  run_script();
}

namespace {

class ConnectMainLoopTest : public OnlineMainLoopTest {
 protected:
  void SetUp() override {
    OnlineMainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
  }
};

// The chat's lines from line `from` on that contain text.
int lines_with(size_t from, const std::string &text) {
  const std::vector<std::string> lines = chat_tab_lines(0);
  int n = 0;
  for (size_t i = from; i < lines.size(); i++) n += lines[i].find(text) != std::string::npos ? 1 : 0;
  return n;
}

// A stage that types a /connect line into the chat strip and waits until the chat
// has said `answer` since; then no line since may say anything of `never`.
Stage connect_line(const std::string &line, std::string answer, std::string never = "\x01") {
  auto text = std::make_shared<std::string>(line);  // type_line keeps its pointer
  auto before = std::make_shared<size_t>(0);
  const Stage typed = type_line("", text->c_str(), [before, answer] { return lines_with(*before, answer) > 0; });
  return {"a /connect line typed into the chat strip", [=](int f) {
            if (f == 0) *before = chat_tab_lines(0).size();
            if (!typed.run(f)) return false;
            EXPECT_EQ(lines_with(*before, never), 0) << *text;
            return true;
          }};
}

}  // namespace

// /connect typed into the chat strip, each of its forms against a loopback fake:
// a dotted host and a port, a name looked up and a port, a host alone (the default
// port, 22000, on a loopback address of the test's own) and a host, a port and a
// lobby's address (the first lobby link connects there too). An address typed in
// its "host:port" form, a port out of 1 to 65535 and a host that does not resolve
// get the command's usage line, and the first two nothing else: no "Connecting",
// no look-up, no join (the form was read as a host and shown with the default port
// added, "Connecting to 127.0.0.1:20999:22000", before it failed).
TEST_F(ConnectMainLoopTest, EachFormConnectsAndAnAddressOutOfThemGetsTheUsageFirst) {
  FakeGameServer dotted;
  FakeGameServer named;
  FakeGameServer host_alone;
  FakeGameServer with_lobby;
  FakeGameServer lobby;
  host_alone.listen_address = "127.0.46.1:22000";
  for (FakeGameServer *fake : {&dotted, &named, &host_alone, &with_lobby, &lobby}) {
    ASSERT_TRUE(fake->start_script(fake == &lobby ? "accept\nexpect SPEC\\n\nhold\n" : "accept\nhold\n"))
        << fake->errors();
  }
  const std::string port = std::to_string(dotted.port());
  const std::string usage = "Usage: /connect <url port>";
  auto nothing_under_way = [] {
    return check("nothing joined, nothing under way", [] {
      EXPECT_FALSE(net_connects_under_way());
      EXPECT_FALSE(net_is_connected());
    });
  };
  script.stages = {escape_to_game()};
  for (const std::string &line : std::vector<std::string>{
           "/connect 127.0.0.1:" + port, "/co localhost:" + port + " " + port, "/connect 127.0.0.1 0",
        "/connect 127.0.0.1 65536", "/connect 127.0.0.1 " + port + "x"}) {
    script.stages.push_back(connect_line(line, usage, "Connecting"));
    script.stages.push_back(nothing_under_way());
  }
  script.stages.push_back(connect_line("/connect", usage, "Connecting"));
  script.stages.push_back(connect_line("/connect kelm.invalid " + port, usage, "Connecting"));
  script.stages.push_back(check("the host named", [] {
    EXPECT_GT(lines_with(0, "Error: invalid url kelm.invalid"), 0);
  }));
  script.stages.push_back(nothing_under_way());
  script.stages.push_back(connect_line("/connect 127.0.0.1 " + port, "Connected to " + dotted.address(), usage));
  script.stages.push_back(connect_line("/connect localhost " + std::to_string(named.port()),
                                       "Connected to " + named.address(), usage));
  script.stages.push_back(connect_line("/co 127.0.46.1", "Connected to 127.0.46.1:22000", usage));
  script.stages.push_back(connect_line(
      "/connect 127.0.0.1 " + std::to_string(with_lobby.port()) + " " + lobby.address(),
      "Connected to " + with_lobby.address(), usage));
  script.stages.push_back({"the first lobby link connects to the lobby's address",
                           [](int) { return lobby_link(0) && lobby_link(0)->is_connected(); }});
  run_script();
  EXPECT_NE(lobby.stop().find("SPEC\n"), std::string::npos) << "the lobby heard the link's log-in";
}
