// Joint breaks: a joint under too much load is dismembered (the limb flies free and
// bleeds) or fractured (it stays on, goes limp with wider stops and costs points).
// Offline the break test measures the loads after every world step; online only the
// breaks the server announced are applied. The primitives that do the breaking are
// dismember_joint and fracture_joint (joints.h).
//
// A fighter index is valid below built_fighter_count, a joint from 0 to 19.
#pragma once

// The loads at which the joint dismembers and fractures at hinge angle `angle`,
// weakened by the hits on the joint's sphere and scaled by the thresholds of the
// definition and the rules. 0 for an invalid fighter or joint.
float joint_dismember_threshold(int fighter, int joint, double angle);
float joint_fracture_threshold(int fighter, int joint, double angle);

// The offline break test of one fighter's intact joints: a cut mark breaks first,
// then a load over a limit dismembers or fractures as the rule flags allow.
// Nothing for an invalid fighter.
void test_joint_breaks(int fighter);
// Online: applies every break the server staged for a frame at or before `frame`
// to each fighter's intact joints.
void apply_staged_breaks(int frame);

// Breaks a joint directly (1 dismember, 2 fracture; any other type only records the
// state) with the bookkeeping of the break test. 1 for an invalid fighter or joint.
int break_joint(int fighter, int joint, int type);
int dismember_joint_now(int fighter, int joint);

// Runs the bleeding of every dismembered joint of the fighter.
void bleed_broken_joints(int fighter);
// fracture_joint, refused (nothing happens) for an index of -1.
void fracture_joint_checked(int fighter, int joint);
// point_dm of the fighter's joint definition; 0 for an invalid fighter or joint.
int joint_point_dm(int fighter, int joint);
// The joint's two bodies and its sphere take the detached collide mask and the
// hinge lets go of both bodies. Nothing for an invalid fighter or joint.
void detach_joint(int fighter, int joint);
// The collide masks the world builder gives a body and a joint sphere.
void restore_body_collide_mask(int fighter, int body);
void restore_joint_geom_collide_mask(int fighter, int joint);

// strength and velocity of the fighter's joint definition, and the hold force (the
// magnitude of a third of the strength). 0 for an invalid fighter or joint.
float joint_def_strength(int fighter, int joint);
float joint_def_velocity(int fighter, int joint);
float joint_def_strength_third(int fighter, int joint);
