// Flames: the contexts and textures, the flame step and the flame picture. See
// flames.h.
//
// Choices worth knowing:
// - The body test (bodypart in 0..20 with a body present) belongs to the entry
//   test: a slot that fails it makes no call and does not count as stepped.
// - A rotated velocity is computed in double from the body's row-major 3 x 4
//   rotation and stored as float without a second clamp.
// - The emitting shape follows the geom class: a sphere gives a thin shell of radius
//   r * emit_scale, a box a world-aligned box of half-sides lengths * 0.5 *
//   emit_scale (both in double), anything else (and a body without a geom) a point.
#include "cosmetics/flames.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cosmetics/apply_customs.h"
#include "customs/flame_params.h"
#include "options/options.h"
#include "render/texture.h"
#include "sim/load_status.h"
#include "sim/records.h"

using particles::Domain;
using particles::Vec3;

particles::Context *flame_systems[FLAME_CONTEXTS];
Texture *flame_textures[FLAME_FIGHTERS];

namespace {

// Shared by both fighters: step_flames clears it and any slot that passes the entry test in
// flame_step sets it, so one slot is enough to let the drawing run.
bool stepped;

// Flame parameters by their row in flame_param_table.
enum FlameParam {
  // A name's place in this list is the index handed to flame_param_raw and flame_param_value, so
  // an insertion shifts every name after it. BLEND comes to 3 and AGE_LIMIT to 17, the same
  // numbers flame_draw.cpp keeps as its own constants.
  BODYPART, TIMESTEP, DAMPING, BLEND, SINK,
  COLOR_R, COLOR_G, COLOR_B, COLOR_A, COLOR_RANDOM,
  TARGET_COLOR_R, TARGET_COLOR_G, TARGET_COLOR_B, TARGET_COLOR_A, TARGET_COLOR_RANDOM,
  TARGET_COLOR_SCALE,
  AGE_START, AGE_LIMIT, AGE_SIGMA, EMIT_SCALE, EMIT_AMOUNT,
  SIZE, SIZE_RANDOM, TARGET_SIZE, TARGET_SIZE_SCALE, TARGET_SIZE_RANDOM,
  RANDOM_DISPLACE_X, RANDOM_DISPLACE_Y, RANDOM_DISPLACE_Z, RANDOM_DISPLACE_RANDOM,
  ROTATABLE,
  GRAVITY_X, GRAVITY_Y, GRAVITY_Z,
  VELOCITY_X, VELOCITY_Y, VELOCITY_Z, VELOCITY_RANDOM,
  ORBIT, ORBIT_BODYPART, ORBIT_MAGNITUDE, ORBIT_EPSILON,
  GRAVITATE, GRAVITATE_MAGNITUDE, GRAVITATE_EPSILON, GRAVITATE_MAX_RADIUS,
  FOLLOW, FOLLOW_MAGNITUDE, FOLLOW_EPSILON,
  SINK_BODY, SINK_BODY_BODYPART, SINK_BODY_RADIUS,
  FLAME_PARAM_COUNT
};
// Catches a missing or surplus name, but not two names that changed places.
static_assert(FLAME_PARAM_COUNT == FLAME_PARAMS, "one name per flame parameter");

constexpr float kNoLimit = 1e16f;  // the largest speed and radius the step passes

// A NaN comes out as lo, because fmax returns its other argument when one is NaN.
float clamp(float x, float lo, float hi) { return std::fmin(std::fmax(x, lo), hi); }

Vec3 body_position(dBodyID body) {
  const dReal *p = dBodyGetPosition(body);
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

// Body `index` of the fighter, or null for an index outside its bodies.
dBodyID fighter_body(const Player *p, int index) {
  return index >= 0 && index < NUM_BODIES ? p->body[index] : nullptr;
}

// The shape a slot emits from; false when a sphere's radius would be negative.
bool emit_domain(dGeomID geom, Vec3 pos, float emit_scale, Domain *out) {
  // -1 matches neither class below, so a missing geom falls through to the point.
  const int cls = geom ? dGeomGetClass(geom) : -1;
  if (cls == dSphereClass) {
    const float r = static_cast<float>(dGeomSphereGetRadius(geom) * emit_scale);
    return Domain::sphere(pos, r, r, out);
  }
  if (cls == dBoxClass) {
    dVector3 lengths;
    dGeomBoxGetLengths(geom, lengths);
    double h[3];
    // A side of 0.4 with an emit scale of 1.5 gives a half-side of 0.3; around x = 1 the box then
    // runs from 0.7 to 1.3.
    for (int i = 0; i < 3; i++) h[i] = lengths[i] * 0.5 * emit_scale;
    const Vec3 hi{static_cast<float>(pos.x + h[0]), static_cast<float>(pos.y + h[1]),
                  static_cast<float>(pos.z + h[2])};
    const Vec3 lo{static_cast<float>(pos.x - h[0]), static_cast<float>(pos.y - h[1]),
                  static_cast<float>(pos.z - h[2])};
    *out = Domain::box(hi, lo);
    return true;
  }
  *out = Domain::point(pos);
  return true;
}

}  // namespace

particles::Context *flame_context(int index) {
  return index >= 0 && index < FLAME_CONTEXTS ? flame_systems[index] : nullptr;
}

Texture *flame_texture(int fighter) {
  return fighter >= 0 && fighter < FLAME_FIGHTERS ? flame_textures[fighter] : nullptr;
}

bool flames_stepped() { return stepped; }

bool load_flame_texture(int fighter, LoadStatus *status) {
  Texture *texture = flame_texture(fighter);
  if (!texture) return false;
  if (const char *name = safe_base_name(fighter)) {
    char dir[TEXTURE_NAME_SIZE];
    // snprintf returns the length the full path would need, so a result of sizeof dir or more
    // means the path was cut short; such a name falls through to custom/ziz instead of opening a
    // wrong folder.
    const int n = snprintf(dir, sizeof dir, "custom/%s", name);
    if (n > 0 && n < static_cast<int>(sizeof dir) && texture->load(dir, "flame", 0, nullptr, FILE_GUEST_READER)) {
      load_succeeded(status);
      return true;
    }
  }
  if (texture->load("custom/ziz", "flame", 0)) {
    load_succeeded(status);
    return true;
  }
  load_failed(status, stderr, "failed to load custom/ziz/flame.tga");
  return false;
}

FlameRandom draw_flame_random() {
  FlameRandom random;
  // drand48 gives 0 up to but not including 1, so r lies from -1 up to but not including 1: 0.75
  // becomes 0.5. Its sequence is shared by the whole process, so each call here moves on every
  // other user's numbers.
  for (float &r : random.r) r = static_cast<float>(2.0 * drand48() - 1.0);
  return random;
}

float randomise_flame_value(float value, float amount, float lo, float hi, const FlameRandom &random) {
  if (amount == 0.0f) return value;
  // Value 0.9, amount 0.3 and r0 0.5 give 1.05, cut to 1 for a range of 0..1. The single number is
  // r[0], the same one that moves the x axis in randomise_flame_vector, so size and red shift
  // together.
  return clamp(value + amount * random.r[0], lo, hi);
}

Vec3 randomise_flame_vector(Vec3 v, float amount, float lo, float hi, const FlameRandom &random) {
  if (amount == 0.0f) return v;
  return {clamp(v.x + amount * random.r[0], lo, hi), clamp(v.y + amount * random.r[1], lo, hi),
          clamp(v.z + amount * random.r[2], lo, hi)};
}

// Works in a fixed order: entry test, settings for new particles, emission, the optional forces
// and sinks, then move and kill_old. Raw values decide whether an operation is asked for; the
// converted ones supply its numbers.
bool flame_step(FlameLayer &layer, int fighter, int slot, const FlameRandom &random) {
  if (fighter < 0 || fighter >= FLAME_FIGHTERS || slot < 0 || slot >= FLAME_SLOTS) return false;
  const Player *p = get_player(fighter);
  const FlameRecord *rec = &p->customs.flames[slot];
  auto raw = [rec](FlameParam i) { return flame_param_raw(rec, i); };
  auto value = [rec](FlameParam i) { return flame_param_value(rec, i); };

  if (raw(AGE_LIMIT) == 0 || raw(EMIT_AMOUNT) == 0) return false;
  dBodyID body = fighter_body(p, raw(BODYPART));
  if (!body) return false;
  // Set only after every entry test has passed and before the first call on the layer.
  stepped = true;
  const Vec3 pos = body_position(body);

  layer.time_step(value(TIMESTEP));

  const float size = randomise_flame_value(value(SIZE), value(SIZE_RANDOM), 0.0f, 1.0f, random);
  layer.source_size({size, size, size});

  const float target_size = value(TARGET_SIZE), size_scale = value(TARGET_SIZE_SCALE);
  // The three axes start equal but are moved by r0, r1 and r2 separately: 0.5 with amount 0.2 and
  // numbers 0.5, -0.5, 0 becomes 0.6, 0.4, 0.5. The source size above uses one number for all
  // three.
  layer.target_size(randomise_flame_vector({target_size, target_size, target_size},
                                           value(TARGET_SIZE_RANDOM), 0.0f, 1.0f, random),
                    {size_scale, size_scale, size_scale});

  Vec3 velocity = randomise_flame_vector({value(VELOCITY_X), value(VELOCITY_Y), value(VELOCITY_Z)},
                                         value(VELOCITY_RANDOM), -10.0f, 10.0f, random);
  if (raw(ROTATABLE) != 0) {
    const dReal *R = dBodyGetRotation(body);
    const double x = velocity.x, y = velocity.y, z = velocity.z;
    // ODE pads each row of the rotation to four numbers, so elements 3, 7 and 11 are passed over.
    // A body turned a quarter about z sends (1, 0, 0) to (0, 1, 0). As the clamp came earlier,
    // (10, 10, 0) turned by 45 degrees can reach about 14.1 on one axis.
    velocity = {static_cast<float>(R[0] * x + R[1] * y + R[2] * z),
                static_cast<float>(R[4] * x + R[5] * y + R[6] * z),
                static_cast<float>(R[8] * x + R[9] * y + R[10] * z)};
  }
  layer.source_velocity(velocity);

  // Only the three colour channels are randomised; alpha goes through as set.
  layer.source_colour(randomise_flame_vector({value(COLOR_R), value(COLOR_G), value(COLOR_B)},
                                             value(COLOR_RANDOM), 0.0f, 1.0f, random),
                      value(COLOR_A));

  layer.target_colour(
      randomise_flame_vector({value(TARGET_COLOR_R), value(TARGET_COLOR_G), value(TARGET_COLOR_B)},
                             value(TARGET_COLOR_RANDOM), 0.0f, 1.0f, random),
      value(TARGET_COLOR_A), value(TARGET_COLOR_SCALE));

  layer.source_starting_age(value(AGE_START), value(AGE_SIGMA));

  Domain shape;
  // The index needs no second check, since fighter_body has already refused one outside the
  // fighter's bodies.
  if (emit_domain(p->geom[raw(BODYPART)], pos, value(EMIT_SCALE), &shape))
    layer.source(value(EMIT_AMOUNT), shape);

  if (raw(GRAVITATE) != 0)
    layer.gravitate(value(GRAVITATE_MAGNITUDE), value(GRAVITATE_EPSILON), value(GRAVITATE_MAX_RADIUS));

  // A raw damping of 100 stands for no damping, and the call is left out altogether.
  if (raw(DAMPING) != 100) {
    const float d = value(DAMPING);
    layer.damping({d, d, d}, 0.0f, kNoLimit);
  }

  if (raw(FOLLOW) != 0) layer.follow(value(FOLLOW_MAGNITUDE), value(FOLLOW_EPSILON), kNoLimit);

  // Here the kill is for particles outside the domain, a plane through the origin with its normal
  // up; the body sink below passes true and kills those inside its ball.
  if (raw(SINK) != 0) layer.sink(false, Domain::plane({0, 0, 0}, {0, 0, 1}));

  if (raw(SINK_BODY) != 0) {
    Domain ball;
    if (dBodyID b = fighter_body(p, raw(SINK_BODY_BODYPART)))
      if (Domain::sphere(body_position(b), value(SINK_BODY_RADIUS), 0.0f, &ball)) layer.sink(true, ball);
  }

  if (raw(ORBIT) != 0) {
    // A body index out of range or a body not present drops the orbit alone; the rest of the step
    // goes on.
    if (dBodyID b = fighter_body(p, raw(ORBIT_BODYPART)))
      layer.orbit_point(body_position(b), value(ORBIT_MAGNITUDE), value(ORBIT_EPSILON), kNoLimit);
  }

  // One non-zero axis is enough to pass all three.
  if (raw(GRAVITY_X) != 0 || raw(GRAVITY_Y) != 0 || raw(GRAVITY_Z) != 0)
    layer.gravity({value(GRAVITY_X), value(GRAVITY_Y), value(GRAVITY_Z)});

  const float rx = value(RANDOM_DISPLACE_X), ry = value(RANDOM_DISPLACE_Y), rz = value(RANDOM_DISPLACE_Z);
  // Only one corner is randomised, while the opposite one stays at the plain negative values. With
  // rx 0.2, amount 0.1 and r0 0.5 the box runs from -0.2 to 0.25 in x.
  const Vec3 corner = randomise_flame_vector({rx, ry, rz}, value(RANDOM_DISPLACE_RANDOM), -1.0f, 1.0f, random);
  layer.random_displace(Domain::box(corner, {-rx, -ry, -rz}));

  // Comes after all the forces, so this frame's changes count in the movement, and the age test
  // follows last.
  layer.move(true, false);
  layer.kill_old(value(AGE_LIMIT), false);
  return true;
}

void step_flames(FlameLayer *const layers[FLAME_CONTEXTS]) {
  stepped = false;
  const int options[FLAME_FIGHTERS] = {OPTION_KELM, OPTION_ZIZ};
  for (int f = 0; f < FLAME_FIGHTERS; f++) {
    const Texture *texture = flame_textures[f];
    // The same texture and option conditions gate the drawing in draw_flames, so a fighter passed
    // over here is not drawn either.
    if (!texture || texture->id == 0 || option_value(options[f]) == 0) continue;
    // Drawn even if all five slots turn out frozen, but not for a fighter passed over above, so
    // switching a flame option changes how many numbers are taken from drand48 per update.
    const FlameRandom random = draw_flame_random();
    for (int s = 0; s < FLAME_SLOTS; s++)
      if (FlameLayer *layer = layers[f * FLAME_SLOTS + s]) flame_step(*layer, f, s, random);
  }
}
