// The HUD in the real main loop against the loopback fake game server: the room's
// lines fill the player list (two fighters, three spectators), the counter runs,
// and a right click on a player followed by a click on "Kick" in the pop-up menu
// sends "kick <name>" to the server, which the fake's transcript shows.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/widgets/label.hpp>

#include <string>

#include "app/client_main.h"
#include "app/sdl_app.h"
#include "gui/gui_manager.h"
#include "gui/kmscrollarea.h"
#include "gui/player_lists.h"
#include "gui/windows/hud.h"
#include "main_loop_script.h"
#include "net/services.h"
#include "sim/game_state.h"
#include "match/game_starts.h"
#include "support/fake_game_server.h"

namespace {

// Drives the HUD by polling: each stage's function runs once per pass of the main loop with a pass
// count starting at 0, and the script moves on when it returns true. The stages must run in order,
// because the list stage computes the click point that the next stage uses, and the menu must be
// open before its entry can be clicked. Input goes through SDL's event queue, so a stage pushes
// events in one pass and checks their effect in a later one.
class HudMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n");
    game_clock_ms = 60000;
  }
};

// A press or a release of a mouse button at window point (x, y).
void push_button(int x, int y, Uint8 button, bool down) {
  // SDL_PushEvent copies the event into its queue, so this local may go out of scope right after
  // the call.
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

// Null until the GUI manager exists.
Hud *hud() {
  GuiManager *gui = gui_manager();
  return gui ? gui->windowAs<Hud>(SCREEN_HUD) : nullptr;
}

}  // namespace

TEST_F(HudMainLoopTest, TheRoomShowsAndTheMenuKicksThroughTheFakeServer) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start_script(
      "line ID 0;7\n"
      "line BOUT 0;11 0 0 0 0 128 kelm 0 0 0 0 0 0 0\n"
      "line BOUT 1;9 0 0 0 0 0 ziz 0 0 0 0 0 0 1\n"
      "line BOUT 2;-1 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
      "line SPECSTATE 0;divir 0\\tkelmko 3\\tzizko 4\n"
      "expect kick ziz\\n\n"
      "hold\n"))
      << fake.errors();

  LocalState *local = get_local_state();
  // The stages capture these by reference: the list stage fills them in and the click stage reads
  // them.
  int row = 0;
  int list_x = 0;
  int list_y = 0;
  script.stages = {
      escape_to_game(),
      connect_to_room("the game connects to the room", fake.address()),
      {"the room's people fill the HUD's list",
       [&](int) {
         // Both counts must have arrived before the rows are checked. The BOUT 2 line with -1 adds
         // no fighter.
         if (local->num_bouts != 2 || local->num_spectators != 3) return false;
         Hud *h = hud();
         EXPECT_NE(h, nullptr);
         // EXPECT_NE records the failure but does not return, so this ends the stage before the
         // null pointer is used.
         if (!h) return true;
         EXPECT_TRUE(h->isShown());
         gcn::ListModel *model = h->playerList()->getListModel();
         EXPECT_EQ(model->getNumberOfElements(), 5);
         EXPECT_EQ(model->getElementAt(1), "ziz");
         // Fighters take rows 0 and 1 and spectators follow from row 2, so kelmko, second in
         // SPECSTATE, is row 3.
         EXPECT_EQ(model->getElementAt(3), "kelmko");
         EXPECT_EQ(h->playerList()->describeRow(3).text, "kelmko(MC,afk)");
         EXPECT_FALSE(h->timeLabel()->getCaption().empty());
         row = static_cast<int>(h->playerList()->getRowHeight());
         // Counts from the right edge, so 1280 must match the width given in SetUp.
         list_x = 1280 - HUD_LIST_RIGHT + 100;
         // One full row skips kelm and half a row reaches the middle of row 1: with 12-pixel rows,
         // 18 pixels down.
         list_y = 10 + HUD_LIST_Y + row + row / 2;  // ziz's row
         return true;
       }},
      {"a click selects ziz, a right click opens the menu there",
       [&](int f) {
         if (f == 0) {
           push_click(list_x, list_y);
           return false;
         }
         if (f == 1) {
           push_button(list_x, list_y, SDL_BUTTON_RIGHT, true);
           push_button(list_x, list_y, SDL_BUTTON_RIGHT, false);
           return false;
         }
         // Pass 2 goes by without a check, leaving the loop time to handle the right click.
         if (f < 3) return false;
         Hud *h = hud();
         EXPECT_EQ(h->playerList()->getSelected(), 1);
         EXPECT_TRUE(h->popupList()->isMenuOpen());
         return true;
       }},
      {"a click on Kick sends the line",
       [&](int f) {
         Hud *h = hud();
         const int menu_row = static_cast<int>(h->popupList()->getRowHeight());
         const int kick_x = h->popupArea()->getX() + 20;
         // Aims at the middle of the menu's second row.
         const int kick_y = 10 + h->popupArea()->getY() + menu_row + menu_row / 2;
         if (f == 0) {
           push_motion(kick_x, kick_y);
           return false;
         }
         if (f == 1) {
           push_click(kick_x, kick_y);
           return false;
         }
         if (f < 3) return false;
         EXPECT_FALSE(h->popupList()->isMenuOpen());
         return true;
       }},
  };
  run_script();
  const std::string transcript = fake.stop();
  // Searches for the line instead of comparing the whole transcript, since the client sends other
  // lines too.
  EXPECT_NE(transcript.find("kick ziz\n"), std::string::npos) << transcript;
}
