// Single-precision 4x4 matrices and 3-vectors for the renderers' own geometry
// (light vectors of the bump-mapped primitives, hairs placed on the head,
// projections). Pure arithmetic: no GL, no allocation, so it builds into its own
// library and runs in headless tests. The simulation's double-precision maths is
// sim/vecmath.h.
//
// Conventions: 16 floats in column-major order, element (row r, column c) at index
// 4c + r (translation at 12, 13, 14; bottom row at 3, 7, 11, 15). A point p becomes
// M p. A matrix is affine when its bottom row is exactly (0, 0, 0, 1). Angles are in
// degrees; rotations follow the right-hand rule, as GL's glRotate.
//
// Every operation writes a destination the caller gives (or its first argument
// for the _self and _assign forms); the destination may be one of the sources.
#pragma once

struct Matrix4 {
  float m[16];
};

struct Vec3f {
  float x, y, z;
};

// ---- construction and elements ----
void mat4_from_values(Matrix4 *dst, float m0, float m1, float m2, float m3, float m4, float m5,
                      float m6, float m7, float m8, float m9, float m10, float m11, float m12,
                      float m13, float m14, float m15);
void mat4_assign(Matrix4 *dst, const Matrix4 &src);
void mat4_copy(Matrix4 *dst, const Matrix4 &src);
// Element at index 0..15; 0 for any other index.
float mat4_get(const Matrix4 &a, int index);
// Sets element index 0..15; any other index changes nothing.
void mat4_set(Matrix4 *a, int index, float value);
void mat4_identity(Matrix4 *dst);
void mat4_zero(Matrix4 *dst);
bool mat4_is_affine(const Matrix4 &a);

// ---- element-wise arithmetic ----
void mat4_add(Matrix4 *dst, const Matrix4 &a, const Matrix4 &b);
void mat4_sub(Matrix4 *dst, const Matrix4 &a, const Matrix4 &b);
void mat4_add_assign(Matrix4 *a, const Matrix4 &b);
void mat4_sub_assign(Matrix4 *a, const Matrix4 &b);
void mat4_negate(Matrix4 *dst, const Matrix4 &src);
// Every element times s (matrix times s, and s times matrix).
void mat4_scale_by(Matrix4 *dst, const Matrix4 &a, float s);
void mat4_scalar_mul(Matrix4 *dst, const Matrix4 &a, float s);
void mat4_scale_assign(Matrix4 *a, float s);
// Every element times 1/s; s = 0 and s = 1 give an unchanged copy.
void mat4_div(Matrix4 *dst, const Matrix4 &a, float s);
void mat4_div_assign(Matrix4 *a, float s);

// ---- products and comparison ----
// a x b. Affine operands take shorter paths that give the same floats as the full
// product for finite elements.
void mat4_mul(Matrix4 *dst, const Matrix4 &a, const Matrix4 &b);
void mat4_mul_assign(Matrix4 *a, const Matrix4 &b);
// Exact element comparison.
bool mat4_equal(const Matrix4 &a, const Matrix4 &b);
bool mat4_not_equal(const Matrix4 &a, const Matrix4 &b);

// ---- transposes and inverses ----
void mat4_transpose(Matrix4 *dst, const Matrix4 &src);
void mat4_transpose_self(Matrix4 *a);
// Transpose of the inverse (the matrix for normals); identity when singular.
void mat4_inverse_transpose(Matrix4 *dst, const Matrix4 &src);
void mat4_inverse_transpose_self(Matrix4 *a);
// The inverse; identity when singular.
void mat4_inverse(Matrix4 *dst, const Matrix4 &src);
void mat4_invert_self(Matrix4 *a);
// Inverse of a rotation-plus-translation: R^T, translation -(R^T t), bottom row
// (0, 0, 0, 1). Only correct for an orthonormal R.
void mat4_rigid_inverse(Matrix4 *dst, const Matrix4 &src);
void mat4_rigid_invert_self(Matrix4 *a);
// Transpose of the rigid inverse: R kept, -(R^T t) in the bottom row, translation 0,
// element 15 = 1.
void mat4_rigid_inverse_transpose(Matrix4 *dst, const Matrix4 &src);
void mat4_rigid_inverse_transpose_self(Matrix4 *a);

// ---- transforms ----
void mat4_translation(Matrix4 *dst, const Vec3f &t);
// Writes t into indices 12..14 only.
void mat4_set_translation(Matrix4 *a, const Vec3f &t);
void mat4_scaling(Matrix4 *dst, const Vec3f &s);
void mat4_uniform_scaling(Matrix4 *dst, float s);
void mat4_rotation_x(Matrix4 *dst, float angle);
void mat4_rotation_y(Matrix4 *dst, float angle);
void mat4_rotation_z(Matrix4 *dst, float angle);
// Rotation about axis (normalised first; a zero axis is used as it is).
void mat4_axis_rotation(Matrix4 *dst, const Vec3f &axis, float angle);
// Writes Rz(z) Ry(y) Rx(x) into the upper 3x3 only.
void mat4_set_euler_rotation(Matrix4 *a, float x, float y, float z);
// Identity, then mat4_set_euler_rotation.
void mat4_euler_rotation(Matrix4 *dst, float x, float y, float z);

// ---- projections ----
// GL's glFrustum; far = -1 is an infinite far plane. Equal left and right, bottom
// and top, or near and far give the all-zero matrix.
void mat4_frustum(Matrix4 *dst, float left, float right, float bottom, float top, float near,
                  float far);
// gluPerspective over mat4_frustum (vertical field of view in degrees), with the
// same infinite-far and degenerate rules.
void mat4_perspective(Matrix4 *dst, float fov, float aspect, float near, float far);
// GL's glOrtho; equal left and right, bottom and top, or near and far give the
// all-zero matrix.
void mat4_ortho(Matrix4 *dst, float left, float right, float bottom, float top, float near,
                float far);

// ---- vectors through a matrix ----
// x, y, z of M (p, 1), without the division by w.
void mat4_transform_point(Vec3f *dst, const Matrix4 &a, const Vec3f &p);
// Upper 3x3 times v.
void mat4_rotate_vector(Vec3f *dst, const Matrix4 &a, const Vec3f &v);
// Transposed upper 3x3 times v: the inverse rotation of an orthonormal matrix.
void mat4_rotate_vector_transposed(Vec3f *dst, const Matrix4 &a, const Vec3f &v);
void mat4_translate_point(Vec3f *dst, const Matrix4 &a, const Vec3f &v);
void mat4_untranslate_point(Vec3f *dst, const Matrix4 &a, const Vec3f &v);

// ---- vectors ----
// v over its length; unchanged when the length is 0 or exactly 1.
void vec3_normalize_self(Vec3f *v);
void vec3_normalized(Vec3f *dst, const Vec3f &src);
// Rotated about one axis; angle 0 gives an exact copy.
void vec3_rotated_x(Vec3f *dst, const Vec3f &src, float angle);
void vec3_rotated_y(Vec3f *dst, const Vec3f &src, float angle);
void vec3_rotated_z(Vec3f *dst, const Vec3f &src, float angle);
void vec3_rotate_x_self(Vec3f *v, float angle);
void vec3_rotate_y_self(Vec3f *v, float angle);
void vec3_rotate_z_self(Vec3f *v, float angle);
// Rotated about axis as mat4_axis_rotation; angle 0 gives an exact copy.
void vec3_rotated_axis(Vec3f *dst, const Vec3f &src, const Vec3f &axis, float angle);
void vec3_rotate_axis_self(Vec3f *v, const Vec3f &axis, float angle);
// A direction packed into colour range: normalised, then each c becomes c 0.5 + 0.5.
void vec3_to_color_self(Vec3f *v);
void vec3_to_color(Vec3f *dst, const Vec3f &src);
void vec3_scaled(Vec3f *dst, const Vec3f &src, float s);
bool vec3_equal(const Vec3f &a, const Vec3f &b);
