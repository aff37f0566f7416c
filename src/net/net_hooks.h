// What the network library asks of the layers above it when it joins rooms and
// keeps lobby links: the chat tabs of the application, the account's credentials,
// and the game flow's fresh online game. The application fills the table at
// start-up; tests install recorders. A null entry means "nothing happens", or the
// default its comment names.
#pragma once

struct NetHooks {
  // ---- chat tabs ----
  // A message of a chat type into chat tab `tab`.
  void (*chat_print_tab)(int tab, const char *text, int type);
  // The tab of the server's messages (null: 0); the tab on screen (null: 0).
  int (*chat_main_tab)();
  int (*chat_current_tab)();
  // The caption and the state of a tab (3: a lobby room's tab).
  void (*set_chat_tab_caption)(int tab, const char *text);
  void (*chat_set_tab_state)(int tab, int state);
  // The tab of player_id, else a new one named name; -1 when all are in use.
  int (*chat_open_whisper_tab)(int player_id, const char *name);
  void (*chat_set_main_tab)(int tab);
  // The game room's name, which captions chat tab 0.
  void (*set_room_name)(const char *name);

  // ---- the account ----
  // The player name and password of the log-in lines (null: empty); the player
  // name NICK stores.
  const char *(*login_user)();
  const char *(*login_password)();
  void (*set_login_user)(const char *name);

  // ---- the game flow ----
  // Leaving a room: the customisations cleared and a fresh online game with the
  // default online rules.
  void (*leave_room_game)();
  // After an accepted greeting: the fresh online game that waits for NEWGAME.
  void (*start_online_game)();
  // The flag prefix of a bout member's user flags (two bytes with the zero).
  void (*user_flag_prefix)(int flags, char out[2]);
};

extern NetHooks net_hooks;

// Calls a hook when it is set; otherwise evaluates to nothing.
#define NET_HOOK(name, ...) (net_hooks.name ? net_hooks.name(__VA_ARGS__) : void())
