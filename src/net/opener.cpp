/*
 * Reads an opener record from a line of words and numbers, formats one as an "OPENER" line, and
 * words it for display in a long and a short form. The parser hands one pointer from field to
 * field; once a field is missing the pointer is null and the remaining fields keep their values.
 * The formatted line sits in a static buffer that the next call overwrites.
 */
#include "net/opener.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "sim/number_lists.h"

namespace {

char line_buffer[OPENER_LINE_SIZE];

bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// One "%s" field into size bytes: blanks skipped, the word cut to size - 1
// characters and the rest of it skipped. Null when no word is left (out unchanged).
const char *scan_word(const char *p, char *out, size_t size) {
  while (is_space(*p)) p++;
  if (*p == '\0') return nullptr;
  const char *word = p;
  while (*p != '\0' && !is_space(*p)) p++;
  size_t n = static_cast<size_t>(p - word);
  if (n > size - 1) n = size - 1;
  memcpy(out, word, n);
  out[n] = '\0';
  return p;
}

// Fields are separated by blanks, so an empty word would vanish and shift the ones after it;
// "empty" holds its place.
const char *or_empty_word(const char *text) { return text[0] != '\0' ? text : "empty"; }

}  // namespace

void parse_opener_line(const char *args, Opener *opener) {
  if (!args || !opener) return;
  const char *p = scan_word(args, opener->text, sizeof opener->text);
  // The order here is the order of the numbers in the line and must stay in step with
  // format_opener_line.
  int *const numbers[] = {&opener->known,  &opener->wins,   &opener->losses, &opener->draws,
                          &opener->has_author, &opener->value7, &opener->value8, &opener->value9};
  for (int *field : numbers) {
    if (p) p = scan_int(p, field);
  }
  if (p) p = scan_word(p, opener->author, sizeof opener->author);
  if (!p) return;
  while (is_space(*p) && *p != '\n') p++;
  size_t n = strcspn(p, "\n");
  if (n == 0) return;
  if (n > sizeof opener->title - 1) n = sizeof opener->title - 1;
  memcpy(opener->title, p, n);
  opener->title[n] = '\0';
}

const char *format_opener_line(int fighter, const Opener *opener) {
  line_buffer[0] = '\0';
  if (!opener) return line_buffer;
  snprintf(line_buffer, sizeof line_buffer, "OPENER %i;%s %i %i %i %i %i %i %i %i %s %s\n", fighter,
           or_empty_word(opener->text), opener->known, opener->wins, opener->losses, opener->draws,
           opener->has_author, opener->value7, opener->value8, opener->value9, or_empty_word(opener->author),
           opener->title);
  return line_buffer;
}

void opener_console_text(const Opener *opener, char *out, int size) {
  if (!out || size < 1) return;
  const size_t room = static_cast<size_t>(size);
  out[0] = '\0';
  if (!opener || opener->text[0] == '\0') {
    // The tests run from least to most known: no text yet, a text without a record, then the
    // record with or without title and author.
    snprintf(out, room, "%s", "Opener only available after first turn");
  } else if (opener->known == 0) {
    snprintf(out, room, "%s", opener->text);
  } else if (opener->has_author) {
    snprintf(out, room, "%s (%s by %s) win: %i lose: %i draw: %i", opener->text, opener->title, opener->author,
             opener->wins, opener->losses, opener->draws);
  } else {
    snprintf(out, room, "%s win: %i lose: %i draw: %i", opener->text, opener->wins, opener->losses,
             opener->draws);
  }
}

void opener_panel_text(const Opener *opener, char *out, int size) {
  if (!out || size < 1) return;
  out[0] = '\0';
  if (!opener) return;
  // Fewer than two characters count as no name: an empty title with the text "ab", 1 win and 2
  // losses shows "ab" above "W:1 L:2 D:0". When both are too short the output stays empty.
  const char *shown = strlen(opener->title) >= 2 ? opener->title : strlen(opener->text) >= 2 ? opener->text : nullptr;
  if (!shown) return;
  snprintf(out, static_cast<size_t>(size), "%s\nW:%i L:%i D:%i", shown, opener->wins, opener->losses,
           opener->draws);
}
