// Fighter placement: named stances (whole-fighter poses), the engage placement that
// puts the fighters at their start positions facing each other, and the
// whole-fighter moves and turns of the console and scripts.
#pragma once

#include "sim/records.h"

constexpr int STANCE_SLOT_COUNT = 32;
constexpr int STANCE_NAME_SIZE = 256;
// Highest slot the engage placement (or apply_stance) puts a fighter into; the
// slots above it only store poses.
constexpr int MAX_APPLIED_STANCE = 16;

struct Stance {
  char name[STANCE_NAME_SIZE];  // empty = free slot
  double quat[NUM_BODIES][4];   // w, x, y, z
  double pos[NUM_BODIES][3];
};

extern Stance stance_slots[STANCE_SLOT_COUNT];

// Empties the names of all stance slots (frees them).
void clear_stance_names();
// Stores the fighter's current pose under name (at most 255 characters kept): the
// slot already holding that name, else the lowest free slot, else slot 0.
// Returns 0, or 1 (nothing stored) for an invalid fighter or a null or empty name.
int save_stance(int fighter, const char *name);
// Puts the fighter into the pose of a named slot 0..MAX_APPLIED_STANCE, offset by
// x and z, with its stomach at y; hinges get a soft hold, all motion stops.
// Returns 0, or 1 (no change) for an invalid fighter or an unusable slot.
int apply_stance(int slot, int fighter, float x, float y, float z);

// Places every fighter by the convention of the mod version in force.
void engage_placement();
// The placement of mods and replays older than version 11.
void engage_placement_old();
// The placement of version 11 and later.
void engage_placement_new();

// Turns the fighter about the vertical through its head (which keeps its place).
// Returns 0, or 1 (no change) for an invalid fighter.
int turn_player_around(int fighter, float degrees);
int turn_fighter_if_valid(int fighter, double degrees);
// Moves the fighter whole so that its head is at (x, y, z); 0, or 1 when invalid.
int move_fighter_to(int fighter, double x, double y, double z);
// Spins the fighter about the vertical through its head; 0, or 1 when invalid.
int spin_fighter(int fighter, float degrees);
// Rotates the fighter through its head by rz about z, then ry about y, then rx
// about x (degrees); 0, or 1 when invalid.
int rotate_fighter(int fighter, float rx, float ry, float rz);

void set_mod_version(int version);


// 1 when (x, y) lies outside the dojo of the current rules; no dojo, or an unknown
// dojo type, is never outside.
int outside_dojo(double x, double y);
// 1 when the part (0..40) may touch the ground without a fault under the sumo rule.
int may_touch_ground(int part);
