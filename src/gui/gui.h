// The GUI, placeholder. The real subsystem (the Guichan windows and widgets, the
// HUD widgets, the chat input line, the screen state machine) replaces this file.
// Until then there is no window: every call does nothing, no text field ever has
// the keyboard unless a test gives it, and only the open screen's id and the chat
// tab buttons hold values.
#pragma once

#include "scene/screens.h"

union SDL_Event;

class GuiManager {};

// Creates the GUI manager and every window; destroyGui deletes it (null: nothing).
GuiManager *createGui();
void destroyGui(GuiManager *gui);
void pushGuiEvent(GuiManager *gui, const SDL_Event *event);
// Per frame: HUD widgets, GUI logic and drawing.
void guiFrame(GuiManager *gui);

// True while the chat input field or any GUI text field has the keyboard.
bool isChatInputFocused(GuiManager *gui);
void unfocusChatInput(GuiManager *gui, int key);
bool has_text_focus();
// Gives (true) or takes away the keyboard of a text field; without windows only
// tests do this. Both focus queries above answer it.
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

constexpr int CHAT_TAB_BUTTONS = 8;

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
