// The float matrix and vector library, without GL: element access bounds, the four
// product paths against a plain full product, the shared cofactor inverse (singular,
// exact and general cases), projections with their degenerate and infinite-far
// forms, and rotations against known results.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render_math/matrix.h"

namespace {

// The list is in storage order, so each group of four numbers is one column, not one row. A
// shorter list leaves the remaining elements at zero because m starts zeroed. The loop does not
// check the count, so a list must hold at most sixteen values.
Matrix4 values(std::initializer_list<float> list) {
  Matrix4 m{};
  int i = 0;
  for (float v : list) m.m[i++] = v;
  return m;
}

Matrix4 identity() {
  Matrix4 m;
  mat4_identity(&m);
  return m;
}

// The textbook product, summed over k in order: what every path must equal.
Matrix4 full_product(const Matrix4 &a, const Matrix4 &b) {
  Matrix4 out;
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      // The sum starts from the k = 0 product instead of 0.0f, because 0.0f plus -0 is +0 and
      // would lose the sign of a sum made only of negative zeros. For c = 3, r = 1 it adds a.m[1]
      // * b.m[12], a.m[5] * b.m[13], a.m[9] * b.m[14] and a.m[13] * b.m[15].
      float sum = a.m[r] * b.m[4 * c];
      for (int k = 1; k < 4; k++) sum += a.m[4 * k + r] * b.m[4 * c + k];
      out.m[4 * c + r] = sum;
    }
  return out;
}

void expect_near(const Matrix4 &a, const Matrix4 &b, float tolerance) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

void expect_near(const Vec3f &a, const Vec3f &b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A general (projective) matrix and an affine one with a rotation-like upper part.
const Matrix4 kGeneral = values({2, 1, 0.5f, 0.25f, -1, 3, 1, 0.5f, 0.5f, -2, 4, 1, 3, 1, -2, 2});
const Matrix4 kAffine = values({0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1.5f, 0, 4, -2, 7, 1});
const Matrix4 kAffine2 = values({1, 2, 3, 0, -4, 5, 6, 0, 7, -8, 9, 0, 0.5f, 0.25f, -3, 1});

TEST(Matrix, ElementAccessStaysInsideTheSixteen) {
  Matrix4 m = kGeneral;
  EXPECT_EQ(mat4_get(m, 0), 2.0f);
  EXPECT_EQ(mat4_get(m, 15), 2.0f);
  // 16 and -1 are the first indices outside on either side. Reading there gives 0 and writing
  // there changes nothing, which the comparison with kGeneral confirms.
  EXPECT_EQ(mat4_get(m, 16), 0.0f);
  EXPECT_EQ(mat4_get(m, -1), 0.0f);
  mat4_set(&m, 16, 99.0f);
  mat4_set(&m, -1, 99.0f);
  EXPECT_TRUE(mat4_equal(m, kGeneral));
  mat4_set(&m, 15, 99.0f);
  EXPECT_EQ(m.m[15], 99.0f);
  EXPECT_TRUE(mat4_not_equal(m, kGeneral));
  // The sixteen arguments come in the same storage order as the list behind kGeneral, so this also
  // puts back element 15, which was just set to 99.
  mat4_from_values(&m, 2, 1, 0.5f, 0.25f, -1, 3, 1, 0.5f, 0.5f, -2, 4, 1, 3, 1, -2, 2);
  EXPECT_TRUE(mat4_equal(m, kGeneral));
}

TEST(Matrix, ColumnMajorLayoutPutsTranslationAtTwelve) {
  Matrix4 t;
  mat4_translation(&t, Vec3f{1, 2, 3});
  EXPECT_EQ(t.m[12], 1.0f);
  EXPECT_EQ(t.m[13], 2.0f);
  EXPECT_EQ(t.m[14], 3.0f);
  Vec3f p;
  mat4_transform_point(&p, t, Vec3f{10, 20, 30});
  EXPECT_TRUE(vec3_equal(p, Vec3f{11, 22, 33}));
  // p is both source and destination here, so the call must cope with its input being overwritten.
  // Taking (1, 2, 3) from (11, 22, 33) gives back the first point exactly.
  mat4_untranslate_point(&p, t, p);
  EXPECT_TRUE(vec3_equal(p, Vec3f{10, 20, 30}));
}

TEST(Matrix, EveryProductPathEqualsTheFullProduct) {
  struct Case {
    const char *name;
    Matrix4 a, b;
  };
  // The cases cover each combination of affine and general operands. The last one matters because
  // -0 compares equal to 0 yet differs from it in its bits, so a test of the bottom row may see it
  // either way; the product must be right in both.
  const Case cases[] = {
      {"neither affine", kGeneral, values({1, 0, 2, 1, 3, 1, 0, -1, 0, 2, 1, 0.5f, 1, 1, 1, 3})},
      {"only a affine", kAffine, kGeneral},
      {"only b affine", kGeneral, kAffine},
      {"both affine", kAffine, kAffine2},
      {"a affine with a -0 in its bottom row",
       values({1, 2, 3, -0.0f, 4, 5, 6, 0, 7, 8, 9, 0, 1, 1, 1, 1}), kAffine2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Matrix4 product;
    mat4_mul(&product, c.a, c.b);
    EXPECT_TRUE(mat4_equal(product, full_product(c.a, c.b)));
    // The destination may be an operand.
    Matrix4 a = c.a;
    // Here the left operand is overwritten, and further down the right one. Both are needed, since
    // a product written straight into its destination could spoil either operand before it is
    // fully read.
    mat4_mul_assign(&a, c.b);
    EXPECT_TRUE(mat4_equal(a, product));
    Matrix4 b = c.b;
    mat4_mul(&b, c.a, b);
    EXPECT_TRUE(mat4_equal(b, product));
  }
}

TEST(Matrix, ProductOfAffineMatricesKeepsAnExactBottomRow) {
  Matrix4 product;
  mat4_mul(&product, kAffine, kAffine2);
  EXPECT_TRUE(mat4_is_affine(product));
  // Only a affine: the bottom row is b's.
  mat4_mul(&product, kAffine, kGeneral);
  // With a's bottom row at 0, 0, 0, 1, each bottom element is three zero products plus 1 * b.m[4 *
  // c + 3]. Nothing is rounded, so exact equality is fair.
  for (int c = 0; c < 4; c++) EXPECT_EQ(product.m[4 * c + 3], kGeneral.m[4 * c + 3]);
}

TEST(Matrix, SingularMatricesInvertToTheIdentity) {
  const Matrix4 singular[] = {
      Matrix4{}, values({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0}),  // two parallel columns
      values({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1}),             // a flat scaling
  };
  // Each of these has determinant 0: no content at all, a second column twice the first, or a zero
  // third column. Every form of the inverse must then give the identity, not infinities.
  for (const Matrix4 &m : singular) {
    Matrix4 out;
    mat4_inverse(&out, m);
    EXPECT_TRUE(mat4_equal(out, identity()));
    mat4_inverse_transpose(&out, m);
    EXPECT_TRUE(mat4_equal(out, identity()));
    Matrix4 self = m;
    mat4_invert_self(&self);
    EXPECT_TRUE(mat4_equal(self, identity()));
    // The call above overwrote self, so it is loaded again before the next in-place form is tried.
    self = m;
    mat4_inverse_transpose_self(&self);
    EXPECT_TRUE(mat4_equal(self, identity()));
  }
}

TEST(Matrix, InverseOfATranslationIsTheOppositeTranslation) {
  Matrix4 t, inverse, expected;
  // The three offsets are exact in binary floating point, so the inverse can be compared for
  // equality without a tolerance.
  mat4_translation(&t, Vec3f{1.5f, -2.25f, 8});
  mat4_inverse(&inverse, t);
  mat4_translation(&expected, Vec3f{-1.5f, 2.25f, -8});
  EXPECT_TRUE(mat4_equal(inverse, expected));
}

TEST(Matrix, InverseUndoesAGeneralMatrix) {
  Matrix4 inverse, product;
  mat4_inverse(&inverse, kGeneral);
  // The inverse is tried on both sides, with a tolerance because kGeneral's inverse is rounded to
  // float.
  mat4_mul(&product, kGeneral, inverse);
  expect_near(product, identity(), 1e-5f);
  mat4_mul(&product, inverse, kGeneral);
  expect_near(product, identity(), 1e-5f);
  // The inverse transpose is the transpose of the same floats.
  Matrix4 inverse_transpose, transposed;
  mat4_inverse_transpose(&inverse_transpose, kGeneral);
  mat4_transpose(&transposed, inverse);
  EXPECT_TRUE(mat4_equal(inverse_transpose, transposed));
}

TEST(Matrix, UnimodularMatrixInvertsExactly) {
  // Determinant 1 with small integer cofactors: every element of the inverse is
  // an exact integer.
  Matrix4 shear = values({1, 0, 0, 0, 2, 1, 0, 0, 3, 4, 1, 0, 5, 6, 7, 1});
  Matrix4 inverse, product;
  // For example, element 4 turns from 2 into -2, and element 8 from 3 into 2 * 4 - 3 = 5.
  mat4_inverse(&inverse, shear);
  mat4_mul(&product, shear, inverse);
  EXPECT_TRUE(mat4_equal(product, identity()));
}

TEST(Matrix, RigidInverseUndoesRotationAndTranslation) {
  Matrix4 m, inverse, product;
  mat4_euler_rotation(&m, 30, -45, 60);
  // The translation has to be set after the rotation, which fills all sixteen elements and would
  // wipe out one set earlier. With no scale in m, the rotation part's inverse is its transpose,
  // which is what a rigid inverse relies on.
  mat4_set_translation(&m, Vec3f{3, -1, 2});
  mat4_rigid_inverse(&inverse, m);
  mat4_mul(&product, inverse, m);
  expect_near(product, identity(), 1e-6f);
  EXPECT_TRUE(mat4_is_affine(inverse));

  Matrix4 rigid_transpose, transposed;
  mat4_rigid_inverse_transpose(&rigid_transpose, m);
  mat4_transpose(&transposed, inverse);
  EXPECT_TRUE(mat4_equal(rigid_transpose, transposed));
  Matrix4 self = m;
  mat4_rigid_invert_self(&self);
  EXPECT_TRUE(mat4_equal(self, inverse));
  self = m;
  mat4_rigid_inverse_transpose_self(&self);
  EXPECT_TRUE(mat4_equal(self, rigid_transpose));
}

TEST(Matrix, DivisionByZeroOrOneReturnsTheSource) {
  Matrix4 out;
  mat4_div(&out, kGeneral, 0.0f);
  EXPECT_TRUE(mat4_equal(out, kGeneral));
  mat4_div(&out, kGeneral, 1.0f);
  EXPECT_TRUE(mat4_equal(out, kGeneral));
  mat4_div(&out, kGeneral, 2.0f);
  // Halving only changes the exponent of these values, so dividing by 2 and multiplying by 0.5
  // agree to the last bit.
  for (int i = 0; i < 16; i++) EXPECT_EQ(out.m[i], kGeneral.m[i] * 0.5f);
  Matrix4 self = kGeneral;
  mat4_div_assign(&self, 0.0f);
  EXPECT_TRUE(mat4_equal(self, kGeneral));
}

TEST(Matrix, ElementWiseArithmetic) {
  Matrix4 sum, back, neg, scaled, other;
  mat4_add(&sum, kGeneral, kAffine);
  mat4_sub(&back, sum, kAffine);
  // Adding 0.8 to 2 already rounds, so subtracting it again need not restore every bit, hence the
  // tolerance. A value plus its own negation is exactly 0, so the check after it can be strict.
  expect_near(back, kGeneral, 1e-6f);
  mat4_negate(&neg, kGeneral);
  mat4_add(&sum, kGeneral, neg);
  EXPECT_TRUE(mat4_equal(sum, Matrix4{}));
  mat4_scale_by(&scaled, kGeneral, 3.0f);
  mat4_scalar_mul(&other, kGeneral, 3.0f);
  EXPECT_TRUE(mat4_equal(scaled, other));
  other = kGeneral;
  mat4_scale_assign(&other, 3.0f);
  EXPECT_TRUE(mat4_equal(scaled, other));
  // The checks above only show that the three scaling forms agree with each other. This one ties
  // them to a known figure, 1 * 3.
  EXPECT_EQ(scaled.m[1], 3.0f);
}

TEST(Matrix, FrustumMatchesGlFrustum) {
  Matrix4 f;
  // The arguments are left, right, bottom, top, near, far. Width and height are both 4, so element
  // 0 is 2 * 1 / 4 = 0.5, element 10 is -(3 + 1) / (3 - 1) = -2 and element 14 is -2 * 3 * 1 / 2 =
  // -3.
  mat4_frustum(&f, -1, 3, -2, 2, 1, 3);
  EXPECT_FLOAT_EQ(f.m[0], 0.5f);    // 2n / (r - l)
  EXPECT_FLOAT_EQ(f.m[5], 0.5f);    // 2n / (t - b)
  EXPECT_FLOAT_EQ(f.m[8], 0.5f);    // (r + l) / (r - l)
  EXPECT_FLOAT_EQ(f.m[9], 0.0f);    // (t + b) / (t - b)
  EXPECT_FLOAT_EQ(f.m[10], -2.0f);  // -(f + n) / (f - n)
  EXPECT_FLOAT_EQ(f.m[14], -3.0f);  // -2 f n / (f - n)
  EXPECT_EQ(f.m[11], -1.0f);
  EXPECT_EQ(f.m[15], 0.0f);
}

TEST(Matrix, InfiniteFarPlaneStopsShortOfOne) {
  Matrix4 f;
  // A far value of -1 asks for no far plane. At distance d the depth after division by w is 0.999
  // - 0.999 / d, which is -0.999 at the near distance of 0.5 and approaches 0.999 without reaching
  // 1.
  mat4_perspective(&f, 60, 1.5f, 0.5f, -1);
  EXPECT_FLOAT_EQ(f.m[10], -0.999f);
  EXPECT_FLOAT_EQ(f.m[14], -1.998f * 0.5f);
  EXPECT_EQ(f.m[11], -1.0f);
  EXPECT_EQ(f.m[15], 0.0f);
  // h = tan(30 degrees) x near; element 5 = 2n / 2h.
  EXPECT_NEAR(f.m[5], 1.0f / std::tan(30.0f * 3.14159265f / 180.0f), 1e-5f);
  // The third argument is width over height, so x is scaled 1.5 times less than y: about 1.1547
  // against 1.7321.
  EXPECT_NEAR(f.m[0], f.m[5] / 1.5f, 1e-5f);
}

TEST(Matrix, DegenerateProjectionsAreAllZero) {
  Matrix4 m;
  // Each call from here on makes one extent of the view volume zero, which the usual formulas
  // would divide by. The result must be sixteen zeros, with no infinity or NaN.
  mat4_perspective(&m, 60, 1.5f, 2, 2);  // far == near
  EXPECT_TRUE(mat4_equal(m, Matrix4{}));
  mat4_perspective(&m, 0, 1.5f, 1, 10);  // no field of view
  EXPECT_TRUE(mat4_equal(m, Matrix4{}));
  mat4_perspective(&m, 60, 0, 1, 10);  // no width
  EXPECT_TRUE(mat4_equal(m, Matrix4{}));
  // Left equals right here, and bottom equals top in the next call.
  mat4_frustum(&m, 1, 1, -1, 1, 1, 10);
  EXPECT_TRUE(mat4_equal(m, Matrix4{}));
  mat4_frustum(&m, -1, 1, 2, 2, 1, 10);
  EXPECT_TRUE(mat4_equal(m, Matrix4{}));
  // The first call has no width, the second no depth.
  mat4_ortho(&m, 0, 0, 0, 10, -1, 1);
  EXPECT_TRUE(mat4_equal(m, Matrix4{}));
  mat4_ortho(&m, 0, 10, 0, 10, 1, 1);
  EXPECT_TRUE(mat4_equal(m, Matrix4{}));
}

TEST(Matrix, OrthoMapsTheBoxOntoTheCube) {
  Matrix4 o;
  // Bottom is 240 and top is 0, so y runs downwards as in a window: y = 0 maps to 1 and y = 240 to
  // -1. Depth changes sign too, so z = 1 lands on -1.
  mat4_ortho(&o, 0, 320, 240, 0, -1, 1);
  Vec3f p;
  mat4_transform_point(&p, o, Vec3f{0, 0, 1});
  expect_near(p, Vec3f{-1, 1, -1}, 1e-6f);
  mat4_transform_point(&p, o, Vec3f{320, 240, -1});
  expect_near(p, Vec3f{1, -1, 1}, 1e-6f);
  EXPECT_EQ(o.m[15], 1.0f);
}

TEST(Matrix, TransformPointDoesNotDivideByW) {
  Matrix4 f;
  mat4_frustum(&f, -1, 1, -1, 1, 1, 3);
  Vec3f p;
  // z comes out as -2 * -2 - 3 = 1, while x and y stay 1. Dividing by w would have made all three
  // 0.5.
  mat4_transform_point(&p, f, Vec3f{1, 1, -2});
  // w would be 2; the point is returned as M (p, 1) gives it.
  expect_near(p, Vec3f{1, 1, 1}, 1e-6f);
}

TEST(Matrix, AxisRotationsFollowTheRightHandRule) {
  struct Case {
    void (*rotate)(Vec3f *, const Vec3f &, float);
    void (*matrix)(Matrix4 *, float);
    Vec3f axis, from, to;
  };
  // A quarter turn about x takes y to z, about y takes z to x, and about z takes x to y. A wrong
  // sign in any of them would land on the opposite axis.
  const Case cases[] = {
      {vec3_rotated_x, mat4_rotation_x, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {vec3_rotated_y, mat4_rotation_y, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {vec3_rotated_z, mat4_rotation_z, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case &c : cases) {
    Vec3f v, w, u;
    c.rotate(&v, c.from, 90);
    expect_near(v, c.to, 1e-6f);
    Matrix4 m, about_axis;
    c.matrix(&m, 90);
    mat4_rotate_vector(&w, m, c.from);
    expect_near(w, c.to, 1e-6f);
    // The general axis form gives the same matrix, also for an axis not of unit
    // length.
    mat4_axis_rotation(&about_axis, Vec3f{c.axis.x * 3, c.axis.y * 3, c.axis.z * 3}, 90);
    expect_near(about_axis, m, 1e-7f);
    vec3_rotated_axis(&u, c.from, c.axis, 90);
    expect_near(u, c.to, 1e-6f);
    // The transposed rotation turns back.
    mat4_rotate_vector_transposed(&w, m, c.to);
    expect_near(w, c.from, 1e-6f);
  }
}

TEST(Matrix, RotationElementsAreGlsRotationMatrices) {
  Matrix4 m;
  mat4_rotation_x(&m, 30);
  // The angle is worked out in double and the sine and cosine are rounded to float once, because
  // the checks below are exact. An angle already rounded to float could shift the last bit.
  double radians = std::numbers::pi * 30.0 / 180.0;
  float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
  EXPECT_EQ(m.m[5], c);
  EXPECT_EQ(m.m[10], c);
  EXPECT_EQ(m.m[6], s);
  EXPECT_EQ(m.m[9], -s);
  mat4_rotation_y(&m, 30);
  // About y the signs sit the other way round: the positive sine is above the diagonal, in element
  // 8, and the negative one below it, in element 2.
  EXPECT_EQ(m.m[8], s);
  EXPECT_EQ(m.m[2], -s);
  mat4_rotation_z(&m, 30);
  EXPECT_EQ(m.m[1], s);
  EXPECT_EQ(m.m[4], -s);
  EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Matrix, RotationByZeroIsAnExactCopy) {
  const Vec3f v{0.1f, -7.3f, 1e-30f};
  Vec3f out;
  for (auto rotate : {vec3_rotated_x, vec3_rotated_y, vec3_rotated_z}) {
    rotate(&out, v, 0);
    EXPECT_TRUE(vec3_equal(out, v));
  }
  vec3_rotated_axis(&out, v, Vec3f{1, 2, 3}, 0);
  EXPECT_TRUE(vec3_equal(out, v));
  Vec3f self = v;
  // A zero axis has no direction to normalize, but a turn by 0 must still return the vector
  // untouched and not NaN.
  vec3_rotate_axis_self(&self, Vec3f{0, 0, 0}, 0);
  EXPECT_TRUE(vec3_equal(self, v));
  // Pi is not exact in floating point, so its sine may come out as a tiny nonzero number, and the
  // half turn gets a tolerance.
  vec3_rotate_z_self(&self, 180);
  expect_near(self, Vec3f{-v.x, -v.y, v.z}, 1e-6f);
}

TEST(Matrix, EulerRotationIsZTimesYTimesX) {
  Matrix4 rx, ry, rz, expected, m;
  mat4_rotation_x(&rx, 20);
  mat4_rotation_y(&ry, -35);
  mat4_rotation_z(&rz, 50);
  // A point is turned about x first, then y, then z. Rounded products depend on their grouping, so
  // the exact comparison below holds only for (rz * ry) * rx, not for rz * (ry * rx).
  mat4_mul(&expected, rz, ry);
  mat4_mul(&expected, expected, rx);
  mat4_euler_rotation(&m, 20, -35, 50);
  EXPECT_TRUE(mat4_equal(m, expected));
  // The setter leaves translation and bottom row alone.
  Matrix4 kept = kGeneral;
  mat4_set_euler_rotation(&kept, 20, -35, 50);
  // These are the bottom row (3, 7, 11, 15) and the translation (12, 13, 14); the nine in the next
  // loop are the upper 3x3 part.
  for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(kept.m[i], kGeneral.m[i]);
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(kept.m[i], expected.m[i]);
}

TEST(Matrix, ScalingMatrices) {
  Matrix4 s;
  mat4_scaling(&s, Vec3f{2, 3, 4});
  Vec3f p;
  mat4_transform_point(&p, s, Vec3f{1, 1, 1});
  EXPECT_TRUE(vec3_equal(p, Vec3f{2, 3, 4}));
  mat4_uniform_scaling(&s, 5);
  EXPECT_TRUE(mat4_equal(s, values({5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1})));
  vec3_scaled(&p, Vec3f{1, -2, 3}, 2);
  EXPECT_TRUE(vec3_equal(p, Vec3f{2, -4, 6}));
}

TEST(Matrix, NormalizeLeavesZeroAndUnitVectorsAlone) {
  // The length is 0, and dividing by it would give NaN in each component.
  Vec3f zero{0, 0, 0};
  vec3_normalize_self(&zero);
  EXPECT_TRUE(vec3_equal(zero, Vec3f{0, 0, 0}));
  Vec3f unit{0, 0, 1};
  vec3_normalize_self(&unit);
  EXPECT_TRUE(vec3_equal(unit, Vec3f{0, 0, 1}));
  Vec3f v;
  vec3_normalized(&v, Vec3f{3, 4, 0});
  expect_near(v, Vec3f{0.6f, 0.8f, 0}, 1e-7f);
  vec3_to_color(&v, Vec3f{0, 0, 1});
  EXPECT_TRUE(vec3_equal(v, Vec3f{0.5f, 0.5f, 1}));
  // The result is that of the unit vector (0, -1, 0), where each component becomes half of itself
  // plus 0.5, so y gives 0. The raw -5 put through the same sum would give -2.
  vec3_to_color(&v, Vec3f{0, -5, 0});
  EXPECT_TRUE(vec3_equal(v, Vec3f{0.5f, 0, 0.5f}));
}

}  // namespace
