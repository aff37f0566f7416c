// The ray-traced renderer: its primitives also store analytic objects, its opaque
// fighter shapes are drawn as mirrors (sh_refbackground: the sky above the horizon,
// the fogged floor below), numbered in the stencil buffer by the main pass, then
// overdrawn by the objects traced near each of them and a shiny lit layer.
#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "options/options.h"
#include "render/draw_count.h"
#include "render/shader/pass_gl.h"
#include "render/shader/uniforms.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "render/texture.h"

namespace {

// The program of a named row, with "const int ocount = N;" for count N > 0 (the
// traced variants share one name); 0 when the row did not link or does not exist.
unsigned row_program(const char *name, int count) {
  if (count <= 0) return linked_program_named(name);
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "const int ocount = %d;", count);
  for (int i = 0; i < SHADER_PROGRAM_ROWS && shader_program_table[i].name; i++) {
    const ShaderProgram &row = shader_program_table[i];
    if (std::strcmp(row.name, name) == 0 && std::strcmp(row.prefix, prefix) == 0)
      return row.linked && row.handle ? *row.handle : 0;
  }
  return 0;
}

const char *const TRACE_ROWS[RAYTRACE_TYPES] = {"sh_raytracespheres", "sh_raytracecylinders",
                                                "sh_raytraceboxes"};

// "fogcolor" and "floorcolor" of the traced background on a program.
void set_background_uniforms(unsigned program) {
  const WorldShader &w = world_shader;
  set_uniform4(program, "fogcolor", w.background_color[0], w.background_color[1],
                w.background_color[2], pass_fog_term(w.fog_distance));
  const float z = pass_sun_height(w.sun_light_dir);
  const float *f = w.floor_color, *a = w.ambient_color, *s = w.sunshine_color;
  set_uniform4(program, "floorcolor", f[0] * (a[0] + s[0] * z), f[1] * (a[1] + s[1] * z),
                f[2] * (a[2] + s[2] * z), 1.0f);
}

void set_record_colour(unsigned program, const DrawRecord &r) {
  const float *a = world_shader.ambient_color;
  const float c[4] = {r.colour[0] * a[0], r.colour[1] * a[1], r.colour[2] * a[2], r.colour[3]};
  glColor4fv(c);
  set_uniform4(program, "globalcolor", c[0], c[1], c[2], c[3]);
}

// The per-object uniforms of object i of a batch.
void set_object_uniforms(unsigned program, const RaytraceObject &o, int i) {
  char name[4] = {0, 0, 0, 0};
  const float *d = o.shape_data;
  if (o.type == RAYTRACE_BOX) {
    const float *values[8] = {o.color, d, d + 4, d + 8, d + 12, d + 16, d + 20, d + 24};
    for (int k = 0; k < 8; k++) {
      name[0] = 's';
      name[1] = static_cast<char>('a' + 8 * i + k);
      const float *v = values[k];
      if (k == 0)
        set_uniform4(program, name, v[0], v[1], v[2], 1.0f);
      else
        set_uniform4(program, name, v[0], v[1], v[2], v[3]);
    }
    return;
  }
  name[1] = static_cast<char>('0' + i);
  name[0] = 's';
  set_uniform4(program, name, d[0], d[1], d[2], d[3]);
  name[0] = 'c';
  set_uniform4(program, name, o.color[0], o.color[1], o.color[2], 1.0f);
  if (o.type == RAYTRACE_CYLINDER) {
    name[0] = 'a';
    set_uniform4(program, name, d[4], d[5], d[6], d[7]);
  }
}

// Indices first .. first + count - 1 of the bound scene mesh.
void draw_scene_range(int first, int count) {
  if (count <= 0) return;
  glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void *>(static_cast<uintptr_t>(first) * sizeof(uint16_t)));
}

// The window pixels a record's mesh can cover under the current view: its mesh lies
// in its basis over the cube of side 2 (a capsule's caps moved out along the third
// axis by its stretch).
double record_pixels(const DrawRecord &r) {
  const double along = 1.0 + std::fabs(static_cast<double>(r.capsule_stretch));
  double corners[8][3];
  for (int i = 0; i < 8; i++) {
    const double u[3] = {(i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? along : -along};
    for (int row = 0; row < 3; row++) {
      corners[i][row] = r.position[row];
      for (int k = 0; k < 3; k++) corners[i][row] += static_cast<double>(r.basis[3 * row + k]) * u[k];
    }
  }
  return render_hull_pixels(corners, 8);
}

}  // namespace

RenderShaderRaytrace::RenderShaderRaytrace() {
  std::memset(&objects, 0, sizeof objects);
  sphere_store_init(&objects.spheres);
  scene_mesh.index_count = scene_mesh.vertex_count = 0;
  std::memset(scene_mesh.vertices, 0, sizeof scene_mesh.vertices);
  vertex_buffer_init(&scene_mesh.buffer);
}

RenderShaderRaytrace::~RenderShaderRaytrace() { vertex_buffer_free(&scene_mesh.buffer); }

bool RenderShaderRaytrace::init() {
  if (!RenderShader::init()) return false;
  mesh_upload_failed = 0;
  return true;
}

void RenderShaderRaytrace::begin_scene() {
  raytrace_store_reset(&objects);
  const float *l = world_shader.sun_light_dir;
  const char *shiny[3] = {"sh_diff_ao12_shiny", "sh_difftex_ao12_shiny", "sh_difftexbump_ao12_shiny"};
  for (int i = 0; i < 3; i++) {
    const unsigned p = row_program(shiny[i], 0);
    if (!p) continue;
    glUseProgram(p);
    set_uniform3(p, "lightdir", l[0], l[1], l[2]);
    set_uniform4(p, "lightfov", 0.25f, 0.75f, 0.0f, 0.0f);
    if (i > 0) set_uniform4(p, "highlightcolor", 1.0f, 1.0f, 1.0f, 1.0f);
  }
  glUseProgram(0);
  RenderShader::begin_scene();
}

bool RenderShaderRaytrace::queued_reflective(int body_before) {
  if (queues.body.count == body_before) return false;
  queues.body.records[queues.body.count - 1].occluder_flag = OCCLUDER_REFLECTIVE;
  return true;
}

// The primitives: RenderShader's queueing, then the objects of an opaque record.
// A call that queued nothing (a full queue, a caster, a transparent shape) adds
// no object.

void RenderShaderRaytrace::draw_capsule(const float pos[3], const float linvel[3],
                                        const float angvel[3], const float rot[12], int type,
                                        float length, float radius, Texture *texture,
                                        Texture *bump, int shine) {
  const int before = queues.body.count;
  RenderShader::draw_capsule(pos, linvel, angvel, rot, type, length, radius, texture, bump, shine);
  if (!queued_reflective(before)) return;
  raytrace_add_capsule(&objects, pos, rot, length, radius, current_colour);
}

void RenderShaderRaytrace::draw_box(const float pos[3], const float linvel[3],
                                    const float angvel[3], const float rot[12],
                                    const float sides[3], int type, Texture *texture,
                                    Texture *bump, int shine) {
  const int before = queues.body.count;
  RenderShader::draw_box(pos, linvel, angvel, rot, sides, type, texture, bump, shine);
  if (!queued_reflective(before)) return;
  raytrace_add_box(&objects, pos, rot, sides, current_colour);
}

void RenderShaderRaytrace::draw_sphere(const float pos[3], const float linvel[3],
                                       const float angvel[3], const float rot[12], int type,
                                       float radius, Texture *texture, Texture *bump, int shine) {
  const int before = queues.body.count;
  RenderShader::draw_sphere(pos, linvel, angvel, rot, type, radius, texture, bump, shine);
  if (!queued_reflective(before)) return;
  raytrace_add_sphere(&objects, pos, rot, radius, current_colour);
}

void RenderShaderRaytrace::draw_half_sphere(const float pos[3], const float rot[12], int type,
                                            int cap, Texture *texture, float radius,
                                            Texture *bump) {
  const int before = queues.body.count;
  RenderShader::draw_half_sphere(pos, rot, type, cap, texture, radius, bump);
  if (!queued_reflective(before)) return;
  // The whole sphere stands for the half: its basis is the record's turned one.
  raytrace_add_sphere_basis(&objects, pos, queues.body.records[queues.body.count - 1].basis,
                            current_colour);
}

void RenderShaderRaytrace::draw_env_capsule(const float pos[3], const float linvel[3],
                                            const float angvel[3], const float rot[12], int type,
                                            float length, float radius, Texture *texture,
                                            Texture *bump, bool transparent, int shine) {
  const int before = queues.environment.count;
  RenderShader::draw_env_capsule(pos, linvel, angvel, rot, type, length, radius, texture, bump,
                                 transparent, shine);
  if (queues.environment.count == before) return;
  raytrace_add_capsule(&objects, pos, rot, length, radius, current_colour);
}

void RenderShaderRaytrace::draw_env_box(const float pos[3], const float linvel[3],
                                        const float angvel[3], const float rot[12],
                                        const float sides[3], int type, Texture *texture,
                                        Texture *bump, bool transparent, int shine) {
  const int before = queues.environment.count;
  RenderShader::draw_env_box(pos, linvel, angvel, rot, sides, type, texture, bump, transparent,
                             shine);
  if (queues.environment.count == before) return;
  raytrace_add_box(&objects, pos, rot, sides, current_colour);
}

void RenderShaderRaytrace::draw_env_sphere(const float pos[3], const float linvel[3],
                                           const float angvel[3], const float rot[12], int type,
                                           float radius, Texture *texture, Texture *bump,
                                           bool transparent, int shine) {
  const int before = queues.environment.count;
  RenderShader::draw_env_sphere(pos, linvel, angvel, rot, type, radius, texture, bump,
                                transparent, shine);
  if (queues.environment.count == before) return;
  raytrace_add_sphere(&objects, pos, rot, radius, current_colour);
}

void RenderShaderRaytrace::draw_env_half_sphere(const float pos[3], const float rot[12], int type,
                                                int cap, Texture *texture, float radius,
                                                Texture *bump, bool transparent) {
  const int before = queues.environment.count;
  RenderShader::draw_env_half_sphere(pos, rot, type, cap, texture, radius, bump, transparent);
  if (queues.environment.count == before) return;
  raytrace_add_sphere_basis(&objects, pos,
                            queues.environment.records[queues.environment.count - 1].basis,
                            current_colour);
}

unsigned RenderShaderRaytrace::use_record_program(const DrawRecord &record, int *out) {
  int ordinary = 0;
  const unsigned program = RenderShader::use_record_program(record, &ordinary);
  if (out) *out = ordinary;
  if (record.occluder_flag != OCCLUDER_REFLECTIVE) return program;
  const unsigned background = row_program("sh_refbackground", 0);
  if (!background) return program;
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, sky_texture);
  glUseProgram(background);
  set_background_uniforms(background);
  return background;
}

DrawQueue *RenderShaderRaytrace::hair_queue(float, int *object_class) {
  *object_class = OCCLUDER_ENVIRONMENT;
  return &queues.environment;
}

void RenderShaderRaytrace::draw_queues() {
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // Every body record writes its index where it is drawn; the traced steps draw
  // record n only there.
  glEnable(GL_STENCIL_TEST);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // No alpha test: the mirror program's alpha is its Fresnel weight, which would
  // cut the middle out of every mirror.
  glDisable(GL_ALPHA_TEST);
  int n = 0;
  draw_record_queue(queues.body, true, &n);
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LEQUAL);
  gather_scene_meshes();
  draw_reflectors();
  draw_traced_objects();
  draw_shiny_overlay();
  glEnable(GL_STENCIL_TEST);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  n = 0;
  draw_record_queue(queues.environment, false, &n);
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glUseProgram(0);
  unbind_vertex_arrays();
  disable_texture_unit(1);
  glActiveTexture(GL_TEXTURE0);
}

void RenderShaderRaytrace::gather_scene_meshes() {
  gather_scene_mesh(queues, &scene_mesh);
  if (vertex_buffer_upload(&scene_mesh.buffer, scene_mesh.vertices, VERTEX_STRIDE_PNC,
                           scene_mesh.vertex_count, scene_mesh.indices, scene_mesh.index_count,
                           false) != 0)
    mesh_upload_failed = 1;
}

void RenderShaderRaytrace::draw_reflectors() {
  reflector_draws = 0;
  reflected = raytrace_allowance(RAYTRACE_REFLECTED_WINDOWS, render_viewport_pixels());
  reflected_triangles = raytrace_allowance(RAYTRACE_REFLECTED_MESHES, SCENE_MESH_INDICES / 3.0);
  const unsigned programs[2] = {row_program("sh_reflection", 0),
                                row_program("sh_capsulereflection", 0)};
  if (!programs[0] || scene_mesh.buffer.index_count == 0) return;
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glColor4f(0.8f, 0.0f, 0.0f, 1.0f);
  // The scene mesh is in world space already.
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  vertex_buffer_bind_pnc(&scene_mesh.buffer);
  glFrontFace(GL_CW);
  glEnable(GL_STENCIL_TEST);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  const int shapes[2] = {DRAW_SHAPE_SPHERE, DRAW_SHAPE_CAPSULE};
  const float *l = world_shader.sun_light_dir;
  for (int pass = 0; pass < 2; pass++) {
    const unsigned program = programs[pass];
    if (!program) continue;
    glUseProgram(program);
    set_uniform4(program, "konstant", 0.0f, 0.0f, 0.0f, 0.0f);
    set_uniform3(program, "lightdir", l[0], l[1], l[2]);
    set_uniform4(program, "lightfov", 0.25f, 0.75f, 0.0f, 0.0f);
    set_background_uniforms(program);
    int place = -1;
    pass_each_opaque(queues, [&](const DrawRecord &r, int n) {
      place++;
      if (r.occluder_flag != OCCLUDER_REFLECTIVE || r.shape != shapes[pass]) return;
      // Everything but the reflector's own triangles: its own surface seen in
      // itself would cover the mirror.
      const int first = scene_mesh.record_first[place], own = scene_mesh.record_count[place];
      const int after = scene_mesh.buffer.index_count - first - own;
      // Past either allowance this mirror shows only its own sky and floor.
      if (!raytrace_take_both(&reflected, record_pixels(r) * reflected_layers(r, place),
                              &reflected_triangles, (first + after) / 3.0))
        return;
      glStencilFunc(GL_EQUAL, n, 0xFF);
      const float *b = r.basis;
      const float radius = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
      set_uniform4(program, "reflectorsphere", r.position[0], r.position[1], r.position[2],
                    radius);
      const float axis_len = std::sqrt(b[2] * b[2] + b[5] * b[5] + b[8] * b[8]);
      float axis[3] = {0, 0, 0};
      if (axis_len > 0.0f)
        for (int i = 0; i < 3; i++) axis[i] = b[3 * i + 2] / axis_len;
      // Half the straight part in world units, which this program clamps along.
      set_uniform4(program, "capsule", axis[0], axis[1], axis[2],
                    (1.0f + r.capsule_stretch) * radius);
      set_record_colour(program, r);
      draw_scene_range(0, first);
      draw_scene_range(first + own, after);
      reflector_draws++;
    });
  }
  glFrontFace(GL_CCW);
  glDisable(GL_STENCIL_TEST);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_COLOR_ARRAY);
}

double RenderShaderRaytrace::reflected_layers(const DrawRecord &mirror, int place) const {
  double layers = 0;
  int at = -1;
  for (const DrawQueue *queue : {&queues.body, &queues.environment}) {
    for (int i = 0; i < queue->count && at + 1 < SCENE_MESH_RECORDS; i++) {
      if (++at == place || scene_mesh.record_count[at] == 0) continue;
      const DrawRecord &r = queue->records[i];
      layers += raytrace_reflected_share(mirror.position, r.position, r.outer_radius);
    }
  }
  return layers;
}

void RenderShaderRaytrace::draw_traced_objects() {
  traced_batches = 0;
  objects_left_out = 0;
  traced = raytrace_allowance(RAYTRACE_TRACED_WINDOWS, render_viewport_pixels());
  glEnable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  int candidates[RAYTRACE_CANDIDATES];
  int batches[RAYTRACE_CANDIDATES];
  // The sky texture the background rays read stays on unit 0.
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, sky_texture);
  for (int i = 0; i < queues.body.count; i++) {
    const DrawRecord &r = queues.body.records[i];
    const int n = i % 256;
    if (!r.mesh_main || r.mesh_main->mesh.index_count == 0) continue;
    glStencilFunc(GL_EQUAL, n, 0xFF);
    load_object_transform(r.basis, r.position);
    // Each batch draws the record's pixels once more; past the allowance the rest
    // of this record's batches are left out.
    const double pixels = record_pixels(r);
    bool fits = true;
    for (int type = 0; type < RAYTRACE_TYPES && fits; type++) {
      const int near = raytrace_candidates(objects, type, r.position, r.inner_radius, candidates,
                                           RAYTRACE_CANDIDATES);
      const int found = raytrace_nearest(objects, r.position, candidates, near,
                                         RAYTRACE_BATCH[type] * RAYTRACE_RECORD_BATCHES[type]);
      objects_left_out += near - found;
      const int count = raytrace_batches(type, found, batches, RAYTRACE_CANDIDATES);
      int next = 0;
      for (int b = 0; b < count; b++) {
        const int k = batches[b];
        const unsigned program = row_program(TRACE_ROWS[type], k);
        // A variant that did not link is skipped: the fixed-function pipeline
        // would paint the record flat over its mirror.
        if (!program) {
          next += k;
          continue;
        }
        fits = traced.take(pixels);
        if (!fits) break;
        glUseProgram(program);
        set_uniform4(program, "konstant", r.capsule_stretch, 0.0f, 0.0f, 0.0f);
        set_record_colour(program, r);
        set_background_uniforms(program);
        for (int j = 0; j < k; j++) set_object_uniforms(program, objects.objects[candidates[next + j]], j);
        next += k;
        vertex_buffer_bind(&r.mesh_main->mesh);
        vertex_buffer_draw(&r.mesh_main->mesh);
        traced_batches++;
      }
    }
  }
  glDisable(GL_STENCIL_TEST);
}

void RenderShaderRaytrace::draw_shiny_overlay() {
  overlay_records = 0;
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_TRUE);
  // The traced hits wrote near depths: the shapes' own depth comes back here.
  glDepthFunc(GL_ALWAYS);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  const unsigned plain = row_program("sh_diff_ao12_shiny", 0);
  const unsigned textured = row_program("sh_difftex_ao12_shiny", 0);
  const unsigned bump = row_program("sh_difftexbump_ao12_shiny", 0);
  // The body queue's records alone, numbered as the main pass numbered them: the
  // environment's are drawn after this with their own programs and hold no number
  // of their own, so that an overlay of theirs (drawn at any depth) would land on
  // whatever body record or floor image carries the same number.
  for (int i = 0; i < queues.body.count; i++) {
    const DrawRecord &r = queues.body.records[i];
    const int n = i % 256;
    if (!r.mesh_main || r.mesh_main->mesh.index_count == 0) continue;
    unsigned program = plain;
    const bool is_textured = r.draw_type == DRAW_TYPE_TEXTURED;
    if (is_textured && texture_loaded(r.bump_texture)) {
      program = bump;
      if (!program) continue;
      glUseProgram(program);
      glActiveTexture(GL_TEXTURE0);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, r.bump_texture->id);
      glActiveTexture(GL_TEXTURE1);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture_loaded(r.texture) ? r.texture->id : white_texture);
      set_sampler(program, "texture1", 0);
      set_sampler(program, "texture0", 1);
    } else if (is_textured && texture_loaded(r.texture)) {
      program = textured;
      if (!program) continue;
      glUseProgram(program);
      for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        glActiveTexture(unit);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, r.texture->id);
      }
      set_sampler(program, "texture0", 0);
      set_sampler(program, "texture1", 1);
    } else {
      // Without its program the overlay is left out, never drawn flat.
      if (!program) continue;
      glUseProgram(program);
      set_sampler(program, "texture0", 0);
      set_sampler(program, "texture1", 1);
    }
    glStencilFunc(GL_EQUAL, n, 0xFF);
    load_object_transform(r.basis, r.position);
    set_record_colour(program, r);
    set_uniform4(program, "konstant", r.capsule_stretch, 0.0f, 0.0f, 0.0f);
    set_uniform4(program, "highlightcolor", r.highlight[0], r.highlight[1], r.highlight[2], 1.0f);
    set_occluder_uniforms(r, program);
    vertex_buffer_bind(&r.mesh_main->mesh);
    vertex_buffer_draw(&r.mesh_main->mesh);
    overlay_records++;
    glActiveTexture(GL_TEXTURE0);
  }
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_STENCIL_TEST);
}
