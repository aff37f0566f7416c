/*
 * Checks the vector, matrix and rotation helpers against values worked out by hand or computed by
 * ODE. Points and bodies are turned about lines parallel to the world axes, geoms held in
 * transforms are located through their holder's pose, and the plain vector, matrix and float
 * routines are run on small inputs. Tests that need a body get a fresh world from the fixture and
 * hang a sphere on the body through a small owning struct. Results pass through shared comparison
 * helpers, where a tolerance of 0 demands exact equality.
 */
#include "sim/vecmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;

void expect_vec_near(const Vec3 &got, const Vec3 &want, double tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

void expect_vec_near(const dReal *got, const Vec3 &want, double tolerance) {
  expect_vec_near(Vec3{got[0], got[1], got[2]}, want, tolerance);
}

// ODE stores a 3x3 matrix as three rows of four, hence the index 4 * r + c. The fourth element of
// a row is padding and is not compared. A failure prints row and column as two digits, so "12" is
// row 1, column 2.
void expect_mat3_near(const dReal *got, const dReal *want, double tolerance) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[4 * r + c], want[4 * r + c], tolerance) << r << c;
}

// A world with one body; ODE itself is initialised once by the test main.
class BodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world = dWorldCreate();
    body = dBodyCreate(world);
  }
  // Destroying the world also destroys its bodies, but not geoms. A HeldSphere local to a test is
  // gone by now, so its transform leaves the body while the body still exists.
  void TearDown() override { dWorldDestroy(world); }

  dWorldID world = nullptr;
  dBodyID body = nullptr;
};

// Geom transforms are deprecated in ODE 0.16 but are what the fighters are made of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// A geom transform on the body, holding a small sphere at `offset` in the body's frame.
struct HeldSphere {
  // The sphere is created in no space and attached to no body, which ODE requires of a geom placed
  // in a transform. Only the transform is attached to the body, so the sphere's own position stays
  // an offset in the transform's frame. A null body leaves the transform free-standing.
  HeldSphere(dBodyID body, const Vec3 &offset) {
    transform = dCreateGeomTransform(nullptr);
    dGeomTransformSetCleanup(transform, 1);
    sphere = dCreateSphere(nullptr, 0.1);
    dGeomSetPosition(sphere, offset.x, offset.y, offset.z);
    dGeomTransformSetGeom(transform, sphere);
    if (body) dGeomSetBody(transform, body);
  }
  // Cleanup mode is on, so this destroys the held sphere too; destroying the sphere separately
  // would free it twice.
  ~HeldSphere() { dGeomDestroy(transform); }

  dGeomID transform;
  dGeomID sphere;
};

// The caller must destroy the returned geom.
dGeomID empty_transform() { return dCreateGeomTransform(nullptr); }

#pragma GCC diagnostic pop

// ---- points ----

struct PointCase {
  const char *name;
  void (*turn)(const Vec3 &, const Vec3 &, Vec3 *, double);
  Vec3 centre, point;
  double angle;
  Vec3 want;
};

TEST(RotatePoint, TurnsAboutTheCentreAndKeepsPointsOnTheReferenceAxis) {
  // Turns are right-handed: about y, +x goes to -z, and about x, +z goes to -y. In the off-origin
  // case the offset (2, 0) becomes (-2, 0), giving (-1, 2); z stays 7 because the centre's
  // coordinate along the axis has no effect. A point at the centre has no direction to turn and
  // must come back unchanged.
  const PointCase cases[] = {
      {"z quarter turn", rotate_point_about_z, {0, 0, 0}, {1, 1, 5}, kHalfPi, {-1, 1, 5}},
      {"z by 0 on +x", rotate_point_about_z, {0, 0, 0}, {1, 0, 2}, 0, {1, 0, 2}},
      {"z by 0 on -x", rotate_point_about_z, {0, 0, 0}, {-1, 0, 2}, 0, {-1, 0, 2}},
      {"z at the centre", rotate_point_about_z, {0, 0, 0}, {0, 0, 2}, 1.3, {0, 0, 2}},
      {"z off-origin centre", rotate_point_about_z, {1, 2, 9}, {3, 2, 7}, std::numbers::pi,
       {-1, 2, 7}},
      {"y quarter turn", rotate_point_about_y, {1, 2, 3}, {2, 5, 3}, kHalfPi, {1, 5, 2}},
      {"y by 0 on -z", rotate_point_about_y, {0, 0, 0}, {0, 4, -3}, 0, {0, 4, -3}},
      {"y at the centre", rotate_point_about_y, {1, 0, 1}, {1, 8, 1}, 0.4, {1, 8, 1}},
      {"x quarter turn", rotate_point_about_x, {0, 0, 0}, {7, 0, 2}, kHalfPi, {7, -2, 0}},
      {"x by 0 on -y", rotate_point_about_x, {0, 1, 0}, {5, -1, 0}, 0, {5, -1, 0}},
      {"x at the centre", rotate_point_about_x, {0, 1, 1}, {-4, 1, 1}, 2.0, {-4, 1, 1}},
  };
  for (const PointCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from NaN makes the comparison fail for a component the function does not write.
    Vec3 out{NAN, NAN, NAN};
    c.turn(c.centre, c.point, &out, c.angle);
    expect_vec_near(out, c.want, 1e-6);
  }
}

// The point is passed by reference, so it changes as soon as the output is written. Storing the
// new x and then reading it to compute y would give y = -1 here instead of 1.
TEST(RotatePoint, OutputMayBeThePointItself) {
  Vec3 p{1, 1, 5};
  rotate_point_about_z({0, 0, 0}, p, &p, kHalfPi);
  expect_vec_near(p, {-1, 1, 5}, 1e-6);
}

// ---- bodies ----

struct BodyCase {
  const char *name;
  void (*turn)(dBodyID, const Vec3 &, double);
  Vec3 axis;
  Vec3 want_position;
};

// A rigid turn about a line through the centre leaves the centre, and any point on
// that line, at the same place in the body's own frame: this ties the new position
// and the new rotation together.
TEST_F(BodyTest, TurnsBodyRigidlyAboutLineThroughCentre) {
  // The offset (1, 2, 0.25) gives the wanted positions. About z, (1, 2) becomes (-2, 1), and
  // adding the centre's (1, -1) gives (-1, 0) with z still 0.5.
  const Vec3 centre{1, -1, 0.25};
  // The start position is centre + (1, 2, 0.25).
  const BodyCase cases[] = {
      {"z", rotate_body_about_z, {0, 0, 1}, {-1, 0, 0.5}},
      {"spin z", spin_body_about_z, {0, 0, 1}, {-1, 0, 0.5}},
      {"y", rotate_body_about_y, {0, 1, 0}, {1.25, 1, -0.75}},
      {"x", rotate_body_about_x, {1, 0, 0}, {2, -1.25, 2.25}},
  };
  for (const BodyCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one body, so each sets the full pose again. The tilted start rotation makes
    // a turn composed in the wrong order show up, which an identity start would hide.
    dMatrix3 start;
    dRFromAxisAndAngle(start, 1, 2, 3, 0.4);
    dBodySetRotation(body, start);
    dBodySetPosition(body, 2, 1, 0.5);

    // Two points fix the line but not the angle about it; the angle is checked by the wanted
    // position, since the body starts off the line.
    const Vec3 on_axis{centre.x + c.axis.x, centre.y + c.axis.y, centre.z + c.axis.z};
    dVector3 centre_before, axis_before;
    dBodyGetPosRelPoint(body, centre.x, centre.y, centre.z, centre_before);
    dBodyGetPosRelPoint(body, on_axis.x, on_axis.y, on_axis.z, axis_before);

    c.turn(body, centre, kHalfPi);

    expect_vec_near(dBodyGetPosition(body), c.want_position, 1e-6);
    dVector3 centre_after, axis_after;
    dBodyGetPosRelPoint(body, centre.x, centre.y, centre.z, centre_after);
    dBodyGetPosRelPoint(body, on_axis.x, on_axis.y, on_axis.z, axis_after);
    expect_vec_near(centre_after, {centre_before[0], centre_before[1], centre_before[2]}, 1e-6);
    expect_vec_near(axis_after, {axis_before[0], axis_before[1], axis_before[2]}, 1e-6);
  }
}

TEST_F(BodyTest, QuarterTurnAboutZTurnsTheBodysAxes) {
  dBodySetPosition(body, 2, 0, 1);
  rotate_body_about_z(body, {1, 0, 0}, kHalfPi);
  expect_vec_near(dBodyGetPosition(body), {1, 1, 1}, 1e-6);
  const dReal *r = dBodyGetRotation(body);
  // Column 0 is the body's x axis, now along world +y; z stays up.
  expect_vec_near(Vec3{r[0], r[4], r[8]}, {0, 1, 0}, 1e-9);
  expect_vec_near(Vec3{r[2], r[6], r[10]}, {0, 0, 1}, 1e-9);
}

// ---- geoms held by transforms ----

TEST_F(BodyTest, TransformedGeomPoseCombinesTransformAndHeldPose) {
  // The held offset (1, 0, 0) is turned to (0, 1, 0) by the body and added to (1, 2, 3), giving
  // (1, 3, 3). Turns about z and x do not commute, so a product taken in the wrong order fails.
  dMatrix3 turn_z, held_rotation;
  dRFromAxisAndAngle(turn_z, 0, 0, 1, kHalfPi);
  dRFromAxisAndAngle(held_rotation, 1, 0, 0, kHalfPi);
  dBodySetPosition(body, 1, 2, 3);
  dBodySetRotation(body, turn_z);
  HeldSphere held(body, {1, 0, 0});
  dGeomSetRotation(held.sphere, held_rotation);

  dVector3 position;
  dMatrix3 rotation;
  EXPECT_EQ(transformed_geom_pose(held.transform, position, rotation), held.sphere);
  expect_vec_near(position, {1, 3, 3}, 1e-9);
  dMatrix3 want;
  dMultiply0_333(want, turn_z, held_rotation);
  expect_mat3_near(rotation, want, 1e-9);

  // From a pose given by the caller instead of the transform's own.
  dMatrix3 identity;
  dRSetIdentity(identity);
  // With an identity rotation the offset is simply added, giving (1, 0, 10); the body's pose must
  // not enter into it.
  const dReal elsewhere[4] = {0, 0, 10, 0};
  EXPECT_EQ(transformed_geom_pose_at(held.transform, elsewhere, identity, position, rotation),
            held.sphere);
  expect_vec_near(position, {1, 0, 10}, 1e-12);
  expect_mat3_near(rotation, held_rotation, 1e-12);
}

TEST(TransformedGeomPose, EmptyTransformGivesItsOwnPoseAndNoGeom) {
  const dGeomID transform = empty_transform();
  dGeomSetPosition(transform, 4, 5, 6);
  dVector3 position;
  dMatrix3 rotation;
  EXPECT_EQ(transformed_geom_pose(transform, position, rotation), nullptr);
  expect_vec_near(position, {4, 5, 6}, 0);
  expect_mat3_near(rotation, dGeomGetRotation(transform), 0);
  dGeomDestroy(transform);
}

// The sphere starts at (1, 2, 3) + (0, 0, 1) = (1, 2, 4). The turn takes the offset to (0, -1, 0),
// so holding the sphere still puts the body at (1, 2, 4) - (0, -1, 0) = (1, 3, 4).
TEST_F(BodyTest, SetBodyRotationKeepGeomLeavesHeldGeomInPlace) {
  dBodySetPosition(body, 1, 2, 3);
  HeldSphere held(body, {0, 0, 1});
  dMatrix3 turn_x;
  dRFromAxisAndAngle(turn_x, 1, 0, 0, kHalfPi);

  set_body_rotation_keep_geom(body, held.transform, turn_x);

  dVector3 position;
  dMatrix3 rotation;
  transformed_geom_pose(held.transform, position, rotation);
  expect_vec_near(position, {1, 2, 4}, 1e-9);
  // The held offset now points along -y, so the body moved the other way.
  expect_vec_near(dBodyGetPosition(body), {1, 3, 4}, 1e-9);
  expect_mat3_near(dBodyGetRotation(body), turn_x, 1e-9);
}

// ---- vectors ----

TEST(Vec3Ops, CrossDotLength) {
  const dReal x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, v[3] = {3, -4, 12};
  dReal out[3];
  vec3_cross(out, x, y);
  expect_vec_near(out, {0, 0, 1}, 0);
  vec3_cross(out, v, x);
  expect_vec_near(out, {0, 12, 4}, 0);
  EXPECT_EQ(vec3_dot(v, v), 169);
  EXPECT_EQ(vec3_length_sq(v), 169);
  EXPECT_EQ(vec3_length(v), 13);
}

TEST(Vec3Ops, NormalizeScalesToUnitLength) {
  dReal v[3] = {3, 0, 4};
  const dReal *n = vec3_normalized(v);
  expect_vec_near(n, {0.6, 0, 0.8}, 1e-15);
  expect_vec_near(v, {3, 0, 4}, 0);  // the argument is left alone
  vec3_normalize(v);
  expect_vec_near(v, {0.6, 0, 0.8}, 1e-15);
}

// Dividing by a zero length would give NaN, so zero input has defined results: the vector stays
// zero, and an angle with a zero vector on either side is 0.
TEST(Vec3Ops, ZeroVectorsGiveZeroNotNaN) {
  dReal zero[3] = {0, 0, 0};
  const dReal x[3] = {1, 0, 0};
  vec3_normalize(zero);
  expect_vec_near(zero, {0, 0, 0}, 0);
  expect_vec_near(vec3_normalized(zero), {0, 0, 0}, 0);
  EXPECT_EQ(vec3_angle(zero, x), 0);
  EXPECT_EQ(vec3_angle(x, zero), 0);
  EXPECT_EQ(vec3_angle_deg(zero, zero), 0);
}

// The arccosine of a value even slightly outside -1 to 1 is NaN, so the cosine has to be brought
// back into range. Exactly 0 and pi are expected.
TEST(Vec3Ops, AngleOfParallelVectorsIsNotNaN) {
  // These parallel vectors give a cosine of 1.0000000000000002 in doubles.
  const dReal a[3] = {3 * 0.1, 3 * 0.3, 3 * 0.7};
  const dReal b[3] = {a[0] * 3, a[1] * 3, a[2] * 3};
  const dReal minus_b[3] = {-b[0], -b[1], -b[2]};
  EXPECT_EQ(vec3_angle(a, b), 0);
  EXPECT_EQ(vec3_angle(a, minus_b), std::numbers::pi);
}

TEST(Vec3Ops, AngleInDegreesUsesSinglePrecisionFactor) {
  const dReal x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  EXPECT_DOUBLE_EQ(vec3_angle(x, y), kHalfPi);
  const double deg = vec3_angle_deg(x, y);
  EXPECT_NE(deg, 90);
  EXPECT_NEAR(deg, 1.5707963267948966 * 57.2957763671875, 1e-12);
  EXPECT_NEAR(deg, 89.999995, 1e-6);
}

// The limit itself counts as far: a distance of exactly 5 is returned, while 4.999 gives 0.
TEST(Vec3Ops, FarDistanceIsZeroBelowFive) {
  const struct {
    Vec3 a, b;
    double want;
  } cases[] = {
      {{0, 0, 0}, {4, 0, 0}, 0},
      {{1, 1, 1}, {1, 7, 1}, 6},
      {{0, 0, 0}, {3, 4, 0}, 5},
      {{0, 0, 0}, {0, 0, 4.999}, 0},
  };
  for (const auto &c : cases) {
    const dReal a[3] = {c.a.x, c.a.y, c.a.z}, b[3] = {c.b.x, c.b.y, c.b.z};
    EXPECT_DOUBLE_EQ(vec3_far_distance(a, b), c.want) << c.b.x << " " << c.b.y << " " << c.b.z;
  }
}

// The pointer from vec3_sub refers to storage that vec3_far_distance overwrites with its own
// difference, first argument minus second. A caller that needs the values after another such call
// must copy them.
TEST(Vec3Ops, SubAndFarDistanceShareTheirResult) {
  const dReal a[3] = {5, 5, 5}, b[3] = {1, 2, 3}, c[3] = {0, 0, 0};
  const dReal *d = vec3_sub(a, b);
  expect_vec_near(d, {4, 3, 2}, 0);
  vec3_far_distance(c, a);
  expect_vec_near(d, {-5, -5, -5}, 0);
}

// ---- matrices ----

TEST(MatOps, Mat3MulMultipliesAndLeavesFourthColumn) {
  dMatrix3 a, b, want;
  dRFromAxisAndAngle(a, 0, 0, 1, 0.7);
  dRFromAxisAndAngle(b, 1, 1, 0, -1.1);
  dMultiply0_333(want, a, b);
  // The markers 41 to 43 sit in the padding column and must survive. The output is the first
  // argument here, but the last one in mat3x4_mul.
  dMatrix3 out = {0, 0, 0, 41, 0, 0, 0, 42, 0, 0, 0, 43};
  mat3_mul(out, a, b);
  expect_mat3_near(out, want, 1e-12);
  EXPECT_EQ(out[3], 41);
  EXPECT_EQ(out[7], 42);
  EXPECT_EQ(out[11], 43);
}

// The product applies b first and then a: (4, 0, 0) turns to (0, 4, 0) and moves to (1, 6, 3). The
// opposite order would give (5, 2, 3).
TEST(MatOps, Mat3x4MulComposesAffineTransforms) {
  // a: quarter turn about z, then move by (1, 2, 3); b: move by (4, 0, 0).
  const dReal a[12] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3};
  const dReal b[12] = {1, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 0};
  dReal out[12];
  mat3x4_mul(a, b, out);
  expect_mat3_near(out, a, 0);
  expect_vec_near(Vec3{out[3], out[7], out[11]}, {1, 6, 3}, 0);
}

// ---- single precision ----

TEST(SinglePrecision, QuatToMatrixMatchesOde) {
  // Quaternions have the scalar part first, as in ODE. All twelve floats are compared, so the
  // fourth column must be written as zeros.
  const float identity_q[4] = {1, 0, 0, 0};
  float m[12];
  quat_to_matrix_f(identity_q, m);
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m[i], identity[i]) << i;

  dQuaternion q;
  dQFromAxisAndAngle(q, 1, -2, 0.5, 0.9);
  const float qf[4] = {float(q[0]), float(q[1]), float(q[2]), float(q[3])};
  dMatrix3 want;
  dRfromQ(want, q);
  quat_to_matrix_f(qf, m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[4 * r + c], want[4 * r + c], 1e-6) << r << c;
}

TEST(SinglePrecision, LerpHitsEndsAndMidpoint) {
  // These values are mostly inexact in binary, so a form such as a + (b - a) * t could miss b by a
  // rounding step at t = 1. Both ends must be hit exactly.
  float a[12], b[12], out[12];
  for (int i = 0; i < 12; ++i) {
    a[i] = 0.1f * float(i) - 0.3f;
    b[i] = 7.7f - 1.3f * float(i);
  }
  lerp_mat3x4f(a, b, out, 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], a[i]) << i;
  lerp_mat3x4f(a, b, out, 1);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], b[i]) << i;

  const float p[4] = {0, 2, -4, 1}, q[4] = {2, 6, 4, 1};
  // The 9 in the last place shows whether lerp_vec3f writes past its three components; lerp_vec4f
  // then replaces it with 1.
  float mid[4] = {9, 9, 9, 9};
  lerp_vec3f(p, q, mid, 0.5f);
  EXPECT_EQ(mid[0], 1);
  EXPECT_EQ(mid[1], 4);
  EXPECT_EQ(mid[2], 0);
  EXPECT_EQ(mid[3], 9);  // only three components
  lerp_vec4f(p, q, mid, 0.25f);
  EXPECT_EQ(mid[3], 1);
  EXPECT_EQ(mid[0], 0.5f);
  EXPECT_EQ(lerp_f(2, 10, 0.75f), 8);
}

}  // namespace
