// Recorders for what the network library tells the layers above it
// (net/net_events.h): chat lines per tab, the tabs it opens, the room's name and the
// game flow's calls. The probe also gives the account a log-in pair ("kelm",
// "p4ss") and puts chat tab 0 on screen; the test moves the tab with
// net_set_chat_tab. Installed by a test's fixture and taken back at its end, the
// account emptied and tab 0 on screen again.
#pragma once

#include <string>
#include <vector>

#include "net/net_events.h"
#include "support/hook_tables.h"

struct NetHookProbe {
  NetHookProbe();
  ~NetHookProbe();
  NetHookProbe(const NetHookProbe &) = delete;
  NetHookProbe &operator=(const NetHookProbe &) = delete;

  // "tab type text" per lobby message, "room type text" per game-server message;
  // "tab lobby caption" per lobby tab opened, "game" per game tab opened.
  std::vector<std::string> chat;
  std::vector<std::string> tabs;
  int room_games = 0;         // leave_room_game calls
  int online_games = 0;       // start_online_game calls
  int failed_join_games = 0;  // join_failed_game calls: the fall back to a local game
  std::string room_name;

 private:
  HookTables kept_;
};
