// Environment and floor drawing: see environment_draw.h.
#include "scene/environment_draw.h"

#include "options/options.h"
#include "render/draw_colour.h"
#include "render/facade.h"
#include "render/render.h"
#include "render/texture.h"
#include "scene/fighter_draw.h"
#include "scene/scene.h"
#include "sim/blood.h"
#include "sim/colour.h"
#include "sim/env_objects.h"
#include "sim/ground_impacts.h"
#include "sim/events.h"
#include "sim/rules.h"

// Draws the scene around the fighters: environment objects, their shadows and ghosts, joint and
// axis markers, blood, the dojo outline, disqualification rings and the ground picture. Opaque
// objects go through the shared solid_objects flags, so compute_solid_objects must run before the
// two solid passes and again after an object's visibility or alpha changes. The translucent and
// ghost passes test the objects directly instead. Floor markings share one height just above the
// ground.
bool solid_objects[MAX_ENV_OBJECTS];

namespace {

// The floor markings lie just above the ground so they do not fight its depth.
constexpr float kFloorZ = 0.01f;
const float kDojoCentre[3] = {1.0f, -0.1f, kFloorZ};

bool object_drawable(const EnvObject *o) { return o && o->geom && o->visible; }

}  // namespace

void compute_solid_objects() {
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    const EnvObject *o = get_env_object(i);
    // The comparison is exact: alpha 1.0 is solid, while 0.99 leaves the object to
    // draw_translucent_objects. An object is therefore not drawn by both passes.
    solid_objects[i] = object_drawable(o) && o->colour[3] == 1.0f;
  }
}

void draw_solid_objects(bool trigger_colours) {
  const WorldDef *def = get_world_def();
  Texture *e = empty_texture();
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (!solid_objects[i]) continue;
    const EnvObject *o = get_env_object(i);
    // The flag may be older than the object, so the object and its geom are checked again before
    // use.
    if (!o || !o->geom) continue;
    const TriggerDef &t = def->objects[i].trigger;
    if (trigger_colours && t.colour_shown)
      render_set_color(t.trig_color[0], t.trig_color[1], t.trig_color[2], t.trig_color[3]);
    else
      set_draw_rgba(o->colour);
    draw_env_geom(o->geom, 0, e, e, false, 0, 1.0f);
  }
}

void draw_solid_object_shadows() {
  Texture *e = empty_texture();
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (!solid_objects[i]) continue;
    const EnvObject *o = get_env_object(i);
    if (!o || !o->geom) continue;
    // Passes 1 where draw_solid_objects passes 0, and sets no colour of its own.
    draw_env_geom(o->geom, 1, e, e, false, 0, 1.0f);
  }
}

void draw_translucent_objects() {
  Texture *e = empty_texture();
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    const EnvObject *o = get_env_object(i);
    if (!object_drawable(o)) continue;
    const float a = o->colour[3];
    // Alpha 0 is skipped as invisible and 1 belongs to the solid pass. Written as a negated range,
    // the test also skips a NaN.
    if (!(a > 0.0f && a < 1.0f)) continue;
    set_draw_rgba(o->colour);
    draw_env_geom(o->geom, 0, e, e, false, 0, 1.0f);
  }
}

void draw_env_joint_marker(int joint) {
  if (joint < 0 || joint >= MAX_ENV_JOINTS) return;
  const EnvJoint *j = env_joints[joint];
  if (!j || !j->joint) return;
  dVector3 anchor, axis;
  // Both getters expect a hinge, so the joint stored in this slot must be one.
  dJointGetHingeAnchor(j->joint, anchor);
  dJointGetHingeAxis(j->joint, axis);
  render_set_color(0.4f, 1.0f, 1.0f, 0.8f);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float a[3] = {static_cast<float>(anchor[0]), static_cast<float>(anchor[1]),
                      static_cast<float>(anchor[2])};
  render_draw_sphere(a, zero, zero, identity, 0, 0.1f, empty_texture(), empty_texture(), 0);
  // ODE gives the hinge axis as a unit vector, so the line is 0.3 long. An anchor at (1, 0, 0.5)
  // with axis (0, 0, 1) ends it at (1, 0, 0.8).
  const float b[3] = {a[0] + 0.3f * static_cast<float>(axis[0]),
                      a[1] + 0.3f * static_cast<float>(axis[1]),
                      a[2] + 0.3f * static_cast<float>(axis[2])};
  render_draw_line_3d(a, b, 1.0f);
}

void draw_axes_marker() {
  const float o[3] = {1.0f, 1.0f, 1.0f};
  const struct {
    int row;
    float end[3];
  } axes[3] = {{COLOUR_RED, {2.0f, 1.0f, 1.0f}},
               {COLOUR_GREEN, {1.0f, 2.0f, 1.0f}},
               {COLOUR_BLUE, {1.0f, 1.0f, 2.0f}}};
  for (const auto &ax : axes) {
    set_draw_colour_alpha(ax.row, 0.01f);
    render_draw_line_3d(o, ax.end, 1.0f);
  }
}

void draw_ghost_objects_live(int type, float alpha_factor) {
  const WorldDef *def = get_world_def();
  for (int i = 0; i < 16; i++) {
    const EnvObject *g = get_ghost_env_object(i);
    // Ghost i is paired with definition i of the world, whose static flag excludes objects that do
    // not move.
    if (!object_drawable(g) || (def->objects[i].flag & FLAG_STATIC)) continue;
    const float rgba[4] = {g->colour[0], g->colour[1], g->colour[2], g->colour[3] * alpha_factor};
    set_draw_rgba(rgba);
    draw_env_geom(g->geom, type, empty_texture(), empty_texture(), true, 0, 1.0f);
  }
}

void draw_blood_drops() {
  render_capture_view();
  // The sprite batch opened here is closed after the loop, so the loop body may skip a drop with
  // continue but must not return.
  render_begin_sprites();
  const bool clamp = option_value(OPTION_SHADERS) != 0;
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    BloodDrop *d = get_blood_drop(i);
    if (!d || d->life == 0 || !d->geom) continue;
    const int owner = d->owner;
    // The range check protects the players array. A drop without a valid owner gets row 0, which
    // selects the default blood colour below and leaves the drop's stored colour untouched.
    const int row = (owner >= 0 && owner < MAX_PLAYERS) ? players[owner].customs.blood_colour : 0;
    if (row != 0) {
      if (clamp)
        get_colour_rgb_clamped(row, d->colour);
      else
        get_colour_rgb(row, d->colour);
      render_set_color(d->colour[0], d->colour[1], d->colour[2], 1.0f);
    } else {
      render_set_color(default_blood_colour[0], default_blood_colour[1], default_blood_colour[2],
                       1.0f);
    }
    const dReal *p = dGeomGetPosition(d->geom);
    // Lowers the drawn drop by the gap between 0.1 and its radius. A drop of radius 0.03 whose
    // geom centre is at height 0.1 is drawn at 0.03, just touching the ground.
    const double pos[3] = {p[0], p[1], p[2] - (0.1 - d->radius)};
    const double zero[3] = {0.0, 0.0, 0.0};
    // A drop without a body is drawn with zero velocity. Choosing between these two pointers
    // compiles only while dReal is double.
    const dReal *vel = d->body ? dBodyGetLinearVel(d->body) : zero;
    const double v[3] = {vel[0], vel[1], vel[2]};
    render_draw_blood_drop(pos, v, d->part, d->radius);
  }
  render_end_sprites();
}

void draw_dojo(const RuleSet *rules) {
  if (!rules) return;
  set_draw_colour_alpha(text_colour_row, 1.0f);
  // The rule counts hundredths of a world unit: 400 gives 4.0, so the round dojo is a band from
  // 3.9 to 4.0. Types other than 0 and 1 draw nothing.
  const float size = rules->dojosize * 0.01f;
  if (rules->dojotype == 0) {
    render_draw_ground_square(kDojoCentre[0], kDojoCentre[1], kDojoCentre[2], 45.0f, 1.0f, size);
  } else if (rules->dojotype == 1) {
    render_draw_disk_3d(kDojoCentre, 32, 2, 0, size - 0.1f, size, 180.0f, -360.0f);
  }
}

// Each fighter with a ground impact gets at most one ring: a fixed-size countdown ring while the
// disqualification count is running on this match frame, otherwise a ring that grows as the impact
// fades.
void draw_dq_markers(GameState *gs) {
  const RuleSet *rules = get_rules();
  const bool match_over = is_match_over() != 0;
  const double fraction = replay_frame_fraction();
  for (int k = 0; k < gs->num_players && k < MAX_PLAYERS; k++) {
    const GroundImpact *r = get_ground_impact(k);
    if (!r) continue;
    const Player *p = &players[k];
    const float ring[3] = {static_cast<float>(r->position[0]), static_cast<float>(r->position[1]),
                           kFloorZ};
    // The index is checked against RENDER_FIGHTERS because the loop bound is the player count, not
    // the size of the texture array.
    Texture *dq = (active_renderer && k < RENDER_FIGHTERS) ? active_renderer->dq_textures[k]
                                                           : nullptr;
    const bool textured = texture_ready(dq);
    const int frames = p->dq_state[2];
    if (rules->dqtimeout != 0 && frames != 0 && p->dq_state[1] == gs->match_frame) {
      // The replay fraction smooths the count between frames: 30 frames plus 0.5 against a timeout
      // of 100 gives 0.305. The test above has already ruled out a zero timeout. Only the
      // untextured ring uses this value as its alpha.
      float t = static_cast<float>((frames + fraction) / rules->dqtimeout);
      if (t > 1.0f) t = 1.0f;
      if (textured) {
        set_draw_colour_alpha(COLOUR_WHITE, 1.0f);
      } else {
        set_draw_colour_alpha(r->colour, t);
      }
      render_draw_disk_3d_textured(ring, 32, 2, 0, textured ? dq : nullptr, 0.3f, 0.4f, 180.0f,
                                   -360.0f);
      continue;
    }
    const float f = r->fade;
    if (f <= 0.0f) continue;
    // A fade still at exactly 100 counts only on the frame of the impact itself.
    if (f == 100.0f && gs->match_frame != r->frame) continue;
    const float u = f / 100.0f;
    // Cubing makes the ring fade quickly while it widens. At fade 90 the alpha is 0.729 and the
    // radii are 3 and 4; at fade 50 they are 0.125, 15 and 20.
    const float a = u * u * u;
    set_draw_colour_alpha(textured ? COLOUR_WHITE : r->colour, a);
    const float d = 100.0f - f;
    render_draw_disk_3d_textured(ring, match_over ? 64 : 32, 2, 0, textured ? dq : nullptr,
                                 0.3f * d, 0.4f * d, 180.0f, -360.0f);
  }
}

void draw_ground_texture() {
  if (!active_renderer) return;
  Texture *t = nullptr;
  // The first slot wins when its texture is ready, the second is the fallback, and with neither
  // ready nothing is drawn.
  if (texture_ready(active_renderer->ground_textures[0]))
    t = active_renderer->ground_textures[0];
  else if (texture_ready(active_renderer->ground_textures[1]))
    t = active_renderer->ground_textures[1];
  if (!t) return;
  set_draw_colour_alpha(COLOUR_WHITE, 1.0f);
  t->draw_decal(true, 2.0f, 0.0f, kFloorZ, 1.0f);
}
