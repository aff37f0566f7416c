// What the shader passes share besides the renderer's own operations: the sun's
// height, the fog term, the record walk over the opaque queues and the field
// addresses of the client arrays.
#pragma once

#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "render/shader/draw_records.h"

// The sun's height over the horizon as a fraction: its direction's z over its
// length. A zero direction is a sun that lights nothing (0) rather than a NaN.
inline float pass_sun_height(const float dir[3]) {
  const float l = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
  return l > 0.0f ? dir[2] / std::sqrt(l) : 0.0f;
}

// The fog term of "fogcolor": -1 / (distance x ln 2), so the floor's weight halves
// every fog distance. A distance below FOG_MIN_DISTANCE (zero, negative or not a
// number from a settings file) counts as that minimum: the fog is then total a few
// millimetres out, and no pixel is infinite or NaN.
constexpr float FOG_MIN_DISTANCE = 0.01f;
inline float pass_fog_term(float distance) {
  if (!(distance >= FOG_MIN_DISTANCE)) distance = FOG_MIN_DISTANCE;
  return (1.0f / distance) / -0.6931472f;
}

// Calls f(record, n) for every record of the body queue, then the environment
// queue, n counting across both modulo 256 (the stencil reference).
template <typename F>
void pass_each_opaque(const SceneQueues &q, F f) {
  int n = 0;
  for (const DrawQueue *queue : {&q.body, &q.environment})
    for (int i = 0; i < queue->count; i++) {
      f(queue->records[i], n);
      n = (n + 1) % 256;
    }
}

// The address of the field at `offset` of the first record, for a client array
// pointer with the record's stride.
inline const void *pass_field(const void *base, size_t offset) {
  return static_cast<const unsigned char *>(base) + offset;
}
