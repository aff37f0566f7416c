// What the tests read of who wrote what the passes draw (options/guest_writes.h).
#pragma once

#include <string>

#include "options/guest_writes.h"

// The place of a live mark and its script's load, "<file>:<line>:#<load>"; "#0" for
// a mark that is no script's.
inline std::string guest_place_text(GuestMark mark) {
  char where[GUEST_PLACE_SIZE];
  unsigned script = 0;
  guest_mark_place(mark, where, sizeof where, &script);
  return std::string(where) + "#" + std::to_string(script);
}
