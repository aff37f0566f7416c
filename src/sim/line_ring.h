// LineRing: a fixed ring of text lines, used as a queue (the download queue) and as
// a history (the console history). Main thread only.
#pragma once

constexpr int LINE_RING_LINES = 1024;
constexpr int LINE_RING_LINE_SIZE = 256;  // 255 characters and the terminator

struct LineRing {
  char lines[LINE_RING_LINES][LINE_RING_LINE_SIZE];
  int count;  // lines held, 0..1024
  int head;   // slot written next
  int tail;   // slot of the oldest line
};

// Empties the ring. line_ring_init_copy is the same for the copies its users keep.
void line_ring_init(LineRing *ring);
void line_ring_init_copy(LineRing *ring);
// Appends text (cut at 255 characters). 1, ring unchanged, when the ring is full or
// text is null; else 0.
int line_ring_push(LineRing *ring, const char *text);
// As line_ring_push, dropping the oldest line first when the ring is full. 0, or 1
// for a null text (ring unchanged).
int line_ring_push_overwrite(LineRing *ring, const char *text);
// Moves the oldest line into destination (length bytes, cut at length - 1 and
// terminated, the rest zero-filled); 0. An empty ring gives the empty text and 1; a
// null destination or a length below 1 gives 1 and leaves the ring as it was.
int line_ring_pop(LineRing *ring, char *destination, int length);
// Copies the line n places before the newest (n 0 the newest; above 1023 counts as
// 1023, below 0 as 0), whatever the slot holds. Copies as line_ring_pop.
void line_ring_nth_newest(const LineRing *ring, char *destination, int length, int n);
// Copies the line n places after the oldest (n 0 the oldest; above 1024 and below 0
// count as 0), whatever the slot holds. Copies as line_ring_pop.
void line_ring_nth_oldest(const LineRing *ring, char *destination, int length, int n);
