// The shader frame's passes in a real window (Xvfb, Mesa llvmpipe, 8-bit stencil),
// pixels read back: the floor mirror, the stencil shadows on the floor, the soft
// occlusion and the fog, the floor stains, the blood fluid, the shader hair and
// the ray-traced renderer. Each scene sets its own world-shader values (the
// start-up preset has no sun and no sharp shadows), and every pixel check first
// asserts that the programs it needs linked, so a failed link cannot pass it.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "render/shader/shader_test_env.h"
#include "sim/hair_slot.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_shader_passes {

namespace {

const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const float kZero3[3] = {0, 0, 0};
using Rgb = std::array<int, 3>;

void set4(float *out, float r, float g, float b, float a) {
  out[0] = r, out[1] = g, out[2] = b, out[3] = a;
}

// A grey, windless world: no sun, no sharp shadows, a distant fog.
void plain_world() {
  WorldShader &w = world_shader;
  set4(w.background_color, 0.2f, 0.3f, 0.6f, 1.0f);
  set4(w.mirror_color, 0.6f, 0.6f, 0.6f, 1.0f);
  set4(w.floor_color, 0.5f, 0.5f, 0.5f, 1.0f);
  set4(w.ambient_color, 1.0f, 1.0f, 1.0f, 1.0f);
  set4(w.sunshine_color, 0.0f, 0.0f, 0.0f, 1.0f);
  const float up[3] = {0, 0, 1};
  std::memcpy(w.ambient_light_dir, up, sizeof up);
  std::memcpy(w.sun_light_dir, up, sizeof up);
  w.fog_distance = 1000.0f;
  w.sharp_shadow = 0;
  w.sky_on = 0;
}

// The window pixel (x, y from the bottom) of a world point under the current view.
std::pair<int, int> project(double x, double y, double z) {
  GLdouble mv[16], pr[16], wx, wy, wz;
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  gluProject(x, y, z, mv, pr, vp, &wx, &wy, &wz);
  return {static_cast<int>(wx), static_cast<int>(wy)};
}

int brightness(const Rgb &c) { return c[0] + c[1] + c[2]; }
int distance(const Rgb &a, const float b[3]) {
  int d = 0;
  for (int i = 0; i < 3; i++) d += std::abs(a[i] - static_cast<int>(b[i] * 255.0f));
  return d;
}

// An orthographic view from the side and above: the floor and what stands on it
// and its mirror image all in sight, at different pixels.
void look_from_side() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -1.5, 1.5, -20, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, -5, 2, 0, 0, 0, 0, 0, 1);
}

// A perspective view along the floor, for the fog and the sky, with the game's far
// plane (the sky dome lies 950 units out).
void look_along_floor() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, 320.0 / 240.0, 0.1, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 0, 1.5, 0, 10, 0, 0, 0, 1);
}

// The shader fixture with every optional pass off but the stains and the hair, in
// the plain world.
class ShaderPassTest : public ShaderGlTest {
 protected:
  void SetUp() override {
    ShaderGlTest::SetUp();
    if (HasFatalFailure()) return;
    set_option(OPTION_BLOODSTAINS, 1);
    set_option(OPTION_REFLECTION, 0);
    set_option(OPTION_FLUID, 0);
    set_option(OPTION_SOFTSHADOW, 0);
    set_option(OPTION_HAIRQUALITY, 1);
    set_option(OPTION_BLOOD, 0);
    plain_world();
  }
  // The colour at the window pixel of a world point.
  static Rgb pixel_at(double x, double y, double z) {
    const auto p = project(x, y, z);
    return pixel(p.first, p.second);
  }
  static void clear_frame() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  // One frame: clear, the view, the shapes the callback queues, the passes.
  template <typename F>
  void frame(RenderShader *r, void (*view)(), F shapes) {
    clear_frame();
    view();
    r->begin_scene();
    shapes();
    r->end_scene();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void sphere(RenderShader *r, float x, float y, float z, float radius, int type = 0) {
    const float pos[3] = {x, y, z};
    r->draw_sphere(pos, kZero3, kZero3, kIdentity, type, radius, nullptr, nullptr, 0);
  }
  void box(RenderShader *r, float x, float y, float z, float side) {
    const float pos[3] = {x, y, z}, sides[3] = {side, side, side};
    r->draw_box(pos, kZero3, kZero3, kIdentity, sides, 0, nullptr, nullptr, 0);
  }
};

// ---- mirror ----

std::vector<std::pair<float, int>> seam_calls;
void record_seam(const DrawRecord &record, int reference) {
  seam_calls.emplace_back(record.position[0], reference);
}

TEST_F(ShaderPassTest, TheFloorMirrorsWhatStandsAboveIt) {
  RenderShader *r = start();
  ASSERT_NE(program_roles.plain, 0u);
  ASSERT_NE(program_roles.copy, 0u);
  set_colour(1, 0, 0, 1);
  Rgb image[2];
  for (int reflection = 0; reflection < 2; reflection++) {
    set_option(OPTION_REFLECTION, reflection);
    frame(r, look_from_side, [&] { sphere(r, 0, 0, 1, 0.4f); });
    image[reflection] = pixel_at(0, 0, -1);
  }
  EXPECT_GT(image[1][0], image[0][0] + 40) << "the red sphere shows below the floor";
  EXPECT_EQ(r->mirrored_records, 1);
  // Resting on the floor: no image.
  frame(r, look_from_side, [&] { sphere(r, 0, 0, 0, 0.4f); });
  EXPECT_EQ(r->mirrored_records, 0);
}

TEST_F(ShaderPassTest, MirrorReferencesCountOnlyTheMirroredRecords) {
  RenderShader *r = start();
  set_option(OPTION_REFLECTION, 1);
  set_colour(0, 1, 0, 1);
  seam_calls.clear();
  r->mirror_seam = record_seam;
  frame(r, look_from_side, [&] {
    sphere(r, 0, 0, -1, 0.2f);
    sphere(r, 1, 0, 1, 0.2f);
    sphere(r, 2, 0, -0.5f, 0.2f);
    sphere(r, 3, 0, 0.5f, 0.2f);
  });
  r->mirror_seam = nullptr;
  const std::vector<std::pair<float, int>> want = {{1.0f, 0}, {3.0f, 1}};
  EXPECT_EQ(seam_calls, want);
}

// ---- shadows ----

void tilted_sun() {
  WorldShader &w = world_shader;
  w.sharp_shadow = 1;
  set4(w.sunshine_color, 0.5f, 0.5f, 0.5f, 1.0f);
  set4(w.ambient_color, 0.5f, 0.5f, 0.5f, 1.0f);
  const float dir[3] = {0.70710677f, 0, 0.70710677f};  // from +x, 45 degrees up
  std::memcpy(w.sun_light_dir, dir, sizeof dir);
}

void look_down() { look_down_at_ground(2.0, 1.5); }

TEST_F(ShaderPassTest, SharpShadowsDarkenTheFloorAwayFromTheSunOnce) {
  ASSERT_GE(stencil_bits(), 8) << "the window was asked for an 8-bit stencil buffer";
  RenderShader *r = start();
  ASSERT_NE(program_roles.shadow, 0u);
  ASSERT_NE(program_roles.floor_shadow, 0u);
  tilted_sun();
  set_colour(0.9f, 0.9f, 0.9f, 1);
  // The box at height 1 throws its shadow 1 unit towards -x.
  frame(r, look_down, [&] { box(r, 0, 0, 1, 0.4f); });
  const Rgb shade = pixel_at(-1, 0, 0), lit = pixel_at(1, 0, 0);
  EXPECT_LT(brightness(shade) + 30, brightness(lit));
  // A second box whose shadow overlaps the first: the floor darkens once.
  frame(r, look_down, [&] {
    box(r, 0, 0, 1, 0.4f);
    box(r, -0.5f, 0, 0.5f, 0.4f);
  });
  const Rgb both = pixel_at(-1, 0, 0);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(both[i], shade[i], 2);
  // Without sharp shadows the floor is even.
  world_shader.sharp_shadow = 0;
  frame(r, look_down, [&] { box(r, 0, 0, 1, 0.4f); });
  EXPECT_EQ(pixel_at(-1, 0, 0), pixel_at(1, 0, 0));
}

TEST_F(ShaderPassTest, ShadowsAndMirrorTogetherDrawCleanly) {
  RenderShader *r = start();
  tilted_sun();
  set_option(OPTION_REFLECTION, 1);
  set_colour(0.9f, 0.2f, 0.2f, 1);
  frame(r, look_from_side, [&] {
    for (int i = 0; i < 300; i++) sphere(r, -1.5f + 0.01f * i, 0, 0.5f, 0.05f);
  });
  EXPECT_EQ(r->mirrored_records, 300);
}

// ---- occlusion and fog ----

TEST_F(ShaderPassTest, SoftShadowDarkensTheFloorUnderACasterOnlyWhenOn) {
  for (int soft = 1; soft >= 0; soft--) {
    set_option(OPTION_SOFTSHADOW, soft);
    RenderShader *r = start();
    if (soft) {
      ASSERT_GT(ground_ao_samples, 0);
      ASSERT_NE(program_roles.ground, 0u);
    }
    frame(r, look_down, [] {});
    const Rgb bare = pixel_at(0, 0, 0);
    frame(r, look_down, [&] { sphere(r, 0, 0, 0.35f, 0.3f, DRAW_TYPE_CASTER); });
    const Rgb under = pixel_at(0, 0, 0);
    if (soft)
      EXPECT_LT(brightness(under) + 20, brightness(bare));
    else
      EXPECT_EQ(under, bare);
  }
}

TEST_F(ShaderPassTest, ThirteenCastersMakeTwoBatchesOfTwelve) {
  set_option(OPTION_SOFTSHADOW, 1);
  RenderShader *r = start();
  ASSERT_EQ(ground_ao_samples, 12) << "llvmpipe links the twelve-sphere floor";
  frame(r, look_down, [&] {
    for (int i = 0; i < 13; i++) sphere(r, 0.1f * i, 0, 0.5f, 0.1f + 0.01f * i, DRAW_TYPE_CASTER);
  });
  EXPECT_EQ(r->occlusion_batches, 2);
  float v[4] = {-1, -1, -1, -1};
  glGetUniformfv(program_roles.ground, glGetUniformLocation(program_roles.ground, "occa"), v);
  EXPECT_FLOAT_EQ(v[0], 1.2f);
  EXPECT_FLOAT_EQ(v[3], 0.22f);
  glGetUniformfv(program_roles.ground, glGetUniformLocation(program_roles.ground, "occb"), v);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[3], 0.0f);
}

TEST_F(ShaderPassTest, TheFarFloorFadesIntoTheBackground) {
  RenderShader *r = start();
  ASSERT_NE(program_roles.copy, 0u);
  set4(world_shader.floor_color, 1, 1, 1, 1);
  const float *bg = world_shader.background_color;
  auto near_far = [&](float fog) {
    world_shader.fog_distance = fog;
    frame(r, look_along_floor, [] {});
    return std::make_pair(distance(pixel_at(0, 2, 0), bg), distance(pixel_at(0, 40, 0), bg));
  };
  const auto wide = near_far(20.0f), thick = near_far(5.0f);
  EXPECT_LT(wide.second, wide.first) << "far is nearer the background";
  EXPECT_LT(thick.first, wide.first) << "a smaller fog distance fades more";
  // A fog distance of 0 (or below, or not a number) is the smallest fog distance:
  // total fog, never an infinite or NaN pixel.
  for (float fog : {0.0f, -3.0f, std::nanf("")}) {
    const auto none = near_far(fog);
    EXPECT_LT(none.first, 12) << fog;
    EXPECT_LT(none.second, 12) << fog;
  }
}

// ---- the sky ----

// The sky in a view along the floor for the world-shader files the game ships and
// the start-up preset, on both renderers: with sky_blend_power 0 the sky texture
// holds half the background colour (each byte truncated) and the dome shows it
// doubled, the background colour the far floor fades into. Its mirror image shows
// through the floor where the mirror lets it, and only there: without the mirror
// the floor covers everything below the horizon, and the frame there is the same
// with the sky on as with it off.
TEST_F(ShaderPassTest, TheSkyShowsTheBackgroundOnBothRenderers) {
  const std::string folder = KELMORAD_SOURCE_DIR "/data/shader/";
  const char *files[] = {nullptr, "daylight.inc", "low_sun.inc"};
  for (int traced = 0; traced < 2; traced++) {
    set_option(OPTION_RAYTRACING, traced);
    RenderShader *r = traced ? start<RenderShaderRaytrace>() : start();
    ASSERT_NE(program_roles.top_textured, 0u);
    for (const char *file : files) {
      SCOPED_TRACE(std::string(traced ? "ray-traced, " : "shader, ") + (file ? file : "preset 0"));
      world_shader.preset_index = 0;
      world_shader_apply_preset();
      if (file) {
        ASSERT_EQ(load_world_shader((folder + file).c_str()), 0);
      }
      ASSERT_EQ(world_shader.sky_on, 1);
      ASSERT_EQ(world_shader.sky_blend_power, 0.0f);
      r->apply_world_shader();
      frame(r, look_along_floor, [] {});
      Rgb want;
      for (int i = 0; i < 3; i++)
        want[i] = std::min(255, 2 * static_cast<int>(0.5f * world_shader.background_color[i] * 255.0f));
      // Rows well above the horizon (the view looks 8.5 degrees down), across the
      // window.
      for (int y : {kHeight - 2, kHeight - 40}) {
        for (int x : {4, kWidth / 2, kWidth - 4}) {
          const Rgb sky = pixel(x, y);
          for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(sky[i], want[i], 3) << x << "," << y;
          }
        }
      }
    }
  }

  // Below row 140 the view along the floor sees only floor (the horizon lies near
  // row 151). A sky blended towards its own colours, so that its mirror image
  // differs from the backdrop the mirror shows without the sky.
  plain_world();
  world_shader.sky_blend_power = 1.0f;
  RenderShader *r = start();
  auto floor_rows = [&](int sky) {
    world_shader.sky_on = static_cast<uint8_t>(sky);
    r->apply_world_shader();
    frame(r, look_along_floor, [] {});
    std::vector<unsigned char> p(static_cast<size_t>(kWidth) * 140 * 4);
    glReadPixels(0, 0, kWidth, 140, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    for (size_t i = 3; i < p.size(); i += 4) p[i] = 0;  // the colour, not the alpha
    return p;
  };
  for (int reflection = 0; reflection < 2; reflection++) {
    SCOPED_TRACE(reflection ? "mirror on" : "mirror off");
    set_option(OPTION_REFLECTION, reflection);
    const bool same = floor_rows(1) == floor_rows(0);
    EXPECT_EQ(same, reflection == 0);
  }
}

// ---- stains ----

TEST_F(ShaderPassTest, AStainStaysOnTheFloorUntilCleared) {
  RenderShader *r = start();
  ASSERT_NE(program_roles.stain, 0u);
  ASSERT_NE(program_roles.stain_copy, 0u);
  frame(r, look_down, [] {});
  const Rgb plain = pixel_at(0, 0, 0);
  const float pos[3] = {0, 0, 0}, vel[3] = {0, 0, -1}, red[3] = {0.8f, 0.0f, 0.0f};
  float rnd[16];
  r->get_random_values(rnd);
  r->add_floor_stain(pos, vel, red, rnd, 0.15f);
  EXPECT_FALSE(r->stains.cells.empty());
  for (int i = 0; i < 200; i++) frame(r, look_down, [] {});
  const Rgb stained = pixel_at(0, 0, 0);
  EXPECT_GT(stained[0], stained[1] + 40) << "red-dominant after 200 frames";
  render_clear_stains();
  frame(r, look_down, [] {});
  EXPECT_EQ(pixel_at(0, 0, 0), plain);
  // Stains switched off: nothing new, the old stay.
  set_option(OPTION_BLOODSTAINS, 0);
  r->add_floor_stain(pos, vel, red, rnd, 0.15f);
  EXPECT_TRUE(r->stains.cells.empty());
  EXPECT_TRUE(r->stains.pending.empty());
}

TEST_F(ShaderPassTest, ThousandsOfPatchesDrawWithoutFault) {
  RenderShader *r = start();
  const float black[3] = {0.1f, 0.0f, 0.0f}, none[3] = {0, 0, 0};
  testing::internal::CaptureStderr();
  for (int i = 0; i < FLOOR_PATCHES + 10; i++) {
    const float c[2] = {0.12f + 0.24f * static_cast<float>(i % 130),
                        0.12f + 0.24f * static_cast<float>(i / 130)};
    stamp_floor_stain(&r->stains, c, none, black, 0.001f);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Floor patch buffer overflow\n");
  frame(r, look_down, [] {});
  EXPECT_TRUE(r->stains.pending.empty());
}

// ---- fluid ----

TEST_F(ShaderPassTest, BloodFluidShowsNearItsDropsAndBelowTheFloor) {
  set_option(OPTION_FLUID, 1);
  RenderShader *r = start();
  ASSERT_NE(program_roles.blood, 0u);
  auto drops = [&] {
    set_colour(0.9f, 0.0f, 0.0f, 1);
    for (int i = 0; i < 12; i++) {
      const double p[3] = {0.02 * i, 0, 0.8}, v[3] = {0.5, 0, 0};
      r->draw_blood_drop(p, v, i, 0.12f);
    }
  };
  frame(r, look_from_side, drops);
  EXPECT_EQ(r->fluid_vertex_end, 72);
  const Rgb blood = pixel_at(0.1, 0, 0.8);
  EXPECT_GT(blood[0], blood[2] + 60);
  Rgb mirror[2];
  for (int reflection = 0; reflection < 2; reflection++) {
    set_option(OPTION_REFLECTION, reflection);
    frame(r, look_from_side, drops);
    mirror[reflection] = pixel_at(0.1, 0, -0.8);
  }
  EXPECT_GT(mirror[1][0], mirror[0][0] + 20);
  // Fluid off: the array is left alone.
  set_option(OPTION_FLUID, 0);
  r->fluid_vertex_end = 5;
  r->build_fluid_mesh();
  EXPECT_EQ(r->fluid_vertex_end, 5);
}

// ---- hair ----

struct HairFixture {
  HairSlot slots[HAIR_STRANDS] = {};
  HairNode nodes[HAIR_STRANDS * 8] = {};
  HairFixture() {
    for (int k = 0; k < HAIR_STRANDS; k++) {
      hair_slot_set_int(&slots[k], HAIR_ENABLED, k < 3 ? 1 : 0);
      hair_slot_set_int(&slots[k], HAIR_SEGMENTS, 6);
      hair_slot_set_int(&slots[k], HAIR_SLICES, 6);
      hair_slot_set_float(&slots[k], HAIR_RADIUS_START, 0.05f);
      hair_slot_set_float(&slots[k], HAIR_RADIUS_END, 0.02f);
      hair_slot_set_int(&slots[k], HAIR_COLORID, 2);
      for (int i = 0; i < 8; i++) {
        HairNode &n = nodes[k * 8 + i];
        n.position[0] = 0.2f * k;
        n.position[2] = 1.5f - 0.1f * i;
      }
    }
  }
  void draw(RenderShader *r, float alpha, int fighter = 0) {
    const HairHeadPosition head = {{0, 0, 1.6f}};
    const HairHeadRotation rot = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    r->draw_hair(nodes, slots, 0, fighter, 8, alpha, head, rot, HAIR_STRANDS);
  }
};

TEST_F(ShaderPassTest, HairQueuesOneRecordPerEnabledStrandAndRebuildsOnlyWhatMoved) {
  set_option(OPTION_REFLECTION, 1);
  RenderShader *r = start();
  auto hair = std::make_unique<HairFixture>();
  r->begin_scene();
  hair->draw(r, 1.0f);
  EXPECT_EQ(r->queues.body.count, 3);
  EXPECT_EQ(r->queues.body.records[0].occluder_flag, 0);
  EXPECT_EQ(r->hair_extrusions, 3);
  // 2 x I vertices with I = (6 s + 6)(n - 1) + 6 (s - 1) indices.
  EXPECT_EQ(r->hair_meshes[0].mesh.index_count, 42 * 5 + 30);
  r->end_scene();
  // A ghost's hair goes to the environment queue with class 3.
  r->begin_scene();
  hair->draw(r, 0.5f);
  EXPECT_EQ(r->queues.environment.count, 3);
  EXPECT_EQ(r->queues.environment.records[2].occluder_flag, 3);
  EXPECT_EQ(r->hair_extrusions, 3) << "nothing moved";
  hair->nodes[8 + 3].position[1] += 0.1f;
  hair->draw(r, 1.0f);
  EXPECT_EQ(r->hair_extrusions, 4) << "only the moved strand";
  r->end_scene();
  // A disabled first strand: no hair at all.
  hair_slot_set_int(&hair->slots[0], HAIR_ENABLED, 0);
  r->begin_scene();
  hair->draw(r, 1.0f);
  EXPECT_EQ(r->queues.body.count, 0);
  r->end_scene();
}

TEST_F(ShaderPassTest, HairFallsBackWithoutHairQualityAndForFightersWithoutMeshes) {
  set_option(OPTION_REFLECTION, 1);
  RenderShader *r = start();
  auto hair = std::make_unique<HairFixture>();
  set_option(OPTION_HAIRQUALITY, 0);
  frame(r, look_from_side, [&] { hair->draw(r, 1.0f); });
  EXPECT_EQ(r->queues.body.count, 0);
  EXPECT_EQ(r->hair_extrusions, 0);
  set_option(OPTION_HAIRQUALITY, 1);
  frame(r, look_from_side, [&] { hair->draw(r, 1.0f, 2); });
  EXPECT_EQ(r->queues.body.count, 0);
  EXPECT_EQ(r->hair_extrusions, 0);
}

TEST_F(ShaderPassTest, OddHairSettingsStayFiniteAndInBounds) {
  set_option(OPTION_REFLECTION, 1);
  RenderShader *r = start();
  auto hair = std::make_unique<HairFixture>();
  struct Case {
    int segments, slices;
  };
  for (const Case c : {Case{2, 6}, Case{200, 6}, Case{6, 0}, Case{1, 3}, Case{8, 64}}) {
    for (HairSlot &s : hair->slots) {
      hair_slot_set_int(&s, HAIR_SEGMENTS, c.segments);
      hair_slot_set_int(&s, HAIR_SLICES, c.slices);
    }
    hair->nodes[0].position[0] += 0.01f;
    frame(r, look_from_side, [&] { hair->draw(r, 1.0f); });
    for (int i = 0; i < r->queues.body.count; i++)
      EXPECT_TRUE(std::isfinite(r->queues.body.records[i].outer_radius)) << c.segments;
  }
  // A two-segment strand ends at radius_end.
  for (HairSlot &s : hair->slots) {
    hair_slot_set_int(&s, HAIR_SEGMENTS, 2);
    hair_slot_set_int(&s, HAIR_SLICES, 6);
  }
  r->begin_scene();
  hair->draw(r, 1.0f);
  ASSERT_GT(r->queues.body.count, 0);
  EXPECT_FLOAT_EQ(r->queues.body.records[0].outer_radius, 0.02f);
  r->end_scene();
}

TEST_F(ShaderPassTest, FullQueuesStopHairAndShapesCleanly) {
  set_option(OPTION_REFLECTION, 1);
  RenderShader *r = start();
  auto hair = std::make_unique<HairFixture>();
  testing::internal::CaptureStderr();
  clear_frame();
  look_from_side();
  r->begin_scene();
  set_colour(0.5f, 0.5f, 0.5f, 1);
  for (int i = 0; i < DRAW_QUEUE_SIZE + 1; i++) sphere(r, 0.001f * i, 0, 0.5f, 0.05f);
  hair->draw(r, 1.0f);
  r->end_scene();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r->queues.body.count, DRAW_QUEUE_SIZE);
  EXPECT_NE(err.find("Error: Maximum number of objects drawn already\n"), std::string::npos);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- the ray-traced renderer ----

TEST_F(ShaderPassTest, RayTracedBodyShapesMirrorTheSkyAboveAndTheFloorBelow) {
  set_option(OPTION_RAYTRACING, 1);
  world_shader.sky_on = 1;
  set4(world_shader.floor_color, 0.1f, 0.6f, 0.1f, 1);
  RenderShaderRaytrace *rt = start<RenderShaderRaytrace>();
  ASSERT_EQ(option_value(OPTION_RAYTRACING), 1) << "every ray-trace program linked";
  set_colour(1, 1, 1, 1);
  frame(rt, look_from_side, [&] { sphere(rt, 0, 0, 1, 0.6f); });
  ASSERT_EQ(rt->queues.body.count, 1);
  EXPECT_EQ(rt->queues.body.records[0].occluder_flag, 1);
  EXPECT_EQ(rt->objects.count, 1);
  EXPECT_EQ(rt->reflector_draws, 1);
  EXPECT_EQ(rt->mesh_upload_failed, 0);
  EXPECT_GT(rt->scene_mesh.vertex_count, 0);
  const Rgb top = pixel_at(0, -0.3, 1.45), bottom = pixel_at(0, -0.3, 0.55);
  EXPECT_GT(bottom[1], bottom[0] + 15) << "the green floor below the equator";
  EXPECT_GT(std::abs(brightness(top) - brightness(bottom)) +
                std::abs((top[1] - top[0]) - (bottom[1] - bottom[0])),
            30);
  // The shader renderer's white sphere is lit, not mirrored.
  set_option(OPTION_RAYTRACING, 0);
  RenderShader *plain = start();
  set_colour(1, 1, 1, 1);
  frame(plain, look_from_side, [&] { sphere(plain, 0, 0, 1, 0.6f); });
  const Rgb lit = pixel_at(0, -0.3, 0.55);
  EXPECT_GT(bottom[1] - bottom[0], lit[1] - lit[0] + 15) << "no floor in the lit sphere";
}

TEST_F(ShaderPassTest, ANearRedObjectTintsTheFacingSide) {
  set_option(OPTION_RAYTRACING, 1);
  RenderShaderRaytrace *rt = start<RenderShaderRaytrace>();
  ASSERT_EQ(option_value(OPTION_RAYTRACING), 1);
  auto red_at = [&](float x) {
    frame(rt, look_from_side, [&] {
      set_colour(1, 1, 1, 1);
      sphere(rt, 0, 0, 1, 0.5f);
      set_colour(1, 0, 0, 1);
      const float pos[3] = {x, 0, 1};
      rt->draw_env_sphere(pos, kZero3, kZero3, kIdentity, 0, 0.3f, nullptr, nullptr, false, 0);
    });
    const Rgb p = pixel_at(0.45, -0.1, 1);
    return p[0] - (p[1] + p[2]) / 2;
  };
  const int near = red_at(0.9f);
  EXPECT_GT(rt->traced_batches, 0);
  const int far = red_at(2.5f);
  EXPECT_EQ(rt->traced_batches, 0);
  EXPECT_GT(near, far + 20);
}

TEST_F(ShaderPassTest, OnlyOpaqueQueuedShapesEnterTheTracedStore) {
  set_option(OPTION_RAYTRACING, 1);
  RenderShaderRaytrace *rt = start<RenderShaderRaytrace>();
  const float pos[3] = {0, 0, 1}, sides[3] = {0.3f, 0.3f, 0.3f};
  struct Case {
    const char *what;
    float alpha;
    std::function<void()> draw;
    int added;
  };
  const Case cases[] = {
      {"opaque capsule: cylinder and two spheres", 1.0f,
       [&] { rt->draw_capsule(pos, kZero3, kZero3, kIdentity, 0, 0.6f, 0.1f, nullptr, nullptr, 0); }, 3},
      {"translucent body sphere", 0.5f, [&] { sphere(rt, 0, 0, 1, 0.2f); }, 0},
      {"caster", 1.0f, [&] { sphere(rt, 0, 0, 1, 0.2f, DRAW_TYPE_CASTER); }, 0},
      {"opaque environment box", 1.0f,
       [&] { rt->draw_env_box(pos, kZero3, kZero3, kIdentity, sides, 0, nullptr, nullptr, false, 0); }, 1},
      {"transparent environment box", 1.0f,
       [&] { rt->draw_env_box(pos, kZero3, kZero3, kIdentity, sides, 0, nullptr, nullptr, true, 0); }, 0},
  };
  for (const Case &c : cases) {
    rt->begin_scene();
    set_colour(0.5f, 0.5f, 0.5f, c.alpha);
    c.draw();
    EXPECT_EQ(rt->objects.count, c.added) << c.what;
    EXPECT_EQ(rt->objects.spheres.sphere_count, c.added) << c.what;
    for (int i = 0; i < rt->objects.count; i++)
      EXPECT_EQ(rt->objects.objects[i].color[3], 1.0f) << c.what;
    rt->end_scene();
  }
}

// Both opaque queues full of reflective shapes: the store stops at its capacity,
// the scene mesh at the first record that does not fit, and the frame draws.
TEST_F(ShaderPassTest, FullQueuesOnTheRayTracedRendererStopAtEveryCapacity) {
  set_option(OPTION_RAYTRACING, 1);
  RenderShaderRaytrace *rt = start<RenderShaderRaytrace>();
  testing::internal::CaptureStderr();
  frame(rt, look_from_side, [&] {
    set_colour(0.8f, 0.8f, 0.8f, 1);
    for (int i = 0; i < DRAW_QUEUE_SIZE; i++) {
      const float pos[3] = {-1.5f + 0.006f * i, 0, 0.5f};
      rt->draw_sphere(pos, kZero3, kZero3, kIdentity, 0, 0.05f, nullptr, nullptr, 0);
      rt->draw_env_sphere(pos, kZero3, kZero3, kIdentity, 0, 0.05f, nullptr, nullptr, false, 0);
    }
  });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rt->queues.body.count, DRAW_QUEUE_SIZE);
  EXPECT_EQ(rt->queues.environment.count, DRAW_QUEUE_SIZE);
  EXPECT_EQ(rt->objects.count, RAYTRACE_OBJECTS);
  EXPECT_LE(rt->scene_mesh.vertex_count, SCENE_MESH_VERTICES);
  for (int i = 0; i < rt->scene_mesh.index_count; i++)
    ASSERT_LT(rt->scene_mesh.indices[i], rt->scene_mesh.vertex_count);
  EXPECT_EQ(rt->mesh_upload_failed, 0);
}

// A crowd of tiny boxes within a mirror's reach, drawn before one red box whose
// surface comes nearest: the mirror traces only the boxes its batches hold, the
// nearest among them, so the red one shows on the side facing it.
TEST_F(ShaderPassTest, ACrowdByAMirrorIsTracedInAFewBatchesNearestFirst) {
  set_option(OPTION_RAYTRACING, 1);
  RenderShaderRaytrace *rt = start<RenderShaderRaytrace>();
  ASSERT_EQ(option_value(OPTION_RAYTRACING), 1);
  const int crowd = 240;
  auto red_facing = [&](bool red) {
    frame(rt, look_from_side, [&] {
      set_colour(1, 1, 1, 1);
      sphere(rt, 0, 0, 1, 0.5f);
      set_colour(0.5f, 0.5f, 0.5f, 1);
      // Behind the mirror, 0.9 from its centre: within its reach of 0.5 + 2 x 0.4.
      const float tiny[3] = {0.01f, 0.01f, 0.01f};
      for (int i = 0; i < crowd; i++) {
        const float pos[3] = {-0.3f + 0.0025f * static_cast<float>(i), 0.85f, 1.0f};
        rt->draw_env_box(pos, kZero3, kZero3, kIdentity, tiny, 0, nullptr, nullptr, false, 0);
      }
      if (!red) return;
      set_colour(1, 0, 0, 1);
      const float pos[3] = {0.75f, 0, 1}, sides[3] = {0.3f, 0.3f, 0.3f};
      rt->draw_env_box(pos, kZero3, kZero3, kIdentity, sides, 0, nullptr, nullptr, false, 0);
    });
    const Rgb p = pixel_at(0.45, -0.1, 1);
    return p[0] - (p[1] + p[2]) / 2;
  };
  const int without = red_facing(false);
  const int kept = RAYTRACE_BATCH[RAYTRACE_BOX] * RAYTRACE_RECORD_BATCHES[RAYTRACE_BOX];
  EXPECT_EQ(rt->traced_batches, RAYTRACE_RECORD_BATCHES[RAYTRACE_BOX]);
  EXPECT_EQ(rt->objects_left_out, crowd - kept);
  const int with = red_facing(true);
  EXPECT_EQ(rt->traced_batches, RAYTRACE_RECORD_BATCHES[RAYTRACE_BOX]) << "the red box takes a crowd's place";
  EXPECT_EQ(rt->objects_left_out, crowd + 1 - kept);
  EXPECT_EQ(rt->traced.refused, 0);
  EXPECT_GT(with, without + 20) << "the nearest box, stored last, is traced";
}

// Mirrors that fill the window, each within every other's reach: the frame's traced
// batches and reflected scene stop at their allowances (the rest drawn untraced),
// and what the driver shades in those passes, read back from its own counters,
// stays within them.
TEST_F(ShaderPassTest, MirrorsFillingTheWindowAreTracedWithinTheFramesAllowances) {
  set_option(OPTION_RAYTRACING, 1);
  RenderShaderRaytrace *rt = start<RenderShaderRaytrace>();
  ASSERT_EQ(option_value(OPTION_RAYTRACING), 1);
  const int mirrors = 24;
  auto look_into = [] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 320.0 / 240.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, -6, 1, 0, 0, 1, 0, 0, 1);
  };
  frame(rt, look_into, [&] {
    for (int i = 0; i < mirrors; i++) {
      const float x = -0.5f + 0.04f * static_cast<float>(i);
      set_colour(0.2f + 0.03f * static_cast<float>(i), 0.8f, 0.9f, 1);
      if (i % 4 == 3) {
        const float pos[3] = {x, 0, 1};
        rt->draw_capsule(pos, kZero3, kZero3, kIdentity, 0, 3.0f, 2.0f, nullptr, nullptr, 0);
      } else {
        sphere(rt, x, 0, 1, 2.5f);
      }
    }
  });
  const double window = GlTest::kWidth * GlTest::kHeight;
  EXPECT_GT(rt->traced.refused, 0);
  EXPECT_GT(rt->reflected.refused, 0);
  EXPECT_LE(rt->traced.used, RAYTRACE_TRACED_WINDOWS * window);
  EXPECT_LE(rt->reflected.used, RAYTRACE_REFLECTED_WINDOWS * window);
  EXPECT_GT(rt->traced_batches, 0) << "the first mirrors are traced";
  EXPECT_LT(rt->traced_batches, mirrors * 3);
  const Rgb middle = pixel(GlTest::kWidth / 2, GlTest::kHeight / 2);
  EXPECT_GT(brightness(middle), 30) << "the untraced mirrors still show";

  if (!GLEW_ARB_pipeline_statistics_query) GTEST_SKIP() << "the driver counts no shader invocations";
  // The traced pass again over the frame's queues and stencil, its fragments
  // counted by the driver.
  look_into();
  GLuint64 shaded = gl_query_count(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, [&] { rt->draw_traced_objects(); });
  EXPECT_GT(shaded, 0u);
  EXPECT_LE(static_cast<double>(shaded), rt->traced.used);
  EXPECT_LE(static_cast<double>(shaded), RAYTRACE_TRACED_WINDOWS * window);
  shaded = gl_query_count(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, [&] { rt->draw_reflectors(); });
  // The reflected scene's pixels are an estimate from its images' solid angles:
  // llvmpipe shades up to about twice it here (each small reflected triangle takes
  // a block of its own), far under what two dozen mirrors reflecting one another
  // would shade unbounded (some 25 windows each).
  EXPECT_GT(shaded, 0u);
  EXPECT_LE(static_cast<double>(shaded), 3 * RAYTRACE_REFLECTED_WINDOWS * window);
}

// An orthographic view along +y, the floor's horizon level with the mirrors.
void look_along_y() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2.6, 2.6, -1.95, 1.95, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, -10, 1.3, 0, 0, 1.3, 0, 0, 1);
}

// Mirrors against the frame's reflected allowances, a table of counts and sizes.
// Each mirror gives the driver the scene mesh but its own triangles and takes them
// with its pixels from the frame's allowances: small mirrors stop at the triangles,
// window-filling ones at the pixels, and the driver's own count of primitives is
// what they took. The last mirror let through shows the scene, the first past the
// allowance does not.
TEST_F(ShaderPassTest, MirrorsReflectTheSceneWithinTheFramesTrianglesAndPixels) {
  set_option(OPTION_RAYTRACING, 1);
  RenderShaderRaytrace *rt = start<RenderShaderRaytrace>();
  ASSERT_EQ(option_value(OPTION_RAYTRACING), 1);
  const double window = GlTest::kWidth * GlTest::kHeight;
  const double triangles_allowed = RAYTRACE_REFLECTED_MESHES * SCENE_MESH_INDICES / 3.0;
  // Boxes (reflective, but no mirrors) in two rings about x = -1.3 and 1.3, then the
  // mirrors: those from `shown` on in sight `spacing` apart from x = -1.3, the
  // others in a row far off to the left.
  auto scene = [&](int count, float radius, int shown, int in_sight, float spacing) {
    frame(rt, look_along_y, [&] {
      set_colour(1, 0, 0, 1);
      for (int k = 0; k < 12; k++) {
        const double angle = (k % 6) * M_PI / 3;
        box(rt, (k < 6 ? -1.3f : 1.3f) + 1.3f * static_cast<float>(std::cos(angle)), 0,
            1.3f + 1.3f * static_cast<float>(std::sin(angle)), 0.5f);
      }
      set_colour(0.9f, 0.9f, 0.9f, 1);
      for (int i = 0; i < count; i++) {
        const int k = i - shown;
        if (k >= 0 && k < in_sight)
          sphere(rt, -1.3f + spacing * static_cast<float>(k), 0, 1.3f, radius);
        else
          sphere(rt, -40.0f - 0.7f * static_cast<float>(i), 30, 1.3f, radius);
      }
    });
  };
  struct Case {
    const char *what;
    int mirrors;
    float radius;
    int in_sight;
    float spacing;
    bool past_pixels, past_triangles;
  };
  // clang-format off
  const Case cases[] = {
      {"a few small mirrors",              8,   0.3f, 8,  0.5f,  false, false},
      {"a crowd of small mirrors",         100, 0.3f, 8,  0.5f,  false, true},
      {"a few mirrors filling the window", 24,  1.2f, 24, 0.15f, true,  false},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    scene(c.mirrors, c.radius, 0, c.in_sight, c.spacing);
    const int refused = c.mirrors - rt->reflector_draws;
    EXPECT_LE(rt->reflected.used, RAYTRACE_REFLECTED_WINDOWS * window);
    EXPECT_LE(rt->reflected_triangles.used, triangles_allowed);
    EXPECT_EQ(rt->reflected.refused > 0, c.past_pixels);
    EXPECT_EQ(rt->reflected_triangles.refused > 0, c.past_triangles);
    EXPECT_EQ(rt->reflected.refused + rt->reflected_triangles.refused, refused);
    EXPECT_GT(rt->reflector_draws, 0) << "the first mirrors are reflected";
    // Each mirror past the triangles is one of those the scene mesh could not hold,
    // which are given all of it: no such mirror would have fitted.
    if (c.past_triangles) EXPECT_LT(rt->reflected_triangles.left, rt->scene_mesh.buffer.index_count / 3.0);

    if (!GLEW_ARB_pipeline_statistics_query) continue;
    // The reflected pass again over the frame's queues and stencil, its primitives
    // counted by the driver.
    look_along_y();
    const GLuint64 primitives = gl_query_count(GL_PRIMITIVES_SUBMITTED_ARB, [&] { rt->draw_reflectors(); });
    EXPECT_EQ(static_cast<double>(primitives), rt->reflected_triangles.used);
    EXPECT_EQ(rt->reflected.refused + rt->reflected_triangles.refused, refused) << "the same again";
  }

  // The crowd once more, the last mirror let through and the first past the
  // allowance in sight, each in a ring of boxes. Under the mirrors' shiny layer
  // (which lets a tenth through where a mirror faces the eye) the reflected scene
  // is faint: the pass is read back by itself, over the frame's own stencil.
  scene(100, 0.3f, 0, 0, 0);
  const int through = rt->reflector_draws;
  ASSERT_GT(through, 0);
  ASSERT_LT(through, 100);
  scene(100, 0.3f, through - 1, 2, 2.6f);
  EXPECT_EQ(rt->reflector_draws, through) << "the pixels in sight change nothing here";
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  look_along_y();
  rt->draw_reflectors();
  // The pixels the pass drew over the mirror at x.
  auto drawn_over = [&](float x) {
    const auto centre = project(x, 0, 1.3);
    const int r = static_cast<int>(0.3 * GlTest::kWidth / 5.2) + 1;
    int n = 0;
    for (int y = -r; y <= r; y++)
      for (int dx = -r; dx <= r; dx++) n += brightness(pixel(centre.first + dx, centre.second + y)) > 0;
    return n;
  };
  EXPECT_GT(drawn_over(-1.3f), 30) << "the ring of boxes in the last mirror let through";
  EXPECT_EQ(drawn_over(1.3f), 0) << "the first past the allowance";
}

// The shiny layer belongs to the body queue's records, numbered in the stencil by
// the main pass. An environment record holds no number of its own: the 256th after
// one body sphere, a red box behind that sphere, would have carried the sphere's
// number 0 and laid its layer (and its depth) over it, the box then drawn through
// the sphere.
TEST_F(ShaderPassTest, TheShinyLayerIsTheBodyRecordsAloneNeverAnEnvironmentOnesThroughThem) {
  set_option(OPTION_RAYTRACING, 1);
  RenderShaderRaytrace *rt = start<RenderShaderRaytrace>();
  ASSERT_EQ(option_value(OPTION_RAYTRACING), 1);
  const float tiny[3] = {0.01f, 0.01f, 0.01f}, wide[3] = {1.2f, 0.2f, 1.2f};
  frame(rt, look_along_y, [&] {
    set_colour(1, 1, 1, 1);
    sphere(rt, 0, 0, 1.3f, 0.5f);
    set_colour(0.5f, 0.5f, 0.5f, 1);
    for (int i = 0; i < 255; i++) {
      const float pos[3] = {-30.0f - 0.1f * static_cast<float>(i), 0, 1.3f};
      rt->draw_env_box(pos, kZero3, kZero3, kIdentity, tiny, 0, nullptr, nullptr, false, 0);
    }
    // Behind the sphere, out of its traced reach (0.85 + 2 x 0.5 from its centre).
    set_colour(1, 0, 0, 1);
    const float behind[3] = {0, 3, 1.3f};
    rt->draw_env_box(behind, kZero3, kZero3, kIdentity, wide, 0, nullptr, nullptr, false, 0);
  });
  ASSERT_EQ(rt->queues.environment.count, 256);
  EXPECT_EQ(rt->overlay_records, 1);
  EXPECT_EQ(rt->traced_batches, 0);
  for (const double x : {-0.15, 0.0, 0.15}) {
    const Rgb p = pixel_at(x, 0, 1.3);
    EXPECT_LT(p[0] - (p[1] + p[2]) / 2, 40) << "the box behind the sphere shows through it at x " << x;
  }
  const Rgb beside = pixel_at(0.56, 3, 1.3);
  EXPECT_GT(beside[0] - (beside[1] + beside[2]) / 2, 60) << "the box itself, beside the sphere";
}

const char *break_shiny(int row, const char *) {
  static const char broken[] = "void main() { this is not glsl }\n";
  return std::strcmp(shader_program_table[row].name, "sh_diff_ao12_shiny") == 0 ? broken : nullptr;
}

TEST_F(ShaderPassTest, ABrokenRayTraceProgramTurnsTheOptionOffButTheRendererStays) {
  set_option(OPTION_RAYTRACING, 1);
  program_body_hook = break_shiny;
  RenderShaderRaytrace *rt = start<RenderShaderRaytrace>();
  program_body_hook = nullptr;
  EXPECT_EQ(option_value(OPTION_RAYTRACING), 0);
  for (int i = 0; i < 100; i++)
    frame(rt, look_from_side, [&] {
      set_colour(1, 1, 1, 1);
      sphere(rt, 0, 0, 1, 0.5f);
    });
  EXPECT_EQ(rt->overlay_records, 0) << "no flat overlay without its program";
  // A mode change chooses the shader renderer.
  stop();
  register_shader_renderers();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(create_renderer());
  testing::internal::GetCapturedStderr();
  EXPECT_NE(dynamic_cast<RenderShader *>(active_renderer), nullptr);
  EXPECT_EQ(dynamic_cast<RenderShaderRaytrace *>(active_renderer), nullptr);
  destroy_renderer();
}

}  // namespace

}  // namespace test_shader_passes
