// The game server's lines about the room's members and what they say (part of the
// game server's column, match/server_commands.h; BOUT, the bout list, is there).
//
// USERS fills the room's user list (global object slot 10) from a slot on;
// SPECSTATE the spectators of chat tab 0's list (slot 12) with their state bits;
// CLIENTS 2 names both fighters; SAY prints in the server's chat tab by speaker
// (server, this client, anyone else); WHISPER finds or opens the whisper tab of the
// other party; CENTERPRINT shows a centred message; EMOTE a text over a fighter.
// SPECS and INFO are accepted and ignored; SHOUT is the scene's own handler
// (net_cmd_shout).
//
// Every slot, name and text comes from the peer: slots outside 0..31 change
// nothing, names are cut at 31 characters (whisper names read at most 32, the
// colon included), texts are read into bounded buffers. Main thread only.
#pragma once

// Installs these handlers in the game-server column. Idempotent.
void install_room_commands();

// The centred message of a CENTERPRINT line: font 2, the "text" colour row, this
// many seconds.
constexpr int CENTERPRINT_FONT = 2;
constexpr int CENTERPRINT_SECONDS = 10;
