// Recorders for the network library's upward calls (net/net_hooks.h): chat lines
// per tab, tab captions and states, the tab on screen, the account and the game
// flow's calls. Installed by a test's fixture and taken back at its end.
#pragma once

#include <string>
#include <vector>

#include "net/net_hooks.h"
#include "support/hook_tables.h"

struct NetHookProbe {
  NetHookProbe();
  ~NetHookProbe();
  NetHookProbe(const NetHookProbe &) = delete;
  NetHookProbe &operator=(const NetHookProbe &) = delete;

  // "tab type text" per chat line; "tab caption" and "tab state" per change.
  std::vector<std::string> chat;
  std::vector<std::string> tabs;
  int current_tab = 0;
  int main_tab = 0;
  std::string user = "kelm";
  std::string password = "p4ss";
  int room_games = 0;    // leave_room_game calls
  int online_games = 0;  // start_online_game calls
  std::string room_name;

 private:
  HookTables kept_;
};
