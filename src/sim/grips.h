// The grips of the two hands and the grab joints they make. A closed hand that
// touches a fighter's body or an environment object is tied to it by a hinge that
// holds with a limited force until the hand opens.
//
// Hands are bodies 11 (r_hand) and 12 (l_hand); the two-entry grip arrays hold
// l_hand first. Grip values: 0 none, 1 grab (closed), 2 release (open). A fighter
// index is valid below built_fighter_count.
#pragma once

constexpr int GRIP_NONE = 0;
constexpr int GRIP_GRAB = 1;
constexpr int GRIP_RELEASE = 2;

// Slot of a hand in the grip arrays: 0 for l_hand (12), 1 for r_hand (11), -1 for
// any other body.
int hand_grip_index(int hand);

// Chooses the grip for the coming frame; the hand shows it at once (closed size for
// 1, open size otherwise). 1 for an invalid fighter or a body that is not a hand,
// else 0.
int set_grip(int fighter, int hand, int value);

// Resizes a body's geom from the fighter's live definition: alt_sides when alt is
// non-zero, else sides. 1 for an invalid fighter or body, or a size that is
// negative or not a number (the geom keeps its size); else 0.
int set_body_shape_size(int fighter, int body, int alt);
// set_body_shape_size with sides.
int reset_body_shape(int fighter, int body);

// Every built record's hands take the size of their effective grip: the pending
// grip when one is chosen, else the grip in force.
void apply_grip_shapes();

// Mod editor: closes an open hand or opens a closed one (by its pending grip), but
// only while a replay plays, the preview runs, the turn is locked or the game is
// over. 1 for an invalid fighter or hand, else 0 (also when refused).
int toggle_hand_shape(int fighter, int hand);

// A closed hand touched something: `other` is the touched fighter and `target` its
// body, or `other` < 0 and `target` an environment object. Returns 1 when the touch
// need not be recorded (the hand holds an object), 0 otherwise. A hand that already
// holds something grabs nothing else; invalid indices return 1 and change nothing.
int create_grab_joint(int fighter, int other, int hand, int target, const double pos[3]);

// Destroy one body's grab joint, every grab joint of a fighter, or those of every
// built record; the handles are cleared. 1 for an invalid index, else 0.
int destroy_grab_joint(int fighter, int body);
int destroy_fighter_grab_joints(int fighter);
void destroy_all_grab_joints();

// Opens the hand and destroys its grab joint when the joint's measured force,
// squared, exceeds 100000. A joint without a feedback record is never overloaded.
// 1 for an invalid fighter or hand, else 0.
int release_overloaded_grip(int fighter, int hand);
