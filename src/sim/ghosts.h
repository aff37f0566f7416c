// Ghost copies: record n + i of players (n fighters) is the ghost of fighter i, and
// every environment object has a ghost in the ghost space. These operations make a
// ghost equal to its fighter or object when the preview starts: bodies, joints,
// breaks, grips and grab joints, with the planned moves or, for a player watched
// online, the moves of that player's last RTGHOST line.
//
// A record index is valid below built_fighter_count.
#pragma once

// 1 when fighter's RTGHOST moves are the ones to preview: this client plays no
// fighter (own_fighter -1) and the moves belong to the current match_frame. 0
// otherwise, and for an invalid fighter.
int is_muscle_frame_due(int fighter);

// Stores a grip of an RTGHOST line: hand 12 (l_hand) or 11 (r_hand). -1 for an
// invalid fighter or any other hand (nothing stored), else 0.
int set_rtghost_grip(int fighter, int hand, int value);

// Makes record ghost a copy of record fighter: grips and hand shapes, swoosh sums,
// the motion of every body, break states with detached or fractured hinges, motors,
// joint spheres, joint feedback and the moves to play. Grab joints are copied
// separately. 1 for an invalid index or a record copied onto itself, else 0.
int copy_fighter_to_ghost(int fighter, int ghost);

// Every movable environment object's ghost takes the object's motion.
void copy_env_to_ghost();

// Copies the grab joint of one hand (11 or 12), or of l_hand then r_hand, as a grab
// between the ghost copies of what it joins; the copy has no feedback record. A
// grab whose bodies have no ghost is not copied. 1 for an invalid index, else 0.
int copy_grab_joint_to_ghost(int fighter, int ghost, int hand);
int copy_grab_joints_to_ghost(int fighter, int ghost);
