// The blood fluid's vertex array, GL-free: every drop of the frame's fluid pool
// becomes a square of two triangles (six FluidVertex corners) carrying the drop, its
// limited motion and its four cluster neighbours, which the blood program shades.
#pragma once

#include "render/shader/draw_records.h"

constexpr int FLUID_VERTICES_PER_DROP = 6;
constexpr int FLUID_VERTEX_CAPACITY = FLUID_POOL_SIZE * FLUID_VERTICES_PER_DROP;
// A drop's motion is limited to this length; a slower one than 0.01 moves along x.
constexpr float FLUID_MAX_MOTION = 15.0f;

// Writes six vertices per drop of the pool, in pool order, into out (room for
// `capacity` vertices) and returns how many were written. A drop whose position,
// velocity or size is not finite is left out, so no square spans the screen.
int build_fluid_surface(const FluidPool &pool, FluidVertex *out, int capacity);
