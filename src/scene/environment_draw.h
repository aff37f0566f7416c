// Drawing what is not a fighter: the mod's environment objects (solid ones in the
// renderer's scene pass, translucent ones after it), environment-joint markers,
// blood drops, and the floor markings (dojo outline, disqualification rings, the
// fighters' ground texture). The pass callbacks among them are declared in
// scene/scene.h. Main thread only, with a renderer.
#pragma once

#include "sim/records.h"

// Per environment object: it exists, is visible and its alpha is exactly 1.
extern bool solid_objects[MAX_ENV_OBJECTS];
// Recomputes solid_objects; once per draw_fighters_and_objects.
void compute_solid_objects();

// The solid objects in their own colour, or in the trigger colour (with the
// trigger's alpha) once their trigger fired when trigger_colours is set.
void draw_solid_objects(bool trigger_colours);
// The solid objects as shadow casters, in whatever colour is current.
void draw_solid_object_shadows();
// Objects with 0 < alpha < 1, in index order, never in trigger colour.
void draw_translucent_objects();
// Marker of environment joint 0..15 (anchor sphere and axis line); nothing for
// another index or a joint that was not built.
void draw_env_joint_marker(int joint);
// Three short lines along +x, +y, +z from (1, 1, 1).
void draw_axes_marker();
// The live ghost copies of objects 0..15 (movable and visible) at their object's
// alpha times alpha_factor.
void draw_ghost_objects_live(int type, float alpha_factor);
