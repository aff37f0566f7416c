// The physics of a frame: the players' pending choices coming into force, the
// collision and world step with the impacts it scores, the break tests, bleeding and
// the losers going limp, and a headless advance of several frames that the batch
// turns and the scripted matches use. One frame of the running game, with its
// recording, script hooks and the end of the match, is the match flow's step_frame
// (match/step_frame.h).
#pragma once

#include <ode/ode.h>

// Applies and clears the pending joint states and grips of every built record that
// is not disabled (is_ghost): motors take the states, a hand takes its gripping or
// open size, and an opened hand lets go of what it held.
void apply_pending_controls();

// Collision of the main space, the world step of the world option "world.stepsize"
// (single precision, widened to double) and the impacts of the step scored for
// frame; the contacts live for this step only.
void step_world(int frame);

// Under rules with dismemberment or fracture, every fighter's joint break tests.
void test_all_joint_breaks();
// A dismembered joint bleeds on every frame.
void bleed_dismembered_joints();
// The losers of the result relax every joint.
void relax_losers();
// A ground-impact marker fades by one per live frame (see step.cpp for the frames
// in which it holds).
void fade_ground_markers();

// Advances up to n frames without drawing, script hooks, speech or replay caching;
// stops after the frame in which the match ends. The first frame is recorded as a
// keyframe. With the rules' batch_frames 0 only the first frame applies choices.
void step_frames(int n);

// Adds the length of the body's linear velocity to the fighter's impact sum.
// Nothing for an invalid fighter or a null body.
void accumulate_impact(int fighter, dBodyID body);
// match_frame := match_frame + 1.
void advance_match_frame();
