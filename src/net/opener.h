// The text forms of a fighter's opener record (sim/records.h Opener): the game
// server's OPENER line, "OPENER fighter;" and eleven blank-separated fields: name,
// known, wins, losses, draws, has author, three carried values, author, and the
// title as the rest of the line. And what /opener and the opener panel show of it.
#pragma once

#include "sim/records.h"

constexpr int OPENER_LINE_SIZE = 1024;

// Reads an OPENER argument text into opener, as "%s %i %i %i %i %i %i %i %i %s
// %64[^\n]" reads it: the name cut to 31 characters and the author to 31 (the rest
// of a longer word skipped), the title (blanks before it skipped, up to the end of
// the line) to 63; the reading stops at the first field that does not read, and
// the fields from there on keep their values.
void parse_opener_line(const char *args, Opener *opener);
// "OPENER %i;%s %i %i %i %i %i %i %i %i %s %s\n" in a 1024-byte buffer that the
// next call overwrites. An empty name or author is written "empty", so that the
// line reads back field for field.
const char *format_opener_line(int fighter, const Opener *opener);

// The line /opener prints for a fighter (size bytes, terminated): "Opener only
// available after first turn" while the name is empty; the name alone when known
// is 0; "%s (%s by %s) win: %i lose: %i draw: %i" (name, title, author and the
// results) with an author; else "%s win: %i lose: %i draw: %i".
void opener_console_text(const Opener *opener, char *out, int size);
// The opener panel's text: "%s\nW:%i L:%i D:%i" with the title, or with the name
// when the title is shorter than two characters; empty when both are.
void opener_panel_text(const Opener *opener, char *out, int size);
