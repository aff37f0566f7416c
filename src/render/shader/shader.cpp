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
#include "obj_model/obj_model.h"
#include "render/shader/programs.h"
#include "render/shader/sky.h"
#include "render/shader/uniforms.h"
#include "render/texture.h"
#include "render/window_state.h"
#include "sim/customs.h"
#include "sim/game_state.h"
#include "sim/rules.h"

namespace {

// "globalcolor": a colour lit by the world shader's ambient colour, its own alpha.
void set_global_colour(unsigned program, const float colour[4]) {
  // Only the red, green and blue are scaled: a red of 0.8 under an ambient red of 0.5 goes out as
  // 0.4. The alpha passes through, so the lighting never changes how transparent a shape is.
  const float *a = world_shader.ambient_color;
  set_uniform4(program, "globalcolor", colour[0] * a[0], colour[1] * a[1], colour[2] * a[2],
               colour[3]);
}

// The rotation has four floats to a row and the fourth is skipped; the result is packed three to a
// row. Each column is multiplied by the scale of its own axis, so a shape is stretched along its
// local axes before it is turned. For r = 1 and c = 2, out[5] = rot[6] * scale[2].
void rotation_basis(const float rot[12], const float scale[3], float out[9]) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out[3 * r + c] = rot[4 * r + c] * scale[c];
}

// Zeroing the name makes a second call do nothing. That matters because deinit and the destructor
// both go through release_gl_objects.
void delete_texture(unsigned *id) {
  if (*id) glDeleteTextures(1, id);
  *id = 0;
}

// diag(1, 1, -1, 1): the mirror image in the floor plane z = 0.
const float mirror_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};

// A mesh's vertices and triangles as uploaded (its main-memory copies), with its
// normals when asked; empty when it kept none (nothing uploaded draws nothing).
FillMesh uploaded_mesh(const VertexBuffer &vb, bool normals) {
  FillMesh m;
  // A mesh without either copy, or with a count of zero or less, gives the empty mesh. The check
  // also has to come before the cast below, where a negative count would turn into a huge size.
  if (!vb.vertex_copy || !vb.index_copy || vb.vertex_count <= 0 || vb.index_count <= 0) return m;
  const size_t count = static_cast<size_t>(vb.vertex_count);
  m.positions.reserve(3 * count);
  if (normals) m.normals.reserve(3 * count);
  for (size_t i = 0; i < count; i++) {
    // A vertex copy takes VERTEX_COPY_FLOATS floats, with the position in the first three and the
    // normal in the next three. What follows those six is not read here.
    const float *v = vb.vertex_copy + i * VERTEX_COPY_FLOATS;
    m.positions.insert(m.positions.end(), v, v + 3);
    if (normals) m.normals.insert(m.normals.end(), v + 3, v + 6);
  }
  m.corners.assign(vb.index_copy, vb.index_copy + vb.index_count);
  return m;
}

}  // namespace

// Every mesh pair is put into its empty state first, so that the destructor can free them all even
// when init was never called or gave up early. The meshes themselves are built by init. The
// constructor already uploads a texture, so a GL context must be current when a renderer is made.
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
  // The queues keep pointers into this object's own arrays, set before the meshes are built; init
  // later fills the same slots in place. An index is the level less one, so [3] is level 4 and [2]
  // is level 3. The half-sphere pointers are set only at the end of init.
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
  // Two by two texels of four bytes make the 16 bytes, all at full value. choose_program binds
  // this texture when a bump-mapped shape has no loaded colour texture, since multiplying by white
  // changes nothing.
  unsigned char white[16];
  std::memset(white, 255, sizeof white);
  white_texture = upload_texture(white, 2, 2);
}

// The GL objects may already be gone through deinit; the second release then finds zero names, no
// targets and a cleared flag, and deletes nothing. The meshes and the white texture outlive deinit
// and are freed only here.
RenderShader::~RenderShader() {
  release_gl_objects();
  delete_texture(&white_texture);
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

// Shared by deinit and the destructor, and written so that it can run twice. The white texture is
// left alone because the constructor made it, not init.
void RenderShader::release_gl_objects() {
  delete_render_targets();
  delete_sky_textures();
  delete_texture(&dof_color_texture);
  delete_texture(&dof_depth_texture);
  // The program table is shared by every renderer: only the one that compiled it
  // deletes it.
  if (programs_compiled) delete_all_programs();
  // Cleared so that a later call cannot delete the shared table again, by which time another
  // renderer may have filled it.
  programs_compiled = false;
}

// Both names go back to zero, so this can run before the first upload and again on release.
// apply_world_shader calls it ahead of each new pair, which keeps the old textures from leaking.
void RenderShader::delete_sky_textures() {
  const GLuint names[2] = {sky_texture, sun_texture};
  for (GLuint name : names)
    if (name) glDeleteTextures(1, &name);
  sky_texture = sun_texture = 0;
}

// ---- capability line ----

void RenderShader::begin_stat_line() {
  // The line is built up by appending: here, then by check_gl_support, and last by
  // finish_stat_line, which also stores it. Emptying it first drops whatever an earlier start left
  // there.
  stat_line[0] = '\0';
  stat_line_append(stat_line, "STAT_GRF 0;KM4.7,");
  stat_line_append(stat_line, driver->renderer());
  stat_line_append(stat_line, ",LINUX");
  stat_line_append(stat_line, option_value(OPTION_REFLECTION) ? ",REF1" : ",REF0");
  stat_line_append(stat_line, option_value(OPTION_FLUID) ? ",FLD1" : ",FLD0");
  stat_line_append(stat_line, option_value(OPTION_SOFTSHADOW) ? ",SFT1" : ",SFT0");
}

// Returns 0 when the shader renderer can run and 1 when it cannot, with the shaders option
// switched off. It needs a GLSL version string, then either GL 2.0 or at least one of the three
// ARB extensions, then framebuffer objects. What is found missing on the way is added to the stat
// line even when the check goes on to succeed.
int RenderShader::check_gl_support() {
  const char *ext = driver->extensions();
  // strstr must not be given a null pointer. An empty list simply contains none of the extensions.
  if (!ext) ext = "";
  const char *glsl = driver->glsl_version();
  if (!glsl || !*glsl) {
    stat_line_append(stat_line, ",NOGLSL");
    set_option(OPTION_SHADERS, 0);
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
  // One extension of the three is enough to set this. The loop still visits all three, so that
  // each missing one leaves its own mark on the line.
  bool any_extension = false;
  for (const Extension &e : shader_extensions) {
    if (std::strstr(ext, e.name))
      any_extension = true;
    else
      stat_line_append(stat_line, e.missing);
  }
  // GL 2.0 has shaders in its core, so such a driver passes even if it lists none of the ARB
  // names.
  if (!gl20 && !any_extension) {
    std::fputs("No shader extension found. Abort", stderr);
    set_option(OPTION_SHADERS, 0);
    return 1;
  }
  // Asked for separately from GL 2.0, which does not include framebuffer objects. create_targets
  // makes every off-screen target through the EXT calls.
  if (!std::strstr(ext, "GL_EXT_framebuffer_object")) {
    std::fputs("GL_EXT_framebuffer_object not supported. Abort.\n", stderr);
    set_option(OPTION_SHADERS, 0);
    return 1;
  }
  return 0;
}

void RenderShader::finish_stat_line(const char *outcome) {
  stat_line_append(stat_line, outcome);
  // The line end must survive a line cut at the buffer's end.
  const size_t len = std::strlen(stat_line);
  // A length of STAT_LINE_SIZE - 1 means that the buffer is full, and appending would add nothing.
  // The last character is given up for the line end instead: in a buffer of 8, a text of 7
  // characters has its character at index 6 replaced.
  if (len == STAT_LINE_SIZE - 1)
    stat_line[len - 1] = '\n';
  else
    stat_line_append(stat_line, "\n");
  append_stats_file();
}

void RenderShader::append_stats_file() { store_stat_line("data/stats.dat", stat_line); }

// ---- random values ----

void RenderShader::get_random_values(float out[16]) {
  // The even slots are filled first and the odd ones after, so the ninth number drawn lands in
  // out[1]. Merging the loops would hand the same random sequence to different slots. Each call
  // moves the renderer's own generator on by 16 numbers.
  for (int i = 0; i < 16; i += 2) out[i] = ranmar_uniform(&random);
  for (int i = 1; i < 16; i += 2) out[i] = ranmar_uniform(&random);
}

// ---- sky and sun ----

void RenderShader::apply_world_shader() {
  // Rebuilds the sky and sun textures from the current world_shader values. They are computed once
  // here and not followed afterwards, so a change to those values shows in them only after another
  // call.
  delete_sky_textures();
  // Four bytes to a texel. The cast comes first so that the whole product is worked out in size_t
  // and not in int.
  std::vector<unsigned char> sky(static_cast<size_t>(SKY_TEXTURE_SIZE) * SKY_TEXTURE_SIZE * 4);
  make_sky_pixels(world_shader, sky.data());
  sky_texture = upload_texture(sky.data(), SKY_TEXTURE_SIZE, SKY_TEXTURE_SIZE);
  std::vector<unsigned char> sun(static_cast<size_t>(SUN_TEXTURE_SIZE) * SUN_TEXTURE_SIZE * 4);
  make_sun_pixels(world_shader, sun.data());
  sun_texture = upload_texture(sun.data(), SUN_TEXTURE_SIZE, SUN_TEXTURE_SIZE);
  apply_screen_text_colours();
}

void RenderShader::draw_sun() {
  float vertices[6][3], tex[6][2], normals[6][3];
  make_sun_quad(world_shader.sun_light_dir, vertices, tex);
  // All six corners get the same normal, the reverse of the sun's light direction, so the quad is
  // shaded evenly.
  for (auto &n : normals)
    for (int i = 0; i < 3; i++) n[i] = -world_shader.sun_light_dir[i];
  // With a buffer bound, GL would read the pointers below as offsets into it. The arrays live on
  // the stack, which is enough because glDrawArrays reads them before this method returns; the
  // client states are switched off again so that no later draw follows the stale pointers.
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
  // Drivers of one vendor take screen copies only as powers of two; a plain
  // substring test of the lower-cased renderer string finds them.
  const char *name = driver->renderer();
  // At most RENDERER_NAME_CHARS characters are copied, and the terminator goes at index n, so the
  // buffer needs one place more than that. A null name gives an empty string. The cast to unsigned
  // char is needed because tolower is undefined for negative values.
  size_t n = 0;
  for (; name && name[n] && n < RENDERER_NAME_CHARS; n++)
    renderer_name[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[n])));
  renderer_name[n] = '\0';
  power_of_two_textures = std::strstr(renderer_name, "ati") || std::strstr(renderer_name, "radeon");
  if (power_of_two_textures) use_power_of_two_screen_textures();

  // From here on each way out of init passes through finish_stat_line, with a different ending for
  // missing support, a failed compile and success. A new early return has to do the same or its
  // line is never stored.
  begin_stat_line();
  stains.patches.assign(FLOOR_PATCH_START_VERTICES, FloorPatchVertex{});
  if (check_gl_support() != 0) {
    set_option(OPTION_SHADERS, 0);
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
  // Set before compiling, not after: if only some of the programs compile, release_gl_objects must
  // still delete those that were made.
  programs_compiled = true;
  if (compile_all_programs() != 0) {
    set_option(OPTION_SHADERS, 0);
    finish_stat_line(",FAIL");
    return false;
  }
  // A target that cannot be made switches options off; the renderer still runs
  // until the video mode is made again.
  create_targets();
  apply_world_shader();
  build_floor_patch_uvs();
  clear_stains();
  set_lighting_model("default");
  // Each row of half_sphere_table draws with its variant's level-4 and level-3
  // meshes.
  for (int row = 0; row < HALF_SPHERE_CAPS; row++) {
    queues.meshes.half_main[row] = &half_sphere_meshes[row][3];
    queues.meshes.half_low[row] = &half_sphere_meshes[row][2];
  }
  finish_stat_line(",SUCCESS");
  return true;
}

// floor_stains_init lays out the texture coordinates and this checks the result: the last patch's
// v plus one row's height should reach 1. With 8 patches to a row the last row would start at
// 0.875, and 0.125 more gives 1.0. A miss is only reported and start-up goes on. The test is
// written negated so that a NaN is reported as well.
void RenderShader::build_floor_patch_uvs() {
  floor_stains_init(&stains);
  const float last_row_end = stains.patch_uvs[FLOOR_PATCHES - 1].v + 1.0f / FLOOR_PATCH_ROW;
  if (!(last_row_end > 0.999f && last_row_end < 1.001f))
    std::fputs("init_floor_patches bug\n", stderr);
}

// Acts on the texture bound to the active unit, so the caller binds first. The minifying filter
// uses no mipmaps, so a texture with only its base level is complete.
void RenderShader::set_texture_linear_repeat() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// ---- meshes ----

void RenderShader::build_sphere_meshes() {
  // One list serves every level; it has to be cleared each time or a level would also contain the
  // triangles of those before it. Three entries make a triangle, hence the division of the size by
  // 3. Level 1 goes into slot 0.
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

// The variant picks the row of half_sphere_meshes and must be a valid index, as nothing checks it
// here. init later points the queues' row of the same number at levels 4 and 3 of this variant.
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

// Builds the lit mesh and the shadow mesh of one body part from the same corners, then notes which
// model they came from. With no model, or a model without shapes, the slot is emptied instead. An
// index out of range changes nothing.
void RenderShader::build_custom_mesh(int fighter, int part, ObjModelSlot *model) {
  // Only fighters 0 and 1 wear models in this renderer.
  if (fighter < 0 || fighter >= RENDER_FIGHTERS || part < 0 || part >= RENDER_BODY_PARTS) return;
  MeshPair *pair = &custom_meshes[fighter][part];
  const ObjShapeList *obj = model ? model->shapes : nullptr;
  // The records of the old model go first, before it is known whether there is a new one. When the
  // method returns early for an empty slot, the fill, the serial and the textured mark are thus
  // already cleared.
  model_fills.clear(fill_slot(fighter, part));
  built_serials[fighter][part] = 0;
  built_textured[fighter][part] = false;
  if (!obj) {
    mesh_pair_free(pair);
    return;
  }
  // A corner without a position leaves its triangle out; a missing normal or
  // texture coordinate is zero. Welded as the slot wears the model: worn textured,
  // the corners of a seam between two islands of its texture stay apart, each with
  // its own island's coordinates. The loader counted the vertices of both welds,
  // so that every model it takes fits the mesh's 16-bit indices either way.
  const bool textured = model->textured;
  std::vector<MeshVertex> corners;
  obj_model_mesh_vertices(obj, &corners);
  // Counted from the corners actually returned, not from the model's faces, because triangles with
  // a missing position have been left out.
  const int triangles = static_cast<int>(corners.size() / 3);
  build_mesh_buffers(&pair->mesh, corners.data(), MESH_VERTEX_STRIDE, triangles,
                     MESH_OPEN | obj_mesh_weld(textured));
  build_mesh_buffers(&pair->shadow, corners.data(), MESH_VERTEX_STRIDE, triangles,
                     MESH_OPEN | MESH_SHADOW_VOLUME);
  // Noted only after both meshes are built; custom_mesh_built_for uses these two records to decide
  // whether the slot still matches its model.
  built_serials[fighter][part] = model->measure.get().serial;
  built_textured[fighter][part] = textured;
  // What its passes can fill is counted over the very vertices uploaded: the lit
  // mesh's where it stands and mirrored, the shadow mesh's (welded by position
  // alone, each vertex with the first normal met there) in the shadows.
  put_on_fill(fighter, part, uploaded_mesh(pair->mesh, false), uploaded_mesh(pair->shadow, true),
              built_serials[fighter][part]);
}

// The serial alone is not enough here. The same model is welded differently worn textured and worn
// plain, so a change of that setting must count as not built and lead to a new mesh.
bool RenderShader::custom_mesh_built_for(int fighter, int part, const ObjModelSlot &slot) const {
  return Render::custom_mesh_built_for(fighter, part, slot) && built_textured[fighter][part] == slot.textured;
}

ModelPasses RenderShader::model_passes() const {
  // The passes shape_cover lists for a queued shape, a model's record among them:
  // the lit pass and, with sharp shadows, the sunshine over its own place and
  // its mirror image; the shadow volume twice (fronts and backs), its mirror image
  // twice, and the floor shadow once.
  ModelPasses passes;
  const bool reflection = option_value(OPTION_REFLECTION) != 0;
  const bool sharp = world_shader.sharp_shadow != 0;
  // With sharp shadows and reflection both on this gives own 2, mirror 2, volume 2, volume_mirror
  // 2 and floor 1. With both off only the lit pass remains, own 1 and mirror 0, and the three
  // shadow counts keep their defaults. A pass added to or taken from the scene has to be matched
  // here, or the fill is counted wrongly.
  passes.own = sharp ? 2 : 1;
  passes.mirror = reflection ? passes.own : 0;
  if (sharp) {
    passes.volume = 2;
    passes.volume_mirror = reflection ? 2 : 0;
    passes.floor = 1;
  }
  for (int i = 0; i < 3; i++) passes.light[i] = world_shader.sun_light_dir[i];
  return passes;
}

// ---- shapes that queue ----

void RenderShader::draw_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                                const float rot[12], int type, float length, float radius,
                                Texture *texture, Texture *bump, int) {
  // Nothing is drawn yet: the shape becomes a record in queues and the passes of end_scene draw
  // it. It has to be queued after begin_scene has reset the queues, or it is lost. QUEUE_BY_ALPHA
  // is passed in place of a fixed choice; the env variants below pass 1 for transparent and 0 for
  // opaque.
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
  // The mesh is not passed along: the record finds it by fighter and part in custom_meshes, which
  // the constructor handed to the queues. build_custom_mesh must therefore have filled that slot
  // for anything to show.
  queue_custom_mesh(&queues, fighter, part, pos, rot, scale, texture, transparent);
}

void RenderShader::draw_env_capsule(const float pos[3], const float linvel[3],
                                    const float angvel[3], const float rot[12], int type,
                                    float length, float radius, Texture *texture, Texture *bump,
                                    bool transparent, int) {
  // The caller decides here whether the shape is transparent.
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
  // Binds the program for a shape together with its textures and returns it, so that the caller
  // can set uniforms on the program in use. Bump mapping is tried first, then plain texturing;
  // whatever fits neither gets the plain program, including a textured shape whose texture is not
  // loaded.
  const ProgramRoles &roles = program_roles;
  if (type == DRAW_TYPE_TEXTURED && option_value(OPTION_BUMPMAPPING) != 0 && texture_loaded(bump)) {
    const unsigned program = roles.bump;
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, bump->id);
    // The samplers are crossed in this branch: the bump map sits on unit 0 and is read as
    // texture1, the colour texture sits on unit 1 and is read as texture0. The textured branch
    // below uses matching numbers, so binding code cannot be moved between the two unchanged.
    set_sampler(program, "texture1", 0);
    set_sampler(program, "texture0", 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture_loaded(texture) ? texture->id : white_texture);
    // Unit 0 is made active again because later code binds its textures without choosing a unit.
    glActiveTexture(GL_TEXTURE0);
    return program;
  }
  // Also reached by a shape with a bump map when bump mapping is off or the map is not loaded. The
  // same texture is bound to both units, so either sampler reads it.
  if (type == DRAW_TYPE_TEXTURED && texture_loaded(texture)) {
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

// In this class the program bound and the one stored in out are the same. The ray-trace renderer
// can bind another for reflective records, so callers must set uniforms through the returned
// value. out may be null.
unsigned RenderShader::use_record_program(const DrawRecord &record, int *out) {
  const unsigned program = choose_program(record.draw_type, record.texture, record.bump_texture);
  if (out) *out = static_cast<int>(program);
  return program;
}

// ---- shapes drawn at once ----

void RenderShader::draw_now(const VertexBuffer *mesh, const float pos[3], const float basis[9],
                            float stretch, int type, Texture *texture, Texture *bump) {
  // A caster exists only to throw a shadow, so there is nothing to draw at once.
  if (type == DRAW_TYPE_CASTER) return;
  // This binds the program, so it has to come before all the uniforms below. The stretch is zero
  // for every shape but the capsule.
  const unsigned program = choose_program(type, texture, bump);
  set_uniform4(program, "konstant", stretch, 0.0f, -0.0f, 0.0f);
  load_object_transform(basis, pos);
  set_global_colour(program, current_colour);
  // A fixed light, not the world's. GL keeps a uniform with its program, so this value stays there
  // until it is set again, as set_frame_light_uniforms does at the start of a frame.
  set_uniform3(program, "lightdir", 0.0f, -1.0f, 0.8f);
  vertex_buffer_bind(mesh);
  vertex_buffer_draw(mesh);
  if (type == DRAW_TYPE_TEXTURED) {
    if (current_shader_set && current_shader_set->bump) glUseProgram(*current_shader_set->bump);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  leave_pass_state();
}

void RenderShader::draw_capsule_now(const float pos[3], const float *, const float *,
                                    const float rot[12], int type, float length, float radius,
                                    Texture *texture, Texture *bump, int) {
  // Only the radius goes into the matrix, the same on all three axes, so the round ends stay
  // round. The length travels separately as the stretch, which lets one mesh serve capsules of
  // every length.
  const float scale[3] = {radius, radius, radius};
  float basis[9];
  rotation_basis(rot, scale, basis);
  // The stretch is half the length measured in radii, less one. A length of 1.0 with radius 0.25
  // gives 4 * 0.5 - 1 = 1, and a length of twice the radius gives 0. The radius must not be zero.
  // The mesh is level 2, lower than the two levels the queues use.
  draw_now(&capsule_meshes[1].mesh, pos, basis, length / radius * 0.5f - 1.0f, type, texture,
           bump);
}

void RenderShader::draw_box_now(const float pos[3], const float *, const float *,
                                const float rot[12], const float sides[3], int type,
                                Texture *texture, Texture *bump, int) {
  // The matrix takes half lengths: a side of 0.4 scales its axis by 0.2.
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
  // Level 3, the one the queues keep as their low mesh, not the level 4 of their main one.
  draw_now(&sphere_meshes[2].mesh, pos, basis, 0.0f, type, texture, bump);
}

// Aliased, at the width given, GL's line width back at its default 1 after (as
// Render::draw_line).
void RenderShader::draw_line_3d(const float a[3], const float b[3], float width) {
  set_material(current_colour[0], current_colour[1], current_colour[2], current_colour[3]);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_LINE_SMOOTH);
  glLineWidth(width);
  glBegin(GL_LINES);
  glVertex3fv(a);
  glVertex3fv(b);
  glEnd();
  glLineWidth(1.0f);
  // These are set to fixed values, not restored: a caller that had lighting or culling off finds
  // both on afterwards, and texturing off.
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
}

void RenderShader::draw_ground_square(float x, float y, float z, float, float line_width,
                                      float side) {
  // For a side of 2 and a line width of 2, h is 1 and w is 0.1. The upper and lower bands take the
  // full width, and the side bands run only from -0.9 to 0.9 between them. The corners are thus
  // covered once, which keeps them from coming out darker when the colour is blended. The frame
  // lies wholly inside the square.
  const float h = side * 0.5f;
  const float w = 0.05f * line_width;
  // Four bands, each (x0, y0) to (x1, y1), counter-clockwise from above.
  const float bands[4][4] = {{x - h, y + h - w, x + h, y + h},
                             {x - h, y - h, x + h, y - h + w},
                             {x - h, y - h + w, x - h + w, y + h - w},
                             {x + h - w, y - h + w, x + h, y + h - w}};
  unbind_vertex_arrays();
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

// The shared ring in the material of the current colour.
void RenderShader::draw_disk_3d(const float pos[3], int slices, int, int additive,
                                Texture *texture, float inner, float outer, float, float) {
  draw_ring_strip(pos, slices, additive, texture, inner, outer, false);
}

void RenderShader::draw_drop_sphere(const double pos[3], const double *, int, float radius) {
  draw_sprite_square(pos, radius);
}

void RenderShader::draw_blood_drop(const double pos[3], const double vel[3], int drop,
                                   float radius) {
  // Without the fluid the drop is drawn at once. With it the drop is only collected, in the colour
  // current now, and shown by the fluid pass of end_scene. begin_scene empties the pool, so drops
  // must be added after it.
  if (option_value(OPTION_FLUID) == 0) {
    draw_drop_sphere(pos, vel, drop, radius);
    return;
  }
  fluid_add_drop(&fluid, pos, vel, radius, current_colour);
}

// ---- the scene ----

void RenderShader::begin_scene() {
  // The camera in world space: -(R^T t) of the model-view matrix.
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // GL stores the matrix by columns, so m[12] to m[14] are the translation and m[0] to m[2] the
  // first column. The dot product of a column with t gives one component of the transposed
  // rotation times t. Without rotation, t = (0, -1, -5) puts the eye at (0, 1, 5). This holds only
  // while the matrix has no scaling in it.
  const float t[3] = {m[12], m[13], m[14]};
  eye_position[0] = -(m[0] * t[0] + m[1] * t[1] + m[2] * t[2]);
  eye_position[1] = -(m[4] * t[0] + m[5] * t[1] + m[6] * t[2]);
  eye_position[2] = -(m[8] * t[0] + m[9] * t[1] + m[10] * t[2]);
  // The sky's mirror image shows only through the mirror: without it the floor is
  // drawn opaque over everything below the horizon (seen from above it), so the
  // mirrored dome would be drawn only to be covered.
  const bool mirror_shows = option_value(OPTION_REFLECTION) != 0 || !(eye_position[2] > 0.0f);
  draw_sky(true, mirror_shows ? 3 : 1);
  // Done before anything is queued or drawn at once, so that every program already carries this
  // frame's light.
  set_frame_light_uniforms();
  // The records of the last frame are still in the queues until here. The reset must come before
  // the scene passes below, since those fill the queues again.
  scene_queues_reset(&queues);
  fluid_pool_reset(&fluid);
  fluid_vertex_end = 0;
  if (option_value(OPTION_REFLECTION) != 0 && !world_shader.sky_on) draw_reflected_backdrop();
  glUseProgram(0);
  // The mod editor's wireframe view: what the scene draws at once in its passes
  // shows as outlines too.
  const bool wireframe = render_view.wireframe;
  if (wireframe) glPolygonMode(GL_FRONT, GL_LINE);
  // Each pass is a callback that may be unset; an unset one is skipped.
  const ScenePasses &p = scene_passes;
  if (p.fighters_and_objects) p.fighters_and_objects(get_game_state());
  // The shader hair is queued here when it is on; else end_scene draws the
  // fixed-function hair.
  if (p.players_hair_and_models) p.players_hair_and_models(1, shader_hair_on() ? 1 : 0);
  // The polygon mode must be back to filled before end_scene, whose shadow, ground and screen
  // passes are not meant as outlines; draw_record_queue switches it for its own records.
  if (wireframe) glPolygonMode(GL_FRONT, GL_FILL);
}

void RenderShader::set_frame_light_uniforms() {
  const float *a = world_shader.ambient_light_dir;
  const float *sun = world_shader.sun_light_dir;
  // A uniform belongs to the program in use when it is set, so each program is bound in turn; the
  // values then last through later program changes. A role with no program is 0 and is skipped.
  auto light = [&](unsigned program) {
    if (!program) return;
    glUseProgram(program);
    set_uniform3(program, "lightdir", a[0], a[1], a[2]);
  };
  const ProgramRoles &r = program_roles;
  light(r.plain);
  light(r.textured);
  if (r.textured) set_uniform4(r.textured, "highlightcolor", 1.0f, 1.0f, 1.0f, 1.0f);
  light(r.tcgen);
  light(r.bump);
  light(r.bump_tcgen);
  light(r.simple);
  light(r.simple_textured);
  const float *sunshine = world_shader.sunshine_color;
  const float *ambient = world_shader.ambient_color;
  // These two programs take both lights in one pass: light() gives them the ambient direction, and
  // the sun's direction and both colours follow. The colours' alpha is sent as zero.
  for (unsigned program : {r.simple_sun, r.simple_textured_sun}) {
    if (!program) continue;
    light(program);
    set_uniform3(program, "lightdir_sun", sun[0], sun[1], sun[2]);
    set_uniform4(program, "sun_color", sunshine[0], sunshine[1], sunshine[2], 0.0f);
    set_uniform4(program, "ambient_color", ambient[0], ambient[1], ambient[2], 0.0f);
  }
  for (unsigned program : {r.shadow, r.floor_shadow}) {
    if (!program) continue;
    glUseProgram(program);
    set_uniform3(program, "vlightdir", sun[0], sun[1], sun[2]);
  }
  // The sun programs end lit by the sun.
  for (unsigned program : {r.simple, r.simple_textured}) {
    if (!program) continue;
    glUseProgram(program);
    set_uniform4(program, "lightfov", 1.0f, 0.0f, 0.0f, 0.0f);
    set_uniform3(program, "lightdir", sun[0], sun[1], sun[2]);
  }
  // These have no role in program_roles and are looked up by name. One that is not linked is
  // passed over.
  for (const char *name : {"sh_reflection", "sh_capsulereflection"}) {
    const unsigned program = linked_program_named(name);
    if (!program) continue;
    glUseProgram(program);
    set_uniform3(program, "lightdir", sun[0], sun[1], sun[2]);
    set_uniform4(program, "lightfov", 0.25f, 0.75f, 0.0f, 0.0f);
  }
  glUseProgram(0);
}

void RenderShader::draw_reflected_backdrop() {
  glDisable(GL_LIGHTING);
  glDisable(GL_LINE_SMOOTH);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float origin[3] = {0, 0, 0};
  load_object_transform(identity, origin);
  glUseProgram(0);
  const float *m = world_shader.mirror_color;
  const float *b = world_shader.background_color;
  // The background as the mirror tints it, multiplied channel by channel: a mirror red of 0.5 over
  // a background red of 0.4 gives 0.2.
  glColor4f(m[0] * b[0], m[1] * b[1], m[2] * b[2], 1.0f);
  glDisable(GL_BLEND);
  // With the depth test off GL writes no depth either, so the backdrop hides nothing that is drawn
  // after it.
  glDisable(GL_DEPTH_TEST);
  draw_background(origin);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
}

// The answer must stay the same from begin_scene to end_scene: the first passes it to the hair
// pass as it is, the second passes its opposite, and so the hair is drawn by exactly one of the
// two.
bool RenderShader::shader_hair_on() const {
  return option_value(OPTION_REFLECTION) != 0 && option_value(OPTION_HAIRQUALITY) != 0;
}

// The quality is the caller's, not the option's, and only fighters from 0 to RENDER_FIGHTERS - 1
// can get the finer hair.
bool RenderShader::draws_finer_hair(int fighter, int quality) const {
  return option_value(OPTION_REFLECTION) != 0 && quality != 0 && fighter >= 0 && fighter < RENDER_FIGHTERS;
}

// The frame's passes, one call each, in the order they must run.
void RenderShader::end_scene() {
  set_default_gl_state();
  draw_mirror_and_shadows();
  draw_ground();
  draw_queues();
  draw_scene_markers();
  draw_trails_hair_and_models();
  // The transparent records come after the opaque ones because they blend with what is already in
  // the frame and write no depth of their own. Their mirror images go first, so that the shapes
  // themselves lie over them.
  draw_transparent_queue(true);
  draw_transparent_queue(false);
  draw_fluid_if_any();
  draw_dojo_pass();
  draw_blood_spheres();
  draw_selected_object_pose();
  copy_screen();
  apply_depth_of_field();
  leave_scene_state();
}

// The disqualification markers and the ground texture over the lit shapes, with
// the floor's blending when the mirror is on.
void RenderShader::draw_scene_markers() {
  // The texture matrix is kept per unit, so the unit is chosen before the matrix is reset. The
  // matrix mode goes back to the model-view, which the drawing after this relies on.
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  set_floor_blending();
  glUseProgram(0);
  glDisable(GL_TEXTURE_2D);
  const ScenePasses &p = scene_passes;
  if (p.dq_markers) p.dq_markers(get_game_state());
  // As in the fixed-function renderer: the ground texture only under a running world.
  if (option_value(OPTION_FLOORTEXTURE) != 0 && render_view.world_active && p.ground_texture)
    p.ground_texture();
}

// Trails and particles, the custom models' fixed-function leftovers and the
// fixed-function hair while the shader hair is off.
void RenderShader::draw_trails_hair_and_models() {
  set_default_gl_state();
  const ScenePasses &p = scene_passes;
  if (p.trails_and_particles) p.trails_and_particles();
  if (p.players_hair_and_models) p.players_hair_and_models(0, shader_hair_on() ? 0 : 1);
  // The callbacks above can leave any blending behind. The mirrored transparent pass comes next
  // and sets no blending itself, so it is put in place here.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The transparent records with the ghost program; mirrored (only with
// "reflection") in the floor, six times as bright in the mirror colour at half
// their alpha.
void RenderShader::draw_transparent_queue(bool mirrored) {
  // The option is tested before any state is touched, so returning here leaves nothing to undo.
  if (mirrored) {
    if (option_value(OPTION_REFLECTION) == 0) return;
    glPushMatrix();
    glDepthMask(GL_FALSE);
    glMultMatrixf(mirror_matrix);
    // A mirror image reverses the winding of every triangle. Without this the faces turned to the
    // viewer would count as back faces and be culled.
    glFrontFace(GL_CW);
  } else {
    set_default_gl_state();
    glDepthMask(GL_FALSE);
  }
  const unsigned program = program_roles.ghost;
  glUseProgram(program);
  const float *m = world_shader.mirror_color;
  const DrawQueue &queue = queues.transparent;
  for (int i = 0; i < queue.count; i++) {
    const DrawRecord &r = queue.records[i];
    set_uniform4(program, "konstant", r.capsule_stretch, 0.0f, 0.0f, 0.0f);
    load_object_transform(r.basis, r.position);
    float c[4] = {r.colour[0], r.colour[1], r.colour[2], r.colour[3]};
    if (mirrored) {
      // A channel of 0.5 with a mirror channel of 0.2 becomes 6 * 0.5 * 0.2 = 0.6, and an alpha of
      // 0.8 becomes 0.4. c is a copy, so the record keeps its own colour for the unmirrored pass.
      for (int k = 0; k < 3; k++) c[k] = 6.0f * c[k] * m[k];
      c[3] = 0.5f * c[3];
    }
    glColor4fv(c);
    set_uniform4(program, "globalcolor", c[0], c[1], c[2], c[3]);
    set_uniform4(program, "highlightcolor", r.highlight[0], r.highlight[1], r.highlight[2], 1.0f);
    draw_record_mesh(r);
  }
  glUseProgram(0);
  unbind_vertex_arrays();
  if (mirrored) {
    // Only the matrix is put back here. Depth writes stay off and the winding stays clockwise; in
    // end_scene the unmirrored call follows directly and starts from set_default_gl_state.
    glPopMatrix();
  } else {
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
  }
}

void RenderShader::draw_dojo_pass() {
  unbind_vertex_arrays();
  glUseProgram(0);
  const float *b = world_shader.background_color;
  // This only stores the colour; it takes effect at the next glClear. The dojo callback itself
  // runs without a program and with fixed-function lighting.
  glClearColor(b[0], b[1], b[2], 0.0f);
  glEnable(GL_LIGHTING);
  if (scene_passes.dojo) scene_passes.dojo(get_rules());
}

// The blood as spheres, only while the fluid does not show it.
void RenderShader::draw_blood_spheres() {
  if (option_value(OPTION_BLOOD) == 0 || option_value(OPTION_FLUID) != 0) return;
  if (scene_passes.blood_drops) scene_passes.blood_drops();
}

void RenderShader::draw_selected_object_pose() {
  if (scene_passes.selected_object_pose) scene_passes.selected_object_pose(get_game_state());
}

void RenderShader::leave_scene_state() {
  // Both the texture matrix and the texturing switch belong to the active unit, so unit 0 must be
  // chosen first. What is drawn after the scene then starts with blending and depth writes on and
  // texturing off.
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
}

void register_shader_renderers() {
  // The ray-trace maker goes first and the ordinary one second. Both have the same signature, so
  // the compiler would not notice them swapped. Each call makes a new renderer, whose constructor
  // needs a GL context.
  register_renderer_makers([]() -> Render * { return new RenderShaderRaytrace; },
                           []() -> Render * { return new RenderShader; });
  world_shader_apply_hook = render_apply_world_shader;
}

void render_clear_stains() {
  // With no renderer active there are no stains to clear, and the call does nothing.
  if (active_renderer) active_renderer->clear_stains();
}
