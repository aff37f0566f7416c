// Memory the game frees handed back to the system where it is freed, no frame
// paying for a trim of the heap.
//
// A player's folder of models is parsed on the model reader's worker and freed by
// the main thread a game later (or by the worker, a read dropped), each model's
// mesh and its tree of boxes are built from blocks of megabytes, and glibc keeps
// freed blocks in their arena, resident, for the next allocation. By default it
// also raises the size from which a block is mapped on its own (its dynamic
// threshold: to the largest mapped block freed so far, up to 32 MiB, and the top's
// trim to twice that), so after the first model's text of a few megabytes is freed
// every later one lands in the arenas, and a block of a few megabytes no longer
// fits the holes the last game left: the arenas grew by steps. A trim of every
// arena between frames (malloc_trim) gave the pages back but cost one frame 25 to
// 415 ms on a busy machine, took each arena's lock in turn (the niced workers'
// too), and when new games came faster than the folders were read it never found a
// quiet point: with the load average at 150, the game held 366, 602 and 848 MB at
// rest after 0, 60 and 120 games.
//
// So the thresholds are fixed at the start, before any thread: every block of
// HEAP_MAP_THRESHOLD or more is mapped on its own and unmapped when freed, by
// whichever thread frees it and with no arena's lock (a model's text, the loader's
// larger arrays, a mesh's build arrays, a tree's boxes), and an arena whose free top
// passes HEAP_TRIM_THRESHOLD gives it back at the free. Nothing trims the heap
// between frames. Measured with tools/games_memory.py (src/app/README.md), on two
// cores beside four busy loops, Ctrl+N every 0.4 s: 369 MB at rest after game 1,
// 390 after game 120 (with the trim 435 and 1121; glibc's own thresholds without
// the trim 386 and 481).
#pragma once

#include <cstddef>

// The size from which a block is mapped on its own. Below it, what the frames'
// own passing blocks take (the GL driver's, in the shader renderer some hundreds
// of KiB a frame: at 128 KiB each frame mapped and faulted them afresh, three
// times the processor time a frame) and the loader's small blocks stay in the
// arenas, reused; a model's text of a MiB or more, and the loader's, a mesh's and
// a tree's arrays as large, go back as freed. The most an arena keeps free at its
// top: a few such blocks, so that they are not given back and taken again at every
// frame.
constexpr size_t HEAP_MAP_THRESHOLD = size_t{1} << 20;
constexpr size_t HEAP_TRIM_THRESHOLD = size_t{4} << 20;

// Fixes the allocator's thresholds; at the start, before any thread. A sanitizer's
// allocator, which keeps its own heap, ignores them.
void fix_heap_thresholds();
// For tests: whether the start asked the allocator for them.
bool heap_thresholds_asked();
