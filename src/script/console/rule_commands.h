// The console commands that change the running game, its rules, its fighters and
// its files: set, loadplayer, loadgui, exportworld, exportrules, savereplay,
// opener, clearblood, povshot, screenshot, quit and frameskip (the match flow's
// own rows are match/console_match_commands). The workers named console_ take 8-bit text and
// are what the game-rules, mods, replays and save-replay windows and the Lua API
// call. Messages go to the chat (type 4).
#pragma once

#include <cstdint>

// Row handlers of console_command_table.
void cmd_set(const uint16_t *argument);
void cmd_frameskip(const uint16_t *argument);
void cmd_exportworld(const uint16_t *argument);
void cmd_exportrules(const uint16_t *argument);
void cmd_povshot(const uint16_t *argument);
void cmd_loadplayer(const uint16_t *argument);
void cmd_loadgui(const uint16_t *argument);
void cmd_clearblood(const uint16_t *argument);
void cmd_savereplay(const uint16_t *argument);
void cmd_opener(const uint16_t *argument);

// With text "<key> [value]" (cut at its first line break): a key and a value are
// sent online as "set %s %s\n", else set in the rules being changed (the current
// rules, offline the local rules) by full or short name; offline whatever the keep
// flags hold, a mod the setter takes noted as the player's choice (sim/rules.h), and
// the key's text is then printed ("none" for no rule). Null: the chat shows 35
// lines and the 26 rules are listed through console_print, "%s: %s", or
// "^02%s: %s -> %s" for a rule whose two values differ. The listing has one sense
// whatever plays (a local game, a mod, a replay, the demonstration, a lesson): the
// value the game on show started with and plays (its preset, mod and line applied),
// then the value the rules being changed hold, which offline the next local game
// plays.
void console_set(const char *text);
// The world as mod text to a path of the game directory: "World information
// exported to %s", or "unable to export to %s" (also for a name that may not be a
// path there, or one too long).
void console_exportworld(const char *name);
// The game as "replay/<name>.rpl", titled with the name. Offline the account's
// user is its author and fighter 0's name, the other fighters take their default
// names back; online the names come from the room's bout list unless a replay
// plays. "saved %s" with the path, or "unable to save replay" (also for a name
// that may not be a file name, or too long).
void console_savereplay(const char *name);
