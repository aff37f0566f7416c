// The tube extrusion: texture coordinates of the contexts (tube length, seams,
// persistence between calls), the sweep geometry (tolerances, angle joins, frames),
// the mesh output's record counts and capacity, the GL output's call order through
// a recording sink, a real drawing under Xvfb, and the strand accessors the hair
// tubes read.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "render/gl_test_env.h"
#include "render/tube_recorder.h"
#include "render/tubes.h"
#include "sim/hair_slot.h"

namespace {

using P3 = std::array<double, 3>;

constexpr float kUnset = 99.0f;  // what the caller left in a record
constexpr int kPlenty = INT_MIN;  // a capacity: the whole array

// The hair's contour: a regular polygon of `slices` sides whose last point repeats
// the first.
std::vector<double> polygon(int slices) {
  std::vector<double> c;
  for (int k = 0; k <= slices; k++) {
    const double a = 2.0 * M_PI * (k % slices) / slices;
    c.push_back(std::cos(a));
    c.push_back(std::sin(a));
  }
  return c;
}

// One call's input: contour (also the normals unless switched off), polyline, a
// uniform radius or per-point transforms, and up.
struct Tube {
  std::vector<double> contour;
  std::vector<P3> points;
  double radius = 1.0;
  std::vector<double> transforms;  // 6 per point; empty: uniform radius
  bool normals = true;
  P3 up = {0, 0, 1};

  int ncp() const { return static_cast<int>(contour.size() / 2); }
  int npoints() const { return static_cast<int>(points.size()); }
  const double (*c() const)[2] { return reinterpret_cast<const double(*)[2]>(contour.data()); }
  const double (*n() const)[2] { return normals ? c() : nullptr; }
  const double (*p() const)[3] {
    return reinterpret_cast<const double(*)[3]>(points.data());
  }
  std::vector<double> xf() const {
    if (!transforms.empty()) return transforms;
    std::vector<double> x;
    for (size_t i = 0; i < points.size(); i++)
      for (double v : {radius, 0.0, 0.0, 0.0, radius, 0.0}) x.push_back(v);
    return x;
  }

  // The mesh output into an array of `room` records (default: the most any contour
  // needs, plus spare ones) with capacity `capacity` (default: room), and four more
  // records that the call must not touch.
  std::vector<TubeVertex> mesh(int *written, int capacity = kPlenty, int room = -1) const {
    if (room < 0) room = std::max(0, 6 * ncp() * (npoints() - 3) + 6 * (ncp() - 1)) + 8;
    if (capacity == kPlenty) capacity = room;
    std::vector<TubeVertex> out(static_cast<size_t>(room) + 4);
    for (TubeVertex &v : out) std::fill_n(&v.position[0], 8, kUnset);
    const std::vector<double> x = xf();
    *written = tube_extrude_mesh(ncp(), c(), n(), up.data(), npoints(), p(),
                                 reinterpret_cast<const double(*)[2][3]>(x.data()), out.data(),
                                 capacity);
    return out;
  }
  void gl() const {
    const std::vector<double> x = xf();
    tube_extrude_gl(ncp(), c(), n(), up.data(), npoints(), p(),
                    reinterpret_cast<const double(*)[2][3]>(x.data()));
  }
};

Tube straight_x(std::vector<double> xs, int slices, double radius) {
  Tube t;
  t.contour = polygon(slices);
  for (double x : xs) t.points.push_back({x, 0, 0});
  t.radius = radius;
  return t;
}

// Where segment s's facet records start in the mesh output of a closed contour over
// `segments` segments: the front cap comes before the first segment's facets, the
// back cap before the last one's.
int facet_block(int ncp, int segments, int s) {
  const int cap = 3 * (ncp - 2);
  return cap + 6 * ncp * s + (s == segments - 1 ? cap : 0);
}

// Every test here installs a recording sink, so that nothing reaches GL without a
// context, and starts from context 0.
class TubeTest : public testing::Test {
 protected:
  void SetUp() override { tube_select_context(0); }
  void TearDown() override { tube_select_context(0); }
  TubeRecorder rec_;
};

// ---- mesh record counts and capacity ----

TEST_F(TubeTest, MeshRecordCountsAndCapacity) {
  Tube square5 = straight_x({0, 0, 1, 2.5, 3}, 4, 0.5);  // ncp 5 over 5 points
  Tube triangle4 = straight_x({0, 0, 1, 2}, 3, 0.5);     // ncp 4 over 4 points
  Tube open_square = triangle4;
  open_square.contour = {1, 0, 0, 1, -1, 0, 0, -1};  // ncp 4, last point not the first
  Tube three_points = straight_x({0, 0, 1}, 4, 0.5);
  Tube coincident = straight_x({1, 1, 1, 1, 1}, 4, 0.5);
  Tube no_contour = square5;
  no_contour.contour.clear();
  struct Case {
    const char *name;
    const Tube *tube;
    int capacity;
    int written;
    bool warned;
  };
  const Case cases[] = {
      {"square over 5 points", &square5, kPlenty, 78, false},
      {"square, exact room", &square5, 78, 78, false},
      {"square, one short", &square5, 77, 77, true},
      {"square, no room", &square5, 0, 0, true},
      {"square, negative room", &square5, -5, 0, true},
      {"closed triangle over 4 points", &triangle4, kPlenty, 36, false},
      {"open square: ncp - 1 cap triangles", &open_square, kPlenty, 6 * 4 + 2 * 3 * 3, false},
      {"three points", &three_points, kPlenty, 0, false},
      {"all points coincide", &coincident, kPlenty, 0, false},
      {"no contour points", &no_contour, kPlenty, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int written = -1;
    testing::internal::CaptureStderr();
    const int room = c.capacity == kPlenty ? -1 : std::max(c.capacity, 0);
    std::vector<TubeVertex> out = c.tube->mesh(&written, c.capacity, room);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, c.written);
    // Nothing past the records written, not even past the capacity.
    for (size_t i = static_cast<size_t>(std::max(written, 0)); i < out.size(); i++)
      for (int f = 0; f < 8; f++) ASSERT_EQ((&out[i].position[0])[f], kUnset) << i;
    if (c.warned) {
      EXPECT_EQ(err, "Extrusion: Warning: vertex array full after " + std::to_string(c.written) +
                         " vertices, tube cut short\n");
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// A closed contour's caps are fans whose first triangle repeats the apex: ncp - 2
// triangles each, the first with two equal corners, all with the cap normal and no
// texture.
TEST_F(TubeTest, ClosedContourCapsAreFansFromTheLastPoint) {
  const Tube t = straight_x({0, 0, 1, 2}, 3, 0.5);
  int written = 0;
  const std::vector<TubeVertex> out = t.mesh(&written);
  ASSERT_EQ(written, 36);
  for (int cap = 0; cap < 2; cap++) {
    SCOPED_TRACE(cap == 0 ? "front" : "back");
    const TubeVertex *v = &out[6 * cap];
    for (int f = 0; f < 3; f++) EXPECT_EQ(v[0].position[f], v[1].position[f]);
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(v[i].s, 0.0f);
      EXPECT_EQ(v[i].t, 0.0f);
      EXPECT_FLOAT_EQ(v[i].normal[0], cap == 0 ? -1.0f : 1.0f);
      EXPECT_FLOAT_EQ(v[i].position[0], cap == 0 ? 0.0f : 1.0f);
    }
  }
}

// ---- texture coordinates ----

// A facet record's t is the tube length at its loop; along +x with square cuts that
// is the vertex's x. The length carries on into the next tube drawn with the same
// context when that tube's first segment ends at point 3 or later.
TEST_F(TubeTest, LengthRunsAlongTheTubeAndCarriesOn) {
  tube_select_context(TUBE_TEX_POS_PLANAR);
  const Tube first = straight_x({0, 0, 1.5, 4.0, 5.0}, 6, 0.25);
  int written = 0;
  std::vector<TubeVertex> out = first.mesh(&written);
  const int ncp = first.ncp();
  ASSERT_EQ(written, 6 * ncp * 2 + 6 * (ncp - 2));
  struct Block {
    int segment;
    float front, back;
  };
  for (const Block &b : {Block{0, 0.0f, 1.5f}, Block{1, 1.5f, 4.0f}}) {
    const TubeVertex *v = &out[facet_block(ncp, 2, b.segment)];
    for (int i = 0; i < 6 * ncp; i++) {
      const bool back = i % 6 >= 2 && i % 6 <= 4;
      EXPECT_EQ(v[i].t, back ? b.back : b.front) << b.segment << " record " << i;
      EXPECT_FLOAT_EQ(v[i].position[0], v[i].t);
    }
  }

  // Points 1 and 2 coincide: the only segment ends at point 3, and its front loop
  // sits at the 4.0 the last tube reached.
  const Tube second = straight_x({-1, 0, 0, 2, 3}, 6, 0.25);
  out = second.mesh(&written);
  ASSERT_EQ(written, 6 * ncp + 6 * (ncp - 2));
  const TubeVertex *v = &out[facet_block(ncp, 1, 0)];
  for (int i = 0; i < 6 * ncp; i++) {
    const bool back = i % 6 >= 2 && i % 6 <= 4;
    EXPECT_EQ(v[i].t, back ? 6.0f : 4.0f) << i;
  }

  // A first segment ending at point 2 starts again from 0.
  out = first.mesh(&written);
  EXPECT_EQ(out[facet_block(ncp, 2, 0)].t, 0.0f);
}

// Around a closed contour the cylinder modes continue past 0 or 1 at the seam
// instead of wrapping, so neighbouring vertices never differ by almost 1; each
// segment starts the seam test afresh.
TEST_F(TubeTest, CylinderModesNeverJumpAtTheSeam) {
  const Tube t = straight_x({0, 0, 1, 2, 3}, 8, 0.3);
  const int ncp = t.ncp();
  for (int mode : {TUBE_TEX_POS_CYLINDER, TUBE_TEX_NORMAL_CYLINDER, TUBE_TEX_CONTOUR_CYLINDER,
                   TUBE_TEX_CONTOUR_NORMAL_CYLINDER}) {
    SCOPED_TRACE(mode);
    tube_select_context(mode);
    int written = 0;
    const std::vector<TubeVertex> out = t.mesh(&written);
    ASSERT_EQ(written, 6 * ncp * 2 + 6 * (ncp - 2));
    for (int s = 0; s < 2; s++) {
      const TubeVertex *v = &out[facet_block(ncp, 2, s)];
      EXPECT_GE(v[0].s, 0.0f);
      EXPECT_LE(v[0].s, 1.0f);
      float lo = v[0].s, hi = v[0].s;
      for (int i = 1; i < 6 * ncp; i++) {
        EXPECT_LE(std::fabs(v[i].s - v[i - 1].s), 0.2f) << "segment " << s << " record " << i;
        lo = std::min(lo, v[i].s);
        hi = std::max(hi, v[i].s);
      }
      EXPECT_GT(hi - lo, 0.85f) << "once around";
      EXPECT_TRUE(lo < 0.0f || hi > 1.0f) << "past the seam";
    }
  }
}

// Every mode on a bent tube, with and without contour normals: cap records get
// s = t = 0, facet records a finite pair, except where a mode has nothing to work
// from (mode 0, and the contour-normal modes without normals), which leaves the
// caller's values. Mode 12 stays on the sphere's equator or one turn off it.
TEST_F(TubeTest, EveryModeOnABentTube) {
  Tube t;
  t.contour = polygon(5);
  t.points = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1.5, 0.8, 0.3}, {1.2, 1.5, 0.9}, {2, 2, 2}};
  t.radius = 0.2;
  const int ncp = t.ncp();
  for (bool normals : {true, false}) {
    t.normals = normals;
    for (int mode = 0; mode < TUBE_CONTEXTS; mode++) {
      SCOPED_TRACE(std::to_string(mode) + (normals ? " with normals" : " without normals"));
      tube_select_context(mode);
      rec_.clear();
      int written = 0;
      const std::vector<TubeVertex> out = t.mesh(&written);
      ASSERT_EQ(written, 6 * ncp * 3 + 6 * (ncp - 2));
      const bool untouched =
          mode == TUBE_TEX_NONE ||
          (!normals && (mode == TUBE_TEX_CONTOUR_NORMAL_PLANAR ||
                        mode == TUBE_TEX_CONTOUR_NORMAL_CYLINDER ||
                        mode == TUBE_TEX_CONTOUR_NORMAL_SPHERE));
      EXPECT_EQ(rec_.count(TubeRecorder::TEXCOORD), untouched ? 0 : 6 * ncp * 3);
      for (int s = 0; s < 3; s++) {
        const int start = facet_block(ncp, 3, s);
        for (int i = start; i < start + 6 * ncp; i++) {
          if (untouched) {
            ASSERT_EQ(out[i].s, kUnset) << i;
            ASSERT_EQ(out[i].t, kUnset) << i;
            continue;
          }
          ASSERT_TRUE(std::isfinite(out[i].s) && std::isfinite(out[i].t)) << i;
          if (mode == TUBE_TEX_CONTOUR_NORMAL_SPHERE) {
            ASSERT_TRUE(out[i].t == -0.5f || out[i].t == 0.5f || out[i].t == 1.5f) << out[i].t;
          }
        }
      }
      const int cap = 3 * (ncp - 2);
      for (int i : {0, cap - 1, facet_block(ncp, 3, 2) - cap, facet_block(ncp, 3, 2) - 1}) {
        EXPECT_EQ(out[i].s, 0.0f) << i;
        EXPECT_EQ(out[i].t, 0.0f) << i;
      }
      // Without normals every facet has the zero normal; the caps keep theirs.
      const float *fn = out[facet_block(ncp, 3, 1)].normal;
      const float length = std::sqrt(fn[0] * fn[0] + fn[1] * fn[1] + fn[2] * fn[2]);
      EXPECT_NEAR(length, normals ? 1.0f : 0.0f, 1e-5f);
      EXPECT_NEAR(std::fabs(out[0].normal[0]), 1.0f, 1e-5f);
    }
  }
}

// Only the low byte names a context, and a low byte of 13..255 names none: those
// modes draw as mode 0.
TEST_F(TubeTest, ModesOutsideTheTableUseContextZero) {
  const int cases[][2] = {{0, 0},   {12, 12}, {13, 0},  {200, 0},  {255, 0},
                          {256, 0}, {257, 1}, {268, 12}, {-1, 0},  {-244, 12}};
  const Tube t = straight_x({0, 0, 1, 2}, 4, 0.5);
  for (const auto &c : cases) {
    SCOPED_TRACE(c[0]);
    tube_select_context(c[0]);
    EXPECT_EQ(tube_current_context(), c[1]);
    int written = 0;
    const std::vector<TubeVertex> out = t.mesh(&written);
    ASSERT_EQ(written, 6 * 5 + 6 * 3);
    EXPECT_EQ(rec_.last().context, c[1]);
    EXPECT_EQ(out[written - 1].s == kUnset, c[1] == 0);
  }
}

// A point at the centre of the contour has no direction: the sphere modes put it
// on the equator (s = t = 0.5).
TEST_F(TubeTest, SphereModeAtTheAxis) {
  Tube t = straight_x({0, 0, 1, 2}, 4, 1.0);
  t.contour = {1, 0, 0, 0, 0, 1};  // open: the middle point on the axis
  tube_select_context(TUBE_TEX_POS_SPHERE);
  int written = 0;
  const std::vector<TubeVertex> out = t.mesh(&written);
  // Front fan of 2, back fan of 2, then facet 0: F[1], F[0], ... F[1] is the axis.
  const TubeVertex &axis = out[6 + 6 + 0];
  EXPECT_EQ(axis.position[1], 0.0f);
  EXPECT_EQ(axis.position[2], 0.0f);
  EXPECT_EQ(axis.s, 0.5f);
  EXPECT_EQ(axis.t, 0.5f);
}

// ---- geometry ----

// A straight tube in any direction: the cuts are square, facet normals are
// perpendicular to the tube and point away from its axis, the cap normals point
// out of both ends. A tube straight down from up (0, 0, 1) says so once and
// takes (0, 1, 0) for its frame.
TEST_F(TubeTest, StraightTubeNormalsPointOutward) {
  struct Case {
    P3 dir;
    bool warned;
  };
  const Case cases[] = {{{0, 1, 0}, false}, {{1, 0, 0}, false}, {{0, 0, -1}, true},
                        {{0.6, 0, 0.8}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.dir[0]) + " " + std::to_string(c.dir[1]) + " " +
                 std::to_string(c.dir[2]));
    Tube t;
    t.contour = polygon(8);
    t.radius = 0.2;
    const P3 base = {0.5, -0.25, 1.0};
    for (double k : {0.0, 0.0, 1.0, 2.0, 3.0})
      t.points.push_back({base[0] + k * c.dir[0], base[1] + k * c.dir[1], base[2] + k * c.dir[2]});
    int written = 0;
    testing::internal::CaptureStderr();
    const std::vector<TubeVertex> out = t.mesh(&written);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.warned ? "Extrusion: Warning: contour up vector parallel to tubing "
                              "direction \n"
                            : "");
    const int ncp = t.ncp();
    ASSERT_EQ(written, 6 * ncp * 2 + 6 * (ncp - 2));
    for (int i = 0; i < written; i++) {
      const TubeVertex &v = out[i];
      double along = 0, rel[3], out_dot = 0;
      for (int f = 0; f < 3; f++) along += (v.position[f] - base[f]) * c.dir[f];
      for (int f = 0; f < 3; f++) rel[f] = v.position[f] - base[f] - along * c.dir[f];
      double n_along = 0;
      for (int f = 0; f < 3; f++) n_along += v.normal[f] * c.dir[f];
      for (int f = 0; f < 3; f++) out_dot += v.normal[f] * rel[f];
      const bool front_cap = i < 3 * (ncp - 2);
      const bool back_cap = i >= facet_block(ncp, 2, 1) - 3 * (ncp - 2) && i < facet_block(ncp, 2, 1);
      if (front_cap || back_cap) {
        EXPECT_NEAR(n_along, front_cap ? -1.0 : 1.0, 1e-5) << i;
        EXPECT_NEAR(along, front_cap ? 0.0 : 2.0, 1e-5) << i;
      } else {
        EXPECT_NEAR(n_along, 0.0, 1e-5) << i;
        EXPECT_GT(out_dot, 0.1) << "outward, " << i;
        const double r = std::sqrt(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]);
        EXPECT_NEAR(r, 0.2, 1e-5) << i;
      }
    }
  }
  // The frame of a segment straight down from up (0, 0, 1).
  const double s[3] = {0, 0, 1}, e[3] = {0, 0, 0}, up[3] = {0, 0, 1};
  double m[16];
  tube_segment_frame(s, e, up, m);
  EXPECT_EQ((P3{m[4], m[5], m[6]}), (P3{0, 1, 0}));
  EXPECT_EQ((P3{m[8], m[9], m[10]}), (P3{0, 0, 1})) << "local z against the direction";
  EXPECT_EQ((P3{m[12], m[13], m[14]}), (P3{0, 0, 1}));
}

// At a 90-degree bend the two segments are both cut by the 45-degree plane and meet
// there point for point.
TEST_F(TubeTest, RightAngleBendMeetsInTheBisectingPlane) {
  Tube t;
  t.contour = polygon(8);
  t.radius = 0.2;
  t.points = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}};
  const int ncp = t.ncp();
  int written = 0;
  const std::vector<TubeVertex> out = t.mesh(&written);
  ASSERT_EQ(written, 6 * ncp * 2 + 6 * (ncp - 2));
  const TubeVertex *first = &out[facet_block(ncp, 2, 0)], *second = &out[facet_block(ncp, 2, 1)];
  double spread = 0;
  for (int j = 0; j < ncp; j++) {
    SCOPED_TRACE(j);
    const float *b = first[6 * j + 2].position;   // B[j] of the first segment
    const float *f = second[6 * j + 1].position;  // F[j] of the second
    for (int k = 0; k < 3; k++) EXPECT_NEAR(b[k], f[k], 1e-6);
    EXPECT_NEAR((b[0] - 1.0) + b[1], 0.0, 1e-6) << "on the plane x - 1 + y = 0";
    spread = std::max(spread, std::fabs(static_cast<double>(b[1])));
  }
  EXPECT_NEAR(spread, 0.2, 1e-6) << "the cut runs 0.2 either side of the bend";
}

TEST(TubeGeometry, BisectingPlanes) {
  struct Case {
    const char *name;
    P3 k, l, m, normal;
  };
  const double h = std::sqrt(0.5);
  const Case cases[] = {
      {"right angle", {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-h, -h, 0}},
      {"straight", {0, 0, 0}, {2, 0, 0}, {5, 0, 0}, {1, 0, 0}},
      {"nearly straight", {0, 0, 0}, {1, 0, 0}, {2, 1e-3, 0}, {1, 0, 0}},
      {"reversal", {0, 0, 0}, {0, 2, 0}, {0, 1, 0}, {0, 1, 0}},
      {"first pair coincides", {3, 3, 3}, {3, 3, 3}, {3, 3, 5}, {0, 0, 1}},
      {"last pair coincides", {0, 0, 0}, {0, -4, 0}, {0, -4, 0}, {0, -1, 0}},
      {"all coincide", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    double n[3];
    tube_bisecting_plane(c.k.data(), c.l.data(), c.m.data(), n);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(n[i], c.normal[i], 1e-12) << i;
  }
}

// Tolerances are relative to the size of the data: the same shapes a thousand
// times bigger or further out give the same answers.
TEST(TubeGeometry, ColinearAndCoincidentAreRelative) {
  struct Case {
    P3 a, b, c;
    bool colinear;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, true},
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, false},
      {{0, 0, 0}, {1, 0, 0}, {2, 1e-4, 0}, false},
      {{0, 0, 0}, {1, 0, 0}, {2, 1e-6, 0}, true},
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, true},
      {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, true},
      {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, true},
  };
  for (double scale : {1.0, 1000.0, 1e-3}) {
    for (const Case &c : cases) {
      P3 a, b, cc;
      for (int i = 0; i < 3; i++) a[i] = scale * c.a[i], b[i] = scale * c.b[i], cc[i] = scale * c.c[i];
      EXPECT_EQ(tube_colinear(a.data(), b.data(), cc.data()), c.colinear)
          << scale << ": " << c.b[0] << " " << c.c[0] << " " << c.c[1];
    }
  }

  // Two points count as one when their distance is at most 2e-6 of their sum.
  struct Skip {
    std::vector<P3> points;
    int from, next;
    double length;
  };
  const Skip skips[] = {
      {{{0, 0, 0}, {0.001, 0, 0}, {1, 0, 0}}, 0, 1, 0.001},
      {{{1000, 0, 0}, {1000.001, 0, 0}, {1001, 0, 0}}, 0, 2, 0.999},
      {{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 0, 3, 0.0},
      {{{1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 0}}, 1, 2, 2.0},
  };
  for (const Skip &s : skips) {
    double length = -1, diff[3];
    const int next = tube_skip_degenerate(s.from, static_cast<int>(s.points.size()),
                                          reinterpret_cast<const double(*)[3]>(s.points.data()),
                                          &length, diff);
    EXPECT_EQ(next, s.next) << s.points[1][0];
    EXPECT_NEAR(length, s.length, 1e-9) << s.points[1][0];
  }
}

TEST(TubeGeometry, LineMeetsPlane) {
  const double p[3] = {0, 0, -2}, n[3] = {0, 0, 1};
  const double a[3] = {1, 2, 0}, b[3] = {3, 4, -4};
  double out[3];
  tube_intersect_line_plane(p, n, a, b, out);
  EXPECT_EQ((P3{out[0], out[1], out[2]}), (P3{2, 3, -2}));
  const double flat[3] = {1, 0, 0}, c[3] = {1, 5, 7};  // the line a-c lies parallel to it
  tube_intersect_line_plane(p, flat, a, c, out);
  EXPECT_EQ((P3{out[0], out[1], out[2]}), (P3{1, 2, 0}));
}

// The up vector loses its part along the first real direction; parallel, it says
// so and becomes that direction; no direction at all leaves it as it was.
TEST(TubeGeometry, UpVectorCheck) {
  struct Case {
    std::vector<P3> points;
    P3 up, expected;
    bool warned;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {1, 0, 1}, {0, 0, 1}, false},
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, -3}, {0, 0, -4}}, {0, 0, 1}, {0, 0, -1}, true},
      {{{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 9}}, {0, 0, 1}, {0, 0, 1}, false},
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 0}, {0, 1, 0}, false},
  };
  for (const Case &c : cases) {
    P3 up = c.up;
    testing::internal::CaptureStderr();
    tube_up_sanity_check(up.data(), static_cast<int>(c.points.size()),
                         reinterpret_cast<const double(*)[3]>(c.points.data()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(up, c.expected);
    EXPECT_EQ(err, c.warned
                       ? "Extrusion: Warning: contour up vector parallel to tubing direction \n"
                       : "");
  }
}

// ---- GL output through the recording sink ----

struct Triangle {
  std::array<P3, 3> p;
};

// The triangles of a tessellator's begin/vertex/end batch.
std::vector<Triangle> batch_triangles(unsigned mode, const std::vector<P3> &v) {
  std::vector<Triangle> out;
  for (size_t i = 2; i < v.size(); i++) {
    if (mode == GL_TRIANGLES && i % 3 == 2)
      out.push_back({{v[i - 2], v[i - 1], v[i]}});
    else if (mode == GL_TRIANGLE_FAN)
      out.push_back({{v[0], v[i - 1], v[i]}});
    else if (mode == GL_TRIANGLE_STRIP)
      out.push_back({{v[i - 2], v[i - 1], v[i]}});
  }
  return out;
}

double area(const Triangle &t) {
  const double e[3] = {t.p[1][0] - t.p[0][0], t.p[1][1] - t.p[0][1], t.p[1][2] - t.p[0][2]};
  const double f[3] = {t.p[2][0] - t.p[0][0], t.p[2][1] - t.p[0][1], t.p[2][2] - t.p[0][2]};
  const double c[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2],
                       e[0] * f[1] - e[1] * f[0]};
  return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// One segment of 2 along +x: in the segment's frame, the front cap's polygon through
// the tessellator at z = 0, the back cap's at z = -2, then one triangle batch with
// a normal before each facet and a texture coordinate before each vertex, in the
// order F[j], B[j], F[j+1], B[j], B[j+1], F[j+1]. A point colinear with its
// neighbours is left out of the caps.
TEST_F(TubeTest, GlCallOrder) {
  struct Case {
    const char *name;
    std::vector<double> contour;
    bool has_midpoint;
  };
  const Case cases[] = {
      {"closed square", polygon(4), false},
      {"open square with a midpoint on its last edge", {1, 0, 0, 1, -1, 0, 0, -1, 0.5, -0.5},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Tube t = straight_x({0, 0, 2, 3}, 4, 1.0);
    t.contour = c.contour;
    const int ncp = t.ncp(), k = ncp - 1;
    tube_select_context(TUBE_TEX_POS_PLANAR);
    rec_.clear();
    t.gl();
    ASSERT_EQ(rec_.calls.size(), 1u);
    EXPECT_FALSE(rec_.last().mesh);
    const std::vector<TubeRecorder::Event> &ev = rec_.events;
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.front().kind, TubeRecorder::PUSH);
    EXPECT_EQ(ev.back().kind, TubeRecorder::POP);
    size_t i = 1;

    for (int cap = 0; cap < 2; cap++) {
      SCOPED_TRACE(cap == 0 ? "front cap" : "back cap");
      const double z = cap == 0 ? 0.0 : -2.0;
      ASSERT_EQ(ev[i].kind, TubeRecorder::NORMAL);
      EXPECT_EQ(ev[i].local, (P3{0, 0, cap == 0 ? 1.0 : -1.0}));
      i++;
      double covered = 0;
      // The tessellator's batches, up to the next normal or the facets' batch.
      while (ev[i].kind == TubeRecorder::BEGIN && ev[i + 1].kind == TubeRecorder::VERTEX) {
        const unsigned mode = ev[i++].mode;
        std::vector<P3> v;
        for (; ev[i].kind == TubeRecorder::VERTEX; i++) {
          v.push_back(ev[i].local);
          EXPECT_EQ(ev[i].local[2], z);
          if (c.has_midpoint) {
            EXPECT_NE(ev[i].local, (P3{0.5, -0.5, z})) << "colinear point";
          }
        }
        ASSERT_EQ(ev[i++].kind, TubeRecorder::END);
        for (const Triangle &tri : batch_triangles(mode, v)) covered += area(tri);
      }
      EXPECT_NEAR(covered, 2.0, 1e-9) << "the whole square";
    }

    ASSERT_EQ(ev[i].kind, TubeRecorder::BEGIN);
    EXPECT_EQ(ev[i++].mode, static_cast<unsigned>(GL_TRIANGLES));
    auto loop = [&](bool back, int j) { return P3{c.contour[2 * j], c.contour[2 * j + 1], back ? -2.0 : 0.0}; };
    for (int j = 0; j < ncp; j++) {
      SCOPED_TRACE(j);
      const int a = j < k ? j : k, b = j < k ? j + 1 : 0;
      ASSERT_EQ(ev[i].kind, TubeRecorder::NORMAL);
      EXPECT_EQ(ev[i++].local, (P3{c.contour[2 * a], c.contour[2 * a + 1], 0}));
      const std::pair<bool, int> order[6] = {{false, a}, {true, a}, {false, b},
                                             {true, a},  {true, b}, {false, b}};
      for (const auto &[back, index] : order) {
        ASSERT_EQ(ev[i].kind, TubeRecorder::TEXCOORD);
        EXPECT_EQ(ev[i++].local[1], back ? 2.0 : 0.0);
        ASSERT_EQ(ev[i].kind, TubeRecorder::VERTEX);
        const P3 expected = loop(back, index);
        for (int f = 0; f < 3; f++) EXPECT_NEAR(ev[i].local[f], expected[f], 1e-12);
        i++;
      }
    }
    EXPECT_EQ(ev[i++].kind, TubeRecorder::END);
    EXPECT_EQ(i, ev.size() - 1);
    // The frame takes local -z along +x from the start point: the last facet ends
    // with B[0] at x = 2 and F[0] at x = 0.
    EXPECT_NEAR(ev[ev.size() - 5].world[0], 2.0, 1e-12);
    EXPECT_NEAR(ev[ev.size() - 3].world[0], 0.0, 1e-12);
  }

  // Context 0 issues no texture coordinates.
  tube_select_context(0);
  rec_.clear();
  straight_x({0, 0, 2, 3}, 4, 1.0).gl();
  EXPECT_EQ(rec_.count(TubeRecorder::TEXCOORD), 0);
  EXPECT_GT(rec_.count(TubeRecorder::VERTEX), 6 * 5);
}

// Contour and polyline counts the caller got wrong draw nothing; a contour larger
// than any strand's works from the heap.
TEST_F(TubeTest, AnyCounts) {
  struct Case {
    int ncp, npoints;
    int batches;  // triangle batches: one per segment
  };
  const Case cases[] = {{-1, 5, 0}, {0, 5, 0}, {1, 5, 2}, {2, 5, 2},   {5, -1, 0},
                        {5, 0, 0},  {5, 1, 0}, {5, 3, 0}, {5, 4, 1}, {1001, 4, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.ncp) + " contour points, " + std::to_string(c.npoints) +
                 " points");
    Tube t = straight_x({}, 4, 0.5);
    t.contour = c.ncp > 0 ? polygon(c.ncp - 1 > 0 ? c.ncp - 1 : 1) : std::vector<double>{};
    t.contour.resize(2 * std::max(c.ncp, 0));
    for (int p = 0; p < std::max(c.npoints, 0); p++) t.points.push_back({0.5 * p, 0, 0});
    rec_.clear();
    const std::vector<double> x = t.xf();
    tube_extrude_gl(c.ncp, t.c(), t.n(), nullptr, c.npoints, t.p(),
                    reinterpret_cast<const double(*)[2][3]>(x.data()));
    // A facet batch opens with a normal, a cap's tessellated batch with a vertex.
    int batches = 0, facet_vertices = 0;
    bool in_facets = false;
    const std::vector<TubeRecorder::Event> &ev = rec_.events;
    for (size_t i = 0; i < ev.size(); i++) {
      if (ev[i].kind == TubeRecorder::BEGIN) {
        in_facets = i + 1 < ev.size() && ev[i + 1].kind == TubeRecorder::NORMAL;
        batches += in_facets;
      }
      if (ev[i].kind == TubeRecorder::END) in_facets = false;
      if (ev[i].kind == TubeRecorder::VERTEX && in_facets) facet_vertices++;
    }
    EXPECT_EQ(batches, c.batches);
    EXPECT_EQ(facet_vertices, 6 * std::max(c.ncp, 0) * c.batches);
  }
}

// Facets of a segment whose points scale the contour unevenly are lit by the
// normals of its front loop: the contour normals through the inverse-transpose of
// the start point's transform. The front loop is that point's contour, the back
// loop the end point's.
TEST_F(TubeTest, UnevenScaleUsesTheFrontLoopNormals) {
  Tube t = straight_x({0, 0, 1, 2}, 8, 1.0);
  t.transforms = {1, 0, 0, 0, 1, 0,  2, 0, 0, 0, 1, 0,  // points 0 and 1
                  1, 0, 0, 0, 3, 0,  1, 0, 0, 0, 1, 0};  // points 2 and 3
  rec_.clear();
  t.gl();
  std::vector<P3> normals, vertices;
  bool in_facets = false;
  const std::vector<TubeRecorder::Event> &ev = rec_.events;
  for (size_t i = 0; i < ev.size(); i++) {
    if (ev[i].kind == TubeRecorder::BEGIN)
      in_facets = i + 1 < ev.size() && ev[i + 1].kind == TubeRecorder::NORMAL;
    if (ev[i].kind == TubeRecorder::END) in_facets = false;
    if (in_facets && ev[i].kind == TubeRecorder::NORMAL) normals.push_back(ev[i].local);
    if (in_facets && ev[i].kind == TubeRecorder::VERTEX) vertices.push_back(ev[i].local);
  }
  ASSERT_EQ(normals.size(), 9u);
  const double h = std::sqrt(0.5);
  EXPECT_NEAR(normals[1][0], 1 / std::sqrt(5.0), 1e-12);  // (h, 2h) normalised
  EXPECT_NEAR(normals[1][1], 2 / std::sqrt(5.0), 1e-12);
  EXPECT_EQ(normals[0], (P3{1, 0, 0}));
  // Facet 1: F[1], B[1], F[2], ...
  EXPECT_NEAR(vertices[6][0], 2 * h, 1e-12);
  EXPECT_NEAR(vertices[6][1], h, 1e-12);
  EXPECT_NEAR(vertices[7][0], h, 1e-12);
  EXPECT_NEAR(vertices[7][1], 3 * h, 1e-12);
}

// ---- drawn for real ----

class TubeDrawTest : public GlTest {};

// A blue tube of radius 0.3 seen from the side covers its axis and nothing 0.5
// away; seen end on, its front cap covers the centre.
TEST_F(TubeDrawTest, DrawsFacetsAndCaps) {
  look_down_at_ground(2, 1.5);  // 80 pixels per unit
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glColor3f(0, 0, 1);
  tube_select_context(0);
  auto at = [](double x, double y) {
    unsigned char p[4] = {};
    glFinish();
    glReadPixels(static_cast<int>(160 + 80 * x), static_cast<int>(120 + 80 * y), 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, p);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> blue = {0, 0, 255}, white = {255, 255, 255};
  struct View {
    const char *name;
    std::vector<P3> points;
    P3 up;
    std::array<double, 2> inside, outside;
  };
  const View views[] = {
      {"side", {{-1.5, 0, 0}, {-1.5, 0, 0}, {1.2, 0, 0}, {1.5, 0, 0}}, {0, 0, 1}, {0.1, 0.1},
       {0.1, 0.5}},
      {"end on", {{0, 0, 2}, {0, 0, 2}, {0, 0, -1}, {0, 0, -2}}, {0, 1, 0}, {0.1, 0.1},
       {0.5, 0.1}},
  };
  for (const View &v : views) {
    SCOPED_TRACE(v.name);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Tube t;
    t.contour = polygon(12);
    t.points = v.points;
    t.radius = 0.3;
    t.up = v.up;
    t.gl();
    EXPECT_EQ(at(v.inside[0], v.inside[1]), blue);
    EXPECT_EQ(at(v.outside[0], v.outside[1]), white);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "every frame popped";
  }
}

TEST(HairSlot, AccessorsReadTheConvertedValues) {
  HairSlot s{};
  hair_slot_set_int(&s, HAIR_ENABLED, 1);
  hair_slot_set_int(&s, HAIR_SEGMENTS, 10);
  hair_slot_set_float(&s, HAIR_RADIUS_START, 0.09f);
  hair_slot_set_int(&s, HAIR_PARAMS, 99);  // outside 0..15: nothing written
  hair_slot_set_int(&s, -1, 99);
  EXPECT_EQ(hair_slot_enabled(&s), 1);
  EXPECT_EQ(hair_slot_segments(&s), 10);
  EXPECT_FLOAT_EQ(hair_slot_radius_start(&s), 0.09f);
  for (int i = 0; i < HAIR_CONVERTED_BASE; i++) EXPECT_EQ(s.ints[i], 0) << "raw values untouched";
  EXPECT_EQ(sizeof(HairSlot), HAIR_SLOT_INTS * sizeof(int));
  EXPECT_EQ(sizeof(HairNode), HAIR_NODE_FLOATS * sizeof(float));
}

}  // namespace
