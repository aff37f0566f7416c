// The chat and console message store.
#include "script/chat/chat.h"

#include <cstring>

#include <cstdio>

#include "files/file_notices.h"
#include "net/net_events.h"
#include "net/services.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "render/fonts.h"
#include "render/text.h"
#include "script/chat/scroll_list.h"
#include "script/console/history.h"
#include "script/script.h"
#include "sim/game_end.h"
#include "sim/text16.h"
#include "sim/util.h"

ChatTabs chat_tabs;
ChatEvents chat_events;

namespace {

// The eight tabs' scroll lists, owned by the store for the whole run.
ScrollList tab_lists[CHAT_TABS];

constexpr int kLinkBit = MSGTYPE_URL;
constexpr int kStoredTypeMask = 0xFF;
constexpr int kMaxUnits = CHAT_LINE_UNITS - 1;
// A link is opened from at most this many units of its line.
constexpr int kUrlUnits = 256;

// clang-format off
// colour_table rows of the stored message types; every other type uses msg_notype.
constexpr struct { int msgtype; int colour; } kTypeColours[] = {
  { 1, 87},  // msg_server
  { 3, 88},  // msg_urlserver
  { 4, 89},  // msg_ingame
  { 6, 90},  // msg_gamurl
  { 8, 91},  // msg_user
  {10, 93},  // msg_url
  {18, 93},  // msg_url
  {16, 92},  // msg_player
  {32, 86},  // msg_whisper
};
// clang-format on
constexpr int kNoTypeColour = 85;  // msg_notype

bool valid_tab(int tab) { return tab >= 0 && tab < CHAT_TABS; }

int ring_slot(int index) { return ((index % CHAT_RING_LINES) + CHAT_RING_LINES) % CHAT_RING_LINES; }

int window_width() { return option_value(OPTION_WIDTH); }
int window_height() { return option_value(OPTION_HEIGHT); }

// The chat font's scale as the wrap metrics use it: whole numbers, never below 1.
int whole_scale() {
  const int s = static_cast<int>(font_scale(FONT_SMALL));
  return s < 1 ? 1 : s;
}

int clamp_visible(int n) {
  if (n < 0) return 0;
  return n > CHAT_MAX_VISIBLE_LINES ? CHAT_MAX_VISIBLE_LINES : n;
}

int colour_of_type(int stored) {
  for (const auto &row : kTypeColours) {
    if (row.msgtype == stored) return row.colour;
  }
  return kNoTypeColour;
}

bool has_dot(const uint16_t *p) {
  for (; *p; p++) {
    if (*p == '.') return true;
  }
  return false;
}

// Only the first "http://" and the first "www." are looked at: a prefix, then a letter
// or digit, then somewhere after that a dot.
bool holds_link(const uint16_t *text) {
  if (const uint16_t *p = wstr_find_ascii(text, "http://")) {
    p += 7;
    if (is_alnum16(*p) && has_dot(p + 1)) return true;
  }
  if (const uint16_t *p = wstr_find_ascii(text, "www.")) {
    p += 4;
    if (is_alnum16(*p) && has_dot(p + 1)) return true;
  }
  return false;
}

// Copies text up to its terminator or max units into dst (max + 1 units) and
// terminates; the number of units copied.
int copy_units(uint16_t *dst, const uint16_t *text, int max) {
  int n = 0;
  while (n < max && text[n]) {
    dst[n] = text[n];
    n++;
  }
  dst[n] = 0;
  return n;
}

void place_list(int tab, int rows_shown) {
  tab_lists[tab].set_geometry(CHAT_LIST_X,
                              window_height() - CHAT_BOTTOM_MARGIN - rows_shown * CHAT_LINE_HEIGHT,
                              CHAT_LINE_HEIGHT);
}

void reset_tab_lines(int tab) {
  for (ChatLine &line : chat_tabs.lines[tab]) memset(line.text, 0, sizeof line.text);
}

// True when units [begin, end) hold something besides blanks.
bool has_text(const uint16_t *text, int begin, int end) {
  for (int i = begin; i < end; i++) {
    if (text[i] != ' ') return true;
  }
  return false;
}

// Appends units [begin, end) of text as one display line.
void add_range(int tab, const uint16_t *text, int begin, int end, int msgtype) {
  uint16_t line[CHAT_LINE_UNITS];
  const int n = end - begin;
  memcpy(line, text + begin, sizeof(uint16_t) * static_cast<size_t>(n));
  line[n] = 0;
  chat_add_line(tab, line, msgtype);
}

// Copies n units of text into out (at most max units and a terminator) with every
// control character (below 32, 127 and U+0080 to U+009F) shown as "\xHH": peers'
// texts reach the chat as they were sent, and the font has nothing to draw for
// these. The line ends that close a message are no part of it. Returns the units
// written; an escape that would not fit is left out whole.
int escape_control_units(const uint16_t *text, int n, uint16_t *out, int max) {
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) n--;
  static const char hex[] = "0123456789abcdef";
  int used = 0;
  for (int i = 0; i < n; i++) {
    const uint16_t c = text[i];
    if (c >= 0x20 && c != 0x7F && (c < 0x80 || c > 0x9F)) {
      if (used + 1 > max) break;
      out[used++] = c;
      continue;
    }
    if (used + 4 > max) break;
    out[used++] = '\\';
    out[used++] = 'x';
    out[used++] = static_cast<uint16_t>(hex[(c >> 4) & 0xF]);
    out[used++] = static_cast<uint16_t>(hex[c & 0xF]);
  }
  out[used] = 0;
  return used;
}

}  // namespace

// ---- output ----

void chat_add_line(int tab, const uint16_t *text, int msgtype) {
  if (!valid_tab(tab) || !text) return;
  chat_redraw_pending = 1;
  ChatTab &t = chat_tabs.tabs[tab];
  ScrollList &list = tab_lists[tab];
  const int selected = list.selected_line();

  if (t.count < CHAT_RING_LINES) t.count++;
  t.head = ring_slot(t.head + 1);
  if (t.count == CHAT_RING_LINES) t.first = t.head + 1;

  ChatLine &line = chat_tabs.lines[tab][t.head];
  const int length = copy_units(line.text, text, kMaxUnits);
  line.length = static_cast<uint8_t>(length & 0xFF);
  line.msgtype = (msgtype & kStoredTypeMask) | (holds_link(line.text) ? kLinkBit : 0);
  line.colour = colour_of_type(line.msgtype);

  list.set_count(t.count, t.visible_lines);
  if (t.count <= t.visible_lines) {
    // The list grows upward from the bottom until it fills its page.
    place_list(tab, t.count);
    list.scroll_to_end();
  } else if (t.count - selected <= t.visible_lines || (line.msgtype & MSGTYPE_PLAYER)) {
    list.scroll_to_end();
  } else if (t.count == CHAT_RING_LINES) {
    // The oldest line was just dropped: keep the same lines in view.
    list.line_up(0);
  }
}

void chat_add_text_w(int tab, const uint16_t *text, int msgtype, int skip_hook) {
  if (!text || !valid_tab(tab)) return;
  // Peers' and scripts' texts may be longer than a line holds, or unterminated: only
  // the first 299 units are ever read, the hook included.
  uint16_t raw[CHAT_LINE_UNITS];
  uint16_t work[CHAT_LINE_UNITS];
  const int n = escape_control_units(raw, copy_units(raw, text, kMaxUnits), work, kMaxUnits);
  if (chat_events.message_added) chat_events.message_added(raw, msgtype, skip_hook);
  if (!skip_hook && lua_hook_console(get_lua_host(), work, msgtype & kStoredTypeMask) != 0) return;
  if (n == 0) return;

  // Widths of every prefix, so that any stretch of the text measures in one step.
  int prefix[CHAT_LINE_UNITS];
  prefix[0] = 0;
  for (int i = 0; i < n; i++) prefix[i + 1] = prefix[i] + get_glyph(FONT_SMALL, work[i])->width;
  auto width = [&](int begin, int end) { return prefix[end] - prefix[begin]; };

  const int wrap = chat_tabs.wrap_width;
  int start = 0;
  if (width(0, n) > wrap && chat_tabs.wrap_limit > 0) {
    int word_start = 0;
    int i = 0;
    while (i < n) {
      bool cut = false;
      if (work[i] == ' ') {
        // A blank that opens the line cannot end it: nothing would be left to show.
        if (width(start, i) < wrap || i == start) {
          word_start = i + 1;
          i++;
          continue;
        }
        const int end = word_start - 1;  // the blank before the current word
        if (has_text(work, start, end)) {
          add_range(tab, work, start, end, msgtype);
          start = word_start;
          // The same blank is tried again against the new line: its one word may
          // still be too wide on its own.
          if (width(start, n) <= wrap) break;
          continue;
        }
        // The line's first word alone is too wide but too short to be cut hard: it
        // keeps a line of its own, which always moves the wrap on.
        add_range(tab, work, start, i, msgtype);
        start = i + 1;
        word_start = i + 1;
        cut = true;
      } else if (width(start, i) > wrap && i - word_start > CHAT_HARD_CUT_UNITS) {
        add_range(tab, work, start, i, msgtype);
        start = i;
        word_start = i;
        cut = true;
      }
      if (cut && width(start, n) <= wrap) break;
      i++;
    }
  }
  if (start < n) add_range(tab, work, start, n, msgtype);
  // A message that is not empty always leaves at least one line.
  if (tab != chat_tabs.current_tab) mark_chat_tab_unread(tab);
}

void chat_add_text(int tab, const char *text, int msgtype, int skip_hook) {
  if (!text) return;
  // Messages are cut at 299 units: every unit is a whole character, so nothing is
  // ever cut in the middle of one.
  uint16_t units[TEXT16_WORK_UNITS] = {};
  utf8_to_utf16(units, text, static_cast<int>(strnlen(text, TEXT16_MAX_UNITS * 4)));
  units[kMaxUnits] = 0;
  chat_add_text_w(tab, units, msgtype, skip_hook);
}

void chat_print(const char *text, int msgtype) {
  chat_add_text(chat_tabs.current_tab, text, msgtype, 0);
}
void chat_print_ex(const char *text, int msgtype, int skip_hook) {
  chat_add_text(chat_tabs.current_tab, text, msgtype, skip_hook);
}
void chat_print_tab(int tab, const char *text, int msgtype) {
  chat_add_text(tab, text, msgtype, 0);
}
void chat_print_tab_ex(int tab, const char *text, int msgtype, int skip_hook) {
  chat_add_text(tab, text, msgtype, skip_hook);
}
void chat_print_w(const uint16_t *text, int msgtype) {
  chat_add_text_w(chat_tabs.current_tab, text, msgtype, 0);
}
void chat_print_w_ex(const uint16_t *text, int msgtype, int skip_hook) {
  chat_add_text_w(chat_tabs.current_tab, text, msgtype, skip_hook);
}
void chat_print_tab_w(int tab, const uint16_t *text, int msgtype) {
  chat_add_text_w(tab, text, msgtype, 0);
}

// ---- layout and tabs ----

void chat_init() {
  for (int i = 0; i < CHAT_TABS; i++) {
    ChatTab &t = chat_tabs.tabs[i];
    t.count = 0;
    t.head = -1;
    t.first = 0;
    tab_lists[i] = ScrollList{};
    t.state = 0;
    t.player_id = 0;
    t.name[0] = '\0';
    t.visible_lines = CHAT_DEFAULT_VISIBLE_LINES;
    reset_tab_lines(i);
  }
  chat_tabs.current_tab = 0;
  net_set_chat_tab(0);
  chat_tabs.main_tab = 0;
  const int scale = whole_scale();
  chat_tabs.wrap_limit = (window_width() - 16) / scale - 32;
  chat_tabs.hovered_line = -1;
  chat_tabs.wrap_width = window_width() - 40 - 16 * scale;
  for (int i = 0; i < CHAT_TABS; i++) {
    ScrollList &list = tab_lists[i];
    list.set_count(0, CHAT_DEFAULT_VISIBLE_LINES);
    list.set_geometry(CHAT_LIST_X, window_height() - CHAT_BOTTOM_MARGIN, CHAT_LINE_HEIGHT);
    list.mode = 1;
  }
}

void chat_update_metrics() {
  chat_tabs.wrap_limit = 584 / whole_scale() - 32;
  chat_tabs.wrap_width = 560 - static_cast<int>(16.0f * font_scale(FONT_SMALL));
}

void chat_set_visible_lines(int n) {
  n = clamp_visible(n);
  for (int i = 0; i < CHAT_TABS; i++) {
    ChatTab &t = chat_tabs.tabs[i];
    t.visible_lines = n;
    tab_lists[i].set_count(t.count, n);
    place_list(i, n < t.count ? n : t.count);
    tab_lists[i].scroll_to_end();
  }
  chat_redraw_pending = 1;
}

void chat_reset_layout() {
  chat_redraw_pending = 1;
  chat_update_metrics();
  for (int i = 0; i < CHAT_TABS; i++) {
    ChatTab &t = chat_tabs.tabs[i];
    t.visible_lines = CHAT_DEFAULT_VISIBLE_LINES;
    // The page follows the five lines, or the end would be counted from an old page.
    tab_lists[i].set_count(t.count, CHAT_DEFAULT_VISIBLE_LINES);
    place_list(i, t.count < CHAT_DEFAULT_VISIBLE_LINES ? t.count : CHAT_DEFAULT_VISIBLE_LINES);
    tab_lists[i].scroll_to_end();
  }
}

void chat_clear_all() {
  for (ChatTab &t : chat_tabs.tabs) {
    t.head = -1;
    t.first = 0;
    t.count = 0;
    t.visible_lines = CHAT_DEFAULT_VISIBLE_LINES;
  }
  if (valid_tab(chat_tabs.current_tab)) {
    tab_lists[chat_tabs.current_tab].set_count(0, CHAT_DEFAULT_VISIBLE_LINES);
  }
  chat_redraw_pending = 1;
}

void chat_clear_tab_lines(int tab) {
  if (valid_tab(tab)) reset_tab_lines(tab);
}

int chat_open_whisper_tab(int player_id, const char *name) {
  const int existing = chat_find_tab_by_player(player_id);
  if (existing >= 0) return existing;
  const int i = open_chat_tab(name ? name : "");
  if (!valid_tab(i)) return -1;
  ChatTab &t = chat_tabs.tabs[i];
  n_strncpyz(t.name, name ? name : "", CHAT_TAB_NAME_SIZE);
  t.player_id = player_id;
  reset_tab_lines(i);
  t.head = -1;
  t.count = 0;
  t.first = 0;
  t.visible_lines = CHAT_DEFAULT_VISIBLE_LINES;
  return i;
}

int chat_find_tab_by_player(int id) {
  for (int i = 0; i < CHAT_TABS; i++) {
    if (chat_tabs.tabs[i].player_id == id) return i;
  }
  return -1;
}

int chat_find_tab_by_name(const char *name) {
  if (!name) return -1;
  for (int i = 0; i < CHAT_TABS; i++) {
    if (strcmp(chat_tabs.tabs[i].name, name) == 0) return i;
  }
  return -1;
}

void chat_set_tab_name(int tab, const char *name) {
  if (valid_tab(tab) && name) n_strncpyz(chat_tabs.tabs[tab].name, name, CHAT_TAB_NAME_SIZE);
}

void chat_set_tab_player(int tab, int id) {
  if (valid_tab(tab)) chat_tabs.tabs[tab].player_id = id;
}

void chat_set_tab_state(int tab, int state) {
  if (valid_tab(tab)) chat_tabs.tabs[tab].state = state;
}

void chat_set_main_tab(int tab) {
  if (!valid_tab(tab)) return;
  chat_tabs.main_tab = tab;
  chat_tabs.tabs[tab].state = 1;
}

void chat_select_tab(int tab) {
  if (!valid_tab(tab)) return;
  chat_tabs.current_tab = tab;
  // The lobby links join and leave on the tab on screen.
  net_set_chat_tab(tab);
  chat_redraw_pending = 1;
}

void chat_set_current_visible_lines(int n) {
  chat_tabs.tabs[chat_current_tab()].visible_lines = clamp_visible(n);
}

void chat_set_hovered_line(int slot) {
  chat_tabs.hovered_line = slot >= 0 && slot < CHAT_RING_LINES ? slot : -1;
}

// ---- queries ----

int chat_current_tab() { return valid_tab(chat_tabs.current_tab) ? chat_tabs.current_tab : 0; }
int chat_main_tab() { return chat_tabs.main_tab; }
int chat_current_tab_state() { return chat_tabs.tabs[chat_current_tab()].state; }
int chat_tab_state(int tab) { return valid_tab(tab) ? chat_tabs.tabs[tab].state : 0; }
ScrollList *chat_current_scroll_list() { return &tab_lists[chat_current_tab()]; }
ScrollList *chat_tab_scroll_list(int tab) { return valid_tab(tab) ? &tab_lists[tab] : nullptr; }
ChatLine *chat_current_tab_lines() { return chat_tabs.lines[chat_current_tab()]; }
int chat_visible_lines() { return chat_tabs.tabs[chat_current_tab()].visible_lines; }
int chat_current_tab_first() { return chat_tabs.tabs[chat_current_tab()].first; }
int chat_current_tab_count() { return chat_tabs.tabs[chat_current_tab()].count; }
const char *chat_tab_name(int tab) { return valid_tab(tab) ? chat_tabs.tabs[tab].name : ""; }

int chat_line_type(int slot) {
  if (slot < 0 || slot >= CHAT_RING_LINES) return 0;
  return chat_current_tab_lines()[slot].msgtype;
}

ChatLine *chat_hovered_line() {
  const int slot = chat_tabs.hovered_line;
  if (slot < 0 || slot >= CHAT_RING_LINES) return nullptr;
  return &chat_current_tab_lines()[slot];
}

int chat_compact_lines() { return CHAT_COMPACT_LINES; }

static int chat_left_x = CHAT_LIST_X;

int chat_left() { return chat_left_x; }

void set_chat_left(int x) {
  chat_left_x = x >= CHAT_LIST_X && x <= window_width() / 2 ? x : CHAT_LIST_X;
  chat_redraw_pending = 1;
}
int chat_full_mode_lines() { return CHAT_FULL_MODE_LINES; }

// ---- links ----

int chat_hover_link() {
  const int tab = chat_current_tab();
  const ScrollList &list = tab_lists[tab];
  if (list.hover_row != -1) {
    const int slot = ring_slot(list.first + list.hover_row + chat_tabs.tabs[tab].first);
    const ChatLine &line = chat_tabs.lines[tab][slot];
    if ((line.msgtype & kLinkBit) && list.hover_x >= chat_left() &&
        list.hover_x <= text_width_w(FONT_SMALL, line.text) + chat_left()) {
      chat_tabs.hovered_line = slot;
      return 1;
    }
  }
  chat_tabs.hovered_line = -1;
  return 0;
}

int open_chat_link() {
  const ChatLine *line = chat_hovered_line();
  if (!line) return 1;
  int start = -1;
  int end = -1;
  find_link16(line->text, &start, &end);
  // A line typed as a link by its sender may hold none: nothing to open.
  if (start < 0 || end < start) return 1;
  uint16_t url[kUrlUnits];
  int n = 0;
  if (!wstr_find_ascii(line->text, "http://")) {
    for (const char *p = "http://"; *p; p++) url[n++] = static_cast<uint16_t>(*p);
  }
  for (int i = start; i <= end && n < kUrlUnits - 1; i++) url[n++] = line->text[i];
  url[n] = 0;
  char url8[kUrlUnits];
  utf16_to_local(url8, url, kUrlUnits - 1);
  launch_browser(url8, 0);
  return 0;
}

// ---- the tab buttons ----

namespace {

// The program starts with the game tab.
ChatTabButtons start_buttons() {
  ChatTabButtons r{};
  snprintf(r.caption[0], CHAT_TAB_NAME_SIZE, "game");
  snprintf(r.button[0], CHAT_TAB_NAME_SIZE, "game");
  r.shown[0] = true;
  return r;
}
ChatTabButtons buttons = start_buttons();

void buttons_changed() {
  if (chat_events.tab_buttons_changed) chat_events.tab_buttons_changed();
}

}  // namespace

void set_chat_tab_caption(int tab, const char *text) {
  if (!valid_tab(tab)) return;
  const char *t = text ? text : "";
  snprintf(buttons.caption[tab], CHAT_TAB_NAME_SIZE, "%s", t);
  snprintf(buttons.button[tab], CHAT_TAB_NAME_SIZE, "%.*s    ", CHAT_TAB_CAPTION_BYTES, t);
  buttons_changed();
}

const char *chat_tab_caption(int tab) { return valid_tab(tab) ? buttons.caption[tab] : ""; }
const char *chat_tab_button_caption(int tab) { return valid_tab(tab) ? buttons.button[tab] : ""; }

void set_main_chat_tab_caption(const char *text) {
  const char *t = text ? text : "";
  buttons.shown[0] = true;
  snprintf(buttons.caption[0], CHAT_TAB_NAME_SIZE, "%s", t);
  snprintf(buttons.button[0], CHAT_TAB_NAME_SIZE, "%s", t);
  buttons_changed();
}

int open_chat_tab(const char *name) {
  int tab = -1;
  if (!buttons.shown[0]) {
    tab = 0;
  } else {
    for (int i = 1; i < CHAT_TAB_BUTTONS && tab < 0; i++) {
      if (!buttons.shown[i]) tab = i;
    }
    if (tab < 0) return -1;
    buttons.close_shown[tab] = true;
  }
  buttons.shown[tab] = true;
  set_chat_tab_caption(tab, name);
  return tab;
}

void hide_chat_tab(int tab) {
  if (!valid_tab(tab)) return;
  buttons.shown[tab] = false;
  buttons.close_shown[tab] = false;
  buttons.unread[tab] = false;
  buttons_changed();
}

void select_chat_tab_widget(int tab) {
  if (!valid_tab(tab)) return;
  buttons.selected = tab;
  buttons.unread[tab] = false;
  buttons_changed();
}

int selected_chat_tab_widget() { return buttons.selected; }

void mark_chat_tab_unread(int tab) {
  if (!valid_tab(tab)) return;
  buttons.unread[tab] = true;
  buttons_changed();
}

int chat_tab_unread(int tab) { return valid_tab(tab) && buttons.unread[tab] ? 1 : 0; }


int chat_tab_button_count() {
  int n = 0;
  for (bool shown : buttons.shown) n += shown ? 1 : 0;
  return n;
}

int chat_tab_shown(int tab) { return valid_tab(tab) && buttons.shown[tab] ? 1 : 0; }
int chat_tab_close_shown(int tab) { return valid_tab(tab) && buttons.close_shown[tab] ? 1 : 0; }

void close_chat_tab(int tab) {
  if (!valid_tab(tab)) return;
  chat_set_tab_player(tab, -1);
  chat_set_tab_state(tab, 0);
  chat_set_tab_name(tab, "");
  hide_chat_tab(tab);
  if (chat_tab_button_count() < 1) return;
  chat_select_tab(0);
  select_chat_tab_widget(0);
}

void chat_reopen_tabs() {
  for (int i = 1; i < CHAT_TABS; i++) {
    if (chat_tabs.tabs[i].state != 0) open_chat_tab(chat_tabs.tabs[i].name);
  }
}

// ---- what the network tells the chat ----

namespace {

constexpr int LOBBY_ROOM_TAB_STATE = 3;

void room_message(const char *text, int type) { chat_print_tab(chat_tabs.main_tab, text, type); }

void lobby_tab_opened(int tab, const char *caption) {
  set_chat_tab_caption(tab, caption);
  chat_set_tab_state(tab, LOBBY_ROOM_TAB_STATE);
}

// Joining a game server: the "Game" tab (tab 1 when free) becomes the server's tab,
// which tab 1 is in any case.
void game_tab_opened() {
  chat_open_whisper_tab(1, "Game");
  chat_set_main_tab(1);
}

void room_name_changed(const char *name) { set_chat_tab_caption(0, name); }

}  // namespace

void install_chat() {
  file_notice_hook = chat_print;
  net_events.connection_notice = chat_print;
  // The console's history is the script library's too: whichever path ends the game
  // writes it.
  game_end_hooks.save_history = [] { return history_save() == 0; };
  net_events.lobby_message = chat_print_tab;
  net_events.room_message = room_message;
  net_events.lobby_tab_opened = lobby_tab_opened;
  net_events.game_tab_opened = game_tab_opened;
  net_events.room_name_changed = room_name_changed;
}
