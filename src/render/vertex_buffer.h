// Meshes in GL buffer objects: one vertex buffer, one buffer of 16-bit indices,
// optional copies in main memory, and the bindings of the three vertex layouts the
// renderers use. Drawing is always of indexed triangles. Main thread only, with
// the renderer's GL context current (GLEW initialised by the window code).
#pragma once

#include <cstdint>

#include "render_math/weld.h"

// 16-bit indices address at most this many vertices.
constexpr int VERTEX_BUFFER_MAX_VERTICES = MESH_MAX_VERTICES;

// Vertex layouts (bytes per vertex; all values 32-bit floats except the colour):
// full: position at 0, normal at 12, texture coordinate (2) at 24, tangent at 32.
constexpr int VERTEX_STRIDE_FULL = 44;
// position at 0, normal at 12.
constexpr int VERTEX_STRIDE_PN = 24;
// position at 0, normal at 12, colour as 4 unsigned bytes (r, g, b, a) at 24.
constexpr int VERTEX_STRIDE_PNC = 28;
// Floats per vertex of the main-memory copy: position, normal, and one zero.
constexpr int VERTEX_COPY_FLOATS = 7;

// A plain record owned by the mesh that holds it.
struct VertexBuffer {
  unsigned vertex_buffer;  // GL buffer names; 0 until the first upload creates them
  unsigned index_buffer;
  int vertex_count;
  int index_count;  // three per triangle
  int reserved;
  float *vertex_copy;    // VERTEX_COPY_FLOATS per vertex, or null
  uint16_t *index_copy;  // or null
  void *work_arrays[3];  // mesh builders' arrays (mem_alloc, ALLOC_RENDER); freed here
};

// Every field 0 or null; no GL call.
void vertex_buffer_init(VertexBuffer *vb);

// Replaces the buffer's contents with vertex_count vertices of stride bytes (one of
// the three layouts) and index_count indices, creating the GL names on the first
// call and reusing them after. keep_copies also keeps position and normal of every
// vertex and the indices in main memory; earlier copies are freed either way.
// Returns 0 on success. Returns 1 with both counts 0 (nothing will draw) when the
// layout is unknown, a count is negative, there are more than 65536 vertices, an
// index is not below vertex_count, or GL cannot create or map a buffer; the
// reason goes to stderr.
int vertex_buffer_upload(VertexBuffer *vb, const void *vertices, int stride, int vertex_count,
                         const uint16_t *indices, int index_count, bool keep_copies);

// Bind both buffers and set up the full layout; the current GLSL program's
// attribute "tangent", when it has one, gets the tangents. A buffer without GL
// names binds nothing.
void vertex_buffer_bind(const VertexBuffer *vb);
// Bind both buffers for the position-normal layout (texture-coordinate and colour
// arrays off).
void vertex_buffer_bind_pn(const VertexBuffer *vb);
// Bind both buffers for the position-normal-colour layout (texture-coordinate
// array off).
void vertex_buffer_bind_pnc(const VertexBuffer *vb);

// Draws the bound buffer's indexed triangles, then switches the "tangent" array of
// the current program off again.
void vertex_buffer_draw(const VertexBuffer *vb);
// As vertex_buffer_draw, with only the first index_count / 4 indices.
void vertex_buffer_draw_quarter(const VertexBuffer *vb);

// Frees the main-memory copies.
void vertex_buffer_free_copies(VertexBuffer *vb);
// Frees the copies and work arrays and deletes the GL buffers (names back to 0).
void vertex_buffer_free(VertexBuffer *vb);

// Test hook: 1 makes the next uploads fail to map the vertex buffer, 2 the index
// buffer; 0 (the default) maps for real.
extern int vertex_buffer_fail_mapping;
