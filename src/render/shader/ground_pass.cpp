// The floor of the shader frame: the soft darkening under the shadow casters
// rendered into the quarter-size target, then the floor itself lit by the world
// shader, darkened by that image and faded into the background with distance
// (over the mirror image, which shows through where the fog is thin), the floor
// stains, and the sunlight taken away under every shape's shadow.
#include <GL/glew.h>

#include <cstdio>

#include "options/options.h"
#include "render/shader/pass_gl.h"
#include "render/shader/uniforms.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"

namespace {

const char OCCLUDER_NAMES[12][5] = {"occa", "occb", "occc", "occd", "occe", "occf",
                                    "occg", "occh", "occi", "occj", "occk", "occl"};

}  // namespace

// The casters' darkening of the floor, k spheres per draw of the floor; unused
// places of the last batch are (0, 0, 0, 0), which darkens nothing.
void RenderShader::draw_occlusion_batches() {
  const int k = ground_ao_samples;
  const unsigned program = program_roles.ground;
  occlusion_batches = 0;
  if (k == 0 || queues.casters.count == 0 || !program) return;
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const CasterList &list = queues.casters;
  for (int first = 0; first < list.count; first += k) {
    for (int j = 0; j < k && j < 12; j++) {
      const int at = first + j;
      if (at < list.count) {
        const ShadowCaster &c = list.entries[at];
        set_uniform4(program, OCCLUDER_NAMES[j], c.centre[0], c.centre[1], c.centre[2], c.radius);
      } else {
        set_uniform4(program, OCCLUDER_NAMES[j], 0.0f, 0.0f, 0.0f, 0.0f);
      }
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    draw_background(origin);
    occlusion_batches++;
  }
}

void RenderShader::draw_floor_shadows(float sun_height) {
  const unsigned program = program_roles.floor_shadow;
  glEnable(GL_STENCIL_TEST);
  // Each pixel is darkened once, then holds 15 and refuses the next shadow.
  glStencilFunc(GL_NOTEQUAL, 15, 0xFFFFFFFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  const float *f = world_shader.floor_color, *s = world_shader.sunshine_color;
  glColor4f(f[0] * s[0] * sun_height, f[1] * s[1] * sun_height, f[2] * s[2] * sun_height, f[3]);
  glBlendFunc(GL_ONE, GL_ONE);
  glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
  glEnable(GL_BLEND);
  glUseProgram(program);
  const float *l = world_shader.sun_light_dir;
  set_uniform3(program, "vlightdir", l[0], l[1], l[2]);
  if (program) {
    pass_each_opaque(queues, [&](const DrawRecord &r, int) {
      const MeshPair *pair = r.mesh_low ? r.mesh_low : r.mesh_main;
      if (!pair || pair->shadow.index_count == 0) return;
      set_uniform4(program, "konstant", r.capsule_stretch, 0.0f, 0.0f, 0.0f);
      load_object_transform(r.basis, r.position);
      vertex_buffer_bind_pn(&pair->shadow);
      // The first quarter: the shape's own triangles, flattened onto the floor.
      vertex_buffer_draw_quarter(&pair->shadow);
    });
  }
  glDisable(GL_STENCIL_TEST);
  glBlendEquation(GL_FUNC_ADD);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void RenderShader::draw_ground() {
  build_fluid_mesh();
  unbind_vertex_arrays();
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  // Target 0 may have been dropped at start-up: then the floor is not darkened.
  const RenderTarget *occlusion = target(GROUND_TARGET);
  if (occlusion) {
    bind_render_target(GROUND_TARGET);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program_roles.ground);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    load_object_transform(identity, origin);
    if (world_shader.sky_on) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    draw_occlusion_batches();
    glUseProgram(0);
    glDisableClientState(GL_COLOR_ARRAY);
    bind_render_target(TARGET_WINDOW);
    glViewport(0, 0, option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
  }

  // Over the mirror image, which shows through where the floor's alpha lets it.
  set_floor_blending();
  const unsigned copy = program_roles.copy;
  glUseProgram(copy);
  const float *bg = world_shader.background_color;
  set_uniform4(copy, "backgroundcolor", 0.0f, 0.0f, 0.0f, 1.0f);
  set_uniform4(copy, "fogcolor", bg[0], bg[1], bg[2], pass_fog_term(world_shader.fog_distance));
  set_sampler(copy, "texture0", 0);
  bind_target_texture(0, GROUND_TARGET);
  const float *f = world_shader.floor_color, *a = world_shader.ambient_color;
  const float *s = world_shader.sunshine_color;
  const float sun = pass_sun_height(world_shader.sun_light_dir);
  if (world_shader.sharp_shadow)
    glColor4f(f[0] * (a[0] + s[0] * sun), f[1] * (a[1] + s[1] * sun), f[2] * (a[2] + s[2] * sun),
              f[3]);
  else
    glColor4f(f[0] * a[0], f[1] * a[1], f[2] * a[2], f[3]);
  draw_background(origin);
  glDisable(GL_TEXTURE_2D);
  glUseProgram(0);
  flush_stains();
  if (world_shader.sharp_shadow) draw_floor_shadows(sun);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
}
