// Body forces, velocity limits and switching fighters on and off, and the small
// queries through which drawing, the HUD, the network code and scripts read joint
// loads, grips, joint states, part properties and the frame counter.
//
// A fighter index is valid below built_fighter_count, a body from 0 to 20, a joint
// from 0 to 19 and a part number from 0 to 40 (21 + joint for a joint sphere).
#pragma once

// ---- physics adjustments ----

// Sets the world gravity from the rules and the constant body forces of every
// fighter record and movable environment object; once per game start. Fighter
// forces are mirrored in y on even records. Nothing without a world.
void apply_world_forces();
// The periodic thrust of the bodies and objects whose period divides frame; on the
// ghost copies while the ghost preview runs.
void apply_body_thrust(int frame);
// Air drag and the spin limit that keep the simulation stable; before collision.
void limit_velocities();

// Enable or disable the fighter's 21 bodies, 21 body geoms and 20 joint spheres
// and set its is_ghost to 0 or 1. Nothing for an index that was not built.
void enable_fighter(int fighter);
void disable_fighter(int fighter);
// Zeroes force, torque and both velocities of every body and every hinge's target
// velocity. 1 (nothing changed) for an invalid fighter, else 0.
int stop_fighter(int fighter);
// Every hinge's target velocity and maximum force to 0. 1 for an invalid fighter.
int relax_joints(int fighter);

// ---- queries ----

int get_current_frame();
// get_joint_state under the name the scripts and the HUD know it by.
int read_joint_state(int fighter, int joint);
// 1 when the hand grabs or is about to: a pending grab, or no pending change and a
// held grip. 0 for an invalid fighter.
int get_hand0_grip(int fighter);
int get_hand1_grip(int fighter);
// The body a joint belongs to; -1 for a number outside 0..19.
int joint_to_body(int joint);
// 1 for the swinging joints (lumbar, shoulders, glutes), 2 for neck, abs, hips,
// knees and ankles, 0 for the others and any number outside 0..19.
int joint_kind(int joint);
// The weight of a body part's hits for the pecs, arms and feet; 0 for any other.
float body_part_factor(int body);
// point_hit of the fighter's body (part 0..20) or joint (part 21..40) definition;
// 0 for an invalid fighter or part.
float part_point_hit(int fighter, int part);
float body_point_hit(int fighter, int body);
float joint_point_hit(int fighter, int joint);
// material of the part's definition (0 flesh, 1 steel); 0 for an invalid index.
int part_material(int fighter, int part);
// 1 when the part's definition lacks the may-touch-the-ground flag; 0 for an
// invalid index, so a bad number never counts as a ground fault.
int part_ground_forbidden(int fighter, int part);
// Per axis the squared feedback force plus squared feedback torque on the joint's
// first body, into out; returns the z value. Zeroes for an invalid index.
float joint_feedback_force(int fighter, int joint, float out[3]);
// Sum of the squares of the six feedback components on the first body; 0 when invalid.
float joint_feedback_magnitude_sq(int fighter, int joint);
// Stores the body in both selection fields. 0, or 1 (nothing stored) for an invalid
// fighter or body.
int set_body_selection(int fighter, int body);

// Debug tweak: adds delta to hinge parameter param and prints the new value with the
// name of the locally selected joint. Nothing for an invalid fighter or joint.
void tweak_joint_param(int fighter, int joint, int param, float delta);

// ---- stance slots ----

// apply_stance of a named slot 0..16 with the given offset; 1 (nothing changed) for
// any other slot or an invalid fighter, else 0.
int apply_stance_slot(int slot, int fighter, float x, float y, float z);
// The first of the 32 stance slots without a name; 0 when all are named.
int first_free_stance_slot();
