// DOT3 bump mapping: the normalisation cube map read back texel by texel, the light
// vectors and colour texture of a pass, the GL state a pass leaves, the three
// shared meshes, their out-of-memory paths, and frames drawn under the virtual
// display with a flat and a tilted normal map.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/bump.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/gl_test_env.h"
#include "render/render.h"

namespace {

// Checks bump mapping by working out each expected result separately and comparing it with what
// the code leaves in vertices, textures, GL state or pixels. Meshes are built first; a draw then
// runs a pass over them, in which bump_begin_pass writes each vertex's light vector from the eye
// position and sets up four texture units, and bump_end_pass undoes most of that. The cube map
// name, colour texture, current colour, capsule rows, eye and allocator are shared globals, so
// tests set those they depend on before drawing. The fixture restores the allocator and frees the
// GL objects after each test.
constexpr float kIdentityRotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
constexpr float kOrigin[3] = {0, 0, 0};
constexpr float kUnit[3] = {1, 1, 1};

// Ints rather than bytes, so that a wrong expected value cannot wrap into range and failures print
// as numbers.
struct Byte3 {
  int r, g, b;
};

// The encoding of a unit direction, worked out here from the face table.
Byte3 expected_texel(int face, int i, int j) {
  // Centre of the texel in row i and column j, from -15.5 to 15.5, on a cube whose faces lie 16
  // from the middle.
  const float a = i + 0.5f - 16.0f, b = j + 0.5f - 16.0f;
  float d[6][3] = {{16, -a, -b}, {-16, -a, b}, {b, 16, a},
                   {b, -16, -a}, {b, -a, 16},  {-b, -a, -16}};
  float *v = d[face];
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Maps -1..1 to 0..255 and truncates. For face 0, texel (0, 0), the direction is (16, 15.5,
  // 15.5) with length 27.14, so x gives 255 * (0.5 + 0.5 * 0.5896) = 202.7, stored as 202.
  auto enc = [&](float c) { return static_cast<int>(255.0f * (0.5f + 0.5f * (c / len))); };
  return {enc(v[0]), enc(v[1]), enc(v[2])};
}

std::vector<unsigned char> cube_face(GLenum face) {
  std::vector<unsigned char> out(32 * 32 * 3, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, normalisation_cube_map);
  // Rows come back tightly packed, so texel (i, j) starts at byte (32 * i + j) * 3.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(face, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
  // Leaves no cube map bound, so callers that look at the binding afterwards do not see this one.
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return out;
}

// Put in place of bump_try_alloc to drive the out-of-memory paths without using up memory.
void *failing_alloc(size_t) { return nullptr; }

// The capsule rows by their definition: band b, point j at latitude 30 b (lower)
// and 30 (b + 1) (upper), longitude 30 j.
void fill_capsule_rows() {
  const double deg = 3.14159265358979323846 / 180.0;
  for (int b = 0; b < 3; b++) {
    for (int j = 0; j < 13; j++) {
      // Each band has 13 points because longitude 360 repeats longitude 0 to close the ring, which
      // makes 39 entries a row. Band 2, point 0 is entry 26.
      const int k = 13 * b + j;
      for (int row = 0; row < 2; row++) {
        const double lat = 30.0 * (b + row) * deg, lon = 30.0 * j * deg;
        // Rows 0 to 2 hold x, y and z of a band's lower edge and rows 3 to 5 those of its upper
        // edge. For entry 26 the upper latitude is 90, so row 5 holds 1.
        capsule_rows[3 * row + 0][k] = static_cast<float>(std::cos(lat) * std::cos(lon));
        capsule_rows[3 * row + 1][k] = static_cast<float>(std::cos(lat) * std::sin(lon));
        capsule_rows[3 * row + 2][k] = static_cast<float>(std::sin(lat));
      }
    }
  }
}

void expect_vec(const float *v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v[0], x, tolerance);
  EXPECT_NEAR(v[1], y, tolerance);
  EXPECT_NEAR(v[2], z, tolerance);
}

// A uniform 4 x 4 RGBA texture without mipmaps.
GLuint uniform_texture(unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> texels;
  for (int k = 0; k < 16; k++) texels.insert(texels.end(), {r, g, b, 255});
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // The default minifying filter needs mipmaps. Without this line the texture would be incomplete
  // and its unit would act as if texturing were off.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

// Gives each test a GL context, one mesh that is freed for it and the means to make a one-vertex
// mesh. Tests may replace the allocator freely, as it is put back even after a fatal failure.
class BumpGlTest : public GlTest {
 protected:
  void SetUp() override {
    // The context has to be current before glGetError means anything. The loop after it stops at
    // 16 tries, so a context that keeps reporting errors cannot hang the test.
    GlTest::SetUp();
    // Errors left by context creation are not this module's: start each test clean.
    for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; k++) {
    }
  }
  void TearDown() override {
    // The allocator goes back first and the GL objects are deleted before the base class tears
    // down, while their context still exists. Tests that never build mesh_ pass an empty mesh to
    // bump_mesh_free here.
    bump_try_alloc = saved_alloc_;
    bump_mesh_free(&mesh_);
    delete_normalisation_cube_map();
    GlTest::TearDown();
  }
  // A single vertex of the given frame, for light-vector cases.
  void one_vertex(const float p[3], const float t[3], const float b[3], const float n[3]) {
    // Static because single_ keeps pointing at it after the return. There is one such vertex, so
    // each call replaces the last, and single_ must not be given to bump_mesh_free.
    static BumpVertex vertex;
    vertex = BumpVertex{};
    memcpy(vertex.position, p, sizeof vertex.position);
    memcpy(vertex.tangent, t, sizeof vertex.tangent);
    memcpy(vertex.binormal, b, sizeof vertex.binormal);
    memcpy(vertex.normal, n, sizeof vertex.normal);
    single_.count = 1;
    single_.vertices = &vertex;
  }
  BumpMesh mesh_{0, nullptr};
  BumpMesh single_{0, nullptr};
  // Taken when the fixture is constructed, before a test body can swap the allocator.
  void *(*saved_alloc_)(size_t) = bump_try_alloc;
};

}  // namespace

TEST_F(BumpGlTest, ExtensionsPresentOnTheSoftwareRenderer) {
  EXPECT_TRUE(bump_extensions_supported());
}

TEST_F(BumpGlTest, CubeMapHoldsTheEncodedDirectionOfEveryTexel) {
  create_normalisation_cube_map();
  ASSERT_NE(normalisation_cube_map, 0u);
  const GLenum faces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                           GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                           GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
  int mismatches = 0;
  for (int f = 0; f < 6; f++) {
    const std::vector<unsigned char> texels = cube_face(faces[f]);
    for (int i = 0; i < 32; i++) {
      for (int j = 0; j < 32; j++) {
        const unsigned char *t = &texels[(32 * i + j) * 3];
        const Byte3 e = expected_texel(f, i, j);
        if (t[0] != e.r || t[1] != e.g || t[2] != e.b) {
          // Reports the first five differences in detail and only counts the others, as a wrong
          // face rule could otherwise print thousands of the 6144 texels.
          if (mismatches++ < 5)
            ADD_FAILURE() << "face " << f << " row " << i << " column " << j << ": " << int(t[0])
                          << "," << int(t[1]) << "," << int(t[2]) << " expected " << e.r << ","
                          << e.g << "," << e.b;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Three texels worked out by hand.
  struct Case {
    int face, i, j;
    Byte3 texel;
  };
  // These guard against an error shared with expected_texel. For face 2, texel (15, 15), the
  // direction is (-0.5, 16, -0.5): y gives 254.9, stored as 254, and x and z give 123.5, stored as
  // 123.
  const Case cases[] = {
      {0, 0, 0, {202, 200, 200}}, {5, 31, 31, {54, 54, 52}}, {2, 15, 15, {123, 254, 123}}};
  for (const Case &c : cases) {
    const std::vector<unsigned char> texels = cube_face(faces[c.face]);
    const unsigned char *t = &texels[(32 * c.i + c.j) * 3];
    EXPECT_EQ(int(t[0]), c.texel.r) << "face " << c.face;
    EXPECT_EQ(int(t[1]), c.texel.g) << "face " << c.face;
    EXPECT_EQ(int(t[2]), c.texel.b) << "face " << c.face;
  }
  // bound starts at -1 so that the 0 checked at the end must have come from GL.
  GLint filter = 0, wrap = 0, bound = -1;
  glBindTexture(GL_TEXTURE_CUBE_MAP, normalisation_cube_map);
  glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, &filter);
  glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, &wrap);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  EXPECT_EQ(filter, GL_LINEAR);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  // A second creation, this time with nothing unbinding after it, so the query sees what the
  // function itself leaves.
  create_normalisation_cube_map();
  glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
  EXPECT_EQ(bound, 0) << "creation leaves no cube map bound";
}

TEST_F(BumpGlTest, CubeMapNameIsReusedAndResetByDelete) {
  create_normalisation_cube_map();
  const unsigned first = normalisation_cube_map;
  create_normalisation_cube_map();
  EXPECT_EQ(normalisation_cube_map, first);
  delete_normalisation_cube_map();
  EXPECT_EQ(normalisation_cube_map, 0u);
  // Shows that the GL object is gone and not merely that the variable was cleared.
  EXPECT_FALSE(glIsTexture(first));
  create_normalisation_cube_map();
  EXPECT_NE(normalisation_cube_map, 0u);
}

TEST_F(BumpGlTest, CubeMapWithoutMemoryHasNoImagesButItsParameters) {
  bump_try_alloc = failing_alloc;
  testing::internal::CaptureStderr();
  create_normalisation_cube_map();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to allocate memory for texture data for cube map\n");
  ASSERT_NE(normalisation_cube_map, 0u);
  glBindTexture(GL_TEXTURE_CUBE_MAP, normalisation_cube_map);
  GLint width = -1, filter = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, &filter);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  // Width 0 means that no image was ever given for this level, while the filter below shows that
  // the parameters were still set on the named texture.
  EXPECT_EQ(width, 0);
  EXPECT_EQ(filter, GL_LINEAR);
}

// ---- light vectors and the colour texture ----

TEST_F(BumpGlTest, LightVectorsFollowTheEyeInVertexSpace) {
  // A frame with the normal along x, the tangent along z and the binormal along -y. Each axis
  // lands in a different light component, so a mix-up of axes shows.
  const float t[3] = {0, 0, 1}, b[3] = {0, -1, 0}, n[3] = {1, 0, 0};
  struct Case {
    const char *what;
    float eye[3];
    float vertex[3];
    float position[3];
    // Three rows of four, the fourth number of each row being unused padding.
    float rotation[12];
    float scale[3];
    float light[3];
  };
  // clang-format off
  const Case cases[] = {
      // 90 degrees about z, moved by (1, 0, 0) and scaled by 2: the eye at (1, 4, 0)
      // is (2, 0, 0) in vertex space, straight along the normal.
      {"rotated, moved and scaled", {1, 4, 0}, {0, 0, 0}, {1, 0, 0},
       {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, {2, 2, 2}, {0, 0, 1.5f}},
      // A zero scale makes the body matrix singular: the light is the eye itself.
      {"singular scale", {0, 3, 0}, {0, 0, 0}, {7, 7, 7},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, {1, 0, 1}, {0, -1, 0.5f}},
      // A vertex at the light keeps L = 0: half of (T.N, B.N, N.N).
      {"vertex at the light", {1, 2, 3}, {1, 2, 3}, {0, 0, 0},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, {1, 1, 1}, {0, 0, 0.5f}},
  };
  // clang-format on
  GLuint tex = uniform_texture(255, 255, 255);
  // The expected lights are the unit vector from vertex to eye, measured along T, B and N, plus
  // half of (T.N, B.N, N.N), here (0, 0, 0.5). In the first case the eye direction is N, so the
  // sum is (0, 0, 1.5). In the second it is +y, which is -1 along B, so the sum is (0, -1, 0.5),
  // and the position (7, 7, 7) plays no part.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::copy(c.eye, c.eye + 3, test_view_eye());
    // The vertex must be in place before the pass begins, because that is when its light vector is
    // computed.
    one_vertex(c.vertex, t, b, n);
    bump_begin_pass(&single_, c.position, c.rotation, c.scale, tex, tex);
    bump_end_pass();
    expect_vec(single_.vertices[0].light, c.light[0], c.light[1], c.light[2]);
  }
  glDeleteTextures(1, &tex);
}

TEST_F(BumpGlTest, ColourTextureClampsThenTruncatesAndIsMadeOnce) {
  struct Case {
    float colour[4];
    unsigned char texel[4];
  };
  // Clamping comes first, so 2.0 becomes 255 and -0.5 becomes 0 instead of wrapping. Then 0.5 *
  // 255 = 127.5 is cut to 127, where rounding would give 128.
  const Case cases[] = {{{0.2f, 1.0f, 2.0f, -0.5f}, {51, 255, 255, 0}},
                        {{1.2f, 0.5f, -0.1f, 1.0f}, {255, 127, 0, 255}}};
  bump_colour_texture = 0;  // as for a new renderer
  create_bump_box(&mesh_);
  const float eye[3] = {0, -3, 0};
  std::copy(eye, eye + 3, test_view_eye());
  // The capture covers both passes, so a texture made again for the second colour would print its
  // line twice.
  testing::internal::CaptureStdout();
  for (const Case &c : cases) {
    memcpy(current_colour, c.colour, sizeof c.colour);
    bump_begin_pass(&mesh_, kOrigin, kIdentityRotation, kUnit, 0, 0);
    bump_end_pass();
    ASSERT_NE(bump_colour_texture, 0u);
    int w = 0, h = 0;
    const std::string image = texels(bump_colour_texture, &w, &h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 2);
    // All four texels of the 2 x 2 image must carry the colour.
    for (int k = 0; k < 4; k++)
      for (int ch = 0; ch < 4; ch++)
        EXPECT_EQ(static_cast<unsigned char>(image[4 * k + ch]), c.texel[ch]) << "channel " << ch;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "gen textures \n") << "printed once, by the pass that made the texture";
  // Torn down with its renderer: the name must not outlive the GL context.
  const unsigned name = bump_colour_texture;
  delete_normalisation_cube_map();
  EXPECT_EQ(bump_colour_texture, 0u);
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(BumpGlTest, PassSetsUpFourUnitsAndEndRestoresTheCallersState) {
  create_normalisation_cube_map();
  create_bump_sphere(&mesh_);
  GLuint bump = uniform_texture(128, 128, 255), body = uniform_texture(255, 255, 255);
  // Turned on so that the pass has something to switch off and the end of the pass something to
  // restore.
  glEnable(GL_LIGHTING);
  bump_begin_pass(&mesh_, kOrigin, kIdentityRotation, kUnit, bump, body);

  // Leaves the queried unit active, and the binding queries that follow each call rely on this to
  // read that unit's texture.
  auto unit_state = [](GLenum unit, GLenum target) {
    glActiveTexture(unit);
    const bool on = glIsEnabled(target);
    GLint mode = 0, combine = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &combine);
    return std::vector<GLint>{on, mode, combine};
  };
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  GLint active = 0, client = 0, bound = 0;
  // Read before the first unit_state call, which would change the active unit.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_EQ(client, GL_TEXTURE0);
  EXPECT_EQ(unit_state(GL_TEXTURE1, GL_TEXTURE_CUBE_MAP),
            (std::vector<GLint>{1, GL_COMBINE, GL_DOT3_RGB}));
  glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), normalisation_cube_map);
  EXPECT_EQ(unit_state(GL_TEXTURE2, GL_TEXTURE_2D),
            (std::vector<GLint>{1, GL_COMBINE, GL_MODULATE}));
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), body);
  EXPECT_EQ(unit_state(GL_TEXTURE3, GL_TEXTURE_2D),
            (std::vector<GLint>{1, GL_COMBINE, GL_MODULATE}));
  EXPECT_EQ(unit_state(GL_TEXTURE0, GL_TEXTURE_2D)[1], GL_REPLACE);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), bump);
  GLint stride = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
  // 17 floats of 4 bytes: position, tangent, binormal, normal and light with three each, and two
  // texture coordinates.
  EXPECT_EQ(stride, 68);
  // Coordinate arrays are selected by the client unit, which is separate from glActiveTexture. It
  // goes back to unit 0 before the pass is ended, as the pass had left it.
  glClientActiveTexture(GL_TEXTURE1);
  GLint size = 0;
  glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &size);
  EXPECT_EQ(size, 3) << "unit 1 takes the light vector";
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  glClientActiveTexture(GL_TEXTURE0);

  bump_end_pass();
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(unit_state(GL_TEXTURE1, GL_TEXTURE_CUBE_MAP)[0]);
  EXPECT_FALSE(unit_state(GL_TEXTURE2, GL_TEXTURE_2D)[0]);
  EXPECT_FALSE(unit_state(GL_TEXTURE3, GL_TEXTURE_2D)[0]);
  const std::vector<GLint> unit0 = unit_state(GL_TEXTURE0, GL_TEXTURE_2D);
  EXPECT_TRUE(unit0[0]) << "unit 0 keeps GL_TEXTURE_2D for the caller to turn off";
  EXPECT_EQ(unit0[1], GL_MODULATE);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_EQ(client, GL_TEXTURE0);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
    glClientActiveTexture(unit);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  }
  glClientActiveTexture(GL_TEXTURE0);
  // Does the caller's part, since the end of a pass leaves texturing on for unit 0.
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLuint names[2] = {bump, body};
  glDeleteTextures(2, names);
}

// ---- meshes ----

TEST_F(BumpGlTest, SphereVerticesRunRingByRingFromTheNorthPole) {
  create_bump_sphere(&mesh_);
  // 20 strips of 21 pairs, two vertices to a pair. Strips are 9 degrees high and pairs 18 degrees
  // apart, and the 21st pair repeats the first position with its own s.
  ASSERT_EQ(mesh_.count, 840);
  const double rad = 3.14159265358979323846 / 180.0;
  struct Case {
    int index;
    float position[3];
    float s, t;
  };
  // The even vertex of a pair is on the ring further from the pole. Vertex 398, strip 9 pair 10,
  // is therefore on ring 10, at 90 degrees from the pole, with s = 1 - 10/20 and t = 1 - 10/20.
  // The last vertex is odd, so it is on ring 19 with t = 1 - 19/20 = 0.05.
  const Case cases[] = {
      {0,
       {0, static_cast<float>(std::sin(9 * rad)), static_cast<float>(std::cos(9 * rad))},
       1.0f,
       0.95f},
      {1, {0, 0, 1}, 1.0f, 1.0f},
      // Pair 10 of strip 9: the far side of the equator, longitude 180.
      {2 * (21 * 9 + 10), {0, -1, 0}, 0.5f, 0.5f},
      {839,
       {static_cast<float>(std::sin(2 * 3.14159265358979323846) * std::sin(171 * rad)),
        static_cast<float>(std::sin(171 * rad)), static_cast<float>(std::cos(171 * rad))},
       0.0f,
       0.05f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    const BumpVertex &v = mesh_.vertices[c.index];
    expect_vec(v.position, c.position[0], c.position[1], c.position[2]);
    // On a unit sphere the outward normal equals the position.
    expect_vec(v.normal, c.position[0], c.position[1], c.position[2]);
    EXPECT_NEAR(v.tex[0], c.s, 1e-6);
    EXPECT_NEAR(v.tex[1], c.t, 1e-6);
  }
  // Every frame is orthonormal: tangent and binormal unit and at right angles to the normal.
  for (int k = 0; k < mesh_.count; k++) {
    const BumpVertex &v = mesh_.vertices[k];
    const float tn =
        v.tangent[0] * v.normal[0] + v.tangent[1] * v.normal[1] + v.tangent[2] * v.normal[2];
    const float bn =
        v.binormal[0] * v.normal[0] + v.binormal[1] * v.normal[1] + v.binormal[2] * v.normal[2];
    const float tt =
        v.tangent[0] * v.tangent[0] + v.tangent[1] * v.tangent[1] + v.tangent[2] * v.tangent[2];
    ASSERT_NEAR(tn, 0.0f, 1e-5) << k;
    ASSERT_NEAR(bn, 0.0f, 1e-5) << k;
    ASSERT_NEAR(tt, 1.0f, 1e-5) << k;
  }
}

TEST_F(BumpGlTest, TangentsFromNormalsBreakTiesTowardsTheYRule) {
  struct Case {
    float normal[3];
    float tangent[3];
    float binormal[3];
  };
  // The values fit A = normal x (0, 0, 1) and B = normal x (0, 1, 0), the longer one becoming the
  // tangent, with binormal = normal x tangent. For normal (1, 0, 0), A is (0, -1, 0) and B is (0,
  // 0, 1), equally long, so B is taken. A normal along either axis makes one candidate zero, and
  // the other must step in.
  const Case cases[] = {
      {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // |A| = |B|: the tie takes B
      {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},  // the pole: A is zero
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // B is zero: A
  };
  BumpVertex vertices[3] = {};
  for (int k = 0; k < 3; k++) memcpy(vertices[k].normal, cases[k].normal, sizeof cases[k].normal);
  // Wraps the local array, so this mesh must not be passed to bump_mesh_free.
  BumpMesh mesh{3, vertices};
  bump_mesh_compute_tangents(&mesh);
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    expect_vec(vertices[k].tangent, cases[k].tangent[0], cases[k].tangent[1], cases[k].tangent[2]);
    expect_vec(vertices[k].binormal, cases[k].binormal[0], cases[k].binormal[1],
               cases[k].binormal[2]);
  }
}

TEST_F(BumpGlTest, BoxAndCapsuleDrawsWriteTheirPositionsFromTheSizes) {
  create_normalisation_cube_map();
  // The rows supply the points of the rounded ends, so they are filled before the capsule is built
  // and drawn.
  fill_capsule_rows();
  BumpMesh box{0, nullptr}, capsule{0, nullptr};
  create_bump_box(&box);
  create_bump_capsule(&capsule);
  ASSERT_EQ(box.count, 24);
  // Seven strips of 13 pairs: the side first, then three bands for the top and three for the
  // bottom. Strip k starts at vertex 26 * k.
  ASSERT_EQ(capsule.count, 182);
  const float eye[3] = {0, -3, 0};
  std::copy(eye, eye + 3, test_view_eye());

  const float box_sizes[3] = {2, 4, 6};
  draw_bump_box(&box, kOrigin, kIdentityRotation, box_sizes, 0, 0);
  // Positions are half the sizes (2, 4, 6), so the corners lie at 1, 2 and 3 from the middle.
  expect_vec(box.vertices[0].position, -1, -2, 3);
  expect_vec(box.vertices[18].position, 1, 2, 3);
  // The box's frames come from its table: binormal = tangent x normal.
  expect_vec(box.vertices[8].binormal, 0, 0, 1);
  expect_vec(box.vertices[16].binormal, 0, -1, 0);

  // Radius 0.1 and a straight part 0.4 long. The rims lie at z = 0.2 and -0.2, and the poles a
  // radius further out, at 0.3 and -0.3.
  const float capsule_sizes[3] = {0.1f, 0.1f, 0.4f};
  draw_bump_capsule(&capsule, kOrigin, kIdentityRotation, capsule_sizes, 0, 0);
  expect_vec(capsule.vertices[0].position, 0.1f, 0, 0.2f);
  expect_vec(capsule.vertices[1].position, 0.1f, 0, -0.2f);
  expect_vec(capsule.vertices[26 * 3].position, 0, 0, 0.3f);       // top pole
  expect_vec(capsule.vertices[26 * 6 + 1].position, 0, 0, -0.3f);  // bottom pole
  // s runs 0 at the top rim to 0.2 at its pole, 0.2..0.8 down the side, 1 at the
  // bottom rim to 0.8 at its pole; normals point out of each part.
  EXPECT_NEAR(capsule.vertices[26 * 1 + 1].tex[0], 0.0f, 1e-6);
  EXPECT_NEAR(capsule.vertices[26 * 3].tex[0], 0.2f, 1e-6);
  EXPECT_NEAR(capsule.vertices[26 * 4].tex[0], 1.0f, 1e-6);
  EXPECT_NEAR(capsule.vertices[26 * 6 + 1].tex[0], 0.8f, 1e-6);
  // Point 12 of the side is at longitude 360, the same place as point 0 but with t = 1, so that
  // the texture closes without running backwards.
  EXPECT_NEAR(capsule.vertices[2 * 12].tex[1], 1.0f, 1e-6);
  expect_vec(capsule.vertices[26 * 6 + 1].normal, 0, 0, -1);
  expect_vec(capsule.vertices[2 * 3].normal, 0, 1, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  bump_mesh_free(&box);
  bump_mesh_free(&capsule);
}

TEST_F(BumpGlTest, MeshWithoutMemoryReportsAndIsNeverDrawn) {
  struct Case {
    bool (*build)(BumpMesh *);
    void (*draw)(BumpMesh *, const float *, const float *, const float *, unsigned, unsigned);
    const char *message;
  };
  const Case cases[] = {
      {build_bump_sphere, draw_bump_sphere, "Unable to allocate memory for sphere vertices\n"},
      {build_bump_box, draw_bump_box, "Unable to allocate memory for box vertices\n"},
      {build_bump_capsule, draw_bump_capsule,
       "Unable to allocate memory for capped cylinder vertices\n"},
  };
  fill_capsule_rows();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // The round before left the failing allocator in place, and this first build has to succeed.
    bump_try_alloc = saved_alloc_;
    ASSERT_TRUE(c.build(&mesh_));  // a built mesh first: a rebuild must free it
    bump_try_alloc = failing_alloc;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.build(&mesh_));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    // The count must drop to 0 along with the pointer, or a later draw would walk vertices that
    // have been freed.
    EXPECT_EQ(mesh_.count, 0);
    EXPECT_EQ(mesh_.vertices, nullptr);
    glEnable(GL_LIGHTING);
    c.draw(&mesh_, kOrigin, kIdentityRotation, kUnit, 0, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "no pass ran";
  }
  // The create function is tried as well, since it returns nothing and can report the failure only
  // by the message and the empty mesh.
  bump_try_alloc = failing_alloc;
  testing::internal::CaptureStderr();
  create_bump_sphere(&mesh_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to allocate memory for sphere vertices\n");
  EXPECT_EQ(mesh_.count, 0);
}

TEST_F(BumpGlTest, StripTangentsFollowTheTextureGradients) {
  // A strip of three quads in the plane z = 0 with s = x and t = y: tangent +x,
  // binormal +y wherever a triangle touches the vertex.
  constexpr int kCount = 8;
  BumpVertex v[kCount] = {};
  for (int k = 0; k < kCount; k++) {
    // Integer division pairs the vertices: 0 and 1 have x = 0, 2 and 3 have x = 1, with y
    // alternating 0 and 1 as a triangle strip needs.
    const float x = static_cast<float>(k / 2), y = static_cast<float>(k % 2);
    v[k].position[0] = x;
    v[k].position[1] = y;
    v[k].tex[0] = x;
    v[k].tex[1] = y;
    v[k].normal[2] = 1.0f;
  }
  bump_mesh_strip_tangents(kCount, v);
  for (int k = 0; k < kCount; k++) {
    SCOPED_TRACE(k);
    expect_vec(v[k].tangent, 1, 0, 0);
    expect_vec(v[k].binormal, 0, 1, 0);
  }
  // A mirrored t flips the binormal's sign, not the tangent.
  for (int k = 0; k < kCount; k++) {
    v[k].tex[1] = -v[k].position[1];
    // Cleared so that the tangent checked below cannot be left over from the first run. The
    // binormal still holds +y, so finding -y proves that it was written again.
    memset(v[k].tangent, 0, sizeof v[k].tangent);
  }
  bump_mesh_strip_tangents(kCount, v);
  expect_vec(v[3].tangent, 1, 0, 0);
  expect_vec(v[3].binormal, 0, -1, 0);

  // Degenerate texture coordinates and an odd count: the triangles are skipped,
  // nothing is read past the array and no frame becomes NaN.
  BumpVertex flat[5] = {};
  for (int k = 0; k < 5; k++) {
    flat[k].position[0] = static_cast<float>(k);
    flat[k].normal[2] = 1.0f;
  }
  bump_mesh_strip_tangents(5, flat);
  for (const BumpVertex &f : flat) expect_vec(f.tangent, 0, 0, 0);
}

// ---- frames ----

namespace {

struct Pixel {
  int r, g, b;
};

Pixel centre_pixel(int width, int height) {
  unsigned char p[4] = {};
  // Nothing has been swapped yet, so the frame is still in the back buffer.
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

}  // namespace

TEST_F(BumpGlTest, FramesOfEachShapeAreLitFromTheEyeThroughTheNormalMap) {
  ASSERT_TRUE(bump_extensions_supported());
  create_normalisation_cube_map();
  fill_capsule_rows();
  BumpMesh sphere{0, nullptr}, box{0, nullptr}, capsule{0, nullptr};
  create_bump_sphere(&sphere);
  create_bump_box(&box);
  create_bump_capsule(&capsule);
  const float eye[3] = {0, -4, 0};
  // Must be the same point as the gluLookAt eye below, because the light vectors come from this
  // value and not from the modelview matrix.
  std::copy(eye, eye + 3, test_view_eye());
  // A channel c stands for 2 * c / 255 - 1, so 255 is 1 and 128 is almost 0. The tilted map is
  // then at right angles to light arriving along the normal, and the product is close to 0.
  const GLuint flat = uniform_texture(128, 128, 255);    // straight out of the surface
  const GLuint tilted = uniform_texture(255, 128, 128);  // along the tangent: lit edge-on
  const GLuint white = uniform_texture(255, 255, 255);
  const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};

  enum Shape { kSphere, kBox, kCapsule };
  for (Shape shape : {kSphere, kBox, kCapsule}) {
    for (GLuint map : {flat, tilted}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << (map == flat ? " flat" : " tilted"));
      // Blue makes a missing shape fail in both cases: the background's 255 is neither near 63 nor
      // below 12.
      glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      gluPerspective(50.0, static_cast<double>(kWidth) / kHeight, 0.1, 100.0);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      gluLookAt(eye[0], eye[1], eye[2], 0, 0, 0, 0, 0, 1);
      // Culling is off, so a face's winding cannot hide it from this check.
      glDisable(GL_CULL_FACE);
      glEnable(GL_DEPTH_TEST);
      glDisable(GL_BLEND);
      memcpy(current_colour, colour, sizeof colour);
      glPushMatrix();
      if (shape == kSphere) {
        const float r = 1.0f, sizes[3] = {r, r, r};
        // The sphere keeps its unit positions, so the matrix has to carry its radius. The box and
        // capsule write their sizes into their vertices and need no scaling.
        glScalef(r, r, r);
        draw_bump_sphere(&sphere, kOrigin, kIdentityRotation, sizes, map, white);
      } else if (shape == kBox) {
        const float sizes[3] = {1.5f, 1.5f, 1.5f};
        draw_bump_box(&box, kOrigin, kIdentityRotation, sizes, map, white);
      } else {
        const float sizes[3] = {0.6f, 0.6f, 1.0f};
        draw_bump_capsule(&capsule, kOrigin, kIdentityRotation, sizes, map, white);
      }
      glPopMatrix();
      glDisable(GL_TEXTURE_2D);
      const Pixel p = centre_pixel(kWidth, kHeight);
      if (map == flat) {
        // With a white body texture and the light along the normal, the current colour comes
        // through unchanged: 1, 0.5 and 0.25 of 255 are 255, 127 and 63.
        EXPECT_NEAR(p.r, 255, 4);
        EXPECT_NEAR(p.g, 127, 4);
        EXPECT_NEAR(p.b, 63, 4);
      } else {
        EXPECT_LE(p.r, 12);
        EXPECT_LE(p.g, 12);
        EXPECT_LE(p.b, 12);
      }
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLuint names[3] = {flat, tilted, white};
  glDeleteTextures(3, names);
  bump_mesh_free(&sphere);
  bump_mesh_free(&box);
  bump_mesh_free(&capsule);
}

TEST_F(BumpGlTest, PublishingCopiesTheRenderersCapsuleRows) {
  ASSERT_TRUE(create_renderer());
  const Render *r = active_renderer;
  // Three bands of 13 points. The comparison is exact because the values are copied and not
  // computed again.
  for (int k = 0; k < 39; k++) {
    ASSERT_EQ(capsule_rows[0][k], r->cap_x[k]);
    ASSERT_EQ(capsule_rows[1][k], r->cap_y[k]);
    ASSERT_EQ(capsule_rows[2][k], r->cap_z[k]);
    ASSERT_EQ(capsule_rows[3][k], r->cap_next_x[k]);
    ASSERT_EQ(capsule_rows[4][k], r->cap_next_y[k]);
    ASSERT_EQ(capsule_rows[5][k], r->cap_next_z[k]);
  }
  // Upper row of band 2 is the pole; point 3 of band 0 lies on +y at the equator.
  EXPECT_NEAR(capsule_rows[5][26], 1.0f, 1e-6);
  EXPECT_NEAR(capsule_rows[1][3], 1.0f, 1e-6);
}
