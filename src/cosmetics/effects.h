// The moving effects the scene advances and draws each frame: flame particles,
// limb trails and the two fighters' hair objects. The trails (cosmetics/trails.h)
// and the hair (cosmetics/hair.h) are built, and so are the flames' step
// (cosmetics/flames.h) and drawing (cosmetics/flame_draw.h).
#pragma once

class Hair;

// One flame step of fighters 0 and 1 on their ten contexts (step_flames,
// cosmetics/flames.h).
void update_flames();
// The limb trails of fighters 0 and 1 (cosmetics/trails.h).
void draw_trails();
// The flame particles of fighters 0 and 1 as camera-facing squares
// (cosmetics/flame_draw.h); nothing while no slot stepped in the latest update.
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
