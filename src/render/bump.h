// Per-pixel diffuse bump mapping for the fixed-function renderer, without shaders:
// a tangent-space normal map is dotted (DOT3 texture combiner) with a per-vertex
// light vector that a normalisation cube map renormalises per pixel, then
// modulated by the body texture and the current colour. The light sits at the
// camera eye. Three shared meshes (sphere, box, capsule) are built once by the
// renderer and drawn for every bump-mapped body part.
//
// Main thread only (the GL context's thread): the global texture names and the
// meshes' light vectors and positions are rewritten by every draw, unguarded.
#pragma once

#include <cstddef>
#include <cstdint>

// One interleaved vertex, handed to GL as client arrays with a stride of 68 bytes.
struct BumpVertex {
  float position[3];  // object space of the mesh
  float tex[2];       // s, t shared by the bump map and the body texture
  float tangent[3];
  float binormal[3];
  float normal[3];
  float light[3];  // tangent-space light vector, rewritten by every pass
};
static_assert(sizeof(BumpVertex) == 68, "BumpVertex is a fixed 68-byte GL layout");
static_assert(offsetof(BumpVertex, tex) == 12 && offsetof(BumpVertex, tangent) == 20 &&
                  offsetof(BumpVertex, binormal) == 32 && offsetof(BumpVertex, normal) == 44 &&
                  offsetof(BumpVertex, light) == 56,
              "BumpVertex offsets are part of the GL layout");

// A mesh: count vertices in an owned array (counted heap, ALLOC_RENDER), or none.
// After a failed build the count is 0, so the mesh is never drawn.
struct BumpMesh {
  int32_t count;
  BumpVertex *vertices;
};

// Vertex counts of the three shared meshes.
constexpr int kBumpSphereResolution = 20;
constexpr int kBumpSphereVertices = 840;   // 20 quad strips of 42
constexpr int kBumpBoxVertices = 24;       // 6 quads
constexpr int kBumpCapsuleVertices = 182;  // 7 quad strips of 26
constexpr int kCapsuleRowLength = 39;      // 3 latitude bands of 13 points

// The unit-hemisphere rows that shape the capsule: lower-row x, y, z, then
// upper-row x, y, z. Filled by publish_renderer_textures from the active renderer.
extern float capsule_rows[6][kCapsuleRowLength];

// GL texture name of the normalisation cube map, 0 when none exists.
extern unsigned int normalisation_cube_map;
// GL texture name of the 2x2 current-colour texture, 0 until the first pass of a
// renderer (the pass that creates it prints "gen textures ").
extern unsigned int bump_colour_texture;

// True when GL reports GL_ARB_multitexture, GL_ARB_texture_cube_map,
// GL_ARB_texture_env_combine and GL_ARB_texture_env_dot3 (stops at the first missing).
bool bump_extensions_supported();
// Creates (or reuses) the cube-map name, fills its six faces and sets linear
// filtering and edge clamping; leaves no cube map bound.
void create_normalisation_cube_map();
// Uploads the six 32x32 faces into the cube map bound now; false only when the
// work buffer cannot be allocated (nothing uploaded then).
bool fill_normalisation_cube_map();
// Deletes the cube map and the colour texture and resets both names to 0. Called
// when a renderer is torn down, while its GL context still exists: GL names do
// not carry over into the context of the next renderer.
void delete_normalisation_cube_map();

// Where the vertex arrays and the cube map's work buffer come from: the counted
// heap, null on failure. Tests put a failing allocator here to reach the
// out-of-memory paths.
extern void *(*bump_try_alloc)(size_t size);

// Count 0, no vertices.
void bump_mesh_init(BumpMesh *mesh);
// Frees the vertex array if any; the count is left as it was.
void bump_mesh_free(BumpMesh *mesh);

// Computes the mesh's light vectors for the eye (camera_position) and sets up the
// four texture units and client arrays for glDrawArrays over the mesh. position and
// rotation (three rows of four floats) are the body's; scale is what the modelview
// matrix adds beyond the body transform. Texture unit 0 must be active on entry.
void bump_begin_pass(BumpMesh *mesh, const float position[3], const float rotation[12],
                     const float scale[3], unsigned int bump_texture, unsigned int colour_texture);
// Undoes bump_begin_pass: lighting on, units 1-3 off, unit 0 active (its
// GL_TEXTURE_2D stays enabled for the caller to turn off).
void bump_end_pass();

// The three shared meshes. The create_* functions start from an empty record; the
// build_* ones free any vertices the mesh holds first, and return false when the
// vertex array cannot be allocated (message on stderr, count 0: never drawn).
// The capsule is shaped by capsule_rows, so it is built after publishing.
void create_bump_sphere(BumpMesh *mesh);
bool build_bump_sphere(BumpMesh *mesh);
void create_bump_box(BumpMesh *mesh);
bool build_bump_box(BumpMesh *mesh);
void create_bump_capsule(BumpMesh *mesh);
bool build_bump_capsule(BumpMesh *mesh);

// Fills 2n(n + 1) sphere vertices (positions, texture coordinates, normals).
void build_sphere_vertices(BumpVertex *vertices, int n);
// Fills texture coordinates and normals of the 182 capsule vertices from capsule_rows.
void build_capsule_vertices(BumpVertex *vertices);
// Tangent and binormal of every vertex, derived from its normal.
void bump_mesh_compute_tangents(BumpMesh *mesh);
// Tangent frames from texture-coordinate gradients for n vertices in quad-strip
// order; triangles with a zero denominator and a trailing odd vertex are skipped.
void bump_mesh_strip_tangents(int n, BumpVertex *vertices);

// The draws, each a full pass over one shared mesh. sizes: sphere (r, r, r) with the
// modelview already scaled by r; box the three side lengths; capsule (r, r, length).
void draw_bump_sphere(BumpMesh *mesh, const float position[3], const float rotation[12],
                      const float sizes[3], unsigned int bump_texture, unsigned int colour_texture);
void draw_bump_box(BumpMesh *mesh, const float position[3], const float rotation[12],
                   const float sizes[3], unsigned int bump_texture, unsigned int colour_texture);
void draw_bump_capsule(BumpMesh *mesh, const float position[3], const float rotation[12],
                       const float sizes[3], unsigned int bump_texture,
                       unsigned int colour_texture);
