/*
 * Keeps text lines in a circular array: pushes write at head, pops read at tail, and both slots
 * step forward through ring_slot. Every line goes in and out through copy_line, which cuts and
 * zero-fills. head equals tail both when the ring is empty and when it is full, so count tells the
 * two apart.
 */
#include "sim/line_ring.h"

#include <cstring>

namespace {

// Copies src into destination of length bytes: cut at length - 1, terminated, the
// rest zero-filled.
void copy_line(char *destination, int length, const char *src) {
  if (!destination || length < 1) return;
  size_t n = strnlen(src, LINE_RING_LINE_SIZE - 1);
  if (n > static_cast<size_t>(length - 1)) n = static_cast<size_t>(length - 1);
  memcpy(destination, src, n);
  memset(destination + n, 0, static_cast<size_t>(length) - n);
}

// C++ % keeps the sign of its left side, so the second step lifts negatives: -1 gives -1, then
// 1023.
int ring_slot(int index) { return ((index % LINE_RING_LINES) + LINE_RING_LINES) % LINE_RING_LINES; }

}  // namespace

void line_ring_init(LineRing *ring) {
  if (!ring) return;
  memset(ring->lines, 0, sizeof ring->lines);
  ring->count = 0;
  ring->head = 0;
  ring->tail = 0;
}

void line_ring_init_copy(LineRing *ring) { line_ring_init(ring); }

int line_ring_push(LineRing *ring, const char *text) {
  if (!ring || !text || ring->count >= LINE_RING_LINES) return 1;
  copy_line(ring->lines[ring->head], LINE_RING_LINE_SIZE, text);
  ring->count++;
  ring->head = ring_slot(ring->head + 1);
  return 0;
}

int line_ring_push_overwrite(LineRing *ring, const char *text) {
  if (!ring || !text) return 1;
  if (ring->count >= LINE_RING_LINES) {
    ring->lines[ring->tail][0] = '\0';
    ring->tail = ring_slot(ring->tail + 1);
    ring->count--;
  }
  // In a full ring head equals tail, so this push fills the slot just emptied; it cannot fail, as
  // count is now at most 1023.
  line_ring_push(ring, text);
  return 0;
}

int line_ring_pop(LineRing *ring, char *destination, int length) {
  if (!ring || !destination || length < 1) return 1;
  if (ring->count <= 0) {
    memset(destination, 0, static_cast<size_t>(length));
    return 1;
  }
  copy_line(destination, length, ring->lines[ring->tail]);
  memset(ring->lines[ring->tail], 0, LINE_RING_LINE_SIZE);
  ring->count--;
  ring->tail = ring_slot(ring->tail + 1);
  return 0;
}

void line_ring_nth_newest(const LineRing *ring, char *destination, int length, int n) {
  if (!ring) return;
  if (n > LINE_RING_LINES - 1) n = LINE_RING_LINES - 1;
  if (n < 0) n = 0;
  // With head 0 the newest line sits in slot 1023, reached as ring_slot(-1).
  copy_line(destination, length, ring->lines[ring_slot(ring->head - 1 - n)]);
}

void line_ring_nth_oldest(const LineRing *ring, char *destination, int length, int n) {
  if (!ring) return;
  // Reading n of exactly 1024 wraps to the oldest line; beyond it means "the oldest"
  // as well: kept that way for the history's callers.
  if (n > LINE_RING_LINES || n < 0) n = 0;
  copy_line(destination, length, ring->lines[ring_slot(ring->tail + n)]);
}
