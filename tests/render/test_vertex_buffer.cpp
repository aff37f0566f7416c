// Vertex buffers under GL: meshes uploaded and drawn from buffer objects and seen in
// the frame, the quarter draw counted by a primitives query, the "tangent"
// attribute of a GLSL program switched on by the bind and off by the draw, the
// main-memory copies, and uploads that fail or are refused (counts 0, result 1).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/gl_test_env.h"
#include "render/vertex_buffer.h"
#include "sim/mem.h"

namespace {

struct VertexPN {
  float position[3];
  float normal[3];
};

struct VertexPNC {
  float position[3];
  float normal[3];
  unsigned char colour[4];
};

struct VertexFull {
  float position[3];
  float normal[3];
  float uv[2];
  float tangent[3];
};

static_assert(sizeof(VertexPN) == VERTEX_STRIDE_PN);
static_assert(sizeof(VertexPNC) == VERTEX_STRIDE_PNC);
static_assert(sizeof(VertexFull) == VERTEX_STRIDE_FULL);

// A triangle over the middle of the window (identity projection).
const VertexPN kTriangle[3] = {
    {{-0.5f, -0.5f, 0}, {0, 0, 1}}, {{0.5f, -0.5f, 0}, {0, 0, 1}}, {{0, 0.5f, 0}, {0, 0, 1}}};
const uint16_t kTriangleIndices[3] = {0, 1, 2};

class VertexBufferTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    vertex_buffer_init(&vb_);
    vertex_buffer_fail_mapping = 0;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    vertex_buffer_fail_mapping = 0;
    if (context_) {
      glUseProgram(0);
      vertex_buffer_free(&vb_);
      if (program_) glDeleteProgram(program_);
    }
    GlTest::TearDown();
  }

  static std::string pixel(int x, int y) {
    unsigned char p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  }

  // Primitives the draw generates.
  static GLuint primitives_of(void (*draw)(const VertexBuffer *), const VertexBuffer *vb) {
    return static_cast<GLuint>(gl_query_count(GL_PRIMITIVES_GENERATED, [&] { draw(vb); }));
  }

  // A linked program with the attributes "tangent" (when asked) and "position".
  void use_program(bool with_tangent) {
    const char *vs_tangent =
        "#version 120\nattribute vec3 tangent;\nvarying vec3 t;\n"
        "void main() { t = tangent; gl_Position = gl_Vertex; }\n";
    const char *vs_plain = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
    const char *fs_tangent =
        "#version 120\nvarying vec3 t;\nvoid main() { gl_FragColor = vec4(t, 1.0); }\n";
    const char *fs_plain = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
    const char *vs_src = with_tangent ? vs_tangent : vs_plain;
    const char *fs_src = with_tangent ? fs_tangent : fs_plain;
    glShaderSource(vs, 1, &vs_src, nullptr);
    glShaderSource(fs, 1, &fs_src, nullptr);
    glCompileShader(vs);
    glCompileShader(fs);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    glUseProgram(program_);
  }

  static GLint attrib_enabled(GLint location) {
    GLint enabled = -1;
    glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    return enabled;
  }

  static GLint binding(GLenum which) {
    GLint name = -1;
    glGetIntegerv(which, &name);
    return name;
  }

  VertexBuffer vb_{};
  GLuint program_ = 0;
};

TEST(VertexBuffer, InitZeroesEverythingWithoutGl) {
  VertexBuffer vb;
  memset(&vb, 0x5A, sizeof vb);
  vertex_buffer_init(&vb);
  EXPECT_EQ(vb.vertex_buffer, 0u);
  EXPECT_EQ(vb.index_buffer, 0u);
  EXPECT_EQ(vb.vertex_count, 0);
  EXPECT_EQ(vb.index_count, 0);
  EXPECT_EQ(vb.reserved, 0);
  EXPECT_EQ(vb.vertex_copy, nullptr);
  EXPECT_EQ(vb.index_copy, nullptr);
  for (void *p : vb.work_arrays) EXPECT_EQ(p, nullptr);
}

TEST_F(VertexBufferTest, PositionNormalTriangleShowsInTheFrame) {
  ASSERT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, kTriangleIndices, 3, false),
            0);
  EXPECT_NE(vb_.vertex_buffer, 0u);
  EXPECT_NE(vb_.index_buffer, 0u);
  EXPECT_EQ(binding(GL_ARRAY_BUFFER_BINDING), 0);  // the upload unbinds
  EXPECT_EQ(binding(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
  glColor3f(1, 0, 0);
  vertex_buffer_bind_pn(&vb_);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  vertex_buffer_draw(&vb_);
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), "255,0,0");
  EXPECT_EQ(pixel(2, 2), "255,255,255");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexBufferTest, ColourLayoutTakesTheColourBytes) {
  VertexPNC v[3];
  for (int i = 0; i < 3; i++) {
    memcpy(v[i].position, kTriangle[i].position, sizeof v[i].position);
    memcpy(v[i].normal, kTriangle[i].normal, sizeof v[i].normal);
    const unsigned char green[4] = {0, 255, 0, 255};
    memcpy(v[i].colour, green, 4);
  }
  ASSERT_EQ(vertex_buffer_upload(&vb_, v, VERTEX_STRIDE_PNC, 3, kTriangleIndices, 3, false), 0);
  glColor3f(1, 0, 0);
  vertex_buffer_bind_pnc(&vb_);
  EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  vertex_buffer_draw(&vb_);
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), "0,255,0");
}

TEST_F(VertexBufferTest, QuarterDrawsAQuarterOfTheIndices) {
  // Four triangles over one set of vertices.
  uint16_t indices[12];
  for (int i = 0; i < 12; i++) indices[i] = static_cast<uint16_t>(i % 3);
  ASSERT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, indices, 12, false), 0);
  vertex_buffer_bind_pn(&vb_);
  EXPECT_EQ(primitives_of(vertex_buffer_draw, &vb_), 4u);
  EXPECT_EQ(primitives_of(vertex_buffer_draw_quarter, &vb_), 1u);  // 3 indices
  // Six indices: a quarter is one index, no whole triangle.
  ASSERT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, indices, 6, false), 0);
  vertex_buffer_bind_pn(&vb_);
  EXPECT_EQ(primitives_of(vertex_buffer_draw_quarter, &vb_), 0u);
  EXPECT_EQ(primitives_of(vertex_buffer_draw, &vb_), 2u);
}

TEST_F(VertexBufferTest, TangentArrayIsOnFromBindUntilDraw) {
  VertexFull v[3] = {};
  for (int i = 0; i < 3; i++) {
    memcpy(v[i].position, kTriangle[i].position, sizeof v[i].position);
    v[i].tangent[0] = 1.0f;  // the program shows the tangent as its colour
  }
  ASSERT_EQ(vertex_buffer_upload(&vb_, v, VERTEX_STRIDE_FULL, 3, kTriangleIndices, 3, false), 0);
  ASSERT_NO_FATAL_FAILURE(use_program(true));
  GLint tangent = glGetAttribLocation(program_, "tangent");
  ASSERT_NE(tangent, -1);
  vertex_buffer_bind(&vb_);
  EXPECT_EQ(attrib_enabled(tangent), GL_TRUE);
  GLint stride = 0;
  void *offset = nullptr;
  glGetVertexAttribiv(static_cast<GLuint>(tangent), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
  glGetVertexAttribPointerv(static_cast<GLuint>(tangent), GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
  EXPECT_EQ(stride, 44);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(offset), 32u);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  vertex_buffer_draw(&vb_);
  EXPECT_EQ(attrib_enabled(tangent), GL_FALSE);
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), "255,0,0");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexBufferTest, FixedArraysOnlyWithoutATangentAttribute) {
  VertexFull v[3] = {};
  ASSERT_EQ(vertex_buffer_upload(&vb_, v, VERTEX_STRIDE_FULL, 3, kTriangleIndices, 3, false), 0);
  for (bool with_program : {false, true}) {
    SCOPED_TRACE(with_program ? "program without tangent" : "no program");
    if (with_program) {
      ASSERT_NO_FATAL_FAILURE(use_program(false));
    }
    GLint max_attribs = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &max_attribs);
    vertex_buffer_bind(&vb_);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    for (GLint i = 1; i < max_attribs; i++) EXPECT_EQ(attrib_enabled(i), GL_FALSE) << i;
    vertex_buffer_draw(&vb_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(VertexBufferTest, BufferHoldsTheUploadedBytes) {
  VertexPNC v[3] = {};
  for (int i = 0; i < 3; i++) {
    for (int k = 0; k < 3; k++) v[i].position[k] = static_cast<float>(i * 10 + k);
    v[i].colour[0] = static_cast<unsigned char>(200 + i);
  }
  ASSERT_EQ(vertex_buffer_upload(&vb_, v, VERTEX_STRIDE_PNC, 3, kTriangleIndices, 3, false), 0);
  VertexPNC back[3];
  glBindBuffer(GL_ARRAY_BUFFER, vb_.vertex_buffer);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof back, back);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(memcmp(back, v, sizeof v), 0);
  uint16_t indices[3] = {};
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vb_.index_buffer);
  glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof indices, indices);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  EXPECT_EQ(memcmp(indices, kTriangleIndices, sizeof indices), 0);
}

TEST_F(VertexBufferTest, CopiesKeepPositionAndNormalAndASeventhZero) {
  VertexFull v[2];
  memset(v, 0x7F, sizeof v);  // uv and tangent hold junk that must not reach the copy
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 3; k++) {
      v[i].position[k] = static_cast<float>(i * 10 + k);
      v[i].normal[k] = static_cast<float>(-(i * 10 + k));
    }
  const uint16_t indices[3] = {0, 1, 1};
  ASSERT_EQ(vertex_buffer_upload(&vb_, v, VERTEX_STRIDE_FULL, 2, indices, 3, true), 0);
  ASSERT_NE(vb_.vertex_copy, nullptr);
  ASSERT_NE(vb_.index_copy, nullptr);
  for (int i = 0; i < 2; i++) {
    const float *copy = vb_.vertex_copy + i * VERTEX_COPY_FLOATS;
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(copy[k], v[i].position[k]);
      EXPECT_EQ(copy[3 + k], v[i].normal[k]);
    }
    EXPECT_EQ(copy[6], 0.0f);
  }
  EXPECT_EQ(memcmp(vb_.index_copy, indices, sizeof indices), 0);
}

TEST_F(VertexBufferTest, SecondUploadReusesNamesAndFreesOldCopies) {
  ASSERT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, kTriangleIndices, 3, true),
            0);
  unsigned vertex_name = vb_.vertex_buffer, index_name = vb_.index_buffer;
  int frees = mem_stats(ALLOC_RENDER)->frees;
  const uint16_t two[6] = {0, 1, 2, 2, 1, 0};
  ASSERT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, two, 6, false), 0);
  EXPECT_EQ(vb_.vertex_buffer, vertex_name);
  EXPECT_EQ(vb_.index_buffer, index_name);
  EXPECT_EQ(vb_.vertex_copy, nullptr);
  EXPECT_EQ(vb_.index_copy, nullptr);
  EXPECT_EQ(mem_stats(ALLOC_RENDER)->frees, frees + 2);
  EXPECT_EQ(vb_.index_count, 6);
}

TEST_F(VertexBufferTest, FailedMappingLeavesNothingToDraw) {
  for (int which : {1, 2}) {
    SCOPED_TRACE(which == 1 ? "vertex mapping" : "index mapping");
    ASSERT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, kTriangleIndices, 3, true),
              0);
    unsigned vertex_name = vb_.vertex_buffer, index_name = vb_.index_buffer;
    vertex_buffer_fail_mapping = which;
    testing::internal::CaptureStderr();
    EXPECT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, kTriangleIndices, 3, true),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to lock vertex buffer\n");
    vertex_buffer_fail_mapping = 0;
    EXPECT_EQ(vb_.vertex_count, 0);
    EXPECT_EQ(vb_.index_count, 0);
    EXPECT_EQ(vb_.vertex_copy, nullptr);
    EXPECT_EQ(vb_.index_copy, nullptr);
    EXPECT_EQ(vb_.vertex_buffer, vertex_name);  // kept for the next upload
    EXPECT_EQ(vb_.index_buffer, index_name);
    // Nothing left mapped or bound.
    EXPECT_EQ(binding(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(binding(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    for (auto [target, name] : {std::pair{GL_ARRAY_BUFFER, vertex_name},
                                std::pair{GL_ELEMENT_ARRAY_BUFFER, index_name}}) {
      GLint mapped = -1;
      glBindBuffer(target, name);
      glGetBufferParameteriv(target, GL_BUFFER_MAPPED, &mapped);
      glBindBuffer(target, 0);
      EXPECT_EQ(mapped, GL_FALSE);
    }
    vertex_buffer_bind_pn(&vb_);
    EXPECT_EQ(primitives_of(vertex_buffer_draw, &vb_), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(VertexBufferTest, UnsafeUploadsAreRefused) {
  static std::vector<VertexPN> many(VERTEX_BUFFER_MAX_VERTICES + 1);
  struct Case {
    const char *name;
    int stride, vertices;
    std::vector<uint16_t> indices;
    int result;
  };
  const Case cases[] = {
      {"index equal to the vertex count", VERTEX_STRIDE_PN, 3, {0, 1, 3}, 1},
      {"last index below the vertex count", VERTEX_STRIDE_PN, 3, {0, 1, 2}, 0},
      {"one vertex below the limit",
       VERTEX_STRIDE_PN,
       VERTEX_BUFFER_MAX_VERTICES - 1,
       {0, 1, 65534},
       0},
      {"vertices at the limit", VERTEX_STRIDE_PN, VERTEX_BUFFER_MAX_VERTICES, {0, 1, 65535}, 0},
      {"one vertex over the limit", VERTEX_STRIDE_PN, VERTEX_BUFFER_MAX_VERTICES + 1, {0, 1, 2}, 1},
      {"negative vertex count", VERTEX_STRIDE_PN, -3, {}, 1},
      {"stride of no layout", 32, 3, {0, 1, 2}, 1},
      {"stride too short for a normal", 12, 3, {0, 1, 2}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, kTriangleIndices, 3, true),
              0);
    testing::internal::CaptureStderr();
    int result = vertex_buffer_upload(&vb_, many.data(), c.stride, c.vertices, c.indices.data(),
                                      static_cast<int>(c.indices.size()), true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    if (c.result == 1) {
      EXPECT_EQ(vb_.vertex_count, 0);
      EXPECT_EQ(vb_.index_count, 0);
      EXPECT_EQ(vb_.vertex_copy, nullptr);
      EXPECT_NE(err.find("Vertex buffer: "), std::string::npos) << err;
    } else {
      EXPECT_EQ(vb_.vertex_count, c.vertices);
      EXPECT_EQ(err, "");
    }
  }
  // Counts without data, and a negative index count.
  testing::internal::CaptureStderr();
  EXPECT_EQ(vertex_buffer_upload(&vb_, nullptr, VERTEX_STRIDE_PN, 3, kTriangleIndices, 3, false),
            1);
  EXPECT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, nullptr, 3, false), 1);
  EXPECT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, kTriangleIndices, -1, false),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Vertex buffer: no data for 3 vertices and 3 indices\n"
            "Vertex buffer: no data for 3 vertices and 3 indices\n"
            "Vertex buffer: negative count (3 vertices, -1 indices)\n");
}

TEST_F(VertexBufferTest, EmptyBufferBindsAndDrawsNothing) {
  glDisableClientState(GL_VERTEX_ARRAY);
  vertex_buffer_bind(&vb_);
  vertex_buffer_bind_pn(&vb_);
  vertex_buffer_bind_pnc(&vb_);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_EQ(primitives_of(vertex_buffer_draw, &vb_), 0u);
  // An empty mesh uploads and draws nothing.
  EXPECT_EQ(vertex_buffer_upload(&vb_, nullptr, VERTEX_STRIDE_PN, 0, nullptr, 0, true), 0);
  EXPECT_EQ(vb_.vertex_copy, nullptr);
  vertex_buffer_bind_pn(&vb_);
  EXPECT_EQ(primitives_of(vertex_buffer_draw, &vb_), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexBufferTest, FreeReleasesNamesCopiesAndWorkArrays) {
  ASSERT_EQ(vertex_buffer_upload(&vb_, kTriangle, VERTEX_STRIDE_PN, 3, kTriangleIndices, 3, true),
            0);
  for (void *&array : vb_.work_arrays) array = mem_alloc(64, ALLOC_RENDER);
  unsigned vertex_name = vb_.vertex_buffer, index_name = vb_.index_buffer;
  int frees = mem_stats(ALLOC_RENDER)->frees;
  vertex_buffer_free(&vb_);
  EXPECT_EQ(mem_stats(ALLOC_RENDER)->frees, frees + 5);
  EXPECT_EQ(vb_.vertex_buffer, 0u);
  EXPECT_EQ(vb_.index_buffer, 0u);
  EXPECT_FALSE(glIsBuffer(vertex_name));
  EXPECT_FALSE(glIsBuffer(index_name));
  EXPECT_EQ(vb_.vertex_copy, nullptr);
  for (void *p : vb_.work_arrays) EXPECT_EQ(p, nullptr);
  vertex_buffer_free(&vb_);  // a second free is harmless
  EXPECT_EQ(mem_stats(ALLOC_RENDER)->frees, frees + 5);
}

}  // namespace
