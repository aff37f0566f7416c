// GL buffer objects through the GL 1.5 buffer and GL 2.0 vertex-attribute entry
// points of the core API (GLEW). Every renderer context the game opens is at least
// GL 2.0; a driver without them leaves the entry points null, and then no buffer
// name is created and the upload fails as for any other missing name.
#include "render/vertex_buffer.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>

#include "sim/mem.h"

int vertex_buffer_fail_mapping = 0;

namespace {

const void *byte_offset(int offset) {
  return reinterpret_cast<const void *>(static_cast<uintptr_t>(offset));
}

// Location of the current program's attribute "tangent", or -1 when no linked
// program is current or it has none. Asking an unlinked program would raise a GL
// error, so the link status is checked first.
GLint tangent_location() {
  if (!glGetAttribLocation || !glGetProgramiv) return -1;
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program == 0) return -1;
  GLint linked = GL_FALSE;
  glGetProgramiv(static_cast<GLuint>(program), GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) return -1;
  return glGetAttribLocation(static_cast<GLuint>(program), "tangent");
}

// Sizes the buffer bound to target, maps it and copies bytes into it; leaves target
// unbound. False when the mapping fails, nothing written, or when GL reports the
// data lost on unmapping: either way the buffer does not hold the mesh.
bool fill_buffer(GLenum target, GLuint name, size_t bytes, const void *data, bool fail_map) {
  glBindBuffer(target, name);
  glBufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
  if (bytes == 0) {  // an empty store cannot be mapped, and there is nothing to write
    glBindBuffer(target, 0);
    return true;
  }
  void *mapped = fail_map ? nullptr : glMapBuffer(target, GL_WRITE_ONLY);
  if (!mapped) {
    glBindBuffer(target, 0);
    return false;
  }
  memcpy(mapped, data, bytes);
  bool kept = glUnmapBuffer(target) == GL_TRUE;
  glBindBuffer(target, 0);
  return kept;
}

// A refused or failed upload leaves nothing to draw; the old copies go too, so
// that copies and counts always describe the same mesh. The GL names stay for the
// next upload.
int fail_upload(VertexBuffer *vb) {
  vb->vertex_count = 0;
  vb->index_count = 0;
  vertex_buffer_free_copies(vb);
  return 1;
}

// Whether the upload can be taken as given; prints why not. 16-bit indices reach at most
// 65536 vertices, and an index at or past the vertex count would have GL read
// outside the vertex buffer.
bool upload_is_valid(const void *vertices, int stride, int vertex_count, const uint16_t *indices,
                     int index_count) {
  if (stride != VERTEX_STRIDE_FULL && stride != VERTEX_STRIDE_PN && stride != VERTEX_STRIDE_PNC) {
    fprintf(stderr, "Vertex buffer: unknown vertex stride %i\n", stride);
    return false;
  }
  if (vertex_count < 0 || index_count < 0) {
    fprintf(stderr, "Vertex buffer: negative count (%i vertices, %i indices)\n", vertex_count,
            index_count);
    return false;
  }
  if (vertex_count > VERTEX_BUFFER_MAX_VERTICES) {
    fprintf(stderr, "Vertex buffer: %i vertices, at most %i fit 16-bit indices\n", vertex_count,
            VERTEX_BUFFER_MAX_VERTICES);
    return false;
  }
  if ((vertex_count > 0 && !vertices) || (index_count > 0 && !indices)) {
    fprintf(stderr, "Vertex buffer: no data for %i vertices and %i indices\n", vertex_count,
            index_count);
    return false;
  }
  for (int i = 0; i < index_count; i++) {
    if (indices[i] >= vertex_count) {
      fprintf(stderr, "Vertex buffer: index %i (at %i) is not below the %i vertices\n", indices[i],
              i, vertex_count);
      return false;
    }
  }
  return true;
}

void keep_copies_of(VertexBuffer *vb, const void *vertices, int stride, const uint16_t *indices) {
  if (vb->index_count > 0) {
    size_t bytes = static_cast<size_t>(vb->index_count) * sizeof(uint16_t);
    vb->index_copy = static_cast<uint16_t *>(mem_alloc(bytes, ALLOC_RENDER));
    memcpy(vb->index_copy, indices, bytes);
  }
  if (vb->vertex_count > 0) {
    size_t count = static_cast<size_t>(vb->vertex_count);
    vb->vertex_copy =
        static_cast<float *>(mem_alloc(count * VERTEX_COPY_FLOATS * sizeof(float), ALLOC_RENDER));
    // The seventh value carries nothing; zero it so the copy is fully defined.
    memset(vb->vertex_copy, 0, count * VERTEX_COPY_FLOATS * sizeof(float));
    const unsigned char *src = static_cast<const unsigned char *>(vertices);
    for (size_t i = 0; i < count; i++)
      memcpy(vb->vertex_copy + i * VERTEX_COPY_FLOATS, src + i * static_cast<size_t>(stride),
             6 * sizeof(float));
  }
}

void draw_first(const VertexBuffer *vb, int count) {
  // The index buffer is bound here as well: the count describes this buffer's
  // indices, and with no buffer bound GL would read them from client address 0.
  if (count > 0 && vb->vertex_buffer && vb->index_buffer) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vb->index_buffer);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
  }
  // Left enabled, the attribute would be read by the next program's draws.
  GLint tangent = tangent_location();
  if (tangent != -1) glDisableVertexAttribArray(static_cast<GLuint>(tangent));
}

// Binds both buffers; false for a buffer that has no GL names yet. Pointing the
// arrays at offsets without a buffer would aim them at client addresses 0..44,
// which a later draw of any other code would read.
bool bind_names(const VertexBuffer *vb) {
  if (!vb->vertex_buffer || !vb->index_buffer) return false;
  glBindBuffer(GL_ARRAY_BUFFER, vb->vertex_buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vb->index_buffer);
  return true;
}

}  // namespace

void vertex_buffer_init(VertexBuffer *vb) { *vb = VertexBuffer{}; }

int vertex_buffer_upload(VertexBuffer *vb, const void *vertices, int stride, int vertex_count,
                         const uint16_t *indices, int index_count, bool keep_copies) {
  if (!upload_is_valid(vertices, stride, vertex_count, indices, index_count))
    return fail_upload(vb);

  vb->vertex_count = vertex_count;
  vb->index_count = index_count;
  if (glGenBuffers) {
    if (!vb->vertex_buffer) glGenBuffers(1, &vb->vertex_buffer);
    if (!vb->index_buffer) glGenBuffers(1, &vb->index_buffer);
  }
  if (!vb->vertex_buffer || !vb->index_buffer) {
    fprintf(stderr, "Failed to create vertex buffer\n");
    fprintf(stderr, "Failed to lock vertex buffer\n");
    return fail_upload(vb);
  }

  // Each mapping is tested before anything is written through it; a failure
  // leaves no buffer mapped or bound.
  size_t vertex_bytes = static_cast<size_t>(vertex_count) * static_cast<size_t>(stride);
  size_t index_bytes = static_cast<size_t>(index_count) * sizeof(uint16_t);
  if (!fill_buffer(GL_ARRAY_BUFFER, vb->vertex_buffer, vertex_bytes, vertices,
                   vertex_buffer_fail_mapping == 1) ||
      !fill_buffer(GL_ELEMENT_ARRAY_BUFFER, vb->index_buffer, index_bytes, indices,
                   vertex_buffer_fail_mapping == 2)) {
    fprintf(stderr, "Failed to lock vertex buffer\n");
    return fail_upload(vb);
  }

  vertex_buffer_free_copies(vb);
  if (keep_copies) keep_copies_of(vb, vertices, stride, indices);
  return 0;
}

void vertex_buffer_bind(const VertexBuffer *vb) {
  if (!bind_names(vb)) return;
  glVertexPointer(3, GL_FLOAT, VERTEX_STRIDE_FULL, byte_offset(0));
  glNormalPointer(GL_FLOAT, VERTEX_STRIDE_FULL, byte_offset(12));
  glTexCoordPointer(2, GL_FLOAT, VERTEX_STRIDE_FULL, byte_offset(24));
  GLint tangent = tangent_location();
  if (tangent != -1) {
    glVertexAttribPointer(static_cast<GLuint>(tangent), 3, GL_FLOAT, GL_FALSE, VERTEX_STRIDE_FULL,
                          byte_offset(32));
    glEnableVertexAttribArray(static_cast<GLuint>(tangent));
  }
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

void vertex_buffer_bind_pn(const VertexBuffer *vb) {
  if (!bind_names(vb)) return;
  glVertexPointer(3, GL_FLOAT, VERTEX_STRIDE_PN, byte_offset(0));
  glNormalPointer(GL_FLOAT, VERTEX_STRIDE_PN, byte_offset(12));
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

void vertex_buffer_bind_pnc(const VertexBuffer *vb) {
  if (!bind_names(vb)) return;
  glVertexPointer(3, GL_FLOAT, VERTEX_STRIDE_PNC, byte_offset(0));
  glNormalPointer(GL_FLOAT, VERTEX_STRIDE_PNC, byte_offset(12));
  glColorPointer(4, GL_UNSIGNED_BYTE, VERTEX_STRIDE_PNC, byte_offset(24));
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void vertex_buffer_draw(const VertexBuffer *vb) { draw_first(vb, vb->index_count); }

// A quarter of the indices (rounded down), which need not end on a whole triangle.
void vertex_buffer_draw_quarter(const VertexBuffer *vb) { draw_first(vb, vb->index_count / 4); }

void vertex_buffer_free_copies(VertexBuffer *vb) {
  mem_free(vb->vertex_copy, ALLOC_RENDER);
  mem_free(vb->index_copy, ALLOC_RENDER);
  vb->vertex_copy = nullptr;
  vb->index_copy = nullptr;
}

void vertex_buffer_free(VertexBuffer *vb) {
  vertex_buffer_free_copies(vb);
  for (void *&array : vb->work_arrays) {
    mem_free(array, ALLOC_RENDER);
    array = nullptr;
  }
  if (vb->vertex_buffer) glDeleteBuffers(1, &vb->vertex_buffer);
  if (vb->index_buffer) glDeleteBuffers(1, &vb->index_buffer);
  vb->vertex_buffer = 0;
  vb->index_buffer = 0;
}
