// Memory the game freed handed back to the system at a quiet point between frames.
//
// A player's folder of models is parsed on the model reader's worker, so its models
// and the parser's buffers live in the worker's own malloc arena; the main thread
// frees them at the next game, and builds each model's mesh (the fixed-function
// renderer's display list, the shader renderer's buffers) from blocks of megabytes
// that the GL driver and the mesh builder free again at once. glibc keeps all of
// that: freed blocks stay in their arena, resident, for the next allocation, and a
// block of a few megabytes no longer fits the holes the last game left, so each
// arena grows by steps. Over 200 new games with a player's exported set on one
// fighter and the densest files on the other, the resident memory rose from 554 to
// 665 MB in the shader renderer (359 to 421 in the fixed-function one) while the
// heap in use at rest stayed within the same band; with the trim, 515 to 550
// (src/app/README.md has the figures).
//
// So once a folder's models are on and nothing is read beside the frames, the free
// pages of every arena go back to the system (malloc_trim). It waits until the
// model reader and the sample reader hold nothing and no model's tree of boxes is
// being built (render/model_fill_builds.h): the trim takes each arena's lock in
// turn, and the frames never wait on a lower-priority thread's.
#pragma once

// Notes that a folder's models were put on (folder_put_on) and, once the readers
// beside the frames hold nothing, hands the free heap back: true when it did. Once a
// pass, from the main loop.
bool release_free_heap_when_quiet(bool folder_put_on);
// For tests: how many times the free heap was handed back since the start.
int free_heap_releases();
