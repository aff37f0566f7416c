// What a script's scaling of a body adds to the player's fitted model, as the
// renderers count it (render_custom_mesh_ask over Render::model_fill), against
// what each draws (Xvfb, llvmpipe): the fixed-function renderer, and the shader
// renderer with its mirror image and sharp shadows under the game's low sun. The
// player's two-sided cape of 1.4 m^2 on the chest, the chest a tenth larger, the
// eye swept from far away through the shell of the cape's reach into it and up to
// its surface: each count holds at least the fragments the renderer draws of the
// cape, and what the larger cape counts over the cape as it was stays a fraction
// of the window a draw, nowhere near the frame's figure. (Counted as the cape's
// reach and area, once the eye stood within its reach every triangle counted the
// window in each pass, and the difference reached the figure.) A change that
// truly fills the frames still passes it: 1024 sheets stacked and fitted, the
// chest forty times as large, each sheet across the view. Both are charged as the
// scene charges a change, the model at both sizes over the same boxes, in a frame
// with its boxes whole and in one whose boxes are spent; asked before the tree of
// the cape is built beside the frames, the change is charged the cape whole. A
// part's tree answers for the model it was built from alone.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "obj_model/obj_model.h"
#include "options/options.h"
#include "render/draw_count.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/render.h"
#include "render/shader/shader.h"
#include "sim/customs.h"
#include "sim/records.h"
#include "support/obj_bytes.h"
#include "world_shader/world_shader.h"

namespace {

// The frame's figure of what scripts and their changes may fill
// (LUA_FRAME_DRAW_PIXELS, script/lua/lua_budget.h).
constexpr long long kFramePixels = 32000000;

// The game's chest box and where it stands.
const float kChest[3] = {0.5f, 0.15f, 0.2f};
const float kAt[3] = {0, 0, 1.3f};
const float kUpright[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

class ModelChargeTest : public GlTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    kept_shader_ = world_shader;
    if (GetParam()) {
      set_option(OPTION_SHADERS, 1);
      set_option(OPTION_RAYTRACING, 0);
      set_option(OPTION_REFLECTION, 1);
      world_shader.sharp_shadow = 1;
      world_shader.sky_on = 0;
      register_shader_renderers();
    } else {
      set_option(OPTION_SHADERS, 0);
    }
    ASSERT_TRUE(create_renderer());
    render_init_gl();
    shader_ = dynamic_cast<RenderShader *>(active_renderer);
    ASSERT_EQ(shader_ != nullptr, GetParam());
    const ObjModelSlot &slot = players[0].customs.models[BODY_CHEST];
    kept_shapes_ = slot.shapes;
    kept_measure_ = slot.measure;
  }
  void TearDown() override {
    ModelFillBuilds::hold(false);
    ModelSlotWriter::set_shapes(&players[0].customs, BODY_CHEST, kept_shapes_, kept_measure_);
    obj_model_free(model_);
    world_shader = kept_shader_;
    GlTest::TearDown();
  }

  // The model's text as fighter 0's chest model, fitted: loaded at the chest's
  // sides and built by the renderer, as a player's folder loads it; its tree built
  // beside the frames waited for unless the builds are held.
  void wear(const std::string &text, bool held = false) {
    ASSERT_TRUE(dir_.write_file("chest.obj", text));
    LoadStatus status;
    ObjShapeList *loaded =
        obj_model_load("chest.obj", ".", &status, FILE_GUEST_READER, ObjScale{{kChest[0], kChest[1], kChest[2]}});
    ASSERT_NE(loaded, nullptr) << status.message;
    obj_model_free(model_);
    model_ = loaded;
    ModelSlotWriter::set_shapes(&players[0].customs, BODY_CHEST, model_, render_model_measure(model_));
    active_renderer->build_custom_mesh(0, BODY_CHEST, &players[0].customs.models[BODY_CHEST]);
    if (!held) ASSERT_TRUE(active_renderer->model_fills.wait(Render::fill_slot(0, BODY_CHEST), -1));
  }

  static void look(const double eye[3], const double target[3]) {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50, static_cast<double>(kWidth) / kHeight, 0.1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye[0], eye[1], eye[2], target[0], target[1], target[2], 0, 0, 1);
  }

  // What the renderer counts of the chest model drawn at scale, in a frame of its
  // own.
  static long long counted(const float scale[3]) {
    render_model_fill_new_frame();
    return render_custom_mesh_ask(0, BODY_CHEST, players[0].customs.models[BODY_CHEST].measure, kAt, kUpright, scale)
        .pixels;
  }

  // What the scene charges for the chest model drawn at scale where it was drawn at
  // was, in a frame with that many boxes left.
  static long long charged(const float scale[3], const float was[3], int boxes) {
    render_model_fill_new_frame(boxes);
    return render_custom_mesh_change(0, BODY_CHEST, players[0].customs.models[BODY_CHEST].measure, kAt, kUpright,
                                     scale, was)
        .pixels;
  }

  // The fragments the renderer draws of the chest model at scale: every one the
  // fixed-function pass rasterises (no depth test, no culling), or the shader
  // renderer's scene with it less the same scene without it.
  long long drawn(const double eye[3], const double target[3], const float scale[3]) {
    auto model = [&] { render_draw_custom_mesh(0, BODY_CHEST, kAt, kUpright, scale, nullptr, false); };
    auto frame = [&](bool with) {
      look(eye, target);
      glClearColor(0.5f, 0.5f, 0.5f, 1);
      glClearStencil(0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      return static_cast<long long>(gl_query_count(GL_SAMPLES_PASSED, [&] {
        if (!shader_) {
          glDisable(GL_CULL_FACE);
          glDepthFunc(GL_ALWAYS);
          if (with) model();
          glDepthFunc(GL_LESS);
          return;
        }
        shader_->begin_scene();
        if (with) model();
        shader_->end_scene();
      }));
    };
    return shader_ ? frame(true) - frame(false) : frame(true);
  }

  RenderShader *shader_ = nullptr;
  WorldShader kept_shader_{};
  ObjShapeList *kept_shapes_ = nullptr;
  ModelMeasure kept_measure_{};
  ObjShapeList *model_ = nullptr;
};

struct Eye {
  const char *what;
  double eye[3], target[3];
  // The cape as it was lies nearer than the near plane (GL draws none of it), the
  // larger one past it: the larger cape's whole drawing is what the change adds.
  bool was_clipped;
};

TEST_P(ModelChargeTest, TheCapeOfAChestATenthLargerIsChargedAFractionOfTheWindowWhereverTheEyeStands) {
  wear(obj_fitted_cape());
  const float was[3] = {kChest[0], kChest[1], kChest[2]};
  const float now[3] = {1.1f * kChest[0], 1.1f * kChest[1], 1.1f * kChest[2]};
  // The cape hangs 1.4 m wide and 1 m tall in the plane y = 0.225 (0.2475 a tenth
  // larger); the bound from its reach took a sphere of 1.78 m about the chest.
  // clang-format off
  const Eye eyes[] = {
      {"20 m away",                           {0.3, 20, 1.8},     {0, 0, 1.3},    false},
      {"at the shell of its reach",           {0.2, 1.9, 1.5},    {0, 0, 1.3},    false},
      {"within its reach",                    {0.3, 1.0, 1.5},    {0, 0, 1.3},    false},
      {"a hand from it",                      {0.1, 0.45, 1.4},   {0, 0, 1.3},    false},
      {"at its surface, past the near plane", {0.05, 0.36, 1.33}, {0, 0, 1.3},    false},
      {"in the chest, looking out at it",     {0, 0.05, 1.3},     {0, 1, 1.25},   false},
      {"between the back and it",             {0, 0.13, 1.3},     {0, 1, 1.25},   true},
      {"beside it along its width",           {0.9, 0.2, 1.3},    {0, 0.23, 1.3}, false},
      {"over where its shadow falls",         {0.2, -1.5, 4.3},   {0, -1.5, 0},   false},
  };
  // clang-format on
  const ModelPasses passes = active_renderer->model_passes();
  const int draws = passes.own + passes.mirror + passes.floor + passes.volume + passes.volume_mirror;
  const long long window = static_cast<long long>(kWidth) * kHeight;
  for (const Eye &e : eyes) {
    look(e.eye, e.target);
    const long long larger = counted(now), as_was = counted(was);
    const long long drawn_larger = drawn(e.eye, e.target, now), drawn_was = drawn(e.eye, e.target, was);
    EXPECT_GE(larger, drawn_larger) << e.what << ": the larger cape";
    EXPECT_GE(as_was, drawn_was) << e.what << ": the cape as it was";
    // The change charged as the scene charges it, in a frame with its boxes whole
    // and past them: at least what the renderer draws more, and a dozen such
    // changes far from the frame's figure.
    for (const int boxes : {MODEL_FILL_FRAME_OPENED, 0}) {
      look(e.eye, e.target);
      const long long charge = charged(now, was, boxes);
      EXPECT_GE(charge, drawn_larger - drawn_was) << e.what << ", " << boxes << " boxes left";
      EXPECT_LT(12 * charge, kFramePixels / 2) << e.what << ", " << boxes << " boxes left";
    }
    // About its two layers over the window a draw at most (and its triangles'
    // edges), however near.
    EXPECT_LT(larger, 3 * window * draws) << e.what;
    if (!e.was_clipped) EXPECT_LT(larger - as_was, window * draws / 2) << e.what;
    EXPECT_LT(larger - as_was, kFramePixels / 50) << e.what;
  }
}

TEST_P(ModelChargeTest, SheetsStackedAcrossTheViewStillPassTheFramesFigure) {
  // 1024 sheets of 4.7 x 6.3 cm at the chest's sides, 5 mm apart out along x: at
  // forty times they stand 1.9 x 2.5 m a metre out, each across the view of an eye
  // 1.5 m out looking back.
  wear(obj_layered_sheets(1024, 1, 1, 100, 0.05, 0.01));
  const float was[3] = {kChest[0], kChest[1], kChest[2]};
  const float forty[3] = {40 * kChest[0], 40 * kChest[1], 40 * kChest[2]};
  const double eye[3] = {1.5, 0.05, 1.35}, target[3] = {0, 0, 1.3};
  look(eye, target);
  const long long larger = counted(forty), as_was = counted(was);
  EXPECT_GT(larger - as_was, kFramePixels);
  EXPECT_GE(larger, drawn(eye, target, forty));
  for (const int boxes : {MODEL_FILL_FRAME_OPENED, 0}) {
    look(eye, target);
    EXPECT_GT(charged(forty, was, boxes), kFramePixels) << boxes << " boxes left";
  }
}

// The cape put on while the worker that builds its tree is held: a change asked
// before the tree is built is charged the larger cape whole by its reach and area,
// no less than all the renderer draws of it; once built, about what it adds.
TEST_P(ModelChargeTest, AChangeAskedBeforeTheTreeIsBuiltIsChargedTheModelWhole) {
  ModelFillBuilds::hold(true);
  wear(obj_fitted_cape(), true);
  const float was[3] = {kChest[0], kChest[1], kChest[2]};
  const float now[3] = {1.1f * kChest[0], 1.1f * kChest[1], 1.1f * kChest[2]};
  const double eye[3] = {0.1, 0.45, 1.4}, target[3] = {0, 0, 1.3};
  look(eye, target);
  const RenderDrawn whole = render_custom_mesh_ask(0, BODY_CHEST, players[0].customs.models[BODY_CHEST].measure, kAt,
                                                   kUpright, now);
  const long long before = charged(now, was, MODEL_FILL_FRAME_OPENED);
  EXPECT_EQ(before, whole.pixels);
  EXPECT_GE(before, drawn(eye, target, now));
  ModelFillBuilds::hold(false);
  ASSERT_TRUE(active_renderer->model_fills.wait(Render::fill_slot(0, BODY_CHEST), -1));
  look(eye, target);
  const long long built = charged(now, was, MODEL_FILL_FRAME_OPENED);
  EXPECT_LT(built, before / 10);
  EXPECT_LT(12 * built, kFramePixels / 2);
}

// A part's tree answers for the model it was built from alone: asked for another
// model's measure (the model the part held before a script's replaced it, here the
// cape's measure under another serial) a hand from the chest, the ask is that
// model's bound from its reach and area, many times the tree's count of the cape
// on the part (the replacement's own fill, which the scene once took off as what
// the part drew). What is certainly no longer drawn of a model the part no longer
// holds is its calls and vertices, none of its pixels.
TEST_P(ModelChargeTest, APartsTreeAnswersOnlyForTheModelItWasBuiltFrom) {
  wear(obj_fitted_cape());
  const ModelMeasure worn = players[0].customs.models[BODY_CHEST].measure;
  ModelMeasure replaced = worn;
  replaced.serial = worn.serial + 1000;  // a model this renderer never built
  const float scale[3] = {kChest[0], kChest[1], kChest[2]};
  const double eye[3] = {0.1, 0.45, 1.4}, target[3] = {0, 0, 1.3};
  look(eye, target);
  render_model_fill_new_frame();
  const RenderDrawn on_part = render_custom_mesh_ask(0, BODY_CHEST, worn, kAt, kUpright, scale);
  const RenderDrawn other = render_custom_mesh_ask(0, BODY_CHEST, replaced, kAt, kUpright, scale);
  const RenderDrawn bound =
      render_model_ask(kAt, kUpright, worn.reach * kChest[0], worn.area * kChest[0] * kChest[0], worn.triangles,
                       3 * worn.triangles);
  EXPECT_EQ(other.pixels, bound.pixels);
  EXPECT_GT(other.pixels, 10 * on_part.pixels);
  const RenderDrawn gone = render_custom_mesh_gone(replaced, kAt, kUpright, scale);
  EXPECT_EQ(gone.calls, on_part.calls);
  EXPECT_EQ(gone.vertices, on_part.vertices);
  EXPECT_EQ(gone.pixels, 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, ModelChargeTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Shader" : "FixedFunction");
                         });

}  // namespace
