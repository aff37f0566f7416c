// Float matrices and vectors. All arithmetic is single precision, except that the
// rotations take sine and cosine of the angle in double and round them to float,
// so that angles such as 90 give the nearest floats to the exact values.
//
// Operations that read their sources after writing the destination first build
// the result in a local, so a destination may alias a source.
#include "render_math/matrix.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace {

// Element (row r, column c).
inline float at(const Matrix4 &a, int r, int c) { return a.m[4 * c + r]; }

void sin_cos_degrees(float angle, float *s, float *c) {
  double radians = std::numbers::pi * static_cast<double>(angle) / 180.0;
  *s = static_cast<float>(std::sin(radians));
  *c = static_cast<float>(std::cos(radians));
}

// Determinant of the 3x3 made of rows r0 < r1 < r2 and columns c0 < c1 < c2.
float minor3(const Matrix4 &a, int r0, int r1, int r2, int c0, int c1, int c2) {
  return at(a, r0, c0) * (at(a, r1, c1) * at(a, r2, c2) - at(a, r1, c2) * at(a, r2, c1)) -
         at(a, r0, c1) * (at(a, r1, c0) * at(a, r2, c2) - at(a, r1, c2) * at(a, r2, c0)) +
         at(a, r0, c2) * (at(a, r1, c0) * at(a, r2, c1) - at(a, r1, c1) * at(a, r2, c0));
}

// The cofactor (r, c): the signed determinant of a without row r and column c.
float cofactor(const Matrix4 &a, int r, int c) {
  int rows[3], cols[3];
  for (int i = 0, n = 0; i < 4; i++)
    if (i != r) rows[n++] = i;
  for (int i = 0, n = 0; i < 4; i++)
    if (i != c) cols[n++] = i;
  float minor = minor3(a, rows[0], rows[1], rows[2], cols[0], cols[1], cols[2]);
  return ((r + c) & 1) ? -minor : minor;
}

// The affine test of the product, on the bits: it runs twice per product, and
// without branches it costs less than the work it saves. A -0 in the bottom row
// fails it, which only sends that matrix down the full path.
bool has_unit_bottom_row(const Matrix4 &a) {
  uint32_t bits[16];
  memcpy(bits, a.m, sizeof bits);
  return ((bits[3] | bits[7] | bits[11]) == 0) & (bits[15] == 0x3f800000u);
}

// The upper 3x3 of the rotation about a normalised axis.
void axis_rotation_3x3(Matrix4 *dst, const Vec3f &axis, float angle) {
  Vec3f n;
  vec3_normalized(&n, axis);
  float s, c;
  sin_cos_degrees(angle, &s, &c);
  float t = 1.0f - c;
  float x = n.x, y = n.y, z = n.z;
  float *m = dst->m;
  m[0] = x * x * t + c;
  m[1] = x * y * t + z * s;
  m[2] = x * z * t - y * s;
  m[4] = x * y * t - z * s;
  m[5] = y * y * t + c;
  m[6] = y * z * t + x * s;
  m[8] = x * z * t + y * s;
  m[9] = y * z * t - x * s;
  m[10] = z * z * t + c;
}

}  // namespace

// ---- construction and elements ----

void mat4_from_values(Matrix4 *dst, float m0, float m1, float m2, float m3, float m4, float m5,
                      float m6, float m7, float m8, float m9, float m10, float m11, float m12,
                      float m13, float m14, float m15) {
  *dst = Matrix4{{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}};
}

void mat4_assign(Matrix4 *dst, const Matrix4 &src) { *dst = src; }
void mat4_copy(Matrix4 *dst, const Matrix4 &src) { *dst = src; }

float mat4_get(const Matrix4 &a, int index) {
  return (index >= 0 && index < 16) ? a.m[index] : 0.0f;
}

void mat4_set(Matrix4 *a, int index, float value) {
  if (index >= 0 && index < 16) a->m[index] = value;
}

void mat4_zero(Matrix4 *dst) { *dst = Matrix4{}; }

void mat4_identity(Matrix4 *dst) {
  *dst = Matrix4{};
  dst->m[0] = dst->m[5] = dst->m[10] = dst->m[15] = 1.0f;
}

bool mat4_is_affine(const Matrix4 &a) {
  return a.m[3] == 0.0f && a.m[7] == 0.0f && a.m[11] == 0.0f && a.m[15] == 1.0f;
}

// ---- element-wise arithmetic ----

void mat4_add(Matrix4 *dst, const Matrix4 &a, const Matrix4 &b) {
  for (int i = 0; i < 16; i++) dst->m[i] = a.m[i] + b.m[i];
}

void mat4_sub(Matrix4 *dst, const Matrix4 &a, const Matrix4 &b) {
  for (int i = 0; i < 16; i++) dst->m[i] = a.m[i] - b.m[i];
}

void mat4_add_assign(Matrix4 *a, const Matrix4 &b) { mat4_add(a, *a, b); }
void mat4_sub_assign(Matrix4 *a, const Matrix4 &b) { mat4_sub(a, *a, b); }

void mat4_negate(Matrix4 *dst, const Matrix4 &src) {
  for (int i = 0; i < 16; i++) dst->m[i] = -src.m[i];
}

void mat4_scale_by(Matrix4 *dst, const Matrix4 &a, float s) {
  for (int i = 0; i < 16; i++) dst->m[i] = a.m[i] * s;
}

void mat4_scalar_mul(Matrix4 *dst, const Matrix4 &a, float s) {
  for (int i = 0; i < 16; i++) dst->m[i] = s * a.m[i];
}

void mat4_scale_assign(Matrix4 *a, float s) { mat4_scale_by(a, *a, s); }

void mat4_div(Matrix4 *dst, const Matrix4 &a, float s) {
  // Dividing by 0 would fill the matrix with infinities; callers get their matrix
  // back instead. Dividing by 1 is skipped so the copy is exact.
  if (s == 0.0f || s == 1.0f) {
    *dst = a;
    return;
  }
  mat4_scale_by(dst, a, 1.0f / s);
}

void mat4_div_assign(Matrix4 *a, float s) { mat4_div(a, *a, s); }

// ---- products and comparison ----

// Each path fills whole columns of four (which the compiler turns into vector
// operations) and sums every element's terms in the same order as the full
// product, so a path differs from it only by the terms it knows to be 0 x b or
// a x 0 (and the 1 x terms it takes as they are). The operands are copied first:
// dst may be one of them, and the copies let the compiler keep the columns in
// registers.
void mat4_mul(Matrix4 *dst, const Matrix4 &a, const Matrix4 &b) {
  const Matrix4 a_copy = a, b_copy = b;
  const float *x = a_copy.m, *y = b_copy.m;
  bool a_affine = has_unit_bottom_row(a_copy), b_affine = has_unit_bottom_row(b_copy);
  float *out = dst->m;
  if (b_affine) {
    // b's row 3 is (0, 0, 0, 1): columns 0..2 lose their last term, column 3 takes
    // a's column 3 as it is.
    for (int c = 0; c < 3; c++)
      for (int r = 0; r < 4; r++)
        out[4 * c + r] = x[r] * y[4 * c] + x[4 + r] * y[4 * c + 1] + x[8 + r] * y[4 * c + 2];
    for (int r = 0; r < 4; r++)
      out[12 + r] = x[r] * y[12] + x[4 + r] * y[13] + x[8 + r] * y[14] + x[12 + r];
    if (a_affine) {
      out[3] = out[7] = out[11] = 0.0f;
      out[15] = 1.0f;
    }
    return;
  }
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++)
      out[4 * c + r] = x[r] * y[4 * c] + x[4 + r] * y[4 * c + 1] + x[8 + r] * y[4 * c + 2] +
                       x[12 + r] * y[4 * c + 3];
  if (a_affine) {
    // a's row 3 is (0, 0, 0, 1): the product's row 3 is b's.
    out[3] = y[3];
    out[7] = y[7];
    out[11] = y[11];
    out[15] = y[15];
  }
}

void mat4_mul_assign(Matrix4 *a, const Matrix4 &b) { mat4_mul(a, *a, b); }

bool mat4_equal(const Matrix4 &a, const Matrix4 &b) {
  for (int i = 0; i < 16; i++)
    if (a.m[i] != b.m[i]) return false;
  return true;
}

bool mat4_not_equal(const Matrix4 &a, const Matrix4 &b) { return !mat4_equal(a, b); }

// ---- transposes and inverses ----

void mat4_transpose(Matrix4 *dst, const Matrix4 &src) {
  Matrix4 out;
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) out.m[4 * c + r] = at(src, c, r);
  *dst = out;
}

void mat4_transpose_self(Matrix4 *a) { mat4_transpose(a, *a); }

// The one cofactor computation behind all four general inverses: cofactor (r, c)
// over the determinant is element (r, c) of the inverse's transpose.
void mat4_inverse_transpose(Matrix4 *dst, const Matrix4 &src) {
  Matrix4 cof;
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) cof.m[4 * c + r] = cofactor(src, r, c);
  float det = at(src, 0, 0) * cof.m[0] + at(src, 1, 0) * cof.m[1] + at(src, 2, 0) * cof.m[2] +
              at(src, 3, 0) * cof.m[3];
  if (det == 0.0f) {
    mat4_identity(dst);
    return;
  }
  if (det != 1.0f)
    for (float &e : cof.m) e /= det;
  *dst = cof;
}

void mat4_inverse_transpose_self(Matrix4 *a) { mat4_inverse_transpose(a, *a); }

void mat4_inverse(Matrix4 *dst, const Matrix4 &src) {
  mat4_inverse_transpose(dst, src);
  mat4_transpose_self(dst);
}

void mat4_invert_self(Matrix4 *a) { mat4_inverse(a, *a); }

namespace {

// -(R^T t) of a rotation-plus-translation matrix.
Vec3f rigid_inverse_translation(const Matrix4 &a) {
  const float *m = a.m;
  return Vec3f{-(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]),
               -(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]),
               -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14])};
}

}  // namespace

void mat4_rigid_inverse(Matrix4 *dst, const Matrix4 &src) {
  Vec3f t = rigid_inverse_translation(src);
  Matrix4 out;
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) out.m[4 * c + r] = at(src, c, r);
  out.m[12] = t.x;
  out.m[13] = t.y;
  out.m[14] = t.z;
  out.m[3] = out.m[7] = out.m[11] = 0.0f;
  out.m[15] = 1.0f;
  *dst = out;
}

void mat4_rigid_invert_self(Matrix4 *a) { mat4_rigid_inverse(a, *a); }

void mat4_rigid_inverse_transpose(Matrix4 *dst, const Matrix4 &src) {
  Vec3f t = rigid_inverse_translation(src);
  Matrix4 out = src;
  out.m[3] = t.x;
  out.m[7] = t.y;
  out.m[11] = t.z;
  out.m[12] = out.m[13] = out.m[14] = 0.0f;
  out.m[15] = 1.0f;
  *dst = out;
}

void mat4_rigid_inverse_transpose_self(Matrix4 *a) { mat4_rigid_inverse_transpose(a, *a); }

// ---- transforms ----

void mat4_translation(Matrix4 *dst, const Vec3f &t) {
  mat4_identity(dst);
  mat4_set_translation(dst, t);
}

void mat4_set_translation(Matrix4 *a, const Vec3f &t) {
  a->m[12] = t.x;
  a->m[13] = t.y;
  a->m[14] = t.z;
}

void mat4_scaling(Matrix4 *dst, const Vec3f &s) {
  mat4_identity(dst);
  dst->m[0] = s.x;
  dst->m[5] = s.y;
  dst->m[10] = s.z;
}

void mat4_uniform_scaling(Matrix4 *dst, float s) { mat4_scaling(dst, Vec3f{s, s, s}); }

void mat4_rotation_x(Matrix4 *dst, float angle) {
  float s, c;
  sin_cos_degrees(angle, &s, &c);
  mat4_identity(dst);
  dst->m[5] = dst->m[10] = c;
  dst->m[6] = s;
  dst->m[9] = -s;
}

void mat4_rotation_y(Matrix4 *dst, float angle) {
  float s, c;
  sin_cos_degrees(angle, &s, &c);
  mat4_identity(dst);
  dst->m[0] = dst->m[10] = c;
  dst->m[8] = s;
  dst->m[2] = -s;
}

void mat4_rotation_z(Matrix4 *dst, float angle) {
  float s, c;
  sin_cos_degrees(angle, &s, &c);
  mat4_identity(dst);
  dst->m[0] = dst->m[5] = c;
  dst->m[1] = s;
  dst->m[4] = -s;
}

void mat4_axis_rotation(Matrix4 *dst, const Vec3f &axis, float angle) {
  mat4_identity(dst);
  axis_rotation_3x3(dst, axis, angle);
}

void mat4_set_euler_rotation(Matrix4 *a, float x, float y, float z) {
  Matrix4 rx, ry, rz, r;
  mat4_rotation_x(&rx, x);
  mat4_rotation_y(&ry, y);
  mat4_rotation_z(&rz, z);
  mat4_mul(&r, rz, ry);
  mat4_mul(&r, r, rx);
  for (int c = 0; c < 3; c++)
    for (int row = 0; row < 3; row++) a->m[4 * c + row] = r.m[4 * c + row];
}

void mat4_euler_rotation(Matrix4 *dst, float x, float y, float z) {
  mat4_identity(dst);
  mat4_set_euler_rotation(dst, x, y, z);
}

// ---- projections ----

void mat4_frustum(Matrix4 *dst, float left, float right, float bottom, float top, float near,
                  float far) {
  mat4_zero(dst);
  if (top == bottom || left == right || near == far) return;
  float *m = dst->m;
  m[0] = 2.0f * near / (right - left);
  m[5] = 2.0f * near / (top - bottom);
  m[8] = (right + left) / (right - left);
  m[9] = (top + bottom) / (top - bottom);
  m[11] = -1.0f;
  if (far != -1.0f) {
    m[10] = -(far + near) / (far - near);
    m[14] = -2.0f * far * near / (far - near);
  } else {
    // An infinite far plane, pulled in a little (0.999, not 1) so that depth stays
    // below 1 for distant points.
    m[10] = -0.999f;
    m[14] = -2.0f * 0.999f * near;
  }
}

void mat4_perspective(Matrix4 *dst, float fov, float aspect, float near, float far) {
  float h = std::tan(0.017453292f * fov * 0.5f) * near;
  mat4_frustum(dst, -h * aspect, h * aspect, -h, h, near, far);
}

void mat4_ortho(Matrix4 *dst, float left, float right, float bottom, float top, float near,
                float far) {
  mat4_zero(dst);
  // A box without width, height or depth has no projection: the all-zero matrix,
  // as the frustum gives, rather than infinities that would reach every vertex.
  if (top == bottom || left == right || near == far) return;
  float *m = dst->m;
  m[0] = 2.0f / (right - left);
  m[5] = 2.0f / (top - bottom);
  m[10] = -2.0f / (far - near);
  m[12] = -(right + left) / (right - left);
  m[13] = -(top + bottom) / (top - bottom);
  m[14] = -(far + near) / (far - near);
  m[15] = 1.0f;
}

// ---- vectors through a matrix ----

void mat4_transform_point(Vec3f *dst, const Matrix4 &a, const Vec3f &p) {
  const float *m = a.m;
  *dst = Vec3f{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
               m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
               m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void mat4_rotate_vector(Vec3f *dst, const Matrix4 &a, const Vec3f &v) {
  const float *m = a.m;
  *dst = Vec3f{m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
               m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

void mat4_rotate_vector_transposed(Vec3f *dst, const Matrix4 &a, const Vec3f &v) {
  const float *m = a.m;
  *dst = Vec3f{m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
               m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

void mat4_translate_point(Vec3f *dst, const Matrix4 &a, const Vec3f &v) {
  *dst = Vec3f{v.x + a.m[12], v.y + a.m[13], v.z + a.m[14]};
}

void mat4_untranslate_point(Vec3f *dst, const Matrix4 &a, const Vec3f &v) {
  *dst = Vec3f{v.x - a.m[12], v.y - a.m[13], v.z - a.m[14]};
}

// ---- vectors ----

void vec3_normalize_self(Vec3f *v) {
  float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (length == 0.0f || length == 1.0f) return;
  v->x /= length;
  v->y /= length;
  v->z /= length;
}

void vec3_normalized(Vec3f *dst, const Vec3f &src) {
  *dst = src;
  vec3_normalize_self(dst);
}

void vec3_rotated_x(Vec3f *dst, const Vec3f &src, float angle) {
  if (angle == 0.0f) {
    *dst = src;
    return;
  }
  float s, c;
  sin_cos_degrees(angle, &s, &c);
  *dst = Vec3f{src.x, c * src.y - s * src.z, s * src.y + c * src.z};
}

void vec3_rotated_y(Vec3f *dst, const Vec3f &src, float angle) {
  if (angle == 0.0f) {
    *dst = src;
    return;
  }
  float s, c;
  sin_cos_degrees(angle, &s, &c);
  *dst = Vec3f{c * src.x + s * src.z, src.y, -s * src.x + c * src.z};
}

void vec3_rotated_z(Vec3f *dst, const Vec3f &src, float angle) {
  if (angle == 0.0f) {
    *dst = src;
    return;
  }
  float s, c;
  sin_cos_degrees(angle, &s, &c);
  *dst = Vec3f{c * src.x - s * src.y, s * src.x + c * src.y, src.z};
}

void vec3_rotate_x_self(Vec3f *v, float angle) { vec3_rotated_x(v, *v, angle); }
void vec3_rotate_y_self(Vec3f *v, float angle) { vec3_rotated_y(v, *v, angle); }
void vec3_rotate_z_self(Vec3f *v, float angle) { vec3_rotated_z(v, *v, angle); }

void vec3_rotated_axis(Vec3f *dst, const Vec3f &src, const Vec3f &axis, float angle) {
  if (angle == 0.0f) {
    *dst = src;
    return;
  }
  Matrix4 r;
  mat4_axis_rotation(&r, axis, angle);
  mat4_rotate_vector(dst, r, src);
}

void vec3_rotate_axis_self(Vec3f *v, const Vec3f &axis, float angle) {
  vec3_rotated_axis(v, *v, axis, angle);
}

void vec3_to_color_self(Vec3f *v) {
  vec3_normalize_self(v);
  v->x = v->x * 0.5f + 0.5f;
  v->y = v->y * 0.5f + 0.5f;
  v->z = v->z * 0.5f + 0.5f;
}

void vec3_to_color(Vec3f *dst, const Vec3f &src) {
  *dst = src;
  vec3_to_color_self(dst);
}

void vec3_scaled(Vec3f *dst, const Vec3f &src, float s) {
  *dst = Vec3f{src.x * s, src.y * s, src.z * s};
}

bool vec3_equal(const Vec3f &a, const Vec3f &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
