// Fighter drawing: see fighter_draw.h.
#include "scene/fighter_draw.h"
#include "scene/guest_charges.h"

#include <cmath>

#include "files/replay_cache.h"
#include "options/options.h"
#include "cosmetics/bool_func.h"
#include "sim/ghost_cache.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/render.h"
#include "render/texture.h"
#include "render/draw_colour.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "scene/scene.h"
#include "scene/shouts.h"
#include "script/lua/lua_guest_shapes.h"
#include "script/script.h"
#include "sim/body_forces.h"
#include "sim/colour.h"
#include "sim/env_objects.h"
#include "sim/vecmath.h"

// Both ghost values are derived together by update_ghost_fade from the one ghost_counter, so a
// ghost's pose and its opacity belong to the same moment.
float ghost_position;
float ghost_alpha;

namespace {

// Stands in for the velocity of a geom without a body. geom_velocities hands out its address, so
// it needs static storage; the assignment also relies on dReal being double.
const double kZero[3] = {0.0, 0.0, 0.0};
const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

bool option_on(int id) { return option_value(id) != 0; }

// The stored record number, which indexes the definition and texture tables. It is not range
// checked here, so each table lookup does that itself; model_replaces uses the position in players
// instead.
int record_of(const Player *p) { return p->fighter_index; }

// The half-sphere caps of a joint extending (state 1) or contracting (state 2):
// first cap at the full radius, second at 0.8 of it.
// clang-format off
struct CapPair { int a, b; };
// Indexed by joint, then 0 for MOTOR_FWD and 1 for MOTOR_BACK. The second pair of each row is the
// first one swapped, so reversing the motor moves the large cap to the other half. The rows must
// stay in the order of the joint constants.
const CapPair kCapsByJoint[NUM_JOINTS][2] = {
  /* NECK       */ {{2, 3}, {3, 2}},
  /* SPLEX      */ {{3, 2}, {2, 3}},
  /* LUMBAR     */ {{1, 0}, {0, 1}},
  /* ABS        */ {{2, 3}, {3, 2}},
  /* R_AXILLA   */ {{3, 2}, {2, 3}},
  /* R_SHOULDER */ {{1, 0}, {0, 1}},
  /* R_ELBOW    */ {{3, 2}, {2, 3}},
  /* L_AXILLA   */ {{3, 2}, {2, 3}},
  /* L_SHOULDER */ {{1, 0}, {0, 1}},
  /* L_ELBOW    */ {{3, 2}, {2, 3}},
  /* R_WRIST    */ {{3, 2}, {2, 3}},
  /* L_WRIST    */ {{3, 2}, {2, 3}},
  /* R_GLUTE    */ {{1, 0}, {0, 1}},
  /* L_GLUTE    */ {{1, 0}, {0, 1}},
  /* R_HIP      */ {{2, 3}, {3, 2}},
  /* L_HIP      */ {{2, 3}, {3, 2}},
  /* R_KNEE     */ {{2, 3}, {3, 2}},
  /* L_KNEE     */ {{2, 3}, {3, 2}},
  /* R_ANCHOR   */ {{2, 3}, {3, 2}},
  /* L_ANCHOR   */ {{2, 3}, {3, 2}},
};
// clang-format on

void set_colour_rgba(const float rgb[3], float a) { render_set_color(rgb[0], rgb[1], rgb[2], a); }

void row_rgb(int row, float out[3]) { get_colour_rgb(colour_row_or_zero(row), out); }

// rgb = target x w + rgb x (1 - w); w above 1 gives the target.
void mix_toward(const float target[3], float rgb[3], float w) {
  // Blended into a separate array because rgb is also an input; the result does not depend on
  // rgb_blend coping with overlapping arguments.
  float out[3];
  rgb_blend(target, rgb, out, w);
  for (int i = 0; i < 3; i++) rgb[i] = out[i];
}

// Points into the world definition, so nothing is copied. Null when the record is out of range or
// has no body table; part is not checked and must be a valid body index.
const TriggerDef *body_trigger(const Player *p, int part) {
  const WorldDef *def = get_world_def();
  const int r = record_of(p);
  if (r < 0 || r >= MAX_PLAYERS || !def->bodies[r]) return nullptr;
  return &def->bodies[r][part].trigger;
}

// The joint counterpart of body_trigger, with the same null cases and the same unchecked index.
const TriggerDef *joint_trigger(const Player *p, int joint) {
  const WorldDef *def = get_world_def();
  const int r = record_of(p);
  if (r < 0 || r >= MAX_PLAYERS || !def->joints[r]) return nullptr;
  return &def->joints[r][joint].trigger;
}

// Accepts the null that the two lookups above return, so callers need no test of their own.
bool trigger_shown(const TriggerDef *t) { return t && t->colour_shown; }

// The pointers returned lead into ODE's own body data or to kZero, so they are for immediate use
// and are not to be kept across a simulation step.
void geom_velocities(dGeomID geom, const dReal **lin, const dReal **ang) {
  *lin = kZero;
  *ang = kZero;
  // A geom without a body is legal in ODE and does not move, hence the zero defaults set first.
  dBodyID body = dGeomGetBody(geom);
  if (body) {
    *lin = dBodyGetLinearVel(body);
    *ang = dBodyGetAngularVel(body);
  }
}

// The mark of the definition a geom was built from (options/guest_writes.h): an
// environment object's, or a fighter record's body or joint (a ghost record shares
// its fighter's tables). GUEST_MARK_NONE for anything else.
GuestMark definition_mark(dGeomID geom) {
  // The geom's user data is taken to be a GeomInfo; a geom that carries none has no definition to
  // look up.
  const GeomInfo *info = geom ? static_cast<const GeomInfo *>(dGeomGetData(geom)) : nullptr;
  if (!info) return GUEST_MARK_NONE;
  const WorldDef *def = get_world_def();
  // Tested once for both fighter tables below. Each table is also tested for null, since a record
  // in range may have none.
  const bool fighter = info->fighter >= 0 && info->fighter < MAX_PLAYERS;
  if (info->kind == GEOM_ENV_OBJECT && info->index >= 0 && info->index < MAX_ENV_OBJECTS)
    return def->objects[info->index].guest_mark;
  if (info->kind == GEOM_BODY && fighter && def->bodies[info->fighter] && info->index >= 0 &&
      info->index < NUM_BODIES)
    return def->bodies[info->fighter][info->index].guest_mark;
  // A joint geom is looked up by info->joint, whereas bodies and objects use info->index.
  if (info->kind == GEOM_JOINT && fighter && def->joints[info->fighter] && info->joint >= 0 &&
      info->joint < NUM_JOINTS)
    return def->joints[info->fighter][info->joint].guest_mark;
  return GUEST_MARK_NONE;
}

// Around every drawing of a geom: what a script changed of it is drawn at the
// scripts' expense (lua_guest_shapes.h).
class GuestShapeScope {
 public:
  // With no live mark the members keep their defaults: the geom is drawn and the destructor has
  // nothing to close. With one, the Lua host decides through its return value whether the shape is
  // drawn.
  explicit GuestShapeScope(dGeomID geom) {
    const GuestMark mark = definition_mark(geom);
    if (!guest_mark_live(mark)) return;
    counted_ = true;
    drawn_ = lua_guest_shape_begin(get_lua_host(), mark);
  }
  // Closes the bracket only if begin was called and agreed to the drawing. A refused shape has no
  // matching end.
  ~GuestShapeScope() {
    if (counted_ && drawn_) lua_guest_shape_end(get_lua_host());
  }
  // A copy would run the destructor a second time and call end twice for one begin, so copying is
  // ruled out.
  GuestShapeScope(const GuestShapeScope &) = delete;
  GuestShapeScope &operator=(const GuestShapeScope &) = delete;
  bool drawn() const { return drawn_; }

 private:
  // The defaults describe an unmarked geom: not counted, but drawn.
  bool counted_ = false;
  bool drawn_ = true;
};

// One geom by class through either the fighter slots or the environment slots.
void draw_geom_scaled(dGeomID geom, int type, Texture *texture, Texture *bump, int shine,
                      float scale, bool env, bool transparent) {
  // Callers pass geoms straight from the fighter tables, where an entry may be null.
  if (!geom) return;
  // Must be a named local: it has to stay alive until the render call below has returned, on every
  // path out of the function.
  const GuestShapeScope guest(geom);
  if (!guest.drawn()) return;
  const dReal *lin, *ang;
  geom_velocities(geom, &lin, &ang);
  const int cls = dGeomGetClass(geom);
  const dReal *pos = dGeomGetPosition(geom);
  const dReal *rot = dGeomGetRotation(geom);
  if (cls == dSphereClass) {
    // The scale is applied to the dimensions, not to the pose, so a scaled geom grows or shrinks
    // about its own centre.
    const float r = static_cast<float>(dGeomSphereGetRadius(geom)) * scale;
    if (env)
      render_draw_env_sphere_ode(pos, lin, ang, rot, type, r, texture, bump, transparent, shine);
    else
      render_draw_sphere_ode(pos, lin, ang, rot, type, r, texture, bump, shine);
  } else if (cls == dBoxClass) {
    // ODE fills a dVector3, which has a fourth padding element; the renderer gets three scaled
    // sides.
    dVector3 sides;
    dGeomBoxGetLengths(geom, sides);
    const double s[3] = {sides[0] * scale, sides[1] * scale, sides[2] * scale};
    if (env)
      render_draw_env_box_ode(pos, lin, ang, rot, s, type, texture, bump, transparent, shine);
    else
      render_draw_box_ode(pos, lin, ang, rot, s, type, texture, bump, shine);
  } else if (cls == dCapsuleClass) {
    // Radius and length are both scaled, which keeps the capsule's proportions.
    dReal radius, length;
    dGeomCapsuleGetParams(geom, &radius, &length);
    const float l = static_cast<float>(length) * scale;
    const float r = static_cast<float>(radius) * scale;
    if (env)
      render_draw_env_capsule_ode(pos, lin, ang, rot, type, l, r, texture, bump, transparent,
                                  shine);
    else
      render_draw_capsule_ode(pos, lin, ang, rot, type, l, r, texture, bump, shine);
  } else if (cls == dGeomTransformClass) {
    // A geom transform is drawn as the geom it holds, at that geom's resulting pose but with the
    // velocities of the outer geom's body. Anything but a sphere inside is skipped.
    dVector3 p;
    dMatrix3 m;
    dGeomID inner = transformed_geom_pose(geom, p, m);
    if (!inner || dGeomGetClass(inner) != dSphereClass) return;
    const float r = static_cast<float>(dGeomSphereGetRadius(inner)) * scale;
    if (env)
      render_draw_env_sphere_ode(p, lin, ang, m, type, r, texture, bump, transparent, shine);
    else
      render_draw_sphere_ode(p, lin, ang, m, type, r, texture, bump, shine);
  }
}

// The radius of the sphere a joint geom (a geom transform) holds; 0 for anything else.
float joint_sphere_radius(dGeomID geom) {
  // A bare sphere geom also answers with its radius. A missing geom or a transform holding another
  // shape gives 0.
  if (!geom) return 0.0f;
  if (dGeomGetClass(geom) == dSphereClass) return static_cast<float>(dGeomSphereGetRadius(geom));
  if (dGeomGetClass(geom) != dGeomTransformClass) return 0.0f;
  dVector3 p;
  dMatrix3 m;
  dGeomID inner = transformed_geom_pose(geom, p, m);
  if (!inner || dGeomGetClass(inner) != dSphereClass) return 0.0f;
  return static_cast<float>(dGeomSphereGetRadius(inner));
}

// Reports the height (z) and the squared speed of a part, which saves a square root: a velocity of
// (3, 4, 0) is passed as 25, not 5. Whoever compares against these peaks must square too.
void track_peaks(const Player *p, int part) {
  dBodyID body = p->body[part];
  if (!body) return;
  const dReal *pos = dBodyGetPosition(body);
  const dReal *vel = dBodyGetLinearVel(body);
  peak_trackers_update(record_of(p), part, pos[2],
                       vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
}

// A part whose model is still being read from its folder draws as without one.
bool model_replaces(const Player *p, int part) {
  // The renderer is asked by position in players, so p must point into that array; a pointer to a
  // copy would give a meaningless index.
  return option_on(OPTION_OBJ) && p->customs.models[part].partless &&
         !render_custom_object_pending(static_cast<int>(p - players), part);
}

// The animated head: the highest loaded frame not above int(0.1 x frame) mod 8.
Texture *head_texture(const Player *p, const GameState *gs) {
  // Falls back to the ordinary head texture whenever animation is off, there is no renderer, the
  // record has no texture set, or frame 0 is not loaded.
  const int r = record_of(p);
  Texture *tex = fighter_body_texture(r, BODY_HEAD);
  if (!option_on(OPTION_ANIMATEDHEAD) || !active_renderer || r < 0 || r >= RENDER_FIGHTERS)
    return tex;
  Texture *const *frames = active_renderer->head_frames[r];
  // Frame 0 must be ready because the downward search below stops there without testing it.
  if (!texture_ready(frames[0])) return tex;
  // Each picture lasts ten match frames: frame 57 gives 5, and frame 85 gives 8, which wraps to 0.
  // If 5 is not loaded, the search tries 4, then 3, and so on.
  int k = static_cast<int>(0.1 * gs->match_frame) % HEAD_FRAMES;
  // The remainder of a negative number is negative in C++, which would index before the array.
  if (k < 0) k = 0;
  while (k > 0 && !texture_ready(frames[k])) k--;
  return frames[k];
}

// Turns a missing texture into the shared empty one, so the render calls get the table's entry in
// place of a null from the lookups.
Texture *or_empty(Texture *t) { return t ? t : empty_texture(); }

// Callers come here with state 1 or 2. State 1 takes the fighter's blood colour, or red if none is
// set; state 2 takes the fracture colour.
void joint_colour_by_break(const Player *p, int state, float alpha) {
  if (state == 1)
    set_draw_colour_or_alpha(p->customs.blood_colour, COLOUR_RED, alpha);
  else
    set_draw_colour_alpha(COLOUR_FRACTURE, alpha);
}

}  // namespace

// ---- textures ----

Texture *empty_texture() { return ui_texture_table[UI_TEXTURE_EMPTY].texture; }

// Null counts as not ready, so the result of the lookups below can be passed in unchecked.
bool texture_ready(const Texture *texture) { return texture && texture->is_loaded(); }

// Guards the renderer's per-record arrays; without an active renderer no record has textures.
static bool has_texture_set(int record) {
  return active_renderer && record >= 0 && record < RENDER_FIGHTERS;
}

// Null means no such slot. A texture that is returned may still be unloaded, so test it with
// texture_ready before choosing the textured type. The three lookups below work alike.
Texture *fighter_body_texture(int record, int part) {
  if (!has_texture_set(record) || part < 0 || part >= NUM_BODIES) return nullptr;
  return active_renderer->body_textures[record][part];
}
Texture *fighter_body_bump(int record, int part) {
  if (!has_texture_set(record) || part < 0 || part >= NUM_BODIES) return nullptr;
  return active_renderer->body_bump_textures[record][part];
}
Texture *fighter_joint_texture(int record, int joint) {
  if (!has_texture_set(record) || joint < 0 || joint >= NUM_JOINTS) return nullptr;
  return active_renderer->joint_textures[record][joint];
}
Texture *fighter_joint_bump(int record, int joint) {
  if (!has_texture_set(record) || joint < 0 || joint >= NUM_JOINTS) return nullptr;
  return active_renderer->joint_bump_textures[record][joint];
}

// ---- geoms ----

void draw_textured_geom(dGeomID geom, int type, Texture *texture, Texture *bump, int shine) {
  draw_geom_scaled(geom, type, texture, bump, shine, 1.0f, false, false);
}

void draw_scaled_geom(dGeomID geom, int type, Texture *texture, Texture *bump, int shine,
                      float scale) {
  draw_geom_scaled(geom, type, texture, bump, shine, scale, false, false);
}

// Draws in whatever colour is current, since type 0 with empty textures brings none of its own.
void draw_scaled_geom_plain(dGeomID geom, float scale) {
  draw_scaled_geom(geom, 0, empty_texture(), empty_texture(), 0, scale);
}

void draw_env_geom(dGeomID geom, int type, Texture *texture, Texture *bump, bool transparent,
                   int shine, float scale) {
  draw_geom_scaled(geom, type, texture, bump, shine, scale, true, transparent);
}

// Draws the shape of a geom at a pose given by the caller instead of the one ODE holds, with zero
// velocities and in the current colour. This is how stored ghost poses reuse the live geoms.
static void draw_geom_pose(dGeomID geom, const float position[3], const float rotation[12],
                           const float *box_sides, bool transforms) {
  if (!geom) return;
  const GuestShapeScope guest(geom);
  if (!guest.drawn()) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  Texture *e = empty_texture();
  const int cls = dGeomGetClass(geom);
  if (cls == dSphereClass) {
    render_draw_sphere(position, zero, zero, rotation, 0,
                       static_cast<float>(dGeomSphereGetRadius(geom)), e, e, 0);
  } else if (cls == dBoxClass) {
    float sides[3];
    // Given sides replace the geom's own for a box only; spheres and capsules keep their live
    // dimensions.
    if (box_sides) {
      for (int i = 0; i < 3; i++) sides[i] = box_sides[i];
    } else {
      dVector3 s;
      dGeomBoxGetLengths(geom, s);
      for (int i = 0; i < 3; i++) sides[i] = static_cast<float>(s[i]);
    }
    render_draw_box(position, zero, zero, rotation, sides, 0, e, e, 0);
  } else if (cls == dCapsuleClass) {
    dReal radius, length;
    dGeomCapsuleGetParams(geom, &radius, &length);
    render_draw_capsule(position, zero, zero, rotation, 0, static_cast<float>(length),
                        static_cast<float>(radius), e, e, 0);
  } else if (cls == dGeomTransformClass && transforms) {
    // transformed_geom_pose_at works in dReal, so the float pose is widened first and the held
    // sphere is then placed relative to it.
    dReal pos[3], rot[12];
    for (int i = 0; i < 3; i++) pos[i] = position[i];
    for (int i = 0; i < 12; i++) rot[i] = rotation[i];
    dVector3 p;
    dMatrix3 m;
    dGeomID inner = transformed_geom_pose_at(geom, pos, rot, p, m);
    if (!inner || dGeomGetClass(inner) != dSphereClass) return;
    const double lin[3] = {0, 0, 0};
    render_draw_sphere_ode(p, lin, lin, m, 0, static_cast<float>(dGeomSphereGetRadius(inner)), e,
                           e, 0);
  }
}

// For joints and objects: dimensions come from the geom, and geom transforms are followed.
void draw_geom_at(dGeomID geom, const float position[3], const float rotation[12]) {
  draw_geom_pose(geom, position, rotation, nullptr, true);
}

// For body parts: a box takes the stored sides, and a geom transform draws nothing.
void draw_body_geom(dGeomID geom, const float position[3], const float rotation[12],
                    const float sides[3]) {
  draw_geom_pose(geom, position, rotation, sides, false);
}

// ---- visibility ----

bool is_record_visible(const Player *p) {
  // A ghost record counts as visible whatever the two options say.
  const int r = record_of(p);
  return ((option_on(OPTION_ZIZ) || r == 0) && (option_on(OPTION_KELM) || r != 0)) ||
         p->is_ghost;
}

bool is_record_hidden(const Player *p) { return !is_record_visible(p); }

// Callers use this to leave out the head and the neck joint of the fighter whose head the camera
// follows. Records from 2 upward are not affected.
bool head_camera_hides(const Player *p) {
  const int mode = camera_mode();
  const int r = record_of(p);
  return (mode == CAMERA_MODE_KELM && r == 0) || (mode == CAMERA_MODE_ZIZ && r == 1);
}

// ---- bodies ----

static int body_colour_row(const Player *p, int part) {
  // Ordinary parts return their customised row as it is, 0 included. The four chest pieces take
  // COLOUR_NONE when a loaded texture is in use, and otherwise replace an unset row with the
  // fighter's own colour.
  const int c = p->customs.BODCOL[part];
  const bool chest_piece = part == BODY_BREAST || part == BODY_CHEST || part == BODY_R_PECS ||
                           part == BODY_L_PECS;
  if (!chest_piece) return c;
  if (option_on(OPTION_BODYTEXTURES) &&
      texture_ready(fighter_body_texture(record_of(p), part)))
    return COLOUR_NONE;
  return c != 0 ? c : p->colour_index;
}

void draw_body_colour_rgb(const Player *p, int part, float rgb[3]) {
  row_rgb(body_colour_row(p, part), rgb);
}

// Leaves the colour set in the renderer for the geom drawn next, so it must be called before each
// part. The base colour is kept apart from the bruised one because the trigger mix needs it
// unbruised.
void set_body_colour(const Player *p, int part, float alpha) {
  float base[3];
  draw_body_colour_rgb(p, part, base);
  float rgb[3] = {base[0], base[1], base[2]};
  const float b = p->bruise[part];
  // Bruises fade by multiplication and so approach 0 without reaching it; the threshold skips the
  // ones too faint to see.
  if (option_on(OPTION_BRUISE) && b > 0.001f) {
    float impact[3] = {1.0f, 0.0f, 0.0f};
    if (p->customs.bruise_colour != 0) row_rgb(p->customs.bruise_colour, impact);
    mix_toward(impact, rgb, b);
  }
  set_colour_rgba(rgb, alpha);
  const TriggerDef *t = body_trigger(p, part);
  // A shown trigger replaces the colour just set, bruise included, and brings its own alpha. With
  // a base channel of 0.5 and a trigger channel of 1, the result is 0.7 + 0.15 = 0.85.
  if (trigger_shown(t)) {
    render_set_color(0.7f * t->trig_color[0] + 0.3f * base[0],
                     0.7f * t->trig_color[1] + 0.3f * base[1],
                     0.7f * t->trig_color[2] + 0.3f * base[2], t->trig_color[3]);
  }
}

// A nonzero alt_type makes this a plain pass: every part untextured in that type, with neither
// peak tracking nor model replacement.
static void draw_bodies(GameState *gs, Player *p, int alt_type, float alpha) {
  const int r = record_of(p);
  const bool hide_head = head_camera_hides(p);
  for (int i = 0; i < NUM_BODIES; i++) {
    set_body_colour(p, i, alpha);
    if (i == BODY_HEAD && hide_head) continue;
    if (alt_type != 0) {
      draw_textured_geom(p->geom[i], alt_type, empty_texture(), empty_texture(), 0);
      continue;
    }
    // Done before the model test, so a part whose model replaces it still feeds its peaks.
    track_peaks(p, i);
    if (model_replaces(p, i)) continue;
    Texture *bump = or_empty(fighter_body_bump(r, i));
    if (i == BODY_HEAD) {
      // The head is always given the textured type: its texture carries the face.
      draw_textured_geom(p->geom[i], 2, or_empty(head_texture(p, gs)), bump, 0);
      continue;
    }
    Texture *tex = fighter_body_texture(r, i);
    // Type 2 is the textured one. A bump map alone is enough to select it, in which case the empty
    // texture fills the colour slot.
    int type = 0;
    if (option_on(OPTION_BODYTEXTURES) &&
        (texture_ready(tex) ||
         (option_on(OPTION_BUMPMAPPING) && texture_ready(fighter_body_bump(r, i)))))
      type = 2;
    draw_textured_geom(p->geom[i], type, or_empty(tex), bump, 0);
  }
}

void draw_fighter_bodies(GameState *gs, Player *p, float alpha) { draw_bodies(gs, p, 0, alpha); }

void draw_fighter_bodies_alt(GameState *gs, Player *p, int type, float alpha) {
  draw_bodies(gs, p, type, alpha);
}

// ---- joints ----

void draw_fighter_joints_plain(GameState *gs, Player *p, int type, float alpha) {
  const int r = record_of(p);
  const bool hide_neck = head_camera_hides(p);
  for (int i = 0; i < NUM_JOINTS; i++) {
    if (i == JOINT_NECK && hide_neck) continue;
    // Joints in state 1 or 2 show the break colour alone; impact and trigger tints do not apply to
    // them.
    const int state = p->joint_state[i].break_state;
    if (state == 1 || state == 2) {
      joint_colour_by_break(p, state, alpha);
    } else {
      const int c = colour_or(p->customs.REPCOL[i], COLOUR_WHITE);
      float rgb[3];
      row_rgb(c, rgb);
      // Here an impact outranks the trigger: the trigger colour appears once the damage has faded
      // to 0.001 or less.
      const float b = p->joint_damage[i];
      const TriggerDef *t = joint_trigger(p, i);
      if (option_on(OPTION_BRUISE) && b > 0.001f) {
        // An unset impact colour tints joints toward white, not red as on bodies.
        float impact[3] = {1.0f, 1.0f, 1.0f};
        if (p->customs.bruise_colour != 0) row_rgb(p->customs.bruise_colour, impact);
        mix_toward(impact, rgb, b);
        set_colour_rgba(rgb, alpha);
      } else if (trigger_shown(t)) {
        render_set_color(0.7f * t->trig_color[0] + 0.3f * rgb[0],
                         0.7f * t->trig_color[1] + 0.3f * rgb[1],
                         0.7f * t->trig_color[2] + 0.3f * rgb[2], t->trig_color[3]);
      } else {
        set_colour_rgba(rgb, alpha);
      }
    }
    Texture *tex = fighter_joint_texture(r, i);
    Texture *bump = fighter_joint_bump(r, i);
    if (option_on(OPTION_BODYTEXTURES) && (texture_ready(tex) || texture_ready(bump)))
      draw_textured_geom(p->joint_geom[i], 2, or_empty(tex), or_empty(bump), 0);
    else
      draw_textured_geom(p->joint_geom[i], type, empty_texture(), empty_texture(), 0);
    // Fades the impact by 5% per call, not per unit of time: from 1.0 it is about 0.6 after ten
    // calls. Drawing therefore changes the player, and a paused game keeps its tints.
    if (gs->game_paused == GAME_RUNNING) p->joint_damage[i] *= 0.95f;
  }
}

void draw_fighter_joints(GameState *gs, Player *p, int fighter, int type, float alpha) {
  const int r = record_of(p);
  const LocalState *ls = get_local_state();
  const bool hide_neck = head_camera_hides(p);
  const float white[3] = {1.0f, 1.0f, 1.0f};
  for (int i = 0; i < NUM_JOINTS; i++) {
    if (i == JOINT_NECK && hide_neck) continue;
    Texture *tex = fighter_joint_texture(r, i);
    Texture *bump = fighter_joint_bump(r, i);
    // The caller's type holds unless a loaded texture or bump map, with its option on, calls for
    // the textured type.
    int t = type;
    if ((option_on(OPTION_BODYTEXTURES) && texture_ready(tex)) ||
        (option_on(OPTION_BUMPMAPPING) && texture_ready(bump)))
      t = 2;
    Texture *tex_e = or_empty(tex);
    Texture *bump_e = or_empty(bump);

    const int state = p->joint_state[i].break_state;
    // A broken joint is drawn from its geom, because the hinge used for the other joints below is
    // no longer the guide to its place.
    if (state == 1 || state == 2) {
      joint_colour_by_break(p, state, alpha);
      draw_textured_geom(p->joint_geom[i], t, tex_e, bump_e, 0);
      continue;
    }

    // The hinge supplies the centre and the body the rotation, so a joint lacking either is
    // skipped before ODE is asked about it.
    const int body = joint_to_body(i);
    if (body < 0 || !p->joint[i] || !p->body[body]) continue;
    dVector3 centre;
    dJointGetHingeAnchor(p->joint[i], centre);
    const dReal *rot = dBodyGetRotation(p->body[body]);
    const dReal *lin = dBodyGetLinearVel(p->body[body]);
    const dReal *ang = dBodyGetAngularVel(p->body[body]);
    float radius = joint_sphere_radius(p->joint_geom[i]);
    // Motor state is read by the fighter argument, while colours, textures and geometry come from
    // p.
    const int s = read_joint_state(fighter, i);
    // Shrunk before the wave is added, so the wave's 0.2 share is taken from the reduced radius:
    // 1.0 becomes 0.9 and the wave is given 0.18.
    if (s == MOTOR_RELAX) radius *= 0.9f;
    // The change stamp is taken from the local frame clock (the joint setter's clock).
    const int changed = p->joint_move_time[i];
    // The pulse runs for the first 1000 ticks after a change. frame_tick and the stamp must come
    // from the same clock for the difference to mean anything.
    if (gs->rt_ghost && ls->frame_tick - changed < 1000)
      radius += damped_wave_curve(changed, 10.0f, 0.2f * radius);

    // f is the colour of the active side and rl that of the relaxed side. Both are prepared, and
    // get the same tints, because a moving joint shows the two at once.
    float f[3], rl[3];
    row_rgb(colour_or(p->customs.FORCOL[i], COLOUR_HOLD), f);
    row_rgb(colour_or(p->customs.RELCOL[i], COLOUR_RELAX), rl);

    if (i == ls->selected_joint && r == ls->selected_player) {
      // A textured joint under shaders is marked through the renderer's highlight colour, leaving
      // f and rl unmixed.
      if (option_on(OPTION_SHADERS) && t == 2 && texture_ready(tex)) {
        if (active_renderer) active_renderer->set_highlight_color(4.0f, 4.0f, 4.0f);
      } else {
        // Plain joints are whitened more than textured ones: a channel of 0.2 becomes 0.7 + 0.06 =
        // 0.76 when plain, and 0.6 when textured.
        const float w = t == 2 ? 0.5f : 0.7f;
        mix_toward(white, f, w);
        mix_toward(white, rl, w);
      }
    } else {
      const TriggerDef *trig = joint_trigger(p, i);
      if (trigger_shown(trig)) {
        mix_toward(trig->trig_color, f, 0.3f);
        mix_toward(trig->trig_color, rl, 0.3f);
      } else if (active_renderer) {
        active_renderer->set_highlight_color(1.0f, 1.0f, 1.0f);
      }
    }

    // Mixed in last, so a strong impact covers the selection and trigger tints.
    const float b = p->joint_damage[i];
    if (option_on(OPTION_BRUISE) && b > 0.001f) {
      float impact[3] = {1.0f, 1.0f, 1.0f};
      if (p->customs.bruise_colour != 0) row_rgb(p->customs.bruise_colour, impact);
      mix_toward(impact, f, b);
      mix_toward(impact, rl, b);
    }
    // Unlike in draw_fighter_joints_plain, the fade also requires ghost_mode 0. It comes before
    // the script check, so a joint whose drawing is refused still fades.
    if (gs->game_paused == GAME_RUNNING && gs->ghost_mode == 0) p->joint_damage[i] *= 0.95f;

    // Needed here because the calls below go straight to the renderer. Broken joints went through
    // draw_textured_geom, which opens its own scope, so they are not counted twice.
    const GuestShapeScope guest(p->joint_geom[i]);
    if (!guest.drawn()) continue;
    // The neck moving forward draws cap 2 at full radius in f and cap 3 at 0.8 of it in rl; moving
    // back, cap 3 is the large one.
    if (s == MOTOR_FWD || s == MOTOR_BACK) {
      const CapPair caps = kCapsByJoint[i][s == MOTOR_FWD ? 0 : 1];
      set_colour_rgba(f, alpha);
      render_draw_half_sphere_ode(centre, rot, t, caps.a, tex_e, radius, bump_e);
      set_colour_rgba(rl, alpha);
      render_draw_half_sphere_ode(centre, rot, t, caps.b, tex_e, 0.8f * radius, bump_e);
    } else if (s == MOTOR_RELAX) {
      set_colour_rgba(rl, alpha);
      render_draw_sphere_ode(centre, lin, ang, rot, t, radius, tex_e, bump_e, 0);
    } else {
      set_colour_rgba(f, alpha);
      render_draw_sphere_ode(centre, lin, ang, rot, t, radius, tex_e, bump_e, 0);
    }
  }
}

// ---- shadows and grips ----

void draw_shadow_casters(GameState *, int count) {
  set_draw_colour_alpha(text_colour_row, 1.0f);
  Texture *e = empty_texture();
  // Bounded by MAX_PLAYERS as well as by count, which protects the players array from a larger
  // count.
  for (int k = 0; k < count && k < MAX_PLAYERS; k++) {
    Player *p = &players[k];
    if (!is_record_visible(p)) continue;
    const bool hide_head = head_camera_hides(p);
    for (int i = 0; i < NUM_BODIES; i++) {
      set_body_colour(p, i, 1.0f);
      if (i == BODY_HEAD && hide_head) continue;
      // A part replaced by its model casts no shadow from here.
      if (model_replaces(p, i)) continue;
      draw_textured_geom(p->geom[i], 1, e, e, 0);
    }
    // The joints of a fighter share one colour, set once after the bodies have changed it.
    set_draw_colour_or_alpha(p->customs.ghost_colour, COLOUR_BLACK, 1.0f);
    for (int i = 0; i < NUM_JOINTS; i++) {
      if (i == JOINT_NECK && hide_head) continue;
      draw_textured_geom(p->joint_geom[i], 1, e, e, 0);
    }
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    EnvObject *o = get_env_object(i);
    // Translucent objects cast too; full transparency rules one out. Written as a negated
    // comparison, the test also rejects an alpha that is not a number.
    if (!o || !o->geom || !o->visible || !(o->colour[3] > 0.0f)) continue;
    draw_textured_geom(o->geom, 1, e, e, 0);
  }
}

// The grip colour of a customisation is the fighter's marker colour (fourth HUD
// colour); 0 gives pale green. Both at half alpha.
static void set_grip_colour(const Player *p) {
  const int c = p->customs.hud_colour[3];
  if (c == 0) {
    render_set_color(0.5f, 1.0f, 0.5f, 0.5f);
  } else {
    set_draw_colour_alpha(c, 0.5f);
  }
}

// Takes doubles so that live anchors and cached ones can share it; the renderer works in float.
static void draw_grip_sphere(const double anchor[3]) {
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  const float pos[3] = {static_cast<float>(anchor[0]), static_cast<float>(anchor[1]),
                        static_cast<float>(anchor[2])};
  render_draw_sphere(pos, zero, zero, kIdentity, 0, 0.1f, empty_texture(), empty_texture(), 0);
}

void draw_grip_markers(GameState *gs) {
  for (int k = 0; k < gs->num_players && k < MAX_PLAYERS; k++) {
    Player *p = &players[k];
    set_grip_colour(p);
    for (int hand : {BODY_R_HAND, BODY_L_HAND}) {
      // grab_joint is indexed by body part, and a null entry means that the hand holds nothing.
      dJointID j = p->grab_joint[hand];
      if (!j) continue;
      dVector3 anchor;
      // ODE has a separate anchor getter for each joint type, and calling the wrong one is an
      // error. A grip of another type gets no marker.
      if (dJointGetType(j) == dJointTypeHinge)
        dJointGetHingeAnchor(j, anchor);
      else if (dJointGetType(j) == dJointTypeBall)
        dJointGetBallAnchor(j, anchor);
      else
        continue;
      const double a[3] = {anchor[0], anchor[1], anchor[2]};
      draw_grip_sphere(a);
    }
  }
}

void draw_cached_grip_markers(int frame) {
  // A frame the cache does not hold (none allocated, outside it, not yet stored)
  // has no markers.
  const ReplayCacheFrame *f = replay_cache_frame(frame);
  if (!f || !f->used) return;
  for (int k = 0; k < 2; k++) {
    for (int h = 0; h < 2; h++) {
      const CachedGrip &g = f->grips[k][h];
      if (!g.gripping) continue;
      // The cache supplies the anchor, but the colour comes from the fighter's present
      // customisation.
      set_grip_colour(&players[k]);
      draw_grip_sphere(g.anchor);
    }
  }
}

// ---- single-colour drawings without callers ----

void draw_fighter_outline(const Player *p, int type, float alpha) {
  if (!is_record_visible(p)) return;
  set_draw_colour_or_alpha(p->customs.ghost_colour, p->colour_index, alpha);
  for (int i = 0; i < NUM_BODIES; i++)
    draw_textured_geom(p->geom[i], type, empty_texture(), empty_texture(), 0);
}

void draw_fighter_bodies_colour(const Player *p, int colour, int type, float alpha) {
  if (!is_record_visible(p)) return;
  set_draw_colour_alpha(colour, alpha);
  for (int i = 0; i < NUM_BODIES; i++)
    draw_textured_geom(p->geom[i], type, empty_texture(), empty_texture(), 0);
}

// The fighter's own ghost colour wins; the colour argument is the fallback for when none is set.
static void draw_joints_in(const Player *p, int colour, int type, float alpha, bool skip_neck) {
  set_draw_colour_or_alpha(p->customs.ghost_colour, colour, alpha);
  for (int i = 0; i < NUM_JOINTS; i++) {
    if (i == JOINT_NECK && skip_neck) continue;
    draw_textured_geom(p->joint_geom[i], type, empty_texture(), empty_texture(), 0);
  }
}

void draw_fighter_joints_colour(const Player *p, int colour, int type, float alpha) {
  if (!is_record_visible(p)) return;
  draw_joints_in(p, colour, type, alpha, head_camera_hides(p));
}

// Unlike draw_fighter_joints_colour, this ignores visibility and the head camera and draws the
// neck in any case.
void draw_joints_colour(const Player *p, int colour, int type, float alpha) {
  draw_joints_in(p, colour, type, alpha, false);
}

void draw_geom_colour(dGeomID geom, int colour, int type, float alpha) {
  set_draw_colour_alpha(colour, alpha);
  draw_textured_geom(geom, type, empty_texture(), empty_texture(), 0);
}

void draw_geom_opaque(dGeomID geom, int colour, int type) {
  set_draw_colour(colour);
  draw_textured_geom(geom, type, empty_texture(), empty_texture(), 0);
}

void draw_joint_flash(const Player *p) {
  const int now = get_local_state()->frame_tick;
  const bool hide_neck = head_camera_hides(p);
  for (int i = 0; i < NUM_JOINTS; i++) {
    if (i == JOINT_NECK && hide_neck) continue;
    // A stamp later than the clock gives a negative value and is skipped, as is a change 1000 or
    // more ticks old.
    const int elapsed = now - p->joint_move_time[i];
    if (elapsed < 0 || elapsed >= 1000) continue;
    // Runs from 0 to just under 1. The shell swells quickly and then levels off while it fades
    // evenly: at 100 ticks alpha is 0.9 and the scale 1.01 + 0.3 x 0.5 = 1.16; at 500 ticks they
    // are 0.5 and about 1.30.
    const float u = elapsed / 1000.0f;
    set_draw_colour_alpha(COLOUR_WHITE, 1.0f - u);
    // Starting at 1.01 keeps the shell just outside the joint itself, so the two surfaces do not
    // coincide.
    draw_scaled_geom(p->joint_geom[i], 0, empty_texture(), empty_texture(), 0,
                     1.01f + 0.3f * (1.0f - std::pow(2.0f, -10.0f * u)));
  }
}

// ---- ghosts ----

void update_ghost_fade() {
  // Must run before the ghosts are drawn with ghost_position and ghost_alpha, or they keep the
  // values of the previous update.
  const float t = get_game_state()->ghost_counter;
  ghost_position = ghost_draw_position(t);
  ghost_alpha = ghost_fade_alpha(t);
}

int fighter_ghost_colour(int fighter) {
  // An index outside the players array gives 0 instead of reading past it.
  if (fighter < 0 || fighter >= MAX_PLAYERS) return 0;
  const Player *p = &players[fighter];
  return colour_or(p->customs.ghost_colour, p->colour_index);
}

void draw_fighter_ghost(int fighter, int colour, float position, float alpha) {
  // The ghost store sets the limit here, since poses are looked up by fighter.
  if (fighter < 0 || fighter >= GHOST_STORE_FIGHTERS) return;
  Player *p = &players[fighter];
  // One colour serves the whole ghost; joints and bodies set none of their own in this function.
  set_draw_colour_alpha(colour, alpha);
  float pos[3], rot[12], sizes[3];
  for (int i = 0; i < NUM_JOINTS; i++) {
    // A false return means there is no pose to draw, and pos and rot are not used. Joints pass
    // null for the sizes because their radius is read from the live geom.
    if (ghost_geom_pose(GHOST_GEOM_JOINT, fighter, i, position, pos, rot, nullptr))
      draw_geom_at(p->joint_geom[i], pos, rot);
  }
  // The table entry follows the OPTION_OBJ setting and decides between the two drawers it is
  // handed. If the entry is null, the part's geom is drawn directly.
  BoolFunc *strategy = bool_funcs[option_on(OPTION_OBJ) ? 1 : 0];
  const BodyPartDrawers drawers = {draw_body_geom, draw_body_part_model};
  for (int j = 0; j < NUM_BODIES; j++) {
    if (!ghost_geom_pose(GHOST_GEOM_BODY, fighter, j, position, pos, rot, sizes)) continue;
    if (strategy)
      strategy->draw_body_part(drawers, p, fighter, j, pos, rot, sizes, p->geom[j]);
    else
      draw_body_geom(p->geom[j], pos, rot, sizes);
  }
}

void draw_env_object_ghosts(float position, float alpha) {
  const WorldDef *def = get_world_def();
  float pos[3], rot[12];
  for (int i = 0; i < GHOST_STORE_OBJECTS; i++) {
    EnvObject *g = get_ghost_env_object(i);
    // Static objects are left out, since a ghost of something that does not move would sit on the
    // object itself.
    if (!g || !g->geom || (def->objects[i].flag & FLAG_STATIC) || !g->visible) continue;
    // The object's own transparency is kept under the fade: an alpha of 0.5 at a fade of 0.4 draws
    // at 0.2.
    const float rgba[4] = {g->colour[0], g->colour[1], g->colour[2], g->colour[3] * alpha};
    set_draw_rgba(rgba);
    if (ghost_geom_pose(GHOST_GEOM_OBJECT, 0, i, position, pos, rot, nullptr))
      draw_geom_at(g->geom, pos, rot);
  }
}

void draw_body_part_model(Player *p, int fighter, int part, const float position[3],
                          const float rotation[12], const float sides[3]) {
  if (part < 0 || part >= NUM_BODIES) return;
  const ObjModelSlot &slot = p->customs.models[part];
  // Models not marked for ghosts draw nothing here.
  if (!slot.ghosted) return;
  float scale[3] = {1.0f, 1.0f, 1.0f};
  // A dynamic model is fitted to the part's stored sides; any other is drawn at its own size,
  // scale 1.
  if (slot.dynamic) model_fitted_scale(p->geom[part], sides, scale);
  // What a script's change adds to it, charged (guest_charges.h).
  if (!charge_body_model(fighter, part, position, rotation, scale, sides, true)) return;
  Texture *tex = nullptr;
  // The texture table has its own fighter limit, so it is checked separately from part; without a
  // texture the empty one is used.
  if (active_renderer && fighter >= 0 && fighter < RENDER_FIGHTERS)
    tex = active_renderer->object_textures[fighter][part];
  render_draw_custom_mesh(fighter, part, position, rotation, scale, or_empty(tex), true);
}
