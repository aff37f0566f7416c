// The chat strip without a window: Tab completion over the console's and the room's
// commands, the rule keys, the options, the mod files and the room's people; the
// tab row (opening, closing, captions, unread marks, layout); the history keys and
// a one-line paste. The widget library's logic needs no graphics; lines pasted in
// several pieces and the strip's pixels are tested in the real main loop
// (tests/app/test_chat_strip_main_loop.cpp).
#include <gtest/gtest.h>
#include <guichan/actionevent.hpp>

#include <string>
#include <vector>

#include "gui/screens.h"
#include "gui/windows/chat_input.h"
#include "gui_events.h"
#include "net/user_list.h"
#include "options/options.h"
#include "script/console/history.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "support/chat_watch.h"
#include "support/hook_tables.h"
#include "support/match_env.h"

namespace {

std::vector<std::string> chat;

class ChatInputTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    kept_.keep(chat_events);
    install_chat_strip();
    watch_chat([](const char *text, int type) {
      chat.push_back(std::to_string(type) + " " + text);
    });
    saved_width_ = option_value(OPTION_WIDTH);
    saved_height_ = option_value(OPTION_HEIGHT);
    set_option(OPTION_WIDTH, 400);
    set_option(OPTION_HEIGHT, 300);
    saved_users_ = global_objects[SLOT_TAB_USERS];
    global_objects[SLOT_TAB_USERS] = users_;
    chat.clear();
    chat_init();
    for (int i = 0; i < CHAT_TAB_BUTTONS; i++) hide_chat_tab(i);
    open_chat_tab("game");
    select_chat_tab_widget(0);
    history_clear();
    clear_bouts();
    get_local_state()->num_bouts = 0;
    get_local_state()->num_spectators = 0;
    strip_ = std::make_unique<ChatInput>(&gui_.top);
    strip_->open();
  }
  void TearDown() override {
    strip_.reset();
    chat_init();
    for (int i = 0; i < CHAT_TAB_BUTTONS; i++) hide_chat_tab(i);
    set_main_chat_tab_caption("game");
    select_chat_tab_widget(0);
    history_clear();
    clear_bouts();
    get_local_state()->num_bouts = 0;
    get_local_state()->num_spectators = 0;
    global_objects[SLOT_TAB_USERS] = saved_users_;
    set_option(OPTION_WIDTH, saved_width_);
    set_option(OPTION_HEIGHT, saved_height_);
    kept_.restore();
    MatchTest::TearDown();
  }

  void fighters(const std::vector<std::string> &names) {
    for (size_t i = 0; i < names.size(); i++) {
      snprintf(get_bout(static_cast<int>(i))->name, sizeof get_bout(0)->name, "%s", names[i].c_str());
    }
    get_local_state()->num_bouts = static_cast<int>(names.size());
  }
  void spectators(const std::vector<std::string> &names) {
    for (size_t i = 0; i < names.size(); i++) users_[0].set_name(static_cast<int>(i), names[i].c_str());
    get_local_state()->num_spectators = static_cast<int>(names.size());
  }
  // Types the text with the caret at caret (-1: the end), then presses Tab.
  void tab_at(const std::string &text, int caret) {
    strip_->setInputText(text.c_str());
    if (caret >= 0) strip_->field().setCaretPosition(static_cast<unsigned>(caret));
    gui_.run({key_event(SDL_KEYDOWN, SDLK_TAB), key_event(SDL_KEYUP, SDLK_TAB)});
  }
  void press(SDL_Keycode key) { gui_.run({key_event(SDL_KEYDOWN, key), key_event(SDL_KEYUP, key)}); }

  TestGui gui_;
  std::unique_ptr<ChatInput> strip_;
  UserList users_[TAB_USER_LISTS];
  HookTables kept_;
  void *saved_users_ = nullptr;
  int saved_width_ = 0;
  int saved_height_ = 0;
};

// ---- completion ----

TEST_F(ChatInputTest, TabCompletesTheWordBeforeTheCaretFromItsList) {
  fighters({"[ab]kolm"});
  spectators({"ziz"});
  ASSERT_TRUE(dir_.write_file("data/mod/kelm.tbm", "x"));
  ASSERT_TRUE(dir_.write_file("data/mod/kelmko.tbm", "x"));
  ASSERT_TRUE(dir_.write_file("data/mod/divir.tbm", "x"));
  const std::string long_line = std::string(247, 'a') + " ko";
  const struct {
    std::string text;
    int caret;
    std::string field;  // the field afterwards
    int caret_after;
    std::string chat;  // the listing printed, "" for none
  } cases[] = {
      // Command names, console table then room table; "chat" is never offered.
      {"/ch", -1, "/chatlines ", 11, ""},
      {"/CHAT", -1, "/chatlines ", 11, ""},
      {"/lob", -1, "/lobby ", 7, ""},
      {"/lob x", 4, "/lobby  x", 7, ""},
      {"/nudge", -1, "/nudge", 6, "4 3 nudgeup nudgedown nudge "},
      {"/unm", -1, "/unmuteall ", 11, ""},
      // Rule keys after "set", options after "opt", mod files after "lm".
      {"/set dq", -1, "/set dq", 7, "4 2 dqtimeout dqflag "},
      {"/set dqt", -1, "/set dqtimeout ", 15, ""},
      {"/opt hairq", -1, "/opt hairquality ", 17, ""},
      {"/opt hai", -1, "/opt hai", 8, "4 2 hair hairquality "},
      {"/lm kelmk", -1, "/lm kelmko.tbm ", 15, ""},
      {"/loadmod div", -1, "/loadmod divir.tbm ", 19, ""},
      {"/set mod div", -1, "/set mod divir.tbm ", 19, ""},
      // A rule list without a match falls back to the room's names.
      {"/set ko", -1, "/set kolm", 9, ""},
      // Room names without their clan tag: in a line the tail stays, at its start
      // the name is addressed and the tail goes.
      {"hi ko there", 5, "hi kolm there", 7, ""},
      {"ko", -1, "kolm: ", 6, ""},
      {"KO there", 2, "kolm: ", 6, ""},
      {"zi", -1, "ziz: ", 5, ""},
      {"/ko", -1, "/kolm: ", 7, ""},
      {"/help ", -1, "/help ", 6, "4 2kolm ziz "},
      // Nothing for an empty line, one over 250 bytes or a word nobody has.
      {"", -1, "", 0, ""},
      {long_line + "x", 247 + 3, long_line + "x", 250, ""},
      {long_line, -1, std::string(247, 'a') + " kolm", 252, ""},
      {"qq", -1, "qq", 2, ""},
      {"/zzz", -1, "/zzz", 4, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    chat.clear();
    tab_at(c.text, c.caret);
    EXPECT_EQ(strip_->field().getText(), c.field);
    EXPECT_EQ(strip_->field().getCaretPosition(), static_cast<unsigned>(c.caret_after));
    EXPECT_EQ(chat.empty() ? "" : chat[0], c.chat);
    EXPECT_LE(chat.size(), 1u);
  }
  // Every mod file for an empty word, in the directory's order.
  chat.clear();
  tab_at("/lm ", -1);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].rfind("4 3 ", 0), 0u) << chat[0];
  for (const char *name : {" kelm.tbm ", " kelmko.tbm ", " divir.tbm "}) {
    EXPECT_NE(chat[0].find(name), std::string::npos) << name;
  }
}

TEST_F(ChatInputTest, ModNamesWithoutAModFolderAndNamesWithoutARoom) {
  // No data/mod: the room's names instead; an empty room: nothing at all.
  spectators({"kelmko"});
  tab_at("/lm kel", -1);
  EXPECT_EQ(strip_->field().getText(), "/lm kelmko");
  get_local_state()->num_spectators = 0;
  tab_at("ke", -1);
  tab_at("/lm ke", -1);
  EXPECT_EQ(strip_->field().getText(), "/lm ke");
  EXPECT_TRUE(chat.empty());
}

// At most 32 room names are matched (the room can hold more); a listing stops at
// the last whole name within 255 characters.
TEST_F(ChatInputTest, ManyMatchingNamesAreListedUpTo32AndWholeNamesOnly) {
  std::vector<std::string> room;
  for (int i = 0; i < BOUT_LIST_SIZE; i++) room.push_back("[t]k" + std::to_string(i));
  fighters(room);
  spectators({"k32"});
  tab_at("k", -1);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].rfind("4 32k0 k1 k2 ", 0), 0u) << chat[0];
  EXPECT_NE(chat[0].find(" k31 "), std::string::npos);
  EXPECT_EQ(chat[0].find("k32"), std::string::npos);

  room.clear();
  for (int i = 0; i < 20; i++) room.push_back(std::string(20, static_cast<char>('a' + i % 2)) + std::to_string(i));
  fighters(room);
  get_local_state()->num_spectators = 0;
  chat.clear();
  tab_at("/help ", -1);
  ASSERT_EQ(chat.size(), 1u);
  const std::string listing = chat[0].substr(2);
  EXPECT_LE(listing.size(), 255u);
  EXPECT_GT(listing.size(), 255u - 24);
  EXPECT_EQ(listing.back(), ' ');
  // The last listed name is whole.
  const size_t last = listing.find_last_of(' ', listing.size() - 2);
  EXPECT_EQ(listing.size() - 2 - last, 22u) << listing;
}

// ---- tabs ----

TEST_F(ChatInputTest, TabsOpenUpToEightAndTheServerAndLobbyTabsCannotClose) {
  for (int i = 1; i < CHAT_TAB_BUTTONS; i++) EXPECT_EQ(open_chat_tab("kelm"), i);
  EXPECT_EQ(open_chat_tab("one too many"), -1);
  EXPECT_EQ(chat_tab_button_count(), 8);
  chat_set_tab_state(2, 1);
  chat_set_tab_state(3, 3);
  chat_set_tab_state(4, 2);
  strip_->layoutTabs();
  // Tab 0 and the game-server and lobby tabs have no close button.
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) {
    EXPECT_EQ(strip_->closeButton(i).isVisible(), i != 0 && i != 2 && i != 3) << i;
  }
  for (int tab : {2, 3, 4}) strip_->action(gcn::ActionEvent(nullptr, "close" + std::to_string(tab)));
  EXPECT_TRUE(chat_tab_shown(2));
  EXPECT_TRUE(chat_tab_shown(3));
  EXPECT_FALSE(chat_tab_shown(4));
  EXPECT_FALSE(strip_->tabButton(4).isVisible());
  // The freed place is taken first.
  EXPECT_EQ(open_chat_tab("ziz"), 4);

  // The row from x 2 with gaps of 2; each close button over its tab's right end.
  int x = 2;
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) {
    const gcn::Button &tab = strip_->tabButton(i);
    EXPECT_EQ(tab.getX(), x) << i;
    EXPECT_EQ(tab.getY(), 26) << i;
    if (strip_->closeButton(i).isVisible()) {
      EXPECT_EQ(strip_->closeButton(i).getX() + strip_->closeButton(i).getWidth(), x + tab.getWidth());
    }
    x += tab.getWidth() + 2;
  }
}

TEST_F(ChatInputTest, CaptionsAreCutTo32BytesAndBlanksLeaveRoomForTheCloseButton) {
  const std::string forty(40, 'k');
  const int tab = open_chat_tab(forty.c_str());
  ASSERT_EQ(tab, 1);
  EXPECT_EQ(strip_->tabButton(tab).getCaption(), std::string(32, 'k') + "    ");
  EXPECT_EQ(chat_tab_caption(tab), forty);
  set_chat_tab_caption(tab, "ziz");
  EXPECT_EQ(strip_->tabButton(tab).getCaption(), "ziz    ");
  // The main tab's caption goes on unchanged, and shows the tab.
  hide_chat_tab(0);
  set_main_chat_tab_caption("Lobby");
  EXPECT_TRUE(strip_->tabButton(0).isVisible());
  EXPECT_EQ(strip_->tabButton(0).getCaption(), "Lobby");
}

TEST_F(ChatInputTest, AnUnreadTabIsRedUntilSelected) {
  ASSERT_EQ(open_chat_tab("kelm"), 1);
  ASSERT_EQ(open_chat_tab("ziz"), 2);
  ASSERT_EQ(open_chat_tab("divir"), 3);
  mark_chat_tab_unread(3);
  EXPECT_EQ(strip_->tabButton(3).getFont(), &strip_->unreadFont());
  EXPECT_EQ(strip_->unreadFont().getColor(), gcn::Color(255, 0, 0, 255));
  EXPECT_EQ(strip_->tabButton(0).getBaseColor(), gcn::Color(150, 150, 150, 150));
  EXPECT_EQ(strip_->tabButton(3).getBaseColor(), gcn::Color(255, 255, 255, 50));
  strip_->action(gcn::ActionEvent(nullptr, "tab2"));
  EXPECT_EQ(strip_->tabButton(3).getFont(), &strip_->unreadFont());
  EXPECT_EQ(chat_current_tab(), 2);
  strip_->action(gcn::ActionEvent(nullptr, "tab3"));
  EXPECT_EQ(chat_current_tab(), 3);
  EXPECT_EQ(strip_->tabButton(3).getFont(), &strip_->tabFont());
  EXPECT_EQ(strip_->tabButton(3).getBaseColor(), gcn::Color(150, 150, 150, 150));
  EXPECT_EQ(strip_->tabButton(2).getBaseColor(), gcn::Color(255, 255, 255, 50));
  EXPECT_FALSE(chat_tab_unread(3));
  // Other ids are not the strip's.
  strip_->action(gcn::ActionEvent(nullptr, "chatinput"));
  strip_->action(gcn::ActionEvent(nullptr, "tab8"));
  EXPECT_EQ(chat_current_tab(), 3);
}

TEST_F(ChatInputTest, ClosingTheLastOtherTabSelectsTabZero) {
  ASSERT_EQ(open_chat_tab("kelm"), 1);
  strip_->action(gcn::ActionEvent(nullptr, "tab1"));
  EXPECT_EQ(selected_chat_tab_widget(), 1);
  EXPECT_EQ(chat_current_tab(), 1);
  strip_->action(gcn::ActionEvent(nullptr, "close1"));
  EXPECT_EQ(selected_chat_tab_widget(), 0);
  EXPECT_EQ(chat_current_tab(), 0);
  EXPECT_EQ(chat_tab_button_count(), 1);
  EXPECT_EQ(strip_->tabButton(0).getBaseColor(), gcn::Color(150, 150, 150, 150));
}

// ---- the field ----

TEST_F(ChatInputTest, TheStripOpensAtTheBottomWithItsFieldFocused) {
  EXPECT_TRUE(strip_->isOpen());
  EXPECT_EQ(strip_->container().getParent(), &gui_.top);
  EXPECT_EQ(strip_->container().getX(), 5);
  EXPECT_EQ(strip_->container().getY(), 300 - 80);
  EXPECT_EQ(strip_->container().getWidth(), 400 - 200);
  EXPECT_EQ(strip_->container().getHeight(), 56);
  EXPECT_EQ(strip_->field().getWidth(), 500);
  EXPECT_EQ(strip_->field().getActionEventId(), "chatinput");
  EXPECT_EQ(strip_->field().getBackgroundColor(), gcn::Color(255, 255, 255, 100));
  EXPECT_TRUE(strip_->isInputFocused());
  strip_->hideInput();
  EXPECT_FALSE(strip_->field().isVisible());
  EXPECT_FALSE(strip_->isInputFocused());
  strip_->focusInput();
  EXPECT_TRUE(strip_->isInputFocused());
  strip_->close();
  EXPECT_EQ(strip_->container().getParent(), nullptr);
  strip_->close();
  strip_->open();
  strip_->open();
  EXPECT_EQ(strip_->container().getParent(), &gui_.top);
}

TEST_F(ChatInputTest, UpAndDownWalkTheHistoryAndEnterAddsToIt) {
  // Offline, slash lines that no command takes are answered in the chat.
  strip_->setInputText("/kelm");
  strip_->submit();
  strip_->setInputText("/ziz");
  strip_->submit();
  EXPECT_FALSE(strip_->field().isVisible());
  EXPECT_EQ(strip_->field().getText(), "");
  EXPECT_EQ(chat, std::vector<std::string>(2, "4 Unknown command. Use /help for help."));
  strip_->focusInput();
  const struct {
    SDL_Keycode key;
    const char *shown;
    int index_after;
  } steps[] = {
      {SDLK_UP, "/ziz", 1},   {SDLK_UP, "/kelm", 2}, {SDLK_DOWN, "/kelm", 1},
      {SDLK_DOWN, "/ziz", 0}, {SDLK_DOWN, "/ziz", 0}, {SDLK_UP, "/ziz", 1},
  };
  for (const auto &s : steps) {
    press(s.key);
    EXPECT_EQ(strip_->field().getText(), s.shown);
    EXPECT_EQ(strip_->field().getCaretPosition(), strlen(s.shown));
    EXPECT_EQ(strip_->historyIndex(), s.index_after);
  }
  // Up stops at 1023, past the lines held.
  for (int i = 0; i < 1100; i++) press(SDLK_UP);
  EXPECT_EQ(strip_->historyIndex(), CHAT_HISTORY_LAST);
  EXPECT_EQ(strip_->field().getText(), "");
  strip_->submit();
  EXPECT_EQ(strip_->historyIndex(), 0);
}

// A paste that stays one line is inserted at the caret without removing anything;
// bad clipboard text never reads past the field.
TEST_F(ChatInputTest, AOneLinePasteIsInsertedAtTheCaret) {
  const struct {
    const char *field;
    int caret;
    std::string paste;
    std::string text_after;
    unsigned caret_after;
  } cases[] = {
      {"ab", 0, "word", "wordab", 4},
      {"ab", 2, "x", "abx", 3},
      {"kelm", 2, "", "kelm", 2},
      {"", 0, "ziz\n", "ziz", 3},
      {"", 0, "\r\n", "", 0},
      {"ab", 1, "\xff\xc3", "a\xff\xc3" "b", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.paste);
    strip_->setInputText(c.field);
    strip_->field().setCaretPosition(static_cast<unsigned>(c.caret));
    strip_->pasteText(c.paste.c_str());
    EXPECT_EQ(strip_->field().getText(), c.text_after);
    EXPECT_EQ(strip_->field().getCaretPosition(), c.caret_after);
  }
  strip_->pasteText(nullptr);
  EXPECT_EQ(strip_->field().getText(), "a\xff\xc3" "b");
  char entry[256];
  history_newest(entry, sizeof entry, 0);
  EXPECT_STREQ(entry, "");
}

}  // namespace
