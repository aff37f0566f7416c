// The mixer's buffers in the tests: 512 samples, 11 ms at 44100 Hz, where the game
// fills 8192 (186 ms, MIXER_CHUNK_SAMPLES). SDL's thread waits out two buffers'
// time whenever a device closes, and the tests open and close one for nearly every
// game they run: 0.4 s a close at the game's size, 25 ms at this one. The mixer
// plays at the same pace either way; a test that lets it play waits for what it
// does (a buffer mixed, a track's end), never for a time.
#pragma once

constexpr int TEST_MIXER_CHUNK_SAMPLES = 512;
