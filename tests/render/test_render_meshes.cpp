// What every renderer builds for itself and frees again: the band and disc
// textures, the hemisphere tables, the twelve display lists (read back through
// GL's feedback mode and by drawing), the per-fighter texture objects, the UI and
// flag textures, and the base class's empty operations.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/render.h"
#include "render/texture.h"

namespace {

// Fixture for tests that need a finished renderer: each test starts with one freshly created, GL
// initialised through render_init_gl(), and r_ pointing at it. Tests that must act before creation
// use RenderLifetimeTest instead.
class RenderMeshTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A fatal assertion inside GlTest::SetUp() only returns from that function, so without this
    // check the renderer would be created on a fixture whose setup had failed.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(create_renderer());
    render_init_gl();
    // A plain copy of the global pointer, not refreshed when a test destroys and recreates the
    // renderer. The lifetime loop below therefore reads active_renderer itself.
    r_ = active_renderer;
  }
  Render *r_ = nullptr;
};

// ---- generated textures ----

TEST_F(RenderMeshTest, BandTextureAlphaRisesAcrossTheMiddleRows) {
  int w = 0, h = 0;
  const std::string t = texels(r_->band_texture, &w, &h);
  ASSERT_EQ(w, 16);
  ASSERT_EQ(h, 64);
  for (int row = 0; row < 64; row++) {
    // The ramp takes three rows: 131, then steps of 60 to 191 and 251. A further step would give
    // 311, past a byte, and the remaining rows hold 255.
    const int expected =
        row <= 30 ? 127 : (row == 31 ? 131 : (row == 32 ? 191 : (row == 33 ? 251 : 255)));
    for (int x = 0; x < 16; x++) {
      // Texels are four bytes each, row by row, so row 2, column 3 starts at byte (2 * 16 + 3) * 4
      // = 140.
      const unsigned char *p =
          reinterpret_cast<const unsigned char *>(t.data()) + (row * 16 + x) * 4;
      ASSERT_EQ(p[3], expected) << "row " << row << " column " << x;
      // The AND of the three channels is 255 only if each of them is 255.
      ASSERT_EQ(p[0] & p[1] & p[2], 255) << "white everywhere";
    }
  }
}

TEST_F(RenderMeshTest, DiscTextureIsAnOpaqueDiscBetweenTheMiddleTexels) {
  int w = 0, h = 0;
  const std::string t = texels(r_->disc_texture, &w, &h);
  ASSERT_EQ(w, 128);
  ASSERT_EQ(h, 128);
  // The cast matters where char is signed: an alpha of 255 would otherwise read as -1.
  auto alpha = [&](int x, int y) { return static_cast<unsigned char>(t[(y * 128 + x) * 4 + 3]); };
  for (int x = 0; x < 128; x++) {
    EXPECT_EQ(alpha(x, 0), 0) << x;
    EXPECT_EQ(alpha(x, 127), 0) << x;
  }
  // With an even size of 128 the centre falls between texels 63 and 64, so both middle rows must
  // show the full width: 126 opaque texels with one clear texel at either end.
  for (int y : {63, 64}) {
    EXPECT_EQ(alpha(0, y), 0);
    EXPECT_EQ(alpha(127, y), 0);
    for (int x = 1; x <= 126; x++) EXPECT_EQ(alpha(x, y), 255) << x << ", " << y;
  }
  for (int y = 0; y < 128; y++) EXPECT_EQ(alpha(0, y), 0) << y;
}

TEST_F(RenderMeshTest, UploadTextureSwapsRedAndBlueInTheCallersPixels) {
  // The swap happens in place, so the caller's buffer is changed as well as the texture: {1, 2, 3,
  // 4} becomes {3, 2, 1, 4}, with alpha left where it was.
  unsigned char pixels[4] = {1, 2, 3, 4};
  GLuint id = Render::upload_texture(pixels, 1, 1);
  EXPECT_EQ(std::vector<int>(pixels, pixels + 4), (std::vector<int>{3, 2, 1, 4}));
  EXPECT_TRUE(glIsTexture(id));
  EXPECT_EQ(texels(id), std::string("\x03\x02\x01\x04", 4));
  GLint min_filter = 0, wrap = 0;
  // These queries read whatever is bound to GL_TEXTURE_2D, so they depend on id still being bound
  // after the calls above.
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_NEAREST);
  EXPECT_EQ(wrap, GL_REPEAT);
  glDeleteTextures(1, &id);

  // Red equals blue here, so the swap must leave the bytes as they are. The different alphas, 7
  // and 9, would show a value moved from one pixel to the other.
  unsigned char white[8] = {255, 255, 255, 7, 255, 255, 255, 9};
  id = Render::upload_texture(white, 2, 1);
  EXPECT_EQ(std::vector<int>(white, white + 8),
            (std::vector<int>{255, 255, 255, 7, 255, 255, 255, 9}));
  glDeleteTextures(1, &id);
}

// ---- hemisphere tables ----

TEST_F(RenderMeshTest, HemisphereTablesHoldThreeRingsOfTheUnitCap) {
  // Compared exactly, so the expression has to round the same way as the stored value: 2 pi is
  // narrowed to float first and then divided by 12.
  EXPECT_EQ(r_->segment_angle, static_cast<float>(2.0 * M_PI) / 12.0f);
  EXPECT_EQ(r_->segment_cos, std::cos(r_->segment_angle));
  EXPECT_EQ(r_->segment_sin, std::sin(r_->segment_angle));
  EXPECT_EQ(r_->cap_bands, 3);
  EXPECT_EQ(r_->cap_segments, 12);
  EXPECT_EQ(r_->sphere_subdivisions, 2);
  for (int ring = 0; ring < 3; ring++) {
    // Twelve segments need thirteen points, because the last repeats the first to close the ring.
    for (int k = 0; k < 13; k++) {
      SCOPED_TRACE(testing::Message() << "ring " << ring << " point " << k);
      // The rings lie one after another in flat arrays. Ring 2, point 5 is entry 31, at elevation
      // 60 and azimuth 150 degrees, and its cap_next entry is at elevation 90.
      const int e = 13 * ring + k;
      const double el = 30.0 * ring * M_PI / 180.0, next = 30.0 * (ring + 1) * M_PI / 180.0;
      const double az = 30.0 * k * M_PI / 180.0;
      EXPECT_NEAR(r_->cap_x[e], std::cos(el) * std::cos(az), 2e-6);
      EXPECT_NEAR(r_->cap_y[e], std::cos(el) * std::sin(az), 2e-6);
      EXPECT_NEAR(r_->cap_z[e], std::sin(el), 2e-6);
      EXPECT_NEAR(r_->cap_next_x[e], std::cos(next) * std::cos(az), 2e-6);
      EXPECT_NEAR(r_->cap_next_y[e], std::cos(next) * std::sin(az), 2e-6);
      EXPECT_NEAR(r_->cap_next_z[e], std::sin(next), 2e-6);
    }
    // Each ring closes exactly on its first point; ring 3 is the pole itself.
    EXPECT_EQ(r_->cap_x[13 * ring + 12], r_->cap_x[13 * ring]);
    EXPECT_EQ(r_->cap_y[13 * ring + 12], r_->cap_y[13 * ring]);
  }
  for (int k = 0; k < 13; k++) {
    // Entries 26 to 38 belong to ring 2, whose next ring is the pole. Exact values are required:
    // the float cosine of a rounded 90 degrees would leave a tiny non-zero x and y.
    EXPECT_EQ(r_->cap_next_x[26 + k], 0.0f);
    EXPECT_EQ(r_->cap_next_y[26 + k], 0.0f);
    EXPECT_EQ(r_->cap_next_z[26 + k], 1.0f);
    // The next ring of ring r is ring r + 1.
    EXPECT_EQ(r_->cap_next_x[k], r_->cap_x[13 + k]);
    EXPECT_EQ(r_->cap_next_z[13 + k], r_->cap_z[26 + k]);
  }
}

// ---- the display lists, read back through feedback mode ----

struct Primitive {
  int vertices;  // 1 point, 2 line, 3+ polygon
  // Holds as many entries as vertices says, in the order GL reported them, so a polygon's winding
  // can be read from it.
  std::vector<std::array<double, 3>> v;
};

// Draws with draw() in feedback mode under a projection that maps -2..2 on every
// axis into the window, and returns the primitives in object coordinates.
std::vector<Primitive> feedback(int width, int height, const std::function<void()> &draw) {
  // The viewport, both matrices and the culling and lighting switches are overwritten and not
  // restored, so whoever draws afterwards sets up its own view, as begin_side_view() does.
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Geometry beyond 2 on an axis would be clipped, which changes the vertices that come back. With
  // near at -2 and far at 2, a larger object z gives a smaller window depth.
  glOrtho(-2, 2, -2, 2, -2, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Culling also applies in feedback mode and would drop the polygons that face away, so a closed
  // shape would come back incomplete.
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  // In GL_3D format a triangle takes 11 floats: token, vertex count and nine coordinates. The 320
  // triangles of the icosphere need 3520, far below the 1048576 available.
  std::vector<GLfloat> buffer(1 << 20);
  // GL accepts the buffer only outside feedback mode, so it is handed over before the mode switch.
  // It has to stay alive until the switch back.
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns the number of floats written, or a negative number on overflow.
  // In that case the loop below does not run and the result is empty.
  const GLint n = glRenderMode(GL_RENDER);
  std::vector<Primitive> out;
  EXPECT_GE(n, 0) << "feedback buffer overflow";
  // Takes the index by reference and moves it past the three coordinates, so successive calls walk
  // through the buffer.
  auto vertex = [&](GLint &i) {
    const double xw = buffer[i], yw = buffer[i + 1], zw = buffer[i + 2];
    i += 3;
    // Undoes viewport and projection. An x at three quarters of the width gives (0.75 * 2 - 1) * 2
    // = 1, and a depth of 0.25 gives -(0.25 * 2 - 1) * 2 = 1; the minus sign reverses the depth
    // direction.
    return std::array<double, 3>{(xw / width * 2 - 1) * 2, (yw / height * 2 - 1) * 2,
                                 -(zw * 2 - 1) * 2};
  };
  // No increment in the header: records differ in length, so each branch advances i by what it
  // consumes.
  for (GLint i = 0; i < n;) {
    const GLint token = static_cast<GLint>(buffer[i++]);
    Primitive p;
    if (token == GL_POLYGON_TOKEN) {
      p.vertices = static_cast<int>(buffer[i++]);
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      p.vertices = 2;
    } else if (token == GL_POINT_TOKEN) {
      p.vertices = 1;
    } else if (token == GL_PASS_THROUGH_TOKEN) {
      // A pass-through record carries one value and no vertex, so it is skipped without adding a
      // primitive.
      i++;
      continue;
    } else {
      ADD_FAILURE() << "unexpected feedback token " << token;
      // The length of an unknown record is not known, so the rest of the buffer cannot be split up
      // and parsing stops, keeping what was read so far.
      break;
    }
    for (int k = 0; k < p.vertices; k++) p.v.push_back(vertex(i));
    out.push_back(p);
  }
  return out;
}

double length(const std::array<double, 3> &v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST_F(RenderMeshTest, IcosphereIs320OutwardTrianglesOnTheUnitSphere) {
  const auto prims = feedback(kWidth, kHeight, [&] { glCallList(r_->icosphere_list); });
  // An icosahedron's 20 faces, each split into four twice, give 20 * 4 * 4 = 320, in agreement
  // with sphere_subdivisions being 2.
  ASSERT_EQ(prims.size(), 320u);
  for (const Primitive &p : prims) {
    ASSERT_EQ(p.vertices, 3);
    for (const auto &v : p.v) EXPECT_NEAR(length(v), 1.0, 1e-5);
    // Counter-clockwise seen from outside: the face normal points away from the centre.
    const auto &a = p.v[0], &b = p.v[1], &c = p.v[2];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of two edges is the face normal. Below it is dotted with the sum of the
    // corners, which points from the origin through the face's middle; only the sign counts, so
    // neither is normalised.
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                         u[0] * w[1] - u[1] * w[0]};
    EXPECT_GT(
        n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]),
        0.0);
  }
}

// Every list made of one kind of primitive. (Mesa's feedback mode merges the
// primitives of a list that mixes kinds, so the uv sphere, fans around strips, is
// checked by drawing it below.)
TEST_F(RenderMeshTest, EveryListLiesWhereItsShapeDoes) {
  struct ListCase {
    const char *name;
    // A pointer to member, so the table names a field of Render and the list is looked up on r_
    // when the case runs.
    unsigned Render::*list;
    // A lower bound, since GL may split a polygon into triangles and so report more primitives
    // than were drawn.
    int min_primitives;
    // Applied to every vertex that comes back. It shows that nothing lies off the shape, while
    // min_primitives guards against an empty or short list.
    std::function<bool(const std::array<double, 3> &)> on_shape;
  };
  // The slack absorbs the float rounding of the trip to window coordinates and back.
  auto near = [](double a, double b) { return std::fabs(a - b) < 1e-5; };
  auto unit = [&](const std::array<double, 3> &v) { return near(length(v), 1.0); };
  // clang-format off
  const std::vector<ListCase> cases = {
    {"textured sphere", &Render::textured_sphere_list, 24 * 24, unit},
    {"disc", &Render::disc_list, 8,
     [&](const auto &v) { return near(v[2], 0) && length(v) < 1 + 1e-5; }},
    {"cap disc", &Render::cap_disc_list, 24,
     [&](const auto &v) { return near(v[1], 0) && length(v) < 1 + 1e-5; }},
    {"ring", &Render::ring_list, 32,
     [&](const auto &v) { return near(v[2], 0) && (near(length(v), 1) || near(length(v), 0.8)); }},
    {"flat ring", &Render::flat_ring_list, 12,
     [&](const auto &v) { return near(v[1], 0) && (near(length(v), 1) || near(length(v), 0.4)); }},
    {"sprite quad", &Render::sprite_quad_list, 2,
     [&](const auto &v) { return near(std::fabs(v[0]), 1) && near(std::fabs(v[1]), 1) && near(v[2], 0); }},
    {"wire cube", &Render::wire_cube_list, 12,
     [&](const auto &v) { return near(std::fabs(v[0]), 1) && near(std::fabs(v[1]), 1) && near(std::fabs(v[2]), 1); }},
    {"capsule body", &Render::capsule_body_list, 12,
     [&](const auto &v) { return near(std::hypot(v[0], v[1]), 1) && near(std::fabs(v[2]), 1); }},
    {"capsule top", &Render::capsule_top_list, 3 * 12,
     [&](const auto &v) { return unit(v) && v[2] > -1e-6; }},
    {"capsule bottom", &Render::capsule_bottom_list, 3 * 12,
     [&](const auto &v) { return unit(v) && v[2] < 1e-6; }},
  };
  // clang-format on
  for (const ListCase &c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned list = r_->*c.list;
    ASSERT_TRUE(glIsList(list));
    const auto prims = feedback(kWidth, kHeight, [&] { glCallList(list); });
    EXPECT_GE(static_cast<int>(prims.size()), c.min_primitives);
    for (const Primitive &p : prims)
      for (const auto &v : p.v) EXPECT_TRUE(c.on_shape(v)) << v[0] << ", " << v[1] << ", " << v[2];
  }
  // The cube's twelve edges, each of length 2 along one axis.
  const auto edges = feedback(kWidth, kHeight, [&] { glCallList(r_->wire_cube_list); });
  ASSERT_EQ(edges.size(), 12u);
  for (const Primitive &e : edges) {
    ASSERT_EQ(e.vertices, 2);
    const double d[3] = {e.v[1][0] - e.v[0][0], e.v[1][1] - e.v[0][1], e.v[1][2] - e.v[0][2]};
    // All corners are at plus or minus 1, so each difference is 0 or 2. A sum of 2 means that
    // exactly one axis changes; a face diagonal would give 4.
    EXPECT_NEAR(std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]), 2.0, 1e-5);
  }
}

// ---- the capsule pieces together, drawn ----

// A texture whose red is trunc(256 s) and green trunc(256 t), nearest filtering,
// bound with REPLACE.
GLuint bind_coordinate_texture() {
  std::vector<unsigned char> texels(256 * 256 * 4);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) {
      unsigned char *p = &texels[(y * 256 + x) * 4];
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(y);
      p[2] = 0;
      p[3] = 255;
    }
  GLuint tex;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // Only level 0 is uploaded. The default minifying filter uses mipmaps, and with it the texture
  // would be incomplete and not applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // With repeat wrapping, s = 1 would come round to column 0 and read as red 0 instead of 255,
  // which would spoil the readings at the poles.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // The environment mode belongs to the texture unit and not to tex, so it stays in force after
  // the caller deletes the texture.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  return tex;
}

// Side-on: world z up the window, x across, looking along +y; 4 units over the
// window's height. Textured, unlit, on a blue background.
void begin_side_view(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The x range is widened by the aspect ratio, so a unit covers the same number of pixels on both
  // axes and a sphere's outline stays a circle.
  glOrtho(-2.0 * width / height, 2.0 * width / height, -2, 2, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Turns world z into eye y and world y into minus eye z, so the surface nearest the viewer is
  // the one at negative y.
  glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
  // The coordinate texture has no blue, so a pixel's blue channel alone tells shape (0) from
  // background (255).
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  // Lets the near surface win whatever order the list draws in; otherwise a reading could come
  // from the far side.
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
}

TEST_F(RenderMeshTest, CapsuleTextureRunsDownItsLength) {
  GLuint tex = bind_coordinate_texture();
  begin_side_view(kWidth, kHeight);
  // Radius 0.5, half length 1: the body from z = -1 to 1, the caps on its ends.
  const float radius = 0.5f, half = 1.0f;
  glPushMatrix();
  // The body list has radius 1 and runs from z = -1 to 1, so its length is scaled apart from its
  // radius. The caps take one uniform scale and stay round.
  glScalef(radius, radius, half);
  glCallList(r_->capsule_body_list);
  glPopMatrix();
  glPushMatrix();
  // Issued before the scale, so it acts after it: the cap shrinks first and then moves by the full
  // half length, putting its pole at 1 + 0.5 = 1.5. The other way round, the offset would shrink
  // to 0.5.
  glTranslatef(0, 0, half);
  glScalef(radius, radius, radius);
  glCallList(r_->capsule_top_list);
  glPopMatrix();
  glPushMatrix();
  glTranslatef(0, 0, -half);
  glScalef(radius, radius, radius);
  glCallList(r_->capsule_bottom_list);
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  glFinish();

  auto red_at_z = [&](double z) {
    // The window's height covers z from -2 to 2, so z = 0 reads the middle row and z = 1 the row
    // three quarters of the way up.
    const int row = static_cast<int>((z + 2.0) / 4.0 * kHeight);
    unsigned char px[4];
    glReadPixels(kWidth / 2, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[2], 0) << "no background at z " << z;
    return static_cast<int>(px[0]);
  };
  // The texture's s runs from the top pole to the bottom one. The rims at 51 and 204 are about 0.2
  // and 0.8 of 256, so each cap takes a fifth and the body the rest.
  EXPECT_NEAR(red_at_z(1.0), 51, 6) << "top rim";
  EXPECT_NEAR(red_at_z(0.0), 128, 6) << "middle";
  EXPECT_NEAR(red_at_z(-1.0), 204, 6) << "bottom rim";
  // Just inside the pole at 1.5, because a pixel on the outline itself could show background.
  EXPECT_LT(red_at_z(1.48), 20) << "top pole";
  EXPECT_GT(red_at_z(-1.48), 235) << "bottom pole";
  glDeleteTextures(1, &tex);
}

TEST_F(RenderMeshTest, UvSphereIsTheUnitSphereWithItsTextureWrapped) {
  GLuint tex = bind_coordinate_texture();
  begin_side_view(kWidth, kHeight);
  glCallList(r_->uv_sphere_list);
  glDisable(GL_TEXTURE_2D);
  glFinish();
  auto pixel = [&](double x, double z) {
    // Scaled by the height and not the width, since begin_side_view() gives both axes kHeight / 4
    // pixels per unit.
    const int column = static_cast<int>(kWidth / 2.0 + x / 4.0 * kHeight);
    const int row = static_cast<int>((z + 2.0) / 4.0 * kHeight);
    std::array<unsigned char, 4> px;
    glReadPixels(column, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  };
  // The silhouette is the unit circle (to the 12-sided outline's corners).
  for (double x : {-0.96, 0.96}) EXPECT_EQ(pixel(x, 0)[2], 0) << x;
  for (double x : {-1.04, 1.04}) EXPECT_EQ(pixel(x, 0)[2], 255) << x;
  EXPECT_EQ(pixel(0, 0.96)[2], 0);
  EXPECT_EQ(pixel(0, 1.04)[2], 255);
  EXPECT_EQ(pixel(0, -1.04)[2], 255);
  // Facing the viewer (azimuth 180 degrees): s = 1 - 6 / 12; t = 1 - theta / 180.
  EXPECT_NEAR(pixel(0, 0)[0], 128, 6);
  EXPECT_NEAR(pixel(0, 0)[1], 128, 6);
  // This height is 45 degrees from the pole, so t = 1 - 45 / 180 = 0.75 and green is 192.
  EXPECT_NEAR(pixel(0, std::cos(M_PI / 4))[1], 192, 6);
  // The fan starts at 11/12 of 256, about 235, and the bottom one ends at about 21; the limits of
  // 225 and 30 leave room for pixel rounding.
  EXPECT_GT(pixel(0, 0.995)[1], 225) << "the top fan runs t from 11/12 to 1";
  EXPECT_LT(pixel(0, -0.995)[1], 30) << "the bottom fan from 1/12 to 0";
  glDeleteTextures(1, &tex);
}

// ---- lifetime ----

std::vector<unsigned> list_names(const Render &r) {
  // Returned by value in a fixed order, so the names can still be put to GL after the renderer has
  // cleared its fields.
  return {r.icosphere_list, r.uv_sphere_list,    r.textured_sphere_list, r.disc_list,
          r.cap_disc_list,  r.ring_list,         r.flat_ring_list,       r.sprite_quad_list,
          r.wire_cube_list, r.capsule_body_list, r.capsule_top_list,     r.capsule_bottom_list};
}

// Collects the pointers as they stand, null ones included, so the same walk serves both before and
// after release().
std::vector<Texture *> fighter_textures(const Render &r) {
  std::vector<Texture *> out;
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    for (Texture *t : r.head_frames[f]) out.push_back(t);
    for (int i = 0; i < RENDER_BODY_PARTS; i++) {
      out.push_back(r.body_textures[f][i]);
      out.push_back(r.body_bump_textures[f][i]);
      out.push_back(r.object_textures[f][i]);
    }
    for (int i = 0; i < RENDER_JOINTS; i++) {
      out.push_back(r.joint_textures[f][i]);
      out.push_back(r.joint_bump_textures[f][i]);
    }
    for (Texture *t : {r.two_tone_textures[f], r.icon_textures[f], r.clan_icon_textures[f],
                       r.ground_textures[f], r.dq_textures[f], r.hair_textures[f]})
      out.push_back(t);
  }
  return out;
}

TEST_F(RenderMeshTest, EachRendererBuildsItsOwnResourcesAndFreesThem) {
  // The second round runs on the renderer created at the end of the first, which shows that
  // building works again after a complete teardown.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    Render *r = active_renderer;
    const std::vector<unsigned> lists = list_names(*r);
    std::set<unsigned> distinct(lists.begin(), lists.end());
    EXPECT_EQ(distinct.size(), 12u);
    for (unsigned l : lists) EXPECT_TRUE(glIsList(l)) << l;
    const unsigned band = r->band_texture, disc = r->disc_texture;
    EXPECT_TRUE(glIsTexture(band));
    EXPECT_TRUE(glIsTexture(disc));
    EXPECT_EQ(r->fov, 50.0f);
    EXPECT_EQ(r->get_drawn_frame(), 0);

    const std::vector<Texture *> textures = fighter_textures(*r);
    // Per fighter: 8 head frames, three textures for each of 21 body parts, two for each of 20
    // joints and 6 single ones. That is 117, or 234 for both.
    ASSERT_EQ(textures.size(), 2u * (8 + 3 * 21 + 2 * 20 + 6));
    std::set<unsigned> ids;
    for (Texture *t : textures) {
      ASSERT_NE(t, nullptr);
      EXPECT_NE(t->id, 0u);
      EXPECT_FALSE(t->is_loaded()) << "nothing is loaded into a fighter's textures here";
      ids.insert(t->id);
    }
    EXPECT_EQ(ids.size(), textures.size()) << "every texture object has its own GL name";
    for (Texture *t : flag_textures) {
      ASSERT_NE(t, nullptr);
      EXPECT_TRUE(t->is_loaded());
    }
    EXPECT_EQ(std::string(flag_textures[2]->name), "data/textures//flag2");

    // release() empties the fields but leaves the object itself alive, so r can still be read
    // until destroy_renderer().
    r->release();
    for (Texture *t : fighter_textures(*r)) EXPECT_EQ(t, nullptr);
    for (unsigned l : list_names(*r)) EXPECT_EQ(l, 0u);
    EXPECT_EQ(r->band_texture, 0u);
    EXPECT_EQ(r->disc_texture, 0u);
    for (Texture *t : flag_textures) EXPECT_EQ(t, nullptr);
    for (const UiTextureRow &row : ui_texture_table) EXPECT_EQ(row.texture, nullptr);
    destroy_renderer();
    // From here r must not be touched; the names copied earlier are what GL can still be asked
    // about.
    for (unsigned l : lists) EXPECT_FALSE(glIsList(l)) << l;
    EXPECT_FALSE(glIsTexture(band));
    EXPECT_FALSE(glIsTexture(disc));
    ASSERT_TRUE(create_renderer());
  }
}

TEST_F(RenderMeshTest, RebuildDeletesTheOldListsFirst) {
  const std::vector<unsigned> before = list_names(*r_);
  r_->rebuild_display_lists();
  const std::vector<unsigned> after = list_names(*r_);
  const std::set<unsigned> now(after.begin(), after.end());
  for (unsigned l : after) EXPECT_TRUE(glIsList(l));
  for (unsigned l : before) {
    // GL may hand a freed name out again; any other old name must be gone.
    if (!now.count(l)) {
      EXPECT_FALSE(glIsList(l)) << "list " << l << " leaked";
    }
  }
  // glIsList() is also true for a name that is reserved but empty, so drawing one list shows that
  // the rebuild filled it.
  const auto prims = feedback(kWidth, kHeight, [&] { glCallList(r_->icosphere_list); });
  EXPECT_EQ(prims.size(), 320u);
}

TEST_F(RenderMeshTest, InterfaceTableRowsAreTheirOwnIds) {
  // Because a row's position equals its id, the table can be indexed directly by id, as the next
  // lines do.
  for (int row = 0; row < UI_TEXTURE_ROWS; row++) EXPECT_EQ(ui_texture_table[row].id, row);
  EXPECT_EQ(ui_texture_table[UI_TEXTURE_EMPTY].name, nullptr);
  EXPECT_EQ(std::string(ui_texture_table[UI_TEXTURE_EMPTY].texture->name), "");
}

using RenderLifetimeTest = GlTest;

TEST_F(RenderLifetimeTest, MissingFlagIsReportedAndLeftUnloaded) {
  // Removed before create_renderer(), since the flags are loaded while the renderer is being
  // built.
  std::filesystem::remove(std::filesystem::path("data/textures/flag1.tga"));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(create_renderer());
  // Comparing the whole output also shows that nothing else was reported. The missing flag is not
  // fatal: creation succeeds and the texture object exists, merely unloaded.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "failed to load texture data/textures//flag1\n");
  EXPECT_TRUE(flag_textures[0]->is_loaded());
  EXPECT_FALSE(flag_textures[1]->is_loaded());
  EXPECT_TRUE(flag_textures[2]->is_loaded());
}

TEST_F(RenderLifetimeTest, TheScriptSlotsAreReloadedAndReleasedWithEachRenderer) {
  // Static so that the captureless lambdas can reach them, and reset on the next line because
  // their values would outlast a repeated run of the test.
  static int reloaded, released;
  reloaded = released = 0;
  // Both hooks must be in place before create_renderer(), which already calls the reload one.
  renderer_events.reload_texture_slots = [] { reloaded++; };
  renderer_events.release_texture_slots = [] { released++; };
  ASSERT_TRUE(create_renderer());
  EXPECT_EQ(reloaded, 1) << "reloaded when the renderer is built";
  EXPECT_EQ(released, 0);
  destroy_renderer();
  EXPECT_EQ(reloaded, 1);
  EXPECT_EQ(released, 1) << "released with it";
}

TEST_F(RenderLifetimeTest, ColourStateOutlivesTheRenderer) {
  ASSERT_TRUE(create_renderer());
  render_set_color(0.1f, 0.2f, 0.3f, 0.4f);
  render_set_clear_color(0.5f, 0.25f, 0.75f);
  active_renderer->set_highlight_color(0.6f, 0.7f, 0.8f);
  destroy_renderer();
  // Wipes GL's own clear colour, so the values read back later can only come from what the module
  // remembered.
  glClearColor(0, 0, 0, 0);
  ASSERT_TRUE(create_renderer());
  EXPECT_EQ(current_colour[3], 0.4f);
  EXPECT_EQ(highlight_colour[2], 0.8f);
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0], 0.5f) << "a new renderer clears to the colour the last one left";
  EXPECT_EQ(clear[2], 0.75f);
  EXPECT_EQ(clear[3], 0.0f);
}

// ---- the base class ----

// The operations whose default in Render is empty: on the base class they draw
// nothing and change no GL or module state.
TEST_F(RenderLifetimeTest, BaseClassDefaultsDoNothing) {
  // Built directly and not through create_renderer(), so this test owns it and has to release and
  // delete it.
  Render *r = new Render;
  EXPECT_FALSE(r->init());
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  renderer_events = {};
  current_colour[0] = 0.125f;
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // rot holds three rows of four floats: an identity rotation whose fourth column is zero.
  const float p[3] = {0, 0, 0}, v[3] = {0, 0, 0}, rot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const double pd[3] = {0, 0, 0};
  const float sides[3] = {1, 1, 1}, colour[3] = {1, 0, 0};
  float random[16];
  // A different value in each slot, so a write to any of them by the calls below would be noticed.
  for (int i = 0; i < 16; i++) random[i] = static_cast<float>(i);
  Texture *tex = ui_texture_table[UI_TEXTURE_EMPTY].texture;

  r->deinit();
  r->begin_scene();
  r->end_scene();
  r->draw_capsule(p, v, v, rot, 0, 1, 1, tex, nullptr, 1);
  r->draw_box(p, v, v, rot, sides, 0, tex, nullptr, 1);
  r->draw_sphere(p, v, v, rot, 0, 1, tex, nullptr, 1);
  r->draw_capsule_now(p, v, v, rot, 2, 1, 1, tex, nullptr, 0);
  r->draw_box_now(p, v, v, rot, sides, 2, tex, nullptr, 0);
  r->draw_sphere_now(p, v, v, rot, 2, 1, tex, nullptr, 0);
  r->draw_line_3d(p, sides, 3);
  r->draw_half_sphere(p, rot, 0, 1, tex, 1, nullptr);
  r->draw_ground_square(0, 0, 0, 45, 2, 1);
  r->draw_disk_3d(p, 8, 1, 0, nullptr, 0, 1, 0, 360);
  r->add_floor_stain(p, v, colour, random, 1);
  r->get_random_values(random);
  r->draw_drop_sphere(pd, pd, 3, 0.1f);
  r->draw_blood_drop(pd, pd, 3, 0.1f);
  r->apply_world_shader();
  r->clear_stains();
  r->flush_stains();
  r->reset_hair_list();
  r->build_custom_mesh(0, 0, nullptr);
  r->draw_custom_mesh(0, 0, p, rot, sides, tex, false);
  r->draw_env_capsule(p, v, v, rot, 0, 1, 1, tex, nullptr, true, 0);
  r->draw_env_box(p, v, v, rot, sides, 0, tex, nullptr, true, 0);
  r->draw_env_sphere(p, v, v, rot, 0, 1, tex, nullptr, true, 0);
  r->draw_env_half_sphere(p, rot, 0, 1, tex, 1, nullptr, true);

  for (int i = 0; i < 16; i++) EXPECT_EQ(random[i], static_cast<float>(i)) << "untouched";
  EXPECT_EQ(current_colour[0], 0.125f);
  GLfloat colour_now[4], m[16];
  glGetFloatv(GL_CURRENT_COLOR, colour_now);
  EXPECT_EQ(colour_now[1], 0.5f);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // In a 4 by 4 matrix the entries 0, 5, 10 and 15 are the diagonal, so this is the identity
  // loaded above.
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  // A depth of 1 is the bare stack; a push without its pop would leave 2.
  EXPECT_EQ(depth, 1);
  unsigned char px[4];
  glFinish();
  glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0] | px[1] | px[2], 0) << "nothing was drawn";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  r->release();
  delete r;
}

}  // namespace
