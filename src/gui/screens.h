// The screen state machine: the one screen table, opening, entering, closing and
// leaving screens, the Escape step back, the text-focus flag and the bridge through
// which code outside the GUI reaches the chat tab buttons.
//
// A screen id doubles as the display id of its window. Entering a screen runs its
// enter handler, which mostly toggles its display; a window closes its screen
// through the screen's leave routine (screen_leave). The open screen itself,
// current_screen, is the scene's (scene/screens.h), which the screens set. Without a
// running GUI manager (gui_manager() null) the screens still change; only the
// displays are not touched.
#pragma once

#include <array>
#include <initializer_list>

#include "gui/windows/display_window.h"
#include "scene/screens.h"
#include "script/chat/chat.h"

namespace gcn {
class Container;
}

// ---- a screen's window ----
// Beside the scene's part of a screen's row (ScreenRow) the GUI keeps its own: the
// maker of the screen's window, which the GUI manager calls at every build, and how
// toggling the display behaves. The scene never learns of windows.

// Makes a screen's window over the GUI's top container, closed.
using WindowMaker = DisplayWindow *(*)(gcn::Container *top);
template <class W>
DisplayWindow *make_window(gcn::Container *top) {
  return new W(top);
}

// What toggling a screen's display does (GuiManager::toggleDisplay).
enum class Toggle : unsigned char {
  NOTHING,     // no window: toggling does nothing
  OPEN_CLOSE,  // a closed window opens, its close-first displays closed before; an
               // open one closes
  OPEN_CLOSE_INPUT,  // as OPEN_CLOSE; closing turns the game's input back on
  OPEN_CLOSE_CHAT_PLACE,  // as OPEN_CLOSE_INPUT, the window taking the chat strip's
                          // place: the strip closes once the window is open and
                          // opens again after it closes
  OPEN_CLOSE_TABBING,  // as OPEN_CLOSE, tabbing on before opening, off after closing
  SHOW,   // tabbing off, then the window shown; toggling never hides it (the HUD)
  FOCUS,  // the chat strip: opens, or gives its field the keyboard when open; never
          // while the room browser, which has a chat line of its own, is open; not
          // hidden by id either (hideDisplay says there is no such display)
};

// The displays a toggled window closes before it opens, in this order; at most six:
// the list is made only at compile time (consteval), where a seventh stops the build
// instead of writing past the array.
struct CloseFirst {
  static constexpr int MOST = 6;
  int ids[MOST] = {};
  int count = 0;
  constexpr CloseFirst() = default;
  consteval CloseFirst(std::initializer_list<int> list) {
    for (int id : list) ids[count++] = id;
  }
  constexpr const int *begin() const { return ids; }
  constexpr const int *end() const { return ids + count; }
};

// The GUI's part of a screen's row.
struct ScreenWindow {
  WindowMaker make = nullptr;  // null: the screen has no window
  Toggle toggle = Toggle::NOTHING;
  // The displays toggling it open closes first, and the only ones it closes:
  // whatever else is open stays open under it (GuiManager::toggleDisplay).
  CloseFirst close_first = {};
};

// A screen's whole row: the scene's part and the GUI's beside it, in one line of
// the GUI's table so that a new window is its class and this row.
struct GuiScreenRow {
  ScreenRow screen;
  ScreenWindow window;
};

// The screen table, indexed by id: overlay, enter, leave, whether the world runs
// behind the screen, and next. This is the program's only list of the 39 screens:
// the type is the scene's (scene/screens.h) so that the scene reads overlay and
// world through its screen_row, install_gui registering this table there; the
// handlers are the GUI's. Only next changes at run time. It is the scene's part of
// the GUI's rows (screens.cpp), which hold each screen's window beside it
// (screen_window).
extern std::array<ScreenRow, SCREEN_COUNT> screen_table;
// The row of an id, null outside 0..38.
const ScreenRow *gui_screen_row(int id);
// The window part of an id's row, null outside 0..38.
const ScreenWindow *screen_window(int id);
// current_screen = id, the row's next = -1, then the enter handler. Ids outside
// 0..38 and the screens without an enter handler (27, 34) are refused: false,
// nothing changed.
bool open_screen(int id);
// As open_screen with the row's next = next (the start-up profile enters the
// login screen with next 16). arg is not used.
bool enter_screen(int id, int next, int arg = 0);
// Hides display id, then back to the game.
void close_screen(int id);
// Runs the screen's leave routine, the one its window's close button calls;
// nothing for an id without one.
void screen_leave(int id);
// Escape: with the mod editor open it closes; from the game and the menus the
// main menu opens, from the options and utilities the setup menu, from the
// register window the login window, from the create-room window the room
// browser; any other screen closes its display and returns to the game.
void screen_back();
// The HUD shown, game input on, current_screen = 0 (after a video-mode change on
// the game screen).
void return_to_game();
// Enter in the chat line: the line is submitted, current_screen = 0, game input on.
void submit_chat_input();
// The enter handlers of the flame forge (32) and the sounds (8); the key handler
// calls them for its shortcuts without changing current_screen.
void screen_enter_flame_forge();
void screen_enter_sounds();

// The text-focus flag: 1 while a focus-listening text field of the GUI has the
// keyboard; the game's key handler then ignores every key but Escape and Alt+M
// over the Mod Maker's screen, which close the editor.
void set_text_focus(int on);
int has_text_focus();

// ---- chat input and tab buttons ----
// The tab buttons' record is the chat store's (script/chat/chat.h, included here);
// the chat strip (gui/windows/chat_input.h) shows it.

void set_chat_input_text(const char *text);
