// The shader renderer's pieces that run before its passes exist, on a RenderShader
// built in the test window: the capability line against faked drivers and its
// storing in data/stats.dat, the random generator, and the sky and sun textures
// read back from the GL.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/shader/fake_driver.h"
#include "render/shader/shader.h"
#include "render/shader/sky.h"

namespace {

class ShaderPiecesTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    shader_.reset(new RenderShader);
    shader_->driver = &driver_;
    set_option(OPTION_REFLECTION, 1);
    set_option(OPTION_FLUID, 0);
    set_option(OPTION_SOFTSHADOW, 1);
    set_option(OPTION_RAYTRACING, 1);
    set_option(OPTION_SHADERS, 1);
  }
  void TearDown() override {
    shader_.reset();
    GlTest::TearDown();
  }

  // begin_stat_line and check_gl_support; the stderr they wrote into *err.
  int check(std::string *err) {
    testing::internal::CaptureStderr();
    shader_->begin_stat_line();
    const int result = shader_->check_gl_support();
    *err = testing::internal::GetCapturedStderr();
    return result;
  }

  FakeDriver driver_;
  std::unique_ptr<RenderShader> shader_;
};

const std::string kHead = "STAT_GRF 0;KM4.7,kelm soft rasteriser,LINUX,REF1,FLD0,SFT1";
const char *kAllExtensions =
    "GL_ARB_shader_objects GL_ARB_fragment_shader GL_ARB_vertex_shader GL_EXT_framebuffer_object";

TEST_F(ShaderPiecesTest, CapabilityLineFollowsTheDriver) {
  struct Case {
    const char *what;
    const char *glsl;
    bool gl20;
    int raytracing;
    const char *extensions;
    std::string pieces;  // after the head
    int result;
    std::string err;
  };
  const Case cases[] = {
      {"everything", "1.20", true, 1, kAllExtensions, "", 0, ""},
      {"GL 2.0 without ARB", "1.20", true, 1, "GL_EXT_framebuffer_object",
       ",NOGLARB,NOGLARBFS,NOGLARBVS", 0, ""},
      {"fragment shader alone", "1.10", false, 1, "GL_ARB_fragment_shader GL_EXT_framebuffer_object",
       ",NOOGL20,NOGLARB,NOGLARBVS", 0, ""},
      {"no GLSL", nullptr, true, 0, kAllExtensions, ",NOGLSL", 1, ""},
      {"empty GLSL", "", false, 0, nullptr, ",NOGLSL", 1, ""},
      {"no path to shaders", "1.10", false, 1, "GL_EXT_framebuffer_object",
       ",NOOGL20,NOGLARB,NOGLARBFS,NOGLARBVS", 1, "No shader extension found. Abort"},
      {"no framebuffer objects", "1.20", true, 1, "GL_ARB_shader_objects", ",NOGLARBFS,NOGLARBVS",
       1, "GL_EXT_framebuffer_object not supported. Abort.\n"},
      {"no extension string", "1.20", true, 1, nullptr, ",NOGLARB,NOGLARBFS,NOGLARBVS", 1,
       "GL_EXT_framebuffer_object not supported. Abort.\n"},
      {"ray tracing off", "1.20", true, 0, kAllExtensions, ",NORAYTRACER", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    driver_.glsl_ = c.glsl;
    driver_.gl20_ = c.gl20;
    driver_.extensions_ = c.extensions;
    set_option(OPTION_RAYTRACING, c.raytracing);
    set_option(OPTION_SHADERS, 1);
    std::string err;
    EXPECT_EQ(check(&err), c.result);
    EXPECT_EQ(shader_->stat_line, kHead + c.pieces);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(option_value(OPTION_SHADERS), c.result ? 0 : 1);
  }
}

TEST_F(ShaderPiecesTest, CapabilityLineStaysWithinItsBuffer) {
  const std::string name(5000, 'z');
  driver_.renderer_ = name.c_str();
  driver_.extensions_ = kAllExtensions;
  std::string err;
  EXPECT_EQ(check(&err), 0);
  EXPECT_EQ(std::string(shader_->stat_line), "STAT_GRF 0;KM4.7," + name.substr(0, 4095 - 17));
  std::filesystem::create_directory("data");
  shader_->finish_stat_line(",SUCCESS");
  const std::string stored = dir_.read_file("data/stats.dat");
  ASSERT_EQ(stored.size(), 4095u);
  EXPECT_EQ(stored.back(), '\n');

  driver_.renderer_ = nullptr;  // a null renderer string counts as empty
  shader_->begin_stat_line();
  EXPECT_EQ(std::string(shader_->stat_line), "STAT_GRF 0;KM4.7,,LINUX,REF1,FLD0,SFT1");
}

TEST_F(ShaderPiecesTest, StoringAddsTheLineOnlyOnce) {
  std::filesystem::create_directory("data");
  driver_.extensions_ = kAllExtensions;
  const std::string line = kHead + ",SUCCESS\n";
  const std::string junk(6000, '\x07');
  const std::string chunk(4095, 'k');  // a whole read's worth, then the line's text
  struct Case {
    const char *what;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"empty file", "", line},
      {"no file", "-", line},
      {"held among others", "STAT_GRF 0;KMkelm\n" + line + "STAT_GRF 0;KMziz\n",
       "STAT_GRF 0;KMkelm\n" + line + "STAT_GRF 0;KMziz\n"},
      {"long junk line", junk + "\n" + line, junk + "\n" + line},
      // The tail of a long line that happens to equal the line does not count.
      {"line at the end of a long one", chunk + line, chunk + line + line},
      {"no last line end", "STAT_GRF 0;KMdivir", "STAT_GRF 0;KMdivir\n" + line},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("data/stats.dat");
    if (c.before != "-") {
      ASSERT_TRUE(dir_.write_file("data/stats.dat", c.before));
    }
    std::string err;
    ASSERT_EQ(check(&err), 0);
    shader_->finish_stat_line(",SUCCESS");
    EXPECT_EQ(shader_->stat_line, line);
    EXPECT_EQ(dir_.read_file("data/stats.dat"), c.after);
    EXPECT_FALSE(std::filesystem::exists("data/stats.dat.tmp"));
  }
}

TEST_F(ShaderPiecesTest, AFailedStoreIsReportedAndKeepsTheFile) {
  std::filesystem::create_directories("data/stats.dat.tmp");  // in the way of the rewrite
  ASSERT_TRUE(dir_.write_file("data/stats.dat", "STAT_GRF 0;KMkelm\n"));
  driver_.glsl_ = nullptr;
  std::string err;
  ASSERT_EQ(check(&err), 1);
  testing::internal::CaptureStderr();
  shader_->finish_stat_line(",NOSHADER");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to write data/stats.dat.tmp: Is a directory\n");
  EXPECT_EQ(shader_->stat_line, kHead + ",NOGLSL,NOSHADER\n");
  EXPECT_EQ(dir_.read_file("data/stats.dat"), "STAT_GRF 0;KMkelm\n");
}

// ---- the random generator ----

TEST(Ranmar, SeededFromTwoIntegersGivesThePublishedSequence) {
  RanmarState state;
  ranmar_init(&state, 1802, 9373);
  for (int i = 0; i < 20000; i++) ranmar_uniform(&state);
  const double expected[6] = {6533892, 14220222, 7275067, 6172232, 8354498, 10633180};
  for (double want : expected) EXPECT_EQ(ranmar_uniform(&state) * 4096.0 * 4096.0, want);
}

TEST_F(ShaderPiecesTest, RandomValuesFillTheEvenPlacesFirst) {
  float out[16], second[16], other[16];
  shader_->get_random_values(out);
  EXPECT_FLOAT_EQ(out[0], 0.75239062f);
  EXPECT_FLOAT_EQ(out[1], 0.23741639f);  // the ninth value
  EXPECT_FLOAT_EQ(out[2], 0.06941348f);
  shader_->get_random_values(second);
  // A second renderer (one at a time, as the game has) starts the same sequence.
  shader_.reset();
  shader_.reset(new RenderShader);
  shader_->get_random_values(other);
  for (int i = 0; i < 16; i++) EXPECT_EQ(other[i], out[i]) << i;
  // The second call went on with the sequence.
  RanmarState state;
  ranmar_init_default(&state);
  for (int i = 0; i < 16; i++) ranmar_uniform(&state);
  EXPECT_EQ(second[0], ranmar_uniform(&state));
  EXPECT_EQ(second[2], ranmar_uniform(&state));
}

// ---- sky and sun ----

unsigned char at(const std::string &texels, int size, int row, int col, int channel) {
  return static_cast<unsigned char>(texels[(static_cast<size_t>(row) * size + col) * 4 + channel]);
}

TEST_F(ShaderPiecesTest, BlendPowerZeroShowsHalfTheBackgroundEverywhere) {
  set_background(WORLD_SHADER_BACKGROUND_COLOR, 0.8f, 0.4f, 0.2f);
  set_background(15, 0, 0, 0);
  set_background(14, 0, 0, 1);  // a polar light straight up, whose sum f hides
  set_background(13, 1, 1, 1);
  shader_->apply_world_shader();
  int w = 0, h = 0;
  const std::string sky = texels(shader_->sky_texture, &w, &h);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 256);
  int wrong = 0;
  for (int i = 0; i < 256 * 256; i++) {
    const auto *p = reinterpret_cast<const unsigned char *>(sky.data()) + i * 4;
    wrong += !(p[0] == 102 && p[1] == 51 && p[2] == 25 && p[3] == 0);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(at(sky, 256, 128, 128, 0), 102);  // the zenith, where log(0) x 0 would be NaN
}

TEST_F(ShaderPiecesTest, SkyShowsTheSunTheBeamAndTheSkyColourWithRedAndBlueExchanged) {
  set_background(WORLD_SHADER_BACKGROUND_COLOR, 0, 0, 0);
  set_background(15, 1, 0, 0);
  set_background(12, 0.6f, 0.3f, 0.1f);  // sky colour
  set_background(10, 0, 0, 0);           // no sunbeam
  set_background(11, 1, 1, 1);           // sun
  set_background(13, 0, 0, 0);           // no polar light
  set_background(WORLD_SHADER_SUN_LIGHT_DIR, 0, 0, 1);
  unsigned char pixels[256 * 256 * 4];
  make_sky_pixels(world_shader, pixels);
  // Straight up: the sun; f = 1 - sin t is near 0 there, so the sum shows at half.
  const unsigned char *top = pixels + (128 * 256 + 128) * 4;
  EXPECT_EQ(top[0], 204);  // 0.5 x (0.6 + 1)
  EXPECT_EQ(top[1], 165);  // 0.5 x 1.3
  EXPECT_EQ(top[2], 140);  // 0.5 x 1.1, red and blue exchanged by the upload
  // Near the horizon the background (black) takes over.
  const unsigned char *edge = pixels + (128 * 256 + 0) * 4;
  EXPECT_LT(edge[0], 5);
  // A texel beside the sun disc has the sky colour alone.
  const unsigned char *beside = pixels + (128 * 256 + 136) * 4;
  EXPECT_LT(beside[0], 160);
}

TEST_F(ShaderPiecesTest, NonFiniteSettingsGiveZeroNotUndefinedBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  world_shader.sky_blend_power = nan;
  world_shader.sky_color[0] = std::numeric_limits<float>::infinity();
  unsigned char pixels[256 * 256 * 4];
  make_sky_pixels(world_shader, pixels);
  EXPECT_EQ(pixels[(100 * 256 + 100) * 4 + 0], 0);
  world_shader.sky_blend_power = -2;  // exp(log(0) x -2) is infinite at the zenith
  make_sky_pixels(world_shader, pixels);
  EXPECT_EQ(pixels[(128 * 256 + 128) * 4 + 0], 0);
  EXPECT_EQ(pixels[(128 * 256 + 128) * 4 + 2], 0);
}

TEST_F(ShaderPiecesTest, SunDiscIsSolidThenFades) {
  set_background(11, 0.2f, 0.6f, 1.5f);
  shader_->apply_world_shader();
  int w = 0;
  const std::string sun = texels(shader_->sun_texture, &w);
  ASSERT_EQ(w, 128);
  const unsigned char centre[4] = {255, 153, 51, 255};
  for (int c = 0; c < 4; c++) EXPECT_EQ(at(sun, 128, 64, 64, c), centre[c]) << c;
  EXPECT_EQ(at(sun, 128, 64, 64 + 60, 3), 85);
  EXPECT_EQ(at(sun, 128, 64, 64 + 51, 3), 255);
  for (int r : {0, 127})
    for (int c : {0, 127}) EXPECT_EQ(at(sun, 128, r, c, 3), 0);
}

TEST_F(ShaderPiecesTest, ApplyReplacesThePreviousTextures) {
  shader_->apply_world_shader();
  const unsigned old_sky = shader_->sky_texture, old_sun = shader_->sun_texture;
  ASSERT_TRUE(glIsTexture(old_sky));
  ASSERT_TRUE(glIsTexture(old_sun));
  shader_->apply_world_shader();
  EXPECT_FALSE(glIsTexture(old_sky));
  EXPECT_FALSE(glIsTexture(old_sun));
  EXPECT_TRUE(glIsTexture(shader_->sky_texture));
  const unsigned last = shader_->sky_texture;
  shader_->deinit();
  EXPECT_FALSE(glIsTexture(last));
  EXPECT_EQ(shader_->sky_texture, 0u);
}

TEST(SunQuad, SpansTheBillboardAndCollapsesStraightUp) {
  float v[6][3], t[6][2];
  const float sideways[3] = {1, 0, 0};
  make_sun_quad(sideways, v, t);
  for (int i = 0; i < 6; i++) {
    EXPECT_FLOAT_EQ(v[i][0], 550.0f);
    EXPECT_FLOAT_EQ(std::fabs(v[i][1]), 41.25f);
    EXPECT_FLOAT_EQ(std::fabs(v[i][2]), 41.25f);
    EXPECT_TRUE(t[i][0] == 0 || t[i][0] == 1);
  }
  const float up[3] = {0, 0, 1};
  make_sun_quad(up, v, t);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(v[i][0], 0.0f);
    EXPECT_EQ(v[i][1], 0.0f);
    EXPECT_EQ(v[i][2], 550.0f);
  }
}

// The billboard drawn for real, seen from the origin looking at the sun: along +x it
// covers the middle of the view and leaves the corners; straight up it collapses.
TEST_F(ShaderPiecesTest, SunQuadDrawsAroundTheSunDirection) {
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-100, 100, -75, 75, 1, 1000);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
  auto pixel = [](int x, int y) {
    unsigned char px[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return px[0];
  };
  struct Case {
    float dir[3];
    float up[3];
    unsigned char centre;
  };
  const Case cases[] = {{{1, 0, 0}, {0, 0, 1}, 255}, {{0, 0, 1}, {0, 1, 0}, 0}};
  for (const Case &c : cases) {
    set_background(WORLD_SHADER_SUN_LIGHT_DIR, c.dir[0], c.dir[1], c.dir[2]);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 0, c.dir[0], c.dir[1], c.dir[2], c.up[0], c.up[1], c.up[2]);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    shader_->draw_sun();
    glFinish();
    EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), c.centre) << c.dir[2];
    // 41.25 of 100 half-width: about 66 pixels either side of the centre.
    EXPECT_EQ(pixel(kWidth / 2 + 60, kHeight / 2 + 60), c.centre) << c.dir[2];
    EXPECT_EQ(pixel(kWidth / 2 + 72, kHeight / 2), 0) << c.dir[2];
    EXPECT_EQ(pixel(5, 5), 0);
  }
}

// The facade hands the notification to the renderer, and to none while none exists.
TEST_F(ShaderPiecesTest, FacadeNotifiesTheActiveRendererOnly) {
  ASSERT_EQ(active_renderer, nullptr);
  render_apply_world_shader();
  Render *saved = active_renderer;
  active_renderer = shader_.get();
  render_apply_world_shader();
  active_renderer = saved;
  EXPECT_NE(shader_->sky_texture, 0u);
}

}  // namespace
