#include "app/heap_release.h"

#include <malloc.h>

namespace {

bool asked = false;

}  // namespace

bool fix_heap_thresholds() {
  asked = true;
  // Either setting also ends glibc's dynamic raising of both.
  const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(HEAP_MAP_THRESHOLD)) == 1;
  const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(HEAP_TRIM_THRESHOLD)) == 1;
  return mapped && trimmed;
}

bool heap_thresholds_asked() { return asked; }
