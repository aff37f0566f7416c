// RenderShader's start-up and frame in a real window (Xvfb, Mesa llvmpipe): the
// graphics stat line through the renderer chain, the fall-backs to RenderBasic,
// the render targets and their fall-backs, the scene frame's passes and the state
// they leave, the main lit pass (pixels read back), the stencil references, depth
// of field and the renderer's lifetime over many starts and frames.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/shader/fake_driver.h"
#include "render/shader/shader_test_env.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "render/window_state.h"
#include "render/shader/uniforms.h"
#include "sim/number_lists.h"
#include "support/hook_tables.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_shader_frame {

namespace {

const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const float kZero3[3] = {0, 0, 0};

// Read as binary so that the comparison is byte for byte, line ends included. A file that cannot
// be opened reads as an empty string.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A driver of the test's strings that offers everything the renderer asks for.
FakeDriver capable_driver(const char *renderer) {
  // The tests start from this driver and take away what they want refused, for instance by setting
  // glsl_ to null.
  FakeDriver d;
  d.renderer_ = renderer;
  d.extensions_ = kAllShaderExtensions;
  return d;
}

// What the renderer asked of the window (render/window_state) and the scene in a
// test.
struct HookLog {
  int video_mode_calls = 0;
  int video_mode[2] = {};
  int blood_drop_calls = 0;
};
// File-wide because the hooks that write to it carry no state of their own. SetUp clears it before
// each test.
HookLog hook_log;

void record_video_mode(int w, int h) {
  hook_log.video_mode_calls++;
  hook_log.video_mode[0] = w;
  hook_log.video_mode[1] = h;
}

// A faked driver for the next renderer the chain makes.
FakeDriver *chain_driver = nullptr;
// Stands in for the factory's make_shader. The driver has to be set between construction and init,
// which the chain calls itself; without a chain_driver the renderer keeps the driver it was built
// with.
Render *make_shader_with_fake_driver() {
  auto *r = new RenderShader;
  if (chain_driver) r->driver = chain_driver;
  return r;
}

class ShaderFrameTest : public ShaderGlTest {
 protected:
  void SetUp() override {
    ShaderGlTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before going on without a window.
    if (HasFatalFailure()) return;
    hook_log = HookLog{};
    reset_screen_textures();
    chain_driver = nullptr;
    // The scene's passes are put away and emptied, so a frame calls only those a test installs.
    // TearDown puts them back.
    kept_.keep_and_clear(scene_passes);
    video_mode_request_observer = record_video_mode;
    set_option(OPTION_REFLECTION, 0);
  }
  void TearDown() override {
    // The observer is taken off and a mode change still pending is dropped, so that neither
    // reaches the next test. The base class is torn down last, as it was set up first.
    video_mode_request_observer = nullptr;
    clear_pending_video_mode();
    kept_.restore();
    ShaderGlTest::TearDown();
  }

  // The window's screen-copy size as a window of the test's size leaves it.
  static void reset_screen_textures() {
    // A renderer that asked for power-of-two copies leaves this global flag set, so it is cleared
    // before the window size is recorded.
    screen_textures_pow2 = 0;
    record_screen_texture_window_size(kWidth, kHeight);
  }

  static void set_world(float *colour, float r, float g, float b) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = 1.0f;
  }
  // One row of the window, RGBA.
  static std::vector<unsigned char> row(int y) {
    std::vector<unsigned char> p(static_cast<size_t>(kWidth) * 4);
    glReadPixels(0, y, kWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  static std::vector<unsigned char> window_pixels() {
    std::vector<unsigned char> p(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  // Asks GL for the size of level 0 instead of trusting what the renderer noted, and leaves no
  // texture bound on the active unit.
  static std::array<int, 2> texture_size(unsigned texture) {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    return {w, h};
  }
  static std::vector<std::array<int, 2>> target_sizes(const RenderShader *r) {
    std::vector<std::array<int, 2>> sizes;
    for (int i = 0; i < r->render_target_count; i++)
      sizes.push_back(texture_size(r->render_targets[i].texture));
    return sizes;
  }

  // One frame of a sphere of radius 1 at the window's centre.
  void sphere_frame(RenderShader *r) {
    clear_white();
    r->begin_scene();
    const float pos[3] = {0, 0, 1};
    r->draw_sphere(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 1.0f, nullptr, nullptr, 0);
    r->end_scene();
  }

  HookTables kept_;
};

// ---- the stat line ----

TEST_F(ShaderFrameTest, TheStatLineIsStoredOnceThroughTheChain) {
  set_option(OPTION_REFLECTION, 0);
  set_option(OPTION_FLUID, 1);
  set_option(OPTION_SOFTSHADOW, 0);
  const std::string driver = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  // REF0, FLD1 and SFT0 follow the three options set above; the fluid alone is on, so a mixed-up
  // order would show.
  const std::string line =
      "STAT_GRF 0;KM4.7," + driver + ",LINUX,REF0,FLD1,SFT0,NORAYTRACER,SUCCESS\n";
  register_shader_renderers();
  ASSERT_TRUE(create_renderer());
  // The chain can end in RenderBasic and still report success, so the type is checked as well.
  ASSERT_NE(dynamic_cast<RenderShader *>(active_renderer), nullptr);
  EXPECT_EQ(read_file("data/stats.dat"), line);
  destroy_renderer();
  ASSERT_TRUE(create_renderer());
  EXPECT_EQ(read_file("data/stats.dat"), line) << "a second start adds nothing";

  // Lines already there stay, in their order, and the line goes after them once.
  destroy_renderer();
  // A file that holds other lines but not this one. Two starts follow, so the end of the file
  // shows both the adding and the skipping.
  dir_.write_file("data/stats.dat", "STAT_GRF 0;KM4.7,kelm card\nSTAT_GRF 0;KM4.7,ziz card\n");
  ASSERT_TRUE(create_renderer());
  destroy_renderer();
  ASSERT_TRUE(create_renderer());
  EXPECT_EQ(read_file("data/stats.dat"),
            "STAT_GRF 0;KM4.7,kelm card\nSTAT_GRF 0;KM4.7,ziz card\n" + line);
}

TEST_F(ShaderFrameTest, AStartThatCannotWriteItsLineGoesOn) {
  // data/stats.dat as a folder: one line on stderr, the renderer starts.
  std::remove("data/stats.dat");
  // A folder of that name cannot be opened as a file for writing, which makes the store fail
  // without touching permissions.
  ASSERT_TRUE(std::filesystem::create_directories("data/stats.dat"));
  register_shader_renderers();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(create_renderer());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(dynamic_cast<RenderShader *>(active_renderer), nullptr);
  EXPECT_NE(err.find("data/stats.dat"), std::string::npos) << err;
}

TEST_F(ShaderFrameTest, EveryRefusalFallsBackToTheFixedFunctionRendererAndDraws) {
  struct Case {
    const char *what;
    const char *glsl;
    const char *extensions;
    bool gl20;
    ProgramBodyHook hook;
    const char *line_tail;
    const char *message;  // in stderr; "" for none of the refusal messages
  };
  const char *all = kAllShaderExtensions;
  // Each case takes away one thing the start asks for, and the tail of the stat line records how
  // far it came before giving up. A null and an empty GLSL string are refused alike, and a null
  // extension string counts as one without extensions.
  const Case cases[] = {
      {"no GLSL", nullptr, all, true, nullptr, ",NOGLSL,NOSHADER\n", ""},
      {"empty GLSL", "", all, true, nullptr, ",NOGLSL,NOSHADER\n", ""},
      {"neither GL 2.0 nor an ARB shader extension", "1.20", "GL_EXT_framebuffer_object", false,
       nullptr, ",NOOGL20,NORAYTRACER,NOGLARB,NOGLARBFS,NOGLARBVS,NOSHADER\n",
       "No shader extension found. Abort"},
      {"no framebuffer objects", "1.20",
       "GL_ARB_shader_objects GL_ARB_fragment_shader GL_ARB_vertex_shader", true, nullptr,
       ",NORAYTRACER,NOSHADER\n", "GL_EXT_framebuffer_object not supported. Abort.\n"},
      {"a null extension string", "1.20", nullptr, true, nullptr,
       ",NORAYTRACER,NOGLARB,NOGLARBFS,NOGLARBVS,NOSHADER\n",
       "GL_EXT_framebuffer_object not supported. Abort.\n"},
      {"a basic program that does not compile", "1.20", all, true,
       [](int row, const char *) -> const char * { return row == 0 ? "void main() { x }" : nullptr; },
       ",NORAYTRACER,FAIL\n", ""},
  };
  // Static, as the renderer made by the chain holds a pointer to it and must not outlive it.
  static FakeDriver fake;
  set_option(OPTION_REFLECTION, 0);
  set_option(OPTION_FLUID, 0);
  set_option(OPTION_SOFTSHADOW, 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    destroy_renderer();
    // A refusal sets this option to 0. Without setting it again the next case would go straight to
    // the fixed-function renderer and never reach its refusal.
    set_option(OPTION_SHADERS, 1);
    // The file is removed so that it holds only the line of this case.
    std::remove("data/stats.dat");
    register_shader_renderers();
    // This comes after register_shader_renderers, which fills the factory and would otherwise
    // overwrite it.
    renderer_factory.make_shader = make_shader_with_fake_driver;
    fake.glsl_ = c.glsl;
    fake.extensions_ = c.extensions;
    fake.gl20_ = c.gl20;
    chain_driver = &fake;
    program_body_hook = c.hook;
    testing::internal::CaptureStderr();
    create_renderer();
    const std::string err = testing::internal::GetCapturedStderr();
    // Cleared as soon as the start is over, or the broken program body would reach the later
    // starts as well.
    program_body_hook = nullptr;
    ASSERT_NE(dynamic_cast<RenderBasic *>(active_renderer), nullptr);
    EXPECT_EQ(option_value(OPTION_SHADERS), 0);
    const std::string stored = read_file("data/stats.dat");
    EXPECT_EQ(stored, "STAT_GRF 0;KM4.7,kelm soft rasteriser,LINUX,REF0,FLD0,SFT0" +
                          std::string(c.line_tail));
    if (*c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    } else {
      EXPECT_EQ(err.find("Abort"), std::string::npos) << err;
    }
    // The fixed-function renderer draws the fighter's shapes.
    clear_white();
    set_colour(0, 0, 0, 1);
    active_renderer->begin_scene();
    const float pos[3] = {0, 0, 1};
    active_renderer->draw_sphere(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 1.0f, nullptr,
                                 nullptr, 0);
    active_renderer->end_scene();
    // A black sphere on a white window: a dark centre shows that something was drawn.
    EXPECT_LT(pixel(kWidth / 2, kHeight / 2)[0], 128);
  }
}

// ---- render targets ----

TEST_F(ShaderFrameTest, TargetsTakeTheirSizesFromTheWindow) {
  RenderShader *r = start();
  using Sizes = std::vector<std::array<int, 2>>;
  // The ground target is a quarter of the window a side, 320 / 4 by 240 / 4, and the stain atlas
  // has a fixed 4096.
  EXPECT_EQ(target_sizes(r), (Sizes{{80, 60}, {4096, 4096}}));
  EXPECT_EQ(r->stain_atlas(), &r->render_targets[1]);
  EXPECT_EQ(r->bound_target, TARGET_WINDOW);

  // The targets made again by the options (as a new start makes them).
  set_option(OPTION_DEPTHOFFIELD, 1);
  // The old targets are deleted first, since create_targets fills the list from its start: ground,
  // atlas, then the depth of field pair at the full window size.
  r->delete_render_targets();
  EXPECT_EQ(r->create_targets(), 0);
  EXPECT_EQ(target_sizes(r), (Sizes{{80, 60}, {4096, 4096}, {320, 240}, {320, 240}}));

  // Integer division.
  set_option(OPTION_DEPTHOFFIELD, 0);
  // 322 / 4 = 80.5 and 243 / 4 = 60.75 both round down, so the ground target stays 80 x 60. Only
  // the options change here, not the real window.
  set_option(OPTION_WIDTH, 322);
  set_option(OPTION_HEIGHT, 243);
  r->delete_render_targets();
  EXPECT_EQ(r->create_targets(), 0);
  EXPECT_EQ(target_sizes(r), (Sizes{{80, 60}, {4096, 4096}}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderFrameTest, AFailingDepthOfFieldPairSwitchesOnlyItOff) {
  set_option(OPTION_DEPTHOFFIELD, 1);
  set_option(OPTION_ANAGLYPHIC, 1);
  // Built by hand instead of through start(), because failing_target has to be set before init
  // makes the targets.
  owned_.reset(new RenderShader);
  // Target 2 is the first of the depth of field pair; the ground target and the atlas, 0 and 1,
  // are made before it and stay.
  owned_->failing_target = 2;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(owned_->init());
  const std::string err = testing::internal::GetCapturedStderr();
  active_renderer = owned_.get();
  // The message must come once for the failing pair, not once for each of its two targets.
  size_t messages = 0;
  for (size_t at = err.find("Insufficient Video Memory. Abort.\n"); at != std::string::npos;
       at = err.find("Insufficient", at + 1))
    messages++;
  EXPECT_EQ(messages, 1u) << err;
  EXPECT_EQ(option_value(OPTION_DEPTHOFFIELD), 0);
  EXPECT_EQ(option_value(OPTION_ANAGLYPHIC), 1);
  EXPECT_EQ(option_value(OPTION_SHADERS), 1);
  // The anaglyph option stays on although no target for it is made after the failure.
  EXPECT_EQ(owned_->render_target_count, 2) << "no anaglyph target in that call";
  // Shaders stay on, so there is no need for a mode change that would make the renderers again.
  EXPECT_EQ(hook_log.video_mode_calls, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderFrameTest, AFailingAtlasSwitchesShadersOffAndFramesRunUntilTheModeChange) {
  struct Case {
    const char *what;
    int failing;
    int width, height;
  };
  // The third case injects no error (-1): a width of 3 gives 3 / 4 = 0, a ground target without a
  // size.
  const Case cases[] = {
      {"an error on the atlas", 1, kWidth, kHeight},
      {"an error on the ground target", 0, kWidth, kHeight},
      {"a window under 4 pixels a side", -1, 3, kHeight},
  };
  register_shader_renderers();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    destroy_renderer();
    hook_log = HookLog{};
    reset_screen_textures();
    set_option(OPTION_SHADERS, 1);
    set_option(OPTION_WIDTH, c.width);
    set_option(OPTION_HEIGHT, c.height);
    // Static so that the lambda can read it without a capture; the value is set again for each
    // case.
    static int failing;
    failing = c.failing;
    renderer_factory.make_shader = []() -> Render * {
      auto *r = new RenderShader;
      r->failing_target = failing;
      return r;
    };
    testing::internal::CaptureStderr();
    ASSERT_TRUE(create_renderer());
    const std::string err = testing::internal::GetCapturedStderr();
    auto *r = dynamic_cast<RenderShader *>(active_renderer);
    ASSERT_NE(r, nullptr) << "init still succeeds";
    EXPECT_NE(err.find("Insufficient Video Memory. Abort.\n"), std::string::npos) << err;
    EXPECT_EQ(option_value(OPTION_SHADERS), 0);
    // One request for the size already set: the mode change is wanted only to make the renderers
    // again.
    EXPECT_EQ(hook_log.video_mode_calls, 1);
    EXPECT_EQ(hook_log.video_mode[0], c.width);
    EXPECT_EQ(hook_log.video_mode[1], c.height);
    EXPECT_EQ(r->render_target_count, 0);
    EXPECT_EQ(r->stain_atlas(), nullptr);
    // Frames run clean without targets: stains and depth of field skip them.
    set_option(OPTION_WIDTH, kWidth);
    set_option(OPTION_HEIGHT, kHeight);
    set_option(OPTION_BLOODSTAINS, 1);
    set_option(OPTION_DEPTHOFFIELD, 1);
    const StainVertex stamp = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const int frames = c.failing == 1 ? 100 : 5;
    for (int frame = 0; frame < frames; frame++) {
      // Three vertices, one triangle, wait in each frame, so the stain pass has work to do and has
      // to cope with the missing atlas.
      r->stains.pending.assign(3, stamp);
      sphere_frame(r);
      // Checked after each frame, as GL keeps an error until it is read and a later check could
      // not tell which frame raised it.
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << frame;
    }
    r->clear_stains();
    set_option(OPTION_DEPTHOFFIELD, 0);
    // The mode change makes the renderers again: shaders are off now.
    destroy_renderer();
    // Destroying and creating through the chain stands for the mode change requested above.
    ASSERT_TRUE(create_renderer());
    EXPECT_NE(dynamic_cast<RenderBasic *>(active_renderer), nullptr);
  }
}

TEST_F(ShaderFrameTest, AVendorWordInTheRendererStringAsksForPowerOfTwoScreenCopies) {
  struct Case {
    const char *renderer;
    bool pow2;
  };
  // The match ignores case and may lie anywhere in the string: "Automation" holds "ati". A null
  // string matches nothing.
  const Case cases[] = {{"Kelm Radeon 9", true},
                        {"KelmATI Rage", true},
                        {"divir pixel mill", false},
                        {"Kelm Automation", true},  // "ati" anywhere counts
                        {nullptr, false}};
  // The string is read first: a driver without GLSL, refused right after, shows it.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.renderer ? c.renderer : "(null)");
    // The flag is global and init has set it in an earlier case, so without the reset a false case
    // could read a true left behind.
    reset_screen_textures();
    FakeDriver fake = capable_driver(c.renderer);
    fake.glsl_ = nullptr;
    auto r = std::make_unique<RenderShader>();  // a large object: on the heap
    r->driver = &fake;
    EXPECT_FALSE(r->init());
    EXPECT_EQ(r->power_of_two_textures, c.pow2);
    // The request reaches the window's state even though this init fails afterwards.
    EXPECT_EQ(screen_textures_pow2, c.pow2 ? 1 : 0);
    // A refused start may leave shaders off, so the option is set again for the next one.
    set_option(OPTION_SHADERS, 1);
  }
  // The copies of depth of field follow the screen-texture size.
  set_option(OPTION_DEPTHOFFIELD, 1);
  FakeDriver radeon = capable_driver("kelm radeon");
  RenderShader *r = start(&radeon);
  sphere_frame(r);
  // Each side grows to the next power of two: 320 becomes 512 and 240 becomes 256.
  EXPECT_EQ(texture_size(r->dof_color_texture), (std::array<int, 2>{512, 256}));
  EXPECT_EQ(texture_size(r->dof_depth_texture), (std::array<int, 2>{512, 256}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderFrameTest, RendererStringIsReadUpTo511Characters) {
  // The string is a variable of its own because the driver is given a pointer into it, which must
  // stay valid until init has read it.
  const std::string name = std::string(600, 'K');
  FakeDriver fake = capable_driver(name.c_str());
  fake.glsl_ = nullptr;
  auto r = std::make_unique<RenderShader>();
  r->driver = &fake;
  EXPECT_FALSE(r->init());
  // 600 characters are cut to 511, and the kept name is in lower case.
  EXPECT_EQ(std::string(r->renderer_name), std::string(511, 'k'));
}

// ---- the frame ----

TEST_F(ShaderFrameTest, TheFrameLeavesItsStateAndEmptyQueuesDrawNothing) {
  RenderShader *r = start();
  set_world(world_shader.floor_color, 1, 1, 1);
  clear_white();
  const std::vector<unsigned char> before = window_pixels();
  r->begin_scene();
  r->end_scene();
  // The ground pass shades and fogs the floor a little, never more than a few levels.
  const std::vector<unsigned char> after = window_pixels();
  ASSERT_EQ(after.size(), before.size());
  int most = 0;
  // The bytes are widened to int before the subtraction, so a darker pixel gives a negative
  // difference and not a wrapped one.
  for (size_t i = 0; i < after.size(); i++) most = std::max(most, std::abs(after[i] - before[i]));
  EXPECT_LE(most, 8) << "a white floor on white: nothing shows";
  GLboolean depth_writes = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
  EXPECT_EQ(depth_writes, GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  glGetIntegerv(GL_BLEND_DST_RGB, &dst);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  float tm[16];
  // The texture matrix belongs to the active unit, so unit 0 is selected before it is read.
  glActiveTexture(GL_TEXTURE0);
  glGetFloatv(GL_TEXTURE_MATRIX, tm);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(tm, identity, sizeof tm), 0);
  // Starting from -1 makes sure that the 0 below was written by GL.
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderFrameTest, TheEyeIsReadFromTheModelViewMatrix) {
  RenderShader *r = start();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The rotation comes before the translation, so the matrix's last column is the rotated offset.
  // Negating it alone would give about -0.13 for x; only undoing the rotation as well leads back
  // to the eye at (1, 2, 3).
  glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
  glTranslatef(-1.0f, -2.0f, -3.0f);
  r->begin_scene();
  r->end_scene();
  EXPECT_NEAR(r->eye_position[0], 1.0f, 1e-5f);
  EXPECT_NEAR(r->eye_position[1], 2.0f, 1e-5f);
  EXPECT_NEAR(r->eye_position[2], 3.0f, 1e-5f);
}

TEST_F(ShaderFrameTest, TheMirroredBackdropShowsOnlyWithoutTheSky) {
  RenderShader *r = start();
  set_option(OPTION_REFLECTION, 1);
  set_world(world_shader.mirror_color, 0.5f, 0.25f, 1.0f);
  set_world(world_shader.background_color, 1.0f, 1.0f, 0.5f);
  clear_white();
  r->begin_scene();
  // Read between begin_scene and end_scene, while the backdrop is not yet covered by the floor.
  // Its colour is the mirror colour times the background: 0.5 x 1, 0.25 x 1 and 1 x 0.5, so 128,
  // 64 and 128.
  const auto backdrop = pixel(kWidth / 2, kHeight / 2);
  EXPECT_NEAR(backdrop[0], 128, 2);
  EXPECT_NEAR(backdrop[1], 64, 2);
  EXPECT_NEAR(backdrop[2], 128, 2);
  r->end_scene();
  // With the sky on, the mirrored dome is drawn in its place: no flat backdrop.
  world_shader.sky_on = 1;
  clear_white();
  r->begin_scene();
  // The view and colours are the same as before, so only the sky can make the pixel differ.
  EXPECT_NE(pixel(kWidth / 2, kHeight / 2), backdrop);
  r->end_scene();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderFrameTest, BloodSpheresAreDrawnOnlyWithoutTheFluid) {
  RenderShader *r = start();
  scene_passes.blood_drops = [] { hook_log.blood_drop_calls++; };
  struct Case {
    int blood, fluid, calls;
  };
  // Only blood on with the fluid off calls the pass, and then once a frame, not once more for a
  // mirror image.
  const Case cases[] = {{1, 1, 0}, {1, 0, 1}, {0, 0, 0}, {0, 1, 0}};
  for (const Case &c : cases) {
    set_option(OPTION_BLOOD, c.blood);
    set_option(OPTION_FLUID, c.fluid);
    hook_log.blood_drop_calls = 0;
    r->begin_scene();
    r->end_scene();
    EXPECT_EQ(hook_log.blood_drop_calls, c.calls) << c.blood << " " << c.fluid;
  }
}

TEST_F(ShaderFrameTest, HairAndModelsGoToTheirPassesByTheOptions) {
  RenderShader *r = start();
  static std::vector<std::array<int, 2>> calls;
  // The vector is static because the lambda captures nothing, so it has to be emptied for a
  // repeated run of the test.
  calls.clear();
  scene_passes.players_hair_and_models = [](int models, int hair) {
    calls.push_back({models, hair});
  };
  // Each frame calls the pass twice, the models in the first call only. The hair flag is set in
  // exactly one of the two, so the hair is never drawn twice or left out.
  set_option(OPTION_REFLECTION, 1);
  set_option(OPTION_HAIRQUALITY, 1);
  r->begin_scene();
  r->end_scene();
  set_option(OPTION_HAIRQUALITY, 0);
  r->begin_scene();
  r->end_scene();
  using Calls = std::vector<std::array<int, 2>>;
  // The shader hair is queued with the models; else the fixed-function hair later.
  EXPECT_EQ(calls, (Calls{{1, 1}, {0, 0}, {1, 0}, {0, 1}}));
}

TEST_F(ShaderFrameTest, PatchOriginsStepAcrossTheAtlas) {
  RenderShader *r = start();
  EXPECT_EQ(init_stderr_.find("init_floor_patches bug"), std::string::npos);
  struct Case {
    int patch;
    float u, v;
  };
  // Patches run along u first, 128 to a row: patch 129 is column 1 of row 1, and 16383 = 127 x 128
  // + 127 is the last. Multiples of 1/128 are exact in a float, which allows the exact comparison
  // below.
  const Case cases[] = {{0, 0, 0},          {1, 1.0f / 128, 0},        {127, 127.0f / 128, 0},
                        {128, 0, 1.0f / 128}, {129, 1.0f / 128, 1.0f / 128},
                        {255, 127.0f / 128, 1.0f / 128}, {16383, 127.0f / 128, 127.0f / 128}};
  for (const Case &c : cases) {
    EXPECT_EQ(r->stains.patch_uvs[c.patch].u, c.u) << c.patch;
    EXPECT_EQ(r->stains.patch_uvs[c.patch].v, c.v) << c.patch;
  }
}

// ---- the main lit pass ----

TEST_F(ShaderFrameTest, TheLitPassShadesByTheAmbientLightAndColour) {
  RenderShader *r = start();
  set_colour(1, 1, 1, 1);
  const float along_x[3] = {1, 0, 0};
  // The direction points towards the light, so the side of the sphere at larger x is the lit one.
  std::memcpy(world_shader.ambient_light_dir, along_x, sizeof along_x);
  sphere_frame(r);
  // 60 pixels from the centre is still inside the sphere's 80, on a part that faces well to the
  // side. The margin of 40 levels keeps rounding from passing as shading.
  const int lit = pixel(kWidth / 2 + 60, kHeight / 2)[0];
  const int dark = pixel(kWidth / 2 - 60, kHeight / 2)[0];
  EXPECT_GT(lit, dark + 40) << lit << " " << dark;

  // The ambient colour tints the record: red light leaves no green or blue.
  set_world(world_shader.ambient_color, 1, 0, 0);
  set_world(world_shader.floor_color, 1, 1, 1);
  sphere_frame(r);
  const auto red = pixel(kWidth / 2 + 60, kHeight / 2);
  EXPECT_GT(red[0], 60);
  // Exactly 0, not just little: the ambient colour multiplies the record's, so nothing may be
  // added to green or blue afterwards.
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[2], 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderFrameTest, AHalfTransparentBoxMixesWithTheFloor) {
  RenderShader *r = start();
  set_world(world_shader.floor_color, 0, 0, 1);
  clear_white();
  r->begin_scene();
  set_colour(1, 0, 0, 0.5f);
  // A box of side 1 centred at 0.5 stands on the floor, with the floor behind it as seen from
  // above.
  const float pos[3] = {0, 0, 0.5f};
  const float sides[3] = {1, 1, 1};
  r->draw_box(pos, kZero3, kZero3, kIdentity, sides, DRAW_TYPE_PLAIN, nullptr, nullptr, 0);
  // Looked at before end_scene, which draws the queues. The alpha of 0.5 has to put the box into
  // the transparent queue, drawn over the floor.
  ASSERT_EQ(r->queues.transparent.count, 1);
  r->end_scene();
  const auto mixed = pixel(kWidth / 2, kHeight / 2);
  EXPECT_GT(mixed[0], 60);
  EXPECT_GT(mixed[2], 60);
  // The floor beside it, the far corner a little fogged.
  const auto beside = pixel(4, 4);
  EXPECT_LE(beside[0], 24);
  EXPECT_LE(beside[1], 24);
  EXPECT_GE(beside[2], 230);
}

TEST_F(ShaderFrameTest, WireframeModeOutlinesTheRecordsButNotTheFloor) {
  RenderShader *r = start();
  set_world(world_shader.floor_color, 1, 1, 1);
  set_colour(0, 0, 0, 1);
  auto dark_pixels = [] {
    int n = 0;
    const std::vector<unsigned char> p = window_pixels();
    // Steps over whole RGBA pixels and looks at red alone, enough for black on white.
    for (size_t i = 0; i < p.size(); i += 4) n += p[i] < 128;
    return n;
  };
  sphere_frame(r);
  const int filled = dark_pixels();
  const auto floor = pixel(4, 4);
  render_view.wireframe = true;
  sphere_frame(r);
  const int outlined = dark_pixels();
  // The setting is global and is put back before the checks, so that it does not leak into the
  // reads below or into another test.
  render_view.wireframe = false;
  // A disc of radius 80 has about 20100 pixels, so 10000 leaves room for the shading at its rim.
  EXPECT_GT(filled, 10000);
  EXPECT_LT(outlined, filled / 2);
  EXPECT_GT(outlined, 0);
  EXPECT_EQ(pixel(4, 4), floor);
  // GL answers with two values here, for front and back faces, so a single int would be overrun.
  GLint modes[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);
}

TEST_F(ShaderFrameTest, StencilReferencesRunOnAcrossBothQueues) {
  RenderShader *r = start();
  clear_white();
  r->begin_scene();
  set_colour(0, 0, 0, 1);
  // 257 small spheres on a grid of 0.2: 256 in the body queue, one environment.
  auto at = [](int i, float pos[3]) {
    pos[0] = -1.9f + 0.2f * static_cast<float>(i % 20);
    pos[1] = -1.4f + 0.2f * static_cast<float>(i / 20);
    pos[2] = 1.0f;
  };
  for (int i = 0; i < 257; i++) {
    float pos[3];
    at(i, pos);
    if (i < 256)
      r->draw_sphere(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 0.05f, nullptr, nullptr, 0);
    else
      r->draw_env_sphere(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 0.05f, nullptr,
                         nullptr, false, 0);
  }
  // The ray-trace variant's way: the test on, the reference replaces.
  glEnable(GL_STENCIL_TEST);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  r->draw_queues();
  EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_FALSE) << "the pass leaves the test off";
  // The references go on from the body queue into the environment queue and wrap at 8 bits: record
  // 255 leaves 255 and record 256 leaves 0. Records 1 and 255 carry the proof that values are
  // written, since 0 is also what the clear leaves.
  for (int i : {0, 1, 255, 256}) {
    float pos[3];
    at(i, pos);
    // From world to pixel at 80 a unit with the window's corner at (-2, -1.5). A radius of 0.05 is
    // 4 pixels, so a rounded centre still lies on its sphere.
    const int x = static_cast<int>((pos[0] + 2.0f) * 80.0f);
    const int y = static_cast<int>((pos[1] + 1.5f) * 80.0f);
    // Neither the cleared value nor a value expected here, so a read that fails does not pass.
    unsigned char s = 0xAA;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
    EXPECT_EQ(s, i % 256) << i;
  }
  r->end_scene();
  // The test is already off; putting the operations back to GL's defaults keeps GL_REPLACE from
  // the next pass that switches it on.
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

TEST_F(ShaderFrameTest, OccludersReachTheProgramAsUniforms) {
  RenderShader *r = start();
  const unsigned program = linked_program_named("sh_diff_ao12");
  ASSERT_NE(program, 0u);
  r->begin_scene();
  const float near_pos[3] = {1, 0, 0};
  const float far_pos[3] = {4, 0, 0};
  // The far sphere is drawn first on purpose: the uniforms must be ordered by distance, not by the
  // order of drawing.
  r->draw_sphere(far_pos, kZero3, kZero3, kIdentity, DRAW_TYPE_CASTER, 0.5f, nullptr, nullptr, 0);
  r->draw_sphere(near_pos, kZero3, kZero3, kIdentity, DRAW_TYPE_CASTER, 0.5f, nullptr, nullptr,
                 0);
  // The zeroed record stands at the origin, 1 from the near sphere and 4 from the far one.
  DrawRecord record{};
  // Uniforms are set on the program in use, so it has to be bound before set_occluder_uniforms.
  glUseProgram(program);
  r->set_occluder_uniforms(record, program);
  auto read = [&](const char *name) {
    std::array<float, 4> v{};
    glGetUniformfv(program, glGetUniformLocation(program, name), v.data());
    return v;
  };
  // Each occluder is a centre and a radius. The slots from occa to occl are twelve; those without
  // an occluder are set to zero, so nothing stays from an earlier record.
  EXPECT_EQ(read("occa"), (std::array<float, 4>{1, 0, 0, 0.5f}));
  EXPECT_EQ(read("occb"), (std::array<float, 4>{4, 0, 0, 0.5f}));
  EXPECT_EQ(read("occc"), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(read("occl"), (std::array<float, 4>{0, 0, 0, 0}));
  glUseProgram(0);
  r->end_scene();
}

TEST_F(ShaderFrameTest, ReplayChangesNoBlendDepthOrStencilState) {
  RenderShader *r = start();
  r->begin_scene();
  set_colour(1, 1, 1, 1);
  const float pos[3] = {0, 0, 1};
  r->draw_sphere(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 1.0f, nullptr, nullptr, 0);
  // Each state is given a value that differs from what a frame leaves behind, so a replay that set
  // its own would be noticed.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, 7, 0x0F);
  glStencilOp(GL_KEEP, GL_INCR, GL_DECR);
  r->replay_queues(program_roles.simple, program_roles.simple_textured, REPLAY_SUNSHINE, false);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
  EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_TRUE);
  GLint v = 0;
  glGetIntegerv(GL_BLEND_DST_RGB, &v);
  EXPECT_EQ(v, GL_ONE);
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_FALSE);
  glGetIntegerv(GL_STENCIL_REF, &v);
  // The reference is where a replay would interfere most easily, as draw_queues sets one for each
  // record.
  EXPECT_EQ(v, 7);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &v);
  EXPECT_EQ(v, GL_DECR);
  glGetIntegerv(GL_CURRENT_PROGRAM, &v);
  // The program is the one thing not kept: the replay binds its own and leaves none bound.
  EXPECT_EQ(v, 0);
  glDisable(GL_STENCIL_TEST);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  // Depth writes and the stencil have to be back before end_scene, whose passes draw the queued
  // sphere for real.
  glDepthMask(GL_TRUE);
  r->end_scene();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- depth of field ----

// Columns of a row whose red lies strictly between dark and light.
int intermediate_columns(const std::vector<unsigned char> &row_pixels) {
  int n = 0;
  for (size_t i = 0; i < row_pixels.size(); i += 4)
    n += row_pixels[i] > 30 && row_pixels[i] < 225;
  return n;
}

// A black box over the window's left half on a white floor: a sharp edge at x = 0.
void edge_frame(RenderShader *r, float edge_x) {
  glClearColor(1, 1, 1, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // The view and colour are set here directly, as this function is outside the fixture and cannot
  // use its helpers.
  look_down_at_ground(2.0, 1.5);
  r->begin_scene();
  const float c[4] = {0, 0, 0, 1};
  std::memcpy(current_colour, c, sizeof c);
  // The box is 4 wide and centred 2 to the left of edge_x, so its right side is the edge. Its
  // depth of 4 on y passes the view's 3, so no other side shows when the edge is at 0.
  const float pos[3] = {edge_x - 2.0f, 0, 0.5f};
  const float sides[3] = {4, 4, 1};
  r->draw_box(pos, kZero3, kZero3, kIdentity, sides, DRAW_TYPE_PLAIN, nullptr, nullptr, 0);
  r->end_scene();
}

TEST_F(ShaderFrameTest, DepthOfFieldBlursASharpEdge) {
  set_option(OPTION_DEPTHOFFIELD, 1);
  RenderShader *r = start();
  ASSERT_EQ(r->render_target_count, 4);
  edge_frame(r, 0.0f);
  EXPECT_GT(intermediate_columns(row(kHeight / 2)), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The blur draws into targets of its own, so the viewport has to be the whole window again
  // afterwards.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWidth);
  EXPECT_EQ(viewport[3], kHeight);

  // Switched off later, the frames are those of a start without it.
  set_option(OPTION_DEPTHOFFIELD, 0);
  edge_frame(r, 0.0f);
  const std::vector<unsigned char> off_later = window_pixels();
  EXPECT_EQ(intermediate_columns(row(kHeight / 2)), 0);
  // A new start with the option off makes no depth of field targets. Pixel for pixel equality
  // shows that the leftover ones have no effect.
  r = start();
  edge_frame(r, 0.0f);
  EXPECT_EQ(window_pixels(), off_later);
}

TEST_F(ShaderFrameTest, OnThePowerOfTwoPathTheBlurCoversTheWholeWindow) {
  set_option(OPTION_DEPTHOFFIELD, 1);
  FakeDriver radeon = capable_driver("kelm radeon");
  RenderShader *r = start(&radeon);
  // The copy is 512 wide but the window fills only 320 of it, so the blur has to read just 320 /
  // 512 of the texture.
  ASSERT_EQ(screen_texture_width, 512);
  // An edge near the right border: blurred where it stands, not moved.
  edge_frame(r, 1.75f);  // pixel 300
  const std::vector<unsigned char> p = row(kHeight / 2);
  int first = -1, last = -1;
  for (int x = 0; x < kWidth; x++) {
    const int red = p[static_cast<size_t>(x) * 4];
    if (red > 30 && red < 225) {
      if (first < 0) first = x;
      last = x;
    }
  }
  ASSERT_GE(first, 0) << "the edge is blurred";
  EXPECT_GE(first, 290);
  EXPECT_LE(last, 310);
  // Pixel 100 is deep inside the box, so it also rules out a window that is blurred or blank all
  // over.
  EXPECT_LT(p[100 * 4], 30) << "the box's side stays dark";
}

// ---- lifetime ----

TEST_F(ShaderFrameTest, ManyStartsModeChangesAndFramesLeakNothing) {
  register_shader_renderers();
  set_option(OPTION_FLUID, 1);
  set_option(OPTION_BLOODSTAINS, 1);
  // Even cycles run at the window's own size without depth of field, odd ones at 200 x 160 with
  // it, so each start makes a different set of targets from the one before.
  const int sizes[2][2] = {{kWidth, kHeight}, {200, 160}};
  for (int cycle = 0; cycle < 20; cycle++) {
    set_option(OPTION_SHADERS, 1);
    set_option(OPTION_DEPTHOFFIELD, cycle % 2);
    set_option(OPTION_WIDTH, sizes[cycle % 2][0]);
    set_option(OPTION_HEIGHT, sizes[cycle % 2][1]);
    ASSERT_TRUE(create_renderer());
    auto *r = dynamic_cast<RenderShader *>(active_renderer);
    // A start that ran out of something would fall back to RenderBasic, and the cast would then
    // give null.
    ASSERT_NE(r, nullptr) << cycle;
    for (int frame = 0; frame < 25; frame++) {
      sphere_frame(r);
      // The drop moves 0.1 a frame up to x = 2.4, past the view's border at 2, so drops outside
      // the window are covered too.
      const double drop[3] = {0.1 * frame, 0, 1}, vel[3] = {0, 0, 0};
      // A second scene without a clear in between: the queues have to start empty again at each
      // begin_scene.
      r->begin_scene();
      r->draw_blood_drop(drop, vel, 0, 0.1f);
      r->end_scene();
    }
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << cycle;
    // Destroyed within the cycle, so each start has to create all of its objects anew.
    destroy_renderer();
  }
}

}  // namespace

}  // namespace test_shader_frame
