// Flame drawing: the particles of the ten flame contexts (cosmetics/flames.h) as
// textured squares that always face the camera, each fighter's flames with that
// fighter's flame texture, slot by slot, added to the frame (blend 1) or darkening
// it (any other blend). With the shader renderer's reflections on, a mirrored copy
// of every square is drawn below the floor. draw_flames (cosmetics/effects.h) is
// the scene's call; the square building is GL-free so tests and benchmarks run it
// alone. Main thread only.
#pragma once

#include <cstddef>

namespace particles {
class Context;
}

// One corner of a flame square: interleaved position, texture coordinate and colour.
struct FlameVertex {
  float x, y, z;
  float u, v;
  float r, g, b, a;
};
static_assert(sizeof(FlameVertex) == 36, "flame vertices are 36 bytes apart");
static_assert(offsetof(FlameVertex, u) == 12 && offsetof(FlameVertex, r) == 20,
              "position at byte 0, texture coordinate at 12, colour at 20");

constexpr int FLAME_VERTICES_PER_PARTICLE = 6;

// Six vertices (two triangles) per particle into out (6 n vertices). positions: 3
// floats per particle; colours: 4 (r, g, b, alpha); sizes: 3, of which the first is
// half the side of the square. The square faces the camera of the modelview matrix
// (16 floats in GL's column order): with right R = (M0, M4, M8), up U = (M1, M5, M9),
// A = -R - U and B = R - U, the corners are P + sA, P + sB, P - sA, P - sA, P - sB,
// P + sA with texture coordinates (0,0), (1,0), (1,1), (1,1), (0,1), (0,0). Every
// vertex gets the particle's colour times tint per channel, alpha included.
// mirrored: the copy below the floor, each vertex's z being its corner offset's z
// minus P's z (the centre mirrored in z = 0, the square still facing the camera).
void build_flame_quads(int n, const float *positions, const float *colours, const float *sizes,
                       const float modelview[16], const float tint[4], bool mirrored,
                       FlameVertex *out);

// Draws one context's current group as camera-facing squares (nothing for an empty
// or null context), with the bound texture and blend function; a second, mirrored
// pass only with options "shaders" and "reflection" both on. The modelview matrix
// (the current matrix mode) is pushed and popped around it.
void draw_flame_particles(particles::Context *context);

// The same particles as point sprites of 32 pixels straight from the context's
// particle array; nothing calls it in the game.
void draw_flame_points(particles::Context *context);

// Vertices the shared square buffer holds room for: 6 per particle of the largest
// group drawn so far; it never shrinks.
int flame_quad_capacity();
