// The command list window over a real GUI manager in a window (Xvfb): the room
// command table, the sorted and filtered list of room and console commands, typing
// a prefix, choosing rows, the parameter field's hint, and Execute running a line
// through the console and closing screen 37.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/actionevent.hpp>
#include <guichan/widgets/container.hpp>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../app/window_test_env.h"
#include "app/window.h"
#include "gui/windows/file_browser.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "gui/windows/command_list.h"
#include "gui_events.h"
#include "options/options.h"
#include "render/facade.h"
#include "scene/camera.h"
#include "scene/screens.h"
#include "script/console/console.h"
#include "app/chat_lines.h"
#include "script/console/history.h"
#include "support/chat_watch.h"
#include "support/hook_tables.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_command_list {

namespace {

// Drives the real command list window by queued SDL events and direct action events, and judges it
// by its widgets, the current screen and what reached the chat. The fixture opens a GL window,
// hooks the chat into a file-wide list, then builds a GUI manager and installs it as the game's
// own. Tests on the fixture open the screen first, since clicks need the window in the widget tree
// and its position is read at the moment of the click. The name table, the list model and the
// prefix filter are tested without a window. The manager and the chat lines sit at file scope
// because the chat watcher is a lambda without captures.
GuiManager *test_gui;
std::vector<std::string> said;

// What reached the chat store, each message whole.
const std::vector<std::string> &chat_said() { return said; }

class CommandListTest : public WindowTest {
 protected:
  // Order matters: the hook tables are kept before the chat watcher goes in, so TearDown can
  // restore them, and the collected lines are cleared after the screen is set, so a test starts
  // with none. The GUI manager comes after the GL window.
  void SetUp() override {
    WindowTest::SetUp();
    open_gl_window(800, 600);
    // A fatal assertion inside open_gl_window returns from that function alone, so SetUp has to
    // look for the failure itself before it builds a GUI on a window that did not open.
    if (HasFatalFailure()) return;
    kept_.keep(chat_events, net_events, file_notice_hook);
    watch_chat([](const char *text, int) { said.emplace_back(text); });
    set_current_screen(SCREEN_GAME);
    said.clear();
    chat_init();
    history_clear();
    test_gui = createGui();
    ASSERT_NE(test_gui, nullptr);
    set_gui_manager(test_gui);
  }
  // Undoes SetUp backwards: the GUI goes while the GL window still exists, and the hooks are
  // restored before the window closes.
  void TearDown() override {
    set_current_screen(SCREEN_GAME);
    game_input_enabled = 1;
    destroyGui(test_gui);
    test_gui = nullptr;
    history_clear();
    chat_init();
    kept_.restore();
    close_gl_window();
    WindowTest::TearDown();
  }

  CommandList *window() { return test_gui->windowAs<CommandList>(SCREEN_COMMAND_LIST); }
  // Reads the names through the model in row order, so a comparison checks the filter and the
  // sorting together.
  std::vector<std::string> shown() {
    std::vector<std::string> names;
    CommandListModel &m = window()->model();
    for (int i = 0; i < m.getNumberOfElements(); i++) names.push_back(m.getElementAt(i));
    return names;
  }
  // One GUI frame over the queued events.
  void run(const std::vector<SDL_Event> &events) {
    // The events are queued before the one frame runs, so a press and its release passed together
    // are handled in the same frame.
    for (const SDL_Event &e : events) pushGuiEvent(test_gui, &e);
    guiFrame(test_gui);
  }
  // Text typed into the focused field, then the release of a key.
  void type(const std::string &text) {
    // Two frames, so the text is already in the field when the key release is handled. The
    // released key is SDLK_a whatever was typed.
    run({text_event(text)});
    run({key_event(SDL_KEYUP, SDLK_a)});
  }
  // The offsets count from the widget's top left corner. Its absolute position is looked up at the
  // call, so the click follows a widget that has moved. The pointer is moved there before the
  // button goes down.
  void press_at(const gcn::Widget &w, int dx, int dy) {
    int x = 0, y = 0;
    w.getAbsolutePosition(x, y);
    run({motion_event(x + dx, y + dy), button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x + dx, y + dy),
         button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x + dx, y + dy)});
  }

  HookTables kept_;
};

TEST(RoomCommands, TheTableHoldsTheServersCommandsInOrder) {
  const std::vector<std::string> expected = {
      "setowner", "owner", "bets", "earnings", "bet", "maxrake", "minbet", "betframes", "autobet",
      "cancelbets", "status", "hotseat", "fuke", "ban", "specall", "permspec", "muteall", "unmuteall",
      "mute", "duel", "hush", "scramble", "nudgeup", "nudgedown", "nudge", "fspec", "fenter",
      "fknock", "lockdown", "knockout", "pause", "unpause", "enterfee", "afkpenalty",
      "knockoutinterval", "knockoutprize", "tourneystats", "tourneystatus", "decapprize",
      "dismemberprize", "house", "op", "deop", "passwd", "whowas", "rules", "broadcast", "stats",
      "minbelt", "maxbelt", "queuejump", "maxclients", "motd", "desc", "ranking", "vip", "nameopener"};
  std::vector<std::string> table;
  // The table ends at a row whose name is null, and the walk relies on that row being there.
  for (const RoomCommand *row = room_command_table; row->name; row++) table.emplace_back(row->name);
  EXPECT_EQ(table, expected);
}

// Both kinds in one list sorted ignoring case; the console's chat command and its
// web verbs never; the filter keeps a case-insensitive prefix.
TEST(RoomCommands, TheModelListsBothKindsSortedAndFiltersByPrefix) {
  CommandListModel model;
  // The three names taken off are "chat", "GET" and "POST", checked below by name.
  const int console_names = CONSOLE_COMMAND_COUNT - 3;
  ASSERT_EQ(model.getNumberOfElements(), ROOM_COMMAND_COUNT + console_names);
  std::vector<std::string> all;
  for (int i = 0; i < model.getNumberOfElements(); i++) all.push_back(model.getElementAt(i));
  // Equal neighbours pass, so a name that both kinds share would not count as unsorted.
  for (size_t i = 1; i < all.size(); i++) EXPECT_LE(strcasecmp(all[i - 1].c_str(), all[i].c_str()), 0) << all[i];
  auto listed = [&](const char *name) { return std::find(all.begin(), all.end(), name) != all.end(); };
  EXPECT_TRUE(listed("realtimeghost"));
  EXPECT_TRUE(listed("nameopener"));
  for (const char *never : {"chat", "GET", "POST"}) EXPECT_FALSE(listed(never)) << never;
  EXPECT_FALSE(listed("ec"));  // an alias
  // An index on either side of the list gives an empty string.
  EXPECT_EQ(model.getElementAt(-1), "");
  EXPECT_EQ(model.getElementAt(model.getNumberOfElements()), "");

  const struct {
    std::string prefix;
    std::vector<std::string> names;
  } cases[] = {
      {"unm", {"unmuteall"}},
      {"NUD", {"nudge", "nudgedown", "nudgeup"}},
      {"ob", {"obj"}},
      {"ST", {"stats", "status"}},
      {"G", {}},
      {"zz", {}},
      {std::string(100, 'n'), {}},
  };
  // The filters run one after another on the same model, so each must start from the full list:
  // "NUD" finds three names although "unm" had just left one. "G" finds none, so the web verb GET
  // does not come back through its own prefix.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.prefix);
    model.setFilter(c.prefix);
    std::vector<std::string> names;
    for (int i = 0; i < model.getNumberOfElements(); i++) names.push_back(model.getElementAt(i));
    EXPECT_EQ(names, c.names);
  }
  model.setFilter("");
  EXPECT_EQ(model.getNumberOfElements(), ROOM_COMMAND_COUNT + console_names);
}

// More names than slots: the first 512 kept, never written past.
TEST(RoomCommands, AFilterKeepsAtMostItsSlots) {
  std::vector<std::string> storage;
  for (int i = 0; i < 600; i++) storage.push_back("k" + std::to_string(i));
  std::vector<const char *> names;
  for (const std::string &s : storage) names.push_back(s.c_str());
  const std::string long_name(100, 'k');
  const std::vector<const char *> second = {long_name.c_str()};
  // The array has exactly as many slots as the filter is told of, so one write too many would
  // leave its memory.
  std::vector<char[COMMAND_NAME_SIZE]> items(COMMAND_LIST_SLOTS);
  CommandNameCounts counts = filter_command_names(names, second, "K", items.data(), COMMAND_LIST_SLOTS);
  // All 600 names match "K" without regard to case and fill the slots, so nothing is left for the
  // second list.
  EXPECT_EQ(counts.first, COMMAND_LIST_SLOTS);
  EXPECT_EQ(counts.second, 0);
  // With no first names the second list starts at slot 0. Its 100 characters are cut to 63,
  // leaving room for the terminating zero.
  counts = filter_command_names({}, second, "kk", items.data(), COMMAND_LIST_SLOTS);
  EXPECT_EQ(counts.second, 1);
  EXPECT_EQ(std::string(items[0]), std::string(63, 'k'));
}

TEST_F(CommandListTest, OpenedAsScreen37ItIsLaidOutAtItsPlace) {
  // The window object exists as soon as the manager does, and stays closed until its screen is
  // opened.
  ASSERT_NE(window(), nullptr);
  EXPECT_FALSE(window()->isOpen());
  EXPECT_TRUE(open_screen(SCREEN_COMMAND_LIST));
  EXPECT_EQ(current_screen(), SCREEN_COMMAND_LIST);
  ASSERT_TRUE(window()->isOpen());
  gcn::Window &w = window()->window();
  EXPECT_EQ(w.getParent(), test_gui->getTop());
  EXPECT_EQ(w.getCaption(), "Command List (Ctrl+Q)");
  EXPECT_EQ(w.getX(), 100);
  EXPECT_EQ(w.getY(), 50);
  // Row 0 is selected, then setting the model again clears the selection.
  EXPECT_EQ(window()->listBox().getSelected(), -1);
  const gcn::Button &execute = window()->executeButton();
  // Every widget moved WINDOW_MARGIN in from the window's left border, its frame
  // included.
  EXPECT_EQ(execute.getX(), WINDOW_MARGIN + 1);
  EXPECT_EQ(execute.getY(), 400 + execute.getHeight());
  // The command field sits directly on top of the Execute button, its lower edge on the button's
  // upper one.
  EXPECT_EQ(window()->commandField().getY(), execute.getY() - window()->commandField().getHeight());
  EXPECT_EQ(window()->paramField().getX(), 150 + WINDOW_MARGIN + 1);
  EXPECT_EQ(window()->commandField().getText(), "");
  // The hint is ordinary text in the field, which is why a click has to clear it.
  EXPECT_EQ(window()->paramField().getText(), "Parameters Here");
  guiFrame(test_gui);  // drawn once, under the sanitizers
}

TEST_F(CommandListTest, TypingFiltersAndExecuteRunsTheLineAndCloses) {
  ASSERT_TRUE(open_screen(SCREEN_COMMAND_LIST));
  guiFrame(test_gui);
  press_at(window()->commandField(), 5, 3);
  ASSERT_TRUE(window()->commandField().isFocused());
  type("unm");
  EXPECT_EQ(shown(), std::vector<std::string>{"unmuteall"});
  // Three presses take "unm" away letter by letter; without them the next text would make
  // "unmNUD", which matches nothing.
  run({key_event(SDL_KEYDOWN, SDLK_BACKSPACE), key_event(SDL_KEYUP, SDLK_BACKSPACE)});
  run({key_event(SDL_KEYDOWN, SDLK_BACKSPACE), key_event(SDL_KEYUP, SDLK_BACKSPACE)});
  run({key_event(SDL_KEYDOWN, SDLK_BACKSPACE), key_event(SDL_KEYUP, SDLK_BACKSPACE)});
  type("NUD");
  EXPECT_EQ(shown(), (std::vector<std::string>{"nudge", "nudgedown", "nudgeup"}));
  // A row chosen: its name in the field.
  const int row_height = static_cast<int>(window()->listBox().getRowHeight());
  // One and a half rows down is the middle of the second row: with rows 14 high, y is 21 and falls
  // in row 1, "nudgedown".
  press_at(window()->listBox(), 5, row_height + row_height / 2);
  EXPECT_EQ(window()->listBox().getSelected(), 1);
  EXPECT_EQ(window()->commandField().getText(), "nudgedown");

  // An empty command runs nothing and keeps the window.
  history_add("kelm was here");
  window()->action(gcn::ActionEvent(nullptr, "Reset"));
  EXPECT_EQ(window()->commandField().getText(), "");
  press_at(window()->executeButton(), 5, 5);
  EXPECT_TRUE(window()->isOpen());
  EXPECT_EQ(current_screen(), SCREEN_COMMAND_LIST);
  // The history line added above would show up here if the empty command had run anything.
  EXPECT_TRUE(chat_said().empty());

  // Setting the text skips the typing, since Execute reads the field itself. The chat then holds
  // just the line added before, not the "history" command being run.
  window()->commandField().setText("history");
  press_at(window()->executeButton(), 5, 5);
  EXPECT_EQ(chat_said(), std::vector<std::string>{"kelm was here"});
  EXPECT_FALSE(window()->isOpen());
  EXPECT_EQ(current_screen(), SCREEN_GAME);
}

TEST_F(CommandListTest, ANewRowResetsTheParametersAndTheHintGivesWayToTyping) {
  ASSERT_TRUE(open_screen(SCREEN_COMMAND_LIST));
  CommandList *w = window();
  w->listBox().setSelected(0);
  // Selecting a row in code is followed by the action by hand, as the window reacts to the event.
  w->action(gcn::ActionEvent(&w->listBox(), "commandList"));
  EXPECT_EQ(w->commandField().getText(), w->model().getElementAt(0));
  w->paramField().setText("kelm 3");
  w->action(gcn::ActionEvent(&w->listBox(), "commandList"));
  EXPECT_EQ(w->paramField().getText(), "kelm 3");  // the same row again
  w->listBox().setSelected(4);
  w->action(gcn::ActionEvent(&w->listBox(), "commandList"));
  EXPECT_EQ(w->commandField().getText(), w->model().getElementAt(4));
  EXPECT_EQ(w->paramField().getText(), "Parameters Here");
  // The wheel takes the selected name.
  w->commandField().setText("");
  gcn::MouseEvent wheel(&w->listBox(), false, false, false, false, gcn::MouseEvent::WHEEL_MOVED_DOWN, 0, 0, 0, 0);
  // The handler is called directly and the selection stays at row 4, so the emptied field gets
  // that row's name back.
  w->mouseWheelMovedDown(wheel);
  EXPECT_EQ(w->commandField().getText(), w->model().getElementAt(4));

  guiFrame(test_gui);
  press_at(w->paramField(), 5, 3);
  EXPECT_TRUE(w->paramField().isFocused());
  EXPECT_EQ(w->paramField().getText(), "");
  type("ziz");
  press_at(w->commandField(), 5, 3);
  // The second click finds "ziz" instead of the hint, so the text stays.
  press_at(w->paramField(), 5, 3);
  EXPECT_EQ(w->paramField().getText(), "ziz");
  w->action(gcn::ActionEvent(nullptr, "Close"));
  EXPECT_FALSE(w->isOpen());
  EXPECT_EQ(current_screen(), SCREEN_GAME);
}

// Typed parameters follow the command after a blank.
TEST_F(CommandListTest, ExecuteGivesTheCommandItsParameters) {
  ASSERT_TRUE(open_screen(SCREEN_COMMAND_LIST));
  window()->commandField().setText("exec");
  window()->paramField().setText("ziz.kms");
  window()->action(gcn::ActionEvent(nullptr, "Execute"));
  // The message names the file, so the parameter arrived whole. The window closes although the
  // command failed.
  EXPECT_EQ(chat_said(), std::vector<std::string>{"Unable to open ziz.kms"});
  EXPECT_FALSE(window()->isOpen());
}

}  // namespace

}  // namespace test_command_list
