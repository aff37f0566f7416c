/*
 * Edits a small set of fixed-size, zero-terminated 16-bit lines. Functions that touch a single
 * line fetch it through line_at, which turns a null buffer or a bad index into null, so they test
 * just that result. current picks the line that typing and erasing change. max_length feeds the
 * overflow count and does not limit what is stored.
 */
#include "script/chat/text_line_buffer.h"

#include <cstring>

#include "sim/mem.h"

namespace {

uint16_t *line_at(const TextLineBuffer *buf, int index) {
  if (buf == nullptr || buf->lines == nullptr || index < 0 || index >= buf->count) return nullptr;
  return buf->lines[index];
}

// The cap ends the scan at 256 characters even when no terminator is met.
int line_length(const uint16_t *line) {
  int n = 0;
  while (n < TEXT_LINE_MAX_CHARS && line[n] != 0) n++;
  return n;
}

}  // namespace

void TextLineBuffer::init(int line_count) {
  // Earlier lines are not freed here, so a buffer in use has to go through release first.
  lines = nullptr;
  count = capacity = 0;
  current = 0;
  active = 0;
  max_length = TEXT_LINE_DEFAULT_SHOWN;
  if (line_count < 1) return;
  lines = static_cast<uint16_t **>(mem_alloc(sizeof(uint16_t *) * line_count, ALLOC_TEXT_LINES));
  for (int i = 0; i < line_count; i++) {
    lines[i] = static_cast<uint16_t *>(mem_alloc(TEXT_LINE_BYTES, ALLOC_TEXT_LINES));
    std::memset(lines[i], 0, TEXT_LINE_BYTES);
  }
  count = capacity = line_count;
}

void TextLineBuffer::release() {
  if (lines != nullptr) {
    // The lines are freed before the array that holds their addresses.
    for (int i = 0; i < capacity; i++) mem_free(lines[i], ALLOC_TEXT_LINES);
    mem_free(lines, ALLOC_TEXT_LINES);
  }
  lines = nullptr;
  count = 0;
  capacity = 0;
  current = 0;
}

int TextLineBuffer::set_line(int index) {
  if (index >= 0 && index < count) current = index;
  return 0;
}

void TextLineBuffer::erase_last_char() {
  uint16_t *line = line_at(this, current);
  if (line == nullptr) return;
  const int n = line_length(line);
  if (n > 0) line[n - 1] = 0;
}

void text_line_buffer_clear(TextLineBuffer *buf) {
  if (buf == nullptr) return;
  buf->active = 0;
  for (int i = 0; i < buf->count; i++) std::memset(buf->lines[i], 0, TEXT_LINE_BYTES);
}

void text_line_buffer_activate(TextLineBuffer *buf) {
  if (buf == nullptr) return;
  buf->active = 1;
  buf->current = 0;
  if (uint16_t *line = line_at(buf, 0)) std::memset(line, 0, TEXT_LINE_BYTES);
}

void text_line_buffer_deactivate(TextLineBuffer *buf) {
  if (buf != nullptr) buf->active = 0;
}

void text_line_buffer_append_char(TextLineBuffer *buf, uint16_t ch) {
  uint16_t *line = line_at(buf, buf ? buf->current : -1);
  if (line == nullptr) return;
  const int n = line_length(line);
  if (n >= TEXT_LINE_MAX_CHARS) return;
  line[n] = ch;
  // At n = 255 the character takes the last free place and the terminator lands in unit 256, the
  // end of the line.
  line[n + 1] = 0;
}

void text_line_buffer_set_text(TextLineBuffer *buf, int index, const uint16_t *source) {
  uint16_t *line = line_at(buf, index);
  if (line == nullptr) return;
  int n = 0;
  if (source != nullptr) {
    while (n < TEXT_LINE_MAX_CHARS && source[n] != 0) {
      line[n] = source[n];
      n++;
    }
  }
  // A source of 300 characters stops at n = 256, which leaves this last unit for the terminator.
  line[n] = 0;
}

void text_line_buffer_get_text(const TextLineBuffer *buf, int index, int length, void *dest) {
  const uint16_t *line = line_at(buf, index);
  if (line == nullptr || dest == nullptr || length <= 0) return;
  // length counts bytes: 20 copies 10 units, so a text of 10 or more characters arrives without
  // its terminator.
  const int n = length < TEXT_LINE_BYTES ? length : TEXT_LINE_BYTES;
  std::memcpy(dest, line, n);
}

int text_line_buffer_overflow(const TextLineBuffer *buf, int index) {
  const uint16_t *line = line_at(buf, index);
  if (line == nullptr) return 0;
  // 90 characters against a max_length of 80 give 10.
  const int over = line_length(line) - buf->max_length;
  return over > 0 ? over : 0;
}

int text_line_buffer_max_length(const TextLineBuffer *buf) { return buf ? buf->max_length : 0; }

void text_line_buffer_set_max_length(TextLineBuffer *buf, int length) {
  if (buf != nullptr) buf->max_length = length;
}

void text_line_buffer_reset_max_length(TextLineBuffer *buf) {
  if (buf != nullptr) buf->max_length = TEXT_LINE_DEFAULT_SHOWN;
}
