// The console rows whose work is the match flow's: their handlers live here and are
// bound to their rows of the console table at start-up (install_match_console);
// their workers take 8-bit text and are what the GUI's windows call too. Messages
// go to the chat (type 4).
#pragma once

// "replay/<name>" read and played; a name that may not be a path there gives
// "Unable to load replay" and changes nothing.
void console_loadreplay(const char *name);

// Binds the match flow's console rows (loadreplay) to their handlers. The
// application calls it at start-up, before the first line is dispatched; a second
// call binds the same handlers again.
void install_match_console();
