#include "sim/world_bound.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "sim/blood.h"
#include "sim/env_objects.h"
#include "sim/records.h"
#include "sim/vecmath.h"

WorldReach world_reach;

// ---- values from outside ----

double cut_coordinate(double v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, -MAX_ENV_COORD, MAX_ENV_COORD);
}

template <typename T>
static bool cut_position_of(T v[3]) {
  bool cut = false;
  for (int k = 0; k < 3; k++) {
    const double c = static_cast<double>(v[k]);
    if (std::fabs(c) <= MAX_ENV_COORD) continue;
    v[k] = static_cast<T>(cut_coordinate(c));
    cut = true;
  }
  return cut;
}

bool cut_position(double v[3]) { return cut_position_of(v); }
bool cut_position(float v[3]) { return cut_position_of(v); }

// The length of a finite vector, scaled first so that no square overflows or
// underflows on the way.
static double vector_length(const double v[3]) {
  const double m = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
  if (m == 0) return 0;
  const double x = v[0] / m, y = v[1] / m, z = v[2] / m;
  return m * std::sqrt(x * x + y * y + z * z);
}

template <typename T>
static double length_of(const T v[3]) {
  const double d[3] = {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
  return vector_length(d);
}

template <typename T>
static bool cut_length_of(T v[3], double max_length) {
  double d[3] = {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
  if (!all_finite(d, 3)) {
    v[0] = v[1] = v[2] = 0;
    return true;
  }
  const double length = vector_length(d);
  if (length <= max_length) return false;
  const double scale = max_length / length;
  for (int k = 0; k < 3; k++) v[k] = static_cast<T>(d[k] * scale);
  // Rounded (to a float above all), the scaled vector can measure a last bit over
  // the length, which the same cut made again would take off again.
  while (length_of(v) > max_length) {
    for (int k = 0; k < 3; k++) v[k] = std::nextafter(v[k], static_cast<T>(0));
  }
  return true;
}

bool cut_vector_length(double v[3], double max_length) { return cut_length_of(v, max_length); }
bool cut_vector_length(float v[3], double max_length) { return cut_length_of(v, max_length); }

bool cut_components(float v[3], double max) {
  bool cut = false;
  for (int k = 0; k < 3; k++) {
    const double c = static_cast<double>(v[k]);
    if (std::fabs(c) <= max) continue;
    v[k] = std::isnan(c) ? 0.0f : static_cast<float>(std::clamp(c, -max, max));
    cut = true;
  }
  return cut;
}

bool cut_positive(double *v, double low, double high) {
  if (!(*v > 0) || (*v >= low && *v <= high)) return false;
  *v = std::clamp(*v, low, high);
  return true;
}

// ---- values written as text ----

namespace {

int text_places(int decimals) { return std::clamp(decimals, 0, 17); }

// How far a value moves at most on its way through its text: half the last place,
// and a float read back as much again at most (its own half step, where that is
// finer than the place; where it is coarser the float reads back as itself).
double text_unit(int places) { return std::pow(10.0, -places); }

// v as its "%.*f" text reads back: strtod's value, a float's rounded to float as
// scan_float rounds it.
template <typename T>
T read_back(T v, int places) {
  char text[400];  // the widest double, 309 digits, with 17 places
  snprintf(text, sizeof text, "%.*f", places, static_cast<double>(v));
  return static_cast<T>(strtod(text, nullptr));
}

// Shortens v to `length` at most; a component the cast to T rounds back to itself
// (a float's step is coarser than the shortening) is taken one step toward zero
// instead, so that every pull makes way.
template <typename T>
void pull_in(T v[3], double length) {
  const double now = length_of(v);
  const double scale = now > length ? length / now : 1;
  for (int k = 0; k < 3; k++) {
    const T shorter = static_cast<T>(static_cast<double>(v[k]) * scale);
    v[k] = shorter != v[k] ? shorter : std::nextafter(v[k], static_cast<T>(0));
  }
}

template <typename T>
void keep_length_readable_of(T v[3], double max_length, int decimals) {
  cut_length_of(v, max_length);
  const int places = text_places(decimals);
  const double unit = text_unit(places);
  // Each component moves by a unit at most, the vector by less than two: one two
  // units inside reads back inside, and its text need not be made here.
  const double inside = std::max(0.0, max_length - 2 * unit);
  if (length_of(v) <= inside) return;
  // One pull suffices for the game's lengths and places; the count only bounds it.
  for (int tries = 0; tries < 8; tries++) {
    T back[3] = {read_back(v[0], places), read_back(v[1], places), read_back(v[2], places)};
    if (!cut_length_of(back, max_length)) return;
    pull_in(v, inside);
  }
}

}  // namespace

void keep_length_readable(double v[3], double max_length, int decimals) {
  keep_length_readable_of(v, max_length, decimals);
}
void keep_length_readable(float v[3], double max_length, int decimals) {
  keep_length_readable_of(v, max_length, decimals);
}

bool usable_quaternion(const double q[4]) {
  if (!all_finite(q, 4)) return false;
  const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  return n2 >= MIN_QUATERNION_NORM * MIN_QUATERNION_NORM && n2 <= MAX_QUATERNION_NORM * MAX_QUATERNION_NORM;
}

static bool all_zero(const double q[4]) { return q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 0; }

bool cut_quaternion(double q[4]) {
  if (all_zero(q) || usable_quaternion(q)) return false;
  q[0] = 1;
  q[1] = q[2] = q[3] = 0;
  return true;
}

void keep_quaternion_readable(double q[4], int decimals) {
  if (all_zero(q)) return;
  cut_quaternion(q);
  const double unit = text_unit(text_places(decimals));
  // Each component moves by half a unit at most on its way through the text, the
  // length by a unit: a rotation two units inside both ends of its bound reads back
  // usable. One nearer an end is written at length 1, which reads back usable
  // whoever reads it (a float's reader too).
  const double low = MIN_QUATERNION_NORM + 2 * unit, high = MAX_QUATERNION_NORM - 2 * unit;
  const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  if (n2 >= low * low && n2 <= high * high) return;
  const double n = std::sqrt(n2);  // usable: a normal positive number
  for (int k = 0; k < 4; k++) q[k] /= n;
}

void set_body_position_within_bound(dBodyID body, const double p[3]) {
  if (!body || !all_finite(p, 3)) return;
  double v[3] = {p[0], p[1], p[2]};
  cut_position(v);
  dBodySetPosition(body, v[0], v[1], v[2]);
}

void set_body_quaternion_within_bound(dBodyID body, const double q[4]) {
  if (!body || !all_finite(q, 4) || all_zero(q)) return;
  dQuaternion v = {q[0], q[1], q[2], q[3]};
  cut_quaternion(v);
  dBodySetQuaternion(body, v);
}

void set_body_linear_vel_within_bound(dBodyID body, const double v[3]) {
  if (!body || !all_finite(v, 3)) return;
  double c[3] = {v[0], v[1], v[2]};
  cut_vector_length(c, MAX_LINEAR_SPEED);
  dBodySetLinearVel(body, c[0], c[1], c[2]);
}

void set_body_angular_vel_within_bound(dBodyID body, const double v[3]) {
  if (!body || !all_finite(v, 3)) return;
  double c[3] = {v[0], v[1], v[2]};
  cut_vector_length(c, MAX_ANGULAR_SPEED);
  dBodySetAngularVel(body, c[0], c[1], c[2]);
}

void set_gravity_within_bound(dWorldID world, double x, double y, double z) {
  if (!world) return;
  double g[3] = {x, y, z};
  cut_vector_length(g, MAX_GRAVITY);
  dWorldSetGravity(world, g[0], g[1], g[2]);
}

static double cut_magnitude(double v, double max) { return std::isnan(v) ? 0 : std::clamp(v, -max, max); }

double cut_hinge_force(double fmax) { return cut_magnitude(fmax, MAX_ENV_FORCE); }
double cut_hinge_speed(double velocity) { return cut_magnitude(velocity, MAX_ANGULAR_SPEED); }

void set_hinge_motor_within_bound(dJointID hinge, double fmax, double velocity) {
  dJointSetHingeParam(hinge, dParamFMax, cut_hinge_force(fmax));
  dJointSetHingeParam(hinge, dParamVel, cut_hinge_speed(velocity));
}

// ---- the step rule ----

// The squared length of a velocity, inf when a component is not finite.
static double squared_or_inf(const dReal *v) {
  const double s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  return std::isnan(s) ? INFINITY : s;
}

// A velocity within its bound: 0 when not finite or when the body is stopped, cut
// to the bound when longer. True when it changed. `reach` takes its length.
static bool keep_velocity(const dReal *v, double max, bool stop, double *reach, double out[3]) {
  const double s = squared_or_inf(v);
  if (std::isfinite(s) && s > *reach * *reach) *reach = std::sqrt(s);
  if (!stop && s <= max * max) return false;
  out[0] = v[0], out[1] = v[1], out[2] = v[2];
  if (stop || !std::isfinite(s)) {
    out[0] = out[1] = out[2] = 0;
  } else {
    cut_vector_length(out, max);
  }
  return true;
}

// One body; true when it was brought back.
static bool keep_body_in_bound(dBodyID body) {
  bool changed = false;
  const dReal *p = dBodyGetPosition(body);
  double at[3] = {p[0], p[1], p[2]};
  for (double c : at) {
    if (std::isfinite(c) && std::fabs(c) > world_reach.coordinate) world_reach.coordinate = std::fabs(c);
  }
  const bool stop = cut_position(at);
  if (stop) dBodySetPosition(body, at[0], at[1], at[2]);
  changed = stop;

  const dReal *q = dBodyGetQuaternion(body);
  const double rotation[4] = {q[0], q[1], q[2], q[3]};
  if (!usable_quaternion(rotation)) {
    const dQuaternion identity = {1, 0, 0, 0};
    dBodySetQuaternion(body, identity);
    changed = true;
  }

  double v[3];
  if (keep_velocity(dBodyGetLinearVel(body), MAX_LINEAR_SPEED, stop, &world_reach.speed, v)) {
    dBodySetLinearVel(body, v[0], v[1], v[2]);
    changed = true;
  }
  if (keep_velocity(dBodyGetAngularVel(body), MAX_ANGULAR_SPEED, stop, &world_reach.spin, v)) {
    dBodySetAngularVel(body, v[0], v[1], v[2]);
    changed = true;
  }
  return changed;
}

// A body the step moves (it is enabled) or whose geom the collision sees: a parked
// blood drop or a ghost copy switched off is neither, and is met by the pass after
// the first step that moves it.
static int keep_in_bound(dBodyID body, dGeomID geom) {
  if (!dBodyIsEnabled(body) && !(geom && dGeomIsEnabled(geom))) return 0;
  return keep_body_in_bound(body) ? 1 : 0;
}

// The pass's quick test, made for every body: nothing of the body past the bound
// nor past what world_reach holds already. Such a body is left as it is and
// changes no record, so only the few others take keep_in_bound's full check. Its
// limits are taken from world_reach once a pass, and again after each full check.
struct QuickLimits {
  double coordinate, speed2, spin2;
};

static QuickLimits quick_limits() {
  const double c = std::min(world_reach.coordinate, MAX_ENV_COORD);
  const double v = std::min(world_reach.speed, MAX_LINEAR_SPEED);
  const double w = std::min(world_reach.spin, MAX_ANGULAR_SPEED);
  return {c, v * v, w * w};
}

// Where a body keeps its position, quaternion and velocities, from the body's
// start. ODE keeps them inside the body, at the same places in every body: read
// there, the quick test makes no call (four calls a body were most of its cost).
// The places are taken from two bodies at the start of each pass; when they differ
// (an ODE that keeps them elsewhere) the pass asks ODE for each body.
struct StateOffsets {
  ptrdiff_t p, q, v, w;
  bool operator==(const StateOffsets &o) const { return p == o.p && q == o.q && v == o.v && w == o.w; }
};

static ptrdiff_t offset_in(dBodyID body, const dReal *field) {
  return reinterpret_cast<const char *>(field) - reinterpret_cast<const char *>(body);
}

static StateOffsets state_offsets(dBodyID b) {
  return {offset_in(b, dBodyGetPosition(b)), offset_in(b, dBodyGetQuaternion(b)), offset_in(b, dBodyGetLinearVel(b)),
          offset_in(b, dBodyGetAngularVel(b))};
}

static const dReal *at(dBodyID body, ptrdiff_t offset) {
  return reinterpret_cast<const dReal *>(reinterpret_cast<const char *>(body) + offset);
}

// Each comparison is false for a value that is no number, which then takes the full
// check.
static bool within(const dReal *p, const dReal *q, const dReal *v, const dReal *w, const QuickLimits &l) {
  constexpr double q_low = MIN_QUATERNION_NORM * MIN_QUATERNION_NORM;
  constexpr double q_high = MAX_QUATERNION_NORM * MAX_QUATERNION_NORM;
  const double q2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const double w2 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
  return std::fabs(p[0]) <= l.coordinate && std::fabs(p[1]) <= l.coordinate && std::fabs(p[2]) <= l.coordinate &&
         q2 >= q_low && q2 <= q_high && v2 <= l.speed2 && w2 <= l.spin2;
}

struct BoundPass {
  QuickLimits limits = quick_limits();
  StateOffsets offsets{};
  bool fixed_offsets = false;
  int brought_back = 0;

  // Two bodies of the world, to take the places from: any two will do.
  void take_offsets(dBodyID a, dBodyID b) {
    if (!a || !b || a == b) return;
    offsets = state_offsets(a);
    fixed_offsets = state_offsets(b) == offsets;
  }

  bool quickly_within(dBodyID body) const {
    if (fixed_offsets) {
      return within(at(body, offsets.p), at(body, offsets.q), at(body, offsets.v), at(body, offsets.w), limits);
    }
    return within(dBodyGetPosition(body), dBodyGetQuaternion(body), dBodyGetLinearVel(body),
                  dBodyGetAngularVel(body), limits);
  }

  void visit(dBodyID body, dGeomID geom) {
    if (!body || quickly_within(body)) return;
    brought_back += keep_in_bound(body, geom);
    limits = quick_limits();
  }
};

// Every body the world holds: the fighter records' parts (ghost copies among them),
// the environment objects and their ghost copies, the joints' markers and the blood
// drops. The fighters' joint spheres and every grab ride on those bodies.
static int keep_bodies_in_bound() {
  BoundPass pass;
  if (built_fighter_count > 0) pass.take_offsets(players[0].body[0], players[0].body[1]);
  for (int r = 0; r < built_fighter_count; r++) {
    for (int b = 0; b < NUM_BODIES; b++) pass.visit(players[r].body[b], players[r].geom[b]);
  }
  // The slots straight from their tables: most are empty, and a call a slot cost
  // the pass more than its bodies.
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (const auto *o = static_cast<const EnvObject *>(world_table[i])) pass.visit(o->body, o->geom);
    if (const EnvObject *o = ghost_env_objects[i]) pass.visit(o->body, o->geom);
  }
  for (const EnvObject *marker : env_joint_markers) {
    if (marker) pass.visit(marker->body, marker->geom);
  }
  // A drop without life is parked and switched off (sim/blood.cpp).
  for (const BloodDrop &d : blood_drops) {
    if (d.life > 0) pass.visit(d.body, d.geom);
  }
  return pass.brought_back;
}

int keep_world_in_bound() {
  if (!get_world()) return 0;
  const int n = keep_bodies_in_bound();
  world_reach.brought_back += n;
  return n;
}
