#include "render/render.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "options/options.h"
#include "render/facade.h"
#include "render/fonts.h"
#include "render/text_overlay.h"
#include "render/texture.h"
#include "sim/customs.h"
#include "sim/mem.h"

float current_colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
float highlight_colour[3] = {1.0f, 1.0f, 1.0f};
float clear_colour[3] = {1.0f, 1.0f, 1.0f};

RendererEvents renderer_events = {};

namespace {
bool opens_fonts;
}  // namespace

void renderer_opens_fonts(bool on) { opens_fonts = on; }
RenderView render_view = {nullptr, nullptr, 0, true, false};
ScenePasses scene_passes = {};

const float *render_view_eye_or_origin() {
  static const float origin[3] = {0.0f, 0.0f, 0.0f};
  return render_view.eye ? render_view.eye : origin;
}

// clang-format off
UiTextureRow ui_texture_table[UI_TEXTURE_ROWS] = {
  {"", "splatt1",    nullptr, 0},
  {"", "logo",       nullptr, 1},
  {"", "background", nullptr, 2},
  {"", "header",     nullptr, 3},
  {"", "indicator",  nullptr, 4},
  {"", "av_shadow",  nullptr, 5},
  {"", nullptr,      nullptr, 6},
};
// clang-format on

Texture *flag_textures[FLAG_TEXTURES];

namespace {

// The window size the projections are built for.
float window_width() { return static_cast<float>(option_value(OPTION_WIDTH)); }
float window_height() { return static_cast<float>(option_value(OPTION_HEIGHT)); }

// The main perspective: the window's aspect in single precision, near 0.1f, far 1000.
void load_main_perspective(float fov) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  float aspect = window_width() / window_height();
  gluPerspective(fov, aspect, 0.1f, 1000.0);
  glMatrixMode(GL_MODELVIEW);
}

void delete_texture(Texture *&texture) {
  if (!texture) return;
  texture->destroy();
  delete texture;
  texture = nullptr;
}

void delete_list(unsigned &list) {
  if (list != 0) glDeleteLists(list, 1);
  list = 0;
}

// The eye and the point looked at; null without a view.
const float *view_eye() { return render_view.eye; }
const float *view_target() { return render_view.target; }

}  // namespace

// Every per-fighter Texture slot of a renderer, in the order they are created and
// deleted: for one fighter the head frames; per body part its texture, bump
// texture and model texture; per joint its texture and bump texture; then the
// two-tone, icon, clan icon, disqualification ring, ground and hair textures.
template <class Visit>
static void for_each_fighter_texture(Render &r, Visit visit) {
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    for (Texture *&t : r.head_frames[f]) visit(t);
    for (int part = 0; part < RENDER_BODY_PARTS; part++) {
      visit(r.body_textures[f][part]);
      visit(r.body_bump_textures[f][part]);
      visit(r.object_textures[f][part]);
    }
    for (int joint = 0; joint < RENDER_JOINTS; joint++) {
      visit(r.joint_textures[f][joint]);
      visit(r.joint_bump_textures[f][joint]);
    }
    visit(r.two_tone_textures[f]);
    visit(r.icon_textures[f]);
    visit(r.clan_icon_textures[f]);
    visit(r.dq_textures[f]);
    visit(r.ground_textures[f]);
    visit(r.hair_textures[f]);
  }
}

void *Render::operator new(size_t size) { return mem_alloc(size, ALLOC_RENDER); }
void Render::operator delete(void *ptr) { mem_free(ptr, ALLOC_RENDER); }

Render::Render() {
  band_texture = 0;
  disc_texture = 0;
  sphere_subdivisions = 2;
  cap_bands = 3;
  cap_segments = 12;
  fov = 50.0f;
  drawn_frame = 0;
  load_textures();
  build_display_lists();
  if (opens_fonts && init_fonts() != 0) {
    fputs("Failed to load fonts\n", stderr);
    exit(1);
  }
  text_overlay_create();
  create_chat_cache();
  create_screen_textures();
  if (renderer_events.create_effects) renderer_events.create_effects();
}

// The derived destructors release: a renderer is torn down while its own
// members still exist.
Render::~Render() = default;

void Render::load_textures() {
  make_band_texture(this);
  make_disc_texture(this);
  for_each_fighter_texture(*this, [](Texture *&t) {
    t = new Texture;
    t->init();
  });
  char directory[256] = "";
  for (UiTextureRow &row : ui_texture_table) {
    snprintf(directory, sizeof directory, "data/textures/%s", row.folder);
    row.texture = new Texture;
    if (row.name)
      row.texture->init_and_load(directory, row.name);
    else
      row.texture->init();
  }
  // The flags come from the directory of the last row.
  static const char *const flag_names[FLAG_TEXTURES] = {"flag0", "flag1", "flag2"};
  for (int i = 0; i < FLAG_TEXTURES; i++) {
    flag_textures[i] = new Texture;
    flag_textures[i]->init_and_load(directory, flag_names[i]);
  }
  // A new renderer shows the background colour the previous one left.
  glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], 0.0f);
  if (renderer_events.reload_texture_slots) renderer_events.reload_texture_slots();
}

void Render::release() {
  if (released) return;
  released = true;
  delete_band_texture(this);
  delete_disc_texture(this);
  if (opens_fonts) free_fonts();
  delete_list(uv_sphere_list);
  delete_list(icosphere_list);
  unsigned *rest[] = {&textured_sphere_list, &disc_list,           &cap_disc_list,
                      &ring_list,            &flat_ring_list,      &sprite_quad_list,
                      &wire_cube_list,       &capsule_body_list,   &capsule_top_list,
                      &capsule_bottom_list};
  for (unsigned *list : rest) delete_list(*list);
  for_each_fighter_texture(*this, [](Texture *&t) { delete_texture(t); });
  for (UiTextureRow &row : ui_texture_table) delete_texture(row.texture);
  for (Texture *&t : flag_textures) delete_texture(t);
  if (renderer_events.release_texture_slots) renderer_events.release_texture_slots();
  text_overlay_destroy();
  destroy_chat_cache();
  destroy_screen_textures();
  if (renderer_events.destroy_effects) renderer_events.destroy_effects();
}

// ---- frame and projection ----

void Render::set_fov(float degrees) {
  fov = degrees;
  load_main_perspective(fov);
}

void Render::init_gl() {
  glViewport(0, 0, option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
  glClearAccum(1.0f, 1.0f, 1.0f, 0.0f);
  glClearDepth(1.0);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  set_fov(50.0f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  const GLfloat dark[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat negative[4] = {-1.0f, -1.0f, -1.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, dark);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, white);
  // Light 1 is configured for effects that want a back light; nothing enables it.
  glLightfv(GL_LIGHT1, GL_AMBIENT, dark);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, negative);
  glLightfv(GL_LIGHT1, GL_SPECULAR, white);
}

void Render::begin_frame() {
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glShadeModel(GL_FLAT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glEnable(GL_BLEND);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float *eye = view_eye();
  const float *target = view_target();
  if (eye && target)
    gluLookAt(eye[0], eye[1], eye[2], target[0], target[1], target[2], 0.0, 0.0, 1.0);
  update_light();
  // The GL colour is reset; current_colour keeps what the game last set.
  glColor3f(1.0f, 1.0f, 1.0f);
}

void Render::end_frame() {
  glEnable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
}

void Render::update_light() {
  const float *eye = render_view_eye_or_origin();
  float length = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
  float n[3] = {0.0f, 0.0f, 0.0f};
  if (length != 0.0f) {
    for (int i = 0; i < 3; i++) n[i] = eye[i] / length;
  }
  // w = 0: a directional light, set under the view matrix so it is in world space.
  const GLfloat direction[4] = {1.0f + 4.0f * n[0], 0.4f + 4.0f * n[1], 1.0f + 4.0f * n[2], 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
}

void Render::push_transform(const float pos[3], const float rot[12]) {
  // The physics rotation is row-major 3x4; GL wants columns.
  const GLfloat m[16] = {rot[0], rot[4], rot[8],  0.0f, rot[1], rot[5], rot[9],  0.0f,
                         rot[2], rot[6], rot[10], 0.0f, pos[0], pos[1], pos[2], 1.0f};
  glPushMatrix();
  glMultMatrixf(m);
}

void Render::set_fixed_lights() {
  const GLfloat light0[4] = {1.0f, 0.4f, 1.0f, 0.0f};
  const GLfloat light1[4] = {-1.0f, -0.4f, -1.0f, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, light0);
  glLightfv(GL_LIGHT1, GL_POSITION, light1);
}

void Render::capture_view() {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_TRUE);
  glEnable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  render_set_material(current_colour[0], current_colour[1], current_colour[2], current_colour[3]);
  if (current_colour[3] < 1.0f) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  // Read back as a body rotation, the view's upper 3x3 enters transposed and
  // cancels the camera's turn: sprites pushed with it face the viewer.
  glGetFloatv(GL_MODELVIEW_MATRIX, captured_modelview);
}

void Render::draw_list_scaled(const float pos[3], const float scale[3], const float rot[12]) {
  glDisable(GL_LIGHTING);
  glColor4fv(current_colour);
  glBindTexture(GL_TEXTURE_2D, 0);
  push_transform(pos, rot);
  glScalef(scale[0], scale[1], scale[2]);
  glCallList(wire_cube_list);
  glPopMatrix();
  glEnable(GL_LIGHTING);
}

// ---- shadows ----

void Render::apply_color_material() {
  glEnable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  render_set_material(current_colour[0], current_colour[1], current_colour[2], current_colour[3]);
  if (current_colour[3] < 1.0f) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
}

void Render::begin_shadow() {
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glColor4f(0.8f * clear_colour[0], 0.8f * clear_colour[1], 0.8f * clear_colour[2], 0.9f);
  // The far end is clamped to 1 by GL; the range only has to reach past it.
  glDepthRange(0.0, 1.5);
}

void Render::push_shadow_matrix() {
  // Column-major: z moves x by -1 and y by -0.4 and is itself flattened to 0.
  const GLfloat m[16] = {1.0f,  0.0f,  0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                         -1.0f, -0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  glPushMatrix();
  glMultMatrixf(m);
}

// ---- materials ----

namespace {

// One front material: ambient (with alpha 1) and diffuse (with the colour's
// alpha) per channel, the shared grey specular, and the shininess.
void front_material(const float ambient_rgb[3], const float diffuse_rgb[3], float alpha,
                    float shininess) {
  const GLfloat ambient[4] = {ambient_rgb[0], ambient_rgb[1], ambient_rgb[2], 1.0f};
  const GLfloat diffuse[4] = {diffuse_rgb[0], diffuse_rgb[1], diffuse_rgb[2], alpha};
  const GLfloat specular[4] = {0.34f, 0.34f, 0.34f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, shininess);
}

}  // namespace

void Render::set_material(float r, float g, float b, float a) {
  const float c[3] = {r, g, b};
  float ambient[3], diffuse[3];
  for (int i = 0; i < 3; i++) {
    ambient[i] = std::fmin(1.0f, 2.5f * c[i]);
    diffuse[i] = 0.425f * c[i];
  }
  front_material(ambient, diffuse, a, 12.8f);
}

void Render::set_material_alpha(float r, float g, float b, float a) {
  const float c[3] = {r, g, b};
  float ambient[3], diffuse[3];
  for (int i = 0; i < 3; i++) {
    ambient[i] = 2.5f * c[i];
    diffuse[i] = 0.425f * c[i];
  }
  front_material(ambient, diffuse, a, 12.8f);
}

void Render::set_material_shiny(float r, float g, float b, float a) {
  const float c[3] = {r, g, b};
  float ambient[3], diffuse[3];
  for (int i = 0; i < 3; i++) {
    ambient[i] = 0.5f * c[i];
    diffuse[i] = 0.425f * 1.8f * c[i];
  }
  front_material(ambient, diffuse, a, 25.6f);
}

// ---- avatar views ----

void Render::begin_avatar_projection() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(50.0, 1.0, 0.1, 1000.0);
  glMatrixMode(GL_MODELVIEW);
}

// The viewport of an avatar view, then depth and stencil cleared (glClear is not
// limited by the viewport: the whole window's, which the finished scene no longer
// needs).
static void avatar_viewport(int x, int y, int w, int h) {
  glViewport(x, y, w, h);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void Render::set_avatar_view(const float origin[2], const float size[2], const float target[3]) {
  glLoadIdentity();
  gluLookAt(target[0], target[1] - 3.0f, target[2], target[0], target[1], target[2], 0.0, 0.0,
            1.0);
  avatar_viewport(static_cast<int>(origin[0]), static_cast<int>(window_height() - origin[1]),
                  static_cast<int>(size[0]), static_cast<int>(size[1]));
}

void Render::set_avatar_view_look_at(const float origin[2], const float size[2],
                                     const float eye[3], const float target[3]) {
  glLoadIdentity();
  gluLookAt(eye[0], eye[1], eye[2], target[0], target[1], target[2], 0.0, 0.0, 1.0);
  avatar_viewport(static_cast<int>(origin[0]), static_cast<int>(window_height() - origin[1]),
                  static_cast<int>(size[0]), static_cast<int>(size[1]));
}

void Render::set_avatar_view_d(const double origin[2], const double size[2],
                               const double target[3]) {
  glLoadIdentity();
  gluLookAt(target[0], target[1] - 3.0, target[2], target[0], target[1], target[2], 0.0, 0.0,
            1.0);
  const double height = option_value(OPTION_HEIGHT);
  avatar_viewport(static_cast<int>(origin[0]), static_cast<int>(height - origin[1]),
                  static_cast<int>(size[0]), static_cast<int>(size[1]));
}

void Render::end_avatar_projection() {
  load_main_perspective(fov);
  glPopMatrix();
  glViewport(0, 0, option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
}

// ---- colour state ----

void Render::set_clear_color(float r, float g, float b) {
  clear_colour[0] = r;
  clear_colour[1] = g;
  clear_colour[2] = b;
  glClearColor(r, g, b, 0.0f);
}

void Render::set_highlight_color(float r, float g, float b) {
  highlight_colour[0] = r;
  highlight_colour[1] = g;
  highlight_colour[2] = b;
}

void Render::set_color_rgb(float r, float g, float b) {
  current_colour[0] = r;
  current_colour[1] = g;
  current_colour[2] = b;
  current_colour[3] = 1.0f;
  glColor3f(r, g, b);
}

void Render::set_color(float r, float g, float b, float a) {
  current_colour[0] = r;
  current_colour[1] = g;
  current_colour[2] = b;
  current_colour[3] = a;
  glColor4f(r, g, b, a);
}

void Render::set_color_keep_alpha(float r, float g, float b) {
  current_colour[0] = r;
  current_colour[1] = g;
  current_colour[2] = b;
  glColor4f(r, g, b, current_colour[3]);
}

// ---- picking ----

namespace {

struct SceneView {
  GLint viewport[4];
  GLdouble modelview[16], projection[16];
};
SceneView kept_view;
int kept_view_depth = 0;

void read_view(SceneView *v) {
  glGetIntegerv(GL_VIEWPORT, v->viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, v->modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, v->projection);
}

}  // namespace

void render_keep_scene_view() {
  if (kept_view_depth++ == 0) read_view(&kept_view);
}

void render_release_scene_view() {
  if (kept_view_depth > 0) kept_view_depth--;
}

int Render::project_to_screen(double out[3], float x, float y, float z) {
  SceneView current;
  const SceneView *v = &kept_view;
  if (kept_view_depth == 0) {
    read_view(&current);
    v = &current;
  }
  int result = gluProject(x, y, z, v->modelview, v->projection, v->viewport, &out[0], &out[1],
                          &out[2]);
  out[1] = option_value(OPTION_HEIGHT) - out[1];
  return result;
}

void Render::unproject_ray(double near_point[3], double far_point[3], float x, float y) {
  GLint viewport[4];
  GLdouble modelview[16], projection[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  double window_y = viewport[3] - 1 - static_cast<int>(y);
  gluUnProject(x, window_y, 0.0, modelview, projection, viewport, &near_point[0], &near_point[1],
               &near_point[2]);
  gluUnProject(x, window_y, 1.0, modelview, projection, viewport, &far_point[0], &far_point[1],
               &far_point[2]);
}

// ---- empty defaults, filled by the renderers that need them ----

bool Render::init() { return false; }
void Render::deinit() {}
void Render::begin_scene() {}
void Render::end_scene() {}
void Render::draw_capsule(const float *, const float *, const float *, const float *, int, float,
                          float, Texture *, Texture *, int) {}
void Render::draw_box(const float *, const float *, const float *, const float *, const float *,
                      int, Texture *, Texture *, int) {}
void Render::draw_sphere(const float *, const float *, const float *, const float *, int, float,
                         Texture *, Texture *, int) {}
void Render::draw_capsule_now(const float *, const float *, const float *, const float *, int,
                              float, float, Texture *, Texture *, int) {}
void Render::draw_box_now(const float *, const float *, const float *, const float *,
                          const float *, int, Texture *, Texture *, int) {}
void Render::draw_sphere_now(const float *, const float *, const float *, const float *, int, float,
                             Texture *, Texture *, int) {}
void Render::draw_line_3d(const float *, const float *, float) {}
void Render::draw_half_sphere(const float *, const float *, int, int, Texture *, float, Texture *) {
}
void Render::draw_ground_square(float, float, float, float, float, float) {}
void Render::draw_disk_3d(const float *, int, int, int, Texture *, float, float, float, float) {}

unsigned ShapeCover::add_point(double x, double y, double z) {
  if (point_count >= SHAPE_COVER_POINTS) return 0;
  points[point_count][0] = x;
  points[point_count][1] = y;
  points[point_count][2] = z;
  return 1u << point_count++;
}

void ShapeCover::add_pass(unsigned mask, int draws) {
  if (pass_count < SHAPE_COVER_PASSES) passes[pass_count++] = {mask, draws};
}

// A script's shape (type 0) is drawn once, the sheen pass over it only when it
// shines: counted both, whichever it is.
void Render::shape_cover(const double lo[3], const double hi[3], ShapeCover *cover) const {
  box_cover(lo, hi, cover);
}

// The shadow matrix takes (x, y, z) to (x - z, y - 0.4 z, 0); the sphere's shadow
// ellipse lies within its box's.
void Render::shadow_cover(const double lo[3], const double hi[3], ShapeCover *cover) const {
  *cover = ShapeCover{};
  double corners[8][3];
  box_corners(lo, hi, corners);
  unsigned floor = 0;
  for (const double *c : corners) floor |= cover->add_point(c[0] - c[2], c[1] - 0.4 * c[2], 0.0);
  cover->add_pass(floor, 1);
}

bool Render::draws_finer_hair(int, int) const { return false; }

ModelPasses Render::model_passes() const {
  ModelPasses passes;
  passes.own = 1;
  return passes;
}

const ModelFill *Render::model_fill(int fighter, int part, long long serial, bool *building) {
  *building = false;
  if (fighter < 0 || fighter >= RENDER_FIGHTERS || part < 0 || part >= RENDER_BODY_PARTS) return nullptr;
  if (serial == 0 || built_serials[fighter][part] != serial) return nullptr;
  return model_fills.tree(fill_slot(fighter, part), serial, building);
}

void Render::put_on_fill(int fighter, int part, FillMesh drawn, FillMesh shadow, long long serial) {
  model_fills.start(fill_slot(fighter, part), std::move(drawn), std::move(shadow), serial);
}

void Render::box_cover(const double lo[3], const double hi[3], ShapeCover *cover) {
  *cover = ShapeCover{};
  cover->point_count = box_corners(lo, hi, cover->points);
  cover->add_pass(0xFFu, SHAPE_COVER_BASIC_DRAWS);
}

int Render::box_corners(const double lo[3], const double hi[3], double (*points)[3]) {
  for (int i = 0; i < 8; i++) {
    points[i][0] = (i & 1) ? hi[0] : lo[0];
    points[i][1] = (i & 2) ? hi[1] : lo[1];
    points[i][2] = (i & 4) ? hi[2] : lo[2];
  }
  return 8;
}

// Fewer than one slice would divide the turn by zero: nothing is drawn then, the
// state is left as after a drawn ring. Scripts may ask for any count; beyond 255
// slices a ring looks no rounder, so that is the most drawn (two billion would
// hang). The radii are taken in either order, and either sign: a quad strip from
// one circle to the other covers the same ring whichever comes first (culling is
// off), so an inner radius past the outer draws the ring between them, as wide as
// the larger (what the scripts' count takes too), where the 2D disc refuses it.
void Render::draw_ring_strip(const float pos[3], int slices, int additive, Texture *texture,
                             float inner, float outer, bool unlit) {
  static const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  if (slices > DISK_MAX_SLICES) slices = DISK_MAX_SLICES;
  glDisable(GL_CULL_FACE);
  push_transform(pos, identity);
  if (unlit) {
    glDisable(GL_LIGHTING);
    glColor4fv(current_colour);
  } else {
    set_material(current_colour[0], current_colour[1], current_colour[2], current_colour[3]);
  }
  glBlendFunc(GL_SRC_ALPHA, additive != 0 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
  if (texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->id);
  } else {
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  if (slices >= 1) {
    constexpr float two_pi = 6.28318530717958f;
    constexpr float pi = 3.14159265358979f;
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices; i++) {
      const float a = two_pi * static_cast<float>(i) / static_cast<float>(slices);
      const float s = std::sin(a), c = std::cos(a);
      glTexCoord2f(8.0f * a / pi, 1.0f);
      glVertex3f(s * inner, c * inner, 0.0f);
      glTexCoord2f(8.0f * a / pi, 0.0f);
      glVertex3f(s * outer, c * outer, 0.0f);
    }
    glEnd();
  }
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  if (unlit) glEnable(GL_LIGHTING);
}
void Render::add_floor_stain(const float *, const float *, const float *, const float *, float) {}
void Render::get_random_values(float *) {}
void Render::draw_drop_sphere(const double *, const double *, int, float) {}
void Render::draw_sprite_square(const double pos[3], float radius) {
  const float p[3] = {static_cast<float>(pos[0]), static_cast<float>(pos[1]),
                      static_cast<float>(pos[2])};
  push_transform(p, captured_modelview);
  glColor4fv(current_colour);
  glScalef(radius, radius, radius);
  glCallList(sprite_quad_list);
  glPopMatrix();
}
void Render::draw_blood_drop(const double *, const double *, int, float) {}
void Render::apply_world_shader() {}
void Render::clear_stains() {}
void Render::flush_stains() {}
void Render::reset_hair_list() {}
void Render::build_custom_mesh(int, int, ObjModelSlot *) {}
bool Render::custom_mesh_built_for(int fighter, int part, const ObjModelSlot &slot) const {
  if (fighter < 0 || fighter >= RENDER_FIGHTERS || part < 0 || part >= RENDER_BODY_PARTS) return false;
  return built_serials[fighter][part] == slot.measure.get().serial;
}
void Render::draw_custom_mesh(int, int, const float *, const float *, const float *, Texture *,
                              bool) {}
void Render::draw_env_capsule(const float *, const float *, const float *, const float *, int,
                              float, float, Texture *, Texture *, bool, int) {}
void Render::draw_env_box(const float *, const float *, const float *, const float *,
                          const float *, int, Texture *, Texture *, bool, int) {}
void Render::draw_env_sphere(const float *, const float *, const float *, const float *, int,
                             float, Texture *, Texture *, bool, int) {}
void Render::draw_env_half_sphere(const float *, const float *, int, int, Texture *, float,
                                  Texture *, bool) {}
