// The frame clock: each drawn frame measures the time since the previous one into
// the game state's frame_delta, which every animation of that frame steps by.
// render_frame advances it once per frame. Main thread only.
#pragma once

// The frame duration handed to animations is never above this (ms).
constexpr int FRAME_DELTA_MAX_MS = 200;

// A drawn frame's length at the frame rate the game aims for (ms): the frame cap's
// target at "framerate" 30 and otherwise. An animation given "per frame" moves by
// its amount times frame_delta over this, the same pace at any frame rate.
constexpr int FRAME_TARGET_MS_30 = 32;
constexpr int FRAME_TARGET_MS = 16;
// The target of the live "framerate" option.
int frame_target_ms();

// The frames' clock in milliseconds: SDL's, or the one a test puts here (null reads
// SDL's). The frame timer reads it once a drawn frame, the driver once a display
// pass (LocalState::frame_tick, which every timer of the game runs on: reaction
// deadlines, the space key's block, centred messages, pings) and the menu backdrop
// sways by it; so a test that puts its own clock here steps all of them in exact,
// repeatable amounts whatever the machine's load. The fixed frame rate's pacing and
// the rate in the title read SDL's clock: they measure the wall clock itself.
extern int (*frame_clock_source)();
int frame_clock_now();

// The game state's frame_delta := ms of the frames' clock since the last call; 0 ms
// or above 200 ms count as 200.
void update_frame_timer();
// As update_frame_timer with the clock value given.
void update_frame_timer_at(int now);
