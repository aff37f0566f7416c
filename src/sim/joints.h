// Joint states and hinge motors of the fighters, and the two primitives that break
// a joint: dismemberment (the hinge lets go) and fracture (the hinge goes limp with
// wider stops). Deciding when a joint breaks is the break test's business; replays
// and server lines use these primitives to repeat recorded breaks.
//
// A fighter index is valid below built_fighter_count, a joint index from 0 to 19.
// Time stamps are the local state's frame_tick.
#pragma once

#include <ode/ode.h>

// The coming state of a joint: its joint_move when one is chosen, otherwise the state
// its hinge motor is in. -1 for an invalid fighter or joint (-1 is no state).
int get_joint_state(int fighter, int joint);
// The chosen state for the coming frame (0 = none); -1 for an invalid fighter or joint.
int get_joint_move(int fighter, int joint);
// Chooses a state for the coming frame and counts the choice in move_count.
// -1 (nothing counted) for an invalid fighter or joint or a fractured joint; 1 when
// the choice was already made; 0 when stored with a new time stamp.
int set_joint_state(int fighter, int joint, int state);
// set_joint_state for every joint that is not fractured; -1 for an invalid fighter.
int set_all_joint_states(int fighter, int state);
// Zeroes move_count and states_sent; 1 for an invalid fighter, else 0.
int clear_move_counters(int fighter);

// Sets the hinge motor for a state (1 forward, 2 back, 3 hold, 4 relax; any other
// value leaves the motor alone). 1 for an invalid fighter or joint, else 0.
int apply_joint_state(int fighter, int joint, int state);
int hold_joint(int fighter, int joint);
int relax_joint(int fighter, int joint);

// 1 when the fighter and joint are valid, the joint is intact and the game is in a
// state where choices may change (frozen, previewing, paused, over or a replay).
int can_change_joint(int fighter, int joint);
// When can_change_joint allows it: chooses back for a joint going forward, forward
// for any other. 1 when not allowed, else what set_joint_state returns.
int flip_joint(int fighter, int joint);
// Exchanges the states of joints a and b when one goes forward and the other back;
// nothing is counted. 1 for an invalid fighter or joint, else 0.
int swap_joint_pair(int fighter, int a, int b);
// Where angle lies between the joint's stops, 0 at the low stop and 1 at the high
// one (angles past the high stop read as it); 0 when the stops coincide or an index
// is invalid.
double joint_fraction(int fighter, int joint, double angle);

// Real-time ghost moves of another player. The setters return -1 for an invalid
// index; set_rtghost_move gives 1 when unchanged and 0 when stored with a new stamp.
int set_rtghost_move(int fighter, int joint, int state);
int set_rtghost_frame(int fighter, int frame);
// -1 for an invalid fighter.
int get_rtghost_frame(int fighter);

// Writes every fighter's opening moves (joint choices and pending grips) into the
// start of its opener text.
void update_opener_texts();

// Fracture: the hinge takes the fracture stops and goes limp, its sphere takes the
// definition's radius back, and unless break_state is already 2 the joint's choice
// becomes relax (counted). Nothing for an invalid fighter or joint.
void fracture_joint(int fighter, int joint);
// Dismemberment: a blood drop at the hinge's anchor, the joint's two bodies and its
// sphere detached, the points moved (unless the game is over), the whole fighter
// limp and event sound 22. Nothing for an invalid index or a hinge already detached.
void dismember_joint(int fighter, int joint);
// Repeats a recorded break (value 1 dismember, 2 fracture) as break_joint breaks a
// joint, with the same bookkeeping. 1 for an invalid fighter, joint or value, else 0.
int repeat_joint_break(int fighter, int joint, int value);

// ---- where a hinge's anchor may stand ----
// A hinge's rows hold the lever from each of its bodies to the anchor; with a lever
// many times a part's size those rows come near the same to the solver's
// precision, and it fails its factorising. An anchor from outside is kept this
// close to each body the hinge joins. With a reach of 10, an anchor moved 3 from
// its sphere every frame failed within a minute of play (the anchor drifted away)
// and one moved 1 or less played on; seeded whole matches at this reach
// (tools/physics_runs.h, src/sim/README.md's table) played 100 each with anchors
// moved 3 away, set at the reach, or set anywhere every frame. A fighter's joint
// stands well inside it: at most 0.3 from the bodies it joins and carries, 0.6
// for the largest RPG sizes.
constexpr double JOINT_ANCHOR_REACH = 1;
// Moves p towards each of the bodies in turn (null entries are skipped) until it
// lies within JOINT_ANCHOR_REACH of it, so that it ends within reach of the last
// one. True when it ends within reach of every one; false when they stand too far
// apart for any point to be (a body a mod or a script put far off).
bool keep_anchor_within_reach(const dBodyID bodies[], int count, double p[3]);
// Sets the hinge's anchor at p, keeping every lever within the reach: a body
// farther from p is, for the setting alone, taken as standing at the reach from p
// towards where it is. The hinge then pulls that body back like one knocked away
// from its joint. Within reach of both, this is dJointSetHingeAnchor.
void set_hinge_anchor_within_reach(dJointID hinge, const double p[3]);
// The same with another reach: an environment object's hinge holds its objects by
// levers up to MAX_ENV_HINGE_LEVER (sim/env_objects.h). Returns the bodies held at
// the reach, bit k for the hinge's body k (dJointGetBody), 0 when none stood past.
int set_hinge_anchor_within(dJointID hinge, const double p[3], double reach);
