// Environment objects, their joints, the ground planes and the pick ray.
#pragma once

#include "sim/records.h"

// A plane through z = 0 facing up in the main space and in the ghost space.
void create_ground_planes();
// The pick ray of the world table: length 100, touching nothing by itself.
void create_pick_ray();
// Builds the defined environment objects and their ghost copies.
// Foundation placeholder: no objects yet; the environment code replaces it.
void create_env_objects();
void destroy_env_objects();
