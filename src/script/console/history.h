// The console history: the last 1024 lines the player submitted in the chat input,
// chat text and slash commands alike, oldest dropped first. The chat input recalls
// them with Up and Down, the `history` command lists them, and "history.log" in the
// game directory keeps them between runs (read at start-up, written at the game's
// end by whichever path ends it, sim/game_end.h). Changed by the main thread only,
// each change under GameRecordsLock.
#pragma once

// Appends line (cut at 255 bytes) with the password of a login or pass command in
// stars (console_mask_password); an empty or null line is not added.
void history_add(const char *line);
// The n-th newest line (0 the line added last, 0..1023) into destination (size
// bytes, cut and terminated); the empty text where no line is held.
void history_newest(char *destination, int size, int n);
// The n-th oldest line (0 the oldest; n above 1024 counts as 0), as history_newest.
void history_oldest(char *destination, int size, int n);
// Empties the history.
void history_clear();

// Reads "history.log": pieces of at most 255 bytes (a longer text line becomes
// several), each trimmed of surrounding blanks and line ends, the empty ones
// skipped; only the last 1024 stay. 0 read; 1 with "failed to open history.log\n"
// on stderr when the file cannot be opened (the history is left as it was).
int history_load();
// Writes the held lines to "history.log", oldest first, one "%s\n" each. 0 written;
// 1 with "failed to open history.log\n" when the file cannot be created, or
// "failed to write history.log\n" when a write fails (the old file stays whole).
// The game's own call is the end's writer (game_end_hooks), under the records' lock.
int history_save();

// The `history` command: every held line in the chat (type 4), oldest first. It
// never follows an output redirection.
void console_history();
