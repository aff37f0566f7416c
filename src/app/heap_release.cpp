#include "app/heap_release.h"

#include <malloc.h>

namespace {

bool asked = false;

}  // namespace

void fix_heap_thresholds() {
  asked = true;
  // Either setting also ends glibc's dynamic raising of both.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(HEAP_MAP_THRESHOLD));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(HEAP_TRIM_THRESHOLD));
}

bool heap_thresholds_asked() { return asked; }
