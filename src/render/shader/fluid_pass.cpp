// The blood fluid of the shader frame: the vertex array built from the frame's
// drops (fluid_surface.h), its mirror image below the floor, and the fluid itself
// drawn late in the frame from the same array.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "options/options.h"
#include "render/shader/fluid_surface.h"
#include "render/shader/pass_gl.h"
#include "render/shader/uniforms.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"

namespace {

// The array's layout for the blood program; count 0 binds nothing.
void bind_fluid_array(const FluidVertex *v, int count) {
  // With no buffer bound, the pointers set below are addresses in v itself, so the array must
  // neither move nor be freed before the draw. The unbinding also happens for an empty array.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (count <= 0) return;
  const int stride = static_cast<int>(sizeof(FluidVertex));
  glShadeModel(GL_SMOOTH);
  // The normal slot carries each corner's offset from its drop, not a surface normal.
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, stride, pass_field(v, offsetof(FluidVertex, corner)));
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, pass_field(v, offsetof(FluidVertex, position)));
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, stride, pass_field(v, offsetof(FluidVertex, colour)));
  // Each set reads four floats from its field's offset, while build_fluid_surface writes three
  // components there. The fourth is whatever float lies next in FluidVertex, so the order of that
  // struct is part of this layout.
  const size_t sets[4] = {offsetof(FluidVertex, motion), offsetof(FluidVertex, prev_position),
                          offsetof(FluidVertex, next_position),
                          offsetof(FluidVertex, prev2_position)};
  for (int unit = 0; unit < 4; unit++) {
    glClientActiveTexture(GL_TEXTURE0 + unit);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, stride, pass_field(v, sets[unit]));
  }
  // The selected client unit is sticky: later code that switches a coordinate array without naming
  // a unit, such as draw_background, would otherwise act on unit 3.
  glClientActiveTexture(GL_TEXTURE0);
}

// Clears eight coordinate sets although bind_fluid_array enables four, so it also works as a reset
// before binding, as build_fluid_mesh uses it.
void unbind_fluid_array() {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  for (int unit = 0; unit < 8; unit++) {
    glClientActiveTexture(GL_TEXTURE0 + unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glClientActiveTexture(GL_TEXTURE0);
}

}  // namespace

// Has to run before draw_blood_fluid in a frame, because it fills the array and fluid_vertex_end.
// An early return leaves both from an earlier frame; draw_fluid_if_any repeats the same test, so
// that old array is not drawn.
void RenderShader::build_fluid_mesh() {
  if (option_value(OPTION_FLUID) == 0 || fluid.count == 0) return;
  // Sized once: the pool's capacity bounds the array, nothing grows per frame.
  if (fluid_vertices.size() < static_cast<size_t>(FLUID_VERTEX_CAPACITY))
    fluid_vertices.resize(FLUID_VERTEX_CAPACITY);
  glDisable(GL_LINE_SMOOTH);
  unbind_fluid_array();
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  fluid_vertex_end = build_fluid_surface(fluid, fluid_vertices.data(), FLUID_VERTEX_CAPACITY);
  bind_fluid_array(fluid_vertices.data(), fluid_vertex_end);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  const unsigned program = program_roles.blood;
  glUseProgram(program);
  glPushMatrix();
  // Turns height z into -z for the mirror image: a drop at 3 is drawn at -3. The surrounding push
  // and pop keep this from the later passes.
  glScalef(1.0f, 1.0f, -1.0f);
  const float *m = world_shader.mirror_color;
  set_uniform4(program, "mirrorcolor", m[0], m[1], m[2], 1.0f);
  if (option_value(OPTION_REFLECTION) != 0) {
    // The mirror image is tested against depth but leaves none, so it cannot hide what is drawn
    // after it.
    glDepthMask(GL_FALSE);
    if (fluid_vertex_end > 0 && program) glDrawArrays(GL_TRIANGLES, 0, fluid_vertex_end);
    glDepthMask(GL_TRUE);
  }
  glPopMatrix();
  unbind_fluid_array();
  glUseProgram(0);
  glFrontFace(GL_CCW);
  const float *bg = world_shader.background_color;
  glClearColor(bg[0], bg[1], bg[2], 0.0f);
}

void RenderShader::draw_blood_fluid(float move) {
  // Before the first build the vector is empty, which makes the count 0: no pointers are set and
  // nothing is drawn.
  const int count = std::min(fluid_vertex_end, static_cast<int>(fluid_vertices.size()));
  bind_fluid_array(fluid_vertices.data(), count);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  const unsigned program = program_roles.blood;
  glUseProgram(program);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  float mv[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  const float k = 0.70710677f;
  // Columns 0 and 1 of the modelview matrix, each times 0.7071, turn the fixed direction (0.7071,
  // 0.7071, 0) into eye space; the translation column stays out because this is a direction.
  // Dividing by the length removes any scale in the matrix.
  float l[3] = {mv[0] * k + mv[4] * k, mv[1] * k + mv[5] * k, mv[2] * k + mv[6] * k};
  const float len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  if (len > 0.0f)
    for (float &c : l) c /= len;
  set_uniform1f(program, "move", move);
  set_uniform3(program, "lightdir", l[0], l[1], l[2]);
  // Uniform values stay with the program, so the tint set for the mirror image must be replaced
  // here.
  set_uniform4(program, "mirrorcolor", 1.0f, 1.0f, 1.0f, 0.5f);
  if (count > 0 && program) glDrawArrays(GL_TRIANGLES, 0, count);
  glUseProgram(0);
  unbind_fluid_array();
  glFrontFace(GL_CCW);
  const float *bg = world_shader.background_color;
  glClearColor(bg[0], bg[1], bg[2], 0.0f);
}
