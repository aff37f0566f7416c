// The server list: the open game rooms as a list server streams them (KELMORAD,
// SERVER, NEWGAME, INFO, DESC and CLIENTS lines), one ServerListEntry per room, and
// the visible order of the rooms, sorted by a column and filtered by four settings.
// The fetch runs on the server-list worker (net/worker.h); the GUI and the console
// read on the main thread and never wait for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "net/buddies.h"
#include "net/synced_value.h"
#include "sim/rules.h"

constexpr int SERVER_LIST_MAX = 256;       // rooms the list holds
constexpr int SERVER_TEXT_SIZE = 128;      // address, room name and description
constexpr int SERVER_CLIENT_SLOTS = 32;    // client names of a room
constexpr int SERVER_CLIENT_NAME_SIZE = 32;  // 31 characters and the terminator
constexpr int SERVER_INFO_NUMBERS = 9;     // the numbers after an INFO line's ';'
constexpr int SERVER_SORT_COLUMNS = 7;
// How long one fetch may read before it gives up on a server that never closes.
constexpr int SERVER_LIST_FETCH_LIMIT_MS = 60000;
// While the server sends nothing, how long the fetch waits for its next bytes
// before it looks at its stop request and its limit again (ms): the worker's stop
// at the game's end waits no longer than this for a silent server.
constexpr int SERVER_LIST_WAIT_STEP_MS = 50;

// How the last fetch ended: the list server closed it (or it was stopped, or none
// answered), the limit passed, a room began past the last slot (the rest is not
// read: the game keeps no more), or a line the connection cannot hand out came
// (over 4096 bytes, a zero byte in it) and nothing after it could be read.
enum ServerListFetchEnd : int {
  SERVER_LIST_ENDED,
  SERVER_LIST_TIMED_OUT,
  SERVER_LIST_CUT_AT_ROOMS,
  SERVER_LIST_BAD_LINE,
};

// One room. Every text is terminated; the client names end at the first empty one
// (or after all 32).
struct ServerListRecord {
  int slot;                           // the entry's slot 0..255, -1 in a never-used one
  char address[SERVER_TEXT_SIZE];     // "host:port" of the room's game server
  char room_name[SERVER_TEXT_SIZE];
  char description[SERVER_TEXT_SIZE];
  char clients[SERVER_CLIENT_SLOTS][SERVER_CLIENT_NAME_SIZE];
  int max_players;
  int players;
  int min_belt;       // lowest qi admitted, 0: none
  int max_belt;       // highest qi admitted, 0 or less: none
  int tournament;     // > 0: a tournament is on
  int min_bet;
  int total_bets;
  int entry_fee;
  int buddies;        // client names on the buddy list
  int password;       // > 0: the room asks for one
  int has_server_line;  // 0: opened by KELMORAD, its SERVER line not seen yet
  int official;
  RuleSet rules;      // the room's NEWGAME rules; rules.mod is the mod name
};

// One room as the worker publishes it and the readers copy it.
class ServerListEntry {
 public:
  ServerListEntry();  // holds the never-used record: slot -1, has_server_line 1
  ServerListEntry(const ServerListEntry &) = delete;
  ServerListEntry &operator=(const ServerListEntry &) = delete;

  // The writer's side: record, its texts cut and terminated in their fields.
  void publish(const ServerListRecord &record);
  // The newest record, waiting for a writer's copy to end.
  void read(ServerListRecord *out) const;
  // The GUI's and the console's read, never waiting: out gets the newest record
  // when the writer is not copying one, else the copy this reader took before. The
  // copy belongs to the main thread's readers (one reader thread); the worker's
  // sorting reads with read().
  static void snapshot(ServerListEntry *entry, ServerListRecord *out);

 private:
  SyncedValue<ServerListRecord> value_;
  ServerListRecord cached_;
  uint64_t cached_version_ = UINT64_MAX;
};

// The visible order: slot numbers of the visible rooms in display order, count of
// them, -1 in every place after the last.
struct ServerListOrder {
  int slots[SERVER_LIST_MAX];
  int count;
};

struct ServerListSort {
  int column;      // 0 "#+", 1 "Desc", 2 "Mod", 3 "Players", 4 "Room", 5 "Min Belt", 6 "Max Belt"
  int descending;  // 0 or 1
};

// Negative: a goes before b.
using ServerRoomCompare = int (*)(const ServerListRecord *a, const ServerListRecord *b);
// Per column {ascending, descending}. Descending is ascending reversed, except for
// the mod name: named mods first, then "classic", then rooms without a mod, in both
// directions; only the names among themselves are reversed.
extern const ServerRoomCompare server_sort_comparators[SERVER_SORT_COLUMNS][2];

// The main thread's reading of the local player's qi (the BELT of its item.dat),
// filled by the application. The worker never reads item.dat: the main thread
// publishes the value (ServerBrowser::update_local_qi) and the filter uses that.
extern int (*server_list_local_qi_hook)();

// The server list (global object slot 16).
class ServerBrowser {
 public:
  // Never-used entries, count 0, nothing visible, sort {0, 0}, all belts shown;
  // the list servers' connection is set up (net/endpoints.h).
  ServerBrowser();
  ~ServerBrowser();
  ServerBrowser(const ServerBrowser &) = delete;
  ServerBrowser &operator=(const ServerBrowser &) = delete;

  // Makes this browser the one the server-list column's handlers fill.
  void register_handlers();

  // One whole fetch from the list server; always 1. Returns at once, fetching
  // nothing, while another fetch (or load_file) runs on any thread. It waits at
  // most a second at a time for the server, ends when the server closes, at
  // fetch_limit_ms, when the stop check says so, at a room past the last slot or at
  // a line that cannot be read (last_fetch_end; each but the first and the stop
  // with one stderr line), and publishes the last room (its CLIENTS line included)
  // before the final order.
  int refresh();
  // Non-zero while a fetch reads lines (the worker's keep-running test).
  int is_refreshing() const;
  // How the last fetch ended (the list is what came before it). Any thread; meant
  // to be read once the fetch has ended.
  ServerListFetchEnd last_fetch_end() const { return fetch_end_.load(std::memory_order_acquire); }
  // True when the last fetch ended at fetch_limit_ms.
  bool last_fetch_timed_out() const { return last_fetch_end() == SERVER_LIST_TIMED_OUT; }
  // Fills the list from a file of server-list lines. 1 with "Unable to open %s\n"
  // on stderr when it cannot be opened, else 0.
  int load_file(const char *path);

  // Sorts and filters every opened slot and publishes the order and its count
  // together. Runs on both threads; one run at a time.
  void filter_and_sort();
  void set_sort(int column, int descending);
  // A column button: that column, the previous direction flipped.
  void toggle_sort_column(int column);
  // "Belt Restriction": resets the sort to {0, 0}.
  void set_show_all_belts(bool show);
  void set_hide_password(bool hide);
  void set_official_only(bool only);
  void set_tourney_only(bool only);
  // Publishes the order 0..n-1 (n visible).
  void reset_order(int n);

  // Slots in use (the last may still be filling). Readers look no further.
  int entry_count() const { return count_.load(std::memory_order_acquire); }
  // The visible count of the last published order.
  int visible_count() const { return visible_count_.load(std::memory_order_acquire); }
  // Entry of slot (0..255); null outside.
  ServerListEntry *entry(int slot);
  // The main thread's copy of the visible order: refreshed when it changed and the
  // writer is not publishing one, never waiting.
  const ServerListOrder &order_snapshot();
  // The newest order, waiting for a writer's copy.
  ServerListOrder read_order() const { return order_.read(); }
  ServerListSort sort_setting() const { return sort_.read(); }
  // Holds the order's mutex as a publishing writer does, until the lock is dropped.
  std::unique_lock<std::mutex> hold_order() const { return order_.hold(); }

  // The local player's qi for the belt filter: the main thread publishes it.
  void publish_local_qi(int qi) { local_qi_.store(qi, std::memory_order_release); }
  int local_qi() const { return local_qi_.load(std::memory_order_acquire); }
  // Main thread: publishes server_list_local_qi_hook's value (when filled).
  void update_local_qi();

  // Asked once a pass of a fetch: non-zero ends it (the worker's stop request).
  using StopCheck = int (*)(void *context);
  void set_stop_check(StopCheck check, void *context);

  // Set before a fetch starts: the overall limit, the clock it is measured on
  // (null: the monotonic clock, in ms) and the buddy test of the client names.
  int fetch_limit_ms = SERVER_LIST_FETCH_LIMIT_MS;
  int64_t (*clock_ms)() = nullptr;
  int (*buddy_check)(const char *name) = is_buddy;

  // The lines' effects on the room being built (the column handlers call them; the
  // fetch's thread only).
  void next_entry();                                    // KELMORAD
  void set_server(const char *address, const char *name);  // SERVER
  void set_newgame(const RuleSet &rules);               // NEWGAME, not published
  void set_info(int players, const int numbers[SERVER_INFO_NUMBERS]);  // INFO
  void set_description(const char *text);               // DESC
  void set_clients(const char *text);                   // CLIENTS, not published

 private:
  void begin_fetch();
  void end_fetch();
  void publish_staging();
  int64_t now_ms() const;

  SyncedValue<ServerListOrder> order_;
  ServerListOrder order_copy_{};  // the main thread's reader copy
  uint64_t order_copy_version_ = UINT64_MAX;
  SyncedValue<ServerListSort> sort_;
  ServerListEntry *entries_[SERVER_LIST_MAX] = {};
  ServerListRecord staging_{};
  int staging_slot_ = -1;
  bool staging_open_ = false;  // false before the first KELMORAD and after the 256th
  bool past_last_slot_ = false;  // a room began after the 256th (the fetch's thread)
  std::atomic<int> count_{0};
  std::atomic<int> visible_count_{0};
  std::atomic<int> refreshing_{0};
  std::atomic<int> fetching_{0};  // a fetch or load_file runs
  std::atomic<ServerListFetchEnd> fetch_end_{SERVER_LIST_ENDED};
  std::atomic<int> local_qi_{0};
  std::atomic<bool> show_all_belts_{true};
  std::atomic<bool> hide_password_{false};
  std::atomic<bool> official_only_{false};
  std::atomic<bool> tourney_only_{false};
  StopCheck stop_check_ = nullptr;
  void *stop_context_ = nullptr;
  // filter_and_sort's own: one run at a time, its room copies and index array.
  std::mutex filter_mutex_;
  ServerListRecord *filter_rooms_ = nullptr;
};
