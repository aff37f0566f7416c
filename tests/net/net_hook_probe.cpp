/*
 * Turns the network library's event calls into plain strings and counts a test can compare. The
 * hooks are free functions with no object argument, so they reach the live recorder through one
 * file-wide pointer.
 */
#include "net_hook_probe.h"

#include "net/account.h"
#include "net/services.h"

namespace {

// Null outside a probe's life. Probes must not overlap: a second would take over the recording,
// and its end would leave the first's hooks a null pointer.
NetHookProbe *probe;

// Tab 2, type 1 and "hi" are kept as "2 1 hi".
void lobby_message(int tab, const char *text, int type) {
  probe->chat.push_back(std::to_string(tab) + " " + std::to_string(type) + " " + text);
}
void room_message(const char *text, int type) {
  probe->chat.push_back("room " + std::to_string(type) + " " + text);
}
void lobby_tab_opened(int tab, const char *caption) {
  probe->tabs.push_back(std::to_string(tab) + " lobby " + caption);
}
void game_tab_opened() { probe->tabs.push_back("game"); }
void room(const char *name) { probe->room_name = name; }
void leave_room() { probe->room_games++; }
void online_game() { probe->online_games++; }
void failed_join_game() { probe->failed_join_games++; }

void reset_account() {
  set_login_user("");
  set_login_password("");
  net_set_chat_tab(0);
}

}  // namespace

NetHookProbe::NetHookProbe() {
  // Must precede the assignments below, or the recorders themselves would be kept as the table to
  // restore.
  kept_.keep_and_clear(net_events);
  probe = this;
  NetEvents &h = net_events;
  h.lobby_message = lobby_message;
  h.room_message = room_message;
  h.lobby_tab_opened = lobby_tab_opened;
  h.game_tab_opened = game_tab_opened;
  h.room_name_changed = room;
  h.leave_room_game = leave_room;
  h.start_online_game = online_game;
  h.join_failed_game = failed_join_game;
  // Empties the log-in pair, so it has to run before the pair is set.
  reset_account();
  set_login_user("kelm");
  set_login_password("p4ss");
}

NetHookProbe::~NetHookProbe() {
  // The hooks go back before the pointer is cleared, as each recorder dereferences it unchecked.
  kept_.restore();
  reset_account();
  probe = nullptr;
}
