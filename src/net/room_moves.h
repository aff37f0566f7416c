// The game server's lines that decide whether the client stays and where it goes:
// the version greeting KELMORAD (30 is answered with the log-in lines, any other
// version refused with the configured update site and the connection closed),
// FORWARD to another game server (with a lobby address: both joined; either way
// back to the old address when the new server cannot be reached; a word longer than
// 255 characters is cut there, its rest never taken for the next word), JOIN a
// lobby room (both moves beside the frames, and at most NET_ROOM_MOVES_MAX in a
// row without a turn the player plays: net_follow_forward, net_follow_join), KELMLOBBY
// (the remembered room joined again) and UGC (a content offer queued when
// "autoupdate" is on and its id is not -1). The network library owns them and
// installs them in the game server's column itself. Main thread only.
#pragma once

constexpr int NET_PROTOCOL_VERSION = 30;
// FORWARD's two words keep this many characters each.
constexpr int FORWARD_WORD_SIZE = 256;

// Installs the five handlers in the game server's column. Idempotent.
void install_room_move_commands();

// The handlers, for tests that feed lines without the dispatcher.
void net_cmd_kelmorad(int id, const char *args);
void net_cmd_forward(int id, const char *args);
void net_cmd_join(int id, const char *args);
void net_cmd_kelmlobby(int id, const char *args);
void net_cmd_ugc(int id, const char *args);
