// Small GL helpers the shader passes share: uniforms set by name on the program in
// use (a name the program lacks, or program 0, changes nothing), the model matrix
// handed over as texture matrix 0, and the record walk over the opaque queues.
#pragma once

#include <GL/glew.h>

#include "render/shader/draw_records.h"

inline void pass_uniform4(unsigned program, const char *name, float a, float b, float c,
                          float d) {
  if (!program) return;
  const GLint at = glGetUniformLocation(program, name);
  if (at != -1) glUniform4f(at, a, b, c, d);
}
inline void pass_uniform3(unsigned program, const char *name, float a, float b, float c) {
  if (!program) return;
  const GLint at = glGetUniformLocation(program, name);
  if (at != -1) glUniform3f(at, a, b, c);
}
inline void pass_sampler(unsigned program, const char *name, int unit) {
  if (!program) return;
  const GLint at = glGetUniformLocation(program, name);
  if (at != -1) glUniform1i(at, unit);
}

// Texture matrix 0 = m (column-major), the modelview current again.
inline void pass_load_model(const float m[16]) {
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(m);
  glMatrixMode(GL_MODELVIEW);
}
inline void pass_load_record_model(const DrawRecord &r) {
  float m[16];
  record_model_matrix(r, m);
  pass_load_model(m);
}
// The record's model matrix mirrored in the floor: its third row negated.
inline void pass_load_mirrored_model(const DrawRecord &r) {
  float m[16];
  record_model_matrix(r, m);
  m[2] = -m[2];
  m[6] = -m[6];
  m[10] = -m[10];
  m[14] = -m[14];
  pass_load_model(m);
}

// The sun's height over the horizon as a fraction: its direction's z over its
// length. A zero direction is a sun that lights nothing (0) rather than a NaN.
inline float pass_sun_height(const float dir[3]) {
  const float l = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
  return l > 0.0f ? dir[2] / __builtin_sqrtf(l) : 0.0f;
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
