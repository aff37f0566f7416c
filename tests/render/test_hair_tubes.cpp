// Hair strands through a recording tube sink (what each strand hands to the
// extruder: contour, polyline, radii, context; its colour goes into the material),
// and the immediate shapes
// of every renderer: triangles, the shaded cylinder with its shadow, and
// vec3_normalized.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "sim/hair_slot.h"
#include "render/tube_recorder.h"
#include "render/tubes.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render_math/matrix.h"
#include "render/render.h"
#include "sim/colour.h"

namespace {

constexpr int kNodesPerStrand = 32;

class HairTubeTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(create_renderer());
    render_init_gl();
    r_ = active_renderer;
    tubes_.clear();
    for (int i = 0; i < HAIR_STRANDS * kNodesPerStrand; i++) {
      nodes_[i] = {};
      nodes_[i].position[0] = static_cast<float>(i);
      nodes_[i].position[1] = 0.5f * static_cast<float>(i);
      nodes_[i].position[2] = 2.0f;
    }
    for (HairSlot &s : strands_) HairWriter::copy(&s, HairSlot{});
  }

  static void set_strand(HairSlot *s, int segments, int slices, float rs, float re, int colorid,
                         int texture_mode) {
    hair_slot_set_int(s, HAIR_ENABLED, 1);
    hair_slot_set_int(s, HAIR_SEGMENTS, segments);
    hair_slot_set_int(s, HAIR_SLICES, slices);
    hair_slot_set_float(s, HAIR_RADIUS_START, rs);
    hair_slot_set_float(s, HAIR_RADIUS_END, re);
    hair_slot_set_int(s, HAIR_COLORID, colorid);
    hair_slot_set_int(s, HAIR_TEXTURE_MODE, texture_mode);
  }
  void draw_strand(const HairSlot *s, int colour = 0, float alpha = 1.0f) {
    r_->draw_hair_strand(nodes_, s, colour, 0, 0, alpha, head_, HairHeadRotation{});
  }
  double radius(int point) const { return tubes_.last().transforms[point][0][0]; }

  Render *r_ = nullptr;
  TubeRecorder tubes_;
  HairNode nodes_[HAIR_STRANDS * kNodesPerStrand];
  HairSlot strands_[HAIR_STRANDS];
  HairHeadPosition head_ = {{0.25f, -0.5f, 1.75f}};
};

// A disabled first strand switches the whole hair off, whatever the others say.
TEST_F(HairTubeTest, FirstStrandOffDrawsNoHair) {
  for (int i = 1; i < HAIR_STRANDS; i++) set_strand(&strands_[i], 4, 5, 1, 1, 0, 3);
  tube_select_context(7);
  r_->draw_hair(nodes_, strands_, 0, 0, kNodesPerStrand, 1.0f, head_, HairHeadRotation{},
                HAIR_STRANDS);
  EXPECT_EQ(tube_current_context(), 7) << "no strand selected a context";
  EXPECT_EQ(tubes_.calls.size(), 0u);
  EXPECT_EQ(tubes_.events.size(), 0u);

  // With strand 0 on, every enabled strand is drawn from its own nodes.
  set_strand(&strands_[0], 4, 5, 1, 1, 0, 0);
  hair_slot_set_int(&strands_[7], HAIR_ENABLED, 0);
  r_->draw_hair(nodes_, strands_, 0, 0, kNodesPerStrand, 1.0f, head_, HairHeadRotation{},
                HAIR_STRANDS);
  EXPECT_EQ(tubes_.calls.size(), static_cast<size_t>(HAIR_STRANDS - 1));
  // The last call drew strand 15: its first node is node 15 x 32.
  EXPECT_EQ(tubes_.last().polyline[2][0], 15.0 * kNodesPerStrand);
}

TEST_F(HairTubeTest, StrandPolylineStartsTwiceAtTheHead) {
  set_strand(&strands_[0], 10, 5, 3.0f, 1.0f, 0, 0);
  draw_strand(&strands_[0]);
  ASSERT_EQ(tubes_.calls.size(), 1u);
  const TubeRecorder::Call *t = &tubes_.last();
  EXPECT_FALSE(t->mesh);
  ASSERT_EQ(t->points, 12);
  for (int k = 0; k < 2; k++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(t->polyline[k][j], head_.v[j]) << k;
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(t->polyline[2 + i][j], nodes_[i].position[j]) << i;
  ASSERT_TRUE(t->has_up);
  EXPECT_EQ(t->up[0], 0.0);
  EXPECT_EQ(t->up[2], 1.0);

  // Five slices: six contour points closing on the first, normals the same.
  ASSERT_EQ(t->contour_points, 6);
  ASSERT_EQ(t->normals.size(), 6u);
  EXPECT_EQ(t->contour[5][0], t->contour[0][0]);
  EXPECT_EQ(t->contour[5][1], t->contour[0][1]);
  EXPECT_NEAR(t->contour[1][0], std::cos(2 * M_PI / 5), 1e-12);
  EXPECT_NEAR(t->contour[1][1], std::sin(2 * M_PI / 5), 1e-12);
  for (int j = 0; j < 6; j++) EXPECT_EQ(t->normals[j][1], t->contour[j][1]);

  // Radii from radius_start in steps of (end - start) / 8: the last node
  // overshoots radius_end by one step.
  for (int k = 0; k <= 2; k++) EXPECT_FLOAT_EQ(radius(k), 3.0f) << k;
  for (int i = 0; i < 10; i++) EXPECT_FLOAT_EQ(radius(2 + i), 3.0f - 2.0f * i / 8.0f) << i;
  EXPECT_FLOAT_EQ(radius(11), 0.75f);
  ASSERT_EQ(t->transforms.size(), 12u);
  for (int k = 0; k < 12; k++) {
    EXPECT_EQ(t->transforms[k][1][1], t->transforms[k][0][0]);
    EXPECT_EQ(t->transforms[k][0][1], 0.0);
    EXPECT_EQ(t->transforms[k][1][0], 0.0);
  }
}

// Short strands have no radius step of their own (segments - 2 is 0 or negative):
// a two-segment strand runs from radius_start to radius_end; every radius is finite.
TEST_F(HairTubeTest, ShortStrandsHaveFiniteRadii) {
  struct Case {
    int segments, points;
    std::vector<double> radii;
  };
  const Case cases[] = {
      {0, 2, {2, 2}},
      {1, 3, {2, 2, 2}},
      {2, 4, {2, 2, 2, 5}},
      {3, 5, {2, 2, 2, 5, 8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.segments);
    tubes_.clear();
    set_strand(&strands_[0], c.segments, 4, 2.0f, 5.0f, 0, 0);
    draw_strand(&strands_[0]);
    ASSERT_EQ(tubes_.calls.size(), 1u);
    ASSERT_EQ(tubes_.last().points, c.points);
    for (int k = 0; k < c.points; k++) {
      EXPECT_TRUE(std::isfinite(radius(k))) << k;
      EXPECT_DOUBLE_EQ(radius(k), c.radii[k]) << k;
    }
  }
}

// Values from customisation files are stored as received: a strand is drawn with
// at most 32 nodes (a hair object's share per strand) and 64 sides; no side, no tube.
TEST_F(HairTubeTest, StrandSizesAreBounded) {
  struct Case {
    int segments, slices;
    int calls, points, contour;
  };
  const Case cases[] = {
      {31, 10, 1, 33, 11},  {32, 10, 1, 34, 11},  {33, 10, 1, 34, 11}, {-4, 10, 1, 2, 11},
      {5, 63, 1, 7, 64},    {5, 64, 1, 7, 65},    {5, 65, 1, 7, 65},   {5, 1, 1, 7, 2},
      {5, 0, 0, 0, 0},      {5, -3, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.segments) + " segments, " + std::to_string(c.slices) +
                 " slices");
    tubes_.clear();
    set_strand(&strands_[0], c.segments, c.slices, 1, 1, 0, 0);
    draw_strand(&strands_[0]);
    EXPECT_EQ(tubes_.calls.size(), static_cast<size_t>(c.calls));
    if (c.calls == 0) continue;
    EXPECT_EQ(tubes_.last().points, c.points);
    EXPECT_EQ(tubes_.last().contour_points, c.contour);
  }
}

// Through draw_hair a strand owns segments-per-hair nodes: asking for more draws its
// own nodes only, never the first ones of the next strand; drawn alone, the bound of
// 32 stays.
TEST_F(HairTubeTest, StrandsDrawnByTheHairKeepToTheirOwnNodes) {
  struct Case {
    int per_strand, segments;
    int points;  // head twice, then the nodes drawn
  };
  const Case cases[] = {{10, 9, 11}, {10, 10, 12}, {10, 12, 12}, {10, 50, 12},
                        {32, 40, 34}, {4, 5, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.segments) + " segments of " + std::to_string(c.per_strand));
    for (HairSlot &s : strands_) HairWriter::copy(&s, HairSlot{});
    set_strand(&strands_[0], c.segments, 5, 1, 1, 0, 0);
    set_strand(&strands_[1], c.segments, 5, 1, 1, 0, 0);
    tubes_.clear();
    r_->draw_hair(nodes_, strands_, 0, 0, c.per_strand, 1.0f, head_, HairHeadRotation{}, 2);
    ASSERT_EQ(tubes_.calls.size(), 2u);
    const TubeRecorder::Call *t = &tubes_.last();
    ASSERT_EQ(t->points, c.points);
    // The last call drew strand 1: its nodes start at per_strand, and its last node
    // drawn is still its own.
    EXPECT_EQ(t->polyline[2][0], static_cast<double>(c.per_strand));
    EXPECT_EQ(t->polyline[c.points - 1][0], static_cast<double>(c.per_strand + c.points - 3));
  }
  // Alone, a strand asking for 40 is drawn with 32 nodes.
  set_strand(&strands_[0], 40, 5, 1, 1, 0, 0);
  tubes_.clear();
  draw_strand(&strands_[0]);
  EXPECT_EQ(tubes_.last().points, 34);
}

// The colour argument beats the strand's colorid; neither gives white. The material
// carries the colour and the strand's alpha.
TEST_F(HairTubeTest, StrandColour) {
  struct Case {
    int colour, colorid;
    int row;  // the colour_table row expected; 1 is white
  };
  const Case cases[] = {{0, 0, 1}, {0, 7, 7}, {5, 7, 5}, {5, 0, 5}, {500, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.colour) + " over colorid " + std::to_string(c.colorid));
    set_strand(&strands_[0], 3, 5, 1, 1, c.colorid, 0);
    draw_strand(&strands_[0], c.colour, 0.75f);
    const float *rgb = get_colour(c.row);
    GLfloat diffuse[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    for (int j = 0; j < 3; j++) EXPECT_FLOAT_EQ(diffuse[j], 0.425f * rgb[j]) << j;
    EXPECT_FLOAT_EQ(diffuse[3], 0.75f);
  }
}

// The texture mode picks the extrusion context (0 untextured); afterwards texturing
// is off, culling, lighting and blending are on, at any alpha.
TEST_F(HairTubeTest, TextureModeSelectsTheContext) {
  for (int mode : {0, 3, 12}) {
    for (float alpha : {1.0f, 0.99f}) {
      SCOPED_TRACE(std::to_string(mode) + " at alpha " + std::to_string(alpha));
      set_strand(&strands_[0], 4, 5, 1, 1, 0, mode);
      glEnable(GL_TEXTURE_2D);
      glDisable(GL_CULL_FACE);
      glDisable(GL_BLEND);
      draw_strand(&strands_[0], 0, alpha);
      EXPECT_EQ(tubes_.last().context, mode);
      EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
      EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
      EXPECT_TRUE(glIsEnabled(GL_BLEND));
      EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
}

// ---- immediate shapes ----

int count_tokens(GLenum wanted, const std::function<void()> &draw) {
  static std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const int n = glRenderMode(GL_RENDER);
  int count = 0;
  for (int i = 0; i < n;) {
    const int token = static_cast<int>(buffer[i++]);
    if (token == static_cast<int>(wanted)) count++;
    if (token == GL_POLYGON_TOKEN) {
      i += 1 + 3 * static_cast<int>(buffer[i]);
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      i += 6;
    } else {
      i += 3;
    }
  }
  return count;
}

TEST_F(HairTubeTest, TrianglesFilledOrOutlined) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -2, 2, -2, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  const float pos[3] = {0, 0, 0};
  const float rot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(count_tokens(GL_POLYGON_TOKEN, [&] { r_->draw_triangle(a, b, c); }), 1);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(count_tokens(GL_POLYGON_TOKEN, [&] { r_->draw_triangle_at(pos, rot, a, b, c, 1); }),
            1);
  auto outline = [&] { r_->draw_triangle_at(pos, rot, a, b, c, 0); };
  const int lines =
      count_tokens(GL_LINE_TOKEN, outline) + count_tokens(GL_LINE_RESET_TOKEN, outline);
  EXPECT_EQ(lines, 3) << "the outline";
  EXPECT_EQ(count_tokens(GL_POLYGON_TOKEN, [&] { r_->draw_triangle_at(pos, rot, a, b, c, 0); }),
            0);
  // A zero-area triangle gets the zero normal.
  r_->draw_triangle(a, a, b);
  GLfloat normal[3];
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  EXPECT_EQ(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 0.0f);
  r_->draw_triangle(a, b, c);
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  EXPECT_EQ(normal[2], 1.0f);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// A standing cylinder seen from above, with its shadow thrown along (-1, -0.4).
TEST_F(HairTubeTest, CylinderCastsItsShadow) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -1.5, 1.5, -10, 10);  // 80 pixels per unit
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(1, 1, 1, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  render_set_color(0.1f, 0.1f, 0.9f, 1.0f);
  const float pos[3] = {0, 0, 1};
  const float rot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const int depth = [] {
    GLint d = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d);
    return d;
  }();
  r_->draw_cylinder_shadowed(pos, rot, 1.0f, 0.2f);
  GLint after = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
  EXPECT_EQ(after, depth);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  glDepthRange(0, 1);
  auto at = [](float x, float y) {
    unsigned char p[4] = {};
    glFinish();
    glReadPixels(static_cast<int>(160 + 80 * x), static_cast<int>(120 + 80 * y), 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, p);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto top = at(0, 0);
  EXPECT_GT(top[2], top[0]) << "the lit blue top cap";
  // The shadow of the bottom (z 0.5) and top (z 1.5) lies between (-0.5, -0.2)
  // and (-1.5, -0.6).
  EXPECT_EQ(at(-1.0f, -0.4f), (std::array<int, 3>{204, 204, 204}));
  EXPECT_EQ(at(0.6f, 0.6f), (std::array<int, 3>{255, 255, 255}));
}

TEST(Vec3Normalized, UnitVectorOrZero) {
  const Vec3f v = vec3_normalized(3, 0, 4);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  const Vec3f zero = vec3_normalized(0, 0, 0);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
}

}  // namespace
