// The screen state machine without a window: the screen table, which screens open,
// the Escape step back from every kind of screen, the leave routines, the action
// screens, the text-focus flag and the chat-tab bridge. No GUI manager exists, so
// only the screen ids, the game input and the application's services (render's window state,
// recorded here) show; the displays each handler toggles are tested with a window
// (test_gui_manager.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/screens.h"
#include "gui/settings.h"
#include "gui/windows/chat_input.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "scene/camera.h"
#include "render/window_state.h"
#include "support/hook_tables.h"
#include "support/match_env.h"

namespace {

std::vector<std::string> calls;

// The game input a screen step leaves (game_input_enabled): on, off, or as it was.
constexpr int INPUT_OFF = 0;
constexpr int INPUT_ON = 1;
constexpr int INPUT_KEPT = -1;

void note(const std::string &call) { calls.push_back(call); }

class ScreensTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    clear_quit_from_menu();
    clear_pending_video_mode();
    set_current_screen(SCREEN_GAME);
    game_input_enabled = 1;
    setup_reload_count = 0;
    calls.clear();
    for (ScreenRow &row : screen_table) row.next = -1;
    for (int i = 0; i < CHAT_TAB_BUTTONS; i++) hide_chat_tab(i);
  }
  void TearDown() override {
    set_current_screen(SCREEN_GAME);
    game_input_enabled = 1;
    camera_keys = 0;
    clear_quit_from_menu();
    clear_pending_video_mode();
    kept_.restore();
    for (ScreenRow &row : screen_table) row.next = -1;
    for (int i = 0; i < CHAT_TAB_BUTTONS; i++) hide_chat_tab(i);
    set_text_focus(0);
    MatchTest::TearDown();
  }

  HookTables kept_;
};

std::string joined(const std::vector<std::string> &list) {
  std::string s;
  for (const std::string &c : list) s += (s.empty() ? "" : ", ") + c;
  return s;
}

// The calls noted so far, then the requests left for the main loop
// (render/window_state): the menu's quit and a video mode, each taken back.
std::string recorded() {
  if (quit_from_menu_requested()) note("quit");
  if (const PendingVideoMode *mode = get_pending_video_mode(); mode->flag) {
    note("video " + std::to_string(mode->width) + "x" + std::to_string(mode->height));
  }
  clear_quit_from_menu();
  clear_pending_video_mode();
  return joined(calls);
}

// The world stands still behind the browsers, the windows that start games of
// their own, the about, options, log-in, register and create-room screens, and
// keeps running behind the menus, the chat input and the rest. Only 27 and 34
// have no enter handler; the windows' close buttons have leave routines on the
// browsers, options, rules, main menu, log-in, register and hair maker.
TEST_F(ScreensTest, TheTableHasEachScreensWorldEnterAndLeave) {
  EXPECT_EQ(SCREEN_COUNT, 39);
  const int stands_still[] = {1, 2, 6, 7, 9, 10, 11, 12, 23, 24, 25, 26, 29, 30, 31};
  const int with_leave[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 14, 16, 29, 30, 33};
  for (int i = 0; i < SCREEN_COUNT; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(screen_table[i].id, i);
    EXPECT_EQ(gui_screen_row(i), &screen_table[i]);
    bool still = false;
    for (int s : stands_still) still = still || s == i;
    EXPECT_EQ(screen_table[i].runs_game, still ? 0 : 1);
    EXPECT_EQ(screen_table[i].enter == nullptr, i == SCREEN_UNUSED_27 || i == SCREEN_HUD);
    bool leaves = false;
    for (int s : with_leave) leaves = leaves || s == i;
    EXPECT_EQ(screen_table[i].leave != nullptr, leaves);
    EXPECT_EQ(screen_table[i].next, -1);
  }
  EXPECT_EQ(gui_screen_row(-1), nullptr);
  EXPECT_EQ(gui_screen_row(SCREEN_COUNT), nullptr);
  // The overlays: the title over the menus, log-in and register, the about text,
  // the credits' logo; none over the game.
  for (int i : {11, 16, 17, 20, 21, 22, 29, 30, 38}) EXPECT_NE(screen_table[i].draw_overlay, nullptr) << i;
  for (int i : {0, 1, 2, 12, 13, 37}) EXPECT_EQ(screen_table[i].draw_overlay, nullptr) << i;
}

// Ids outside the table and the two screens without an enter handler must not run
// anything: an unchecked id would index past the table.
TEST_F(ScreensTest, OpeningRefusesIdsOutsideTheTableAndTheScreensThatNeverOpen) {
  set_current_screen(SCREEN_MAIN_MENU);
  for (int id : {-1, SCREEN_UNUSED_27, SCREEN_HUD, SCREEN_COUNT, 1000, -100000}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(open_screen(id));
    EXPECT_FALSE(enter_screen(id, SCREEN_MAIN_MENU));
    EXPECT_EQ(current_screen(), SCREEN_MAIN_MENU);
  }
  EXPECT_EQ(recorded(), "");
  EXPECT_EQ(screen_table[SCREEN_UNUSED_27].next, -1);
  EXPECT_EQ(screen_table[SCREEN_HUD].next, -1);
  // An empty screen opens and does nothing else.
  EXPECT_TRUE(open_screen(SCREEN_EMPTY_13));
  EXPECT_EQ(current_screen(), SCREEN_EMPTY_13);
  EXPECT_EQ(recorded(), "");
}

TEST_F(ScreensTest, EnteringKeepsTheNextScreenAndOpeningClearsIt) {
  EXPECT_TRUE(enter_screen(SCREEN_LOGIN, SCREEN_MAIN_MENU, 0));
  EXPECT_EQ(current_screen(), SCREEN_LOGIN);
  EXPECT_EQ(screen_table[SCREEN_LOGIN].next, SCREEN_MAIN_MENU);
  EXPECT_TRUE(open_screen(SCREEN_LOGIN));
  EXPECT_EQ(screen_table[SCREEN_LOGIN].next, -1);
}

// Without a stored login the room browser and the buddy list open the log-in
// window instead, which remembers them as its next screen.
TEST_F(ScreensTest, TheOnlineScreensDivertToTheLoginWindowWithoutAnAccount) {
  for (int id : {SCREEN_ROOM_BROWSER, SCREEN_BUDDIES}) {
    SCOPED_TRACE(id);
    set_current_screen(SCREEN_MAIN_MENU);
    game_input_enabled = 0;
    calls.clear();
    EXPECT_TRUE(open_screen(id));
    EXPECT_EQ(current_screen(), SCREEN_LOGIN);
    EXPECT_EQ(screen_table[SCREEN_LOGIN].next, id);
    EXPECT_EQ(screen_table[id].next, -1);
    EXPECT_EQ(game_input_enabled, 1);  // back through the game first
    EXPECT_EQ(recorded(), "");      // no player name, no refresh
  }
}

TEST_F(ScreensTest, EscapeStepsBackFromEachKindOfScreen) {
  const struct Case {
    int from;
    int to;
    int input;  // the game input after the step: INPUT_ON, INPUT_OFF or INPUT_KEPT
  } cases[] = {
      {SCREEN_GAME, SCREEN_MAIN_MENU, INPUT_OFF},           // the game: the main menu opens
      // the setup, free-play and fight-school menus, the chat line
      {SCREEN_SETUP_MENU, SCREEN_MAIN_MENU, INPUT_OFF},
      {SCREEN_FREE_PLAY_MENU, SCREEN_MAIN_MENU, INPUT_OFF},
      {SCREEN_FIGHT_SCHOOL_MENU, SCREEN_MAIN_MENU, INPUT_OFF},
      {SCREEN_CHAT_INPUT, SCREEN_MAIN_MENU, INPUT_OFF},
      {SCREEN_OPTIONS, SCREEN_SETUP_MENU, INPUT_OFF},       // the options and the utilities: the setup menu
      {SCREEN_UTILITIES_MENU, SCREEN_SETUP_MENU, INPUT_OFF},
      {SCREEN_REGISTER, SCREEN_LOGIN, INPUT_KEPT},          // register: the log-in window
      {SCREEN_CREATE_ROOM, SCREEN_ROOM_BROWSER, INPUT_KEPT},  // create room: the room browser stays open
      {SCREEN_MAIN_MENU, SCREEN_GAME, INPUT_ON},            // the main menu itself closes: back to the game
      {SCREEN_MODS, SCREEN_GAME, INPUT_ON},                 // any other screen: closed, back to the game
      {SCREEN_LOGIN, SCREEN_GAME, INPUT_ON},
      {SCREEN_MOD_EDITOR, SCREEN_GAME, INPUT_ON},
      {SCREEN_CREDITS, SCREEN_GAME, INPUT_ON},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.from);
    set_current_screen(c.from);
    screen_table[SCREEN_MAIN_MENU].next = SCREEN_FLAME_BROWSER;
    screen_table[SCREEN_SETUP_MENU].next = SCREEN_FLAME_BROWSER;
    calls.clear();
    chat_redraw_pending = 0;
    for (int before : {0, 1}) {
      set_current_screen(c.from);
      game_input_enabled = before;
      screen_back();
      EXPECT_EQ(current_screen(), c.to);
      EXPECT_EQ(game_input_enabled, c.input == INPUT_KEPT ? before : c.input);
    }
    EXPECT_EQ(recorded(), "");
    if (c.to == SCREEN_MAIN_MENU || c.to == SCREEN_SETUP_MENU) {
      EXPECT_EQ(screen_table[c.to].next, -1);
    }
    EXPECT_EQ(chat_redraw_pending, c.to == SCREEN_GAME ? 1 : 0);
  }
  chat_redraw_pending = 0;
}

TEST_F(ScreensTest, TheWindowsLeaveRoutinesGoBackToTheGameOrTheScreenBefore) {
  const struct Case {
    int id;
    int to;
    int input;  // the game input after leaving: INPUT_ON or INPUT_KEPT
  } cases[] = {
      {SCREEN_ROOM_BROWSER, SCREEN_GAME, INPUT_ON},
      {SCREEN_REPLAYS, SCREEN_GAME, INPUT_ON},
      {SCREEN_SOUNDS, SCREEN_GAME, INPUT_ON},
      {SCREEN_RULES, SCREEN_GAME, INPUT_ON},
      {SCREEN_LOGIN, SCREEN_GAME, INPUT_ON},
      {SCREEN_HAIR_MAKER, SCREEN_GAME, INPUT_ON},
      {SCREEN_MAIN_MENU, SCREEN_GAME, INPUT_ON},  // the screen before it
      {SCREEN_REGISTER, SCREEN_LOGIN, INPUT_KEPT},
      {SCREEN_SETUP_MENU, SCREEN_SETUP_MENU, INPUT_KEPT},  // no leave routine: nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    calls.clear();
    for (int before : {0, 1}) {
      set_current_screen(c.id);
      game_input_enabled = before;
      screen_leave(c.id);
      EXPECT_EQ(current_screen(), c.to);
      EXPECT_EQ(game_input_enabled, c.input == INPUT_KEPT ? before : c.input);
    }
    EXPECT_EQ(recorded(), "");
  }
  screen_leave(-1);
  screen_leave(SCREEN_COUNT);
  chat_redraw_pending = 0;
}

// A window size changed in the options becomes a video-mode change when the
// options window closes, once.
TEST_F(ScreensTest, LeavingTheOptionsAsksForTheNewVideoModeOnlyWhenOneIsPending) {
  set_option(OPTION_WIDTH, 1024);
  set_option(OPTION_HEIGHT, 640);
  set_current_screen(SCREEN_OPTIONS);
  game_input_enabled = 0;
  screen_leave(SCREEN_OPTIONS);
  EXPECT_EQ(game_input_enabled, 1);
  EXPECT_EQ(recorded(), "");
  calls.clear();
  setup_reload_count = 2;
  set_current_screen(SCREEN_OPTIONS);
  game_input_enabled = 0;
  screen_leave(SCREEN_OPTIONS);
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  EXPECT_EQ(game_input_enabled, 1);
  EXPECT_EQ(setup_reload_count, 0);
  EXPECT_EQ(recorded(), "video 1024x640");
  chat_redraw_pending = 0;
}

TEST_F(ScreensTest, ActionScreensComeBackToTheGame) {
  // The fight school's lessons and the challenge start from the default camera.
  for (int id : {SCREEN_TUTORIAL_LESSON, SCREEN_BASIC_TRAINING, SCREEN_ADVANCED_MOVES, SCREEN_CHALLENGE}) {
    SCOPED_TRACE(id);
    script_set_camera_mode(3);
    set_current_screen(SCREEN_FIGHT_SCHOOL_MENU);
    game_input_enabled = 0;
    calls.clear();
    EXPECT_TRUE(open_screen(id));
    EXPECT_EQ(camera_mode(), 0);
    EXPECT_EQ(current_screen(), SCREEN_GAME);
    EXPECT_EQ(game_input_enabled, 1);
    EXPECT_EQ(recorded(), "");
  }
  set_current_screen(SCREEN_MAIN_MENU);
  calls.clear();
  EXPECT_TRUE(open_screen(SCREEN_QUIT));
  EXPECT_EQ(recorded(), "quit");
  calls.clear();
  game_input_enabled = 1;
  EXPECT_TRUE(open_screen(SCREEN_INPUT_OFF));
  EXPECT_EQ(game_input_enabled, 0);
  EXPECT_EQ(recorded(), "");
}

TEST_F(ScreensTest, ReturningSubmittingAndClosingEndOnTheGameWithInputOn) {
  set_current_screen(SCREEN_CHAT_INPUT);
  game_input_enabled = 0;
  submit_chat_input();
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  EXPECT_EQ(game_input_enabled, 1);
  set_current_screen(SCREEN_SAVE_REPLAY);
  game_input_enabled = 0;
  return_to_game();
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  EXPECT_EQ(game_input_enabled, 1);
  set_current_screen(SCREEN_CHAT_INPUT);
  game_input_enabled = 0;
  close_screen(SCREEN_CHAT_INPUT);
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  EXPECT_EQ(game_input_enabled, 1);
  EXPECT_EQ(recorded(), "");
  // The shortcuts' enter handlers leave the screen as it is.
  set_current_screen(SCREEN_GAME);
  screen_enter_flame_forge();
  screen_enter_sounds();
  EXPECT_EQ(current_screen(), SCREEN_GAME);
  chat_redraw_pending = 0;
}

TEST_F(ScreensTest, TheTextFocusFlagIsWhatTheFieldsSet) {
  EXPECT_EQ(has_text_focus(), 0);
  set_text_focus(1);
  EXPECT_EQ(has_text_focus(), 1);
  set_text_focus(7);
  EXPECT_EQ(has_text_focus(), 1);
  set_text_focus(0);
  EXPECT_EQ(has_text_focus(), 0);
}

// Closing a tab's button clears the chat store's record of it; tab 0 is selected
// while any button still shows, none when the last one went.
TEST_F(ScreensTest, ClosingAChatTabClearsItsRecordAndSelectsTabZeroWhileAnyShows) {
  chat_init();
  ASSERT_EQ(open_chat_tab("main"), 0);
  ASSERT_EQ(open_chat_tab("ziz"), 1);
  chat_set_tab_player(1, 7);
  chat_set_tab_state(1, 2);
  chat_set_tab_name(1, "ziz");
  chat_select_tab(1);
  select_chat_tab_widget(1);
  close_chat_tab(1);
  EXPECT_EQ(chat_tabs.tabs[1].player_id, -1);
  EXPECT_EQ(chat_tab_state(1), 0);
  EXPECT_STREQ(chat_tab_name(1), "");
  EXPECT_EQ(chat_current_tab(), 0);
  EXPECT_EQ(selected_chat_tab_widget(), 0);
  EXPECT_EQ(chat_tab_button_count(), 1);
  chat_select_tab(3);
  select_chat_tab_widget(5);
  chat_set_tab_name(0, "main");
  close_chat_tab(0);
  EXPECT_EQ(chat_tabs.tabs[0].player_id, -1);
  EXPECT_STREQ(chat_tab_name(0), "");
  EXPECT_EQ(chat_current_tab(), 3) << "no button left: nothing is selected";
  EXPECT_EQ(selected_chat_tab_widget(), 5);
  EXPECT_EQ(chat_tab_button_count(), 0);
  chat_set_tab_name(3, "kelm");
  close_chat_tab(-1);
  close_chat_tab(CHAT_TAB_BUTTONS);
  EXPECT_STREQ(chat_tab_name(3), "kelm");
  EXPECT_EQ(chat_current_tab(), 3);
  select_chat_tab_widget(0);
  chat_init();
}

}  // namespace
