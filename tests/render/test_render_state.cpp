// The fixed-function state every renderer shares: projection and field of view,
// the frame's base state and camera, the colour state, and picking through the
// window (y counted from the top).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"

namespace {

// Drives the shared render facade and then reads the result back from OpenGL with glGet calls,
// from projected points or from framebuffer pixels, so a wrong GL state shows up even when the
// renderer's own fields look right. One fixture works at the test window's size and a derived one
// at 1280 by 720; both create the renderer before initialising GL. The tests pass data through
// shared globals: the options, the active renderer, the current, clear and highlight colours, and
// the view's eye and target. Those inputs have to be written before the call that consumes them,
// such as begin_frame or render_set_fov.
class RenderStateTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the code would go on to create a renderer after a failed environment setup.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(create_renderer());
    render_init_gl();
  }
};

TEST_F(RenderStateTest, FieldOfViewUsesTheWindowAspectInSinglePrecision) {
  set_option(OPTION_WIDTH, 1280);
  set_option(OPTION_HEIGHT, 720);
  // The options are written first because the aspect ratio is taken from them at this call; the
  // projection loaded by SetUp was built from the earlier size.
  render_set_fov(50);
  EXPECT_EQ(active_renderer->get_fov(), 50.0f);
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  // In a perspective matrix m[0] is the cotangent of half the angle divided by the aspect and m[5]
  // is the cotangent itself, so their quotient gives the aspect back: 1280 / 720 = 1.7778.
  EXPECT_NEAR(m[5] / m[0], 1280.0f / 720.0f, 1e-6);
  // The angle is vertical: half of 50 degrees is 25, and 1 / tan(25°) is about 2.1445.
  EXPECT_NEAR(m[5], 1.0 / std::tan(25.0 * M_PI / 180.0), 1e-6);
  // Near 0.1 and far 1000 fix the depth terms.
  EXPECT_NEAR(m[10], -(1000.0 + 0.1f) / (1000.0 - 0.1f), 1e-6);
  GLint mode;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  // Setting the projection has to end with the modelview matrix selected, or later transforms
  // would be multiplied into the projection.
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
  // GL does not clamp light colours, so a negative diffuse value is kept as given and would
  // subtract light. It has no effect here, since light 1 stays disabled.
  EXPECT_EQ(diffuse[0], -1.0f);
  EXPECT_EQ(diffuse[3], 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

TEST_F(RenderStateTest, BeginFrameClearsLooksAtTheTargetAndKeepsTheCurrentColour) {
  const float eye[3] = {1.0f, -6.0f, 2.0f}, target[3] = {0.5f, 0.0f, 1.0f};
  for (int i = 0; i < 3; i++) {
    test_view_eye()[i] = eye[i];
    test_view_target()[i] = target[i];
  }
  // Both colours are set before the frame begins: the clear colour because begin_frame clears with
  // it, the drawing colour because the test needs a value other than white to tell the two copies
  // apart.
  render_set_clear_color(0.2f, 0.4f, 0.6f);
  render_set_color(0.1f, 0.3f, 0.5f, 0.5f);
  active_renderer->begin_frame();
  GLfloat gl_colour[4];
  glGetFloatv(GL_CURRENT_COLOR, gl_colour);
  // begin_frame sets GL's colour to opaque white but leaves the current_colour global alone, so
  // after it the two differ until a colour setter runs again.
  EXPECT_EQ(gl_colour[0], 1.0f);
  EXPECT_EQ(gl_colour[3], 1.0f);
  EXPECT_EQ(current_colour[0], 0.1f);
  EXPECT_EQ(current_colour[3], 0.5f);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // The camera target lands in the middle of the window.
  const float *t = test_view_target();
  double out[3];
  render_project_to_screen(out, t[0], t[1], t[2]);
  EXPECT_NEAR(out[0], kWidth / 2.0, 1e-3);
  EXPECT_NEAR(out[1], kHeight / 2.0, 1e-3);

  unsigned char pixel[3];
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // GL counts rows from the bottom, so this is the lower right corner pixel. Nothing has been
  // drawn since the clear, and it is read from the back buffer before end_frame.
  glReadPixels(kWidth - 1, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
  // The clear colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, with one step
  // of slack for rounding.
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
  // The alpha is put back to 0.5 because the three-value setter above has just reset it to 1;
  // otherwise keeping and resetting would look alike.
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
  // With near -1 and far 1 and an identity modelview, the near plane lies at world z = 1 and the
  // far plane at z = -1, which is what the unprojected ray is checked against below.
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
  // The fractional y of 0.75 is cut to 0 before it is flipped, giving row kHeight - 0 - 1.
  // Projection flips without that extra 1, so the two directions differ by one row.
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
  // The 99s in the rotation are markers: if the fourth value of a row leaked into the matrix, it
  // would appear in the comparison below.
  const float pos[3] = {1, 2, 3};
  GLint depth_before, depth_after;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
  render_push_transform(pos, rot);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
  // The call leaves one extra matrix on the stack, so the caller owes a matching glPopMatrix, as
  // at the end of this test.
  EXPECT_EQ(depth_after, depth_before + 1);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // GL stores matrices by column, so the row-major input appears transposed: the first column is
  // rot[0], rot[4], rot[8] = 0, 1, 0, and the position fills elements 12 to 14.
  const GLfloat expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], expected[i]) << i;
  glPopMatrix();
}

// ---- at the game's window size ----

class RenderState720Test : public RenderStateTest {
 protected:
  // Calls GlTest::SetUp directly and skips the parent fixture's version, which would create the
  // renderer and initialise GL before the 1280 by 720 options were in place.
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    set_option(OPTION_WIDTH, 1280);
    set_option(OPTION_HEIGHT, 720);
    ASSERT_TRUE(create_renderer());
    render_init_gl();
  }
  static void matrix(GLenum which, GLdouble m[16]) { glGetDoublev(which, m); }
};

TEST_F(RenderState720Test, InitGlLoadsFiftyDegreesAtTheWindowAspect) {
  GLdouble m[16];
  matrix(GL_PROJECTION_MATRIX, m);
  // The horizontal term is the vertical one divided by the aspect: 2.1445069 * 720 / 1280 =
  // 1.2062851.
  EXPECT_NEAR(m[0], 1.2062851, 1e-6);
  EXPECT_NEAR(m[5], 2.1445069, 1e-6);
  EXPECT_EQ(active_renderer->fov, 50.0f);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 1280);
  EXPECT_EQ(viewport[3], 720);
  GLfloat accum[4], depth;
  glGetFloatv(GL_ACCUM_CLEAR_VALUE, accum);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
  EXPECT_EQ(accum[0], 1.0f);
  EXPECT_EQ(accum[3], 0.0f);
  EXPECT_EQ(depth, 1.0f);
  GLfloat light[4];
  glGetLightfv(GL_LIGHT0, GL_AMBIENT, light);
  EXPECT_EQ(light[0], 0.0f);
  EXPECT_EQ(light[3], 1.0f);
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, light);
  EXPECT_EQ(light[0], 1.0f);
  // GL's own default specular for every light but light 0 is black, so a 1 here shows that the
  // initialisation set it.
  glGetLightfv(GL_LIGHT1, GL_SPECULAR, light);
  EXPECT_EQ(light[2], 1.0f);
}

// Counts the virtual calls init_gl and begin_frame make.
class CountingRender : public RenderBasic {
 public:
  // Records the angle and then forwards to the base, so the projection is still loaded and the
  // rest of the renderer behaves as usual.
  void set_fov(float degrees) override {
    fovs.push_back(degrees);
    RenderBasic::set_fov(degrees);
  }
  void update_light() override {
    lights++;
    RenderBasic::update_light();
  }
  std::vector<float> fovs;
  int lights = 0;
};

TEST_F(RenderState720Test, InitGlAndBeginFrameGoThroughTheVirtualSlots) {
  destroy_renderer();
  // SetUp has already made an ordinary renderer, so it is destroyed first and the factory entry
  // replaced before a new one is created. The cast gives the lambda the return type Render *.
  renderer_factory.make_basic = [] { return static_cast<Render *>(new CountingRender); };
  ASSERT_TRUE(create_renderer());
  // This downcast holds only because the factory entry above makes a CountingRender.
  auto *r = static_cast<CountingRender *>(active_renderer);
  // Starts from an angle other than 50, so the later check can pass only if initialisation really
  // sets the field.
  r->fov = 70.0f;
  render_init_gl();
  // Comparing the whole list checks the number of calls too: one call, with 50.
  EXPECT_EQ(r->fovs, std::vector<float>{50.0f});
  EXPECT_EQ(r->fov, 50.0f);
  r->begin_frame();
  EXPECT_EQ(r->lights, 1);
}

TEST_F(RenderState720Test, BeginFrameSetsTheBaseStateAndLeavesTheCurrentColour) {
  test_view_eye()[0] = 0.0f;
  test_view_eye()[1] = -4.0f;
  test_view_eye()[2] = 1.5f;
  for (int i = 0; i < 3; i++) test_view_target()[i] = i == 2 ? 1.0f : 0.0f;
  render_set_color(0.2f, 0.4f, 0.6f, 0.5f);
  // From here to the frame start the state is set to the opposite of what is expected, so a
  // setting that begin_frame forgot would keep its wrong value and fail below.
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glCullFace(GL_FRONT);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glDepthFunc(GL_ALWAYS);
  active_renderer->begin_frame();
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint value;
  glGetIntegerv(GL_SHADE_MODEL, &value);
  EXPECT_EQ(value, GL_FLAT);
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LESS);
  glGetIntegerv(GL_CULL_FACE_MODE, &value);
  EXPECT_EQ(value, GL_BACK);
  glGetIntegerv(GL_FRONT_FACE, &value);
  EXPECT_EQ(value, GL_CCW);
  glGetIntegerv(GL_MATRIX_MODE, &value);
  EXPECT_EQ(value, GL_MODELVIEW);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  // The arrays are copied into vectors to compare four values at once and print them on failure;
  // the extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(std::vector<float>(current_colour, current_colour + 4),
            (std::vector<float>{0.2f, 0.4f, 0.6f, 0.5f}));
  // The eye looks at the target with z up: the target is the window's centre and
  // a point above it is higher in the window.
  double out[3], above[3];
  // The target (0, 0, 1) projects to the centre, 1280 / 2 = 640 and 720 / 2 = 360. The second
  // point is one unit higher and must give a smaller y.
  render_project_to_screen(out, 0.0f, 0.0f, 1.0f);
  render_project_to_screen(above, 0.0f, 0.0f, 2.0f);
  EXPECT_NEAR(out[0], 640.0, 1e-3);
  EXPECT_NEAR(out[1], 360.0, 1e-3);
  EXPECT_LT(above[1], out[1]) << "y counts from the top";
}

TEST_F(RenderState720Test, MaterialsFollowTheirTable) {
  // Each row holds the results expected for an input of 0.5 per channel. Plain ambient is 0.5 *
  // 2.5 = 1.25 clamped to 1, the alpha variant keeps 1.25, and the shiny one gives 0.25. Diffuse
  // is 0.425 or 0.765 times the input.
  struct MaterialCase {
    const char *name;
    void (*set)(float, float, float, float);
    float ambient, diffuse, shininess;
  };
  // clang-format off
  const std::vector<MaterialCase> cases = {
    {"plain", render_set_material,       1.0f,  0.2125f, 12.8f},
    {"alpha", render_set_material_alpha, 1.25f, 0.2125f, 12.8f},
    {"shiny", render_set_material_shiny, 0.25f, 0.3825f, 25.6f},
  };
  // clang-format on
  for (const MaterialCase &c : cases) {
    SCOPED_TRACE(c.name);
    c.set(0.5f, 0.5f, 0.5f, 0.75f);
    GLfloat v[4], shininess;
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, v);
    EXPECT_NEAR(v[0], c.ambient, 1e-6);
    EXPECT_NEAR(v[2], c.ambient, 1e-6);
    EXPECT_EQ(v[3], 1.0f);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
    EXPECT_NEAR(v[1], c.diffuse, 1e-6);
    // The passed alpha goes to the diffuse colour, from which fixed-function lighting takes the
    // alpha of a lit vertex; ambient and specular stay at 1.
    EXPECT_EQ(v[3], 0.75f);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
    EXPECT_NEAR(v[0], 0.34f, 1e-6);
    EXPECT_EQ(v[3], 1.0f);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_NEAR(shininess, c.shininess, 1e-5);
  }
  // Each channel on its own: the clamp of the plain ambient is per channel.
  render_set_material(0.2f, 0.5f, 0.8f, 1.0f);
  GLfloat v[4];
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, v);
  // The factor is 2.5 again: 0.2 becomes 0.5, while 0.5 and 0.8 become 1.25 and 2.0 and are both
  // cut to 1.
  EXPECT_NEAR(v[0], 0.5f, 1e-6);
  EXPECT_NEAR(v[1], 1.0f, 1e-6);
  EXPECT_NEAR(v[2], 1.0f, 1e-6);
}

TEST_F(RenderState720Test, LightZeroFollowsTheEyeDirection) {
  struct LightCase {
    float eye[3];
    float direction[3];
  };
  // The expected direction is (1, 0.4, 1) plus four times the unit vector of the eye position. For
  // (0, -8, 0) y is 0.4 - 4 = -3.6; for (3, 0, 4) the length is 5, so the unit vector is (0.6, 0,
  // 0.8). A zero eye has no unit vector and adds nothing.
  const std::vector<LightCase> cases = {
      {{0, 0, 0}, {1, 0.4f, 1}},  // no direction: the fixed light
      {{0, -8, 0}, {1, -3.6f, 1}},
      {{3, 0, 4}, {1 + 4 * 0.6f, 0.4f, 1 + 4 * 0.8f}},
  };
  for (const LightCase &c : cases) {
    for (int i = 0; i < 3; i++) test_view_eye()[i] = c.eye[i];
    glMatrixMode(GL_MODELVIEW);
    // GL transforms a light position by the modelview matrix in force when it is set, so the
    // identity is needed to read back the same numbers.
    glLoadIdentity();
    active_renderer->update_light();
    GLfloat p[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, p);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p[i], c.direction[i], 1e-6) << i;
    EXPECT_EQ(p[3], 0.0f) << "a directional light";
  }
  active_renderer->set_fixed_lights();
  GLfloat p[4];
  glGetLightfv(GL_LIGHT0, GL_POSITION, p);
  EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{1, 0.4f, 1, 0}));
  // Light 1 points exactly opposite to light 0.
  glGetLightfv(GL_LIGHT1, GL_POSITION, p);
  EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{-1, -0.4f, -1, 0}));
}

TEST_F(RenderState720Test, ShadowsAreFlattenedAlongTheLight) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Render::push_shadow_matrix();
  GLint depth;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 2);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const float p[4] = {1, 2, 3, 1};
  float q[4];
  for (int row = 0; row < 4; row++) {
    q[row] = 0;
    // Multiplies by hand in GL's column order. The point (1, 2, 3) slides along the light (1, 0.4,
    // 1) until z is 0: x = 1 - 3 = -2 and y = 2 - 3 * 0.4 = 0.8.
    for (int col = 0; col < 4; col++) q[row] += m[col * 4 + row] * p[col];
  }
  EXPECT_NEAR(q[0], -2.0f, 1e-6);
  EXPECT_NEAR(q[1], 0.8f, 1e-6);
  EXPECT_EQ(q[2], 0.0f);
  EXPECT_EQ(q[3], 1.0f);
  glPopMatrix();

  render_set_clear_color(0.5f, 0.25f, 1.0f);
  glEnable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  Render::begin_shadow();
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLfloat colour[4], range[2];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  // The shadow colour is 0.8 times the clear colour in each channel, so 0.5, 0.25 and 1 become
  // 0.4, 0.2 and 0.8, with an alpha of 0.9.
  EXPECT_NEAR(colour[0], 0.4f, 1e-6);
  EXPECT_NEAR(colour[1], 0.2f, 1e-6);
  EXPECT_NEAR(colour[2], 0.8f, 1e-6);
  EXPECT_NEAR(colour[3], 0.9f, 1e-6);
  glGetFloatv(GL_DEPTH_RANGE, range);
  EXPECT_EQ(range[0], 0.0f);
  EXPECT_EQ(range[1], 1.0f) << "GL clamps the far end";
  glDepthRange(0.0, 1.0);
}

TEST_F(RenderState720Test, ColourMaterialAndCapturedView) {
  render_set_color(0.4f, 0.4f, 0.4f, 0.5f);
  glDisable(GL_BLEND);
  // Blending is switched off and given another function first, so that the checks below can pass
  // only if the call sets both.
  glBlendFunc(GL_ONE, GL_ONE);
  Render::apply_color_material();
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint src;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  EXPECT_EQ(src, GL_SRC_ALPHA) << "alpha below 1 sets the blend function";
  GLfloat v[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  // This is the plain material's diffuse factor applied to the current colour, 0.4 * 0.425 = 0.17,
  // and the alpha is the current colour's.
  EXPECT_NEAR(v[0], 0.17f, 1e-6);
  EXPECT_EQ(v[3], 0.5f);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // A rotation and a translation together make a matrix in which a swapped or transposed element
  // would show; the capture must match it exactly.
  glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
  glTranslatef(1.0f, 2.0f, 3.0f);
  glDepthMask(GL_FALSE);
  glEnable(GL_TEXTURE_2D);
  active_renderer->capture_view();
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  for (int i = 0; i < 16; i++) EXPECT_EQ(active_renderer->captured_modelview[i], m[i]) << i;
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLboolean mask;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_TRUE(mask);
}

TEST_F(RenderState720Test, AvatarViewsCountRowsFromTheTopAndRestoreTheWindow) {
  GLint depth_before, depth;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
  active_renderer->begin_avatar_projection();
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  EXPECT_NEAR(m[0], 2.1445069, 1e-6) << "a square view";
  EXPECT_NEAR(m[5], 2.1445069, 1e-6);

  // The view's origin is its lower left corner with y counted from the top: 720 - 200 = 520 is the
  // GL row. The centre is then at x = 10 + 50 = 60 and GL row 520 + 50 = 570, or 150 from the top.
  const float origin[2] = {10, 200}, size[2] = {100, 100}, target[3] = {1, 2, 3};
  render_set_avatar_view(origin, size, target);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{10, 520, 100, 100}));
  // Looking along +y from 3 units in front of the target.
  double out[3];
  render_project_to_screen(out, 1, 2, 3);
  EXPECT_NEAR(out[0], 60.0, 1e-3);
  EXPECT_NEAR(out[1], 720.0 - 570.0, 1e-3);

  const double origin_d[2] = {10.7, 200.2}, size_d[2] = {64.9, 32.1}, target_d[3] = {0, 0, 0};
  // The double version truncates after the flip: 720 - 200.2 = 519.8 becomes 519, where truncating
  // 200.2 first would give 520. The sizes 64.9 and 32.1 become 64 and 32.
  render_set_avatar_view_d(origin_d, size_d, target_d);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{10, 519, 64, 32}));

  const float eye[3] = {5, 0, 0}, at[3] = {0, 0, 0};
  render_set_avatar_view_look_at(origin, size, eye, at);
  render_project_to_screen(out, 0, 0, 0);
  EXPECT_NEAR(out[0], 60.0, 1e-3);
  render_project_to_screen(out, 0, 1, 0);
  EXPECT_GT(out[0], 60.0) << "seen from +x with z up, +y lies to the right";

  // Ending the avatar views must undo the viewport, the projection and the matrix stack together;
  // three views were set in between, yet the depth has to return to its starting value.
  render_end_avatar_projection();
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, 1280, 720}));
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  EXPECT_NEAR(m[0], 1.2062851, 1e-6) << "the main perspective again";
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, depth_before);
  GLint mode;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(RenderState720Test, PickingAtTheBottomRow) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1280, 0, 720, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  double out[3];
  render_project_to_screen(out, 100, 0, 0);
  EXPECT_NEAR(out[1], 720.0, 1e-3);
  double near_point[3], far_point[3];
  render_unproject_ray(near_point, far_point, 100, 0);
  EXPECT_NEAR(near_point[1], 719.0, 1e-3);
  render_unproject_ray(near_point, far_point, 100, 719.9f);
  // 719.9 is cut to 719, and 720 - 719 - 1 gives row 0, so a y inside the last pixel still hits
  // the bottom row.
  EXPECT_NEAR(near_point[1], 0.0, 1e-3) << "y is truncated toward zero";
}

TEST_F(RenderState720Test, WireCubeAtABodyTransformUnlitInTheCurrentColour) {
  render_set_color(1.0f, 0.0f, 0.0f, 1.0f);
  // The pixel positions below are computed for a kWidth by kHeight view, so the 1280 by 720
  // viewport from SetUp is replaced.
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The height spans 8 units and the width is scaled by the aspect, so a unit has kHeight / 8
  // pixels both ways.
  glOrtho(-4.0 * kWidth / kHeight, 4.0 * kWidth / kHeight, -4, 4, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  // Seen from +z: the cube's outline is a rectangle 2 x 3 wide centred at (1, 0).
  const float pos[3] = {1, 0, 0}, scale[3] = {1, 1.5f, 1};
  const float rot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  active_renderer->draw_list_scaled(pos, scale, rot);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  glFinish();
  const double pixels_per_unit = kHeight / 8.0;
  // The brightest red within a pixel of a point: a one-pixel line may fall on
  // either side of a pixel boundary.
  auto red = [&](double x, double y) {
    unsigned char px[9 * 4];
    // Reads a 3 by 3 block starting one pixel left of and below the point, so the point's own
    // pixel is in the middle.
    glReadPixels(static_cast<int>(kWidth / 2.0 + x * pixels_per_unit) - 1,
                 static_cast<int>(kHeight / 2.0 + y * pixels_per_unit) - 1, 3, 3, GL_RGBA,
                 GL_UNSIGNED_BYTE, px);
    int most = 0;
    for (int i = 0; i < 9; i++) most = std::max(most, static_cast<int>(px[i * 4]));
    return most;
  };
  EXPECT_EQ(red(1.0, 1.5), 255) << "top edge";
  EXPECT_EQ(red(1.0, -1.5), 255) << "bottom edge";
  EXPECT_EQ(red(0.0, 0.0), 255) << "left edge";
  // The centre of the rectangle stays black, which tells a wire outline from filled faces.
  EXPECT_EQ(red(1.0, 0.0), 0) << "hollow";
  GLint depth;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  // A depth of 1 is the bottom of the stack, so the draw popped whatever it pushed.
  EXPECT_EQ(depth, 1);
}

}  // namespace
