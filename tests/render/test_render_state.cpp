// The fixed-function state every renderer shares: projection and field of view,
// the frame's base state and camera, the colour state, and picking through the
// window (y counted from the top).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "scene/scene.h"

namespace {

class RenderStateTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(create_renderer());
    render_init_gl();
  }
};

TEST_F(RenderStateTest, FieldOfViewUsesTheWindowAspectInSinglePrecision) {
  option_table[OPTION_WIDTH].value = 1280;
  option_table[OPTION_HEIGHT].value = 720;
  render_set_fov(50);
  EXPECT_EQ(active_renderer->get_fov(), 50.0f);
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  EXPECT_NEAR(m[5] / m[0], 1280.0f / 720.0f, 1e-6);
  EXPECT_NEAR(m[5], 1.0 / std::tan(25.0 * M_PI / 180.0), 1e-6);
  // Near 0.1 and far 1000 fix the depth terms.
  EXPECT_NEAR(m[10], -(1000.0 + 0.1f) / (1000.0 - 0.1f), 1e-6);
  GLint mode;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(RenderStateTest, InitGlSetsTheDefaults) {
  GLint viewport[4], src, dst, depth_func;
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWidth);
  EXPECT_EQ(viewport[3], kHeight);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
  EXPECT_EQ(depth_func, GL_LESS);
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  glGetIntegerv(GL_BLEND_DST_RGB, &dst);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  GLfloat diffuse[4];
  glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  EXPECT_EQ(diffuse[0], -1.0f);
  EXPECT_EQ(diffuse[3], 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

TEST_F(RenderStateTest, BeginFrameClearsLooksAtTheTargetAndKeepsTheCurrentColour) {
  render_set_clear_color(0.2f, 0.4f, 0.6f);
  render_set_color(0.1f, 0.3f, 0.5f, 0.5f);
  active_renderer->begin_frame();
  GLfloat gl_colour[4];
  glGetFloatv(GL_CURRENT_COLOR, gl_colour);
  EXPECT_EQ(gl_colour[0], 1.0f);
  EXPECT_EQ(gl_colour[3], 1.0f);
  EXPECT_EQ(current_colour[0], 0.1f);
  EXPECT_EQ(current_colour[3], 0.5f);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // The camera target lands in the middle of the window.
  const float *t = camera_target();
  double out[3];
  render_project_to_screen(out, t[0], t[1], t[2]);
  EXPECT_NEAR(out[0], kWidth / 2.0, 1e-3);
  EXPECT_NEAR(out[1], kHeight / 2.0, 1e-3);

  unsigned char pixel[3];
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(kWidth - 1, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
  EXPECT_NEAR(pixel[0], 51, 1);
  EXPECT_NEAR(pixel[1], 102, 1);
  EXPECT_NEAR(pixel[2], 153, 1);
  EXPECT_EQ(clear_colour[2], 0.6f);

  active_renderer->end_frame();
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(RenderStateTest, ColourSettersKeepOrResetTheAlpha) {
  GLfloat gl_colour[4];
  render_set_color(0.2f, 0.4f, 0.6f, 0.5f);
  render_set_color_rgb(0.3f, 0.3f, 0.3f);
  EXPECT_EQ(current_colour[3], 1.0f);
  render_set_color(0.2f, 0.4f, 0.6f, 0.5f);
  render_set_color_keep_alpha(0.7f, 0.8f, 0.9f);
  EXPECT_EQ(current_colour[0], 0.7f);
  EXPECT_EQ(current_colour[3], 0.5f);
  glGetFloatv(GL_CURRENT_COLOR, gl_colour);
  EXPECT_EQ(gl_colour[3], 0.5f);
  EXPECT_NEAR(gl_colour[2], 0.9f, 1e-6);
  active_renderer->set_highlight_color(0.1f, 0.2f, 0.3f);
  EXPECT_EQ(highlight_colour[1], 0.2f);
  EXPECT_EQ(current_colour[0], 0.7f) << "the highlight is not the drawing colour";
}

TEST_F(RenderStateTest, PickingCountsWindowRowsFromTheTop) {
  // Window pixels map one to one onto world x and y.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  double out[3];
  EXPECT_EQ(render_project_to_screen(out, 10, 0, 0), GL_TRUE);
  // GL keeps its matrices in single precision.
  EXPECT_NEAR(out[0], 10.0, 1e-4);
  EXPECT_NEAR(out[1], kHeight, 1e-4) << "the bottom edge is the window height from the top";
  render_project_to_screen(out, 10, kHeight, 0);
  EXPECT_NEAR(out[1], 0.0, 1e-4);

  double near_point[3], far_point[3];
  render_unproject_ray(near_point, far_point, 10, 0.75f);
  EXPECT_NEAR(near_point[0], 10.0, 1e-4);
  EXPECT_NEAR(near_point[1], kHeight - 1, 1e-4) << "y = 0 from the top is window row height - 1";
  EXPECT_NEAR(far_point[1], kHeight - 1, 1e-4);
  EXPECT_NEAR(near_point[2], 1.0, 1e-4);
  EXPECT_NEAR(far_point[2], -1.0, 1e-4);
}

TEST_F(RenderStateTest, PushTransformMultipliesTheBodyPose) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // A quarter turn about z (row-major 3x4, fourth values ignored) at (1, 2, 3).
  const float rot[12] = {0, -1, 0, 99, 1, 0, 0, 99, 0, 0, 1, 99};
  const float pos[3] = {1, 2, 3};
  GLint depth_before, depth_after;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
  render_push_transform(pos, rot);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
  EXPECT_EQ(depth_after, depth_before + 1);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const GLfloat expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], expected[i]) << i;
  glPopMatrix();
}

}  // namespace
