// The frame step: one simulation frame of the running game. Recording or playback,
// the script's frame hook, timed forces and the players' pending choices, the world
// step with its impacts, then on every call the break tests, bleeding and the end of
// the match with what follows it (announcement, autosave, post-match replay).
#pragma once

#include <ode/ode.h>

// The physics step of every frame is the world option "world.stepsize"
// (sim/world_options.h), single precision, widened to double for the step.
// Frames after the end of a match before the post-match phase (strictly more).
constexpr int POST_MATCH_FRAMES = 100;

// One frame. The frame work and the physics run only while the turn lock
// (game_paused) is 0, read again after the script's frame hook; the checks run on
// every call: bleeding continues while paused or frozen.
void step_frame();

// Applies and clears the pending joint states and grips of every built record that
// is not disabled (is_ghost): motors take the states, a hand takes its gripping or
// open size, and an opened hand lets go of what it held.
void apply_pending_controls();

// Advances up to n frames without drawing, script hooks, speech or replay caching;
// stops after the frame in which the match ends. The first frame is recorded as a
// keyframe. With the rules' batch_frames 0 only the first frame applies choices.
void step_frames(int n);

// Adds the length of the body's linear velocity to the fighter's impact sum.
// Nothing for an invalid fighter or a null body.
void accumulate_impact(int fighter, dBodyID body);
// match_frame := match_frame + 1.
void advance_match_frame();
