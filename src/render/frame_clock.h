// The frame clock: each drawn frame measures the time since the previous one into
// the game state's frame_delta, which every animation of that frame steps by.
// render_frame advances it once per frame. Main thread only.
#pragma once

// The frame duration handed to animations is never above this (ms).
constexpr int FRAME_DELTA_MAX_MS = 200;

// The game state's frame_delta := ms since the last call; 0 ms or above 200 ms
// count as 200.
void update_frame_timer();
// As update_frame_timer with the clock value given.
void update_frame_timer_at(int now);
