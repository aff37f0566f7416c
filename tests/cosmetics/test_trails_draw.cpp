// Limb trails with a real fixed-function renderer: the renderer's construction and
// release create and delete them, apply_trail_customs picks colour or picture from
// the record and the fighter's folder, and RenderBasic's scene pass draws them
// (pixels read back), leaving the GL state as it found it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "cosmetics/cosmetics.h"
#include "cosmetics/trails.h"
#include "render/draw_count.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/render.h"
#include "render/text_overlay.h"
#include "render/texture.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "support/hook_tables.h"

namespace {

constexpr int kRed = 2, kBlue = 4, kGreen = 10;  // colour_table rows

struct Rgba {
  int r, g, b, a;
};

class TrailsDrawTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    kept_.keep_and_clear(scene_passes);
    scene_passes.trails_and_particles = draw_trails;
    renderer_events.create_effects = create_trails;
    renderer_events.destroy_effects = destroy_trails;
    ASSERT_TRUE(create_renderer());
    ASSERT_NE(dynamic_cast<RenderBasic *>(active_renderer), nullptr);
    set_player_name(0, "kelm");
    set_player_name(1, "ziz");
    for (int f = 0; f < MAX_PLAYERS; f++) {
      memset(trail_colours(f), 0, TRAIL_LIMBS * sizeof(int));
      memset(trail_texture_flags(f), 0, TRAIL_LIMBS * sizeof(int));
    }
  }
  void TearDown() override {
    GlTest::TearDown();
    kept_.restore();
  }

  // A picture of one colour (B, G, R, A bytes) at path, folders made as needed.
  void picture(const std::string &path, const char bgra[4]) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    std::string data;
    for (int i = 0; i < 4; i++) data.append(bgra, 4);
    ASSERT_TRUE(dir_.write_file(path, make_tga(2, 2, 2, 32, data)));
  }

  // Fighter 0's left hand at (x, 0.5, 0) and left triceps at (x, -0.5, 0), then one
  // frame of the trails.
  static void swing_left_arm_to(double x) {
    dBodySetPosition(players[0].body[BODY_L_HAND], x, 0.5, 0.0);
    dBodySetPosition(players[0].body[BODY_L_TRICEPS], x, -0.5, 0.0);
    update_trails();
  }

  // The scene's standing state around its passes, on a black frame seen from above.
  static void begin_view() {
    look_down_at_ground(2.0, 1.5);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_FLAT);
    glAlphaFunc(GL_GREATER, 0.5f);
  }

  // The pixel over world point (x, y) of the view above.
  static Rgba pixel_at(double x, double y) {
    const int px = static_cast<int>((x + 2.0) / 4.0 * kWidth);
    const int py = static_cast<int>((y + 1.5) / 3.0 * kHeight);
    unsigned char p[4];
    glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

  static std::string stderr_of(void (*f)()) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }

  HookTables kept_;
};

}  // namespace

TEST_F(TrailsDrawTest, TheRendererCreatesAndReleasesTheEightTrails) {
  for (int f = 0; f < TRAIL_FIGHTERS; f++) {
    for (int j = 0; j < TRAIL_LIMBS; j++) {
      SCOPED_TRACE(testing::Message() << f << " " << j);
      const TrailBuffer *t = limb_trails[f][j];
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->capacity, 256);
      EXPECT_EQ(t->life, 50);
      EXPECT_FALSE(t->enabled);
      EXPECT_TRUE(t->shown);
      EXPECT_EQ(t->texture, nullptr);
      EXPECT_EQ(t->colour_tip[3], 1.0f);
      ASSERT_NE(limb_trail_textures[f][j], nullptr);
      EXPECT_NE(limb_trail_textures[f][j]->id, 0u);
      EXPECT_FALSE(limb_trail_textures[f][j]->is_loaded());
    }
  }
  // A video-mode change: released, then built again empty.
  limb_trails[0][0]->enabled = true;
  destroy_renderer();
  for (int f = 0; f < TRAIL_FIGHTERS; f++)
    for (int j = 0; j < TRAIL_LIMBS; j++) {
      EXPECT_EQ(limb_trails[f][j], nullptr);
      EXPECT_EQ(limb_trail_textures[f][j], nullptr);
    }
  ASSERT_TRUE(create_renderer());
  ASSERT_NE(limb_trails[0][0], nullptr);
  EXPECT_FALSE(limb_trails[0][0]->enabled);
}

TEST_F(TrailsDrawTest, ApplyingChoosesPictureOrColourPerLimb) {
  const char green[4] = {0, '\xff', 0, '\xff'};
  picture("custom/kelm/trail_l_arm.tga", green);
  picture("custom/kelm/trail_r_arm.tga", green);
  int *col = trail_colours(0), *tex = trail_texture_flags(0);
  // l_arm: picture, no colour. r_arm: picture refused by TEXTRAIL 1. l_leg: no
  // picture, blue. r_leg: no picture, no colour.
  const int cols[4] = {0, kGreen, kBlue, 0}, texs[4] = {0, 1, 0, 0};
  for (int j = 0; j < 4; j++) {
    col[j] = cols[j];
    tex[j] = texs[j];
  }
  EXPECT_EQ(stderr_of([] { apply_trail_customs(0); }), "");  // a missing picture is silent

  const TrailBuffer &l_arm = *limb_trails[0][0];
  EXPECT_TRUE(l_arm.enabled);
  EXPECT_EQ(l_arm.texture, limb_trail_textures[0][0]);
  EXPECT_STREQ(limb_trail_textures[0][0]->name, "custom/kelm/trail_l_arm");
  for (float c : l_arm.colour_tip) EXPECT_EQ(c, 1.0f);
  for (float c : l_arm.colour_root) EXPECT_EQ(c, 1.0f);

  struct Plain {
    int limb;
    float r, g, b;
  } plain[] = {{1, 0, 1, 0}, {2, 0, 0, 1}};
  for (const Plain &p : plain) {
    SCOPED_TRACE(p.limb);
    const TrailBuffer &t = *limb_trails[0][p.limb];
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.texture, nullptr);
    const float tip[4] = {p.r, p.g, p.b, 0.6f}, root[4] = {p.r, p.g, p.b, 0.15f};
    EXPECT_EQ(0, memcmp(t.colour_tip, tip, sizeof tip));
    EXPECT_EQ(0, memcmp(t.colour_root, root, sizeof root));
  }
  EXPECT_FALSE(limb_trail_textures[0][1]->is_loaded());  // TEXTRAIL 1 never reads it
  EXPECT_FALSE(limb_trails[0][3]->enabled);
  EXPECT_FALSE(limb_trails[1][0]->enabled);  // ziz's record was not applied

  // Choosing the plain trail with colour 0 switches the textured one off.
  tex[0] = 1;
  apply_trail_customs(0);
  EXPECT_FALSE(l_arm.enabled);
  EXPECT_EQ(l_arm.texture, nullptr);
}

TEST_F(TrailsDrawTest, AFolderNameThatIsNotSafeLoadsNoPicture) {
  const char green[4] = {0, '\xff', 0, '\xff'};
  picture("trail_l_arm.tga", green);  // what custom/.. would reach
  picture("custom/kelm/trail_l_arm.tga", green);
  strcpy(players[0].custom_name, "..");
  trail_colours(0)[0] = kRed;
  EXPECT_EQ(load_trail_texture(0, 0, "..", "custom"), 1);
  EXPECT_EQ(load_trail_texture(0, 0, "kelm/../kelm", "custom"), 1);
  apply_trail_customs(0);
  EXPECT_FALSE(limb_trail_textures[0][0]->is_loaded());
  EXPECT_TRUE(limb_trails[0][0]->enabled);
  EXPECT_EQ(limb_trails[0][0]->texture, nullptr);
  EXPECT_EQ(limb_trails[0][0]->colour_tip[0], 1.0f);
  EXPECT_EQ(load_trail_texture(0, 0, "kelm", "custom"), 0);
}

TEST_F(TrailsDrawTest, TheScenePassDrawsATrailOnlyFromTwoQuads) {
  trail_colours(0)[0] = kRed;
  trail_texture_flags(0)[0] = 1;
  apply_trail_customs(0);
  ASSERT_TRUE(limb_trails[0][0]->enabled);
  swing_left_arm_to(-1.0);  // remembered
  swing_left_arm_to(-0.5);  // one quad
  ASSERT_EQ(limb_trails[0][0]->live_count(), 1);
  begin_view();
  active_renderer->begin_scene();
  EXPECT_EQ(pixel_at(-0.75, 0.3).r, 0);

  swing_left_arm_to(0.0);  // two quads
  ASSERT_EQ(limb_trails[0][0]->live_count(), 2);
  begin_view();
  active_renderer->begin_scene();
  for (double x : {-0.75, -0.25}) {
    SCOPED_TRACE(x);
    // Red at alpha about 0.48 over black near the tip; nothing where the root's
    // alpha falls under the alpha test, nothing beside the trail.
    const Rgba near_tip = pixel_at(x, 0.3);
    EXPECT_GT(near_tip.r, 100);
    EXPECT_LT(near_tip.r, 150);
    EXPECT_EQ(near_tip.g, 0);
    EXPECT_EQ(pixel_at(x, -0.49).r, 0);
  }
  EXPECT_EQ(pixel_at(0.5, 0.3).r, 0);
  EXPECT_EQ(pixel_at(-1.25, 0.3).r, 0);

  // Hidden by a script: not drawn.
  limb_trails[0][0]->shown = false;
  begin_view();
  active_renderer->begin_scene();
  EXPECT_EQ(pixel_at(-0.75, 0.3).r, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TrailsDrawTest, ATexturedTrailIsDrawnWithItsPictureModulated) {
  const char green[4] = {0, '\xff', 0, '\xff'};
  picture("custom/kelm/trail_l_arm.tga", green);
  apply_trail_customs(0);
  ASSERT_NE(limb_trails[0][0]->texture, nullptr);
  for (double x : {-1.0, -0.5, 0.0}) swing_left_arm_to(x);
  begin_view();
  active_renderer->begin_scene();
  // Near opaque white corners over the picture: the picture itself, even near the root.
  for (double y : {0.3, -0.4}) {
    const Rgba p = pixel_at(-0.75, y);
    EXPECT_GE(p.g, 250) << y;
    EXPECT_EQ(p.r, 0) << y;
  }
}

TEST_F(TrailsDrawTest, DrawingLeavesTheGlStateAsItFoundIt) {
  const char green[4] = {0, '\xff', 0, '\xff'};
  picture("custom/kelm/trail_l_arm.tga", green);
  trail_colours(0)[1] = kBlue;  // r_arm plain
  apply_trail_customs(0);
  for (double x : {-1.0, -0.5, 0.0}) {
    dBodySetPosition(players[0].body[BODY_R_HAND], x, 0.5, 0.0);
    dBodySetPosition(players[0].body[BODY_R_TRICEPS], x, -0.5, 0.0);
    swing_left_arm_to(x);
  }
  ASSERT_EQ(limb_trails[0][0]->live_count(), 2);
  ASSERT_EQ(limb_trails[0][1]->live_count(), 2);

  begin_view();
  glBlendFunc(GL_ONE, GL_ONE);
  GLint depth_before = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
  gl_state_snapshot_pre();
  draw_trails();
  EXPECT_EQ(gl_state_check("trails"), 0);

  GLint v = 0;
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &v);
  EXPECT_EQ(v, GL_GREATER);
  GLfloat ref = 0;
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  EXPECT_EQ(ref, 0.5f);
  glGetIntegerv(GL_SHADE_MODEL, &v);
  EXPECT_EQ(v, GL_FLAT);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &v);
  EXPECT_EQ(v, depth_before);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  // The blend function is the trails' own; blending itself stays as the pass set it.
  glGetIntegerv(GL_BLEND_SRC_RGB, &v);
  EXPECT_EQ(v, GL_SRC_ALPHA);
  glGetIntegerv(GL_BLEND_DST_RGB, &v);
  EXPECT_EQ(v, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A script's quads are drawn at the scripts' expense: a quad added in a script's
// call (options/guest_writes.h) is the script's and marks the trail, the game's
// own leave the mark; with the renderer's count on, each script's quad counts its
// corners' window box before the trail draws, and the one past the allowance is
// freed with every quad of a script's after it; the game's own quads are never
// counted and stay. Identity matrices: a quad from x -1 to 1 spans the window.
TEST_F(TrailsDrawTest, AScriptsQuadsPastTheAllowanceAreFreedAndTheGamesStay) {
  TrailBuffer *t = limb_trails[0][0];
  ASSERT_NE(t, nullptr);
  t->enabled = true;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const long long window = static_cast<long long>(viewport[2]) * viewport[3];
  // Each call after the first adds the quad from the last ends: game, script's,
  // script's, script's, game, all across the window.
  const bool guest[] = {false, false, true, true, true, false};
  for (int i = 0; i < 6; i++) {
    const float x = i % 2 == 0 ? -1.0f : 1.0f;
    const float tip[3] = {x, 0.9f, 0.0f}, root[3] = {x, -0.9f, 0.0f};
    if (guest[i]) guest_call_begin();
    t->add_segment(tip, root);
    if (guest[i]) guest_call_end();
    EXPECT_EQ(guest_mark_live(t->guest_mark), i >= 2) << i;
  }
  t->age(0);
  ASSERT_EQ(t->live_count(), 5);
  render_count_begin({100, 100, window + window / 2});
  t->count_guest_segments();
  const RenderDrawn asked = render_count_end();
  EXPECT_EQ(asked.vertices, 8) << "the first script quad and the refused one";
  EXPECT_GT(asked.pixels, window + window / 2);
  EXPECT_EQ(t->live_count(), 3);
  int guests = 0;
  for (int k = 0; k < t->capacity; k++) guests += t->segments()[k].life_left > 0 && t->segments()[k].guest ? 1 : 0;
  EXPECT_EQ(guests, 1);
  // Counting off (the game's own drawing), nothing is counted or freed.
  t->count_guest_segments();
  EXPECT_EQ(t->live_count(), 3);
  t->drop_guest_segments();
  EXPECT_EQ(t->live_count(), 2);
  t->clear();
  EXPECT_EQ(t->guest_mark, GUEST_MARK_NONE) << "no script's quad is left";
}
