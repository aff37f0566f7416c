// Counted heap allocation. Every allocation of the game goes through these, under a
// small per-module tag, so that tests and the debug overlay can see who holds what.
// The physics engine's allocator is the tag-0 trio at the bottom.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocation tags (a small constant per module). Keep the numbers stable: they are
// the rows of the statistics table.
enum AllocTag : int {
  ALLOC_ODE = 0,
  ALLOC_GENERAL = 1,
  ALLOC_RECORDED_FRAMES = 2,
  ALLOC_FILE_NAMES = 3,  // FileList name blocks
  ALLOC_REPLAY_CACHE = 6,
  ALLOC_SURFACE_ROW = 8,  // the row buffer of a surface flip
  ALLOC_SOUND_TRACK = 9,  // the replay's recorded sounds
  ALLOC_RENDER = 10,  // renderer objects, textures and decoded images
  ALLOC_CONFIG = 12,
  ALLOC_PATHS = 14,
  ALLOC_STATIC_FILE_NAMES = 15,  // name blocks of the static FileList
  ALLOC_SCREENSHOT = 20,
  ALLOC_TEXT_LINES = 21,  // the input line buffer's lines
  ALLOC_PARENT_DIRS = 24,
  ALLOC_SPEECH_TRACK = 25,  // the replay's recorded shouts
  ALLOC_GLOBAL_OBJECTS = 26,
};

constexpr int ALLOC_TAG_COUNT = 28;

struct AllocStats {
  int32_t allocations;
  int32_t bytes;
  int32_t reallocations;
  int32_t frees;
};

// Allocates size bytes counted under tag. On failure prints which tag failed on
// stderr and exits with status 1 (the game cannot go on without memory).
void *mem_alloc(size_t size, int tag);
// mem_alloc that returns null instead of exiting, for large optional blocks the
// game can run without.
void *mem_try_alloc(size_t size, int tag);
// mem_alloc and mem_try_alloc of zeroed memory. A large block comes fresh from the
// system, already zero, and is not written here: its pages cost nothing until used.
void *mem_alloc_zeroed(size_t size, int tag);
void *mem_try_alloc_zeroed(size_t size, int tag);
// Resizes; counts one reallocation (bytes unchanged). Exits like mem_alloc on failure.
void *mem_realloc(void *ptr, size_t size, int tag);
// Frees; nothing for a null pointer.
void mem_free(void *ptr, int tag);
// mem_free that also takes size off the tag's byte count.
void mem_free_sized(void *ptr, int tag, size_t size);

// A large zeroed block of fixed size mapped straight from the system and its
// release, counted like mem_try_alloc_zeroed and mem_free_sized. The pages come zeroed
// on first touch and all go back at the unmap, and no allocator writes, poisons or
// scans them (the sanitizer build's heap would shadow and leak-scan hundreds of
// megabytes at every start and exit). Only for blocks that hold no pointers into the
// heap. Null on failure; mem_unmap of null does nothing.
void *mem_try_map_zeroed(size_t size, int tag);
void mem_unmap(void *ptr, size_t size, int tag);

// The physics engine's handlers (tag 0), installed before it allocates anything.
void *ode_alloc(size_t size);
void *ode_realloc(void *ptr, size_t old_size, size_t new_size);
void ode_free(void *ptr, size_t size);

// The statistics row of a tag (0..27); null for a tag out of range.
const AllocStats *mem_stats(int tag);
