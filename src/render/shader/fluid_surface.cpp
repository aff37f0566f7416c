// The blood fluid's vertex array: see fluid_surface.h.
#include "render/shader/fluid_surface.h"

#include <cmath>
#include <cstring>

namespace {

// The corners of the square from (-2e, -2e) to (2e, 2e): triangles 0-1-2 and 3-4-5.
constexpr float CORNER_A[6] = {-1, 1, 1, 1, -1, -1};
// Read in pairs with CORNER_A: (-1,-1), (1,-1), (1,1), then (1,1), (-1,1), (-1,-1). Both triangles
// run counter-clockwise and share the diagonal.
constexpr float CORNER_B[6] = {-1, -1, 1, 1, 1, -1};

// Applied to neighbours as well as to the drop itself, since one NaN would spread through the
// smoothed motion to all six vertices.
bool finite_drop(const FluidDrop &d) {
  for (int i = 0; i < 3; i++)
    if (!std::isfinite(d.position[i]) || !std::isfinite(d.velocity[i])) return false;
  return std::isfinite(d.size);
}

// A neighbour's position, size and velocity, or the stand-ins of a missing one.
void neighbour(const FluidDrop *n, const float missing_velocity[3], float pos[3], float *size,
               float vel[3], float *extent) {
  if (n && finite_drop(*n)) {
    std::memcpy(pos, n->position, 3 * sizeof(float));
    std::memcpy(vel, n->velocity, 3 * sizeof(float));
    *size = n->size;
    // The extent only grows, so the square covers the largest drop of the cluster: size 2 beside a
    // neighbour of size 3 gives 3, and corners at 6 either way.
    if (n->size > *extent) *extent = n->size;
    return;
  }
  // A missing neighbour leaves the extent alone and sits at the origin with a tiny size.
  pos[0] = pos[1] = pos[2] = 0.0f;
  std::memcpy(vel, missing_velocity, 3 * sizeof(float));
  *size = 0.01f;
}

}  // namespace

int build_fluid_surface(const FluidPool &pool, FluidVertex *out, int capacity) {
  static const float no_velocity[3] = {0.0f, 0.0f, 0.0f};
  // A missing predecessor still gives the smoothing a small push along x.
  static const float no_prev_velocity[3] = {0.01f, 0.0f, 0.0f};
  int written = 0;
  const int count = pool.count < FLUID_POOL_SIZE ? pool.count : FLUID_POOL_SIZE;
  for (int i = 0; i < count; i++) {
    const FluidDrop &d = pool.drops[i];
    if (!finite_drop(d)) continue;
    // Stops at whole drops, never inside a square: a capacity of 10 takes one drop.
    if (written + FLUID_VERTICES_PER_DROP > capacity) break;
    FluidVertex v{};
    std::memcpy(v.position, d.position, sizeof v.position);
    v.size = d.size;
    float e = d.size;
    float m[3] = {d.velocity[0], d.velocity[1], d.velocity[2]};
    const float len_sq = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    // Shortens the motion but keeps its direction: (30, 0, 0) has a squared length of 900, above
    // 225, so it is halved to (15, 0, 0).
    if (len_sq > FLUID_MAX_MOTION * FLUID_MAX_MOTION) {
      const float scale = FLUID_MAX_MOTION / std::sqrt(len_sq);
      for (float &c : m) c *= scale;
    }
    // The limit is 0.01 squared. A drop at rest gets a small motion along x, so the stored motion
    // is never zero.
    if (m[0] * m[0] + m[1] * m[1] + m[2] * m[2] < 0.0001f) {
      m[0] = 0.01f;
      m[1] = m[2] = 0.0f;
    }
    std::memcpy(v.motion, m, sizeof m);
    std::memcpy(v.colour, &d.packed_colour, sizeof v.colour);
    // smoothed_motion first serves as scratch space for the predecessor's velocity. The loop below
    // reads it before overwriting it, so all four neighbours must be fetched first. A lone drop
    // moving at (6, 0, 0) ends with (18 + 0.01) / 6, about 3.0, along x.
    neighbour(d.back1, no_prev_velocity, v.prev_position, &v.prev_size, v.smoothed_motion, &e);
    neighbour(d.back2, no_velocity, v.prev2_position, &v.prev2_size, v.prev2_velocity, &e);
    neighbour(d.forward1, no_velocity, v.next_position, &v.next_size, v.next_velocity, &e);
    neighbour(d.forward2, no_velocity, v.next2_position, &v.next2_size, v.next2_velocity, &e);
    for (int c = 0; c < 3; c++)
      v.smoothed_motion[c] = (3.0f * m[c] + v.smoothed_motion[c] + v.next_velocity[c] +
                              v.prev2_velocity[c] + v.next2_velocity[c]) /
                             6.0f;
    v.extent = e;
    // The six vertices differ in their corner alone; everything else is repeated because each
    // vertex must carry the whole cluster.
    for (int k = 0; k < FLUID_VERTICES_PER_DROP; k++) {
      v.corner[0] = 2.0f * e * CORNER_A[k];
      v.corner[1] = 2.0f * e * CORNER_B[k];
      v.corner[2] = 0.0f;
      out[written++] = v;
    }
  }
  return written;
}
