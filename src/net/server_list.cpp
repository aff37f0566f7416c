/*
 * Fills a fixed set of room entries from a list server's lines or from a file, and publishes which
 * rooms are visible and in what order. Lines pass through the dispatcher to the list_cmd_
 * handlers, which reach the browser through one global pointer and change its staging record; that
 * record is copied into its entry at some lines, at the next room and at the end. Sorting and
 * filtering work on copies of the published entries, never on staging. A browser must call
 * register_handlers before a fetch, or the lines do not reach it.
 */
#include "net/server_list.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "net/connection.h"
#include "net/dispatch.h"
#include "net/endpoints.h"
#include "sim/number_lists.h"
#include "sim/rule_lines.h"
#include "sim/util.h"

int (*server_list_local_qi_hook)() = nullptr;

namespace {

// Online rooms advertise the rules of an online game.
constexpr int ROOM_GAME_MODE = 1;
// The longest line load_file reads at once.
constexpr int LIST_FILE_LINE = 4096;

// The handlers are plain functions without a context argument, so this pointer is their only way
// to a browser; while it is null they drop their lines.
std::atomic<ServerBrowser *> registered_browser{nullptr};

template <size_t N>
void copy_text(char (&dst)[N], const char *src) {
  n_strncpyz(dst, src ? src : "", static_cast<int>(N));
}

template <size_t N>
void terminate(char (&text)[N]) {
  // Overwrites the last byte whatever it holds: a text that fills all 128 bytes loses its last
  // character, a shorter one is unchanged.
  text[N - 1] = '\0';
}

ServerListRecord never_used_record() {
  ServerListRecord r;
  memset(static_cast<void *>(&r), 0, sizeof r);
  // Slot -1 with has_server_line 1 tells an entry no room has used from one just opened, which has
  // a real slot and has_server_line 0.
  r.slot = -1;
  r.has_server_line = 1;
  return r;
}

ServerListOrder empty_order() {
  ServerListOrder o;
  for (int &s : o.slots) s = -1;
  o.count = 0;
  return o;
}

// -1, 0 or 1 for a against b: INFO numbers can be anywhere in int's range, and a
// difference of two of them can overflow.
int three_way(int a, int b) { return (a > b) - (a < b); }

int by_slot(const ServerListRecord *a, const ServerListRecord *b) { return three_way(a->slot, b->slot); }
// Swapping the arguments flips the sign but leaves a tie at 0, so under the stable sort tied rooms
// stay in slot order in both directions.
int by_slot_down(const ServerListRecord *a, const ServerListRecord *b) { return by_slot(b, a); }
int by_description(const ServerListRecord *a, const ServerListRecord *b) {
  return strncasecmp(a->description, b->description, SERVER_TEXT_SIZE);
}
int by_description_down(const ServerListRecord *a, const ServerListRecord *b) { return by_description(b, a); }
int by_players(const ServerListRecord *a, const ServerListRecord *b) { return three_way(a->players, b->players); }
int by_players_down(const ServerListRecord *a, const ServerListRecord *b) { return by_players(b, a); }
int by_room_name(const ServerListRecord *a, const ServerListRecord *b) {
  return strncasecmp(a->room_name, b->room_name, SERVER_TEXT_SIZE);
}
int by_room_name_down(const ServerListRecord *a, const ServerListRecord *b) { return by_room_name(b, a); }
int by_min_belt(const ServerListRecord *a, const ServerListRecord *b) { return three_way(a->min_belt, b->min_belt); }
int by_min_belt_down(const ServerListRecord *a, const ServerListRecord *b) { return by_min_belt(b, a); }
int by_max_belt(const ServerListRecord *a, const ServerListRecord *b) { return three_way(a->max_belt, b->max_belt); }
int by_max_belt_down(const ServerListRecord *a, const ServerListRecord *b) { return by_max_belt(b, a); }

// Rooms without a mod after every named one, "classic" after the other names; the
// names among themselves case-insensitively, reversed when descending.
int by_mod(const ServerListRecord *a, const ServerListRecord *b, int direction) {
  const char *x = a->rules.mod;
  const char *y = b->rules.mod;
  const bool x_empty = x[0] == '\0';
  const bool y_empty = y[0] == '\0';
  // Gives 1 when only a is empty, which puts a behind b, -1 when only b is, and 0 when both are.
  // Direction is left out here and in the "classic" test, so these two groups stay at the end when
  // the names are reversed.
  if (x_empty || y_empty) return x_empty - y_empty;
  const bool x_classic = strncasecmp(x, "classic", RULE_TEXT_SIZE) == 0;
  const bool y_classic = strncasecmp(y, "classic", RULE_TEXT_SIZE) == 0;
  if (x_classic || y_classic) return x_classic - y_classic;
  return direction * strncasecmp(x, y, RULE_TEXT_SIZE);
}
int by_mod_up(const ServerListRecord *a, const ServerListRecord *b) { return by_mod(a, b, 1); }
int by_mod_down(const ServerListRecord *a, const ServerListRecord *b) { return by_mod(a, b, -1); }

// One integer of an INFO line: 0 when none follows, clamped to int's range.
const char *read_info_number(const char *p, int *out) {
  *out = 0;
  // When no number can be read, p stays where it is, so the calls that follow give 0 too: "8 1"
  // fills the nine numbers with 8, 1 and seven zeros.
  const char *end = read_saturated_int(p, 10, out);
  return end ? end : p;
}

// ---- the server-list column ----

void list_cmd_kelmorad(int, const char *) {
  if (ServerBrowser *b = registered_browser.load()) b->next_entry();
}

void list_cmd_server(int, const char *args) {
  ServerBrowser *b = registered_browser.load();
  if (!b) return;
  char address[256] = "";
  char name[256] = "";
  // The width 255 leaves room for the terminator. An address alone is enough, and the name is then
  // empty; a line without any word changes nothing.
  if (sscanf(args, "%255s %255s", address, name) < 1) return;
  b->set_server(address, name);
}

void list_cmd_newgame(int, const char *args) {
  ServerBrowser *b = registered_browser.load();
  if (!b) return;
  RuleSet rules;
  // Zeroed first, so that a field the parser does not set holds 0 and not stack contents.
  memset(static_cast<void *>(&rules), 0, sizeof rules);
  parse_newgame_line_detached(args, &rules, ROOM_GAME_MODE);
  b->set_newgame(rules);
}

void list_cmd_info(int players, const char *args) {
  ServerBrowser *b = registered_browser.load();
  if (!b) return;
  int numbers[SERVER_INFO_NUMBERS];
  const char *p = args;
  for (int &n : numbers) p = read_info_number(p, &n);
  b->set_info(players, numbers);
}

void list_cmd_desc(int, const char *args) {
  ServerBrowser *b = registered_browser.load();
  // An empty DESC line keeps the description already staged.
  if (!b || args[0] == '\0') return;
  char text[SERVER_LINE_SIZE];
  n_strncpyz(text, args, sizeof text);
  b->set_description(trim_whitespace(text));
}

void list_cmd_clients(int, const char *args) {
  if (ServerBrowser *b = registered_browser.load()) b->set_clients(args);
}

const NetHandlerRow list_column[] = {
    {"KELMORAD", list_cmd_kelmorad}, {"SERVER", list_cmd_server}, {"NEWGAME", list_cmd_newgame},
    {"INFO", list_cmd_info},         {"DESC", list_cmd_desc},     {"CLIENTS", list_cmd_clients},
};

// A line and, when one came with it, the second text line behind it. The block of a
// P_ line is never parsed: no server-list handler takes one.
void dispatch_list_line(char *buffer, int second_offset, NetReader *reader) {
  // Decided before the first parse_cmd call, so the answer cannot depend on what that call does to
  // the buffer.
  const bool block_line = buffer[0] == 'P' && buffer[1] == '_';
  parse_cmd(NET_READER_SERVER_LIST, buffer, reader);
  // Offset 0 means that no second line came; the upper bound keeps the start of the second text
  // inside the buffer.
  if (second_offset > 0 && second_offset < SERVER_LINE_SIZE && !block_line) {
    parse_cmd(NET_READER_SERVER_LIST, buffer + second_offset, reader);
  }
  *reader = NetReader{};
}

}  // namespace

// Indexed by ServerListSort's column and direction, so the rows must keep the order of its column
// numbers: column 3 with descending 1 picks by_players_down.
const ServerRoomCompare server_sort_comparators[SERVER_SORT_COLUMNS][2] = {
    {by_slot, by_slot_down},           {by_description, by_description_down}, {by_mod_up, by_mod_down},
    {by_players, by_players_down},     {by_room_name, by_room_name_down},     {by_min_belt, by_min_belt_down},
    {by_max_belt, by_max_belt_down},
};

// ---- entries ----

ServerListEntry::ServerListEntry() : value_(never_used_record()), cached_(never_used_record()) {}

void ServerListEntry::publish(const ServerListRecord &record) {
  // The caller's record is const, so the terminators are written into a copy.
  ServerListRecord r = record;
  terminate(r.address);
  terminate(r.room_name);
  terminate(r.description);
  for (auto &name : r.clients) terminate(name);
  value_.publish(r);
}

void ServerListEntry::read(ServerListRecord *out) const { value_.read(out, nullptr); }

void ServerListEntry::snapshot(ServerListEntry *entry, ServerListRecord *out) {
  if (!entry || !out) return;
  // If a writer is busy, cached_ keeps the record of an earlier call and that is handed out; the
  // reader gets an older room, never a half-written one.
  entry->value_.try_read(&entry->cached_, &entry->cached_version_);
  *out = entry->cached_;
}

// ---- the browser ----

ServerBrowser::ServerBrowser() : order_(empty_order()), sort_(ServerListSort{0, 0}) {
  // The member's own initializer leaves zeros, and 0 is a valid slot; unused places must hold -1.
  order_copy_ = empty_order();
  // Entries are created once and reused by every fetch, so a pointer from entry() stays valid as
  // long as the browser lives.
  for (ServerListEntry *&e : entries_) e = new ServerListEntry;
  // The texts alone take 1408 bytes a record, over 360,000 bytes for 256 rooms, so the sort's
  // copies are kept on the heap and reused under filter_mutex_.
  filter_rooms_ = new ServerListRecord[SERVER_LIST_MAX];
  gameserver_endpoints_init();
}

ServerBrowser::~ServerBrowser() {
  ServerBrowser *self = this;
  // Clears the pointer only if it still names this browser; one registered later stays in place.
  registered_browser.compare_exchange_strong(self, nullptr);
  for (ServerListEntry *&e : entries_) {
    delete e;
    e = nullptr;
  }
  delete[] filter_rooms_;
  gameserver_endpoints_destroy();
}

void ServerBrowser::register_handlers() {
  registered_browser.store(this);
  net_install_column(NET_READER_SERVER_LIST, list_column, static_cast<int>(sizeof list_column / sizeof list_column[0]));
}

int ServerBrowser::is_refreshing() const { return refreshing_.load(std::memory_order_acquire); }

ServerListEntry *ServerBrowser::entry(int slot) {
  return slot >= 0 && slot < SERVER_LIST_MAX ? entries_[slot] : nullptr;
}

const ServerListOrder &ServerBrowser::order_snapshot() {
  order_.try_read(&order_copy_, &order_copy_version_);
  return order_copy_;
}

void ServerBrowser::update_local_qi() {
  // Without a hook the filter goes on using the last published qi, which is 0 at the start.
  if (server_list_local_qi_hook) publish_local_qi(server_list_local_qi_hook());
}

void ServerBrowser::set_stop_check(StopCheck check, void *context) {
  stop_check_ = check;
  stop_context_ = context;
}

int64_t ServerBrowser::now_ms() const { return clock_ms ? clock_ms() : net_monotonic_ms(); }

void ServerBrowser::reset_order(int n) {
  ServerListOrder o = empty_order();
  n = std::clamp(n, 0, SERVER_LIST_MAX);
  for (int i = 0; i < n; i++) o.slots[i] = i;
  o.count = n;
  // The order and its count are stored under one lock, so a filter run on the other thread cannot
  // put its own pair between them.
  std::lock_guard<std::mutex> lock(filter_mutex_);
  order_.publish(o);
  visible_count_.store(n, std::memory_order_release);
}

// ---- lines ----

void ServerBrowser::publish_staging() {
  // While staging_open_ is true, staging_slot_ is within 0..255, so this flag is the only check
  // the index needs.
  if (staging_open_) entries_[staging_slot_]->publish(staging_);
}

void ServerBrowser::next_entry() {
  // Saves the previous room first: its NEWGAME, INFO and CLIENTS data may so far exist in staging
  // only.
  publish_staging();
  if (staging_slot_ + 1 >= SERVER_LIST_MAX) {
    // The list holds 256 rooms: the lines of any further room are ignored.
    staging_open_ = false;
    past_last_slot_ = true;
    return;
  }
  staging_slot_++;
  count_.store(staging_slot_ + 1, std::memory_order_release);
  // Each room starts from zeros, so a line that never comes leaves 0 or empty text and not the
  // previous room's values.
  memset(static_cast<void *>(&staging_), 0, sizeof staging_);
  staging_.slot = staging_slot_;
  staging_open_ = true;
  // Replaces at once the record an earlier fetch left in this slot.
  publish_staging();
}

void ServerBrowser::set_server(const char *address, const char *name) {
  if (!staging_open_) return;
  staging_.has_server_line = 1;
  copy_text(staging_.address, address);
  copy_text(staging_.room_name, name);
  publish_staging();
}

void ServerBrowser::set_newgame(const RuleSet &rules) {
  if (staging_open_) staging_.rules = rules;
}

void ServerBrowser::set_info(int players, const int numbers[SERVER_INFO_NUMBERS]) {
  if (!staging_open_) return;
  staging_.players = players;
  // The nine numbers are taken by position, while players is the line's own number: "INFO 3;8 1"
  // means 3 players of at most 8 and a password, with the rest 0.
  staging_.max_players = numbers[0];
  staging_.password = numbers[1];
  staging_.min_belt = numbers[2];
  staging_.max_belt = numbers[3];
  staging_.tournament = numbers[4];
  staging_.min_bet = numbers[5];
  staging_.total_bets = numbers[6];
  staging_.entry_fee = numbers[7];
  staging_.official = numbers[8];
  // This sorts published entries; the numbers just staged take part once the room is published, at
  // a SERVER or DESC line, the next room or the end of the fetch.
  filter_and_sort();
}

void ServerBrowser::set_description(const char *text) {
  if (!staging_open_) return;
  copy_text(staging_.description, text);
  publish_staging();
}

void ServerBrowser::set_clients(const char *text) {
  if (!staging_open_) return;
  // Names and buddy count start afresh, so a second CLIENTS line replaces the first instead of
  // adding to it.
  staging_.buddies = 0;
  memset(staging_.clients, 0, sizeof staging_.clients);
  int k = 0;
  int length = 0;
  char name[SERVER_CLIENT_NAME_SIZE] = "";
  // Each tab ends a name; the line feed or the text's end ends the last one.
  for (const char *p = text;; p++) {
    const char c = *p;
    if (c == '\t' || c == '\n' || c == '\0') {
      const bool last = c != '\t';
      // An empty name before a tab still takes a slot, an empty one at the end does not: "ann",
      // two tabs and "bob" fill slots 0 to 2 with the middle one empty. Names past the 32nd are
      // neither stored nor counted as buddies.
      if ((!last || length > 0) && k < SERVER_CLIENT_SLOTS) {
        name[length] = '\0';
        memcpy(staging_.clients[k], name, sizeof name);
        if (length > 0 && buddy_check && buddy_check(name)) staging_.buddies++;
      }
      if (!last || length > 0) k++;
      length = 0;
      if (last) break;
      continue;
    }
    if (length < SERVER_CLIENT_NAME_SIZE - 1) name[length++] = c;
  }
}

// ---- order ----

void ServerBrowser::filter_and_sort() {
  std::lock_guard<std::mutex> lock(filter_mutex_);
  const int n = entry_count();
  // With no rooms the published order is left as it is; callers that need an empty one publish it
  // themselves.
  if (n < 1) return;
  // Copies each room once, so the comparators see values that hold still while the fetch goes on
  // publishing.
  for (int i = 0; i < n; i++) entries_[i]->read(&filter_rooms_[i]);

  const ServerListSort sort = sort_.read();
  const int column = std::clamp(sort.column, 0, SERVER_SORT_COLUMNS - 1);
  const ServerRoomCompare compare = server_sort_comparators[column][sort.descending ? 1 : 0];
  int index[SERVER_LIST_MAX];
  for (int i = 0; i < n; i++) index[i] = i;
  // Sorts slot indices instead of the large records. Starting from 0..n-1, the stable sort leaves
  // rooms that compare equal in slot order.
  std::stable_sort(index, index + n, [&](int a, int b) { return compare(&filter_rooms_[a], &filter_rooms_[b]) < 0; });

  // The settings are loaded once, so every room in this run is judged by the same ones.
  const int qi = local_qi();
  const bool all_belts = show_all_belts_.load();
  const bool no_password = hide_password_.load();
  const bool official = official_only_.load();
  const bool tourney = tourney_only_.load();
  ServerListOrder o = empty_order();
  for (int i = 0; i < n; i++) {
    const ServerListRecord &r = filter_rooms_[index[i]];
    // With qi 5, a room admitting 3 to 0 passes because a maximum of 0 is no limit, while one
    // admitting 1 to 4 is left out.
    if (!all_belts && !(r.min_belt <= qi && (r.max_belt <= 0 || r.max_belt >= qi))) continue;
    if (no_password && r.password != 0) continue;
    if (official && r.official == 0) continue;
    if (tourney && r.tournament == 0) continue;
    o.slots[o.count++] = index[i];
  }
  order_.publish(o);
  visible_count_.store(o.count, std::memory_order_release);
}

void ServerBrowser::set_sort(int column, int descending) {
  sort_.publish(ServerListSort{column, descending ? 1 : 0});
  update_local_qi();
  filter_and_sort();
}

void ServerBrowser::toggle_sort_column(int column) {
  const ServerListSort previous = sort_.read();
  // The direction flips even when the column changes: from {1, 0}, a click on column 3 gives {3,
  // 1}.
  set_sort(column, 1 - previous.descending);
}

void ServerBrowser::set_show_all_belts(bool show) {
  show_all_belts_.store(show);
  // set_sort also refreshes the qi and runs the filter, so neither is repeated here as in the
  // three setters below.
  set_sort(0, 0);
}

void ServerBrowser::set_hide_password(bool hide) {
  hide_password_.store(hide);
  update_local_qi();
  filter_and_sort();
}

void ServerBrowser::set_official_only(bool only) {
  official_only_.store(only);
  update_local_qi();
  filter_and_sort();
}

void ServerBrowser::set_tourney_only(bool only) {
  tourney_only_.store(only);
  update_local_qi();
  filter_and_sort();
}

// ---- fetches ----

void ServerBrowser::begin_fetch() {
  // Only the count goes back to 0; the old records stay in their entries until a new room takes
  // the slot.
  count_.store(0, std::memory_order_release);
  staging_slot_ = -1;
  staging_open_ = false;
  past_last_slot_ = false;
  refreshing_.store(1, std::memory_order_release);
}

// The last room with whatever came after its last SERVER or DESC line, then the
// slots in stream order, then that order as the sort and the filters see it.
void ServerBrowser::end_fetch() {
  publish_staging();
  staging_open_ = false;
  refreshing_.store(0, std::memory_order_release);
  // Needed for a fetch that brought no rooms as well: filter_and_sort returns early then, and this
  // has already published an empty order.
  reset_order(entry_count());
  filter_and_sort();
}

int ServerBrowser::refresh() {
  int idle = 0;
  // staging_ has no lock of its own; winning this exchange is what gives one thread the right to
  // write it. Each later way out must store 0 again, or no further fetch could start.
  if (!fetching_.compare_exchange_strong(idle, 1)) return 1;
  // Set in advance, so a close by the server, a stop or a failed connection needs no store of its
  // own.
  fetch_end_.store(SERVER_LIST_ENDED, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(filter_mutex_);
    // Emptied before connecting, so a failed connection leaves no rooms visible.
    order_.publish(empty_order());
    visible_count_.store(0, std::memory_order_release);
  }
  refreshing_.store(0, std::memory_order_release);
  ServerConnection *connection = gameserver_connection();
  if (!connection || gameserver_refresh() != 0) {
    fetching_.store(0);
    return 1;
  }
  begin_fetch();
  // One deadline covers the whole fetch, so a server that keeps sending slowly is cut off too.
  const int64_t deadline = now_ms() + fetch_limit_ms;
  NetReader reader{};
  // If the allocation fails, the loop is skipped and the common ending below still closes the
  // connection and publishes an empty list.
  char *buffer = new (std::nothrow) char[SERVER_LINE_SIZE];
  while (buffer && connection->is_connected()) {
    if (stop_check_ && stop_check_(stop_context_)) break;
    if (now_ms() >= deadline) {
      fprintf(stderr, "gameserver_refresh : the list did not end within %i ms\n", fetch_limit_ms);
      fetch_end_.store(SERVER_LIST_TIMED_OUT, std::memory_order_release);
      break;
    }
    int second = 0;
    // 0 is a line to dispatch; 1 means none is ready, so the loop waits up to 50 ms before it
    // looks at the stop check and the deadline again. Other results are errors, of which only the
    // malformed line is recorded.
    const int got = connection->read_line(buffer, &second);
    if (got == 0) {
      dispatch_list_line(buffer, second, &reader);
      // A room past the last slot: the game keeps no more, so the rest is not read
      // (a list of a hundred thousand rooms would hold the worker for minutes).
      if (past_last_slot_) {
        fprintf(stderr, "gameserver_refresh : the list holds more than %i rooms; the rest was not read\n",
                SERVER_LIST_MAX);
        fetch_end_.store(SERVER_LIST_CUT_AT_ROOMS, std::memory_order_release);
        break;
      }
    } else if (got == 1) {
      connection->poll_readable(SERVER_LIST_WAIT_STEP_MS);
    } else if (strcmp(connection->error_text(), SERVER_MALFORMED_LINE) == 0) {
      fprintf(stderr, "gameserver_refresh : a line over %i bytes or with a zero byte; the rest was not read\n",
              SERVER_LINE_LONGEST);
      fetch_end_.store(SERVER_LIST_BAD_LINE, std::memory_order_release);
    }
  }
  delete[] buffer;
  connection->close();
  // Runs however the loop ended, so the rooms read so far are shown. fetching_ is released only
  // afterwards, because this still publishes staging_.
  end_fetch();
  fetching_.store(0);
  return 1;
}

int ServerBrowser::load_file(const char *path) {
  FILE *f = fopen(path, "r");
  if (!f) {
    fprintf(stderr, "Unable to open %s\n", path);
    refreshing_.store(0);
    return 1;
  }
  int idle = 0;
  // The file is already open here, so a caller that loses to a running fetch has to close it
  // before leaving.
  if (!fetching_.compare_exchange_strong(idle, 1)) {
    fclose(f);
    return 1;
  }
  fetch_end_.store(SERVER_LIST_ENDED, std::memory_order_release);
  begin_fetch();
  {
    std::lock_guard<std::mutex> lock(filter_mutex_);
    order_.publish(empty_order());
    visible_count_.store(0, std::memory_order_release);
  }
  NetReader reader{};
  char line[LIST_FILE_LINE];
  while (fgets(line, sizeof line, f)) {
    parse_cmd(NET_READER_SERVER_LIST, line, &reader);
    // A fresh reader for each line keeps state from one line out of the next.
    reader = NetReader{};
  }
  fclose(f);
  end_fetch();
  fetching_.store(0);
  return 0;
}
