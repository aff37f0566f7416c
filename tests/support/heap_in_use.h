// What the process holds on the heap, as the allocator counts it: for tests of what
// a library keeps, never the resident memory, which depends on the machine and on
// what the allocator keeps for its next use.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELMORAD_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELMORAD_SANITIZER_HEAP 1
#endif
#endif

#ifdef KELMORAD_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

// Bytes handed out and not yet freed, over every thread: the sanitizer's own count
// under AddressSanitizer (the bytes asked for) and ThreadSanitizer (rounded up to
// its size classes and pages), else glibc's.
inline size_t heap_in_use() {
#ifdef KELMORAD_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}
