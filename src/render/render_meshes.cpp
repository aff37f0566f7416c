// The resources every renderer builds for itself: the band and disc textures, the
// upload they share with the shader renderer's generated textures, the hemisphere
// tables and the twelve display lists of unit meshes.
#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "render/render.h"
#include "sim/mem.h"

namespace {

constexpr double DEG_TO_RAD = M_PI / 180.0;

// The single-precision 1/15 of the capsule caps' texture bands.
constexpr float FIFTEENTH = 0.06666667f;

// The unit icosahedron in single precision, and its faces as (first, second, third).
constexpr float ICO_X = 0.525731087f;
constexpr float ICO_Z = 0.850650787f;
// clang-format off
const float ico_vertices[12][3] = {
  {-ICO_X, 0, ICO_Z}, {ICO_X, 0, ICO_Z}, {-ICO_X, 0, -ICO_Z}, {ICO_X, 0, -ICO_Z},
  {0, ICO_Z, ICO_X}, {0, ICO_Z, -ICO_X}, {0, -ICO_Z, ICO_X}, {0, -ICO_Z, -ICO_X},
  {ICO_Z, ICO_X, 0}, {-ICO_Z, ICO_X, 0}, {ICO_Z, -ICO_X, 0}, {-ICO_Z, -ICO_X, 0},
};
const int ico_faces[20][3] = {
  {0, 4, 1}, {0, 9, 4}, {9, 5, 4}, {4, 5, 8}, {4, 8, 1},
  {8, 10, 1}, {8, 3, 10}, {5, 3, 8}, {5, 2, 3}, {2, 7, 3},
  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6}, {0, 1, 6},
  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5}, {7, 2, 11},
};
// clang-format on

// A white image of w x h texels whose alpha alpha_of(x, y) gives, uploaded.
template <class Alpha>
unsigned make_white_texture(int w, int h, Alpha alpha_of) {
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  unsigned char *pixels = static_cast<unsigned char *>(mem_alloc(bytes, ALLOC_RENDER));
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      unsigned char *p = pixels + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = p[1] = p[2] = 255;
      p[3] = alpha_of(x, y);
    }
  }
  unsigned name = Render::upload_texture(pixels, w, h);
  mem_free(pixels, ALLOC_RENDER);
  return name;
}

// Position and normal equal: a point of a unit sphere.
void sphere_vertex(float x, float y, float z) {
  glNormal3f(x, y, z);
  glVertex3f(x, y, z);
}

// The point at polar angle theta (degrees from +z) and azimuth phi (degrees from +y
// towards +x) of the unit sphere, with its texture coordinates.
void polar_vertex(double theta, double phi, float s, float t) {
  const double th = theta * DEG_TO_RAD, ph = phi * DEG_TO_RAD;
  glTexCoord2f(s, t);
  sphere_vertex(static_cast<float>(std::sin(ph) * std::sin(th)),
                static_cast<float>(std::cos(ph) * std::sin(th)), static_cast<float>(std::cos(th)));
}

// Compiles one list with its own name: glGenLists(1), COMPILE, body, end.
template <class Body>
unsigned compile_list(Body body) {
  unsigned list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  body();
  glEndList();
  return list;
}

void build_uv_sphere() {
  // Top cap: the pole, then the ring at 15 degrees from +y towards -x.
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glTexCoord2f(0.5f, 1.0f);
  glVertex3f(0.0f, 0.0f, 1.0f);
  for (int k = 0; k <= 12; k++) polar_vertex(15.0, -30.0 * k, k / 12.0f, 11.0f / 12.0f);
  glEnd();
  for (int j = 1; j <= 10; j++) {
    glBegin(GL_QUAD_STRIP);
    for (int k = 0; k <= 12; k++) {
      const float s = 1.0f - k / 12.0f;
      polar_vertex(15.0 * (j + 1), 30.0 * k, s, 1.0f - (j + 1) / 12.0f);
      polar_vertex(15.0 * j, 30.0 * k, s, 1.0f - j / 12.0f);
    }
    glEnd();
  }
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0.0f, 0.0f, -1.0f);
  glTexCoord2f(0.5f, 0.0f);
  glVertex3f(0.0f, 0.0f, -1.0f);
  for (int k = 0; k <= 12; k++) polar_vertex(165.0, 30.0 * k, 1.0f - k / 12.0f, 1.0f / 12.0f);
  glEnd();
}

void build_textured_sphere() {
  // The poles are covered by the first and last strips, which are degenerate there.
  for (int k = 0; k < 24; k++) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 24; i++) {
      const float s = 1.0f - i / 24.0f;
      polar_vertex(7.5 * (k + 1), 15.0 * i, s, 1.0f - (k + 1) / 24.0f);
      polar_vertex(7.5 * k, 15.0 * i, s, 1.0f - k / 24.0f);
    }
    glEnd();
  }
}

// An octagon of radius 1 facing +z, its points from +y towards -x.
void build_disc() {
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glTexCoord2f(0.5f, 0.5f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  for (int i = 0; i <= 8; i++) {
    const double a = 45.0 * i * DEG_TO_RAD;
    const float sa = static_cast<float>(std::sin(a)), ca = static_cast<float>(std::cos(a));
    glTexCoord2f(0.5f - 0.5f * sa, 0.5f + 0.5f * ca);
    glVertex3f(-sa, ca, 0.0f);
  }
  glEnd();
}

void build_sprite_quad() {
  // clang-format off
  static const float corners[6][4] = {  // x, y, s, t
    {-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1},
    {1, 1, 1, 1}, {-1, 1, 0, 1}, {-1, -1, 0, 0},
  };
  // clang-format on
  glNormal3f(0.0f, 0.0f, 1.0f);
  glBegin(GL_TRIANGLES);
  for (const float *c : corners) {
    glTexCoord2f(c[2], c[3]);
    glVertex3f(c[0], c[1], 0.0f);
  }
  glEnd();
}

// The twelve edges of the cube -1..1: the face z = 1, the face z = -1, then the
// edges along z.
void build_wire_cube() {
  static const float square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  glBegin(GL_LINES);
  for (float z : {1.0f, -1.0f}) {
    for (int i = 0; i < 4; i++) {
      const float *a = square[i], *b = square[(i + 1) % 4];
      glVertex3f(a[0], a[1], z);
      glVertex3f(b[0], b[1], z);
    }
  }
  for (const float *a : square) {
    glVertex3f(a[0], a[1], 1.0f);
    glVertex3f(a[0], a[1], -1.0f);
  }
  glEnd();
}

// A 24-segment disc of radius 1 in the xz plane facing -y.
void build_cap_disc() {
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0.0f, -1.0f, 0.0f);
  glTexCoord2f(0.5f, 0.5f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  for (int n = 24; n >= 0; n--) {
    const double a = 360.0 * n / 24.0 * DEG_TO_RAD;
    const float sa = static_cast<float>(std::sin(a)), ca = static_cast<float>(std::cos(a));
    glTexCoord2f(0.5f + 0.5f * sa, 0.5f + 0.5f * ca);
    glVertex3f(sa, 0.0f, ca);
  }
  glEnd();
}

void build_ring() {
  glNormal3f(0.0f, 0.0f, 1.0f);
  glBegin(GL_QUAD_STRIP);
  for (int l = 0; l <= 32; l++) {
    const double a = 360.0 * l / 32.0 * DEG_TO_RAD;
    const float sa = static_cast<float>(std::sin(a)), ca = static_cast<float>(std::cos(a));
    glTexCoord2f(0.5f + 0.5f * sa, 0.5f + 0.5f * ca);
    glVertex3f(sa, ca, 0.0f);
    glTexCoord2f(0.5f + 0.4f * sa, 0.5f + 0.4f * ca);
    glVertex3f(0.8f * sa, 0.8f * ca, 0.0f);
  }
  glEnd();
}

void build_flat_ring() {
  glNormal3f(0.0f, -1.0f, 0.0f);
  glBegin(GL_QUAD_STRIP);
  for (int a_deg = 0; a_deg <= 360; a_deg += 30) {
    const double a = a_deg * DEG_TO_RAD;
    const float sa = static_cast<float>(std::sin(a)), ca = static_cast<float>(std::cos(a));
    glVertex3f(sa, 0.0f, ca);
    glVertex3f(0.4f * sa, 0.0f, 0.4f * ca);
  }
  glEnd();
}

}  // namespace

// ---- generated textures ----

unsigned Render::upload_texture(unsigned char *pixels, int w, int h) {
  // B, G, R, A to R, G, B, A, in the caller's own array.
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (size_t i = 0; i < count; i++) {
    unsigned char *p = pixels + i * 4;
    const unsigned char t = p[0];
    p[0] = p[2];
    p[2] = t;
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 4, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return name;
}

void make_band_texture(Render *r) {
  r->band_texture = 0;
  r->band_texture = make_white_texture(16, 64, [](int, int row) -> unsigned char {
    // Single precision throughout, as the alphas of rows 31-33 depend on it.
    const float t = (static_cast<float>(row) * 0.015625f - 0.5f) * 60.0f;
    if (t < -1.0f) return 127;
    if (t > 1.0f) return 255;
    return static_cast<unsigned char>(static_cast<int>(255.0f * (0.75f + 0.25f * t)));
  });
}

void make_disc_texture(Render *r) {
  r->disc_texture = make_white_texture(128, 128, [](int x, int y) -> unsigned char {
    // Centred between texels 63 and 64, radius about 63.5.
    return (x - 63) * (x - 64) + (y - 63) * (y - 64) > 4031 ? 0 : 255;
  });
}

void delete_band_texture(Render *r) {
  GLuint name = r->band_texture;
  if (name != 0) glDeleteTextures(1, &name);
  r->band_texture = 0;
}

void delete_disc_texture(Render *r) {
  GLuint name = r->disc_texture;
  if (name != 0) glDeleteTextures(1, &name);
  r->disc_texture = 0;
}

// ---- meshes ----

void subdivide_triangle(const float a[3], const float b[3], const float c[3], int depth) {
  if (depth < 1) {
    sphere_vertex(a[0], a[1], a[2]);
    sphere_vertex(b[0], b[1], b[2]);
    sphere_vertex(c[0], c[1], c[2]);
    return;
  }
  // The midpoint pushed out to the unit sphere; the length in double precision.
  auto midpoint = [](const float p[3], const float q[3], float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = (p[i] + q[i]) / 2.0f;
    const double length =
        std::sqrt(static_cast<double>(out[0]) * out[0] + static_cast<double>(out[1]) * out[1] +
                  static_cast<double>(out[2]) * out[2]);
    for (int i = 0; i < 3; i++) out[i] = static_cast<float>(out[i] / length);
  };
  float ab[3], bc[3], ca[3];
  midpoint(a, b, ab);
  midpoint(b, c, bc);
  midpoint(a, c, ca);
  subdivide_triangle(a, ab, ca, depth - 1);
  subdivide_triangle(ab, b, bc, depth - 1);
  subdivide_triangle(ab, bc, ca, depth - 1);
  subdivide_triangle(ca, bc, c, depth - 1);
}

// Rings and points come from turning by the segment angle again and again in
// single precision (the bump-mapped capsule reads these tables and so shares that
// rounding). The closing point of each ring is set to its first point and ring 3 to
// the exact pole, so that the strips built from the tables close without a seam.
static void build_hemisphere_tables(Render &r) {
  r.segment_angle = static_cast<float>(2.0 * M_PI) / static_cast<float>(r.cap_segments);
  r.segment_cos = std::cos(r.segment_angle);
  r.segment_sin = std::sin(r.segment_angle);
  const float cs = r.segment_cos, sn = r.segment_sin;
  float ring_c = 1.0f, ring_s = 0.0f;  // cosine and sine of the ring's elevation
  for (int ring = 0; ring < CAP_RINGS; ring++) {
    float next_c = ring_c * cs - ring_s * sn;
    float next_s = ring_s * cs + ring_c * sn;
    if (ring + 1 == CAP_RINGS) {
      next_c = 0.0f;
      next_s = 1.0f;
    }
    float az_c = 1.0f, az_s = 0.0f;  // of the point's azimuth
    for (int k = 0; k < CAP_RING_POINTS; k++) {
      const int e = ring * CAP_RING_POINTS + k;
      if (k == CAP_RING_POINTS - 1) {
        az_c = 1.0f;
        az_s = 0.0f;
      }
      r.cap_x[e] = ring_c * az_c;
      r.cap_y[e] = ring_c * az_s;
      r.cap_z[e] = ring_s;
      r.cap_next_x[e] = next_c * az_c;
      r.cap_next_y[e] = next_c * az_s;
      r.cap_next_z[e] = next_s;
      const float c = az_c * cs - az_s * sn;
      az_s = az_s * cs + az_c * sn;
      az_c = c;
    }
    ring_c = next_c;
    ring_s = next_s;
  }
}

void Render::build_display_lists() {
  icosphere_list = compile_list([this] {
    glBegin(GL_TRIANGLES);
    for (const int *f : ico_faces)
      subdivide_triangle(ico_vertices[f[2]], ico_vertices[f[1]], ico_vertices[f[0]],
                         sphere_subdivisions);
    glEnd();
  });
  build_hemisphere_tables(*this);
  uv_sphere_list = compile_list(build_uv_sphere);
  textured_sphere_list = compile_list(build_textured_sphere);
  disc_list = compile_list(build_disc);
  sprite_quad_list = compile_list(build_sprite_quad);
  wire_cube_list = compile_list(build_wire_cube);
  cap_disc_list = compile_list(build_cap_disc);
  ring_list = compile_list(build_ring);
  flat_ring_list = compile_list(build_flat_ring);

  const float segments = static_cast<float>(cap_segments);
  // An open cylinder of radius 1 from z = 1 (s = 0.2) to z = -1 (s = 0.8).
  capsule_body_list = compile_list([&] {
    glBegin(GL_QUAD_STRIP);
    for (int k = 0; k <= 12; k++) {
      const float t = static_cast<float>(k) / segments;
      glNormal3f(cap_x[k], cap_y[k], 0.0f);
      glTexCoord2f(0.2f, t);
      glVertex3f(cap_x[k], cap_y[k], 1.0f);
      glNormal3f(cap_x[k], cap_y[k], 0.0f);
      glTexCoord2f(0.8f, t);
      glVertex3f(cap_x[k], cap_y[k], -1.0f);
    }
    glEnd();
  });
  // The upper hemisphere, s from 0.2 at the rim to 0 at the pole.
  capsule_top_list = compile_list([&] {
    for (int ring = 0; ring < CAP_RINGS; ring++) {
      const float s = 0.2f - static_cast<float>(ring) * FIFTEENTH;
      glBegin(GL_QUAD_STRIP);
      for (int k = 0; k <= 12; k++) {
        const int e = ring * CAP_RING_POINTS + k;
        const float t = static_cast<float>(k) / segments;
        glTexCoord2f(s - FIFTEENTH, t);
        sphere_vertex(cap_next_x[e], cap_next_y[e], cap_next_z[e]);
        glTexCoord2f(s, t);
        sphere_vertex(cap_x[e], cap_y[e], cap_z[e]);
      }
      glEnd();
    }
  });
  // The lower hemisphere, s from 0.8 at the rim to 1 at the pole.
  capsule_bottom_list = compile_list([&] {
    for (int ring = 0; ring < CAP_RINGS; ring++) {
      const float s = 0.8f + static_cast<float>(ring) * FIFTEENTH;
      glBegin(GL_QUAD_STRIP);
      for (int k = 0; k <= 12; k++) {
        const int e = ring * CAP_RING_POINTS + k;
        const float t = static_cast<float>(k) / segments;
        glTexCoord2f(s, t);
        sphere_vertex(cap_x[e], cap_y[e], -cap_z[e]);
        glTexCoord2f(s + FIFTEENTH, t);
        sphere_vertex(cap_next_x[e], cap_next_y[e], -cap_next_z[e]);
      }
      glEnd();
    }
  });
}

void Render::rebuild_display_lists() {
  // The old lists go first: compiling new names over them would leak all twelve.
  unsigned *lists[RENDER_DISPLAY_LISTS] = {
      &icosphere_list, &uv_sphere_list,    &textured_sphere_list, &disc_list,
      &cap_disc_list,  &ring_list,         &flat_ring_list,       &sprite_quad_list,
      &wire_cube_list, &capsule_body_list, &capsule_top_list,     &capsule_bottom_list};
  for (unsigned *list : lists) {
    if (*list != 0) glDeleteLists(*list, 1);
    *list = 0;
  }
  build_display_lists();
}
