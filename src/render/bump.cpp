// DOT3 bump mapping in the fixed-function pipeline. Four texture units combine,
// with no shader:
//   unit 0  the body part's normal map (REPLACE)
//   unit 1  the normalisation cube map, indexed by the per-vertex light vector:
//           DOT3 of the previous unit's normal and the renormalised light
//   unit 2  the body texture, modulated in
//   unit 3  a 2x2 texture of the current colour, modulated in (a texture instead of
//           the vertex colour, because lighting is off and the colour must survive
//           the REPLACE on unit 0)
//
// How failures and GL entry points are handled:
// - Texture units are selected with the core (GL 1.3) entry points; GLEW gives
//   them in every compatibility context that has the ARB extensions.
// - When the cube map's work buffer cannot be allocated the cube map is left
//   without images. GL then treats unit 1 as disabled, so shapes still draw (as
//   their normal map modulated by colour and body texture) and nothing crashes;
//   the message says what happened.
// - A mesh whose vertex array could not be allocated keeps count 0 and no
//   vertices; the draws skip it, and building it again frees any old array first.
// - The strip-tangent builder skips a triangle whose texture-coordinate
//   denominator is 0, and with an odd count the last triangle, whose third corner
//   would lie past the array.
#include "render/bump.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "render_math/matrix.h"
#include "render/render.h"
#include "sim/mem.h"

float capsule_rows[6][kCapsuleRowLength];
unsigned int normalisation_cube_map = 0;
unsigned int bump_colour_texture = 0;

namespace {

void *default_try_alloc(size_t size) { return mem_try_alloc(size, ALLOC_RENDER); }

}  // namespace

void *(*bump_try_alloc)(size_t size) = default_try_alloc;

namespace {

constexpr int kCubeFaceSide = 32;
constexpr int kCubeFaceBytes = kCubeFaceSide * kCubeFaceSide * 3;
constexpr int kStride = static_cast<int>(sizeof(BumpVertex));

void set3(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(float out[3], const float a[3], const float b[3]) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  set3(out, x, y, z);
}

void normalise3(float v[3]) {
  Vec3f t = {v[0], v[1], v[2]};
  vec3_normalize_self(&t);
  set3(v, t.x, t.y, t.z);
}

unsigned char encode_unit(float c) {
  return static_cast<unsigned char>(static_cast<int>(255.0f * (0.5f + 0.5f * c)));
}

// Clamped, then truncated: 0 below, 255 at or above full intensity.
unsigned char encode_colour(float c) {
  const float v = c * 255.0f;
  if (v < 0.0f) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<unsigned char>(static_cast<int>(v));
}

// A fresh zeroed vertex array for count vertices, or null after printing message.
bool allocate_vertices(BumpMesh *mesh, int count, const char *message) {
  bump_mesh_free(mesh);
  void *memory = bump_try_alloc(sizeof(BumpVertex) * static_cast<size_t>(count));
  if (!memory) {
    fputs(message, stderr);
    mesh->count = 0;
    return false;
  }
  memset(memory, 0, sizeof(BumpVertex) * static_cast<size_t>(count));
  mesh->vertices = static_cast<BumpVertex *>(memory);
  mesh->count = count;
  return true;
}

bool drawable(const BumpMesh *mesh, int count) {
  return mesh && mesh->vertices && mesh->count == count;
}

}  // namespace

// ---- capabilities and the cube map ----

bool bump_extensions_supported() {
  static const char *const kNeeded[] = {"GL_ARB_multitexture", "GL_ARB_texture_cube_map",
                                        "GL_ARB_texture_env_combine", "GL_ARB_texture_env_dot3"};
  for (const char *name : kNeeded)
    if (!glewIsSupported(name)) return false;
  return true;
}

void create_normalisation_cube_map() {
  if (normalisation_cube_map == 0) glGenTextures(1, &normalisation_cube_map);
  glBindTexture(GL_TEXTURE_CUBE_MAP, normalisation_cube_map);
  fill_normalisation_cube_map();
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

bool fill_normalisation_cube_map() {
  unsigned char *buffer = static_cast<unsigned char *>(bump_try_alloc(kCubeFaceBytes));
  if (!buffer) {
    fputs("Unable to allocate memory for texture data for cube map\n", stderr);
    return false;
  }
  static const GLenum kFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                   GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                   GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
  const float half = kCubeFaceSide / 2;
  // The rows are uploaded packed; the caller's alignment comes back afterwards.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int face = 0; face < 6; face++) {
    for (int i = 0; i < kCubeFaceSide; i++) {
      for (int j = 0; j < kCubeFaceSide; j++) {
        const float a = static_cast<float>(i) + 0.5f - half;
        const float b = static_cast<float>(j) + 0.5f - half;
        // The direction through the texel's centre, per face in upload order.
        const Vec3f directions[6] = {{half, -a, -b}, {-half, -a, b}, {b, half, a},
                                     {b, -half, -a}, {b, -a, half},  {-b, -a, -half}};
        Vec3f d = directions[face];
        vec3_normalize_self(&d);
        unsigned char *texel = buffer + (kCubeFaceSide * i + j) * 3;
        texel[0] = encode_unit(d.x);
        texel[1] = encode_unit(d.y);
        texel[2] = encode_unit(d.z);
      }
    }
    glTexImage2D(kFaces[face], 0, GL_RGBA8, kCubeFaceSide, kCubeFaceSide, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, buffer);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  mem_free(buffer, ALLOC_RENDER);
  return true;
}

void delete_normalisation_cube_map() {
  if (normalisation_cube_map != 0) glDeleteTextures(1, &normalisation_cube_map);
  normalisation_cube_map = 0;
  // The colour texture goes with it: a video-mode change replaces the GL context,
  // and a name kept from the old one may name another texture of the new one
  // (the pass would then overwrite, say, a body texture with its 2x2 colour).
  if (bump_colour_texture != 0) glDeleteTextures(1, &bump_colour_texture);
  bump_colour_texture = 0;
}

// ---- mesh records ----

void bump_mesh_init(BumpMesh *mesh) {
  mesh->count = 0;
  mesh->vertices = nullptr;
}

void bump_mesh_free(BumpMesh *mesh) {
  if (!mesh->vertices) return;
  mem_free(mesh->vertices, ALLOC_RENDER);
  mesh->vertices = nullptr;
}

// ---- the pass ----

void bump_begin_pass(BumpMesh *mesh, const float position[3], const float rotation[12],
                     const float scale[3], unsigned int bump_texture, unsigned int colour_texture) {
  // The eye, carried into the mesh's own vertex space, is the light.
  Matrix4 body;
  mat4_identity(&body);
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) body.m[4 * c + r] = rotation[4 * r + c];
    body.m[12 + r] = position[r];
  }
  Matrix4 scaling;
  mat4_scaling(&scaling, Vec3f{scale[0], scale[1], scale[2]});
  Matrix4 full, inverse;
  mat4_mul(&full, body, scaling);
  mat4_inverse(&inverse, full);
  const float *eye = render_view_eye_or_origin();
  Vec3f light;
  mat4_transform_point(&light, inverse, Vec3f{eye[0], eye[1], eye[2]});

  BumpVertex *v = mesh->vertices;
  for (int k = 0; v && k < mesh->count; k++) {
    BumpVertex &vx = v[k];
    float l[3] = {light.x - vx.position[0], light.y - vx.position[1], light.z - vx.position[2]};
    normalise3(l);
    // Half the normal added keeps the light from grazing at the silhouette; the
    // cube map renormalises per pixel.
    const float w[3] = {l[0] + 0.5f * vx.normal[0], l[1] + 0.5f * vx.normal[1],
                        l[2] + 0.5f * vx.normal[2]};
    set3(vx.light, dot3(vx.tangent, w), dot3(vx.binormal, w), dot3(vx.normal, w));
  }

  glDisable(GL_LIGHTING);

  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, bump_texture);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_CUBE_MAP, normalisation_cube_map);
  glEnable(GL_TEXTURE_CUBE_MAP);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB);

  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, colour_texture);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);

  unsigned char image[2 * 2 * 4];
  for (int t = 0; t < 4; t++)
    for (int c = 0; c < 4; c++) image[4 * t + c] = encode_colour(current_colour[c]);
  if (bump_colour_texture == 0) {
    glGenTextures(1, &bump_colour_texture);
    fputs("gen textures \n", stdout);
  }
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, bump_colour_texture);
  glEnable(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);

  glActiveTexture(GL_TEXTURE0);

  glVertexPointer(3, GL_FLOAT, kStride, v ? v->position : nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, kStride, v ? v->tex : nullptr);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE1);
  glTexCoordPointer(3, GL_FLOAT, kStride, v ? v->light : nullptr);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE2);
  glTexCoordPointer(2, GL_FLOAT, kStride, v ? v->tex : nullptr);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
}

void bump_end_pass() {
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_CUBE_MAP);
  glActiveTexture(GL_TEXTURE2);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE3);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE1);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE2);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnable(GL_LIGHTING);
}

// ---- the sphere ----

void build_sphere_vertices(BumpVertex *vertices, int n) {
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < n; i++) {
    const double theta[2] = {pi * (i + 1) / n, pi * i / n};  // first vertex on the lower ring
    for (int j = 0; j <= n; j++) {
      const double phi = 2.0 * pi * j / n;
      for (int e = 0; e < 2; e++) {
        BumpVertex &v = vertices[2 * ((n + 1) * i + j) + e];
        set3(v.position, static_cast<float>(std::sin(phi) * std::sin(theta[e])),
             static_cast<float>(std::cos(phi) * std::sin(theta[e])),
             static_cast<float>(std::cos(theta[e])));
        set3(v.normal, v.position[0], v.position[1], v.position[2]);
        normalise3(v.normal);
        v.tex[0] = static_cast<float>(1.0 - static_cast<double>(j) / n);
        v.tex[1] = static_cast<float>(1.0 - (e == 0 ? i + 1 : i) / static_cast<double>(n));
      }
    }
  }
}

bool build_bump_sphere(BumpMesh *mesh) {
  if (!allocate_vertices(mesh, kBumpSphereVertices,
                         "Unable to allocate memory for sphere vertices\n"))
    return false;
  build_sphere_vertices(mesh->vertices, kBumpSphereResolution);
  bump_mesh_compute_tangents(mesh);
  return true;
}

void create_bump_sphere(BumpMesh *mesh) {
  bump_mesh_init(mesh);
  build_bump_sphere(mesh);
}

// ---- the box ----

namespace {

struct BoxCorner {
  signed char sign[3];  // of the half sides
  float s, t;
  signed char tangent[3];
  signed char normal[3];
};

// clang-format off
// The body texture is an atlas: the four faces around x share s 0..0.8 in bands of
// t a quarter high; the two x faces take s 0.8..1 in t 0..0.2 and 0.2..0.4.
const BoxCorner kBoxCorners[kBumpBoxVertices] = {
    {{-1, -1, +1}, 0.0f, 0.0f,  {+1, 0, 0}, {0, 0, +1}},
    {{+1, -1, +1}, 0.8f, 0.0f,  {+1, 0, 0}, {0, 0, +1}},
    {{+1, +1, +1}, 0.8f, 0.25f, {+1, 0, 0}, {0, 0, +1}},
    {{-1, +1, +1}, 0.0f, 0.25f, {+1, 0, 0}, {0, 0, +1}},
    {{-1, -1, -1}, 0.0f, 0.75f, {+1, 0, 0}, {0, 0, -1}},
    {{-1, +1, -1}, 0.0f, 0.5f,  {+1, 0, 0}, {0, 0, -1}},
    {{+1, +1, -1}, 0.8f, 0.5f,  {+1, 0, 0}, {0, 0, -1}},
    {{+1, -1, -1}, 0.8f, 0.75f, {+1, 0, 0}, {0, 0, -1}},
    {{-1, +1, -1}, 0.0f, 0.5f,  {+1, 0, 0}, {0, +1, 0}},
    {{-1, +1, +1}, 0.0f, 0.25f, {+1, 0, 0}, {0, +1, 0}},
    {{+1, +1, +1}, 0.8f, 0.25f, {+1, 0, 0}, {0, +1, 0}},
    {{+1, +1, -1}, 0.8f, 0.5f,  {+1, 0, 0}, {0, +1, 0}},
    {{-1, -1, -1}, 0.0f, 0.75f, {+1, 0, 0}, {0, -1, 0}},
    {{+1, -1, -1}, 0.8f, 0.75f, {+1, 0, 0}, {0, -1, 0}},
    {{+1, -1, +1}, 0.8f, 1.0f,  {+1, 0, 0}, {0, -1, 0}},
    {{-1, -1, +1}, 0.0f, 1.0f,  {+1, 0, 0}, {0, -1, 0}},
    {{+1, -1, -1}, 1.0f, 0.2f,  {0, 0, -1}, {+1, 0, 0}},
    {{+1, +1, -1}, 1.0f, 0.0f,  {0, 0, -1}, {+1, 0, 0}},
    {{+1, +1, +1}, 0.8f, 0.0f,  {0, 0, -1}, {+1, 0, 0}},
    {{+1, -1, +1}, 0.8f, 0.2f,  {0, 0, -1}, {+1, 0, 0}},
    {{-1, -1, -1}, 0.8f, 0.4f,  {0, 0, +1}, {-1, 0, 0}},
    {{-1, -1, +1}, 1.0f, 0.4f,  {0, 0, +1}, {-1, 0, 0}},
    {{-1, +1, +1}, 1.0f, 0.2f,  {0, 0, +1}, {-1, 0, 0}},
    {{-1, +1, -1}, 0.8f, 0.2f,  {0, 0, +1}, {-1, 0, 0}},
};
// clang-format on

void write_box_positions(BumpMesh *mesh, float hx, float hy, float hz) {
  for (int k = 0; k < kBumpBoxVertices; k++) {
    const BoxCorner &c = kBoxCorners[k];
    set3(mesh->vertices[k].position, c.sign[0] * hx, c.sign[1] * hy, c.sign[2] * hz);
  }
}

}  // namespace

bool build_bump_box(BumpMesh *mesh) {
  if (!allocate_vertices(mesh, kBumpBoxVertices, "Unable to allocate memory for box vertices\n"))
    return false;
  for (int k = 0; k < kBumpBoxVertices; k++) {
    const BoxCorner &c = kBoxCorners[k];
    BumpVertex &v = mesh->vertices[k];
    v.tex[0] = c.s;
    v.tex[1] = c.t;
    set3(v.tangent, c.tangent[0], c.tangent[1], c.tangent[2]);
    set3(v.normal, c.normal[0], c.normal[1], c.normal[2]);
    cross3(v.binormal, v.tangent, v.normal);
  }
  return true;
}

void create_bump_box(BumpMesh *mesh) {
  bump_mesh_init(mesh);
  build_bump_box(mesh);
}

// ---- the capsule ----

namespace {

constexpr int kCapsuleStrip = 26;
constexpr int kCapsuleStrips = 7;
constexpr int kCapsulePairs = 13;

void lower_row(int k, float out[3]) {
  set3(out, capsule_rows[0][k], capsule_rows[1][k], capsule_rows[2][k]);
}
void upper_row(int k, float out[3]) {
  set3(out, capsule_rows[3][k], capsule_rows[4][k], capsule_rows[5][k]);
}

// Positions of the capsule of radius r whose cylinder runs from -h to +h on z.
void write_capsule_positions(BumpMesh *mesh, float r, float h) {
  BumpVertex *v = mesh->vertices;
  float lo[3], up[3];
  for (int j = 0; j < kCapsulePairs; j++) {
    lower_row(j, lo);
    set3(v[2 * j].position, r * lo[0], r * lo[1], h);
    set3(v[2 * j + 1].position, r * lo[0], r * lo[1], -h);
  }
  for (int b = 0; b < 3; b++) {
    for (int j = 0; j < kCapsulePairs; j++) {
      const int k = 13 * b + j;
      lower_row(k, lo);
      upper_row(k, up);
      BumpVertex *top = v + kCapsuleStrip * (1 + b) + 2 * j;
      set3(top[0].position, r * up[0], r * up[1], r * up[2] + h);
      set3(top[1].position, r * lo[0], r * lo[1], r * lo[2] + h);
      BumpVertex *bottom = v + kCapsuleStrip * (4 + b) + 2 * j;
      set3(bottom[0].position, r * lo[0], r * lo[1], -r * lo[2] - h);
      set3(bottom[1].position, r * up[0], r * up[1], -r * up[2] - h);
    }
  }
}

}  // namespace

void build_capsule_vertices(BumpVertex *v) {
  float lo[3], up[3];
  for (int j = 0; j < kCapsulePairs; j++) {
    lower_row(j, lo);
    const float t = static_cast<float>(j) / 12.0f;
    for (int e = 0; e < 2; e++) {
      BumpVertex &vx = v[2 * j + e];
      set3(vx.normal, lo[0], lo[1], 0.0f);
      normalise3(vx.normal);
      vx.tex[0] = e == 0 ? 0.2f : 0.8f;
      vx.tex[1] = t;
    }
  }
  for (int b = 0; b < 3; b++) {
    for (int j = 0; j < kCapsulePairs; j++) {
      const int k = 13 * b + j;
      const float t = static_cast<float>(j) / 12.0f;
      lower_row(k, lo);
      upper_row(k, up);
      BumpVertex *top = v + kCapsuleStrip * (1 + b) + 2 * j;
      set3(top[0].normal, up[0], up[1], up[2]);
      set3(top[1].normal, lo[0], lo[1], lo[2]);
      top[0].tex[0] = static_cast<float>(b + 1) / 15.0f;
      top[1].tex[0] = static_cast<float>(b) / 15.0f;
      BumpVertex *bottom = v + kCapsuleStrip * (4 + b) + 2 * j;
      set3(bottom[0].normal, lo[0], lo[1], -lo[2]);
      set3(bottom[1].normal, up[0], up[1], -up[2]);
      bottom[0].tex[0] = 1.0f - static_cast<float>(b) / 15.0f;
      bottom[1].tex[0] = 1.0f - static_cast<float>(b + 1) / 15.0f;
      for (int e = 0; e < 2; e++) {
        normalise3(top[e].normal);
        normalise3(bottom[e].normal);
        top[e].tex[1] = t;
        bottom[e].tex[1] = t;
      }
    }
  }
}

bool build_bump_capsule(BumpMesh *mesh) {
  if (!allocate_vertices(mesh, kBumpCapsuleVertices,
                         "Unable to allocate memory for capped cylinder vertices\n"))
    return false;
  build_capsule_vertices(mesh->vertices);
  bump_mesh_compute_tangents(mesh);
  return true;
}

void create_bump_capsule(BumpMesh *mesh) {
  bump_mesh_init(mesh);
  build_bump_capsule(mesh);
}

// ---- tangent frames ----

void bump_mesh_compute_tangents(BumpMesh *mesh) {
  static const float kUp[3] = {0.0f, 0.0f, 1.0f};
  static const float kSide[3] = {0.0f, 1.0f, 0.0f};
  for (int k = 0; mesh->vertices && k < mesh->count; k++) {
    BumpVertex &v = mesh->vertices[k];
    float a[3], b[3];
    cross3(a, v.normal, kUp);
    cross3(b, v.normal, kSide);
    if (dot3(a, a) > dot3(b, b))
      set3(v.tangent, a[0], a[1], a[2]);
    else
      set3(v.tangent, b[0], b[1], b[2]);
    normalise3(v.tangent);
    cross3(v.binormal, v.normal, v.tangent);
    normalise3(v.binormal);
  }
}

void bump_mesh_strip_tangents(int n, BumpVertex *v) {
  if (n < 3 || !v) return;
  float *sdir =
      static_cast<float *>(mem_alloc(sizeof(float) * 6 * static_cast<size_t>(n), ALLOC_RENDER));
  float *tdir = sdir + 3 * n;
  memset(sdir, 0, sizeof(float) * 6 * static_cast<size_t>(n));
  int c = 1;
  for (int k = 0; k < n - 2; k++) {
    int p, q, r;
    if (k % 2 == 0) {
      p = 2 * c - 2, q = 2 * c - 1, r = 2 * c + 1;
    } else {
      p = 2 * c + 1, q = 2 * c, r = 2 * c - 1;
      c++;
    }
    if (p >= n || q >= n || r >= n) continue;
    const float x1[3] = {v[q].position[0] - v[p].position[0], v[q].position[1] - v[p].position[1],
                         v[q].position[2] - v[p].position[2]};
    const float x2[3] = {v[r].position[0] - v[p].position[0], v[r].position[1] - v[p].position[1],
                         v[r].position[2] - v[p].position[2]};
    const float s1 = v[q].tex[0] - v[p].tex[0], t1 = v[q].tex[1] - v[p].tex[1];
    const float s2 = v[r].tex[0] - v[p].tex[0], t2 = v[r].tex[1] - v[p].tex[1];
    const float denominator = s1 * t2 - s2 * t1;
    if (denominator == 0.0f) continue;
    const float d = 1.0f / denominator;
    for (int corner : {p, q, r}) {
      for (int i = 0; i < 3; i++) {
        sdir[3 * corner + i] += (t2 * x1[i] - t1 * x2[i]) * d;
        tdir[3 * corner + i] += (s1 * x2[i] - s2 * x1[i]) * d;
      }
    }
  }
  for (int k = 0; k < n; k++) {
    BumpVertex &vx = v[k];
    const float *s = sdir + 3 * k;
    const float *t = tdir + 3 * k;
    const float nd = dot3(vx.normal, s);
    set3(vx.tangent, s[0] - vx.normal[0] * nd, s[1] - vx.normal[1] * nd, s[2] - vx.normal[2] * nd);
    normalise3(vx.tangent);
    float ns[3];
    cross3(ns, vx.normal, s);
    const float w = dot3(ns, t) < 0.0f ? -1.0f : 1.0f;
    set3(vx.binormal, w * ns[0], w * ns[1], w * ns[2]);
    normalise3(vx.binormal);
  }
  mem_free(sdir, ALLOC_RENDER);
}

// ---- the draws ----

void draw_bump_sphere(BumpMesh *mesh, const float position[3], const float rotation[12],
                      const float sizes[3], unsigned int bump_texture,
                      unsigned int colour_texture) {
  if (!drawable(mesh, kBumpSphereVertices)) return;
  bump_begin_pass(mesh, position, rotation, sizes, bump_texture, colour_texture);
  for (int k = 0; k < kBumpSphereResolution; k++)
    glDrawArrays(GL_QUAD_STRIP, 2 * (kBumpSphereResolution + 1) * k,
                 2 * (kBumpSphereResolution + 1));
  bump_end_pass();
}

void draw_bump_box(BumpMesh *mesh, const float position[3], const float rotation[12],
                   const float sizes[3], unsigned int bump_texture, unsigned int colour_texture) {
  if (!drawable(mesh, kBumpBoxVertices)) return;
  write_box_positions(mesh, sizes[0] * 0.5f, sizes[1] * 0.5f, sizes[2] * 0.5f);
  static const float kUnit[3] = {1.0f, 1.0f, 1.0f};
  bump_begin_pass(mesh, position, rotation, kUnit, bump_texture, colour_texture);
  glDrawArrays(GL_QUADS, 0, mesh->count);
  bump_end_pass();
}

void draw_bump_capsule(BumpMesh *mesh, const float position[3], const float rotation[12],
                       const float sizes[3], unsigned int bump_texture,
                       unsigned int colour_texture) {
  if (!drawable(mesh, kBumpCapsuleVertices)) return;
  // The positions carry the capsule's size, so the pass scales by one.
  write_capsule_positions(mesh, sizes[0], sizes[2] * 0.5f);
  static const float kUnit[3] = {1.0f, 1.0f, 1.0f};
  bump_begin_pass(mesh, position, rotation, kUnit, bump_texture, colour_texture);
  for (int k = 0; k < kCapsuleStrips; k++)
    glDrawArrays(GL_QUAD_STRIP, kCapsuleStrip * k, kCapsuleStrip);
  bump_end_pass();
}
