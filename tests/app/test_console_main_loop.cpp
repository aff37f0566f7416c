// Console lines typed into the chat strip in the real game: Return opens the strip,
// the line is typed, Return sends it through the console. "/emote hi" offline shows
// the emote over fighter 0, and "/clear" empties every chat tab.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/chat/chat.h"
#include "app/client_main.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/records.h"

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
