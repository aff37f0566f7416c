// What the scripts' drawing functions count against what they really draw: each
// function called with hostile arguments (negative, swapped, huge and degenerate
// sizes, line widths GL refuses, sizes below a pixel, stretching rotation tables,
// texts of a negative size) under an orthographic and a perspective camera, in the
// fixed-function renderer and in the shader renderer (reflection and sharp shadows
// on), in a 1280 x 720 window (Xvfb, llvmpipe). The GL counts the fragments each
// call has drawn (an occlusion query around it; for the shader renderer's queued
// shapes, around the whole scene, less the same scene without them); the frame's
// count of drawing (LuaBudget::drawn) must be at least that. And a shape above the
// window casts a shadow into it, which the count holds.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/font_test_env.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/render.h"
#include "render/shader/shader.h"
#include "render/text.h"
#include "scene/lua_scene_api.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_budget.h"
#include "script/lua_draw_env.h"
#include "world_shader/world_shader.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

long long still_us() { return 0; }

// kDefaultCamera: where the game's default camera looks from over a new match.
enum View { kWindow2d, kTopDown, kPerspective, kDefaultCamera };

struct Case {
  const char *what;
  View view;
  const char *call;
};

// clang-format off
const Case kCases[] = {
    {"a quad of negative sides",        kWindow2d,   "draw_quad(700, 400, -300, -200)"},
    {"a quad past the float range",     kWindow2d,   "draw_quad(-1e30, -1e30, 2e30, 2e30)"},
    {"a textured quad turned inside out", kWindow2d, "draw_quad(600, 300, -500, -250, TEXTURE)"},
    {"a disc of every slice and ring",  kWindow2d,   "draw_disk(640, 360, 0, 300, 1e6, 1e6, 0, -720, 0)"},
    {"a disc past the window",          kWindow2d,   "draw_disk(640, 360, 10, 1e7, 64, 3, 0, 360, 1)"},
    {"a swapped disc",                  kWindow2d,   "draw_disk(640, 360, 300, 10, 64, 3, 0, 360, 0)"},
    {"a line of a huge width",          kWindow2d,   "draw_line(0, 0, 1280, 720, 1e6)"},
    {"a line of no length",             kWindow2d,   "draw_line(300, 300, 300, 300, 40)"},
    // GL refuses a width of 0 or less and keeps the width it last took.
    {"a line of width -1 after a wide one", kWindow2d, "draw_line(0, 0, 2, 2, 255) draw_line(0, 360, 1280, 360, -1)"},
    {"a line of no width after a wide one", kWindow2d, "draw_line(0, 0, 2, 2, 255) draw_line(0, 100, 1280, 620, 0)"},
    {"a line of no number's width after a wide one", kWindow2d, "draw_line(0, 0, 2, 2, 255) draw_line(0, 0, 1280, 720, 0/0)"},
    {"a line of a third of a pixel",    kWindow2d,   "draw_line(0, 100, 1280, 620, 0.3)"},
    {"a line of a pixel",               kWindow2d,   "draw_line(0, 360, 1280, 360, 1)"},
    {"a line of the driver's widest",   kWindow2d,   "draw_line(100, 200, 1100, 200.5, 255)"},
    {"a line of an infinite width",     kWindow2d,   "draw_line(640, 0, 640, 720, 1/0)"},
    {"a quad thinner than a pixel along a row", kWindow2d, "draw_quad(100, 200.25, 800, 0.5)"},
    {"a quad smaller than a pixel",     kWindow2d,   "draw_quad(300.3, 300.3, 0.4, 0.4)"},
    {"a column of quads thinner than a pixel", kWindow2d, "for i = 0, 99 do draw_quad(500.45, i * 7, 0.1, 7) end"},
    {"a text off the left edge",        kWindow2d,   "draw_text(string.rep('kelm', 40), -200, 700, 2)"},
    {"a right-aligned text",            kWindow2d,   "draw_right_text('ziz kelmko', -100, 10)"},
    {"a centred text",                  kWindow2d,   "draw_centered_text(string.rep('divir ', 30), 300, 0)"},
    {"a swapped ring",                  kTopDown,    "draw_disk_3d(0, 0, 0, 0.3, 0.001, 64, 1, 0, 360, 0)"},
    {"a swapped ring past the window",  kPerspective, "draw_disk_3d(0, 0, 0, 10000, 0.3, 4, 1, 0, 360, 0)"},
    {"a ring of negative radii",        kPerspective, "draw_disk_3d(0, 0, 0.5, -3, -0.5, 32, 1, 0, 360, 1)"},
    {"a huge triangle",                 kPerspective, "draw_triangle(-1e4, -1e4, 0, 1e4, -1e4, 0, 0, 1e4, 5)"},
    {"a thick 3D line through the eye", kPerspective, "draw_line_3d(0, -20, 2, 0, 20, 2, 60)"},
    {"a 3D line of width -1 after a wide one", kPerspective,
     "draw_line_3d(0, 0, 1, 0.01, 0, 1, 255) draw_line_3d(-3, 0, 1, 3, 0.5, 1, -1)"},
    {"a 3D line of no number's width after a wide one", kTopDown,
     "draw_line_3d(0, 0, 0, 0.01, 0, 0, 255) draw_line_3d(-4, -2, 0, 4, 2, 0, 0/0)"},
    {"a 3D line of a pixel",            kTopDown,    "draw_line_3d(-4, 0, 0, 4, 0.5, 0, 1)"},
    {"a 3D line of the driver's widest", kTopDown,   "draw_line_3d(-3, -1, 0, 3, 1, 0, 255)"},
    // Pixel centres lie on y = 1 / 320 + k / 160: the sliver holds the row of them
    // at y = 1 / 320 over half its length and more, its box a sixth of a pixel tall.
    {"a sliver of a triangle along a row of pixels", kTopDown,
     "draw_triangle(-2, 0.0031, 0, 2, 0.0031, 0, 0, 0.0032, 0)"},
    {"a sphere of a negative radius",   kPerspective, "draw_sphere(0, 0, 1, -2)"},
    {"a turned box of a negative side", kTopDown,    "draw_box(0.5, 0, 1, -1.5, 2, 0.5, 30, 45, 60)"},
    {"a box stretched by its table",    kPerspective, "draw_box_m(0, 0, 1, 1, 1, 1, {r0 = 3, r5 = 3, r10 = 3, r1 = 2})"},
    {"a capsule lying along x",         kPerspective, "draw_capsule(0, 0, 1, -3, 0.5, 0, 90, 0)"},
    {"a capsule stretched by its table", kTopDown,   "draw_capsule_m(0, 0, 1, 2, 0.3, {r0 = -4, r5 = 2, r10 = 1})"},
    {"a sphere around the eye",         kPerspective, "draw_sphere(0, -8, 3, 1)"},
    {"a 3D text of a negative size",    kPerspective, "draw_text_3d('kelmorad', 0, 0, 1, 1, 0, 0, -8, 1)"},
    {"a 3D text along the view",        kTopDown,    "draw_text_3d('ziz', 0, 0, 1, 0, 1, 0.5, 6, 2)"},
    // A negative size runs the pens back along the axis: here from behind the eye
    // (the point and the axis pointing away from the view) into the view.
    {"a 3D text through the eye",       kPerspective, "draw_text_3d('kelmkelm', 0, -8, 3, 0, 1, 0, 40, 1)"},
    {"a 3D text running back into the view", kPerspective, "draw_text_3d(string.rep('kelm', 4), 0, -22, 2.5, 0, -1, 0, -24, 1)"},
    {"the figure, scaled hugely",       kPerspective, "draw_kelm(0, 0, 0.5)"},
    {"a boxed text in a box turned inside out", kWindow2d, "draw_boxed_text(string.rep('kelm ', 60), 900, 500, -600, -300, -20, 2)"},
};
// clang-format on

// The game's default camera over a new match (read from the running game): field
// of view 50, near 0.1, far 1000.
constexpr double kGameEye[3] = {5.5, -0.1, 2.89};
constexpr double kGameTarget[3] = {1.0, -0.1, 1.39};

class LuaDrawCountTest : public FontTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    if (HasFatalFailure()) return;
    set_option(OPTION_WIDTH, kWidth);
    set_option(OPTION_HEIGHT, kHeight);
    kept_reflection_ = option_value(OPTION_REFLECTION);
    if (GetParam()) {
      kept_shader_ = world_shader;
      world_shader.sharp_shadow = 1;
      world_shader.sky_on = 0;
      set_option(OPTION_SHADERS, 1);
      set_option(OPTION_RAYTRACING, 0);
      set_option(OPTION_REFLECTION, 1);
      destroy_renderer();
      register_shader_renderers();
      create_renderer();
      render_init_gl();
      shader_ = dynamic_cast<RenderShader *>(active_renderer);
      ASSERT_NE(shader_, nullptr) << "the shader renderer starts";
    }
    lua_set_budget_clocks(still_us, still_us, still_us);
    install_scene_lua();
    std::filesystem::create_directories("data/script");
    lua_draw_test::write_tga("data/script/kelm.tga", 64, 64, std::vector<uint32_t>(64 * 64, 0xff00ffff));
    kept_slots_ = script_texture_slots();
    set_script_texture_slots(&slots_);
    open_state();
    glViewport(0, 0, kWidth, kHeight);
  }

  // A fresh budgeted state with the drawing functions (a stopped script stays
  // stopped).
  void open_state() {
    if (L_) lua_close(L_);
    budget_ = LuaBudget{};
    L_ = lua_budget_new_state(&budget_);
    luaL_openlibs(L_);
    lua_register_rows(L_, lua_draw_rows);
    for (int i = 0; i < lua_api_group_count(); i++) {
      const LuaApiGroup *group = lua_api_group(i);
      if (group->rows != lua_draw_rows && std::string(group->name) == "drawing") lua_register_rows(L_, group->rows);
    }
    ASSERT_EQ(run("TEXTURE = load_texture('kelm.tga')"), "");
  }
  void TearDown() override {
    if (L_) lua_close(L_);
    texture_slots_free(&slots_);
    set_script_texture_slots(kept_slots_);
    lua_set_budget_clocks(nullptr, nullptr, nullptr);
    if (shader_) {
      world_shader = kept_shader_;
      set_option(OPTION_SHADERS, 0);
      reset_renderer_factory();
    }
    set_option(OPTION_REFLECTION, kept_reflection_);
    FontTest::TearDown();
  }

  // Runs code as a hook entry of the budgeted state: "" or the error.
  std::string run(const std::string &code) {
    std::string error;
    if (luaL_loadstring(L_, code.c_str()) != 0 || lua_budget_pcall(L_, 0, 0, LUA_ENTRY_HOOK) != 0)
      error = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "(no message)";
    lua_settop(L_, 0);
    return error;
  }

  static void set_view(View view) {
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (view == kTopDown) {
      look_down_at_ground(4, 2.25);
      return;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const bool game = view == kDefaultCamera;
    gluPerspective(game ? 50 : 45, static_cast<double>(kWidth) / kHeight, 0.1, game ? 1000 : 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (game)
      gluLookAt(kGameEye[0], kGameEye[1], kGameEye[2], kGameTarget[0], kGameTarget[1], kGameTarget[2], 0, 0, 1);
    else
      gluLookAt(0, -8, 3, 0, 0, 1, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
  }

  // The fragments GL drew while draw ran.
  static long long fragments(const std::function<void()> &draw) {
    return static_cast<long long>(gl_query_count(GL_SAMPLES_PASSED, draw));
  }

  // One call in its view: the fragments it drew and what it counted, the frame's
  // drawing so far at before (a call that would pass a figure is stopped: *error).
  void measure(const Case &c, long long *drawn, long long *counted, const LuaDrawn &before = {},
               std::string *error = nullptr) {
    auto call = [&] {
      // A frame of its own, which holds the drawing so far across its entries.
      lua_budget_new_frame(&budget_);
      budget_.drawn = before;
      if (c.view == kWindow2d) push_ortho_2d();
      const std::string e = run(std::string("set_color(1, 1, 1, 1) ") + c.call);
      if (c.view == kWindow2d) pop_ortho_2d();
      if (error)
        *error = e;
      else
        EXPECT_EQ(e, "") << c.what;
    };
    set_view(c.view);
    if (shader_ && c.view != kWindow2d) {
      // The queued shapes are drawn in the scene's passes: the scene with the call
      // less the same scene without it.
      const long long scene = fragments([&] {
        shader_->begin_scene();
        shader_->end_scene();
      });
      set_view(c.view);
      const long long with = fragments([&] {
        shader_->begin_scene();
        call();
        shader_->end_scene();
      });
      *drawn = with - scene;
    } else {
      *drawn = fragments(call);
    }
    *counted = budget_.drawn.pixels - before.pixels;
  }

  LuaBudget budget_;
  lua_State *L_ = nullptr;
  RenderShader *shader_ = nullptr;
  WorldShader kept_shader_{};
  int kept_reflection_ = 0;
  TextureSlots slots_;
  TextureSlots *kept_slots_ = nullptr;
};

TEST_P(LuaDrawCountTest, EachFunctionCountsAtLeastWhatItDraws) {
  for (const Case &c : kCases) {
    long long drawn = 0, counted = 0;
    measure(c, &drawn, &counted);
    EXPECT_GE(counted, drawn) << c.what << ": " << c.call;
  }
}

// The count is checked before the pixels are drawn: the primitive that would pass
// the frame's figures draws nothing, nor does any after it in the call, and the
// script is stopped. A quad or a shape is one primitive: nothing of it shows; a
// text draws the glyphs that fit and none after.
TEST_P(LuaDrawCountTest, WhatWouldPassTheFramesFiguresIsNotDrawn) {
  struct Refused {
    Case c;
    long long left;  // weighted pixels left of the frame's figure
    int fits;        // of the call's own drawing: 0 none fits, 1 some, -1 either (the
                     // shader renderer's shadows may take the first shape past it)
  };
  // clang-format off
  const Refused cases[] = {
      {{"a quad",   kWindow2d,    "draw_quad(100, 100, 400, 300)"},                  100000, 0},
      {{"a text",   kWindow2d,    "draw_text(string.rep('kelm', 40), 0, 300, 2)"},  20000,  1},
      {{"a sphere", kPerspective, "draw_sphere(0, 0, 1, 1)"},                        1000,   0},
      {{"the figure", kTopDown,     "draw_kelm(1, 1, 1)"},                           60000,  -1},
  };
  // clang-format on
  for (const Refused &r : cases) {
    long long whole = 0, counted = 0, drawn = 0, none = 0;
    open_state();
    measure(r.c, &whole, &counted);
    ASSERT_GT(counted, r.left) << r.c.what << " passes what is left";
    std::string error;
    open_state();
    measure(r.c, &drawn, &none, LuaDrawn{0, 0, LUA_FRAME_DRAW_PIXELS - r.left}, &error);
    EXPECT_NE(error.find("its drawing"), std::string::npos) << r.c.what << ": " << error;
    EXPECT_EQ(budget_.drawn.pixels, LUA_FRAME_DRAW_PIXELS - r.left) << r.c.what << ": nothing counted";
    EXPECT_LE(drawn, r.left) << r.c.what;
    EXPECT_LT(drawn, whole) << r.c.what;
    if (r.fits == 1 || (r.fits == -1 && !shader_)) EXPECT_GT(drawn, 0) << r.c.what << ": what fits is drawn";
    if (r.fits == 0) EXPECT_EQ(drawn, 0) << r.c.what;
  }
}

// The ring with its radii swapped is the same ring, drawn and counted as such.
TEST_P(LuaDrawCountTest, ASwappedRingDrawsAndCountsTheRingBetweenItsRadii) {
  long long ordered = 0, swapped = 0, counted = 0, counted_ordered = 0;
  measure({"ordered", kTopDown, "draw_disk_3d(0, 0, 0, 0.3, 2, 64, 1, 0, 360, 0)"}, &ordered, &counted_ordered);
  measure({"swapped", kTopDown, "draw_disk_3d(0, 0, 0, 2, 0.3, 64, 1, 0, 360, 0)"}, &swapped, &counted);
  EXPECT_GT(ordered, 100000) << "a ring 2 wide at 160 pixels a unit";
  EXPECT_NEAR(static_cast<double>(swapped), static_cast<double>(ordered), ordered * 0.01);
  EXPECT_EQ(counted, counted_ordered);
  EXPECT_GE(counted, swapped);
}

// A box high above the top of the window: none of it shows, but its shadow, slid
// along the low sun down to the floor, darkens the window, and its volume is drawn
// across it. The count holds at least the pixels it darkens.
TEST_P(LuaDrawCountTest, AShadowFromAboveTheWindowIsCounted) {
  if (!shader_) GTEST_SKIP() << "the fixed-function renderer casts no shadow for a script's shape";
  const float *l = world_shader.sun_light_dir;
  // A point 6 units up whose shadow lands at the floor's origin.
  const double up = 6.0;
  const std::string call = "set_color(1, 1, 1, 1) draw_box(" + std::to_string(l[0] / l[2] * up) + ", " +
                           std::to_string(l[1] / l[2] * up) + ", " + std::to_string(up) + ", 3, 3, 3)";
  auto frame = [&](bool with) {
    look_down_at_ground(4, 2.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    budget_.drawn = LuaDrawn{};
    shader_->begin_scene();
    if (with) EXPECT_EQ(run(call), "");
    shader_->end_scene();
    std::vector<unsigned char> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    glFinish();
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  };
  // The box itself lies outside the top-down view's box (x, y within 4 x 2.25 of the
  // origin) or not: it is 6 units up, the view's depth reaching 10; the window
  // shows only what lies within its rectangle, and the box's place does not.
  const std::vector<unsigned char> alone = frame(false);
  const std::vector<unsigned char> shadowed = frame(true);
  long long changed = 0;
  for (size_t i = 0; i < alone.size(); i += 4) {
    if (alone[i] != shadowed[i] || alone[i + 1] != shadowed[i + 1] || alone[i + 2] != shadowed[i + 2]) changed++;
  }
  EXPECT_GT(changed, 1000) << "the shadow shows";
  EXPECT_GE(budget_.drawn.pixels, changed);
  EXPECT_GT(budget_.drawn.pixels, 0);
}

// A sun 5 degrees over the horizon slides a shape a metre up eleven metres along
// the floor: behind the fighters it slides the shadow volumes past the eye (and
// their mirror images with them), beside them across the view. Each pass counts
// what its own hull can cover of the window, past the near plane; the count holds
// at least what the passes draw, and the figure at its own size stays well inside
// the frame's pixels (each shape counted as the whole window in every pass, it
// passed them).
TEST_P(LuaDrawCountTest, ALowSunsVolumesReachingPastTheEyeCountWhatTheyDraw) {
  struct Sun {
    const char *what;
    double toward[2];  // the sun's bearing on the floor
  };
  const double back[2] = {kGameTarget[0] - kGameEye[0], kGameTarget[1] - kGameEye[1]};
  const Sun suns[] = {{"behind the fighters", {back[0], back[1]}}, {"beside them", {-back[1], back[0]}}};
  // clang-format off
  const Case calls[] = {
      {"a sphere among the fighters",    kDefaultCamera, "draw_sphere(1, -0.1, 1, 0.3)"},
      {"a box high over them",           kDefaultCamera, "draw_box(0.5, 0.5, 2.5, 0.6, 0.4, 0.8)"},
      {"a capsule lying near the eye",   kDefaultCamera, "draw_capsule(4, -0.5, 1.2, 1.5, 0.2, 0, 90, 30)"},
      {"a box straddling the floor",     kDefaultCamera, "draw_box(2, 0.5, 0, 0.5, 0.5, 1)"},
      {"the figure",                     kDefaultCamera, "draw_kelm(1, 1, 1)"},
  };
  // clang-format on
  const float kept[3] = {world_shader.sun_light_dir[0], world_shader.sun_light_dir[1], world_shader.sun_light_dir[2]};
  const double up = std::sin(5.0 * M_PI / 180.0), level = std::cos(5.0 * M_PI / 180.0);
  for (const Sun &sun : suns) {
    const double d = std::hypot(sun.toward[0], sun.toward[1]);
    world_shader.sun_light_dir[0] = static_cast<float>(sun.toward[0] / d * level);
    world_shader.sun_light_dir[1] = static_cast<float>(sun.toward[1] / d * level);
    world_shader.sun_light_dir[2] = static_cast<float>(up);
    for (const Case &c : calls) {
      long long drawn = 0, counted = 0;
      measure(c, &drawn, &counted);
      EXPECT_GE(counted, drawn) << sun.what << ", " << c.what << ": " << c.call;
      EXPECT_GT(drawn, 0) << sun.what << ", " << c.what;
    }
    long long drawn = 0, counted = 0;
    measure(calls[std::size(calls) - 1], &drawn, &counted);
    EXPECT_LT(counted, LUA_FRAME_DRAW_PIXELS / 2) << sun.what << ": the figure";
  }
  for (int i = 0; i < 3; i++) world_shader.sun_light_dir[i] = kept[i];
}

INSTANTIATE_TEST_SUITE_P(Renderers, LuaDrawCountTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Shader" : "FixedFunction");
                         });

}  // namespace
