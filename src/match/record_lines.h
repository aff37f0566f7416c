// The game server's customisation and player-record lines (part of the game
// server's column, match/server_commands.h).
//
// Customisation lines (BODCOL, GRADCOL1, GRADCOL2, JFORCE, JRELAX, JREPLAY,
// TRAILCOL, ITEM, DECAL, SIG, BELT, GENDER, BELTNAME, the texture-choice lines,
// FLAME0..4, HAIR0..15, OBJ0..20) fill the incoming record of fighter 0 or 1 with
// the readers of item.dat's lines (customs/incoming_lines.h); the next new game
// applies it. TEXT and TEX are accepted and ignored: a server does not set a
// fighter's text.
//
// Player records: GHOST (the local player's equipment, written to its
// equipment.dat at once), RPG and the RPG joint lines, OPENER and BET, each for a
// fighter of the running game; a line for any other fighter changes nothing.
// MONEY is the cosmetics' own handler (net_cmd_money). Main thread only.
#pragma once

// Installs these handlers in the game-server column. Idempotent.
void install_record_commands();
