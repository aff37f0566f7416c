// The chat and console input line outside the GUI: a few 16-bit text lines, the
// line being edited, a typing flag and a display length.
#pragma once

#include <cstdint>

// Units of one line: 256 characters and the terminator.
constexpr int TEXT_LINE_UNITS = 257;
constexpr int TEXT_LINE_MAX_CHARS = TEXT_LINE_UNITS - 1;
constexpr int TEXT_LINE_BYTES = TEXT_LINE_UNITS * 2;
constexpr int TEXT_LINE_DEFAULT_SHOWN = 80;

// Every call accepts any arguments: an index outside 0..count-1 and a buffer of 0
// lines are ignored (getters answer 0).
class TextLineBuffer {
 public:
  // count lines of 257 empty units, not active, 80 characters shown. A count below
  // 1, or a failed allocation, leaves a buffer of 0 lines.
  void init(int line_count);
  // Frees the lines; count := 0.
  void release();
  int is_active() const { return active; }
  // current := index for 0..count-1; other indices are ignored. Returns 0.
  int set_line(int index);
  // Removes the last character of the current line.
  void erase_last_char();

  uint16_t **lines = nullptr;
  int count = 0;
  int capacity = 0;
  int current = 0;
  int active = 0;
  int max_length = 0;
};

// active := 0 and every line emptied.
void text_line_buffer_clear(TextLineBuffer *buf);
// active := 1, current := 0, line 0 emptied (the others keep their text).
void text_line_buffer_activate(TextLineBuffer *buf);
void text_line_buffer_deactivate(TextLineBuffer *buf);
// Appends to the current line unless it already holds 256 characters.
void text_line_buffer_append_char(TextLineBuffer *buf, uint16_t ch);
// Copies the source up to its terminator, at most 256 units, into line index and
// terminates it. A null source empties the line.
void text_line_buffer_set_text(TextLineBuffer *buf, int index, const uint16_t *source);
// Copies min(length, 514) bytes of line index into dest (length bytes of room).
void text_line_buffer_get_text(const TextLineBuffer *buf, int index, int length, void *dest);
// Characters of line index beyond max_length; 0 when it fits.
int text_line_buffer_overflow(const TextLineBuffer *buf, int index);
int text_line_buffer_max_length(const TextLineBuffer *buf);
void text_line_buffer_set_max_length(TextLineBuffer *buf, int length);
void text_line_buffer_reset_max_length(TextLineBuffer *buf);
