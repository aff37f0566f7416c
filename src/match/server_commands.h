// The game server's column of the line dispatcher (net/dispatch.h): what each line
// of the game server does to the running game.
//
// Room and game flow: SERVER (room name), ID (own client id), CONNECT, DISCONNECT
// and KICK (notices in the server's chat tab; KICK leaves the server), ECHO (the
// echo test), STEAM (read, ignored), NEWGAME (a new online game with the rules,
// teams and start positions that TEAMS and ENGAGE collected in the pending record),
// NEWRULES, RUN (the server-command gate of the console), PAUSE, UNPAUSE, ANNOUNCE
// (the scripts' announce_callback), and BOUT (the room's bout list,
// match/bout_list.h). The room's members and chat (match/room_lines.h) and
// the customisation and player-record lines (match/record_lines.h) are
// installed with the rest.
//
// Turns: between two turns the server sends every fighter's state (QAT, POS,
// LINVEL, ANGVEL as text or as P_ blocks, CRUSH, FRACT), the world's (WORLD,
// P_ENV), the moves (GRIP, JOINT, their batch twins, BATCH), scores and results
// (FRAME, GAME, LOST, WIN, WIN2), breaks due within the turn (BREAK, DISCL), the
// hinge motors (HINGEFMAX, HINGEVEL, applied at once), grip sizes (SIZE), grab
// records (GRAB) and ready players (READY). The states are staged, with their bits
// in staged_flags and GameState::received; the turn cycle starts the turn once
// everything is in and takes the states over at its end (match/turn_cycle.h).
//
// Every number comes from the peer: a fighter outside the game (or outside 0..1
// where records are per fighter), a joint outside 0..19, a body outside 0..20, a
// grab record other than 0 and 1, a team count above 2, a batch frame outside the
// store or a bout position outside 0..31 makes the line change nothing. Blocks are
// copied into aligned words first and decode only the values that came, never
// more than the staging holds. Main thread only.
#pragma once

// Installs the handlers in the game-server column. Idempotent; the application
// calls it at start-up, before the first line is read.
void install_game_server_commands();

// The echo test's verdict on an ECHO reply's argument text: 1 when it holds at
// least 1501 characters with 'A' at index 1499 and a line feed at 1500 (the test
// line is 1500 letters A); 0 otherwise, a shorter text included.
int echo_reply_passes(const char *args);
