// The shader renderer's mesh generators and the CPU side of mesh building, without
// a window: triangle counts of every built-in shape, closed shadow volumes, welding
// (the grid search against the plain first-match search it replaces), tangents,
// seams, and meshes too large for 16-bit indices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "render/shader/meshes.h"
#include "render/vertex_buffer.h"

namespace {

using Generator = std::function<void(std::vector<MeshVertex> *)>;

struct Shape {
  std::string name;
  Generator make;
  int triangles;
  int flags;  // the drawing mesh's
};

std::vector<Shape> built_in_shapes() {
  std::vector<Shape> shapes;
  const int sphere[4] = {8, 32, 128, 512};
  const int capsule[4] = {16, 48, 160, 576};
  const int half[4] = {8, 24, 80, 288};
  for (int level = 1; level <= 4; level++) {
    shapes.push_back({"sphere " + std::to_string(level),
                      [level](std::vector<MeshVertex> *t) { make_sphere_triangles(level, t); },
                      sphere[level - 1], MESH_WELD_UV});
    shapes.push_back({"capsule " + std::to_string(level),
                      [level](std::vector<MeshVertex> *t) { make_capsule_triangles(level, t); },
                      capsule[level - 1], MESH_WELD_UV});
    for (int variant = 0; variant < 4; variant++)
      shapes.push_back({"half sphere " + std::to_string(variant) + " level " + std::to_string(level),
                        [variant, level](std::vector<MeshVertex> *t) {
                          make_half_sphere_triangles(variant, level, t);
                        },
                        half[level - 1], MESH_WELD_UV});
  }
  shapes.push_back({"box", [](std::vector<MeshVertex> *t) { make_box_triangles(false, t); }, 12,
                    MESH_WELD_NORMAL});
  shapes.push_back({"fine box", [](std::vector<MeshVertex> *t) { make_box_triangles(true, t); },
                    108, MESH_WELD_NORMAL});
  return shapes;
}

// The first earlier vertex that matches, by a plain search of the welded list.
std::vector<uint16_t> reference_weld(const std::vector<MeshVertex> &in, int flags, int *count) {
  std::vector<MeshVertex> welded;
  std::vector<uint16_t> indices;
  auto d2 = [](const float *a, const float *b) {
    float s = 0;
    for (int i = 0; i < 3; i++) s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
  };
  for (const MeshVertex &v : in) {
    size_t found = welded.size();
    for (size_t w = 0; w < welded.size(); w++) {
      const MeshVertex &o = welded[w];
      if (!(d2(o.pos, v.pos) <= 1.0000001e-6f)) continue;
      if ((flags & 1) && !(d2(o.normal, v.normal) <= 1.0000001e-6f)) continue;
      if ((flags & 2) && !(o.u == v.u && o.v == v.v)) continue;
      found = w;
      break;
    }
    if (found == welded.size()) welded.push_back(v);
    indices.push_back(static_cast<uint16_t>(found));
  }
  *count = static_cast<int>(welded.size());
  return indices;
}

MeshVertex at(float x, float y, float z, float u = 0, float v = 0) {
  MeshVertex m{};
  m.pos[0] = x;
  m.pos[1] = y;
  m.pos[2] = z;
  m.normal[2] = 1;
  m.u = u;
  m.v = v;
  return m;
}

class WeldedBuffer : public ::testing::Test {
 protected:
  void SetUp() override { vertex_buffer_init(&vb_); }
  // Only the work arrays were made: no GL names exist to delete.
  void TearDown() override { vertex_buffer_free(&vb_); }
  const uint16_t *indices() const { return static_cast<const uint16_t *>(vb_.work_arrays[1]); }
  const TangentVertex *tangents() const {
    return static_cast<const TangentVertex *>(vb_.work_arrays[2]);
  }
  VertexBuffer vb_;
};

TEST_F(WeldedBuffer, EveryBuiltInShapeHasItsTrianglesAndAClosedShadowVolume) {
  for (const Shape &s : built_in_shapes()) {
    std::vector<MeshVertex> t;
    s.make(&t);
    ASSERT_EQ(static_cast<int>(t.size()), 3 * s.triangles) << s.name;
    std::vector<ShadowVertex> vertices;
    std::vector<uint16_t> idx;
    testing::internal::CaptureStderr();
    make_shadow_volume(t.data(), MESH_VERTEX_STRIDE, s.triangles, &vertices, &idx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << s.name;
    EXPECT_EQ(static_cast<int>(vertices.size()), 3 * s.triangles) << s.name;
    EXPECT_EQ(static_cast<int>(idx.size()), 12 * s.triangles) << s.name;
    for (int i = 0; i < 3 * s.triangles; i++) ASSERT_EQ(idx[i], i) << s.name;
  }
}

TEST_F(WeldedBuffer, TheGridWeldFindsTheFirstMatchOfAPlainSearch) {
  std::vector<Shape> shapes = built_in_shapes();
  shapes.push_back({"sky dome", make_sky_dome_triangles, 1152, MESH_OPEN | MESH_WELD_UV});
  for (const Shape &s : shapes) {
    std::vector<MeshVertex> t;
    s.make(&t);
    for (int flags : {s.flags, 0}) {
      ASSERT_EQ(weld_mesh(&vb_, t.data(), MESH_VERTEX_STRIDE, s.triangles, flags), 0) << s.name;
      int expected_count = 0;
      const std::vector<uint16_t> expected = reference_weld(t, flags, &expected_count);
      EXPECT_EQ(vb_.reserved, expected_count) << s.name << " flags " << flags;
      for (size_t i = 0; i < expected.size(); i++)
        ASSERT_EQ(indices()[i], expected[i]) << s.name << " corner " << i;
    }
  }
}

// Corners that crowd a cell or lie on its sides, by every flag: the weld's two
// look-ups find what the plain search finds. A fan's centre with a normal of its own
// in each triangle (which a search of the centre's cell alone walked in full for
// every corner); corners a hair either side of the cells' sides and of the weld
// distance; values met again exactly, as -0 and 0, and past where floats lie a cell
// apart; normals and texture coordinates that are not numbers.
TEST_F(WeldedBuffer, TheWeldFindsTheFirstMatchOfAPlainSearchWhereCornersCrowd) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto corner = [](float x, float y, float z, float nx, float ny, float nz, float u = 0, float v = 0) {
    return MeshVertex{{x, y, z}, {nx, ny, nz}, u, v};
  };
  std::vector<std::pair<std::string, std::vector<MeshVertex>>> sets;
  {
    std::vector<MeshVertex> fan;
    for (int i = 0; i < 600; i++) {
      const float z = 1 - 2.0f * (static_cast<float>(i) + 0.5f) / 600, r = std::sqrt(1 - z * z);
      const float nx = r * std::cos(static_cast<float>(i) * 2.4f), ny = r * std::sin(static_cast<float>(i) * 2.4f);
      const float a = static_cast<float>(i) * 0.0105f, b = static_cast<float>(i + 1) * 0.0105f;
      fan.push_back(corner(0, 0, 0, nx, ny, z));
      fan.push_back(corner(0.1f * std::cos(a), 0.1f * std::sin(a), 0, nx, ny, z, static_cast<float>(i % 3), 0));
      fan.push_back(corner(0.1f * std::cos(b), 0.1f * std::sin(b), 0, nx, ny, z, static_cast<float>(i % 3), 0));
    }
    sets.push_back({"a fan whose normals meet at its centre", fan});
  }
  {
    // Along x about the sides of the cells (1/128) and the weld distance, with
    // normals a little apart and texture coordinates alike or not.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> side(-3, 3), offset(-6, 6), normal(0, 4), uv(0, 1);
    std::vector<MeshVertex> near;
    for (int i = 0; i < 3000; i++) {
      const float x = static_cast<float>(side(random)) / 128 + static_cast<float>(offset(random)) * 0.0002f;
      const float y = static_cast<float>(offset(random)) * 0.0003f;
      const float tilt = static_cast<float>(normal(random)) * 0.0006f;
      near.push_back(corner(x, y, i % 2 ? -0.0f : 0.0f, tilt, 0, 1, static_cast<float>(uv(random)), 0));
    }
    sets.push_back({"corners about the cells' sides", near});
  }
  sets.push_back({"values met again, past the cells and not numbers",
                  {corner(0, 0, 0, 0, 0, 1), corner(-0.0f, 0, -0.0f, 0, 0, 1), corner(5e9f, 1, 0, 0, 0, 1),
                   corner(5e9f, 1.0005f, 0, 0, 0, 1), corner(5.0000005e9f, 1, 0, 0, 0, 1), corner(1e38f, 0, 0, 0, 0, 1),
                   corner(1e38f, 0, 0, 0, 0, 1), corner(0, 0, 0, nan, 0, 1), corner(0, 0, 0, nan, 0, 1),
                   corner(0, 0, 0, 0, 0, 1, nan, 0), corner(0, 0, 0, 0, 0, 1, inf, 0), corner(0, 0, 0, 0, 0, 1, inf, 0),
                   corner(0, 0, 0, 0, inf, 1), corner(0, 0, 0, 0, 0, 1), corner(-0.0f, 0, 0, 0, -0.0f, 1, -0.0f, 0)}});
  for (const auto &[what, t] : sets) {
    const int triangles = static_cast<int>(t.size() / 3);
    for (int flags : {0, MESH_WELD_NORMAL, MESH_WELD_UV, MESH_WELD_NORMAL | MESH_WELD_UV}) {
      SCOPED_TRACE(what + ", flags " + std::to_string(flags));
      ASSERT_EQ(weld_mesh(&vb_, t.data(), MESH_VERTEX_STRIDE, triangles, flags), 0);
      int expected_count = 0;
      const std::vector<uint16_t> expected = reference_weld(t, flags, &expected_count);
      EXPECT_EQ(vb_.reserved, expected_count);
      for (int i = 0; i < 3 * triangles; i++) ASSERT_EQ(indices()[i], expected[static_cast<size_t>(i)]) << "corner " << i;
    }
  }
}

TEST_F(WeldedBuffer, DomeAndFineBoxSizes) {
  std::vector<MeshVertex> t;
  make_sky_dome_triangles(&t);
  EXPECT_EQ(t.size(), 3456u);
  t.clear();
  make_box_triangles(true, &t);
  EXPECT_EQ(t.size(), 324u);
  // A level-1 sphere has six positions; the seams and poles split some by their
  // texture coordinates, and without them the six remain.
  t.clear();
  make_sphere_triangles(1, &t);
  ASSERT_EQ(weld_mesh(&vb_, t.data(), MESH_VERTEX_STRIDE, 8, 0), 0);
  EXPECT_EQ(vb_.reserved, 6);
  ASSERT_EQ(weld_mesh(&vb_, t.data(), MESH_VERTEX_STRIDE, 8, MESH_WELD_UV), 0);
  EXPECT_GT(vb_.reserved, 6);
}

TEST_F(WeldedBuffer, WeldDistance) {
  struct Case {
    float apart;
    int welded;
  };
  for (const Case &c : {Case{0.0009f, 3}, Case{0.0005f, 3}, Case{0.00101f, 4}, Case{0.0011f, 4}}) {
    // The third corner of the triangle lies `apart` from the first along a diagonal
    // cell boundary, so the grid search has to look into the next cell.
    const float base = 1.0f / 256.0f;
    const std::vector<MeshVertex> t = {at(base, base, base), at(1, 0, 0), at(0, 1, 0),
                                       at(base - c.apart, base, base), at(1, 0, 0), at(0, 1, 0)};
    ASSERT_EQ(weld_mesh(&vb_, t.data(), MESH_VERTEX_STRIDE, 2, 0), 0);
    EXPECT_EQ(vb_.reserved, c.welded) << c.apart;
  }
}

TEST_F(WeldedBuffer, NormalsAndTextureCoordinatesKeepVerticesApartOnlyWithTheirFlag) {
  MeshVertex a = at(0, 0, 0, 0.5f, 0.5f);
  MeshVertex b = a;
  b.normal[2] = -1;
  MeshVertex c = a;
  c.u = 0.5000001f;
  const std::vector<MeshVertex> t = {a, b, c};
  const int expected[][2] = {{0, 1}, {MESH_WELD_NORMAL, 2}, {MESH_WELD_UV, 2},
                             {MESH_WELD_NORMAL | MESH_WELD_UV, 3}};
  for (const auto &e : expected) {
    ASSERT_EQ(weld_mesh(&vb_, t.data(), MESH_VERTEX_STRIDE, 1, e[0]), 0);
    EXPECT_EQ(vb_.reserved, e[1]) << "flags " << e[0];
  }
}

TEST_F(WeldedBuffer, VerticesThatAreNotNumbersNeverWeld) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<MeshVertex> t = {at(nan, 0, 0), at(nan, 0, 0), at(inf, 0, 0),
                                     at(inf, 0, 0), at(0, 0, 0),   at(0, 0, 0)};
  ASSERT_EQ(weld_mesh(&vb_, t.data(), MESH_VERTEX_STRIDE, 2, 0), 0);
  EXPECT_EQ(vb_.reserved, 5);
}

TEST_F(WeldedBuffer, MoreDistinctVerticesThanSixteenBitIndicesAreRefused) {
  // 21846 triangles of distinct corners: 65538 vertices.
  const int triangles = 21846;
  std::vector<MeshVertex> t;
  t.reserve(3 * triangles);
  for (int i = 0; i < 3 * triangles; i++) t.push_back(at(static_cast<float>(i % 300), static_cast<float>(i / 300), 0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(weld_mesh(&vb_, t.data(), MESH_VERTEX_STRIDE, triangles, MESH_OPEN | MESH_WELD_NORMAL), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Mesh refused: more than 65536 distinct vertices\n");
  EXPECT_EQ(vb_.reserved, 0);
  for (void *array : vb_.work_arrays) EXPECT_EQ(array, nullptr);
  // Exactly 65536 distinct vertices still fit.
  t[65536] = t[0];
  t[65537] = t[1];
  EXPECT_EQ(weld_mesh(&vb_, t.data(), MESH_VERTEX_STRIDE, triangles, 0), 0);
  EXPECT_EQ(vb_.reserved, 65536);
  EXPECT_EQ(indices()[65535], 65535);
  EXPECT_EQ(indices()[65537], 1);
}

TEST(ShadowVolumeTest, EdgesWithoutOnePartnerAreReported) {
  const std::vector<MeshVertex> one = {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)};
  std::vector<ShadowVertex> vertices;
  std::vector<uint16_t> idx;
  testing::internal::CaptureStderr();
  make_shadow_volume(one.data(), MESH_VERTEX_STRIDE, 1, &vertices, &idx);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Bug: create elementbuffer\nBug: 2 create elementbuffer 3 != 12\n");
  EXPECT_EQ(idx.size(), 3u);
  // The face normal is (c1 - c0) x (c2 - c0) over |c2 - c0|: here (0, 0, 1).
  EXPECT_FLOAT_EQ(vertices[2].normal[2], 1.0f);
  // Two triangles sharing one edge: that edge gets its quad. Of the open edges only
  // those whose reversed ends ascend are looked up: one here.
  const std::vector<MeshVertex> quad = {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0),
                                        at(1, 1, 0), at(0, 1, 0), at(0, 0, 0)};
  testing::internal::CaptureStderr();
  make_shadow_volume(quad.data(), MESH_VERTEX_STRIDE, 2, &vertices, &idx);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Bug: create elementbuffer\nBug: 2 create elementbuffer 12 != 24\n");
  ASSERT_EQ(idx.size(), 12u);
  // The shared edge runs from welded 0 to welded 2 (triangle 0, corners 0 and 2); in
  // triangle 1 it is corners 2 -> 0, so Pl = 5, Ql = 3, and the quad is
  // 3j + k, 3j + k', Ql, Ql, Pl, 3j + k.
  const uint16_t quad_indices[6] = {0, 2, 3, 3, 5, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(idx[6 + i], quad_indices[i]) << i;
}

TEST(ShadowVolumeTest, TooManyTrianglesForSixteenBitsAreRefused) {
  const int triangles = 21846;
  std::vector<MeshVertex> t(3 * triangles, at(0, 0, 0));
  std::vector<ShadowVertex> vertices;
  std::vector<uint16_t> idx;
  testing::internal::CaptureStderr();
  make_shadow_volume(t.data(), MESH_VERTEX_STRIDE, triangles, &vertices, &idx);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Mesh refused: more than 65536 shadow-volume vertices\n");
  EXPECT_TRUE(vertices.empty());
  EXPECT_TRUE(idx.empty());
}

TEST(SeamTest, CornersMoreThanHalfApartMoveUpByOne) {
  struct Case {
    float in[3], out[3];
  };
  const Case cases[] = {{{0.9f, 0.2f, 0.15f}, {0.9f, 1.2f, 1.15f}},
                        {{0.95f, 0.05f, 0.1f}, {0.95f, 1.05f, 1.1f}},
                        {{0.1f, 0.9f, 0.5f}, {1.1f, 1.9f, 1.5f}},
                        {{0.3f, 0.4f, 0.5f}, {0.3f, 0.4f, 0.5f}}};
  for (const Case &c : cases) {
    MeshVertex t[3] = {at(0, 0, 0, c.in[0], c.in[0]), at(0, 0, 0, c.in[1], c.in[1]),
                       at(0, 0, 0, c.in[2], c.in[2])};
    fix_uv_seams(t, 3);
    for (int k = 0; k < 3; k++) {
      EXPECT_FLOAT_EQ(t[k].u, c.out[k]) << c.in[0] << " corner " << k;
      EXPECT_FLOAT_EQ(t[k].v, c.out[k]) << c.in[0] << " corner " << k;
    }
  }
}

TEST_F(WeldedBuffer, TangentsFollowUAndLeaveFlatMappingsAlone) {
  // A quad in the xy plane mapped u along x: the tangent is +x. A triangle whose
  // corners share one texture coordinate adds nothing, so its own corners stay zero.
  const std::vector<MeshVertex> t = {at(0, 0, 0, 0, 0), at(1, 0, 0, 1, 0), at(1, 1, 0, 1, 1),
                                     at(5, 5, 5, 0.5f, 0.5f), at(6, 5, 5, 0.5f, 0.5f),
                                     at(5, 6, 5, 0.5f, 0.5f)};
  ASSERT_EQ(weld_mesh(&vb_, t.data(), MESH_VERTEX_STRIDE, 2, 0), 0);
  ASSERT_EQ(vb_.reserved, 6);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(tangents()[i].tangent[0], 1.0f, 1e-6) << i;
    EXPECT_NEAR(tangents()[i].tangent[2], 0.0f, 1e-6) << i;
  }
  for (int i = 3; i < 6; i++)
    for (int k = 0; k < 3; k++) EXPECT_EQ(tangents()[i].tangent[k], 0.0f) << i;
  // The tangent loses its part along the normal: a normal tilted towards x.
  MeshVertex tilted[3] = {t[0], t[1], t[2]};
  for (MeshVertex &v : tilted) {
    v.normal[0] = std::sqrt(0.5f);
    v.normal[2] = std::sqrt(0.5f);
  }
  ASSERT_EQ(weld_mesh(&vb_, tilted, MESH_VERTEX_STRIDE, 1, 0), 0);
  const float *tg = tangents()[0].tangent;
  EXPECT_NEAR(tg[0] * std::sqrt(0.5f) + tg[2] * std::sqrt(0.5f), 0.0f, 1e-6);
  EXPECT_NEAR(tg[0] * tg[0] + tg[1] * tg[1] + tg[2] * tg[2], 1.0f, 1e-5);
}

TEST(GeneratorTest, ShapesLieWhereTheyShould) {
  std::vector<MeshVertex> t;
  make_capsule_triangles(2, &t);
  float zmin = 0, zmax = 0;
  for (const MeshVertex &v : t) {
    zmin = std::min(zmin, v.pos[2]);
    zmax = std::max(zmax, v.pos[2]);
    EXPECT_NEAR(std::hypot(v.normal[0], v.normal[1], v.normal[2]), 1.0f, 1e-5);
  }
  EXPECT_FLOAT_EQ(zmin, -2.0f);
  EXPECT_FLOAT_EQ(zmax, 2.0f);
  // Every triangle winds counter-clockwise seen from outside: its face normal points
  // the way its corners' normals do.
  for (size_t i = 0; i < t.size(); i += 3) {
    const float *a = t[i].pos, *b = t[i + 1].pos, *c = t[i + 2].pos;
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    const float *vn = t[i].normal;
    EXPECT_GT(n[0] * vn[0] + n[1] * vn[1] + n[2] * vn[2], -1e-6) << "triangle " << i / 3;
  }
  t.clear();
  make_half_sphere_triangles(3, 1, &t);
  // The cap: normal down, variant 3's rim mapped around the disc's centre.
  const MeshVertex &rim = t[3 * 4];
  EXPECT_FLOAT_EQ(rim.normal[2], -1.0f);
  EXPECT_NEAR(rim.u, 0.5f + 0.5f * rim.pos[0], 1e-6);
  EXPECT_NEAR(rim.v, 0.5f - 0.5f * rim.pos[1], 1e-6);
}

}  // namespace
