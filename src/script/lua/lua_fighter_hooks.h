// What the scripts' fighter functions ask of the libraries above the scripting one:
// the match flow's selection and result announcement and the application's mouse
// picking. The application fills the table at start-up (install_lua_fighter_hooks);
// tests install their own. A null entry does nothing.
#pragma once

struct LuaFighterHooks {
  // The fighter that mouse picking may no longer select; -1 none
  // (set_player_select_lock).
  void (*set_player_select_lock)(int fighter);
  // The result sound and texts of the match just decided (announce_match_result).
  void (*announce_match_result)();
};

extern LuaFighterHooks lua_fighter_hooks;
