// Flame drawing: the camera-facing squares built for the particles (corners,
// texture coordinates, colours, the mirrored copy), what one context's draw hands
// GL (read back through GL's feedback mode: triangles, window positions and
// colours by the options "shaders" and "reflection"), the shared buffer that only
// grows, the point-sprite variant, and the whole flames pass over a grey frame
// (pixels read back): blend modes, slots and fighters left out, the GL state after.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cosmetics/cosmetics.h"
#include "cosmetics/effects.h"
#include "cosmetics/flame_draw.h"
#include "customs/flame_params.h"
#include "cosmetics/flames.h"
#include "particles/particles.h"
#include "options/options.h"
#include "render/gl_test_env.h"
#include "world_shader/world_shader.h"
#include "render/texture.h"
#include "sim/records.h"
#include "sim/server_lines.h"

namespace {

using V3 = std::array<float, 3>;

V3 corner(const FlameVertex &v) { return {v.x, v.y, v.z}; }
V3 minus(const V3 &a, const V3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const V3 &a, const V3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const V3 &a) { return std::sqrt(dot(a, a)); }

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kOpaque[4] = {1, 1, 1, 1};

// One particle of size 0.1 at P under the identity view: right (1, 0, 0), up
// (0, 1, 0), so A = (-1, -1, 0) and B = (1, -1, 0).
TEST(FlameQuads, SixCornersOfOneParticleUnderTheIdentityView) {
  const float pos[3] = {1.0f, 2.0f, 3.0f};
  const float col[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  const float size[3] = {0.1f, 7.0f, 7.0f};  // only the first component counts
  FlameVertex v[6];
  build_flame_quads(1, pos, col, size, kIdentity, kOpaque, false, v);
  const float want[6][5] = {
      {0.9f, 1.9f, 3.0f, 0, 0}, {1.1f, 1.9f, 3.0f, 1, 0}, {1.1f, 2.1f, 3.0f, 1, 1},
      {1.1f, 2.1f, 3.0f, 1, 1}, {0.9f, 2.1f, 3.0f, 0, 1}, {0.9f, 1.9f, 3.0f, 0, 0},
  };
  for (int k = 0; k < 6; k++) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(v[k].x, want[k][0]);
    EXPECT_FLOAT_EQ(v[k].y, want[k][1]);
    EXPECT_FLOAT_EQ(v[k].z, want[k][2]);
    EXPECT_EQ(v[k].u, want[k][3]);
    EXPECT_EQ(v[k].v, want[k][4]);
    EXPECT_EQ(v[k].r, 0.2f);
    EXPECT_EQ(v[k].g, 0.4f);
    EXPECT_EQ(v[k].b, 0.6f);
    EXPECT_EQ(v[k].a, 0.8f);
  }
}

// Whatever the view, a particle of size s is a square of side 2s around P, in the
// plane facing the camera; every channel (alpha too) is multiplied by the tint;
// the mirrored copy keeps x, y and the corner offsets and puts the centre at -Pz.
TEST(FlameQuads, CameraFacingSquaresTintedAndMirrored) {
  // Views as GL modelview matrices (column order): identity, a camera turned about
  // z by 90 degrees, and one looking down the x axis with z up.
  const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float side_on[16] = {0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -5, 1};
  const float *views[] = {kIdentity, turned, side_on};
  const float pos[6] = {0.5f, -1.0f, 2.0f, -3.0f, 0.25f, 0.75f};
  const float col[8] = {1.0f, 0.5f, 0.25f, 1.0f, 0.0f, 1.0f, 2.0f, 0.5f};
  const float size[6] = {0.15f, 0, 0, 0.4f, 0, 0};
  const float tint[4] = {0.5f, 0.25f, 1.0f, 0.5f};
  for (const float *m : views) {
    const V3 view_dir = {m[2], m[6], m[10]};  // the camera's z axis in world space
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(std::string(mirrored ? "mirrored, " : "") + "view " +
                   std::to_string(&m - views));
      FlameVertex v[12];
      build_flame_quads(2, pos, col, size, m, tint, mirrored, v);
      for (int p = 0; p < 2; p++) {
        const FlameVertex *q = v + 6 * p;
        const float s = size[3 * p];
        const V3 centre = {pos[3 * p], pos[3 * p + 1], mirrored ? -pos[3 * p + 2] : pos[3 * p + 2]};
        // Sides 2s, at right angles, in the plane facing the camera.
        const V3 e1 = minus(corner(q[1]), corner(q[0])), e2 = minus(corner(q[2]), corner(q[1]));
        EXPECT_NEAR(length(e1), 2 * s, 1e-5);
        EXPECT_NEAR(length(e2), 2 * s, 1e-5);
        EXPECT_NEAR(dot(e1, e2), 0, 1e-6);
        EXPECT_NEAR(dot(e1, view_dir), 0, 1e-6);
        EXPECT_NEAR(dot(e2, view_dir), 0, 1e-6);
        // Opposite corners about the centre; the triangles share the diagonal.
        for (int i = 0; i < 3; i++) {
          EXPECT_NEAR(corner(q[0])[i] + corner(q[2])[i], 2 * centre[i], 1e-5) << i;
          EXPECT_NEAR(corner(q[1])[i] + corner(q[4])[i], 2 * centre[i], 1e-5) << i;
        }
        EXPECT_EQ(corner(q[3]), corner(q[2]));
        EXPECT_EQ(corner(q[5]), corner(q[0]));
        // The mirrored copy: x, y and the corner offsets kept, the centre's z negated.
        FlameVertex upright[12];
        build_flame_quads(2, pos, col, size, m, tint, false, upright);
        for (int k = 0; k < 6; k++) {
          const FlameVertex &u = upright[6 * p + k];
          EXPECT_EQ(q[k].x, u.x);
          EXPECT_EQ(q[k].y, u.y);
          EXPECT_NEAR(q[k].z - centre[2], u.z - pos[3 * p + 2], 1e-6) << k;
        }
        for (int k = 0; k < 6; k++) {
          EXPECT_EQ(q[k].r, col[4 * p] * tint[0]);
          EXPECT_EQ(q[k].g, col[4 * p + 1] * tint[1]);
          EXPECT_EQ(q[k].b, col[4 * p + 2] * tint[2]) << "not clamped";
          EXPECT_EQ(q[k].a, col[4 * p + 3] * tint[3]);
        }
      }
    }
  }
}

// ---- through GL ----

struct FedVertex {
  float x, y, z;  // window coordinates
  float rgba[4];
};

// The triangles GL receives while draw runs, read in feedback mode (3D + colour).
std::vector<std::array<FedVertex, 3>> fed_triangles(void (*draw)(particles::Context *),
                                                    particles::Context *context) {
  static std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw(context);
  const int n = glRenderMode(GL_RENDER);
  std::vector<std::array<FedVertex, 3>> out;
  auto vertex = [&](int at) {
    FedVertex v;
    v.x = buffer[at], v.y = buffer[at + 1], v.z = buffer[at + 2];
    for (int c = 0; c < 4; c++) v.rgba[c] = buffer[at + 3 + c];
    return v;
  };
  for (int i = 0; i < n;) {
    const int token = static_cast<int>(buffer[i++]);
    if (token == GL_POLYGON_TOKEN) {
      const int count = static_cast<int>(buffer[i++]);
      if (count == 3) out.push_back({vertex(i), vertex(i + 7), vertex(i + 14)});
      i += 7 * count;
    } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
               token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
      i += 7;
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      i += 14;
    } else {
      i++;  // pass-through tokens carry one value
    }
  }
  return out;
}

class FlameDrawTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(context_.gen_particle_groups(1, particles::MAX_GROUP_SIZE), 0);
    ASSERT_TRUE(context_.current_group(0));
    context_.time_step(1.0f);
    context_.source_velocity({0, 0, 0});
    context_.source_starting_age(0, 0);
    // 8 pixels per unit: x and y -20..20 over 320 x 240, depth -10..10.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-20, 20, -15, 15, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
  }
  // One particle born exactly at p.
  void emit(particles::Vec3 p, float size, particles::Vec3 colour, float alpha) {
    context_.source_size({size, size, size});
    context_.source_colour(colour, alpha);
    context_.source(1.0f, particles::Domain::point(p));
  }
  particles::Context context_;
};

// The squares go out as two triangles per particle, tinted by 0.5 in every channel
// without "shaders" and by the world shader's ambient colour (set white here) with
// it; a second, mirrored pair only with "shaders" and "reflection" both on.
TEST_F(FlameDrawTest, OptionsPickTheTintAndTheMirrorPass) {
  set_background(WORLD_SHADER_AMBIENT_COLOR, 1.0f, 1.0f, 1.0f);
  set_background(WORLD_SHADER_MIRROR_COLOR, 1.0f, 1.0f, 1.0f);
  emit({2.0f, 1.0f, 3.0f}, 0.5f, {0.8f, 0.4f, 0.2f}, 0.6f);
  struct Case {
    int shaders, reflection;
    size_t triangles;
    float tint;
  };
  const Case cases[] = {{0, 0, 2, 0.5f}, {0, 1, 2, 0.5f}, {1, 0, 2, 1.0f}, {1, 1, 4, 1.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE("shaders " + std::to_string(c.shaders) + ", reflection " +
                 std::to_string(c.reflection));
    set_option(OPTION_SHADERS, c.shaders);
    set_option(OPTION_REFLECTION, c.reflection);
    const auto tris = fed_triangles(draw_flame_particles, &context_);
    ASSERT_EQ(tris.size(), c.triangles);
    for (size_t t = 0; t < tris.size(); t++) {
      for (const FedVertex &v : tris[t]) {
        EXPECT_NEAR(v.rgba[0], 0.8f * c.tint, 1e-6);
        EXPECT_NEAR(v.rgba[1], 0.4f * c.tint, 1e-6);
        EXPECT_NEAR(v.rgba[2], 0.2f * c.tint, 1e-6);
        EXPECT_NEAR(v.rgba[3], 0.6f * c.tint, 1e-6);
        // Window x and y: the square of side 1 around (2, 1), 8 pixels per unit.
        EXPECT_NEAR(std::abs(v.x - (160 + 8 * 2.0f)), 4.0f, 1e-3);
        EXPECT_NEAR(std::abs(v.y - (120 + 8 * 1.0f)), 4.0f, 1e-3);
        // Depth: z 3 above the floor, -3 for the mirrored copy (window z = 0.5 - z / 20).
        EXPECT_NEAR(v.z, t < 2 ? 0.35f : 0.65f, 1e-5);
      }
    }
  }
}

TEST_F(FlameDrawTest, EmptyOrMissingContextDrawsNothingAndTheMatrixIsKept) {
  EXPECT_TRUE(fed_triangles(draw_flame_particles, &context_).empty());
  EXPECT_TRUE(fed_triangles(draw_flame_particles, nullptr).empty());
  glTranslatef(1.0f, 2.0f, 3.0f);
  emit({0, 0, 0}, 0.5f, {1, 1, 1}, 1);
  GLint depth_before = 0, depth_after = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
  EXPECT_EQ(fed_triangles(draw_flame_particles, &context_).size(), 2u);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
  EXPECT_EQ(depth_after, depth_before);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_EQ(m[12], 1.0f);
  EXPECT_EQ(m[14], 3.0f);
  for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
    EXPECT_FALSE(glIsEnabled(array)) << array;
}

// The square buffer holds 6 vertices per particle of the largest group drawn so far.
TEST_F(FlameDrawTest, TheSquareBufferOnlyGrows) {
  const int before = flame_quad_capacity();
  const int start = before / 6;  // particles the buffer already holds room for
  for (int i = 0; i < start + 3; i++) emit({0, 0, 0}, 0.1f, {1, 1, 1}, 1);
  fed_triangles(draw_flame_particles, &context_);
  EXPECT_EQ(flame_quad_capacity(), 6 * (start + 3));
  context_.kill_old(-1.0f, false);  // every particle dies
  emit({0, 0, 0}, 0.1f, {1, 1, 1}, 1);
  EXPECT_EQ(fed_triangles(draw_flame_particles, &context_).size(), 2u);
  EXPECT_EQ(flame_quad_capacity(), 6 * (start + 3));
}

// The point-sprite variant: one point per live particle straight from the packed
// array, then arrays and point sprites off.
TEST_F(FlameDrawTest, PointSpritesDrawOnePointPerParticle) {
  auto points = [&] {
    static std::vector<GLfloat> buffer(1 << 12);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw_flame_points(&context_);
    const int n = glRenderMode(GL_RENDER);
    std::vector<std::array<float, 2>> out;
    for (int i = 0; i + 3 < n; i += 4)
      if (static_cast<int>(buffer[i]) == GL_POINT_TOKEN) out.push_back({buffer[i + 1], buffer[i + 2]});
    return out;
  };
  EXPECT_TRUE(points().empty());
  emit({1, 1, 0}, 0.1f, {1, 0, 0}, 1);
  emit({-2, 0.5f, 0}, 0.1f, {0, 1, 0}, 1);
  const auto drawn = points();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_NEAR(drawn[0][0], 168.0f, 1e-3);
  EXPECT_NEAR(drawn[1][0], 144.0f, 1e-3);
  EXPECT_NEAR(drawn[1][1], 124.0f, 1e-3);
  EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

// ---- the flames pass ----

// A layer that takes every call and does nothing: a step through it only marks the
// flames as stepped, so the tests place the particles themselves.
class NullLayer final : public FlameLayer {
 public:
  void time_step(float) override {}
  void source_size(particles::Vec3) override {}
  void target_size(particles::Vec3, particles::Vec3) override {}
  void source_velocity(particles::Vec3) override {}
  void source_colour(particles::Vec3, float) override {}
  void target_colour(particles::Vec3, float, float) override {}
  void source_starting_age(float, float) override {}
  void source(float, const particles::Domain &) override {}
  void gravitate(float, float, float) override {}
  void damping(particles::Vec3, float, float) override {}
  void follow(float, float, float) override {}
  void sink(bool, const particles::Domain &) override {}
  void orbit_point(particles::Vec3, float, float, float) override {}
  void gravity(particles::Vec3) override {}
  void random_displace(const particles::Domain &) override {}
  void move(bool, bool) override {}
  void kill_old(float, bool) override {}
};

struct Rgb {
  int r, g, b;
};

constexpr int kAgeLimit = 17, kBlend = 3, kEmitAmount = 20;  // flame parameter rows

class FlamesPassTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    create_flame_systems();
    set_player_name(0, "kelm");
    set_player_name(1, "ziz");
    // An opaque white flame picture: the squares show their vertex colours.
    std::filesystem::create_directories("custom/ziz");
    ASSERT_TRUE(dir_.write_file("custom/ziz/flame.tga",
                                make_tga(2, 2, 2, 32, std::string(16, '\xff'))));
    ASSERT_TRUE(load_flame_texture(0));
    ASSERT_TRUE(load_flame_texture(1));
    for (int f = 0; f < FLAME_FIGHTERS; f++)
      for (int s = 0; s < FLAME_SLOTS; s++) players[f].customs.flames[s] = FlameRecord{};
    look_down_at_ground(2.0, 1.5);  // 80 pixels per unit
    glDisable(GL_LIGHTING);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  void TearDown() override {
    destroy_flame_systems();
    GlTest::TearDown();
  }

  // Slot s of fighter f shown (age_limit 25) with that blend, and one particle of
  // colour (0.8, 0.8, 0.8), alpha 1, half side 0.3 at (x, y, 0) in its context.
  static void slot_with_particle(int f, int s, int blend, float x, float y, int age_limit = 25) {
    FlameRecord *rec = &players[f].customs.flames[s];
    flame_set_param(rec, kAgeLimit, static_cast<float>(age_limit));
    flame_set_param(rec, kBlend, static_cast<float>(blend));
    particles::Context *c = flame_context(f * FLAME_SLOTS + s);
    c->time_step(1.0f);
    c->source_size({0.3f, 0.3f, 0.3f});
    c->source_colour({0.8f, 0.8f, 0.8f}, 1.0f);
    c->source(1.0f, particles::Domain::point({x, y, 0.0f}));
  }
  // The latest update stepped a slot (slot 4 of fighter 0 made active for it), or
  // stepped none.
  static void mark_stepped(bool stepped) {
    FlameLayer *none[FLAME_CONTEXTS] = {};
    step_flames(none);
    if (!stepped) return;
    FlameRecord *rec = &players[0].customs.flames[4];
    flame_set_param(rec, kEmitAmount, 50.0f);
    if (flame_param_raw(rec, kAgeLimit) == 0) flame_set_param(rec, kAgeLimit, 1.0f);
    NullLayer layer;
    ASSERT_TRUE(flame_step(layer, 0, 4, draw_flame_random()));
    ASSERT_TRUE(flames_stepped());
  }
  // draw_flames over a grey frame.
  static void draw_over_grey() {
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_flames();
    glFinish();
  }
  static Rgb pixel_at(double x, double y) {
    unsigned char p[4];
    glReadPixels(static_cast<int>(160 + 80 * x), static_cast<int>(120 + 80 * y), 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static void expect_near(Rgb got, int want, const char *what) {
    EXPECT_NEAR(got.r, want, 2) << what;
    EXPECT_NEAR(got.g, want, 2) << what;
    EXPECT_NEAR(got.b, want, 2) << what;
  }
};

// Grey 0.5 under a square of colour 0.8 x 0.5 (the tint without "shaders"): blend 1
// adds colour times alpha (0.4 x 0.5), any other blend multiplies the background by
// one minus the colour (0.6). A slot with age_limit 0 is not drawn; fighter 1's
// flames follow option "ziz".
TEST_F(FlamesPassTest, BlendOneBrightensOtherBlendsDarkenAndHiddenSlotsStayGrey) {
  slot_with_particle(0, 0, 1, -1.0f, 0.5f);   // additive
  slot_with_particle(0, 1, 0, 0.0f, 0.5f);    // darkening
  slot_with_particle(0, 2, 7, 1.0f, 0.5f);    // any other value darkens too
  slot_with_particle(0, 3, 1, -1.0f, -0.8f, 0);  // age_limit 0: hidden
  slot_with_particle(1, 0, 1, 1.0f, -0.8f);   // fighter 1
  mark_stepped(true);
  draw_over_grey();
  expect_near(pixel_at(-1.0, 0.5), 128 + 51, "additive");
  expect_near(pixel_at(0.0, 0.5), 77, "darkened");
  expect_near(pixel_at(1.0, 0.5), 77, "darkened by blend 7");
  expect_near(pixel_at(-1.0, -0.8), 128, "age_limit 0");
  expect_near(pixel_at(1.0, -0.8), 128 + 51, "fighter 1");
  expect_near(pixel_at(-1.5, 0.0), 128, "beside the squares");

  set_option(OPTION_ZIZ, 0);
  draw_over_grey();
  expect_near(pixel_at(1.0, -0.8), 128, "ziz off");
  expect_near(pixel_at(-1.0, 0.5), 128 + 51, "kelm still on");
  set_option(OPTION_KELM, 0);
  set_option(OPTION_ZIZ, 1);
  draw_over_grey();
  expect_near(pixel_at(-1.0, 0.5), 128, "kelm off");
  expect_near(pixel_at(1.0, -0.8), 128 + 51, "ziz on again");
}

// Nothing is drawn while no slot stepped in the latest update, particles or not;
// nor for a fighter whose flame texture is gone.
TEST_F(FlamesPassTest, NothingWithoutAStepOrATexture) {
  slot_with_particle(0, 0, 1, 0.0f, 0.0f);
  slot_with_particle(1, 0, 1, 1.0f, 0.0f);
  mark_stepped(false);
  draw_over_grey();
  expect_near(pixel_at(0.0, 0.0), 128, "no step");
  mark_stepped(true);
  flame_texture(1)->destroy();
  draw_over_grey();
  expect_near(pixel_at(0.0, 0.0), 128 + 51, "stepped");
  expect_near(pixel_at(1.0, 0.0), 128, "no GL texture for fighter 1");
}

// The scene's two calls together: an emitter on fighter 0's head at its editor
// defaults, stepped once by update_flames with squares of half side 1, shows over
// the head, brightening the grey with blend 1 and darkening it with blend 0.
TEST_F(FlamesPassTest, AnUpdatedEmitterShowsOverItsBody) {
  const dReal *head = dBodyGetPosition(players[0].body[BODY_HEAD]);
  for (int blend : {1, 0}) {
    SCOPED_TRACE("blend " + std::to_string(blend));
    srand48(3);
    FlameRecord *rec = &players[0].customs.flames[0];
    for (int i = 0; i < FLAME_PARAMS; i++)
      flame_set_param(rec, i, flame_param_table[i].default_value);
    flame_set_param_by_name(rec, "emit_amount", 100);  // 30 particles a step
    flame_set_param_by_name(rec, "size", 100);
    flame_set_param_by_name(rec, "size_random", 0);
    flame_set_param_by_name(rec, "blend", static_cast<float>(blend));
    flame_context(0)->kill_old(-1.0f, false);
    update_flames();
    ASSERT_TRUE(flames_stepped());
    ASSERT_GT(flame_context(0)->group_count(), 0);
    glLoadIdentity();
    glTranslatef(-static_cast<float>(head[0]), -static_cast<float>(head[1]), 0.0f);
    draw_over_grey();
    const Rgb centre = pixel_at(0.0, 0.0);
    if (blend == 1)
      EXPECT_GT(centre.b, 140) << "brighter than the grey 128";
    else
      EXPECT_LT(centre.b, 116) << "darker than the grey 128";
    expect_near(pixel_at(1.8, 1.35), 128, "far from the head");
  }
}

// The pass leaves texturing off, lighting on, depth writes on, blending and the
// depth test on with LESS, flat shading, the blend function source alpha / one,
// the texture matrix as it was and the modelview matrix current.
TEST_F(FlamesPassTest, LeavesTheStateAsListed) {
  slot_with_particle(0, 0, 0, 0.0f, 0.0f);
  mark_stepped(true);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(2.0f, 2.0f, 1.0f);
  glMatrixMode(GL_PROJECTION);
  glShadeModel(GL_SMOOTH);
  glDepthFunc(GL_ALWAYS);
  glDisable(GL_BLEND);
  GLint texture_depth = 0;
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &texture_depth);
  glMatrixMode(GL_MODELVIEW);
  draw_over_grey();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  GLboolean depth_writes = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
  EXPECT_EQ(depth_writes, GL_TRUE);
  GLint v = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &v);
  EXPECT_EQ(v, GL_LESS);
  glGetIntegerv(GL_SHADE_MODEL, &v);
  EXPECT_EQ(v, GL_FLAT);
  glGetIntegerv(GL_BLEND_SRC, &v);
  EXPECT_EQ(v, GL_SRC_ALPHA);
  glGetIntegerv(GL_BLEND_DST, &v);
  EXPECT_EQ(v, GL_ONE);
  glGetIntegerv(GL_MATRIX_MODE, &v);
  EXPECT_EQ(v, GL_MODELVIEW);
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &v);
  EXPECT_EQ(v, texture_depth);
  GLfloat m[16];
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  EXPECT_EQ(m[0], 2.0f) << "the texture matrix is restored";
  expect_near(pixel_at(0.0, 0.0), 77, "drawn");
}

}  // namespace
