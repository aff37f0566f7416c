// The shader renderers: see shader.h.
#include "render/shader/shader.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "options/options.h"
#include "render/facade.h"
#include "render/obj_model.h"
#include "render/shader/programs.h"
#include "render/shader/sky.h"
#include "render/texture.h"
#include "sim/customs.h"
#include "sim/game_state.h"
#include "sim/rules.h"

namespace {

bool loaded(const Texture *t) { return t && t->is_loaded(); }

GLint uniform(unsigned program, const char *name) {
  return program ? glGetUniformLocation(program, name) : -1;
}
void set_uniform4(unsigned program, const char *name, float a, float b, float c, float d) {
  const GLint at = uniform(program, name);
  if (at != -1) glUniform4f(at, a, b, c, d);
}
void set_uniform3(unsigned program, const char *name, float a, float b, float c) {
  const GLint at = uniform(program, name);
  if (at != -1) glUniform3f(at, a, b, c);
}
void set_sampler(unsigned program, const char *name, int unit) {
  const GLint at = uniform(program, name);
  if (at != -1) glUniform1i(at, unit);
}

// "globalcolor": a colour lit by the world shader's ambient colour, its own alpha.
void set_global_colour(unsigned program, const float colour[4]) {
  const float *a = world_shader.ambient_color;
  set_uniform4(program, "globalcolor", colour[0] * a[0], colour[1] * a[1], colour[2] * a[2],
               colour[3]);
}

// The model matrix of a shape into the texture matrix of unit 0, which the
// programs read as the object's placement.
void load_model_matrix(const float m[16]) {
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(m);
  glMatrixMode(GL_MODELVIEW);
}

void model_matrix(const float basis[9], const float pos[3], float out[16]) {
  DrawRecord r{};
  std::memcpy(r.basis, basis, sizeof r.basis);
  std::memcpy(r.position, pos, sizeof r.position);
  record_model_matrix(r, out);
}

void rotation_basis(const float rot[12], const float scale[3], float out[9]) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out[3 * r + c] = rot[4 * r + c] * scale[c];
}

// What every pass leaves behind: no program, no buffers, no client arrays, unit 0
// active with an identity texture matrix, no texturing on units 0 and 1.
void reset_draw_state() {
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_CUBE_MAP);
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

unsigned make_texture(int width, int height, const void *pixels, GLint filter) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

void delete_texture(unsigned *id) {
  if (*id) glDeleteTextures(1, id);
  *id = 0;
}

int round_up_power_of_two(int n) {
  int p = 1;
  while (p < n && p < (1 << 20)) p <<= 1;
  return p;
}

}  // namespace

RenderShader::RenderShader() {
  ranmar_init_default(&random);
  for (MeshPair &m : sphere_meshes) mesh_pair_init(&m);
  mesh_pair_init(&box_mesh);
  mesh_pair_init(&box_mesh_fine);
  for (MeshPair &m : capsule_meshes) mesh_pair_init(&m);
  for (auto &variant : half_sphere_meshes)
    for (MeshPair &m : variant) mesh_pair_init(&m);
  mesh_pair_init(&sky_dome_mesh);
  for (auto &fighter : custom_meshes)
    for (MeshPair &m : fighter) mesh_pair_init(&m);
  for (MeshPair &m : hair_meshes) mesh_pair_init(&m);
  QueueMeshes &q = queues.meshes;
  q.sphere_main = &sphere_meshes[3];
  q.sphere_low = &sphere_meshes[2];
  q.capsule_main = &capsule_meshes[3];
  q.capsule_low = &capsule_meshes[2];
  q.box = &box_mesh;
  q.custom = custom_meshes;
  q.never_loaded = ui_texture_table[UI_TEXTURE_EMPTY].texture;
  scene_queues_reset(&queues);
  fluid_pool_reset(&fluid);
}

RenderShader::~RenderShader() {
  release_gl_objects();
  for (MeshPair &m : sphere_meshes) mesh_pair_free(&m);
  mesh_pair_free(&box_mesh);
  mesh_pair_free(&box_mesh_fine);
  for (MeshPair &m : capsule_meshes) mesh_pair_free(&m);
  for (auto &variant : half_sphere_meshes)
    for (MeshPair &m : variant) mesh_pair_free(&m);
  mesh_pair_free(&sky_dome_mesh);
  for (auto &fighter : custom_meshes)
    for (MeshPair &m : fighter) mesh_pair_free(&m);
  for (MeshPair &m : hair_meshes) mesh_pair_free(&m);
  release();
}

void RenderShader::deinit() { release_gl_objects(); }

void RenderShader::release_gl_objects() {
  delete_sky_textures();
  release_occlusion_target();
  if (stain_atlas.framebuffer) glDeleteFramebuffersEXT(1, &stain_atlas.framebuffer);
  delete_texture(&stain_atlas.texture);
  stain_atlas = RenderTarget{};
  delete_texture(&default_texture);
  for (unsigned &t : anaglyph_textures) delete_texture(&t);
  // The program table is shared by every renderer: only the one that compiled it
  // deletes it.
  if (programs_compiled) delete_all_programs();
  programs_compiled = false;
}

void RenderShader::delete_sky_textures() {
  const GLuint names[2] = {sky_texture, sun_texture};
  for (GLuint name : names)
    if (name) glDeleteTextures(1, &name);
  sky_texture = sun_texture = 0;
}

// ---- capability line ----

void RenderShader::begin_stat_line() {
  stat_line[0] = '\0';
  stat_line_append(stat_line, "STAT_GRF 0;KM4.7,");
  stat_line_append(stat_line, driver->renderer());
  stat_line_append(stat_line, ",LINUX");
  stat_line_append(stat_line, option_value(OPTION_REFLECTION) ? ",REF1" : ",REF0");
  stat_line_append(stat_line, option_value(OPTION_FLUID) ? ",FLD1" : ",FLD0");
  stat_line_append(stat_line, option_value(OPTION_SOFTSHADOW) ? ",SFT1" : ",SFT0");
}

int RenderShader::check_gl_support() {
  const char *ext = driver->extensions();
  if (!ext) ext = "";
  const char *glsl = driver->glsl_version();
  if (!glsl || !*glsl) {
    stat_line_append(stat_line, ",NOGLSL");
    option_table[OPTION_SHADERS].value = 0;
    return 1;
  }
  const bool gl20 = driver->has_gl20();
  if (!gl20) stat_line_append(stat_line, ",NOOGL20");
  if (option_value(OPTION_RAYTRACING) == 0) stat_line_append(stat_line, ",NORAYTRACER");
  struct Extension {
    const char *name;
    const char *missing;
  };
  const Extension shader_extensions[] = {{"GL_ARB_shader_objects", ",NOGLARB"},
                                         {"GL_ARB_fragment_shader", ",NOGLARBFS"},
                                         {"GL_ARB_vertex_shader", ",NOGLARBVS"}};
  bool any_extension = false;
  for (const Extension &e : shader_extensions) {
    if (std::strstr(ext, e.name))
      any_extension = true;
    else
      stat_line_append(stat_line, e.missing);
  }
  if (!gl20 && !any_extension) {
    std::fputs("No shader extension found. Abort", stderr);
    option_table[OPTION_SHADERS].value = 0;
    return 1;
  }
  if (!std::strstr(ext, "GL_EXT_framebuffer_object")) {
    std::fputs("GL_EXT_framebuffer_object not supported. Abort.\n", stderr);
    option_table[OPTION_SHADERS].value = 0;
    return 1;
  }
  return 0;
}

void RenderShader::finish_stat_line(const char *outcome) {
  stat_line_append(stat_line, outcome);
  // The line end must survive a line cut at the buffer's end.
  const size_t len = std::strlen(stat_line);
  if (len == STAT_LINE_SIZE - 1)
    stat_line[len - 1] = '\n';
  else
    stat_line_append(stat_line, "\n");
  store_stat_line("data/stats.dat", stat_line);
}

// ---- random values ----

void RenderShader::get_random_values(float out[16]) {
  for (int i = 0; i < 16; i += 2) out[i] = ranmar_uniform(&random);
  for (int i = 1; i < 16; i += 2) out[i] = ranmar_uniform(&random);
}

// ---- sky and sun ----

void RenderShader::apply_world_shader() {
  delete_sky_textures();
  std::vector<unsigned char> sky(static_cast<size_t>(SKY_TEXTURE_SIZE) * SKY_TEXTURE_SIZE * 4);
  make_sky_pixels(world_shader, sky.data());
  sky_texture = upload_texture(sky.data(), SKY_TEXTURE_SIZE, SKY_TEXTURE_SIZE);
  std::vector<unsigned char> sun(static_cast<size_t>(SUN_TEXTURE_SIZE) * SUN_TEXTURE_SIZE * 4);
  make_sun_pixels(world_shader, sun.data());
  sun_texture = upload_texture(sun.data(), SUN_TEXTURE_SIZE, SUN_TEXTURE_SIZE);
  apply_screen_text_colours();
}

void RenderShader::draw_sun_quad() {
  float vertices[6][3], tex[6][2], normals[6][3];
  make_sun_quad(world_shader.sun_light_dir, vertices, tex);
  for (auto &n : normals)
    for (int i = 0; i < 3; i++) n[i] = -world_shader.sun_light_dir[i];
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glNormalPointer(GL_FLOAT, 0, normals);
  glTexCoordPointer(2, GL_FLOAT, 0, tex);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// ---- start-up ----

bool RenderShader::init() {
  const char *name = driver->renderer();
  size_t n = 0;
  for (; name && name[n] && n + 1 < sizeof renderer_name; n++)
    renderer_name[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[n])));
  renderer_name[n] = '\0';
  power_of_two_textures = std::strstr(renderer_name, "ati") || std::strstr(renderer_name, "radeon");

  begin_stat_line();
  if (check_gl_support() == 1) {
    option_table[OPTION_SHADERS].value = 0;
    finish_stat_line(",NOSHADER");
    return false;
  }
  build_sphere_meshes();
  build_box_meshes();
  build_capsule_meshes();
  build_half_sphere_meshes_0();
  build_half_sphere_meshes_1();
  build_half_sphere_meshes_2();
  build_half_sphere_meshes_3();
  build_sky_dome_mesh();
  programs_compiled = true;
  // Without a complete stain framebuffer the floor passes cannot run either: the
  // renderer refuses as it does for programs that do not link.
  if (compile_all_programs() != 0 || !make_render_targets()) {
    option_table[OPTION_SHADERS].value = 0;
    finish_stat_line(",FAIL");
    return false;
  }
  apply_world_shader();
  if (!build_floor_table()) std::fputs("init_floor_patches bug\n", stderr);
  clear_stains();
  set_lighting_model("default");
  if (option_value(OPTION_ANAGLYPHIC) == 1) {
    int w = option_value(OPTION_WIDTH), h = option_value(OPTION_HEIGHT);
    if (power_of_two_textures) {
      w = round_up_power_of_two(w);
      h = round_up_power_of_two(h);
    }
    for (unsigned &t : anaglyph_textures) t = make_texture(w, h, nullptr, GL_LINEAR);
  }
  for (int row = 0; row < HALF_SPHERE_CAPS; row++) {
    const int variant = half_sphere_table[row].id;
    const int v = variant >= 0 && variant < HALF_SPHERE_VARIANTS ? variant : row;
    half_sphere_rows[row] = {&half_sphere_meshes[v][3], &half_sphere_meshes[v][2]};
    queues.meshes.half_main[row] = half_sphere_rows[row].main;
    queues.meshes.half_low[row] = half_sphere_rows[row].low;
  }
  finish_stat_line(",SUCCESS");
  return true;
}

bool RenderShader::make_render_targets() {
  if (!glGenFramebuffersEXT) return false;
  stain_atlas.width = STAIN_ATLAS_SIZE;
  stain_atlas.height = STAIN_ATLAS_SIZE;
  stain_atlas.texture = make_texture(STAIN_ATLAS_SIZE, STAIN_ATLAS_SIZE, nullptr, GL_LINEAR);
  glGenFramebuffersEXT(1, &stain_atlas.framebuffer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, stain_atlas.framebuffer);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                            stain_atlas.texture, 0);
  const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    std::fprintf(stderr, "Stain framebuffer incomplete (0x%x)\n", static_cast<unsigned>(status));
    return false;
  }
  const unsigned char white[4] = {255, 255, 255, 255};
  default_texture = make_texture(1, 1, white, GL_NEAREST);
  return true;
}

bool RenderShader::build_floor_table() {
  const float step = 1.0f / FLOOR_PATCH_GRID;
  float c = 0.0f;
  for (float &coord : floor_patch_coords) {
    coord = c;
    c += step;
  }
  return floor_patch_coords[FLOOR_PATCH_GRID] == 1.0f;
}

// ---- meshes ----

void RenderShader::build_sphere_meshes() {
  std::vector<MeshVertex> t;
  for (int level = 1; level <= MESH_LEVELS; level++) {
    t.clear();
    make_sphere_triangles(level, &t);
    build_mesh_pair(&sphere_meshes[level - 1], t.data(), MESH_VERTEX_STRIDE,
                    static_cast<int>(t.size() / 3), MESH_WELD_UV);
  }
}

void RenderShader::build_box_meshes() {
  std::vector<MeshVertex> t;
  make_box_triangles(false, &t);
  build_mesh_pair(&box_mesh, t.data(), MESH_VERTEX_STRIDE, static_cast<int>(t.size() / 3),
                  MESH_WELD_NORMAL);
  t.clear();
  make_box_triangles(true, &t);
  build_mesh_pair(&box_mesh_fine, t.data(), MESH_VERTEX_STRIDE, static_cast<int>(t.size() / 3),
                  MESH_WELD_NORMAL);
}

void RenderShader::build_capsule_meshes() {
  std::vector<MeshVertex> t;
  for (int level = 1; level <= MESH_LEVELS; level++) {
    t.clear();
    make_capsule_triangles(level, &t);
    build_mesh_pair(&capsule_meshes[level - 1], t.data(), MESH_VERTEX_STRIDE,
                    static_cast<int>(t.size() / 3), MESH_WELD_UV);
  }
}

void RenderShader::build_half_sphere_variant(int variant) {
  std::vector<MeshVertex> t;
  for (int level = 1; level <= MESH_LEVELS; level++) {
    t.clear();
    make_half_sphere_triangles(variant, level, &t);
    build_mesh_pair(&half_sphere_meshes[variant][level - 1], t.data(), MESH_VERTEX_STRIDE,
                    static_cast<int>(t.size() / 3), MESH_WELD_UV);
  }
}

void RenderShader::build_half_sphere_meshes_0() { build_half_sphere_variant(0); }
void RenderShader::build_half_sphere_meshes_1() { build_half_sphere_variant(1); }
void RenderShader::build_half_sphere_meshes_2() { build_half_sphere_variant(2); }
void RenderShader::build_half_sphere_meshes_3() { build_half_sphere_variant(3); }

void RenderShader::build_sky_dome_mesh() {
  std::vector<MeshVertex> t;
  make_sky_dome_triangles(&t);
  build_mesh_pair(&sky_dome_mesh, t.data(), MESH_VERTEX_STRIDE, static_cast<int>(t.size() / 3),
                  MESH_OPEN | MESH_WELD_UV);
}

void RenderShader::build_custom_mesh(int fighter, int part, ObjModelSlot *model) {
  // Only fighters 0 and 1 wear models in this renderer.
  if (fighter < 0 || fighter >= RENDER_FIGHTERS || part < 0 || part >= RENDER_BODY_PARTS) return;
  MeshPair *pair = &custom_meshes[fighter][part];
  const ObjShapeList *obj = model ? model->shapes : nullptr;
  if (!obj) {
    mesh_pair_free(pair);
    return;
  }
  // A corner without a position leaves its triangle out; a missing normal or
  // texture coordinate is zero.
  std::vector<ObjCorner> obj_corners;
  obj_model_corners(obj, &obj_corners);
  std::vector<MeshVertex> corners(obj_corners.size());
  for (size_t i = 0; i < obj_corners.size(); i++) {
    const ObjCorner &c = obj_corners[i];
    MeshVertex &v = corners[i];
    for (int k = 0; k < 3; k++) v.pos[k] = c.pos[k];
    for (int k = 0; k < 3; k++) v.normal[k] = c.normal[k];
    v.u = c.uv[0];
    v.v = c.uv[1];
  }
  const int triangles = static_cast<int>(corners.size() / 3);
  build_mesh_buffers(&pair->mesh, corners.data(), MESH_VERTEX_STRIDE, triangles,
                     MESH_OPEN | MESH_WELD_NORMAL);
  build_mesh_buffers(&pair->shadow, corners.data(), MESH_VERTEX_STRIDE, triangles,
                     MESH_OPEN | MESH_SHADOW_VOLUME);
}

// ---- shapes that queue ----

void RenderShader::draw_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                                const float rot[12], int type, float length, float radius,
                                Texture *texture, Texture *bump, int) {
  queue_capsule(&queues, pos, linvel, angvel, rot, type, length, radius, texture, bump,
                QUEUE_BY_ALPHA);
}

void RenderShader::draw_box(const float pos[3], const float linvel[3], const float angvel[3],
                            const float rot[12], const float sides[3], int type, Texture *texture,
                            Texture *bump, int) {
  queue_box(&queues, pos, linvel, angvel, rot, sides, type, texture, bump, QUEUE_BY_ALPHA);
}

void RenderShader::draw_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                               const float rot[12], int type, float radius, Texture *texture,
                               Texture *bump, int) {
  queue_sphere(&queues, pos, linvel, angvel, rot, type, radius, texture, bump, QUEUE_BY_ALPHA);
}

void RenderShader::draw_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                                    Texture *texture, float radius, Texture *bump) {
  queue_half_sphere(&queues, pos, rot, type, cap, texture, radius, bump, QUEUE_BY_ALPHA);
}

void RenderShader::draw_custom_mesh(int fighter, int part, const float pos[3], const float rot[12],
                                    const float scale[3], Texture *texture, bool transparent) {
  queue_custom_mesh(&queues, fighter, part, pos, rot, scale, texture, transparent);
}

void RenderShader::draw_env_capsule(const float pos[3], const float linvel[3],
                                    const float angvel[3], const float rot[12], int type,
                                    float length, float radius, Texture *texture, Texture *bump,
                                    bool transparent, int) {
  queue_capsule(&queues, pos, linvel, angvel, rot, type, length, radius, texture, bump,
                transparent ? 1 : 0);
}

void RenderShader::draw_env_box(const float pos[3], const float linvel[3], const float angvel[3],
                                const float rot[12], const float sides[3], int type,
                                Texture *texture, Texture *bump, bool transparent, int) {
  queue_box(&queues, pos, linvel, angvel, rot, sides, type, texture, bump, transparent ? 1 : 0);
}

void RenderShader::draw_env_sphere(const float pos[3], const float linvel[3],
                                   const float angvel[3], const float rot[12], int type,
                                   float radius, Texture *texture, Texture *bump,
                                   bool transparent, int) {
  queue_sphere(&queues, pos, linvel, angvel, rot, type, radius, texture, bump,
               transparent ? 1 : 0);
}

void RenderShader::draw_env_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                                        Texture *texture, float radius, Texture *bump,
                                        bool transparent) {
  queue_half_sphere(&queues, pos, rot, type, cap, texture, radius, bump, transparent ? 1 : 0);
}

// ---- programs ----

unsigned RenderShader::choose_program(int type, Texture *texture, Texture *bump) {
  const ProgramRoles &roles = program_roles;
  if (type == DRAW_TYPE_TEXTURED && option_value(OPTION_BUMPMAPPING) != 0 && loaded(bump)) {
    const unsigned program = roles.bump;
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, bump->id);
    set_sampler(program, "texture1", 0);
    set_sampler(program, "texture0", 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, loaded(texture) ? texture->id : default_texture);
    glActiveTexture(GL_TEXTURE0);
    return program;
  }
  if (type == DRAW_TYPE_TEXTURED && loaded(texture)) {
    const unsigned program = roles.textured;
    glUseProgram(program);
    set_sampler(program, "texture0", 0);
    set_sampler(program, "texture1", 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    return program;
  }
  glUseProgram(roles.plain);
  return roles.plain;
}

unsigned RenderShader::use_record_program(const DrawRecord &record, int *out) {
  const unsigned program = choose_program(record.draw_type, record.texture, record.bump_texture);
  if (out) *out = static_cast<int>(program);
  return program;
}

void RenderShader::draw_queues(const DrawQueue &queue) {
  float m[16];
  for (int i = 0; i < queue.count; i++) {
    const DrawRecord &r = queue.records[i];
    if (!r.mesh_main || r.mesh_main->mesh.index_count == 0) continue;
    int ordinary = 0;
    // The uniforms go to the program bound, which for a reflective record of the
    // ray-trace renderer is not its ordinary one.
    const unsigned p = use_record_program(r, &ordinary);
    glStencilFunc(GL_ALWAYS, record_counter++ % 256, 0xFF);
    set_uniform4(p, "konstant", r.capsule_stretch, 0.0f, -0.0f, 0.0f);
    record_model_matrix(r, m);
    load_model_matrix(m);
    set_global_colour(p, r.colour);
    set_uniform4(p, "highlightcolor", r.highlight[0], r.highlight[1], r.highlight[2], 1.0f);
    const float *l = world_shader.ambient_light_dir;
    set_uniform3(p, "lightdir", l[0], l[1], l[2]);
    vertex_buffer_bind(&r.mesh_main->mesh);
    vertex_buffer_draw(&r.mesh_main->mesh);
  }
}

// ---- shapes drawn at once ----

void RenderShader::draw_now(const VertexBuffer *mesh, const float pos[3], const float basis[9],
                            float stretch, int type, Texture *texture, Texture *bump) {
  if (type == DRAW_TYPE_CASTER) return;
  const unsigned program = choose_program(type, texture, bump);
  set_uniform4(program, "konstant", stretch, 0.0f, -0.0f, 0.0f);
  float m[16];
  model_matrix(basis, pos, m);
  load_model_matrix(m);
  set_global_colour(program, current_colour);
  set_uniform3(program, "lightdir", 0.0f, -1.0f, 0.8f);
  vertex_buffer_bind(mesh);
  vertex_buffer_draw(mesh);
  if (type == DRAW_TYPE_TEXTURED) {
    if (current_shader_set && current_shader_set->bump) glUseProgram(*current_shader_set->bump);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  reset_draw_state();
}

void RenderShader::draw_capsule_now(const float pos[3], const float *, const float *,
                                    const float rot[12], int type, float length, float radius,
                                    Texture *texture, Texture *bump, int) {
  const float scale[3] = {radius, radius, radius};
  float basis[9];
  rotation_basis(rot, scale, basis);
  draw_now(&capsule_meshes[1].mesh, pos, basis, length / radius * 0.5f - 1.0f, type, texture,
           bump);
}

void RenderShader::draw_box_now(const float pos[3], const float *, const float *,
                                const float rot[12], const float sides[3], int type,
                                Texture *texture, Texture *bump, int) {
  const float half[3] = {sides[0] * 0.5f, sides[1] * 0.5f, sides[2] * 0.5f};
  float basis[9];
  rotation_basis(rot, half, basis);
  draw_now(&box_mesh.mesh, pos, basis, 0.0f, type, texture, bump);
}

void RenderShader::draw_sphere_now(const float pos[3], const float *, const float *,
                                   const float rot[12], int type, float radius, Texture *texture,
                                   Texture *bump, int) {
  const float scale[3] = {radius, radius, radius};
  float basis[9];
  rotation_basis(rot, scale, basis);
  draw_now(&sphere_meshes[2].mesh, pos, basis, 0.0f, type, texture, bump);
}

void RenderShader::draw_line_3d(const float a[3], const float b[3], float width) {
  set_material(current_colour[0], current_colour[1], current_colour[2], current_colour[3]);
  glBindTexture(GL_TEXTURE_2D, 0);
  glLineWidth(width);
  glBegin(GL_LINES);
  glVertex3fv(a);
  glVertex3fv(b);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
}

void RenderShader::draw_ground_square(float x, float y, float z, float, float line_width,
                                      float side) {
  const float h = side * 0.5f;
  const float w = 0.05f * line_width;
  // Four bands, each (x0, y0) to (x1, y1), counter-clockwise from above.
  const float bands[4][4] = {{x - h, y + h - w, x + h, y + h},
                             {x - h, y - h, x + h, y - h + w},
                             {x - h, y - h + w, x - h + w, y + h - w},
                             {x + h - w, y - h + w, x + h, y + h - w}};
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glUseProgram(0);
  glDisable(GL_LIGHTING);
  glBegin(GL_QUADS);
  for (const auto &b : bands) {
    glVertex3f(b[0], b[1], z);
    glVertex3f(b[2], b[1], z);
    glVertex3f(b[2], b[3], z);
    glVertex3f(b[0], b[3], z);
  }
  glEnd();
  glEnable(GL_LIGHTING);
}

void RenderShader::draw_disk_3d(const float pos[3], int slices, int, int additive,
                                Texture *texture, float inner, float outer, float, float) {
  if (slices < 1) return;
  if (slices > 255) slices = 255;
  glDisable(GL_CULL_FACE);
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  push_transform(pos, identity);
  set_material(current_colour[0], current_colour[1], current_colour[2], current_colour[3]);
  glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
  if (texture) {
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glEnable(GL_TEXTURE_2D);
  } else {
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  const float step = 2.0f * 3.1415927f / static_cast<float>(slices);
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i <= slices; i++) {
    const float t = step * static_cast<float>(i);
    const float u = 8.0f * t / 3.1415927f;
    const float s = std::sin(t), c = std::cos(t);
    glTexCoord2f(u, 1.0f);
    glVertex3f(s * inner, c * inner, 0.0f);
    glTexCoord2f(u, 0.0f);
    glVertex3f(s * outer, c * outer, 0.0f);
  }
  glEnd();
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
}

void RenderShader::draw_drop_sphere(const double pos[3], const double *, int, float radius) {
  draw_sprite_square(pos, radius);
}

void RenderShader::draw_blood_drop(const double pos[3], const double vel[3], int drop,
                                   float radius) {
  if (option_value(OPTION_FLUID) == 0) {
    draw_drop_sphere(pos, vel, drop, radius);
    return;
  }
  fluid_add_drop(&fluid, pos, vel, radius, current_colour);
}

// ---- the scene ----

void RenderShader::begin_scene() {
  scene_queues_reset(&queues);
  fluid_pool_reset(&fluid);
  fluid_vertex_end = 0;
  const ScenePasses &p = scene_passes;
  GameState *gs = get_game_state();
  if (p.fighters_and_objects) p.fighters_and_objects(gs);
  if (p.selected_object_pose) p.selected_object_pose(gs);
  if (p.players_hair_and_models) p.players_hair_and_models(1, 1);
  if (option_value(OPTION_BLOOD) != 0 && p.blood_drops) p.blood_drops();
}

void RenderShader::end_scene() {
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  draw_mirror_and_shadows();
  draw_ground();
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  record_counter = 0;
  // The mod editor's wireframe view shows the queued shapes as lines.
  if (render_view.wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  begin_body_pass();
  draw_queues(queues.body);
  end_body_pass();
  glDisable(GL_BLEND);
  draw_queues(queues.environment);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  draw_queues(queues.transparent);
  glDepthMask(GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  reset_draw_state();
  // What the fixed-function renderer draws beside the shapes.
  const ScenePasses &p = scene_passes;
  if (p.trails_and_particles) p.trails_and_particles();
  if (option_value(OPTION_FLOORTEXTURE) != 0 && render_view.world_active && p.ground_texture)
    p.ground_texture();
  if (p.dojo) p.dojo(get_rules());
  if (p.dq_markers) p.dq_markers(get_game_state());
  if (fluid.count > 0) draw_blood_fluid(0.0f);
}

void register_shader_renderers() {
  register_renderer_makers([]() -> Render * { return new RenderShaderRaytrace; },
                           []() -> Render * { return new RenderShader; });
  world_shader_apply_hook = render_apply_world_shader;
}

void render_clear_stains() {
  if (active_renderer) active_renderer->clear_stains();
}
