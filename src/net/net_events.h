// What the network library tells the layers above it while it joins rooms and keeps
// lobby links: its notices and messages for the chat, the chat tabs it opens, the room's new name,
// and the game flow's fresh online game and its fall back to a local one. The chat
// store (install_chat) and the match flow (install_match_listeners) install their
// entries at start-up; tests install recorders. A null entry means "nothing
// happens", or the default its comment names. The account it logs in with is its own (net/account.h);
// the chat tab on screen is told to it by the chat store (net_set_chat_tab).
#pragma once

struct NetEvents {
  // ---- the chat ----
  // A notice of the game server's connection (connected, failed, lost) of a chat
  // type for the chat tab on screen.
  void (*connection_notice)(const char *text, int type);
  // A lobby link's message of a chat type for chat tab `tab`.
  void (*lobby_message)(int tab, const char *text, int type);
  // A game-server message of a chat type for the game server's tab.
  void (*room_message)(const char *text, int type);
  // A lobby room joined on chat tab `tab`: its caption, and the tab marked as a
  // lobby room's.
  void (*lobby_tab_opened)(int tab, const char *caption);
  // Joining a game server: the "Game" tab (tab 1 when free) opened and made the
  // game server's tab.
  void (*game_tab_opened)();
  // The game room's name changed (chat tab 0 is captioned with it).
  void (*room_name_changed)(const char *name);

  // ---- the game flow ----
  // Leaving a room: the customisations cleared and a fresh online game with the
  // default online rules.
  void (*leave_room_game)();
  // After an accepted greeting: the fresh online game that waits for NEWGAME.
  void (*start_online_game)();
  // A join failed (or /disconnect ended it) and left the player in no room (the old
  // one was left for it), or a room was lost before it started a game of its own:
  // the game falls back from online to a local game, as Space over a replay or
  // Ctrl+N does once a server is lost (net_ready_or_reset).
  void (*join_failed_game)();
};

extern NetEvents net_events;

// Calls a hook when it is set; otherwise evaluates to nothing.
#define NET_EVENT(name, ...) (net_events.name ? net_events.name(__VA_ARGS__) : void())
