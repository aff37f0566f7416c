// The flat overlay shapes, sprites and the joint indicator of every renderer, drawn
// for real into the test window and read back: what they cover, what they refuse,
// and exactly which GL state each leaves behind.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <functional>
#include <string>
#include <vector>

#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/render.h"

namespace {

class Render2dTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(create_renderer());
    render_init_gl();
    r_ = active_renderer;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    push_2d();
  }

  // The pixel at window position (x, y), y counted from the top.
  static std::array<int, 3> pixel(int x, int y) {
    unsigned char p[4] = {};
    glFinish();
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static int stack_depth() {
    GLint d = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d);
    return d;
  }
  static bool on(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }
  static std::array<int, 2> blend_func() {
    GLint s = 0, d = 0;
    glGetIntegerv(GL_BLEND_SRC, &s);
    glGetIntegerv(GL_BLEND_DST, &d);
    return {s, d};
  }
  // Polygons the call sends down the pipeline, counted in feedback mode.
  static int polygons(const std::function<void()> &draw) {
    static std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int n = glRenderMode(GL_RENDER);
    int count = 0;
    for (int i = 0; i < n;) {
      const int token = static_cast<int>(buffer[i++]);
      if (token == GL_POLYGON_TOKEN) {
        const int corners = static_cast<int>(buffer[i++]);
        i += 2 * corners;
        count++;
      } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
        i += 4;
      } else if (token == GL_POINT_TOKEN || token == GL_PASS_THROUGH_TOKEN) {
        i += token == GL_POINT_TOKEN ? 2 : 1;
      } else {
        i += 2 * 3;  // bitmap and pixel tokens do not occur here
      }
    }
    return count;
  }

  Render *r_ = nullptr;
};

const std::array<int, 3> kRed = {255, 0, 0};
const std::array<int, 3> kWhite = {255, 255, 255};
const std::array<int, 3> kBlack = {0, 0, 0};

TEST_F(Render2dTest, FramedBoxHasAWhiteInsideOneUnitIn) {
  render_set_color(1, 0, 0, 1);
  glDisable(GL_DEPTH_TEST);
  r_->draw_framed_box(10, 10, 30, 20);
  // The inner quad spans (11, 11)..(29, 19): pixels 11..28 by 11..18.
  EXPECT_EQ(pixel(11, 11), kWhite);
  EXPECT_EQ(pixel(28, 18), kWhite);
  EXPECT_EQ(pixel(20, 15), kWhite);
  EXPECT_EQ(pixel(10, 10), kRed);
  EXPECT_EQ(pixel(29, 19), kRed);
  EXPECT_EQ(pixel(10, 15), kRed);
  EXPECT_EQ(pixel(30, 20), kBlack);
  EXPECT_EQ(pixel(9, 9), kBlack);
  // The GL colour ends black, current_colour is untouched, the depth test too.
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0] + colour[1] + colour[2], 0.0f);
  EXPECT_EQ(current_colour[0], 1.0f);
  EXPECT_EQ(current_colour[1], 0.0f);
  EXPECT_FALSE(on(GL_DEPTH_TEST));
  EXPECT_FALSE(on(GL_LIGHTING));
  EXPECT_TRUE(on(GL_CULL_FACE));
}

// What each 2D shape leaves on (1) or off (0), starting from the opposite of
// every state; -1 marks a state the shape must not touch.
TEST_F(Render2dTest, EachShapeLeavesItsOwnState) {
  struct Case {
    const char *name;
    std::function<void(Render *)> draw;
    int lighting, depth_test, cull;
  };
  const std::vector<Case> cases = {
      {"line", [](Render *r) { r->draw_line(5, 5, 50, 40, 2); }, 0, 0, 1},
      {"quad", [](Render *r) { r->draw_quad(5, 5, 50, 40); }, 1, 0, 1},
      {"framed box", [](Render *r) { r->draw_framed_box(5, 5, 50, 40); }, 0, -1, 1},
      {"outline", [](Render *r) { r->draw_rect_outline(5, 5, 50, 40); }, 1, 1, -1},
      {"disk", [](Render *r) { r->draw_disk(16, 1, 0, 60, 60, 0, 20, 0, 360); }, 1, 1, 1},
  };
  auto set = [](GLenum cap, bool enabled) { enabled ? glEnable(cap) : glDisable(cap); };
  for (const Case &c : cases) {
    for (bool untouched_start : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (untouched_start ? ", untouched on" : ", untouched off"));
      auto start = [&](int expected) { return expected < 0 ? untouched_start : expected == 0; };
      set(GL_LIGHTING, start(c.lighting));
      set(GL_DEPTH_TEST, start(c.depth_test));
      set(GL_CULL_FACE, start(c.cull));
      glEnable(GL_LINE_SMOOTH);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      const int depth = stack_depth();
      c.draw(r_);
      auto expect = [&](int expected) { return expected < 0 ? untouched_start : expected == 1; };
      EXPECT_EQ(stack_depth(), depth);
      EXPECT_EQ(on(GL_LIGHTING), expect(c.lighting));
      EXPECT_EQ(on(GL_DEPTH_TEST), expect(c.depth_test));
      EXPECT_EQ(on(GL_CULL_FACE), expect(c.cull));
      if (std::string(c.name) == "line") {
        EXPECT_FALSE(on(GL_LINE_SMOOTH));
      }
      GLint mode[2];
      glGetIntegerv(GL_POLYGON_MODE, mode);
      EXPECT_EQ(mode[0], GL_FILL);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
}

TEST_F(Render2dTest, QuadAndLineCoverTheirPixels) {
  render_set_color(1, 0, 0, 1);
  r_->draw_quad(100, 50, 140, 80);
  EXPECT_EQ(pixel(120, 60), kRed);
  EXPECT_EQ(pixel(99, 60), kBlack);
  EXPECT_EQ(pixel(141, 60), kBlack);
  render_set_color(1, 1, 1, 1);
  r_->draw_line(10, 200, 300, 200, 3);
  EXPECT_GT(pixel(150, 200)[1], 200);
  EXPECT_EQ(pixel(150, 190), kBlack);
}

// A line is drawn at the width its own call asks, as the facade tells the driver:
// within the driver's range, and a pixel wide for a width GL refuses (which GL
// would otherwise draw at the width it last took). Each line primitive gives GL's
// width back at 1, for the game's other lines.
TEST_F(Render2dTest, EachLineIsDrawnAtTheWidthItsOwnCallAsks) {
  GLfloat aliased[2], smooth[2];
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, aliased);
  glGetFloatv(GL_SMOOTH_LINE_WIDTH_RANGE, smooth);
  const float most = std::min(aliased[1], smooth[1]);
  ASSERT_GE(most, 10.0f) << "llvmpipe draws wide lines";
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Width {
    float asked, told;
  };
  // clang-format off
  const Width widths[] = {
      {-1, 1}, {0, 1}, {-kInf, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}, {0.3f, 1}, {1, 1},
      {2.5f, 2.5f}, {most, most}, {most + 1, most}, {1e6f, most}, {kInf, most},
  };
  // clang-format on
  // The fragments of a line across the window, after one of the widest.
  auto fragments = [most](const std::function<void(float)> &line, float width) {
    line(most);
    const GLuint64 samples = gl_query_count(GL_SAMPLES_PASSED, [&] { line(width); });
    GLfloat left = 0;
    glGetFloatv(GL_LINE_WIDTH, &left);
    EXPECT_EQ(left, 1.0f) << "GL's width after a line " << width << " wide";
    return static_cast<long long>(samples);
  };
  const std::function<void(float)> lines[2] = {
      [](float w) { render_draw_line(0, 100, kWidth, 140, w); },
      [](float w) {
        const float a[3] = {0, 100, 0}, b[3] = {kWidth, 140, 0};
        render_draw_line_3d(a, b, w);
      },
  };
  for (int kind = 0; kind < 2; kind++) {
    const long long thinnest = fragments(lines[kind], 1);
    const long long widest = fragments(lines[kind], most);
    EXPECT_GT(widest, 5 * thinnest) << kind;
    for (const Width &w : widths) {
      EXPECT_EQ(render_line_width(w.asked), w.told) << w.asked;
      const long long drawn = fragments(lines[kind], w.asked);
      if (w.told == 1) EXPECT_EQ(drawn, thinnest) << (kind ? "3D, " : "2D, ") << w.asked;
      if (w.told == most) EXPECT_EQ(drawn, widest) << (kind ? "3D, " : "2D, ") << w.asked;
    }
  }
}

// Sizes a disc cannot have draw nothing and leave the same state as a drawn disc.
TEST_F(Render2dTest, DiskRejectsImpossibleSizesAndRestoresState) {
  struct Case {
    const char *name;
    int slices, loops, additive;
    float inner, outer;
  };
  const Case cases[] = {
      {"one slice", 1, 1, 0, 0, 40},     {"no slices", 0, 1, 0, 0, 40},
      {"negative slices", -5, 1, 0, 0, 40}, {"no loops", 16, 0, 1, 0, 40},
      {"outer 0", 16, 1, 0, 0, 0},       {"outer negative", 16, 1, 0, 0, -3},
      {"inner above outer", 16, 1, 1, 50, 40}, {"inner negative", 16, 1, 0, -1, 40},
  };
  render_set_color(1, 0, 0, 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_ONE, GL_ZERO);
    const int depth = stack_depth();
    r_->draw_disk(c.slices, c.loops, c.additive, 160, 120, c.inner, c.outer, 0, 360);
    EXPECT_EQ(pixel(160, 120), kBlack);
    EXPECT_EQ(pixel(160, 140), kBlack);
    EXPECT_EQ(stack_depth(), depth);
    EXPECT_TRUE(on(GL_LIGHTING));
    EXPECT_TRUE(on(GL_DEPTH_TEST));
    EXPECT_TRUE(on(GL_CULL_FACE));
    EXPECT_EQ(blend_func(), (std::array<int, 2>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
  }
}

TEST_F(Render2dTest, DiskSlicesAreCutAt255) {
  const std::pair<int, int> cases[] = {{2, 2}, {254, 254}, {255, 255}, {256, 255}, {300, 255}};
  for (const auto &[slices, expected] : cases) {
    // One loop around a centre: a fan of one triangle per slice.
    const int n = slices;
    EXPECT_EQ(polygons([&] { r_->draw_disk(n, 1, 0, 160, 120, 0, 50, 0, 360); }), expected)
        << n << " slices";
  }
  // Rings are cut at 255 the same way: 256 rings draw what 255 draw, 254 fewer.
  auto rings = [&](int loops) {
    return polygons([&] { r_->draw_disk(8, loops, 0, 160, 120, 10, 50, 0, 360); });
  };
  EXPECT_LT(rings(254), rings(255));
  EXPECT_EQ(rings(255), rings(256));
}

TEST_F(Render2dTest, DiskShapes) {
  render_set_color(1, 0, 0, 1);
  // A ring leaves its hole.
  r_->draw_disk(32, 2, 0, 160, 120, 20, 40, 0, 360);
  EXPECT_EQ(pixel(160, 120), kBlack);
  EXPECT_EQ(pixel(160 + 30, 120), kRed);
  EXPECT_EQ(pixel(160, 120 - 30), kRed);
  EXPECT_EQ(pixel(160 + 45, 120), kBlack);

  // Inner 0 with three loops: the fan covers the middle third, the rings the rest.
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(polygons([&] { r_->draw_disk(8, 3, 0, 160, 120, 0, 60, 0, 360); }) >= 8 + 2 * 8,
            true);
  r_->draw_disk(8, 3, 0, 160, 120, 0, 60, 0, 360);
  EXPECT_EQ(pixel(160, 120), kRed);
  EXPECT_EQ(pixel(160 + 50, 120), kRed);

  // A sweep of -90 from 0 is the sector from -90 to 0 degrees: angles run from +y
  // towards +x, and +y is down the window here, so the sector is below-left.
  glClear(GL_COLOR_BUFFER_BIT);
  r_->draw_disk(16, 1, 0, 160, 120, 0, 40, 0, -90);
  EXPECT_EQ(pixel(160 - 20, 120 + 20), kRed);
  EXPECT_EQ(pixel(160 + 20, 120 + 20), kBlack);
  EXPECT_EQ(pixel(160 - 20, 120 - 20), kBlack);
  EXPECT_EQ(pixel(160 + 20, 120 - 20), kBlack);

  // A sweep beyond a full turn is a full disc.
  glClear(GL_COLOR_BUFFER_BIT);
  r_->draw_disk(16, 1, 0, 160, 120, 0, 40, 30, 1000);
  for (auto [dx, dy] : {std::pair{20, 20}, {-20, 20}, {20, -20}, {-20, -20}})
    EXPECT_EQ(pixel(160 + dx, 120 + dy), kRed) << dx << ", " << dy;
}

// Scripts pass any numbers: none may crash, and huge counts are drawn at the
// most slices and rings a disc has (255 each), never hanging the frame.
TEST_F(Render2dTest, DiskTakesAnyNumbers) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int slices, loops;
    float inner, outer, start, sweep;
    bool drawn;  // the centre pixel covered
  };
  const Case cases[] = {
      {INT_MAX, INT_MAX, 0, 40, 0, 360, true},  {INT_MAX, 2, 0, 40, 0, 360, true},
      {16, INT_MIN, 0, 40, 0, 360, false},      {INT_MIN, 1, 0, 40, 0, 360, false},
      {16, 1, nan, 40, 0, 360, false},           {16, 1, 0, nan, 0, 360, false},
      {16, 1, 0, inf, 0, 360, false},            {16, 1, 0, 40, inf, 360, false},
      {16, 1, 0, 40, 0, nan, false},             {16, 1, 0, 40, 0, -inf, true},
  };
  render_set_color(1, 0, 0, 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.slices) + " slices, " + std::to_string(c.loops) + " loops");
    glClear(GL_COLOR_BUFFER_BIT);
    const int depth = stack_depth();
    r_->draw_disk(c.slices, c.loops, 0, 160, 120, c.inner, c.outer, c.start, c.sweep);
    EXPECT_EQ(stack_depth(), depth);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (c.drawn) {
      EXPECT_EQ(pixel(160, 121), kRed);
    }
  }
  // 255 rings around a centre: the fan and 254 strips of 255 quads.
  EXPECT_GE(polygons([&] { r_->draw_disk(300, INT_MAX, 0, 160, 120, 0, 50, 0, 360); }),
            255 + 254 * 255);
  EXPECT_LE(polygons([&] { r_->draw_disk(300, INT_MAX, 0, 160, 120, 0, 50, 0, 360); }),
            255 + 254 * 255 * 2);
}

TEST_F(Render2dTest, SpritesAreCameraFacingDiscs) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -1.5, 1.5, -10, 10);  // 80 pixels per unit
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  render_set_color(0, 1, 0, 1);
  r_->capture_view();
  r_->begin_sprites();
  EXPECT_TRUE(on(GL_ALPHA_TEST));
  EXPECT_TRUE(on(GL_TEXTURE_2D));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<unsigned>(bound), r_->disc_texture);
  r_->draw_sphere_at(0, 0, 0, 1);
  r_->end_sprites();
  EXPECT_FALSE(on(GL_ALPHA_TEST));
  EXPECT_FALSE(on(GL_TEXTURE_2D));
  EXPECT_TRUE(on(GL_LIGHTING));
  GLint texture_depth = 0;
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &texture_depth);
  EXPECT_EQ(texture_depth, 1);
  EXPECT_GT(pixel(160, 120)[1], 200) << "the dot's centre";
  EXPECT_GT(pixel(160 + 70, 120)[1], 200) << "inside the radius";
  EXPECT_EQ(pixel(160 + 72, 120 - 72)[1], 0) << "the square's corner is cut away";
}

TEST_F(Render2dTest, JointIndicatorDrawsAnArcAndRestoresState) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -1.5, 1.5, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  const double pos[3] = {0, 0, 0};
  const double rot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float axis[3] = {0, 0, 1};
  const int depth = stack_depth();
  r_->draw_joint_indicator(pos, rot, axis, 0, 1);
  EXPECT_EQ(stack_depth(), depth);
  EXPECT_TRUE(on(GL_CULL_FACE));
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The first sprite sits at 150 degrees on the unit circle about the body's z.
  const int x = 160 + static_cast<int>(80 * -0.866f), y = 120 - static_cast<int>(80 * 0.5f);
  const auto p = pixel(x, y);
  EXPECT_GT(p[0] + p[1] + p[2], 0) << "the biggest sprite of the arc";
  EXPECT_EQ(pixel(160, 120), kBlack) << "nothing at the joint itself";
}

}  // namespace
