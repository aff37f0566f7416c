// Counted heap allocation: plain malloc/realloc/free with one statistics row per
// tag. The counters are unlocked; they are diagnostics, not bookkeeping the game
// relies on.
#include "sim/mem.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace {

AllocStats g_stats[ALLOC_TAG_COUNT];

AllocStats *row(int tag) {
  return (tag >= 0 && tag < ALLOC_TAG_COUNT) ? &g_stats[tag] : nullptr;
}

// The byte counters are 32-bit; adding in unsigned arithmetic wraps instead of
// overflowing, so a multi-gigabyte total reads wrong but is never undefined.
void add_bytes(AllocStats *s, size_t plus, size_t minus) {
  s->bytes = static_cast<int32_t>(static_cast<uint32_t>(s->bytes) + static_cast<uint32_t>(plus) -
                                  static_cast<uint32_t>(minus));
}

[[noreturn]] void out_of_memory(const char *who, int tag, size_t size) {
  fprintf(stderr, "%s: out of memory (tag %d, %zu bytes)\n", who, tag, size);
  exit(1);
}

void count_allocation(int tag, size_t size) {
  if (AllocStats *s = row(tag)) {
    s->allocations++;
    add_bytes(s, size, 0);
  }
}

}  // namespace

void *mem_alloc(size_t size, int tag) {
  // malloc(0) may legally return null; that is not running out of memory.
  void *p = malloc(size ? size : 1);
  if (!p) out_of_memory("mem_alloc", tag, size);
  count_allocation(tag, size);
  return p;
}

void *mem_try_alloc(size_t size, int tag) {
  void *p = malloc(size ? size : 1);
  if (p) count_allocation(tag, size);
  return p;
}

void *mem_alloc_zeroed(size_t size, int tag) {
  void *p = mem_try_alloc_zeroed(size, tag);
  if (!p) out_of_memory("mem_alloc_zeroed", tag, size);
  return p;
}

void *mem_try_alloc_zeroed(size_t size, int tag) {
  void *p = calloc(size ? size : 1, 1);
  if (p) count_allocation(tag, size);
  return p;
}

void *mem_realloc(void *ptr, size_t size, int tag) {
  // realloc(p, 0) frees p; keep the block alive so the caller's later mem_free holds.
  void *p = realloc(ptr, size ? size : 1);
  if (!p) out_of_memory("mem_realloc", tag, size);
  if (AllocStats *s = row(tag)) s->reallocations++;
  return p;
}

void mem_free(void *ptr, int tag) {
  if (!ptr) return;
  if (AllocStats *s = row(tag)) s->frees++;
  free(ptr);
}

void mem_free_sized(void *ptr, int tag, size_t size) {
  if (!ptr) return;
  if (AllocStats *s = row(tag)) add_bytes(s, 0, size);
  mem_free(ptr, tag);
}

void *mem_try_map_zeroed(size_t size, int tag) {
  void *p = mmap(nullptr, size ? size : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) return nullptr;
  count_allocation(tag, size);
  return p;
}

void mem_unmap(void *ptr, size_t size, int tag) {
  if (!ptr) return;
  if (AllocStats *s = row(tag)) {
    s->frees++;
    add_bytes(s, 0, size);
  }
  munmap(ptr, size ? size : 1);
}

void *ode_alloc(size_t size) { return mem_alloc(size, ALLOC_ODE); }

void *ode_realloc(void *ptr, size_t old_size, size_t new_size) {
  void *p = mem_realloc(ptr, new_size, ALLOC_ODE);
  add_bytes(&g_stats[ALLOC_ODE], new_size, old_size);
  return p;
}

void ode_free(void *ptr, size_t size) { mem_free_sized(ptr, ALLOC_ODE, size); }

const AllocStats *mem_stats(int tag) { return row(tag); }
