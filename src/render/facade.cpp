/*
 * Free functions here stand between the game code and one Render object, held in active_renderer,
 * that does the drawing. create_renderer picks that object by trying candidates in turn, and
 * destroy_renderer releases it. In between, render_frame brackets the display callback with the
 * renderer's begin and end of a frame. Many draw calls first state a bound of what they will cost
 * to the counting functions and draw nothing when refused; others go straight to the renderer. The
 * _ode and _d forms take physics doubles and convert them to floats on the stack before doing the
 * same. Apart from the few functions that test active_renderer themselves, the forwarders need a
 * renderer to exist already.
 */
#include "render/facade.h"

#include <GL/glew.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "net/downloads.h"
#include "obj_model/obj_model.h"
#include "options/options.h"
#include "render/draw_count.h"
#include "render/fighter_textures.h"
#include "render/texture.h"
#include "sim/events.h"
#include "sim/game_state.h"
#include "sim/hair_slot.h"
#include "sim/records.h"
#include "render/frame_clock.h"
#include "render/window_state.h"

// Owned by this code: set by try_renderer and create_renderer, deleted by a failed init or by
// destroy_renderer. It is null before the first creation, after destruction and in a headless run,
// so code that can run at those times must test it before calling a forwarder.
Render *active_renderer = nullptr;

namespace {

// Set only while render_frame runs the second, non-drawing display pass.
unsigned char drawing_suppressed = 0;

Render *make_basic() { return new RenderBasic; }

// The assert exists only in builds without NDEBUG; elsewhere a null pointer would be returned and
// called through. Code that may run without a renderer therefore tests active_renderer itself, as
// render_shape_cover and the stain listeners do.
inline Render *renderer() {
  assert(active_renderer && "facade call while active_renderer is null");
  return active_renderer;
}

// One candidate of the chain: construct, store, publish, init. A failed one is
// deleted and active_renderer cleared, so nothing ever sees a dead object.
// A kind without a maker fails like a renderer whose init fails.
bool try_renderer(Render *(*make)()) {
  if (!make) return false;
  active_renderer = make();
  // Publishing comes before init, so init runs with active_renderer and the published tables
  // already naming this candidate. A failure unpublishes nothing here: the publish of the next
  // candidate replaces it, and create_renderer always reaches one, since its last resort publishes
  // too.
  renderer_factory.publish(active_renderer);
  if (active_renderer->init()) return true;
  delete active_renderer;
  active_renderer = nullptr;
  return false;
}

// Read from the options at each call and not cached, because a renderer's failed init may change
// the option between two steps of create_renderer.
bool shaders_on() { return option_value(OPTION_SHADERS) != 0; }

// Both the callback table and its display entry may be null; the frame then begins and ends with
// nothing drawn in between.
void display(const AppCallbacks *callbacks, int no_draw) {
  if (callbacks && callbacks->display) callbacks->display(no_draw);
}

// Physics doubles to floats, each rounded to the nearest float.
template <int N>
struct Floats {
  // Holds its own copy, so the pointer v handed to a renderer is valid only as long as this
  // object, which in the forwarders means until they return. The source array must have at least N
  // elements, since the constructor reads exactly N.
  float v[N];
  explicit Floats(const double *d) {
    for (int i = 0; i < N; i++) v[i] = static_cast<float>(d[i]);
  }
};

// The pose of a body-attached shape: position, velocities and the 3x4 rotation,
// all twelve values (the fourth of each row too).
struct Pose {
  // The constructor takes four pointers of the same type, so a swapped pair would compile: the
  // order is position, linear velocity, angular velocity, rotation.
  Floats<3> pos, linvel, angvel;
  Floats<12> rot;
  Pose(const double *p, const double *l, const double *a, const double *r)
      : pos(p), linvel(l), angvel(a), rot(r) {}
};

// Turns a table row into a texture or null. The drawing functions below draw nothing on null, so a
// row that is negative or past the table is harmless to them.
Texture *ui_texture(int row) {
  if (row < 0 || row >= UI_TEXTURE_ROWS) return nullptr;
  return ui_texture_table[row].texture;
}

}  // namespace

// The fields are filled by position: ray tracer maker, shader maker, basic maker, publish
// function. With the first two null, try_renderer refuses those kinds and create_renderer falls
// through to the basic renderer.
RendererFactory renderer_factory = {nullptr, nullptr, make_basic, publish_renderer_textures};

// Puts back the starting set of makers. It leaves a renderer that already exists alone; only the
// next create_renderer sees the difference.
void reset_renderer_factory() { renderer_factory = {nullptr, nullptr, make_basic, publish_renderer_textures}; }

// Replaces the whole factory, so the basic maker and the publish function also return to their
// defaults. It has to run before create_renderer for the two kinds to be considered, and a null
// argument leaves that kind unavailable.
void register_renderer_makers(Render *(*make_raytrace)(), Render *(*make_shader)()) {
  renderer_factory = {make_raytrace, make_shader, make_basic, publish_renderer_textures};
}

// With shaders and raytracing both on, the order is ray tracer, shader, basic; with shaders off,
// basic is tried and, if its init fails, a second basic object is made. False means that even the
// last init failed, yet active_renderer is still set then, so forwarders have an object to call.
// No renderer should be active on entry, because the pointer is overwritten without deleting what
// it held.
bool create_renderer() {
  if (shaders_on()) {
    if (option_value(OPTION_RAYTRACING) != 0) {
      if (try_renderer(renderer_factory.make_raytrace)) return true;
      // A ray tracer whose shader set-up failed has cleared "shaders".
      if (shaders_on() && try_renderer(renderer_factory.make_shader)) return true;
    } else if (try_renderer(renderer_factory.make_shader)) {
      return true;
    }
  } else if (try_renderer(renderer_factory.make_basic)) {
    return true;
  }
  // The floor of the chain stays whatever its init says.
  active_renderer = renderer_factory.make_basic();
  renderer_factory.publish(active_renderer);
  return active_renderer->init();
}

// The renderer is deinitialised while active_renderer still points to it, then deleted and the
// pointer cleared. Clearing it makes a second call return at once, and a new create_renderer may
// follow.
void destroy_renderer() {
  if (!active_renderer) return;
  active_renderer->deinit();
  delete active_renderer;
  active_renderer = nullptr;
  // Nothing may reach the textures it owned through the published tables.
  publish_renderer_textures(nullptr);
}

// One frame of the program: the display callback runs at least once even when the window is
// minimised, so the game work inside it goes on while nothing is begun or ended on the renderer.
// The first two arguments are not used.
void render_frame(int, int, const AppCallbacks *callbacks, int no_draw) {
  // Asked once, so that begin_frame and end_frame run as a pair or not at all.
  const bool minimised = window_is_minimized() != 0;
  // Runs for a minimised frame too, ahead of the display passes, whose model counts may ask for
  // the renderer's triangles.
  render_model_fill_new_frame();
  if (!drawing_suppressed && !minimised) renderer()->begin_frame();
  update_frame_timer();
  display(callbacks, no_draw);
  if (option_value(OPTION_FRAMERATE) == 30) {
    // The game work runs twice per drawn frame at 30 fps; scene drawing skips the second.
    drawing_suppressed = 1;
    // This pass receives the same no_draw as the first. Code that must tell the two apart asks
    // render_is_suppressed, which is true only during this call.
    display(callbacks, no_draw);
    drawing_suppressed = 0;
  }
  // Leaving here also skips set_drawn_frame, so the renderer keeps the match frame of the last
  // frame that was really finished.
  if (minimised) return;
  renderer()->end_frame();
  // Read after both display passes, so at 30 fps this is the match frame as the second pass left
  // it.
  renderer()->set_drawn_frame(get_game_state()->match_frame);
}

bool render_is_suppressed() { return drawing_suppressed != 0; }

void render_init_gl() { renderer()->init_gl(); }

// ---- forwarders ----

void render_set_fov(float degrees) { renderer()->set_fov(degrees); }

namespace {
// The shapes a script reaches, and those the scene draws of what a script changed
// (lua_guest_shapes.h), counted as one of the renderer's meshes in each of its
// passes, by their draw type: everything of a box lies within half its diagonal
// of its middle, of a capsule within half its length and its radius, of a half
// sphere within its radius.
bool count_box(const float pos[3], const float rot[12], const float sides[3], int type) {
  // Sides of 2, 3 and 6 give sqrt(4 + 9 + 36) = 7 and so a half diagonal of 3.5. Since that is the
  // distance from the middle to the farthest corner, the bound holds for any rotation. The squares
  // are taken in double, which keeps large float sides from overflowing.
  const double half_diagonal = 0.5 * std::sqrt(static_cast<double>(sides[0]) * sides[0] +
                                               static_cast<double>(sides[1]) * sides[1] +
                                               static_cast<double>(sides[2]) * sides[2]);
  return render_count_shape(pos, rot, half_diagonal, type);
}
// A length of 2 and a radius of 0.5 give a reach of 1.5. The absolute values keep a negative
// length or radius from shrinking the bound.
bool count_capsule(const float pos[3], const float rot[12], float length, float radius, int type) {
  return render_count_shape(pos, rot, 0.5 * std::fabs(length) + std::fabs(radius), type);
}
}  // namespace

// The pattern of the counted shapes: the count is asked first, with the same values that will be
// drawn, and a refusal drops the shape whole. Asking after the draw, or with other values, would
// let the count and the picture drift apart.
void render_draw_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                         const float rot[12], int type, float length, float radius,
                         Texture *texture, Texture *bump, int shine) {
  if (!count_capsule(pos, rot, length, radius, type)) return;
  renderer()->draw_capsule(pos, linvel, angvel, rot, type, length, radius, texture, bump, shine);
}

void render_draw_box(const float pos[3], const float linvel[3], const float angvel[3],
                     const float rot[12], const float sides[3], int type, Texture *texture,
                     Texture *bump, int shine) {
  if (!count_box(pos, rot, sides, type)) return;
  renderer()->draw_box(pos, linvel, angvel, rot, sides, type, texture, bump, shine);
}

void render_draw_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                        const float rot[12], int type, float radius, Texture *texture,
                        Texture *bump, int shine) {
  if (!render_count_shape(pos, rot, radius, type)) return;
  renderer()->draw_sphere(pos, linvel, angvel, rot, type, radius, texture, bump, shine);
}

// The three _now forms ask for no count here and go straight to the renderer, so they are not
// interchangeable with the counted forms above.
void render_draw_capsule_now(const float pos[3], const float linvel[3], const float angvel[3],
                             const float rot[12], int type, float length, float radius,
                             Texture *texture, Texture *bump, int shine) {
  renderer()->draw_capsule_now(pos, linvel, angvel, rot, type, length, radius, texture, bump,
                               shine);
}

void render_draw_box_now(const float pos[3], const float linvel[3], const float angvel[3],
                         const float rot[12], const float sides[3], int type, Texture *texture,
                         Texture *bump, int shine) {
  renderer()->draw_box_now(pos, linvel, angvel, rot, sides, type, texture, bump, shine);
}

void render_draw_sphere_now(const float pos[3], const float linvel[3], const float angvel[3],
                            const float rot[12], int type, float radius, Texture *texture,
                            Texture *bump, int shine) {
  renderer()->draw_sphere_now(pos, linvel, angvel, rot, type, radius, texture, bump, shine);
}

// Limits a line width to what the driver supports for both aliased and smoothed lines. With ranges
// of 1 to 10 and 0.5 to 8 the common range is 1 to 8, so a width of 12 becomes 8 and one of 3
// stays. It queries OpenGL, so a context must be current; if a query writes nothing, the starting
// values of 1 make the result 1.
float render_line_width(float width) {
  // Both ranges, since a line may be drawn either way.
  GLfloat aliased[2] = {1, 1}, smooth[2] = {1, 1};
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, aliased);
  glGetFloatv(GL_SMOOTH_LINE_WIDTH_RANGE, smooth);
  // The floor is never below 1, even if the driver offers thinner lines.
  const float least = std::max({1.0f, aliased[0], smooth[0]});
  const float most = std::min(aliased[1], smooth[1]);
  // A driver that reports no sane range draws its lines a pixel wide here.
  if (!(most >= least) || !std::isfinite(most)) return 1.0f;
  // Written as a negated comparison so that a NaN width lands here along with zero and negative
  // ones; std::clamp would hand a NaN back unchanged.
  if (!(width > 0)) return least;
  return std::clamp(width, least, most);
}

void render_draw_line_3d(const float a[3], const float b[3], float width) {
  // The width is limited before counting, so the count covers the line as it will be drawn and not
  // the width that was asked for.
  const float w = render_line_width(width);
  const double from[3] = {a[0], a[1], a[2]}, to[3] = {b[0], b[1], b[2]};
  if (!render_count_line(from, to, w, RENDER_COUNT_MODELVIEW)) return;
  renderer()->draw_line_3d(a, b, w);
}

void render_draw_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                             Texture *texture, float radius, Texture *bump) {
  if (!render_count_shape(pos, rot, radius, type)) return;
  renderer()->draw_half_sphere(pos, rot, type, cap, texture, radius, bump);
}

void render_draw_ground_square(float x, float y, float z, float angle, float line_width,
                               float side) {
  renderer()->draw_ground_square(x, y, z, angle, line_width, side);
}

// Without a renderer the static box_cover answers, so a headless run can still ask for a cover;
// with one, the renderer's own method decides.
void render_shape_cover(const double lo[3], const double hi[3], ShapeCover *cover) {
  if (active_renderer) {
    active_renderer->shape_cover(lo, hi, cover);
    return;
  }
  Render::box_cover(lo, hi, cover);
}

// The same fallback as for shapes: without a renderer a shadow gets the cover of the plain box.
void render_shadow_cover(const double lo[3], const double hi[3], ShapeCover *cover) {
  if (active_renderer) {
    active_renderer->shadow_cover(lo, hi, cover);
    return;
  }
  Render::box_cover(lo, hi, cover);
}

namespace {
// One strip of slices, in the ground's plane at the point, out to the larger of the
// two radii (Render::draw_ring_strip draws the ring between them in either order).
bool count_ring(const float pos[3], int slices, float inner, float outer) {
  // Taking the larger absolute radius allows the two to come in either order or negative: inner 3
  // and outer -5 give a reach of 5. The box is that of the full circle, whatever part of it the
  // caller sweeps, and it has no height because the ring lies flat at pos[2].
  const double reach = std::max(std::fabs(inner), std::fabs(outer));
  const double lo[3] = {pos[0] - reach, pos[1] - reach, pos[2]};
  const double hi[3] = {pos[0] + reach, pos[1] + reach, pos[2]};
  // Slices have one more edge than their number and two vertices per edge: 32 slices give 2 * 33 =
  // 66 vertices, if the maximum allows 32. A negative number counts as 0 slices.
  return render_count_box(1, 2 * (std::clamp(slices, 0, DISK_MAX_SLICES) + 1), 1, lo, hi, RENDER_COUNT_MODELVIEW);
}
}  // namespace

// Differs from the textured form only in passing a null texture to the same renderer method. The
// loops do not enter the count, as the ring is one strip whatever their number.
void render_draw_disk_3d(const float pos[3], int slices, int loops, int additive, float inner,
                         float outer, float start, float sweep) {
  if (!count_ring(pos, slices, inner, outer)) return;
  renderer()->draw_disk_3d(pos, slices, loops, additive, nullptr, inner, outer, start, sweep);
}

void render_draw_disk_3d_textured(const float pos[3], int slices, int loops, int additive,
                                  Texture *texture, float inner, float outer, float start,
                                  float sweep) {
  if (!count_ring(pos, slices, inner, outer)) return;
  renderer()->draw_disk_3d(pos, slices, loops, additive, texture, inner, outer, start, sweep);
}

void render_add_floor_stain(const float pos[3], const float vel[3], const float colour[3],
                            const float random[16], float size) {
  // A minimised window gets no new stain (the blood's landing is still recorded).
  if (window_is_minimized()) return;
  renderer()->add_floor_stain(pos, vel, colour, random, size);
}

void render_get_random_values(float out[16]) { renderer()->get_random_values(out); }

void render_draw_drop_sphere(const double pos[3], const double vel[3], int drop, float radius) {
  renderer()->draw_drop_sphere(pos, vel, drop, radius);
}

void render_draw_blood_drop(const double pos[3], const double vel[3], int drop, float radius) {
  renderer()->draw_blood_drop(pos, vel, drop, radius);
}

void render_begin_sprites() { renderer()->begin_sprites(); }
void render_end_sprites() { renderer()->end_sprites(); }

void render_draw_disk(int slices, int loops, int additive, float x, float y, float inner,
                      float outer, float start, float sweep) {
  // A fan in the middle and a strip a ring, each of two vertices a slice edge, all
  // within the outer radius.
  const long long edges = std::clamp(slices, 0, DISK_MAX_SLICES) + 1;
  // For 20 slices and 3 loops, within the maxima, there are 21 edges and 3 rings, which gives 3
  // calls and 2 * 21 * 3 + 2 = 128 vertices. With 0 loops the count is still 1 call and 2
  // vertices. Edges and rings are long long so that their product is not computed in int.
  const long long rings = std::clamp(loops, 0, DISK_MAX_LOOPS);
  const double reach = std::fabs(outer);
  const double lo[3] = {x - reach, y - reach, 0};
  const double hi[3] = {x + reach, y + reach, 0};
  if (!render_count_box(std::max(1LL, rings), 2 * edges * rings + 2, 1, lo, hi, RENDER_COUNT_WINDOW)) return;
  renderer()->draw_disk(slices, loops, additive, x, y, inner, outer, start, sweep);
}

void render_draw_cylinder_shadowed(const float pos[3], const float rot[12], float length,
                                   float radius) {
  renderer()->draw_cylinder_shadowed(pos, rot, length, radius);
}

void render_flush_stains() { renderer()->flush_stains(); }
void render_capture_view() { renderer()->capture_view(); }

void render_draw_sphere_at(float x, float y, float z, float size) {
  renderer()->draw_sphere_at(x, y, z, size);
}

void render_push_transform(const float pos[3], const float rot[12]) {
  renderer()->push_transform(pos, rot);
}

void render_set_material(float r, float g, float b, float a) {
  renderer()->set_material(r, g, b, a);
}

void render_set_material_alpha(float r, float g, float b, float a) {
  renderer()->set_material_alpha(r, g, b, a);
}

void render_set_material_shiny(float r, float g, float b, float a) {
  renderer()->set_material_shiny(r, g, b, a);
}

void render_draw_triangle_at(const float pos[3], const float rot[12], const float a[3],
                             const float b[3], const float c[3], int filled) {
  renderer()->draw_triangle_at(pos, rot, a, b, c, filled);
}

void render_draw_triangle(const float a[3], const float b[3], const float c[3]) {
  // The box is built per axis from the smallest and largest coordinate, so the corners may come in
  // any order, and a triangle lying in an axis plane simply gives a box without thickness on that
  // axis.
  double lo[3], hi[3];
  for (int k = 0; k < 3; k++) {
    lo[k] = std::min({a[k], b[k], c[k]});
    hi[k] = std::max({a[k], b[k], c[k]});
  }
  if (!render_count_box(1, 3, 1, lo, hi, RENDER_COUNT_MODELVIEW)) return;
  renderer()->draw_triangle(a, b, c);
}

void render_set_clear_color(float r, float g, float b) { renderer()->set_clear_color(r, g, b); }

void render_set_clear_color_v(const float rgb[3]) {
  renderer()->set_clear_color(rgb[0], rgb[1], rgb[2]);
}

// Unlike its neighbours, this does nothing without a renderer, so it may be called before
// create_renderer or after destroy_renderer.
void render_apply_world_shader() {
  if (active_renderer) active_renderer->apply_world_shader();
}

void render_set_avatar_view(const float origin[2], const float size[2], const float target[3]) {
  renderer()->set_avatar_view(origin, size, target);
}

void render_set_avatar_view_look_at(const float origin[2], const float size[2], const float eye[3],
                                    const float target[3]) {
  renderer()->set_avatar_view_look_at(origin, size, eye, target);
}

void render_set_avatar_view_d(const double origin[2], const double size[2],
                              const double target[3]) {
  renderer()->set_avatar_view_d(origin, size, target);
}

void render_begin_avatar_projection() { renderer()->begin_avatar_projection(); }
void render_end_avatar_projection() { renderer()->end_avatar_projection(); }

void render_draw_rect_outline(float x1, float y1, float x2, float y2) {
  renderer()->draw_rect_outline(x1, y1, x2, y2);
}

void render_draw_framed_box(float x1, float y1, float x2, float y2) {
  renderer()->draw_framed_box(x1, y1, x2, y2);
}

void render_draw_quad(float x1, float y1, float x2, float y2) {
  const double lo[3] = {x1, y1, 0}, hi[3] = {x2, y2, 0};
  if (!render_count_box(1, 4, 1, lo, hi, RENDER_COUNT_WINDOW)) return;
  renderer()->draw_quad(x1, y1, x2, y2);
}

void render_draw_line(float x1, float y1, float x2, float y2, float width) {
  // As for the 3D line, the limited width serves both the count and the draw. The ends are counted
  // as window coordinates at depth 0 and not through the modelview transform.
  const float w = render_line_width(width);
  const double a[3] = {x1, y1, 0}, b[3] = {x2, y2, 0};
  if (!render_count_line(a, b, w, RENDER_COUNT_WINDOW)) return;
  renderer()->draw_line(x1, y1, x2, y2, w);
}

void render_draw_joint_indicator(const double pos[3], const double rot[12], const float axis[3],
                                 float angle, float radius) {
  renderer()->draw_joint_indicator(pos, rot, axis, angle, radius);
}

void render_set_color_rgb(float r, float g, float b) { renderer()->set_color_rgb(r, g, b); }

void render_set_color(float r, float g, float b, float a) { renderer()->set_color(r, g, b, a); }

void render_set_color_keep_alpha(float r, float g, float b) {
  renderer()->set_color_keep_alpha(r, g, b);
}

int render_project_to_screen(double out[3], float x, float y, float z) {
  return renderer()->project_to_screen(out, x, y, z);
}

void render_unproject_ray(double near_point[3], double far_point[3], float x, float y) {
  renderer()->unproject_ray(near_point, far_point, x, y);
}

void render_draw_hair_strand(const HairNode *nodes, const HairSlot *strand, int colour,
                             int fighter, int strand_index, float alpha,
                             HairHeadPosition head_pos, HairHeadRotation head_rot) {
  renderer()->draw_hair_strand(nodes, strand, colour, fighter, strand_index, alpha, head_pos,
                               head_rot);
}

// Bounds the cost of one strand as a tube that starts at the head and follows its nodes: a box
// around the path widened by the thickest radius, and a surface from the path's length. A strand
// of less than one slice costs nothing and returns an empty result. With null nodes the length
// stays 0 and the box surrounds the head point alone.
RenderDrawn render_hair_strand_ask(const HairNode *nodes, int nodes_per_strand, const HairSlot *s, const float head[3],
                                   bool finer) {
  const int m = std::min(hair_slot_slices(s), HAIR_DRAWN_SLICES_MAX);
  if (m < 1) return {};
  // The limit to nodes_per_strand keeps the loop below within this strand's own nodes, even if the
  // slot asks for more segments; a negative number becomes 0.
  const int n = std::clamp(std::min(hair_slot_segments(s), nodes_per_strand), 0, HAIR_DRAWN_NODES_MAX);
  const double rs = hair_slot_radius_start(s), re = hair_slot_radius_end(s);
  // The last node's radius overshoots radius_end by a step.
  const double last = n > 0 ? hair_node_radius(hair_slot_radius_start(s), hair_slot_radius_end(s), n - 1, n) : rs;
  // The thickest of start, end and last node is used along the whole strand, so a taper in either
  // direction stays inside the bound. Absolute values make a negative radius widen it as well.
  const double radius = std::max({std::fabs(rs), std::fabs(re), std::fabs(last)});
  double lo[3] = {head[0], head[1], head[2]}, hi[3] = {head[0], head[1], head[2]};
  double length = 0;
  // Starting from the head counts the stretch between the head and the first node as part of the
  // strand's length.
  const float *before = head;
  for (int i = 0; nodes && i < n; i++) {
    const float *p = nodes[i].position;
    for (int k = 0; k < 3; k++) {
      lo[k] = std::min(lo[k], static_cast<double>(p[k]));
      hi[k] = std::max(hi[k], static_cast<double>(p[k]));
    }
    length += std::sqrt(std::pow(p[0] - before[0], 2) + std::pow(p[1] - before[1], 2) + std::pow(p[2] - before[2], 2));
    before = p;
  }
  for (int k = 0; k < 3; k++) {
    lo[k] -= radius;
    hi[k] += radius;
  }
  // The tube's side plus a disc at both ends: a radius of 0.1 and a length of 2 give about 1.257 +
  // 0.063 = 1.32.
  const double area = 2 * M_PI * radius * length + 2 * M_PI * radius * radius;
  // Two rows of points are allowed beyond the nodes. For 10 nodes and 8 slices that is 12 rows,
  // hence 2 * 11 * 8 = 176 triangles and 2 * 12 * 9 = 216 vertices, the 9 being the slice edges.
  const long long points = n + 2;
  return render_surface_ask(lo, hi, area, 2LL * (points - 1) * m, 2LL * points * (m + 1), finer);
}

// Without a renderer the answer is false, so a strand can still be measured in a headless run.
bool render_hair_finer(int fighter, int quality) {
  return active_renderer && active_renderer->draws_finer_hair(fighter, quality);
}

void render_draw_hair(const HairNode *nodes, const HairSlot *strands, int colour, int fighter,
                      int nodes_per_strand, int strand_count, float alpha,
                      HairHeadPosition head_pos, HairHeadRotation head_rot) {
  // Drawn whole or not at all: the renderers draw a fighter's strands in one call.
  if (render_counting() && strands && hair_slot_enabled(&strands[0]) != 0) {
    // Asked once for the fighter, since the quality option and the renderer's answer apply to all
    // the strands counted below.
    const bool finer = render_hair_finer(fighter, option_value(OPTION_HAIRQUALITY));
    for (int i = 0; i < strand_count; i++) {
      if (hair_slot_enabled(&strands[i]) == 0) continue;
      // Nodes lie strand after strand, and a disabled strand still takes up its place: with 10
      // nodes per strand, strand 3 starts at node 30. The offset is widened before multiplying so
      // that it cannot overflow an int.
      const HairNode *own = nodes ? nodes + static_cast<ptrdiff_t>(i) * nodes_per_strand : nullptr;
      // The first refusal ends the function before the renderer is called, so the strands already
      // accepted are not drawn either.
      if (!render_count_take(render_hair_strand_ask(own, nodes_per_strand, &strands[i], head_pos.v, finer))) return;
    }
  }
  // The renderer takes strand_count last, in another order than this function. It and
  // nodes_per_strand are both ints, so exchanging them would compile.
  renderer()->draw_hair(nodes, strands, colour, fighter, nodes_per_strand, alpha, head_pos,
                        head_rot, strand_count);
}

void render_reset_hair_list() { renderer()->reset_hair_list(); }

void render_build_custom_mesh(int fighter, int part, ObjModelSlot *model) {
  renderer()->build_custom_mesh(fighter, part, model);
}

// Sums up a loaded model in the few numbers the bounds below need, so they need not walk its
// triangles. A null list gives an empty measure.
ModelMeasure render_model_measure(const ObjShapeList *shapes) {
  if (!shapes) return ModelMeasure{};
  // Starts at 0 and is raised before use, so the first model gets 1 and fill_for can take 0 to
  // mean no model. Measuring the same list twice gives two serials, which lets a renderer tell a
  // replaced model from the one its tree was built for. The counter has no lock, so calls must not
  // overlap between threads.
  static long long serials = 0;
  return {shapes->reach, shapes->area, shapes->triangles, ++serials};
}

namespace {

// The bound from a model's reach and area at scale.
RenderDrawn reach_ask(const ModelMeasure &m, const float pos[3], const float rot[12], const float scale[3]) {
  // The largest absolute scale bounds the stretch in every direction. A scale of (1, -2, 0.5)
  // gives 2, so a reach of 3 becomes 6 and an area of 10 becomes 40. The triangle number does not
  // depend on scale.
  const double stretch = std::max({std::fabs(scale[0]), std::fabs(scale[1]), std::fabs(scale[2])});
  return render_model_ask(pos, rot, m.reach * stretch, m.area * stretch * stretch, m.triangles, 3 * m.triangles);
}

// The renderer's triangles of fighter's part, where that bound passes the window
// (near the eye it takes every triangle over the window in each pass) and their
// tree is built from the model of that measure; else null, building true while
// that tree is built beside the frames.
const ModelFill *fill_for(int fighter, int part, const ModelMeasure &m, const RenderDrawn &ask, bool *building) {
  *building = false;
  // A model whose simple bound is no larger than the window ends here with building still false,
  // so the costlier look at its triangles is kept for the large ones. A null result therefore has
  // several meanings, and building alone tells that a tree is on its way.
  if (m.serial == 0 || !active_renderer || ask.pixels <= static_cast<long long>(render_viewport_pixels()))
    return nullptr;
  return active_renderer->model_fill(fighter, part, m.serial, building);
}

}  // namespace

RenderDrawn render_custom_mesh_ask(int fighter, int part, const ModelMeasure &m, const float pos[3],
                                   const float rot[12], const float scale[3]) {
  RenderDrawn ask = reach_ask(m, pos, rot, scale);
  // The renderer's own triangles, each cut to the window, count what they can fill.
  bool building = false;
  // The minimum means the triangles can only lower the bound, never raise it. While the tree is
  // still being built the bound from reach and area stands. active_renderer needs no test of its
  // own, as fill_for returns null without one.
  if (const ModelFill *fill = fill_for(fighter, part, m, ask, &building))
    ask.pixels = std::min(ask.pixels, render_model_fill_pixels(*fill, active_renderer->model_passes(), pos, rot, scale));
  return ask;
}

RenderDrawn render_custom_mesh_gone(const ModelMeasure &m, const float pos[3], const float rot[12],
                                    const float scale[3]) {
  // Calls and vertices remain those of the full bound; only the pixels are dropped, for a model
  // that no longer fills any.
  RenderDrawn gone = reach_ask(m, pos, rot, scale);
  gone.pixels = 0;
  return gone;
}

// Tells how much more a model costs at scale than it did at was_scale. Each figure is at least 0,
// so a model that shrinks is charged nothing and gives no credit back.
RenderDrawn render_custom_mesh_change(int fighter, int part, const ModelMeasure &m, const float pos[3],
                                      const float rot[12], const float scale[3], const float was_scale[3]) {
  const RenderDrawn now = reach_ask(m, pos, rot, scale);
  bool building = false;
  const ModelFill *fill = fill_for(fighter, part, m, now, &building);
  // With a tree, or one on its way, the pixel difference is replaced further down, so the simple
  // bound is enough for the calls and vertices here. Otherwise the former size is measured in
  // full, because its bound may pass the window even where the new one does not.
  const RenderDrawn was = fill || building ? reach_ask(m, pos, rot, was_scale)
                                           : render_custom_mesh_ask(fighter, part, m, pos, rot, was_scale);
  // Without a tree, 900 pixels now against 400 before add 500, while 300 against 400 add 0. While
  // the tree is being built, the same 900 is charged whole.
  RenderDrawn more = {std::max(0LL, now.calls - was.calls), std::max(0LL, now.vertices - was.vertices),
                      std::max(0LL, now.pixels - was.pixels)};
  // Counted over the renderer's triangles the model at scale and as it was open the
  // same boxes: a difference of two figures opened unalike would charge the whole
  // model's overcount (the one less opened) or nothing (the one it was). Until
  // their tree is built, the model at scale whole is what the change can add at
  // most: the two bounds from reach and area differ by no bound of it.
  if (fill) {
    // Capped by the bound of the whole model at its new scale, since a change cannot add more than
    // the model itself can fill.
    more.pixels = std::min(now.pixels, render_model_fill_change(*fill, active_renderer->model_passes(), pos, rot,
                                                                scale, was_scale));
  } else if (building) {
    more.pixels = now.pixels;
  }
  return more;
}

void render_draw_custom_mesh(int fighter, int part, const float pos[3], const float rot[12],
                             const float scale[3], Texture *texture, bool transparent) {
  // A model is counted as the renderer draws it: a surface of its triangles, every
  // vertex within its farthest one from the origin times the largest scale, its
  // area by the largest scale squared (obj_model.h measures them at load).
  if (render_counting() && fighter >= 0 && fighter < MAX_PLAYERS && part >= 0 && part < CUSTOMS_BODY_PARTS) {
    // The range tests just before this guard both array indexes. A fighter or part outside them,
    // or a slot with no shapes, is not counted and goes on to the renderer unchanged.
    const ObjModelSlot *slot = &players[fighter].customs.models[part];
    if (slot->shapes && !render_count_take(render_custom_mesh_ask(fighter, part, slot->measure, pos, rot, scale)))
      return;
  }
  renderer()->draw_custom_mesh(fighter, part, pos, rot, scale, texture, transparent);
}

// Counted exactly as the plain capsule is: being transparent does not alter the bound, and the
// flag only travels on to the renderer.
void render_draw_env_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                             const float rot[12], int type, float length, float radius,
                             Texture *texture, Texture *bump, bool transparent, int shine) {
  if (!count_capsule(pos, rot, length, radius, type)) return;
  renderer()->draw_env_capsule(pos, linvel, angvel, rot, type, length, radius, texture, bump,
                               transparent, shine);
}

void render_draw_env_box(const float pos[3], const float linvel[3], const float angvel[3],
                         const float rot[12], const float sides[3], int type, Texture *texture,
                         Texture *bump, bool transparent, int shine) {
  if (!count_box(pos, rot, sides, type)) return;
  renderer()->draw_env_box(pos, linvel, angvel, rot, sides, type, texture, bump, transparent,
                           shine);
}

void render_draw_env_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                            const float rot[12], int type, float radius, Texture *texture,
                            Texture *bump, bool transparent, int shine) {
  if (!render_count_shape(pos, rot, radius, type)) return;
  renderer()->draw_env_sphere(pos, linvel, angvel, rot, type, radius, texture, bump, transparent,
                              shine);
}

void render_draw_env_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                                 Texture *texture, float radius, Texture *bump, bool transparent) {
  if (!render_count_shape(pos, rot, radius, type)) return;
  renderer()->draw_env_half_sphere(pos, rot, type, cap, texture, radius, bump, transparent);
}

// ---- physics data ----

void render_draw_box_ode(const double pos[3], const double linvel[3], const double angvel[3],
                         const double rot[12], const double sides[3], int type, Texture *texture,
                         Texture *bump, int shine) {
  // The conversion comes before the count, so the counted box and the drawn one are made of the
  // same rounded floats. The other physics forms that count keep this order.
  Pose p(pos, linvel, angvel, rot);
  Floats<3> s(sides);
  if (!count_box(p.pos.v, p.rot.v, s.v, type)) return;
  renderer()->draw_box(p.pos.v, p.linvel.v, p.angvel.v, p.rot.v, s.v, type, texture, bump, shine);
}

void render_draw_capsule_ode(const double pos[3], const double linvel[3], const double angvel[3],
                             const double rot[12], int type, float length, float radius,
                             Texture *texture, Texture *bump, int shine) {
  Pose p(pos, linvel, angvel, rot);
  if (!count_capsule(p.pos.v, p.rot.v, length, radius, type)) return;
  renderer()->draw_capsule(p.pos.v, p.linvel.v, p.angvel.v, p.rot.v, type, length, radius,
                           texture, bump, shine);
}

void render_draw_sphere_ode(const double pos[3], const double linvel[3], const double angvel[3],
                            const double rot[12], int type, float radius, Texture *texture,
                            Texture *bump, int shine) {
  Pose p(pos, linvel, angvel, rot);
  if (!render_count_shape(p.pos.v, p.rot.v, radius, type)) return;
  renderer()->draw_sphere(p.pos.v, p.linvel.v, p.angvel.v, p.rot.v, type, radius, texture, bump,
                          shine);
}

void render_draw_box_now_ode(const double pos[3], const double linvel[3], const double angvel[3],
                             const double rot[12], const double sides[3], int type,
                             Texture *texture, Texture *bump, int shine) {
  Pose p(pos, linvel, angvel, rot);
  Floats<3> s(sides);
  renderer()->draw_box_now(p.pos.v, p.linvel.v, p.angvel.v, p.rot.v, s.v, type, texture, bump,
                           shine);
}

void render_draw_capsule_now_ode(const double pos[3], const double linvel[3],
                                 const double angvel[3], const double rot[12], int type,
                                 float length, float radius, Texture *texture, Texture *bump,
                                 int shine) {
  Pose p(pos, linvel, angvel, rot);
  renderer()->draw_capsule_now(p.pos.v, p.linvel.v, p.angvel.v, p.rot.v, type, length, radius,
                               texture, bump, shine);
}

void render_draw_sphere_now_ode(const double pos[3], const double linvel[3],
                                const double angvel[3], const double rot[12], int type,
                                float radius, Texture *texture, Texture *bump, int shine) {
  Pose p(pos, linvel, angvel, rot);
  renderer()->draw_sphere_now(p.pos.v, p.linvel.v, p.angvel.v, p.rot.v, type, radius, texture,
                              bump, shine);
}

void render_draw_env_box_ode(const double pos[3], const double linvel[3], const double angvel[3],
                             const double rot[12], const double sides[3], int type,
                             Texture *texture, Texture *bump, bool transparent, int shine) {
  Pose p(pos, linvel, angvel, rot);
  Floats<3> s(sides);
  if (!count_box(p.pos.v, p.rot.v, s.v, type)) return;
  renderer()->draw_env_box(p.pos.v, p.linvel.v, p.angvel.v, p.rot.v, s.v, type, texture, bump,
                           transparent, shine);
}

void render_draw_env_capsule_ode(const double pos[3], const double linvel[3],
                                 const double angvel[3], const double rot[12], int type,
                                 float length, float radius, Texture *texture, Texture *bump,
                                 bool transparent, int shine) {
  Pose p(pos, linvel, angvel, rot);
  if (!count_capsule(p.pos.v, p.rot.v, length, radius, type)) return;
  renderer()->draw_env_capsule(p.pos.v, p.linvel.v, p.angvel.v, p.rot.v, type, length, radius,
                               texture, bump, transparent, shine);
}

void render_draw_env_sphere_ode(const double pos[3], const double linvel[3],
                                const double angvel[3], const double rot[12], int type,
                                float radius, Texture *texture, Texture *bump, bool transparent,
                                int shine) {
  Pose p(pos, linvel, angvel, rot);
  if (!render_count_shape(p.pos.v, p.rot.v, radius, type)) return;
  renderer()->draw_env_sphere(p.pos.v, p.linvel.v, p.angvel.v, p.rot.v, type, radius, texture,
                              bump, transparent, shine);
}

void render_draw_half_sphere_ode(const double pos[3], const double rot[12], int type, int cap,
                                 Texture *texture, float radius, Texture *bump) {
  // A half sphere is drawn without velocities, so position and rotation are converted singly and
  // no Pose is built.
  Floats<3> p(pos);
  Floats<12> r(rot);
  if (!render_count_shape(p.v, r.v, radius, type)) return;
  renderer()->draw_half_sphere(p.v, r.v, type, cap, texture, radius, bump);
}

void render_draw_env_half_sphere_ode(const double pos[3], const double rot[12], int type, int cap,
                                     Texture *texture, float radius, Texture *bump,
                                     bool transparent) {
  Floats<3> p(pos);
  Floats<12> r(rot);
  if (!render_count_shape(p.v, r.v, radius, type)) return;
  renderer()->draw_env_half_sphere(p.v, r.v, type, cap, texture, radius, bump, transparent);
}

void render_draw_triangle_at_ode(const double pos[3], const double rot[12], const float a[3],
                                 const float b[3], const float c[3], int filled) {
  Floats<3> p(pos);
  Floats<12> r(rot);
  renderer()->draw_triangle_at(p.v, r.v, a, b, c, filled);
}

void render_draw_cylinder_shadowed_ode(const double pos[3], const double rot[12], float length,
                                       float radius) {
  Floats<3> p(pos);
  Floats<12> r(rot);
  renderer()->draw_cylinder_shadowed(p.v, r.v, length, radius);
}

void render_draw_line_3d_d(const double a[3], const double b[3]) {
  Floats<3> fa(a), fb(b);
  // The width is fixed at 1, which is also the least that render_line_width ever returns.
  renderer()->draw_line_3d(fa.v, fb.v, 1.0f);
}

void render_add_floor_stain_d(const double pos[3], const double vel[3], const float colour[3],
                              const float random[16], float size) {
  // This function calls the renderer directly and not through render_add_floor_stain, so it must
  // repeat the test for a minimised window.
  if (window_is_minimized()) return;
  Floats<3> p(pos), v(vel);
  renderer()->add_floor_stain(p.v, v.v, colour, random, size);
}

// ---- user-interface textures ----

void draw_ui_texture(int row, float x, float y) {
  // A row that is out of range or has no texture draws nothing, so the caller need not ask
  // ui_texture_loaded first. The same holds for the three functions that follow.
  if (Texture *t = ui_texture(row)) t->draw_2d(x, y, 1.0f, 1.0f);
}

void draw_ui_texture_at(int row, float x, float y) {
  if (Texture *t = ui_texture(row)) t->draw_2d_plain(x, y);
}

void draw_ui_texture_scaled(int row, float x, float y, float scale) {
  if (Texture *t = ui_texture(row)) t->draw_2d(x, y, scale, scale);
}

void draw_ui_texture_3d(int row, bool multiply, float x, float y, float z) {
  if (Texture *t = ui_texture(row)) t->draw_decal(multiply, x, y, z, 1.0f);
}

// False for a row out of range, for a row without a texture and for a texture that exists but is
// not loaded.
bool ui_texture_loaded(int row) {
  Texture *t = ui_texture(row);
  return t && t->is_loaded();
}

namespace {

// A headless run has no renderer to draw into.
void stain_random_values(float out[16]) {
  // Without a renderer the array is left as the caller passed it, so the caller must not rely on
  // it having been filled. The test has to be here because render_get_random_values asserts on a
  // null renderer.
  if (active_renderer) render_get_random_values(out);
}
void add_floor_stain(const float pos[3], const float vel[3], const float colour[3], const float random[16],
                     float radius) {
  // The renderer is tested at the time of the call; with one present, render_add_floor_stain still
  // drops the stain if the window is minimised.
  if (active_renderer) render_add_floor_stain(pos, vel, colour, random, radius);
}

}  // namespace

// Hooks rendering functions into tables that other parts of the program call through, so those
// parts need not call the renderer by name. The two stain hooks look for a renderer at each call,
// so they may be installed before create_renderer and stay in place after destroy_renderer.
// Running this again just stores the same pointers.
void install_render_listeners() {
  sim_events.new_stain_shape = stain_random_values;
  sim_events.stain_landed = add_floor_stain;
  download_checks.texture_readable = downloaded_texture_readable;
  download_checks.model_refusal = downloaded_model_refusal;
  guest_write_hooks.body_models = body_models_guest_marks;
}
