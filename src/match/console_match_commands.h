// The console rows whose work is the match flow's: reset, loadmod, zoomplayer,
// loadreplay and runopener. Their handlers live here and are bound to their rows of
// the console table at start-up (install_match_console); the workers take 8-bit
// text and are what the GUI's windows call too. Messages go to the chat (type 4).
#pragma once

// Online (game_type 1) sends "reset\n"; offline (0) READY when connected, else a
// fresh local game; any other game type does nothing.
void console_reset(const char *unused);
// Online "set mod %s\n" (the name cut at its first line break); offline the name
// (255 characters) becomes the local rules' mod and a local game starts with it.
void console_loadmod(const char *name);
// "replay/<name>" read and played; a name that may not be a path there gives
// "Unable to load replay" and changes nothing.
void console_loadreplay(const char *name);

// Binds the match flow's console rows to their handlers. install_match calls it at
// start-up, before the first line is dispatched; a second call binds the same
// handlers again.
void install_match_console();
