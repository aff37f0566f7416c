// The worker that decodes and converts a player's samples beside the frames. A
// sample of a player's folder, judged by its header first (read_wav_cost), may
// still cost the mixer tens of milliseconds of resampling, 68 of them a set: the
// main thread hands each one's opened file here and goes on, and takes the
// finished chunks between frames (poll_sound_loads, audio/sound.h).
//
// Why a thread of the audio library and not a piecewise load within a budget of
// each frame: the mixer's own loader (Mix_LoadWAV_RW) decodes and converts a
// sample in one call, and it touches no channel and takes no lock: it reads the
// open device's format, which stays fixed while the device is open, and reports
// through SDL's error text, which is the calling thread's own. So it runs on this
// thread as it is, while a piecewise load would mean decoding and resampling by
// hand what the library does. What touches the channels (playing, freeing a chunk,
// which halts the channels that play it) stays on the main thread: the worker only
// makes chunks, the main thread takes and frees them. The device must stay open
// through a conversion: its closer ends the work first (end_sound_loads, which
// ends the worker with end_sample_loads).
#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "sim/beside_frames.h"

// Decodes and converts the file, opened and at its start, with the mixer's own
// loader, and closes it; the chunk (the caller's), or null with the mixer's error.
// Its samples are held in a buffer of their own length: what the header's figure
// counts (read_wav_cost), and nothing of the conversion's working room. Any thread.
Mix_Chunk *load_sample_chunk(FILE *file);

// A sample handed to the worker (sim/beside_frames.h); never 0.
using SampleTicket = BesideFramesTicket;

struct SampleLoaded {
  SampleTicket ticket;
  Mix_Chunk *chunk;  // null: the mixer did not load it
};

// Hands the file, opened and at its start, to the worker, which owns it from here
// and closes it; the ticket to take its chunk by. Main thread.
SampleTicket queue_sample_load(FILE *file);
// The ticket's sample is no longer wanted: one still queued is dropped unread (its
// file closed), a finished one freed now, and the one in conversion freed as it
// ends, never handed over. Main thread.
void drop_sample_load(SampleTicket ticket);
// The samples finished since the last call, in the order they finished, each
// chunk the caller's. Main thread.
std::vector<SampleLoaded> take_finished_sample_loads();
// Samples the worker holds: queued, in conversion, or finished and not yet taken.
int sample_loads_held();
// Waits until nothing is queued or in conversion (what finished waits to be taken)
// or limit_ms passed; true when so. For tools and tests: the frames never wait.
bool wait_sample_loads(int limit_ms);
// Ends the work before the device closes: every queued file closed unread, the
// sample in conversion waited for (one sample's conversion at most), the worker
// joined and every finished chunk freed. The next queued sample starts it again.
// Main thread.
void end_sample_loads();
