// The shader renderer's GPU meshes: the vertex layouts, the shape generators
// (spheres, boxes, capsules, half spheres, the sky dome), welding with tangents into
// drawing meshes, and the shadow-volume meshes whose edge quads the shadow pass
// stretches away from the light.
//
// The generators and the CPU side of mesh building (welding, tangents, the
// shadow-volume indices) need no GL and are tested and benchmarked on their own;
// build_mesh_buffers adds the upload and needs the renderer's GL context.
#pragma once

#include <cstdint>
#include <vector>

#include "render/vertex_buffer.h"
#include "render_math/weld.h"

// What every generator writes and mesh building reads: MeshVertex, and the rule
// corners weld by (render_math/weld.h).

// A drawing mesh's vertex in its GPU buffer: the layout vertex_buffer_bind binds.
struct TangentVertex {
  float pos[3];
  float normal[3];
  float u, v;
  float tangent[3];
};
static_assert(sizeof(TangentVertex) == VERTEX_STRIDE_FULL, "the full vertex layout");

// A shadow-volume vertex: position and the unnormalised face normal.
struct ShadowVertex {
  float pos[3];
  float normal[3];
};
static_assert(sizeof(ShadowVertex) == VERTEX_STRIDE_PN, "the position-normal layout");

// A drawing mesh and its shadow volume (for an open mesh a second welded copy).
struct MeshPair {
  VertexBuffer mesh;
  VertexBuffer shadow;
};

// Build flags beside the weld's (MESH_WELD_NORMAL, MESH_WELD_UV).
constexpr int MESH_SHADOW_VOLUME = 0x20;  // only the whole value exactly 0x20
constexpr int MESH_OPEN = 0x80;
// The stride every caller passes.
constexpr int MESH_VERTEX_STRIDE = static_cast<int>(sizeof(MeshVertex));

// ---- CPU side ----

// Welds tri_count triangles (three vertices each, `stride` bytes apart) into vb's
// work arrays: work_arrays[0] the welded MeshVertex array, [1] the 16-bit indices,
// [2] the TangentVertex array, vb->reserved the welded count; the old arrays are
// freed first. Each vertex takes the first earlier welded vertex within the weld
// distance (with MESH_WELD_NORMAL its normal too, with MESH_WELD_UV exactly its
// texture coordinates). Returns 0; 1 when more than 65536 distinct vertices would
// need indices that 16 bits cannot hold: then one stderr line and every array empty.
int weld_mesh(VertexBuffer *vb, const void *triangles, int stride, int tri_count, int flags);

// Tangents of the welded vertices (summed per triangle, made orthogonal to the
// normal and normalised; a triangle whose texture coordinates span no area adds
// nothing, a zero sum stays zero) into out, one per welded vertex.
void compute_tangents(const MeshVertex *welded, int welded_count, const uint16_t *indices,
                      int index_count, TangentVertex *out);

// The shadow volume of tri_count triangles: 3n vertices with their face normals, the
// triangles' own 3n indices first, then two triangles for every edge shared by
// exactly two consistently wound triangles. Reports edges that are not
// ("Bug: create elementbuffer\n") and a total other than 12n on stderr.
void make_shadow_volume(const void *triangles, int stride, int tri_count,
                        std::vector<ShadowVertex> *vertices, std::vector<uint16_t> *indices);

// Adds 1 to the smaller u (then v) of each pair of a triangle's corners that lie
// more than 0.5 apart: corners 0 and 1, then 0 and 2, then 1 and 2.
void fix_uv_seams(MeshVertex *vertices, int vertex_count);

// ---- the generators: triangles appended to out ----

// The eight octants of the unit sphere at `level` (1..), each 4^(level-1)
// triangles; `half` keeps only the first four (z >= 0); `capsule` offsets the four
// octants containing +z by z = +1 and the others by z = -1.
void emit_sphere_octants(std::vector<MeshVertex> *out, int level, bool half, bool capsule);
// Spherical mapping, seams fixed: 8 x 4^(level-1) triangles.
void make_sphere_triangles(int level, std::vector<MeshVertex> *out);
// The cube of half-size 1: 12 triangles, or 108 with each face in 3 x 3 cells.
void make_box_triangles(bool fine, std::vector<MeshVertex> *out);
// Radius 1, cap centres at z = -1 and +1, 4 << (level-1) cylinder segments.
void make_capsule_triangles(int level, std::vector<MeshVertex> *out);
// The upper half sphere closed by a disc at z = 0, in texture variant 0..3.
void make_half_sphere_triangles(int variant, int level, std::vector<MeshVertex> *out);
// 1152 triangles from the horizon over the zenith.
void make_sky_dome_triangles(std::vector<MeshVertex> *out);

// ---- building with the GL ----

// Replaces vb's content with the mesh of the triangles: a shadow volume when flags
// is exactly MESH_SHADOW_VOLUME (no CPU copies, welded count 0), else a welded
// drawing mesh with tangents, uploaded with CPU copies. A refused weld leaves vb
// empty. The GL names are reused.
void build_mesh_buffers(VertexBuffer *vb, const void *triangles, int stride, int tri_count,
                        int flags);
// The drawing mesh with flags, then the shadow with (flags & MESH_OPEN) | 0x20.
void build_mesh_pair(MeshPair *pair, const void *triangles, int stride, int tri_count, int flags);
// Rebuilds a drawing mesh of an earlier full build from as many moved vertices as
// its index count: welded again by position (and exact texture coordinates with
// MESH_WELD_UV; MESH_WELD_NORMAL is ignored), tangents again, uploaded again.
void update_mesh_vertices(VertexBuffer *vb, const MeshVertex *vertices, int flags);

// vertex_buffer_init of both halves; vertex_buffer_free of both, leaving them empty.
void mesh_pair_init(MeshPair *pair);
void mesh_pair_free(MeshPair *pair);
