// Double-precision maths of the simulation on top of ODE's types: turning bodies
// about a centre, the world pose of a geom held by a transform, vectors, and the
// single-precision interpolation the ghost drawing uses.
#pragma once

#include <ode/ode.h>

static_assert(sizeof(dReal) == sizeof(double), "the simulation needs ODE built with dDOUBLE");

struct Vec3 {
  double x, y, z;
};

// ---- turning bodies and points ----
void spin_body_about_z(dBodyID body, const Vec3 &centre, double angle);
void rotate_body_about_z(dBodyID body, const Vec3 &centre, double angle);
void rotate_body_about_y(dBodyID body, const Vec3 &centre, double angle);
void rotate_body_about_x(dBodyID body, const Vec3 &centre, double angle);

// A point on the reference axis keeps its place (a turn by 0 moves nothing).
void rotate_point_about_z(const Vec3 &centre, const Vec3 &point, Vec3 *out, double angle);
void rotate_point_about_y(const Vec3 &centre, const Vec3 &point, Vec3 *out, double angle);
void rotate_point_about_x(const Vec3 &centre, const Vec3 &point, Vec3 *out, double angle);

// World pose of the geom held by a geom transform; returns the held geom.
dGeomID transformed_geom_pose(dGeomID transform, dVector3 position_out, dMatrix3 rotation_out);
dGeomID transformed_geom_pose_at(dGeomID transform, const dReal *position, const dReal *rotation,
                                 dVector3 position_out, dMatrix3 rotation_out);
// Sets a body's rotation and moves it so that the geom held by transform stays put.
void set_body_rotation_keep_geom(dBodyID body, dGeomID transform, const dMatrix3 rotation);

// ---- sizes ----
// A geom's size by its class: a sphere's radius, 0, 0; a box's three lengths; a
// capsule's radius, length, 0; zeros for any other class or no geom.
void geom_sizes(dGeomID geom, double out[3]);

// ---- values from outside ----
// Mods, replays and the game server hand in numbers that may be nan or inf; ODE
// aborts on them once they reach a body.
bool all_finite(const double *v, int n);
bool all_finite(const float *v, int n);

// ---- vectors and matrices (dReal[3] vectors, 3x4 row-major matrices) ----
void vec3_cross(dReal *out, const dReal *a, const dReal *b);
double vec3_dot(const dReal *a, const dReal *b);
double vec3_length(const dReal *v);
double vec3_length_sq(const dReal *v);
// Divides v by its length in place; a zero vector stays zero.
void vec3_normalize(dReal *v);
// v over its length in a static result vector (valid until the next call); zero stays zero.
const dReal *vec3_normalized(const dReal *v);
// a - b in the static result vector shared with vec3_far_distance.
const dReal *vec3_sub(const dReal *a, const dReal *b);
// |a - b|, or 0 when that is below 5.
double vec3_far_distance(const dReal *a, const dReal *b);
// Angle in radians; 0 when either vector is zero.
double vec3_angle(const dReal *a, const dReal *b);
// vec3_angle times 57.2957763671875 (the single-precision 180/pi).
double vec3_angle_deg(const dReal *a, const dReal *b);
void mat3_mul(dReal *out, const dReal *a, const dReal *b);
void mat3x4_mul(const dReal *a, const dReal *b, dReal *out);

// ---- single precision ----
void quat_to_matrix_f(const float *q, float *out);
float lerp_f(float a, float b, float t);
void lerp_vec3f(const float *a, const float *b, float *out, float t);
void lerp_vec4f(const float *a, const float *b, float *out, float t);
void lerp_mat3x4f(const float *a, const float *b, float *out, float t);
