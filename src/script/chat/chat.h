// The chat and console message store: every player-facing message (server and lobby
// chat, whispers, console output, game notices, script output) goes into one of eight
// chat tabs, each a ring of the last 128 display lines, already wrapped to the chat
// width in the chat font, with a message type and a colour per line. The store holds
// and lays out lines; the chat drawing shows them, the GUI owns the tab buttons.
// Main thread only.
#pragma once

#include <cstdint>

#include "script/chat/chat_line.h"
#include "sim/message_types.h"

class ScrollList;

constexpr int CHAT_TABS = 8;
constexpr int CHAT_TAB_NAME_SIZE = 256;
constexpr int CHAT_MAX_VISIBLE_LINES = 18;
constexpr int CHAT_DEFAULT_VISIBLE_LINES = 5;
constexpr int CHAT_LINE_HEIGHT = 18;
constexpr int CHAT_BOTTOM_MARGIN = 80;  // the newest line sits this far above the window's bottom
constexpr int CHAT_COMPACT_LINES = 4;
constexpr int CHAT_FULL_MODE_LINES = 10;
// A word longer than this many characters is cut where it reaches the wrap width.
constexpr int CHAT_HARD_CUT_UNITS = 20;

// One display line (ChatLine), the ring size and the lines' x: script/chat/chat_line.h.

// One tab. Kind of tab in `state`: 0 free, 1 main (game server), 2 whisper, 3 lobby
// room, 4 added by the console.
struct ChatTab {
  int player_id;  // whisper partner; 0 at start, -1 after the GUI closes the tab
  int state;
  char name[CHAT_TAB_NAME_SIZE];
  int head;           // ring slot of the newest line; -1 while empty
  int first;          // ring slot of the oldest line (modulo 128)
  int count;          // lines held, 0..128
  int visible_lines;  // page size of the tab's scroll list (chat_tab_scroll_list), at most 18
};

// The store. The i-th oldest line of tab t is lines[t][(first + i) % 128].
struct ChatTabs {
  ChatTab tabs[CHAT_TABS];
  ChatLine lines[CHAT_TABS][CHAT_RING_LINES];
  int current_tab;   // the tab on screen; chat_print writes here
  int main_tab;      // the game server's tab
  int hovered_line;  // ring slot of the current tab's link line under the mouse; -1 none
  int wrap_width;    // pixel width lines are wrapped at (544 after start-up)
  int wrap_limit;    // wrapping happens only while this is above 0 (552 after start-up)
};

extern ChatTabs chat_tabs;

// ---- output (a null text does nothing; a tab outside 0..7 is ignored) ----
// Texts are copied; messages longer than 299 characters are cut there.

// Into the current tab; offered to the Lua console hook.
void chat_print(const char *text, int msgtype);
// skip_hook 1: not offered to the hook (the scripts' own output must not feed it).
void chat_print_ex(const char *text, int msgtype, int skip_hook);
void chat_print_tab(int tab, const char *text, int msgtype);
void chat_print_tab_ex(int tab, const char *text, int msgtype, int skip_hook);
void chat_print_w(const uint16_t *text, int msgtype);
void chat_print_w_ex(const uint16_t *text, int msgtype, int skip_hook);
void chat_print_tab_w(int tab, const uint16_t *text, int msgtype);
// A UTF-8 message, decoded to whole 16-bit characters, into chat_add_text_w.
void chat_add_text(int tab, const char *text, int msgtype, int skip_hook);
// The hook (unless skip_hook; a hook returning non-zero drops the message), wrapping
// at blanks by pixel width in the chat font, the lines, and the unread mark of a tab
// that is not on screen. An empty message adds no line and marks nothing. The text
// is read up to its terminator or 299 units, whichever comes first.
void chat_add_text_w(int tab, const uint16_t *text, int msgtype, int skip_hook);
// Appends one display line (at most 299 units of text), detecting a link, colouring
// it by type and keeping the tab's list on its view.
void chat_add_line(int tab, const uint16_t *text, int msgtype);

// ---- layout and tabs ----

// Empties the eight tabs and sets the wrap values from the window size; once at
// start-up, before any output.
void chat_init();
// Wrap values from the chat font's scale: 552 and 544.
void chat_update_metrics();
// Page size of every tab (at most 18; below 0 counts as 0), each list placed and
// scrolled to its end.
void chat_set_visible_lines(int n);
// After a video-mode change: metrics, every tab back to 5 lines at its end (the
// application then reopens the tab buttons and refreshes the chat view).
void chat_reset_layout();
// Empties every tab.
void chat_clear_all();
// Zeroes the text of the tab's 128 lines; counters unchanged.
void chat_clear_tab_lines(int tab);
// The tab of player_id, else a new one (the GUI shows a button for it); -1, nothing
// changed, when all eight are in use.
int chat_open_whisper_tab(int player_id, const char *name);
// First tab with that player id or that exact name; -1 when none.
int chat_find_tab_by_player(int id);
int chat_find_tab_by_name(const char *name);
void chat_set_tab_name(int tab, const char *name);
void chat_set_tab_player(int tab, int id);
void chat_set_tab_state(int tab, int state);
// The main tab, marked state 1.
void chat_set_main_tab(int tab);
void chat_select_tab(int tab);
// The current tab's page size alone (0..18); its list is not touched.
void chat_set_current_visible_lines(int n);
void chat_set_hovered_line(int slot);

// ---- the tab buttons ----
// The record the chat strip's buttons show (gui/windows/chat_input.h draws it): the
// same with or without a GUI, and kept across a rebuild. Every change is told
// through chat_events.tab_buttons_changed.

constexpr int CHAT_TAB_BUTTONS = CHAT_TABS;
// A tab caption keeps this many bytes before the blanks under its close button.
constexpr int CHAT_TAB_CAPTION_BYTES = 32;

struct ChatTabButtons {
  char caption[CHAT_TAB_BUTTONS][CHAT_TAB_NAME_SIZE];
  char button[CHAT_TAB_BUTTONS][CHAT_TAB_NAME_SIZE];
  bool shown[CHAT_TAB_BUTTONS];
  bool close_shown[CHAT_TAB_BUTTONS];
  bool unread[CHAT_TAB_BUTTONS];
  int selected;
};

// What the store tells the window above it. Filled by the chat strip; null reads as
// nothing to do.
struct ChatEvents {
  // The tab-button record changed: the strip brings its buttons in line.
  void (*tab_buttons_changed)();
  // A message entering the store as it was given (its first 299 units), before the
  // scripts' console hook, which skip_hook 1 keeps it from. Left empty by the game: the tests'
  // window on what reached the chat.
  void (*message_added)(const uint16_t *text, int msgtype, int skip_hook);
};

extern ChatEvents chat_events;

// The caption of a tab's button (the text as given, cut to 255 characters; a null
// text empties it); the button shows its first 32 bytes and four blanks. A tab
// outside 0..7 is ignored and reads "".
void set_chat_tab_caption(int tab, const char *text);
const char *chat_tab_caption(int tab);
// The button's own caption.
const char *chat_tab_button_caption(int tab);
// Shows tab 0 when hidden and captions it with the text unchanged.
void set_main_chat_tab_caption(const char *text);
// A hidden tab 0 first (its close button stays hidden), else the first hidden of
// 1..7 with its close button; captioned as set_chat_tab_caption does. -1 when all 8
// show.
int open_chat_tab(const char *name);
// Hides the tab's button and its close button and clears its unread mark.
void hide_chat_tab(int tab);
// Highlights the tab's button; its unread mark goes.
void select_chat_tab_widget(int tab);
int selected_chat_tab_widget();
// The unread mark of a tab (0..7; others are ignored and read 0), kept until the
// tab's button is closed or the mark cleared.
void mark_chat_tab_unread(int tab);
int chat_tab_unread(int tab);
void clear_chat_tab_unread(int tab);
// The number of buttons that show, 0..8.
int chat_tab_button_count();
int chat_tab_shown(int tab);
int chat_tab_close_shown(int tab);
// The tab's record is cleared (no player, state 0, no name) and its button hidden;
// while any button still shows, tab 0 is selected in the store and on the buttons.
// A tab outside 0..7 is ignored.
void close_chat_tab(int tab);
// Every tab of 1..7 in use gets its button again (after the window is rebuilt).
void chat_reopen_tabs();

// ---- queries ----

int chat_current_tab();
// The game server's tab.
int chat_main_tab();
int chat_current_tab_state();
// A tab's state word; 0 for a tab outside 0..7.
int chat_tab_state(int tab);
ScrollList *chat_current_scroll_list();
// Null for a tab outside 0..7.
ScrollList *chat_tab_scroll_list(int tab);
// The current tab's 128 lines, indexed by ring slot.
ChatLine *chat_current_tab_lines();
int chat_visible_lines();
int chat_current_tab_first();
int chat_current_tab_count();
// The tab's name; "" for a tab outside 0..7.
const char *chat_tab_name(int tab);
// The type of ring slot `slot` of the current tab; 0 outside 0..127.
int chat_line_type(int slot);
// The current tab's hovered link line, or null.
ChatLine *chat_hovered_line();
int chat_compact_lines();
// The window x the chat lines are drawn and hovered at: CHAT_LIST_X, unless a panel
// standing over the window's left side moved them beside it while it is open (the
// Mod Maker, whose own messages must stay readable). Setting it marks the chat for
// redraw; a value below CHAT_LIST_X or past the window's middle is taken as
// CHAT_LIST_X.
int chat_left();
void set_chat_left(int x);
int chat_full_mode_lines();

// ---- start-up ----

// The store listens to the network (net_events): its connection notices into the
// tab on screen, lobby and room messages into their tabs, a lobby room's tab, the
// game server's tab and the room's name on tab 0; and to the files' notices
// (file_notice_hook) into the tab on screen.
void install_chat();

// ---- links ----

// With the mouse over a link line of the current tab (on its text): that line becomes
// the hovered line and the result is 1; otherwise none is hovered and the result is 0.
int chat_hover_link();
// Opens the hovered line's link ("www." links get "http://") through launch_browser;
// 0 when a link was handed over, 1 when no line is hovered.
int open_chat_link();
