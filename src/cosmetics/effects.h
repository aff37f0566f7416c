// The moving effects the scene advances and draws each frame: flame particles,
// limb trails and the two fighters' hair objects. The trails are built
// (cosmetics/trails.h); until the flames and hair arrive their steps and drawings
// do nothing and no hair object exists.
#pragma once

class Hair;

// One flame-particle step for every fighter's loaded flame slots.
void update_flames();
// The limb trails of fighters 0 and 1 (cosmetics/trails.h).
void draw_trails();
void draw_flames();
// Fighter 0's or 1's hair object (global object slot SLOT_HAIR); null for another
// fighter and before the objects exist.
Hair *hair_object(int fighter);
// One simulation step (mode 0) of both hair objects.
void update_hair_objects();
// Lays out both hair objects again, or the first one only.
void reset_hair_objects();
void reset_first_hair();
