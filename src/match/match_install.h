// What the match flow registers below itself at start-up: its console rows
// (reset, loadmod, zoomplayer, loadreplay, runopener), its Lua functions, and its
// answers to the games the network and the replay reader start
// (install_match_listeners). The application calls install_match once every
// library below has been set up; a second call registers the same again.
#pragma once

void install_match();
// The network's leaving of a room and fresh online game, and a replay's NEWGAME
// line, answered by the match flow's game starts; a restored cache frame's
// stains cleared (replay_cache_events).
void install_match_listeners();
