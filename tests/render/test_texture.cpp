// The texture record under GL: the name rules of loading (no second read of a
// loaded name, lower-cased paths without a bracket tag, over-long names refused),
// the generated gradients and two-tone textures read back texel by texel, and the
// decal, sprite and 2D drawings - what they cover and the GL state they leave.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/texture.h"
#include "support/load_status_check.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_texture {

namespace {

namespace fs = std::filesystem;

class TextureTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    tex_ = new Texture;
    tex_->init();
  }
  void TearDown() override {
    if (tex_) {
      tex_->destroy();
      delete tex_;
    }
    GlTest::TearDown();
  }

  // A 2 x 2 32-bit image whose first texel's red byte is `marker`.
  void write_image(const std::string &path, unsigned char marker) {
    std::string data = tga_pixels(4, 4, 1);
    data[2] = static_cast<char>(marker);
    ASSERT_TRUE(dir_.write_file(path, make_tga(2, 2, 2, 32, data)));
  }
  unsigned char first_red() { return static_cast<unsigned char>(texels(tex_->id)[0]); }

  Texture *tex_ = nullptr;
};

TEST_F(TextureTest, InitGivesAnEmptyWhiteRecordWithAGlName) {
  EXPECT_NE(tex_->id, 0u);
  EXPECT_EQ(tex_->width, 128);
  EXPECT_EQ(tex_->height, 128);
  EXPECT_STREQ(tex_->name, "");
  EXPECT_FALSE(tex_->is_loaded());
  EXPECT_EQ(tex_->pixels, nullptr);
  for (float c : tex_->tint) EXPECT_EQ(c, 1.0f);
  GLuint id = tex_->id;
  tex_->destroy();
  EXPECT_EQ(tex_->id, 0u);
  EXPECT_FALSE(glIsTexture(id));
}

TEST_F(TextureTest, PathIsLowerCasedWithoutTheTagWhileTheNameKeepsTheRequest) {
  write_image("custom/kelm/head.tga", 11);
  ASSERT_TRUE(tex_->load("custom/Kelm", "[TAG]head", 0));
  EXPECT_STREQ(tex_->name, "custom/Kelm/[TAG]head");
  EXPECT_TRUE(tex_->is_loaded());
  EXPECT_EQ(tex_->width, 2);
  EXPECT_EQ(tex_->bpp, 32);
  EXPECT_EQ(first_red(), 11);

  // The same request does not read again, even with the file gone.
  fs::remove("custom/kelm/head.tga");
  EXPECT_TRUE(tex_->load("custom/Kelm", "[TAG]head", 0));
  EXPECT_TRUE(tex_->is_loaded());
  // After invalidate it does read, and fails like any missing file.
  tex_->invalidate();
  EXPECT_FALSE(tex_->load("custom/Kelm", "[TAG]head", 0));
  EXPECT_STREQ(tex_->name, "");
  EXPECT_FALSE(tex_->is_loaded());
  EXPECT_EQ(first_red(), 11) << "a failed load leaves the GL image as it was";
}

TEST_F(TextureTest, AnotherSpellingIsAnotherNameAndIsReadAgain) {
  write_image("custom/kelm/head.tga", 21);
  ASSERT_TRUE(tex_->load("custom/Kelm", "[TAG]head", 0));
  write_image("custom/kelm/head.tga", 22);
  ASSERT_TRUE(tex_->load("custom/kelm", "head", 0));
  EXPECT_STREQ(tex_->name, "custom/kelm/head");
  EXPECT_EQ(first_red(), 22);
}

TEST_F(TextureTest, OnlyAProperTagIsRemoved) {
  struct Case {
    const char *request;
    const char *file;
  };
  // clang-format off
  const Case cases[] = {
    {"[]x",       "d/[]x.tga"},       // empty tag
    {"]a[b",      "d/]a[b.tga"},      // closing bracket first
    {"[a]",       "d/.tga"},          // tag then only the extension
    {"[x]y[z]w",  "d/y[z]w.tga"},     // only the first tag
    {"A[Bc]D",    "d/ad.tga"},
  };
  // clang-format on
  unsigned char marker = 30;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    write_image(c.file, ++marker);
    tex_->invalidate();
    ASSERT_TRUE(tex_->load("d", c.request, 0));
    EXPECT_EQ(first_red(), marker);
    EXPECT_EQ(std::string(tex_->name), std::string("d/") + c.request);
  }
}

TEST_F(TextureTest, LoadExactKeepsCaseAndTags) {
  write_image("Dir/[T]Name.tga", 41);
  write_image("dir/name.tga", 42);
  ASSERT_TRUE(tex_->load_exact("Dir", "[T]Name", 0));
  EXPECT_EQ(first_red(), 41);
  tex_->invalidate();
  ASSERT_TRUE(tex_->load("Dir", "[T]Name", 0));
  EXPECT_EQ(first_red(), 42);
}

TEST_F(TextureTest, OverLongNamesFailInsteadOfReadingAnotherFile) {
  // The path "d/<name>.tga" holds at most 255 characters. Cut at 255, a longer one
  // would name another file ("d/<name>.tg"), which exists here to catch that.
  for (int length : {254, 255, 256, 257}) {
    SCOPED_TRACE(length);
    const std::string request(static_cast<size_t>(length - 6), 'q');
    const std::string path = "d/" + request + ".tga";
    ASSERT_EQ(static_cast<int>(path.size()), length);
    if (length <= 255) write_image(path, 60);
    else write_image(path.substr(0, 255), 61);
    tex_->invalidate();
    bool ok = tex_->load("d", request.c_str(), 0);
    EXPECT_EQ(ok, length <= 255);
    if (ok) {
      EXPECT_EQ(first_red(), 60);
      EXPECT_EQ(std::string(tex_->name), "d/" + request);
    } else {
      EXPECT_STREQ(tex_->name, "");
      EXPECT_FALSE(tex_->is_loaded());
    }
  }
  // A name over 255 characters before the extension is refused the same way.
  const std::string huge(300, 'h');
  EXPECT_FALSE(tex_->load("d", huge.c_str(), 0));
  EXPECT_STREQ(tex_->name, "");
  EXPECT_FALSE(tex_->load(nullptr, "x", 0));
  EXPECT_FALSE(tex_->load("d", nullptr, 0));
}

TEST_F(TextureTest, InitAndLoadReportsAMissingFileAndTurnsMagenta) {
  Texture *t = new Texture;
  testing::internal::CaptureStderr();
  t->init_and_load("data/x", "missing");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to load texture data/x/missing\n");
  EXPECT_FALSE(t->is_loaded());
  EXPECT_EQ(t->tint[0], 1.0f);
  EXPECT_EQ(t->tint[1], 0.0f);
  EXPECT_EQ(t->tint[2], 1.0f);
  t->destroy();
  delete t;
}

// What the caller of a texture load is told: the line printed, or for a failure
// that prints nothing its reason.
TEST_F(TextureTest, TheCallerLearnsWhyATextureDidNotLoad) {
  write_image("d/good.tga", 60);
  ASSERT_TRUE(dir_.write_file("d/six.tga", make_tga(2, 6, 6, 32, tga_pixels(36, 4, 1))));
  const std::string huge(300, 'h');
  const struct {
    const char *request;
    bool ok;
    const char *printed;
    std::string message;
  } cases[] = {
      {"good", true, "", ""},
      {"missing", false, "", "Unable to open d/missing.tga"},
      {"six", false, "texture is not power of two 6 6\n", "texture is not power of two 6 6"},
      {huge.c_str(), false, "", "texture name too long: d/" + huge},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    tex_->invalidate();
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tex_->load("d", c.request, 0, &status), c.ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(status.ok, c.ok);
    EXPECT_EQ(std::string(status.message), c.message);
  }
  // A load that prints its own line hands that line back.
  Texture *t = new Texture;
  LoadStatus status;
  testing::internal::CaptureStderr();
  t->init_and_load("d", "missing", &status);
  EXPECT_EQ(as_printed(status), testing::internal::GetCapturedStderr());
  EXPECT_FALSE(status.ok);
  t->destroy();
  delete t;
  // PNG files print nothing either.
  ASSERT_TRUE(dir_.write_file("a.png", "\x89PNG\r\n\x1a\n"));
  unsigned id = tex_->id;
  EXPECT_FALSE(Texture::load_png(&id, "missing.png", &status));
  EXPECT_STREQ(status.message, "Unable to open missing.png");
  EXPECT_FALSE(Texture::load_png(&id, "a.png", &status));
  EXPECT_EQ(std::string(status.message).rfind("PNG error ", 0), 0u) << status.message;
  EXPECT_FALSE(status.ok);
}

TEST_F(TextureTest, InitFromPathLowerCasesAndKeepsNoName) {
  write_image("custom/p/img.tga", 70);
  Texture *t = new Texture;
  t->init_from_path("Custom/P/[x]IMG.tga");
  EXPECT_TRUE(t->is_loaded());
  EXPECT_STREQ(t->name, "");
  t->destroy();
  t->init_from_path(std::string(256, 'a').c_str());
  EXPECT_FALSE(t->is_loaded());
  t->destroy();
  delete t;
}

TEST_F(TextureTest, BindSetsTheEnvironmentMode) {
  GLint mode = 0;
  tex_->bind(1);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);
  tex_->bind(0);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_DECAL);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<unsigned>(bound), tex_->id);
}

// A signature with no chunks after it, and a file that is not there.
TEST_F(TextureTest, TruncatedOrMissingPngIsRefused) {
  ASSERT_TRUE(dir_.write_file("a.png", "\x89PNG\r\n\x1a\n"));
  unsigned id = tex_->id;
  EXPECT_FALSE(Texture::load_png(&id, "a.png"));
  EXPECT_FALSE(Texture::load_png(&id, "missing.png"));
}

// ---- generated textures ----

struct Texel {
  int r, g, b, a;
  bool operator==(const Texel &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream &operator<<(std::ostream &os, const Texel &t) {
  return os << "(" << t.r << ", " << t.g << ", " << t.b << ", " << t.a << ")";
}

// The byte a component is stored as.
int byte_of(float c) { return c <= 0.0f ? 0 : static_cast<int>((c > 1.0f ? 1.0f : c) * 255.0f); }

Texel colour(const float c[3]) { return {byte_of(c[0]), byte_of(c[1]), byte_of(c[2]), 255}; }

class GeneratedTextureTest : public TextureTest {
 protected:
  Texel at(int row, int column) {
    const unsigned char *p =
        reinterpret_cast<const unsigned char *>(pixels_.data()) + (row * 128 + column) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  void read_back() { pixels_ = texels(tex_->id); }
  std::string pixels_;
};

const float A[3] = {0.9f, 0.6f, 0.3f};
const float B[3] = {0.1f, 0.2f, 0.8f};

// a - d x step / span, computed the way the ramp is.
Texel ramp(int step, float span) {
  float c[3];
  for (int i = 0; i < 3; i++) c[i] = A[i] - (A[i] - B[i]) * static_cast<float>(step) / span;
  return colour(c);
}

Texel rise(int step, float span) {  // b + d x step / span
  float c[3];
  for (int i = 0; i < 3; i++) c[i] = B[i] + (A[i] - B[i]) * static_cast<float>(step) / span;
  return colour(c);
}

TEST_F(GeneratedTextureTest, GradientShapesPutTheRampWhereThePartNeedsIt) {
  write_image("t/named.tga", 1);
  ASSERT_TRUE(tex_->load("t", "named", 0));
  const Texel a = colour(A), b = colour(B), none = {0, 0, 0, 0};
  struct Probe {
    int row, column;
    Texel expected;
  };
  struct ShapeCase {
    int shape;
    bool foot;
    std::vector<Probe> probes;
  };
  // clang-format off
  const std::vector<ShapeCase> cases = {
    {0, false, {{0, 0, a}, {0, 127, a}, {64, 5, ramp(64, 128)}, {127, 90, ramp(127, 128)}}},
    {2, false, {{0, 0, a}, {127, 0, a}, {9, 64, ramp(64, 128)}, {100, 127, ramp(127, 128)}}},
    {1, false, {{0, 0, a}, {127, 101, ramp(101, 102)}, {50, 51, ramp(51, 102)},
                {0, 102, b}, {25, 127, b}, {26, 102, a}, {51, 127, a},
                {52, 102, none}, {127, 127, none}}},
    {1, true,  {{0, 0, b}, {31, 50, rise(31, 32)}, {32, 0, a}, {63, 101, a},
                {64, 0, a}, {95, 10, ramp(31, 32)}, {96, 0, b}, {127, 101, b},
                {0, 102, a}, {25, 127, ramp(25, 26)}, {26, 110, a}, {51, 102, ramp(25, 26)},
                {52, 102, none}, {127, 127, none}}},
    {7, false, {{0, 0, none}, {64, 64, none}, {127, 127, none}}},
  };
  // clang-format on
  for (const ShapeCase &c : cases) {
    SCOPED_TRACE("shape " + std::to_string(c.shape) + (c.foot ? " foot" : ""));
    tex_->make_gradient(A, B, c.shape, c.foot);
    EXPECT_TRUE(tex_->is_loaded());
    EXPECT_EQ(tex_->pixels, nullptr);
    EXPECT_EQ(tex_->bpp, 32);
    EXPECT_EQ(tex_->width, 128);
    EXPECT_EQ(tex_->height, 128);
    EXPECT_STREQ(tex_->name, "t/named") << "generators leave the name alone";
    read_back();
    for (const Probe &p : c.probes)
      EXPECT_EQ(at(p.row, p.column), p.expected) << "row " << p.row << " column " << p.column;
  }
  // Row 127 of the vertical ramp never reaches b.
  tex_->make_gradient(A, B, 0, false);
  read_back();
  EXPECT_NE(at(127, 0), b);
}

TEST_F(GeneratedTextureTest, ComponentsOutsideZeroToOneAreClamped) {
  const float bright[3] = {1.5f, -0.5f, 1.0f};
  const float dark[3] = {-0.5f, 1.5f, 0.0f};
  // Above 1 is limited before the ramp; the ramp itself runs through negative
  // values, which are stored as 0 rather than as bytes of negative numbers.
  const float a[3] = {1.0f, -0.5f, 1.0f}, b[3] = {-0.5f, 1.0f, 0.0f};
  auto expected = [&](int row) {
    float c[3];
    for (int i = 0; i < 3; i++) c[i] = a[i] - (a[i] - b[i]) * static_cast<float>(row) / 128.0f;
    return colour(c);
  };
  tex_->make_gradient(bright, dark, 0, false);
  read_back();
  EXPECT_EQ(at(0, 0), (Texel{255, 0, 255, 255}));
  EXPECT_EQ(at(64, 0), (Texel{63, 63, 127, 255}));
  EXPECT_EQ(at(127, 0), expected(127));
  EXPECT_EQ(at(127, 0).r, 0);
  for (int row = 0; row < 128; row++) ASSERT_EQ(at(row, 3), expected(row)) << row;

  tex_->make_two_tone(bright, dark);
  read_back();
  EXPECT_EQ(at(10, 0), (Texel{255, 0, 255, 255}));
  EXPECT_EQ(at(10, 127), (Texel{0, 255, 0, 255}));
}

TEST_F(GeneratedTextureTest, TwoToneSplitsTheColumnsInHalf) {
  tex_->make_two_tone(A, B);
  read_back();
  for (int row : {0, 77, 127}) {
    EXPECT_EQ(at(row, 0), colour(A));
    EXPECT_EQ(at(row, 63), colour(A));
    EXPECT_EQ(at(row, 64), colour(B));
    EXPECT_EQ(at(row, 127), colour(B));
  }
  EXPECT_TRUE(tex_->is_loaded());
  EXPECT_EQ(tex_->pixels, nullptr);
}

// ---- drawing ----

TEST_F(TextureTest, DecalAtScaleTwoCoversMinusTwoToTwoFromAbove) {
  const float white[3] = {1, 1, 1};
  tex_->make_two_tone(white, white);
  // 64 x 64 pixels over x and y from -4 to 4: 8 pixels a unit, looking down -z.
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-4, 4, -4, 4, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  tex_->draw_decal(false, 1, 0, 0, 2);
  glFinish();
  std::vector<unsigned char> rgb(64 * 64 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  auto covered = [&](int x, int y) { return rgb[(y * 64 + x) * 3] > 128; };
  // Pixels 16..47 lie between -2 and 2 on both axes.
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) {
      bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
      ASSERT_EQ(covered(x, y), inside) << "pixel " << x << ", " << y;
    }
  }
}

// The GL state the texture drawings leave behind.
struct GlState {
  bool lighting, cull, depth_test, texture_2d, blend, gen_s, gen_t;
  GLboolean depth_mask;
  GLint blend_src, blend_dst, blend_equation, bound, env_mode, matrix_mode, modelview_depth,
      texture_depth, shade;
};

GlState read_state() {
  GlState s{};
  s.lighting = glIsEnabled(GL_LIGHTING);
  s.cull = glIsEnabled(GL_CULL_FACE);
  s.depth_test = glIsEnabled(GL_DEPTH_TEST);
  s.texture_2d = glIsEnabled(GL_TEXTURE_2D);
  s.blend = glIsEnabled(GL_BLEND);
  s.gen_s = glIsEnabled(GL_TEXTURE_GEN_S);
  s.gen_t = glIsEnabled(GL_TEXTURE_GEN_T);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depth_mask);
  glGetIntegerv(GL_BLEND_SRC_RGB, &s.blend_src);
  glGetIntegerv(GL_BLEND_DST_RGB, &s.blend_dst);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blend_equation);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.bound);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.env_mode);
  glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelview_depth);
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &s.texture_depth);
  glGetIntegerv(GL_SHADE_MODEL, &s.shade);
  return s;
}

// A state unlike the one any drawing leaves, so that every restored value shows.
void set_contrary_state(unsigned other_texture) {
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glDepthMask(GL_FALSE);
  glBlendFunc(GL_ONE, GL_ONE);
  glBlendEquation(GL_FUNC_SUBTRACT);
  glBindTexture(GL_TEXTURE_2D, other_texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  glShadeModel(GL_SMOOTH);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

TEST_F(TextureTest, DrawingsSetAndRestoreExactlyTheirState) {
  ASSERT_TRUE(create_renderer()) << "billboards turn through the active renderer";
  GLuint other;
  glGenTextures(1, &other);
  const GLint id = static_cast<GLint>(tex_->id);
  struct StateCase {
    const char *what;
    std::function<void()> draw;
    std::function<void(GlState &)> expect;  // changes from the contrary state
  };
  // clang-format off
  const std::vector<StateCase> cases = {
    {"decal", [&] { tex_->draw_decal(false, 0, 0, 0, 1); }, [&](GlState &s) {
       s.lighting = true; s.cull = true; s.depth_test = true; s.texture_2d = false; s.blend = true;
       s.gen_t = false; s.blend_src = GL_SRC_ALPHA; s.blend_dst = GL_ONE_MINUS_SRC_ALPHA;
       s.bound = 0; s.shade = GL_FLAT; }},
    {"multiplying decal", [&] { tex_->draw_decal(true, 0, 0, 0, 1); }, [&](GlState &s) {
       s.lighting = true; s.cull = true; s.depth_test = true; s.texture_2d = false; s.blend = true;
       s.gen_t = false; s.blend_src = GL_SRC_ALPHA; s.blend_dst = GL_ONE_MINUS_SRC_ALPHA;
       s.bound = 0; s.shade = GL_FLAT; }},
    {"billboard", [&] { tex_->draw_billboard(false, 0, 0, 0, 1, 1, 1, 1, 1); }, [&](GlState &s) {
       s.lighting = false; s.cull = true; s.depth_test = true; s.blend = true; s.gen_t = false;
       s.depth_mask = GL_TRUE; s.blend_src = GL_SRC_ALPHA; s.blend_dst = GL_ONE; s.bound = id;
       s.blend_equation = GL_FUNC_ADD; s.shade = GL_FLAT; }},
    {"subtracting billboard", [&] { tex_->draw_billboard(true, 0, 0, 0, 1, 1, 1, 1, 1); },
     [&](GlState &s) {
       s.lighting = false; s.cull = true; s.depth_test = true; s.blend = true; s.gen_t = false;
       s.depth_mask = GL_TRUE; s.blend_src = GL_SRC_ALPHA; s.blend_dst = GL_ONE; s.bound = id;
       s.blend_equation = GL_FUNC_ADD; s.shade = GL_FLAT; }},
    {"2d", [&] { tex_->draw_2d(5, 5, 1, 1); }, [&](GlState &s) {
       s.lighting = true; s.cull = true; s.depth_test = true; s.texture_2d = false;
       s.gen_s = false; s.gen_t = false; s.depth_mask = GL_TRUE; s.blend_src = GL_SRC_ALPHA;
       s.blend_dst = GL_ONE_MINUS_SRC_ALPHA; s.bound = id; s.shade = GL_FLAT; }},
    {"2d plain", [&] { tex_->draw_2d_plain(5, 5); }, [&](GlState &s) {
       s.texture_2d = false; s.bound = id; }},
    {"2d sized", [&] { tex_->draw_2d_sized(5, 5, 10, 10); }, [&](GlState &s) {
       s.cull = true; s.blend = true; s.gen_s = false; s.gen_t = false;
       s.blend_src = GL_SRC_ALPHA; s.blend_dst = GL_ONE_MINUS_SRC_ALPHA; s.bound = id;
       s.shade = GL_FLAT; }},
    {"2d modulated", [&] { tex_->draw_2d_modulated(5, 5, 10, 10); }, [&](GlState &s) {
       s.texture_2d = false; s.blend = true; s.bound = 0; s.env_mode = GL_REPLACE; }},
    {"2d region", [&] { tex_->draw_2d_region(5, 5, 10, 10, 0.25f, 0.5f, 0.25f); },
     [&](GlState &s) {
       s.texture_2d = false; s.blend = true; s.bound = 0; s.env_mode = GL_REPLACE; }},
  };
  // clang-format on
  for (const StateCase &c : cases) {
    SCOPED_TRACE(c.what);
    set_contrary_state(other);
    GlState expected = read_state();
    c.expect(expected);
    c.draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GlState got = read_state();
    EXPECT_EQ(got.lighting, expected.lighting);
    EXPECT_EQ(got.cull, expected.cull);
    EXPECT_EQ(got.depth_test, expected.depth_test);
    EXPECT_EQ(got.texture_2d, expected.texture_2d);
    EXPECT_EQ(got.blend, expected.blend);
    EXPECT_EQ(got.gen_s, expected.gen_s);
    EXPECT_EQ(got.gen_t, expected.gen_t);
    EXPECT_EQ(got.depth_mask, expected.depth_mask);
    EXPECT_EQ(got.blend_src, expected.blend_src);
    EXPECT_EQ(got.blend_dst, expected.blend_dst);
    EXPECT_EQ(got.blend_equation, expected.blend_equation);
    EXPECT_EQ(got.bound, expected.bound);
    EXPECT_EQ(got.env_mode, expected.env_mode);
    EXPECT_EQ(got.matrix_mode, expected.matrix_mode);
    EXPECT_EQ(got.modelview_depth, expected.modelview_depth);
    EXPECT_EQ(got.texture_depth, expected.texture_depth);
    EXPECT_EQ(got.shade, expected.shade);
  }
  glDeleteTextures(1, &other);
}

TEST_F(TextureTest, TwoDimensionalPictureIsDrawnUprightWithItsTint) {
  // Texture row 0 (the file's first row) is the picture's bottom: red below, blue above.
  std::string data;
  for (int i = 0; i < 8; i++) data += std::string("\x00\x00\xff\xff", 4);   // rows 0-1 red
  for (int i = 0; i < 8; i++) data += std::string("\xff\x00\x00\xff", 4);   // rows 2-3 blue
  ASSERT_TRUE(dir_.write_file("pic.tga", make_tga(2, 4, 4, 32, data)));
  ASSERT_TRUE(tex_->load_exact(".", "pic", 0));
  tex_->tint[1] = 1.0f;
  push_2d();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_BLEND);
  tex_->draw_2d(10, 20, 8, 8);  // 32 x 32 pixels from (10, 20), y down
  glFinish();
  unsigned char top[3], bottom[3];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // Window rows count from the bottom: y_down = kHeight - 1 - row. Sampled where
  // linear filtering mixes two rows of the same colour.
  glReadPixels(26, kHeight - 1 - 28, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, top);
  glReadPixels(26, kHeight - 1 - 44, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, bottom);
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(top[0], 0);
  EXPECT_EQ(bottom[0], 255);
  EXPECT_EQ(bottom[2], 0);
}

// A white tint leaves every texel as it is, so the picture takes its texels without
// the colour (a fragment program of its own under Mesa); any other tint still colours
// it. Both against the same quad drawn by hand with the texels modulated by the tint,
// blended over a grey ground through texels of half and full coverage.
TEST_F(TextureTest, TintColoursAPictureAsModulatingByItDoes) {
  std::string data;  // BGRA: a half-covering orange row under three opaque white rows
  for (int i = 0; i < 4; i++) data += std::string("\x30\x90\xf0\x80", 4);
  for (int i = 0; i < 12; i++) data += std::string("\xff\xff\xff\xff", 4);
  ASSERT_TRUE(dir_.write_file("pic.tga", make_tga(2, 4, 4, 32, data)));
  ASSERT_TRUE(tex_->load_exact(".", "pic", 0));
  const float tints[][3] = {{1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {0.5f, 0.25f, 1.0f}};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // The 32 x 32 square from (10, 20), y down, read back row by row.
  const auto drawn = [](const std::function<void()> &draw) {
    push_2d();
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    draw();
    glFinish();
    std::string pixels(32 * 32 * 3, '\0');
    glReadPixels(10, kHeight - 20 - 32, 32, 32, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  for (const auto &tint : tints) {
    SCOPED_TRACE(testing::Message() << "tint " << tint[0] << " " << tint[1] << " " << tint[2]);
    memcpy(tex_->tint, tint, sizeof tex_->tint);
    const std::string picture = drawn([&] { tex_->draw_2d(10, 20, 8, 8); });
    const std::string modulated = drawn([&] {
      glPushMatrix();
      glTranslatef(10.0f, 20.0f, 0.0f);
      glScalef(8.0f, 8.0f, 1.0f);
      glShadeModel(GL_FLAT);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_TEXTURE_2D);
      glDisable(GL_CULL_FACE);
      glDisable(GL_LIGHTING);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glColor3fv(tint);
      glBindTexture(GL_TEXTURE_2D, tex_->id);
      glBegin(GL_QUADS);
      glTexCoord2f(0.0f, 0.0f);
      glVertex2f(0.0f, 4.0f);
      glTexCoord2f(0.0f, 1.0f);
      glVertex2f(0.0f, 0.0f);
      glTexCoord2f(1.0f, 1.0f);
      glVertex2f(4.0f, 0.0f);
      glTexCoord2f(1.0f, 0.0f);
      glVertex2f(4.0f, 4.0f);
      glEnd();
      glPopMatrix();
      glDisable(GL_TEXTURE_2D);
    });
    EXPECT_TRUE(picture == modulated);
    // The bottom row (read first) is the half-covering orange one; three quarters up,
    // where the filter mixes two white rows, the tint shows itself.
    const size_t top = (24 * 32 + 16) * 3;
    for (int c = 0; c < 3; c++) {
      EXPECT_NEAR(static_cast<unsigned char>(picture[top + c]), tint[c] * 255.0f, 1.0f);
    }
    EXPECT_NE(picture.substr(0, 3), std::string(3, '\x80'));
  }
}

}  // namespace

}  // namespace test_texture
