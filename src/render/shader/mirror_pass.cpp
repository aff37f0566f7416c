// The first pass of the shader frame over the draw records: the scene mirrored in
// the floor (drawn before the floor, which lets it show through), the stencil
// shadow volumes of every opaque record and the additive sunlight where a record
// is not in shadow, with its mirror image.
#include <GL/glew.h>

#include <cmath>

#include "options/options.h"
#include "render/shader/pass_gl.h"
#include "render/shader/uniforms.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "render/texture.h"

namespace {

// The mesh the mirror image and the shadows use: the record's low-detail pair.
const MeshPair *low_pair(const DrawRecord &r) {
  const MeshPair *p = r.mesh_low ? r.mesh_low : r.mesh_main;
  return p;
}

}  // namespace

void RenderShader::draw_mirror_image_record(const DrawRecord &r, int n) {
  const MeshPair *pair = low_pair(r);
  if (!pair || pair->mesh.index_count == 0) return;
  int ordinary = 0;
  unsigned program = use_record_program(r, &ordinary);
  // A reflective record's mirror image is an ordinary lit shape: the traced look
  // belongs to the shape itself.
  if (program != static_cast<unsigned>(ordinary)) {
    program = static_cast<unsigned>(ordinary);
    glUseProgram(program);
  }
  glStencilFunc(GL_ALWAYS, n, 0xFF);
  load_object_transform(r.basis, r.position);
  set_uniform4(program, "konstant", r.capsule_stretch, 0.0f, -2.0f, 0.0f);
  glFrontFace(GL_CW);
  const float *m = world_shader.mirror_color, *a = world_shader.ambient_color;
  const float c[4] = {r.colour[0] * m[0] * a[0], r.colour[1] * m[1] * a[1],
                      r.colour[2] * m[2] * a[2], r.colour[3] * m[3]};
  glColor4fv(c);
  set_uniform4(program, "globalcolor", c[0], c[1], c[2], c[3]);
  set_uniform4(program, "highlightcolor", r.highlight[0], r.highlight[1], r.highlight[2], 1.0f);
  if (texture_loaded(r.texture)) {
    set_sampler(program, "texture0", 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, r.texture->id);
  }
  vertex_buffer_bind(&pair->mesh);
  vertex_buffer_draw(&pair->mesh);
  glFrontFace(GL_CCW);
  if (r.draw_type == DRAW_TYPE_TEXTURED) {
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
}

void RenderShader::draw_mirror_image() {
  glDisable(GL_ALPHA_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_BLEND);
  mirrored_records = 0;
  // The ray-trace renderer writes each image's reference into the stencil buffer
  // and draws the body queue's images unblended.
  const bool ids = mirror_writes_ids();
  if (ids) {
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glDisable(GL_BLEND);
  }
  int n = 0;
  // Only what stands above the floor has an image below it; the references count
  // the mirrored records alone.
  for (int i = 0; i < queues.body.count; i++) {
    const DrawRecord &r = queues.body.records[i];
    if (!(r.position[2] > 0.0f)) continue;
    draw_mirror_image_record(r, n);
    if (mirror_seam) mirror_seam(r, n);
    n = (n + 1) % 256;
    mirrored_records++;
  }
  glEnable(GL_BLEND);
  for (int i = 0; i < queues.environment.count; i++) {
    const DrawRecord &r = queues.environment.records[i];
    if ((r.transparent && !ids) || !(r.position[2] > 0.0f)) continue;
    draw_mirror_image_record(r, n);
    if (mirror_seam) mirror_seam(r, n);
    n = (n + 1) % 256;
    mirrored_records++;
  }
}

// One volume twice: fronts counted up, backs down, where they lie behind the
// depth already drawn.
static void draw_volume_pair(const VertexBuffer *shadow, GLenum first_front) {
  const GLenum second_front = first_front == GL_CCW ? GL_CW : GL_CCW;
  vertex_buffer_bind_pn(shadow);
  glStencilOp(GL_INCR, GL_KEEP, GL_INCR);
  glFrontFace(first_front);
  vertex_buffer_draw(shadow);
  glFrontFace(second_front);
  glStencilOp(GL_DECR, GL_KEEP, GL_DECR);
  vertex_buffer_draw(shadow);
  glFrontFace(GL_CCW);
}

void RenderShader::draw_shadow_volumes() {
  glDisable(GL_BLEND);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
  glDepthFunc(GL_GREATER);
  const unsigned program = program_roles.shadow;
  glUseProgram(program);
  const float *l = world_shader.sun_light_dir;
  set_uniform3(program, "vlightdir", l[0], l[1], l[2]);
  const bool reflection = option_value(OPTION_REFLECTION) != 0;
  pass_each_opaque(queues, [&](const DrawRecord &r, int) {
    const MeshPair *pair = low_pair(r);
    if (!pair || pair->shadow.index_count == 0) return;
    set_uniform4(program, "konstant", r.capsule_stretch, 0.0f, 0.0f, 0.0f);
    load_object_transform(r.basis, r.position);
    draw_volume_pair(&pair->shadow, GL_CCW);
    if (reflection) {
      load_mirrored_object_transform(r.basis, r.position);
      draw_volume_pair(&pair->shadow, GL_CW);
    }
  });
  glFrontFace(GL_CCW);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glStencilFunc(GL_EQUAL, 0, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// Where the frame's passes draw a queued shape, pass by pass:
// - over its own place (the box's corners): the lit pass (draw_queues) and, with
//   sharp shadows, the sunshine outside the shadows (replay_queues);
// - over its mirror image z -> -z, with "reflection": the image (draw_mirror_image)
//   and, with sharp shadows, the mirrored sunshine;
// - with sharp shadows, its shadow volume, drawn twice (fronts counted up, backs
//   down): the hull of the shape and of where it slides along the sun to the floor.
//   vs_shadow slides a vertex above the floor along the light and one below it
//   along the light with its height turned round; the slide is linear on either
//   side and leaves the floor's own points in place, so the hull of the box and of
//   each corner slid the way its own side slides holds it. With "reflection" the
//   mirrored volume, twice more: the mirror image's corners slide to the same
//   floor points. The floor shadow (draw_floor_shadows, in the ground pass)
//   flattens the shape along the same slides: within the volume's hull, once;
// - a transparent shape is drawn once over its place and once mirrored
//   (draw_transparent_queue), which the above holds.
// A light this flat slides nothing (the shaders' own test).
void RenderShader::shape_cover(const double lo[3], const double hi[3], ShapeCover *cover) const {
  *cover = ShapeCover{};
  double corners[8][3];
  Render::box_corners(lo, hi, corners);
  unsigned own = 0, mirror = 0, floor = 0;
  for (const double *c : corners) own |= cover->add_point(c[0], c[1], c[2]);
  const bool reflection = option_value(OPTION_REFLECTION) != 0;
  if (reflection) {
    for (const double *c : corners) mirror |= cover->add_point(c[0], c[1], -c[2]);
  }
  const float *l = world_shader.sun_light_dir;
  const bool sharp = world_shader.sharp_shadow != 0;
  if (sharp && std::fabs(l[2]) > 0.0001f) {
    for (const double *c : corners) {
      const double height = c[2] < 0.0 ? -static_cast<double>(l[2]) : static_cast<double>(l[2]);
      const double t = c[2] / height;
      floor |= cover->add_point(c[0] - l[0] * t, c[1] - l[1] * t, 0.0);
    }
  }
  cover->add_pass(own, sharp ? 2 : 1);
  if (reflection) cover->add_pass(mirror, sharp ? 2 : 1);
  if (sharp) {
    cover->add_pass(own | floor, 3);
    if (reflection) cover->add_pass(mirror | floor, 2);
  }
}

// A caster record is drawn by the shadow passes and the ground's occlusion, over
// the hulls shape_cover counts.
void RenderShader::shadow_cover(const double lo[3], const double hi[3], ShapeCover *cover) const {
  shape_cover(lo, hi, cover);
}

void RenderShader::draw_mirror_and_shadows() {
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  const bool reflection = option_value(OPTION_REFLECTION) != 0;
  if (reflection) draw_mirror_image();
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LEQUAL);
  if (world_shader.sharp_shadow) {
    draw_shadow_volumes();
    replay_queues(program_roles.simple, program_roles.simple_textured, REPLAY_SUNSHINE, true);
    if (reflection) {
      glPushMatrix();
      glEnable(GL_BLEND);
      glScalef(1.0f, 1.0f, -1.0f);
      glFrontFace(GL_CW);
      replay_queues(program_roles.simple, program_roles.simple_textured,
                    REPLAY_SUNSHINE_MIRRORED, false);
      glPopMatrix();
      glFrontFace(GL_CCW);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
  }
  glEnable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  leave_pass_state();
}
