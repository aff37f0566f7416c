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

// Every match is played with ODE's exact solver (dWorldStep). Its memory grows with
// the square of the step's constraint rows (3 a contact, up to 6 a hinge), its time
// with their cube, and far more steeply with how deeply the bodies stand in each
// other: the two fighters' bodies set pairwise on 21 points (159 contacts, 717
// rows, fewer than real play reaches) took it 74 ms, against under half a
// millisecond for ODE's iterative solver (dWorldQuickStep), whose time and memory
// grow with the rows alone. A step past either bound below goes to the iterative
// solver. Measured over the shipped replays, the replay fixtures, their ghost
// previews and 3000-frame scripted matches on every shipped mod (maxcontacts 8 and
// 128, with and without breaks), the busiest step of real play had 179 contacts,
// 795 rows and an overlap of 9.96 (see contact_overlap), the demo's 62 contacts,
// 411 rows and 2.6: both bounds stand at twice the busiest, so real play never
// leaves the exact solver. ODE keeps the memory of its largest step: the exact
// solver's grows by about 20 bytes a row squared (28 MB for a row of 50 boxes on
// the ground, 1188 rows in one island), so about 50 MB at the row bound; the
// iterative one kept 0.9 MB for the replay of every body on one point.
constexpr int DENSE_STEP_ROWS = 1600;
constexpr double DENSE_STEP_OVERLAP = 20.0;

// What a world step held: its contacts, its constraint rows, its overlap
// (contact_overlap) and whether the iterative solver took it.
struct StepCost {
  int contacts;
  int rows;
  double overlap;
  int iterative;
};
extern StepCost last_step_cost;
// The largest of each since the caller last zeroed it (iterative: whether any step
// took the iterative solver): how near the matches played came to the bounds.
extern StepCost busiest_step_cost;

// Collides `space` with the game's collision callback, steps the world once by the
// world option "world.stepsize" (single precision, widened to double) with the
// solver the step's contacts allow, and empties the contact group. Its cost is
// bounded whatever stands in the world: STEP_CONTACT_LIMIT contacts at the most,
// and the exact solver only within the bounds above. The world bound's rule
// (keep_world_in_bound, sim/world_bound.h) runs after the step. The main step and
// the ghost preview's both come here, so every caller of the frame step does.
// True when the world stepped. False when ODE failed within it (the failure is in
// last_physics_failure(), sim/ode_setup.h): the step was left where ODE failed, and
// the world was thrown away and built afresh (replace_failed_world, sim/world.h);
// what was being played is the caller's to end.
[[nodiscard]] bool collide_and_step(dSpaceID space);
// The same collision and step without the world bound's rule, the busiest step's
// record or the guard: collide_and_step's first part, apart so that the rule's own
// cost can be measured against it (bench/sim_bench.cpp).
void collide_and_solve(dSpaceID space);

// Collision of the main space, the world step of the world option "world.stepsize"
// (single precision, widened to double) and the impacts of the step scored for
// frame; the contacts live for this step only. False after a physics failure, as
// collide_and_step, with nothing scored.
[[nodiscard]] bool step_world(int frame);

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
// False when a physics failure stopped it (step_world), true otherwise.
[[nodiscard]] bool step_frames(int n);

// Adds the length of the body's linear velocity to the fighter's impact sum.
// Nothing for an invalid fighter or a null body.
void accumulate_impact(int fighter, dBodyID body);
// match_frame := match_frame + 1.
void advance_match_frame();
