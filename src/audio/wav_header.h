// What a WAV file will cost the mixer, read from its header before anything is
// decoded. The mixer loads a sample whole on the thread that asks: it reads the data
// chunk into memory, decodes it (ADPCM, A-law and mu-law to 16 bits, 24-bit samples
// to 32) and converts it in one go to the device's rate, channels and format. A file
// of a few megabytes at a low rate so becomes hundreds of megabytes and seconds of
// work (8 kHz 8-bit mono: 22 times its size at 44100 Hz stereo). The header says
// all of it beforehand; a file past the bound is refused before the mixer sees it.
// No SDL here: the fuzz harness compiles this file alone.
#pragma once

#include <cstdint>
#include <cstdio>

// The device every sample is converted to: the window opens the mixer at these
// (app/window), and a sample's cost is counted at them.
constexpr int MIXER_RATE = 44100;
constexpr int MIXER_CHANNELS = 2;
constexpr int MIXER_SAMPLE_BYTES = 2;  // signed 16-bit

// The most a sample may cost (WavCost::cost_bytes): 2 MiB, about 11.9 s of the
// device's stereo. The game's own longest sample (grading.wav, 1.4 s of 16-bit mono
// at 44100 Hz) costs 246,960 bytes, and its whole set of 68 about 5.6 MB; a
// player's folder holds the same 68 short effects. Eight times the longest leaves
// a player's own win or grading call room for a long shout, and keeps what one
// sample asks of the thread that loads it to a few tens of milliseconds at the
// slowest conversion (bench/sound_bench.cpp, BM_SampleAtTheBound: 15 to 25 ms
// resampled from 1 to 22 kHz on a loaded machine, 0.1 ms at the device's rate).
constexpr uint64_t WAV_COST_MAX_BYTES = 2u << 20;
// The most a player's own samples of one set may cost together: 8 MiB, half again
// the game's own set (5.6 MB), so a player's folder of 68 effects as long as the
// game's, or a few long calls among short ones, loads whole, while a folder of 68
// samples at the bound (a server can offer them one after another) costs the
// sound worker (audio/sample_loads.h) no more than this much conversion for each
// fighter, where one sample of 8 MB at 1 kHz once held the frames 47 s. The
// samples past it are refused, and the game's own play in their place. Two
// fighters of such folders: 0.5 to 0.9 s of conversion on the worker, while the
// frame that starts the game holds 16 to 21 ms (the headers and the game's own
// set; 0.5 to 0.9 s when the frame converted them itself), on a loaded machine
// (bench/sound_bench.cpp, BM_PlayersSetAtTheBound).
constexpr uint64_t WAV_SET_COST_MAX_BYTES = 8u << 20;

// The chunks read before the data chunk at most: a WAV file has a handful (fmt,
// fact, LIST, cue); a header of thousands of chunks is no sound.
constexpr int WAV_CHUNKS_MAX = 64;

enum class WavVerdict {
  PLAYABLE,     // within the bound, in an encoding the mixer decodes
  NOT_A_SOUND,  // not a RIFF WAVE file, an encoding the game does not take, or a header that lies
  TOO_LARGE,    // a sound past WAV_COST_MAX_BYTES
};

struct WavCost {
  unsigned encoding = 0;   // the format tag (an extensible file's sub-format)
  unsigned channels = 0;
  uint32_t rate = 0;
  uint64_t frames = 0;           // sample frames, at most
  uint64_t decoded_bytes = 0;    // the data decoded, as the mixer holds it before converting
  uint64_t converted_bytes = 0;  // the frames at the mixer's rate, channels and format
  // The larger of the two: what loading it holds at once, and what the bound is on.
  uint64_t cost_bytes() const { return decoded_bytes > converted_bytes ? decoded_bytes : converted_bytes; }
};

// Reads the RIFF header, the chunk headers up to the data chunk (WAV_CHUNKS_MAX at
// most) and the fmt chunk's first 40 bytes of the file, from its start, never the
// samples, and fills cost. Encodings taken: PCM of 8, 16, 24 and 32 bits, 32-bit
// float, A-law, mu-law, MS ADPCM and IMA ADPCM (each also as an extensible file's
// sub-format), 1 to 8 channels. A header that lies is refused: a block size that
// does not match the encoding, an ADPCM block claiming more samples than it holds,
// a chunk or data chunk longer than the file, no fmt chunk before the data. The file's position afterwards is unspecified: the caller
// seeks back to its start before handing it on.
WavVerdict read_wav_cost(FILE *file, WavCost *cost);
