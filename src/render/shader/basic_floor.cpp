// The floor and the state the mirror and shadow passes leave, in their least form:
// the floor as one flat colour under the stains, no mirror image, no shadows.
#include <GL/glew.h>

#include "render/shader/shader.h"

void RenderShader::draw_mirror_and_shadows() {
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(0);
  unbind_vertex_arrays();
}

void RenderShader::draw_ground() {
  // The floor writes no depth: the shapes drawn after it test against what was
  // there before.
  set_floor_blending();
  glUseProgram(0);
  glDisable(GL_LIGHTING);
  disable_texture_unit(0);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float origin[3] = {0, 0, 0};
  load_object_transform(identity, origin);
  const float *f = world_shader.floor_color;
  const float *a = world_shader.ambient_color;
  glColor4f(f[0] * a[0], f[1] * a[1], f[2] * a[2], f[3]);
  draw_background(origin);
  flush_stains();
  glUseProgram(0);
  disable_texture_unit(0);
}
