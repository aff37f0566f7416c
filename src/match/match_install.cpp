/*
 * Connects the match flow to the network and replay libraries by storing its functions in their
 * event structs, so they can start or leave games through those pointers. Storing the same
 * pointers again changes nothing.
 */
#include "match/match_install.h"

#include "files/replay_cache.h"
#include "files/replay_events.h"
#include "match/console_match_commands.h"
#include "match/game_starts.h"
#include "match/lua_match_api.h"
#include "match/online_commit.h"
#include "match/playback.h"
#include "net/net_events.h"

void install_match_listeners() {
  replay_cache_events.clear_floor_stains = clear_floor_stains;
  net_events.leave_room_game = leave_room_game;
  net_events.start_online_game = start_online_game;
  net_events.join_failed_game = net_ready_or_reset;
  replay_events.start_replay_game = start_replay_game;
}

void install_match() {
  install_match_console();
  install_match_lua();
  install_match_listeners();
}
