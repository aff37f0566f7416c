// Console lines typed into the chat strip in the real game: Return opens the strip,
// the line is typed, Return sends it through the console. "/emote hi" offline shows
// the emote over fighter 0, and "/clear" empties every chat tab. Rules set over the
// start-up demonstration, typed and from a script, are what the first game plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "script/chat/chat.h"
#include "app/client_main.h"
#include "chat_lines.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"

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
// leaves the demonstration: that game's start puts the built-in world's preset over
// the rules, and none of them survived it (the chat echoed each value, the game
// played 500 frames of 10). A value the preset sets whatever the player kept
// (maxcontacts) is told in the chat. The demonstration plays its own rules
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
      {"Space ends the demonstration",
       [](int f) {
         if (get_local_state()->replay_mode == 0) return true;
         if (f % 10 == 0) push_key(SDLK_SPACE);
         return false;
       }},
      check("the first game plays them, and says what it cannot",
            [&] {
              for (const RuleSet *rules : {get_rules(), get_local_rules()}) {
                EXPECT_EQ(rules->matchframes, 70);
                EXPECT_STREQ(get_rule_text("turnframes", rules), "20");
                EXPECT_STREQ(get_rule_text("gravity", rules), "0.00 2.00 -9.82");
                EXPECT_EQ(rules->maxcontacts, 8);
              }
              EXPECT_TRUE(chat_holds("maxcontacts 32 does not apply to this game; it plays 8")) << chat_tab_text(0);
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
