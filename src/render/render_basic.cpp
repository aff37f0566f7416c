// RenderBasic, the fixed-function renderer: every body shape drawn at once from
// the display lists of Render (scaled per call), textured shapes optionally through
// the DOT3 bump meshes, a sheen pass over shiny opaque shapes, planar shadows,
// half spheres for the joint states, and the fighters' OBJ models compiled into
// display lists. Nothing here allocates while a frame is drawn.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <utility>

#include "options/options.h"
#include "sim/customs.h"
#include "render/bump.h"
#include "render/facade.h"
#include "obj_model/obj_model.h"
#include "render/render.h"
#include "render/texture.h"
#include "sim/game_state.h"
#include "sim/mem.h"
#include "sim/records.h"
#include "sim/rules.h"

// clang-format off
const HalfSphereRow half_sphere_table[HALF_SPHERE_CAPS] = {
  // id  shader angles               clip plane (kept half)   cap rotation
  {0,   {0.0f,        0.0f},        {0, 0,  1, 0},           { 90,      1, 0, 0}},
  {1,   {0.0f,        3.1415927f},  {0, 0, -1, 0},           {-90,      1, 0, 0}},
  {2,   {1.5707964f,  0.0f},        {0, -1, 0, 0},           {180,      1, 0, 0}},
  {3,   {-1.5707964f, 0.0f},        {0, 1,  0, 0},           {  0,      0, 0, 0}},
};
// clang-format on

namespace {

// The shapes the sheen pass knows (the capsule and the box also the shadow pass).
enum SheenShape { SHEEN_CAPSULE, SHEEN_BOX, SHEEN_SPHERE };

unsigned texture_id(const Texture *t) { return t ? t->id : 0u; }

// A bump mesh can be drawn only when its vertex array was built.
bool mesh_ready(const BumpMesh *m) { return m && m->vertices && m->count > 0; }

// The sheen pass runs only over fully opaque shapes: an alpha of 0.999 is a
// fading shape, and a highlight on it would flash.
bool sheen_requested(int shine) { return shine != 0 && current_colour[3] == 1.0f; }

void shine_material(Render *renderer) {
  renderer->set_material_shiny(current_colour[0], current_colour[1], current_colour[2],
                               current_colour[3]);
}

// Six faces with their normals; the texture is an atlas: the four long faces
// stacked in the left 80 %, the two end faces in the right strip.
void box_geometry(const float sides[3]) {
  const float a = sides[0] * 0.5f, b = sides[1] * 0.5f, c = sides[2] * 0.5f;
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  glTexCoord2f(0, 0), glVertex3f(-a, -b, c);
  glTexCoord2f(0.8f, 0), glVertex3f(a, -b, c);
  glTexCoord2f(0.8f, 0.25f), glVertex3f(a, b, c);
  glTexCoord2f(0, 0.25f), glVertex3f(-a, b, c);
  glNormal3f(0, 0, -1);
  glTexCoord2f(0, 0.75f), glVertex3f(-a, -b, -c);
  glTexCoord2f(0, 0.5f), glVertex3f(-a, b, -c);
  glTexCoord2f(0.8f, 0.5f), glVertex3f(a, b, -c);
  glTexCoord2f(0.8f, 0.75f), glVertex3f(a, -b, -c);
  glNormal3f(0, 1, 0);
  glTexCoord2f(0, 0.5f), glVertex3f(-a, b, -c);
  glTexCoord2f(0, 0.25f), glVertex3f(-a, b, c);
  glTexCoord2f(0.8f, 0.25f), glVertex3f(a, b, c);
  glTexCoord2f(0.8f, 0.5f), glVertex3f(a, b, -c);
  glNormal3f(0, -1, 0);
  glTexCoord2f(0, 0.75f), glVertex3f(-a, -b, -c);
  glTexCoord2f(0.8f, 0.75f), glVertex3f(a, -b, -c);
  glTexCoord2f(0.8f, 1), glVertex3f(a, -b, c);
  glTexCoord2f(0, 1), glVertex3f(-a, -b, c);
  glNormal3f(1, 0, 0);
  glTexCoord2f(1, 0.2f), glVertex3f(a, -b, -c);
  glTexCoord2f(1, 0), glVertex3f(a, b, -c);
  glTexCoord2f(0.8f, 0), glVertex3f(a, b, c);
  glTexCoord2f(0.8f, 0.2f), glVertex3f(a, -b, c);
  glNormal3f(-1, 0, 0);
  glTexCoord2f(0.8f, 0.4f), glVertex3f(-a, -b, -c);
  glTexCoord2f(1, 0.4f), glVertex3f(-a, -b, c);
  glTexCoord2f(1, 0.2f), glVertex3f(-a, b, c);
  glTexCoord2f(0.8f, 0.2f), glVertex3f(-a, b, -c);
  glEnd();
}

}  // namespace

RenderBasic::RenderBasic() {
  shadow_tex_scale = 1.0f;
  shadow_tex_offset_s = 0.5f;
  shadow_tex_offset_t = 0.5f;
  for (auto &fighter : custom_mesh_lists)
    for (int &list : fighter) list = 0;
}

// ---- set-up ----

namespace {

BumpMesh *new_bump_mesh(void (*create)(BumpMesh *)) {
  auto *mesh = static_cast<BumpMesh *>(mem_alloc(sizeof(BumpMesh), ALLOC_RENDER));
  mesh->count = 0;
  mesh->vertices = nullptr;
  create(mesh);
  return mesh;
}

void delete_bump_mesh(BumpMesh *&mesh) {
  if (!mesh) return;
  bump_mesh_free(mesh);
  mem_free(mesh, ALLOC_RENDER);
  mesh = nullptr;
}

}  // namespace

RenderBasic::~RenderBasic() {
  for (auto &fighter : custom_mesh_lists)
    for (int &list : fighter) {
      if (list != 0) glDeleteLists(static_cast<GLuint>(list), 1);
      list = 0;
    }
  // deinit normally freed the meshes already; a renderer deleted without it must
  // not leak them.
  delete_bump_mesh(bump_sphere);
  delete_bump_mesh(bump_box);
  delete_bump_mesh(bump_capsule);
  release();
}

// The bump meshes and cube map exist exactly when bump mapping is on: a renderer
// that will never draw them should not hold 1000 vertices and a cube map.
bool RenderBasic::init() {
  // Meshes of an earlier init are freed rather than dropped.
  delete_bump_mesh(bump_sphere);
  delete_bump_mesh(bump_box);
  delete_bump_mesh(bump_capsule);
  bump_mapping = bump_extensions_supported() && option_value(OPTION_BUMPMAPPING) != 0;
  if (!bump_mapping) {
    if (option_value(OPTION_BODYTEXTURES) != 0)
      fputs("Extensions for bump mapping unsupported\n", stderr);
    return true;
  }
  create_normalisation_cube_map();
  bump_sphere = new_bump_mesh(create_bump_sphere);
  bump_box = new_bump_mesh(create_bump_box);
  bump_capsule = new_bump_mesh(create_bump_capsule);
  return true;
}

void RenderBasic::release_bump_meshes() {
  delete_normalisation_cube_map();
  delete_bump_mesh(bump_sphere);
  delete_bump_mesh(bump_box);
  delete_bump_mesh(bump_capsule);
}

void RenderBasic::deinit() { release_bump_meshes(); }

// ---- geometry ----

void RenderBasic::draw_capsule_lists(float length, float radius) {
  glEnable(GL_NORMALIZE);
  glPushMatrix();
  glScalef(radius, radius, 0.5f * length);
  glCallList(capsule_body_list);
  glPopMatrix();
  draw_capsule_caps(length, radius);
  glDisable(GL_NORMALIZE);
}

void RenderBasic::draw_capsule_caps(float length, float radius) {
  const float h = 0.5f * length;
  glPushMatrix();
  glTranslatef(0.0f, 0.0f, h);
  glScalef(radius, radius, radius);
  glCallList(capsule_top_list);
  glPopMatrix();
  glPushMatrix();
  glTranslatef(0.0f, 0.0f, -h);
  glScalef(radius, radius, radius);
  glCallList(capsule_bottom_list);
  glPopMatrix();
}

void RenderBasic::draw_icosphere_list() { glCallList(icosphere_list); }
void RenderBasic::draw_uv_sphere_list() { glCallList(uv_sphere_list); }
void RenderBasic::draw_textured_sphere_list() { glCallList(textured_sphere_list); }

// The shadow of a sphere lit along (1, 0.4, -1) on the plane z = 0: the circle of
// radius r stretched along the light's ground direction.
void RenderBasic::draw_shadow_ellipse(float x, float y, float z, float r) {
  static const float k = 1.16f;                // |(1, 0.4)|^2
  static const float f = 1.0f / std::sqrt(k);  // 0.92847675
  static const float e = std::sqrt(1.0f + k);  // 1.4696938
  const float step_cos = 0.9659258f, step_sin = 0.25881904f;  // 15 degrees
  float u = r, v = 0.0f;
  glBegin(GL_TRIANGLE_FAN);
  for (int i = 0; i < 24; i++) {
    const float px = x - z + f * (e * u - 0.4f * v);
    const float py = y - 0.4f * z + f * (0.4f * e * u + v);
    glTexCoord2f(shadow_tex_scale * px + shadow_tex_offset_s,
                 shadow_tex_scale * py + shadow_tex_offset_t);
    glVertex3f(px, py, 0.0f);
    const float nu = u * step_cos - v * step_sin;
    v = u * step_sin + v * step_cos;
    u = nu;
  }
  glEnd();
}

// A capsule's or a box's planar shadow: the shape flattened onto the floor along the
// light in the shadow colour; lighting and blending on again afterwards.
void RenderBasic::shadow_pass(const float pos[3], const float rot[12], int shape, float length,
                              float radius, const float sides[3]) {
  begin_shadow();
  push_shadow_matrix();
  push_transform(pos, rot);
  if (shape == SHEEN_BOX) {
    box_geometry(sides);
  } else {
    draw_capsule_lists(length, radius);
  }
  glEnable(GL_BLEND);
  glPopMatrix();
  glPopMatrix();
  glEnable(GL_LIGHTING);
}

// A highlight band lit from the viewer, blended over the shape just drawn: the
// band texture mapped along the body's own up axis as seen from the eye.
void RenderBasic::sheen_pass(const float pos[3], const float rot[12], int shape, float length,
                             float radius, const float sides[3], int type) {
  const float *eye = render_view_eye_or_origin();
  float d[3] = {eye[0] - pos[0], eye[1] - pos[1], eye[2] - pos[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (float &c : d) c = len > 0.0f ? c / len : 0.0f;

  glDepthFunc(GL_LEQUAL);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  glEnable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glShadeModel(GL_SMOOTH);
  if (shape == SHEEN_BOX) {
    glDisable(GL_TEXTURE_2D);
  } else {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, band_texture);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
  const GLfloat ambient[4] = {5.0f, 5.0f, 5.0f, 0.0f};
  const GLfloat diffuse[4] = {-1.0f, -1.0f, -1.0f, 1.0f};
  const GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 12.8f);
  const GLfloat light[4] = {d[0], d[1], d[2], 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, light);

  GLfloat t_plane[4] = {0.25f * rot[8], 0.25f * rot[9], 0.25f * rot[10], 0.5f - 0.2f * d[2]};
  if (shape != SHEEN_BOX) {
    const GLfloat s_plane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s_plane);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t_plane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  }

  push_transform(pos, rot);
  switch (shape) {
    case SHEEN_CAPSULE: {
      // Caps first, then the body with the plane flattened along z, so the band
      // does not run down the cylinder.
      draw_capsule_caps(length, radius);
      t_plane[2] = 0.0f;
      glTexGenfv(GL_T, GL_OBJECT_PLANE, t_plane);
      glPushMatrix();
      glScalef(radius, radius, 0.5f * length);
      glCallList(capsule_body_list);
      glPopMatrix();
      break;
    }
    case SHEEN_BOX:
      box_geometry(sides);
      break;
    case SHEEN_SPHERE:
      glScalef(radius, radius, radius);
      glCallList(type == 2 ? textured_sphere_list : icosphere_list);
      break;
  }

  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_NORMALIZE);
  glPopMatrix();
  glShadeModel(GL_FLAT);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LESS);
  update_light();
}

// ---- shapes ----

void RenderBasic::draw_capsule(const float pos[3], const float *, const float *,
                               const float rot[12], int type, float length, float radius,
                               Texture *texture, Texture *bump, int shine) {
  bool sheen = sheen_requested(shine);
  if (type == 1) {
    shadow_pass(pos, rot, SHEEN_CAPSULE, length, radius, nullptr);
    return;
  }
  if (type == 2) {
    apply_color_material();
    push_transform(pos, rot);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_BLEND);
    if (current_colour[3] < 1.0f) glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f * current_colour[3]);
    if (bump_mapping && texture_loaded(bump) && mesh_ready(bump_capsule)) {
      const float sizes[3] = {radius, radius, length};
      draw_bump_capsule(bump_capsule, pos, rot, sizes, bump->id, texture_id(texture));
      // The bump pass lights the shape itself; a sheen over it would double up.
      sheen = false;
    } else {
      if (texture) glBindTexture(GL_TEXTURE_2D, texture->id);
      if (sheen) shine_material(this);
      draw_capsule_lists(length, radius);
    }
    glDisable(GL_NORMALIZE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glPopMatrix();
    glShadeModel(GL_FLAT);
  } else {
    apply_color_material();
    if (sheen) shine_material(this);
    glShadeModel(GL_SMOOTH);
    push_transform(pos, rot);
    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw_capsule_lists(length, radius);
    glPopMatrix();
    glShadeModel(GL_FLAT);
  }
  if (sheen) sheen_pass(pos, rot, SHEEN_CAPSULE, length, radius, nullptr, type);
  glEnable(GL_LIGHTING);
}

void RenderBasic::draw_box(const float pos[3], const float *, const float *, const float rot[12],
                           const float sides[3], int type, Texture *texture, Texture *bump,
                           int shine) {
  bool sheen = sheen_requested(shine);
  if (type == 1) {
    shadow_pass(pos, rot, SHEEN_BOX, 0.0f, 0.0f, sides);
    return;
  }
  if (type == 2) {
    glEnable(GL_BLEND);
    push_transform(pos, rot);
    apply_color_material();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    if (current_colour[3] < 1.0f) glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f * current_colour[3]);
    if (bump_mapping && texture_loaded(bump) && mesh_ready(bump_box)) {
      draw_bump_box(bump_box, pos, rot, sides, bump->id, texture_id(texture));
      sheen = false;
    } else {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      if (texture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture->id);
      }
      if (sheen) shine_material(this);
      box_geometry(sides);
    }
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
  } else {
    push_transform(pos, rot);
    apply_color_material();
    glEnable(GL_DEPTH_TEST);
    glColor3f(1.0f, 1.0f, 1.0f);
    if (sheen) shine_material(this);
    box_geometry(sides);
    glPopMatrix();
  }
  if (sheen) sheen_pass(pos, rot, SHEEN_BOX, 0.0f, 0.0f, sides, type);
  glEnable(GL_LIGHTING);
}

void RenderBasic::draw_sphere(const float pos[3], const float *, const float *,
                              const float rot[12], int type, float radius, Texture *texture,
                              Texture *bump, int shine) {
  if (type == 1) {
    begin_shadow();
    draw_shadow_ellipse(pos[0], pos[1], pos[2], radius);
    glEnable(GL_BLEND);
    glEnable(GL_LIGHTING);
    return;
  }
  // Only the plain and the textured sphere have a sheen; other types draw plain.
  const bool sheen = (type == 0 || type == 2) && sheen_requested(shine);
  apply_color_material();
  push_transform(pos, rot);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  glScalef(radius, radius, radius);
  if (type == 2) {
    glDisable(GL_BLEND);
    if (current_colour[3] < 1.0f) glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f * current_colour[3]);
    glShadeModel(GL_SMOOTH);
    if (bump_mapping && texture_loaded(bump) && mesh_ready(bump_sphere)) {
      // The sphere keeps its sheen over the bump pass.
      const float sizes[3] = {radius, radius, radius};
      draw_bump_sphere(bump_sphere, pos, rot, sizes, bump->id, texture_id(texture));
    } else {
      glEnable(GL_TEXTURE_2D);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      if (texture) glBindTexture(GL_TEXTURE_2D, texture->id);
      glCallList(textured_sphere_list);
    }
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_NORMALIZE);
  } else {
    glShadeModel(GL_SMOOTH);
    if (sheen) shine_material(this);
    glCallList(icosphere_list);
    glDisable(GL_NORMALIZE);
  }
  glPopMatrix();
  glShadeModel(GL_FLAT);
  if (sheen) sheen_pass(pos, rot, SHEEN_SPHERE, 0.0f, radius, nullptr, type);
  glEnable(GL_LIGHTING);
}

void RenderBasic::draw_capsule_now(const float pos[3], const float linvel[3],
                                   const float angvel[3], const float rot[12], int type,
                                   float length, float radius, Texture *texture, Texture *bump,
                                   int shine) {
  draw_capsule(pos, linvel, angvel, rot, type, length, radius, texture, bump, shine);
}

void RenderBasic::draw_box_now(const float pos[3], const float linvel[3], const float angvel[3],
                               const float rot[12], const float sides[3], int type,
                               Texture *texture, Texture *bump, int shine) {
  draw_box(pos, linvel, angvel, rot, sides, type, texture, bump, shine);
}

void RenderBasic::draw_sphere_now(const float pos[3], const float linvel[3],
                                  const float angvel[3], const float rot[12], int type,
                                  float radius, Texture *texture, Texture *bump, int shine) {
  draw_sphere(pos, linvel, angvel, rot, type, radius, texture, bump, shine);
}

void RenderBasic::draw_env_capsule(const float pos[3], const float linvel[3],
                                   const float angvel[3], const float rot[12], int type,
                                   float length, float radius, Texture *texture, Texture *bump,
                                   bool, int shine) {
  draw_capsule(pos, linvel, angvel, rot, type, length, radius, texture, bump, shine);
}

void RenderBasic::draw_env_box(const float pos[3], const float linvel[3], const float angvel[3],
                               const float rot[12], const float sides[3], int type,
                               Texture *texture, Texture *bump, bool, int shine) {
  draw_box(pos, linvel, angvel, rot, sides, type, texture, bump, shine);
}

void RenderBasic::draw_env_sphere(const float pos[3], const float linvel[3],
                                  const float angvel[3], const float rot[12], int type,
                                  float radius, Texture *texture, Texture *bump, bool,
                                  int shine) {
  draw_sphere(pos, linvel, angvel, rot, type, radius, texture, bump, shine);
}

void RenderBasic::draw_env_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                                       Texture *texture, float radius, Texture *bump, bool) {
  draw_half_sphere(pos, rot, type, cap, texture, radius, bump);
}

// The kept half of the sphere closed by a flat disc. Only fighters 0 and 1 have
// texture tables, so other fighters come with null textures: those count as not
// loaded and the half sphere is drawn plain. Culling is left on.
void RenderBasic::draw_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                                   Texture *texture, float radius, Texture *bump) {
  if (cap < 0 || cap >= HALF_SPHERE_CAPS) return;
  const HalfSphereRow &row = half_sphere_table[cap];
  glShadeModel(GL_FLAT);
  apply_color_material();
  push_transform(pos, rot);
  glScalef(radius, radius, radius);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glClipPlane(GL_CLIP_PLANE0, row.clip_plane);
  glEnable(GL_CLIP_PLANE0);
  glEnable(GL_NORMALIZE);
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (bump_mapping && texture_loaded(bump) && mesh_ready(bump_sphere)) {
    const float sizes[3] = {radius, radius, radius};
    draw_bump_sphere(bump_sphere, pos, rot, sizes, bump->id, texture_id(texture));
  } else if (texture_loaded(texture) && type == 2) {
    glShadeModel(GL_SMOOTH);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glCallList(textured_sphere_list);
  } else {
    glShadeModel(GL_FLAT);
    glDisable(GL_TEXTURE_2D);
    glCallList(uv_sphere_list);
  }
  glDisable(GL_CLIP_PLANE0);
  glRotatef(static_cast<float>(row.cap_rotation[0]), static_cast<float>(row.cap_rotation[1]),
            static_cast<float>(row.cap_rotation[2]), static_cast<float>(row.cap_rotation[3]));
  glDisable(GL_TEXTURE_2D);
  glCallList(cap_disc_list);
  glPopMatrix();
  glDisable(GL_NORMALIZE);
  glEnable(GL_LIGHTING);
}

// ---- small primitives ----

// Aliased, at the width given, GL's line width back at its default 1 after (as
// Render::draw_line).
void RenderBasic::draw_line_3d(const float a[3], const float b[3], float width) {
  glDisable(GL_LIGHTING);
  glColor4fv(current_colour);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_LINE_SMOOTH);
  glLineWidth(width);
  glBegin(GL_LINES);
  glVertex3fv(a);
  glVertex3fv(b);
  glEnd();
  glLineWidth(1.0f);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
}

// The corners sit at height z above the translated centre, so the square is drawn
// at twice z: the floor markers pass a small z and rely on that lift.
void RenderBasic::draw_ground_square(float x, float y, float z, float, float, float side) {
  glPushMatrix();
  apply_color_material();
  glColor4fv(current_colour);
  glDisable(GL_LIGHTING);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTranslatef(x, y, z);
  const float h = 0.5f * side;
  const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  glBegin(GL_LINES);
  for (int i = 0; i < 4; i++) {
    const float *p = corners[i], *q = corners[(i + 1) % 4];
    glVertex3f(p[0], p[1], z);
    glVertex3f(q[0], q[1], z);
  }
  glEnd();
  glPopMatrix();
  glEnable(GL_LIGHTING);
}

// The shared ring, unlit in the GL colour.
void RenderBasic::draw_disk_3d(const float pos[3], int slices, int, int additive,
                               Texture *texture, float inner, float outer, float, float) {
  draw_ring_strip(pos, slices, additive, texture, inner, outer, true);
}

// A camera-facing square in the current colour; lighting and texturing are the
// caller's sprite state.
void RenderBasic::draw_drop_sphere(const double pos[3], const double *, int, float radius) {
  draw_sprite_square(pos, radius);
}

void RenderBasic::draw_blood_drop(const double pos[3], const double vel[3], int drop,
                                  float radius) {
  draw_drop_sphere(pos, vel, drop, radius);
}

// ---- custom OBJ models ----

// Downloaded models are untrusted: every index is checked against its array. A
// corner whose normal or texture coordinate index is bad simply lacks it; a
// triangle with a bad position index is left out whole.
void RenderBasic::build_custom_mesh(int fighter, int part, ObjModelSlot *model) {
  if (fighter < 0 || fighter >= RENDER_FIGHTERS || part < 0 || part >= RENDER_BODY_PARTS) return;
  int &list = custom_mesh_lists[fighter][part];
  if (list != 0) glDeleteLists(static_cast<GLuint>(list), 1);
  list = 0;
  model_fills.clear(fill_slot(fighter, part));
  built_serials[fighter][part] = 0;
  const ObjShapeList *obj = model ? model->shapes : nullptr;
  if (!obj) return;
  list = static_cast<int>(glGenLists(1));
  glNewList(static_cast<GLuint>(list), GL_COMPILE);
  std::vector<ObjCorner> corners;
  obj_model_corners(obj, &corners);
  glBegin(GL_TRIANGLES);
  for (const ObjCorner &c : corners) {
    if (c.has_normal) glNormal3f(c.normal[0], c.normal[1], c.normal[2]);
    if (c.has_uv) glTexCoord2f(c.uv[0], c.uv[1]);
    glVertex3f(c.pos[0], c.pos[1], c.pos[2]);
  }
  glEnd();
  glEndList();
  built_serials[fighter][part] = model->measure.get().serial;
  // What its pass can fill is counted over the very corners the list holds, drawn
  // once where it stands (no shadow).
  FillMesh drawn;
  drawn.positions.reserve(3 * corners.size());
  drawn.corners.reserve(corners.size());
  for (const ObjCorner &c : corners) {
    drawn.corners.push_back(static_cast<uint32_t>(drawn.corners.size()));
    drawn.positions.insert(drawn.positions.end(), c.pos, c.pos + 3);
  }
  put_on_fill(fighter, part, std::move(drawn), FillMesh{}, built_serials[fighter][part]);
}

// Leaves normalisation on.
void RenderBasic::draw_custom_mesh(int fighter, int part, const float pos[3], const float rot[12],
                                   const float scale[3], Texture *texture, bool) {
  if (fighter < 0 || fighter >= RENDER_FIGHTERS || part < 0 || part >= RENDER_BODY_PARTS) return;
  const int list = custom_mesh_lists[fighter][part];
  if (list == 0) return;
  apply_color_material();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  glShadeModel(GL_SMOOTH);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (texture_loaded(texture)) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->id);
  }
  push_transform(pos, rot);
  glScalef(scale[0], scale[1], scale[2]);
  glCallList(static_cast<GLuint>(list));
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
}

// ---- the scene ----

// The scene passes are drawn at once, in the scene's own order. The mod editor's
// wireframe view covers the fighters, objects, trails, hair and models only.
void RenderBasic::begin_scene() {
  const ScenePasses &p = scene_passes;
  GameState *gs = get_game_state();
  if (render_view.wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  if (p.fighters_and_objects) p.fighters_and_objects(gs);
  if (p.selected_object_pose) p.selected_object_pose(gs);
  if (p.trails_and_particles) p.trails_and_particles();
  if (p.players_hair_and_models) p.players_hair_and_models(1, 1);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (option_value(OPTION_FLOORTEXTURE) != 0 && render_view.world_active && p.ground_texture)
    p.ground_texture();
  if (p.dojo) p.dojo(get_rules());
  if (p.dq_markers) p.dq_markers(gs);
}

void RenderBasic::end_scene() {
  if (option_value(OPTION_BLOOD) != 0 && scene_passes.blood_drops) scene_passes.blood_drops();
}

// The text colours of the frame's screen, which the scene picks.
void apply_screen_text_colours() {
  if (scene_passes.screen_text_colours) scene_passes.screen_text_colours();
}

void RenderBasic::apply_world_shader() { apply_screen_text_colours(); }
