// The GUI's entry points for the application: the manager's life cycle and frame,
// the chat strip's focus, the text-focus flag, the screens and the chat tab
// buttons. The manager itself is gui/gui_manager.h; the windows that are not built
// yet are shells (gui/windows/), and the screens still draw the scene's notice
// instead of a window.
#pragma once

#include "gui/windows/chat_input.h"
#include "scene/screens.h"

union SDL_Event;

class GuiManager;

// Creates the GUI manager and builds everything it owns for the live "width" and
// "height" (needs the window's GL context); destroyGui deletes it all and the
// manager (null: nothing).
GuiManager *createGui();
void destroyGui(GuiManager *gui);
// Queues the event for the next guiFrame (null manager: dropped).
void pushGuiEvent(GuiManager *gui, const SDL_Event *event);
// Per drawn frame, after the scene: the refreshes of the open screen, the logic
// step (keys, mouse, then text) and, unless minimised, the drawing.
void guiFrame(GuiManager *gui);

// Whether the chat input line has the keyboard; the chat strip is a shell that is
// never focused, so false (and for null).
bool isChatInputFocused(GuiManager *gui);
// Takes the keyboard from the chat input line (a click in the scene).
void unfocusChatInput(GuiManager *gui, int key);
// True while a GUI text field has the keyboard; the game's key handler then
// ignores every key.
bool has_text_focus();
void gui_set_text_focus(bool focused);

// After a new game of a room the player has just created, sends the room's
// settings lines (password, client limit, belt range, description) that the
// room window holds. No window holds any yet: nothing is sent.
void sendCreatedRoomSettings(GuiManager *gui);

// ---- screens ----
// The ids and the screen table: scene/screens.h.

// Whether the screen has a window of its own. None has until the GUI builds them:
// the keys then close a windowless screen with the key that opened it, and the
// screens the keys open draw a notice saying so instead of a window.
bool screen_has_window(int id);

// Opening or entering a screen makes its id the open one (ids outside 0..38 are
// ignored); closing the open screen, returning to the game and going back all
// return to 0. The id goes to screen_id_sink when one is installed.
int gui_open_screen_id();
extern void (*screen_id_sink)(int id);
void open_screen(int id);
void enter_screen(int id, int next, int arg);
void close_screen(int id);
void return_to_game();
void screen_back();
void screen_enter_flame_forge();
void screen_enter_sounds();

// ---- chat input and tab buttons ----
// The buttons are the chat strip's (gui/windows/chat_input.h): the same with or
// without a GUI, and kept across a rebuild.

void submit_chat_input();
void set_chat_input_text(const char *text);
// The caption of a tab's button (cut to 255 characters; a null text empties it).
// Without buttons the caption is only kept: chat_tab_caption gives the last one of
// the tab, "" for a tab outside 0..7.
void set_chat_tab_caption(int tab, const char *text);
const char *chat_tab_caption(int tab);
// Shows the first hidden tab button and returns its index, or -1 when all 8 show.
int open_chat_tab(const char *name);
// The unread mark of a tab (0..7; others are ignored and read 0), kept until the
// tab's button is closed or the mark cleared.
void mark_chat_tab_unread(int tab);
int chat_tab_unread(int tab);
void clear_chat_tab_unread(int tab);
// Hides the tab's button; a tab outside 0..7 is ignored.
void close_chat_tab(int tab);
