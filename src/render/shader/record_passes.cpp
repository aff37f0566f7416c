// The passes over the opaque queues: the main lit pass (draw_queues), the replay
// with one fixed pair of programs (replay_queues) and the occluders of a record.
#include <GL/glew.h>

#include "options/options.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "render/shader/uniforms.h"
#include "render/texture.h"
#include "render/vertex_buffer.h"

namespace {

// What every record sets before it is drawn: the stretch, its placement, the
// colour (as the GL colour and "globalcolor") and the highlight.
void set_record_uniforms(unsigned program, const DrawRecord &r, const float colour[4]) {
  set_uniform4(program, "konstant", r.capsule_stretch, 0.0f, 0.0f, 0.0f);
  RenderShader::load_object_transform(r.basis, r.position);
  glColor4fv(colour);
  set_uniform4(program, "globalcolor", colour[0], colour[1], colour[2], colour[3]);
  set_uniform4(program, "highlightcolor", r.highlight[0], r.highlight[1], r.highlight[2], 1.0f);
}

// No program, no buffers, no client arrays.
void leave_arrays() {
  glUseProgram(0);
  RenderShader::unbind_vertex_arrays();
}

}  // namespace

void RenderShader::draw_record_mesh(const DrawRecord &r) {
  // A record whose mesh was refused (or not built) draws nothing.
  if (!r.mesh_main || r.mesh_main->mesh.index_count == 0) return;
  vertex_buffer_bind(&r.mesh_main->mesh);
  vertex_buffer_draw(&r.mesh_main->mesh);
}

void RenderShader::draw_queues() {
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_ALPHA_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glAlphaFunc(GL_GREATER, 0.5f);
  glDisable(GL_BLEND);
  // The stencil reference runs on across both queues (the ray-trace variant
  // tells its records apart by it).
  int n = 0;
  draw_record_queue(queues.body, true, &n);
  glEnable(GL_BLEND);
  glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  draw_record_queue(queues.environment, false, &n);
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  leave_arrays();
}

void RenderShader::draw_record_queue(const DrawQueue &queue, bool skip_reflective_occluders,
                                     int *n) {
  const float *ambient = world_shader.ambient_color;
  const bool wireframe = render_view.wireframe;
  for (int i = 0; i < queue.count; i++) {
    const DrawRecord &r = queue.records[i];
    int ordinary = 0;
    // The uniforms go to the program bound, which for a reflective record of the
    // ray-trace renderer is not its ordinary one.
    const unsigned program = use_record_program(r, &ordinary);
    glStencilFunc(GL_ALWAYS, *n, 0xFF);
    const float c[4] = {r.colour[0] * ambient[0], r.colour[1] * ambient[1],
                        r.colour[2] * ambient[2], r.colour[3]};
    set_record_uniforms(program, r, c);
    // Reflective records of the ray-trace variant keep the occluders they had.
    if (!(skip_reflective_occluders && r.occluder_flag == OCCLUDER_REFLECTIVE))
      set_occluder_uniforms(r, program);
    if (wireframe) glPolygonMode(GL_FRONT, GL_LINE);
    draw_record_mesh(r);
    glPolygonMode(GL_FRONT, GL_FILL);
    if (r.draw_type == DRAW_TYPE_TEXTURED) {
      glActiveTexture(GL_TEXTURE1);
      glDisable(GL_TEXTURE_2D);
      glActiveTexture(GL_TEXTURE0);
    }
    *n = (*n + 1) % 256;
  }
}

void RenderShader::replay_queues(unsigned program, unsigned textured_program, int colour_mode,
                                 bool stencil_ids) {
  glUseProgram(program);
  const float *sunshine = world_shader.sunshine_color;
  const float *mirror = world_shader.mirror_color;
  int n = 0;
  for (const DrawQueue *queue : {&queues.body, &queues.environment}) {
    for (int i = 0; i < queue->count; i++) {
      const DrawRecord &r = queue->records[i];
      unsigned current = program;
      const bool textured =
          r.draw_type == DRAW_TYPE_TEXTURED && textured_program != 0 && texture_loaded(r.texture);
      if (textured) {
        glUseProgram(textured_program);
        glBindTexture(GL_TEXTURE_2D, r.texture->id);
        current = textured_program;
      }
      if (stencil_ids) {
        glStencilFunc(GL_EQUAL, n, 0xFF);
        n = (n + 1) % 256;
      }
      float c[4] = {r.colour[0] * sunshine[0], r.colour[1] * sunshine[1],
                    r.colour[2] * sunshine[2], r.colour[3]};
      if (colour_mode == REPLAY_SUNSHINE_MIRRORED)
        for (int k = 0; k < 3; k++) c[k] *= mirror[k];
      set_record_uniforms(current, r, c);
      draw_record_mesh(r);
      if (textured) glUseProgram(program);
    }
  }
  leave_arrays();
}

void RenderShader::set_occluder_uniforms(const DrawRecord &record, unsigned program) {
  float occluders[OCCLUDERS][4];
  choose_occluders(queues.casters, record.position, world_shader.ambient_light_dir, occluders);
  char name[5] = "occa";
  for (int k = 0; k < OCCLUDERS; k++) {
    name[3] = static_cast<char>('a' + k);
    const float *o = occluders[k];
    set_uniform4(program, name, o[0], o[1], o[2], o[3]);
  }
}
