#include "sim/vecmath.h"

#include <algorithm>
#include <cmath>

namespace {

// Result vectors handed out by pointer; callers read them before the next call.
dVector3 normalized_result;
dVector3 difference_result;  // vec3_sub and vec3_far_distance

// The turned angle is deliberately rounded to single precision: where fighters end
// up at the start of a game depends on that exact rounding.
double turned_angle(double present, double angle) {
  return static_cast<float>(present + angle);
}

// ODE 0.16 marks geom transforms deprecated in favour of geom offsets, but a
// fighter's parts are built from transforms, so the warning is silenced here only.
dGeomID held_geom(dGeomID transform) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return dGeomTransformGetGeom(transform);
#pragma GCC diagnostic pop
}

using PointTurn = void (*)(const Vec3 &, const Vec3 &, Vec3 *, double);

void rotate_body(dBodyID body, const Vec3 &centre, double angle, dReal ax, dReal ay, dReal az,
                 PointTurn turn_point) {
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, ax, ay, az, angle);
  dMatrix3 rotation;
  mat3x4_mul(turn, dBodyGetRotation(body), rotation);

  const dReal *p = dBodyGetPosition(body);
  Vec3 moved;
  turn_point(centre, Vec3{p[0], p[1], p[2]}, &moved, angle);
  dBodySetPosition(body, moved.x, moved.y, moved.z);
  dBodySetRotation(body, rotation);
}

}  // namespace

// ---- turning bodies and points ----

void spin_body_about_z(dBodyID body, const Vec3 &centre, double angle) {
  rotate_body_about_z(body, centre, angle);
}

void rotate_body_about_z(dBodyID body, const Vec3 &centre, double angle) {
  rotate_body(body, centre, angle, 0, 0, 1, rotate_point_about_z);
}

void rotate_body_about_y(dBodyID body, const Vec3 &centre, double angle) {
  rotate_body(body, centre, angle, 0, 1, 0, rotate_point_about_y);
}

void rotate_body_about_x(dBodyID body, const Vec3 &centre, double angle) {
  rotate_body(body, centre, angle, 1, 0, 0, rotate_point_about_x);
}

// The present angle comes from atan2 rather than a quadrant formula on dy/dx:
// the latter puts a point lying on the reference axis a quarter turn off, so even a
// turn by 0 would move it (and the fighters' hands lie on such lines).

void rotate_point_about_z(const Vec3 &centre, const Vec3 &point, Vec3 *out, double angle) {
  const double dx = point.x - centre.x;
  const double dy = point.y - centre.y;
  if (dx == 0 && dy == 0) {
    *out = point;
    return;
  }
  const double r = std::sqrt(dx * dx + dy * dy);
  const double a = turned_angle(std::atan2(dy, dx), angle);
  *out = Vec3{centre.x + r * std::cos(a), centre.y + r * std::sin(a), point.z};
}

void rotate_point_about_y(const Vec3 &centre, const Vec3 &point, Vec3 *out, double angle) {
  const double dx = point.x - centre.x;
  const double dz = point.z - centre.z;
  if (dx == 0 && dz == 0) {
    *out = point;
    return;
  }
  const double r = std::sqrt(dx * dx + dz * dz);
  const double a = turned_angle(std::atan2(dx, dz), angle);
  *out = Vec3{centre.x + r * std::sin(a), point.y, centre.z + r * std::cos(a)};
}

void rotate_point_about_x(const Vec3 &centre, const Vec3 &point, Vec3 *out, double angle) {
  const double dy = point.y - centre.y;
  const double dz = point.z - centre.z;
  if (dy == 0 && dz == 0) {
    *out = point;
    return;
  }
  const double r = std::sqrt(dy * dy + dz * dz);
  const double a = turned_angle(std::atan2(dz, dy), angle);
  *out = Vec3{point.x, centre.y + r * std::cos(a), centre.z + r * std::sin(a)};
}

// ---- geoms held by transforms ----

dGeomID transformed_geom_pose(dGeomID transform, dVector3 position_out, dMatrix3 rotation_out) {
  return transformed_geom_pose_at(transform, dGeomGetPosition(transform),
                                  dGeomGetRotation(transform), position_out, rotation_out);
}

dGeomID transformed_geom_pose_at(dGeomID transform, const dReal *position, const dReal *rotation,
                                 dVector3 position_out, dMatrix3 rotation_out) {
  const dGeomID held = held_geom(transform);
  if (held == nullptr) {
    // Nothing held: the pose is the transform's own (ODE would abort on a null geom).
    for (int i = 0; i < 3; ++i) position_out[i] = position[i];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) rotation_out[4 * r + c] = rotation[4 * r + c];
    return nullptr;
  }
  const dReal *p = dGeomGetPosition(held);
  for (int r = 0; r < 3; ++r) {
    position_out[r] = position[r] + rotation[4 * r] * p[0] + rotation[4 * r + 1] * p[1] +
                      rotation[4 * r + 2] * p[2];
  }
  mat3_mul(rotation_out, rotation, dGeomGetRotation(held));
  return held;
}

void set_body_rotation_keep_geom(dBodyID body, dGeomID transform, const dMatrix3 rotation) {
  dVector3 before, after;
  dMatrix3 unused;
  transformed_geom_pose(transform, before, unused);
  dBodySetRotation(body, rotation);
  transformed_geom_pose(transform, after, unused);
  const dReal *p = dBodyGetPosition(body);
  dBodySetPosition(body, p[0] + before[0] - after[0], p[1] + before[1] - after[1],
                   p[2] + before[2] - after[2]);
}

// ---- sizes ----

void geom_sizes(dGeomID geom, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (!geom) return;
  switch (dGeomGetClass(geom)) {
    case dSphereClass:
      out[0] = dGeomSphereGetRadius(geom);
      break;
    case dBoxClass: {
      dVector3 lengths;
      dGeomBoxGetLengths(geom, lengths);
      for (int i = 0; i < 3; i++) out[i] = lengths[i];
      break;
    }
    case dCapsuleClass: {
      dReal radius = 0, length = 0;
      dGeomCapsuleGetParams(geom, &radius, &length);
      out[0] = radius;
      out[1] = length;
      break;
    }
    default:
      break;
  }
}

// ---- values from outside ----

template <typename T>
static bool finite_values(const T *v, int n) {
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

bool all_finite(const double *v, int n) { return finite_values(v, n); }
bool all_finite(const float *v, int n) { return finite_values(v, n); }

// ---- vectors and matrices ----

void vec3_cross(dReal *out, const dReal *a, const dReal *b) {
  const dReal x = a[1] * b[2] - a[2] * b[1];
  const dReal y = a[2] * b[0] - a[0] * b[2];
  const dReal z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

double vec3_dot(const dReal *a, const dReal *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double vec3_length(const dReal *v) { return std::sqrt(vec3_length_sq(v)); }

double vec3_length_sq(const dReal *v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

void vec3_normalize(dReal *v) {
  const double length = vec3_length(v);
  if (length == 0) return;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

const dReal *vec3_normalized(const dReal *v) {
  for (int i = 0; i < 3; ++i) normalized_result[i] = v[i];
  vec3_normalize(normalized_result);
  return normalized_result;
}

const dReal *vec3_sub(const dReal *a, const dReal *b) {
  for (int i = 0; i < 3; ++i) difference_result[i] = a[i] - b[i];
  return difference_result;
}

double vec3_far_distance(const dReal *a, const dReal *b) {
  const double d = vec3_length(vec3_sub(a, b));
  return d < 5 ? 0 : d;
}

double vec3_angle(const dReal *a, const dReal *b) {
  const double lengths = vec3_length(a) * vec3_length(b);
  // A zero vector has no direction; 0 keeps NaN out of the callers' comparisons.
  if (lengths == 0) return 0;
  // Rounding can push the cosine of (anti)parallel vectors just past ±1.
  return std::acos(std::clamp(vec3_dot(a, b) / lengths, -1.0, 1.0));
}

double vec3_angle_deg(const dReal *a, const dReal *b) {
  return vec3_angle(a, b) * 57.2957763671875;
}

void mat3_mul(dReal *out, const dReal *a, const dReal *b) {
  dReal m[9];  // out may alias a or b
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m[3 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[4 * r + c] = m[3 * r + c];
}

void mat3x4_mul(const dReal *a, const dReal *b, dReal *out) {
  dReal m[12];  // out may alias a or b
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c)
      m[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c];
    m[4 * r + 3] += a[4 * r + 3];
  }
  for (int i = 0; i < 12; ++i) out[i] = m[i];
}

// ---- single precision ----

void quat_to_matrix_f(const float *q, float *out) {
  const float w = q[0], x = q[1], y = q[2], z = q[3];
  const float m[12] = {
      1 - 2 * y * y - 2 * z * z, 2 * (x * y - w * z),       2 * (x * z + w * y),       0,
      2 * (x * y + w * z),       1 - 2 * x * x - 2 * z * z, 2 * (y * z - w * x),       0,
      2 * (x * z - w * y),       2 * (y * z + w * x),       1 - 2 * x * x - 2 * y * y, 0,
  };
  for (int i = 0; i < 12; ++i) out[i] = m[i];
}

float lerp_f(float a, float b, float t) { return a + (b - a) * t; }

namespace {
void lerp_n(const float *a, const float *b, float *out, float t, int n) {
  for (int i = 0; i < n; ++i) out[i] = lerp_f(a[i], b[i], t);
}
}  // namespace

void lerp_vec3f(const float *a, const float *b, float *out, float t) { lerp_n(a, b, out, t, 3); }

void lerp_vec4f(const float *a, const float *b, float *out, float t) { lerp_n(a, b, out, t, 4); }

void lerp_mat3x4f(const float *a, const float *b, float *out, float t) {
  lerp_n(a, b, out, t, 12);
}
