// The customisation lines of the game server and of replay files: the readers of
// item.dat's lines, each into the incoming record of fighter 0 or 1 that the next
// new game applies (cosmetics/apply_customs.h). On the wire the joint colour lines
// are named JFORCE, JRELAX and JREPLAY (the file's FORCOL, RELCOL and REPCOL), and
// DECAL and SIG have readers outside the file's table. GL-free (library customs).
#pragma once

#include "customs/customs_lines.h"

// The words a peer may send, with their readers: 20 single lines, then FLAME0..4,
// HAIR0..15 and OBJ0..20. TEXT is among them, though the game server's TEXT lines
// are ignored (only replays set a fighter's text this way).
constexpr int INCOMING_CUSTOMS_WORDS = 20 + 5 + 16 + 21;
// Word n of that list (n in 0..INCOMING_CUSTOMS_WORDS - 1), else null.
const char *incoming_customs_word(int n);
// The reader of a wire word; null for any other word, the file-only keys FORCOL,
// RELCOL and REPCOL included.
CustomsReader incoming_customs_reader(const char *word);
// The line's arguments into incoming record `fighter` with the word's reader.
// Nothing for a fighter other than 0 and 1, a word without a reader or null args.
void read_incoming_customs_line(int fighter, const char *word, const char *args);
