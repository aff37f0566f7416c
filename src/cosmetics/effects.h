// The moving effects the scene advances and draws each frame: flame particles,
// limb trails and the two fighters' hair objects (cosmetics/hair.h). Until the
// flames and trails arrive with the cosmetics subsystem their steps and drawings
// do nothing.
#pragma once

class Hair;

// One flame-particle step for every fighter's loaded flame slots.
void update_flames();
void draw_trails();
void draw_flames();
// Fighter 0's or 1's hair object: the array of two that the application creates
// in global object slot SLOT_HAIR at start-up; null for another fighter and while
// the slot is empty.
Hair *hair_object(int fighter);
// Hair::update(false) of both hair objects.
void update_hair_objects();
// Hair::reset of both hair objects, or of the first one only.
void reset_hair_objects();
void reset_first_hair();
