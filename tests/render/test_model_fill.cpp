// What a body-part model can fill of the window, counted over its triangles
// (render/model_fill.h), without GL. The tree of boxes never counts below every
// triangle counted alone, in every pass a renderer draws a model in (where it
// stands, mirrored, flattened onto the floor, its shadow volume under a low sun, a
// sun from above and one too flat to slide), for what players make (the fitted
// cape, a ball with its normals, a head of 5000, a blade, stacked sheets) seen from
// far away, at the shell of their reach, a hand from them, inside them and at
// their very surface, upright, turned and straddling the floor. Near the eye it
// counts close to that: about a window a layer, where the bound from a model's
// reach and area counted each triangle over the window. Meshes a renderer would
// never upload count what they can: nothing for triangles that index past their
// vertices, the whole window for a position that is no number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "obj_model/obj_model.h"
#include "render/model_fill.h"
#include "render/window_cover.h"
#include "support/camera_view.h"
#include "support/fill_meshes.h"
#include "support/obj_bytes.h"
#include "support/player_folders.h"
#include "support/test_env.h"

namespace {

constexpr double kWidth = 800, kHeight = 600;

ModelPasses fixed_function() {
  ModelPasses p;
  p.own = 1;
  return p;
}

// The shader renderer's passes with reflection and sharp shadows, toward light.
ModelPasses shader(double x, double y, double z) {
  ModelPasses p;
  p.own = p.mirror = p.volume = p.volume_mirror = 2;
  p.floor = 1;
  p.light[0] = x;
  p.light[1] = y;
  p.light[2] = z;
  return p;
}

int draws(const ModelPasses &p) { return p.own + p.mirror + p.floor + p.volume + p.volume_mirror; }

struct Model {
  const char *what;
  std::string text;
  float scale[3];  // drawn at (and loaded at) this size
  double near;     // near the eye, the tree's count over every triangle's alone at most
};

// What players make, as the shader renderer and the scene draw it: a model fitted
// to the chest at the chest's sides a tenth larger, the others as they are.
std::vector<Model> ordinary_models() {
  return {
      {"the fitted cape, the chest a tenth larger", obj_fitted_cape(), {0.55f, 0.165f, 0.22f}, 1.1},
      {"a ball of 1984 triangles with its normals", ball_obj(0.3), {1, 1, 1}, 1.1},
      {"a head of 5000 triangles", ball_obj(0.125, 50, 51), {1, 1, 1}, 2},
      {"a blade of 800 triangles", obj_blade(100, 1.0, 0.06, 0.01), {1, 1, 1}, 1.1},
      {"64 sheets stacked", obj_layered_sheets(64, 2, 2, 3.0, 0.2, 0.3), {1, 1, 1}, 1.1},
      {"a sheet of 3200 triangles across the sun", obj_sheet(40, 40, 1.4, 1.4, 0, false, 1, 1), {1, 1, 1}, 2.5},
  };
}

// Where the eye stands and looks, about a model at (0, 0, 1.3): far, at the shell
// of a reach of about 1.8 m, within it, a hand from the model, at its surface past
// the near plane, in its middle looking out, beside it along its width, above it,
// and over the floor where the game's low sun lays its shadow.
struct Eye {
  const char *what;
  double eye[3], target[3];
};
const Eye kEyes[] = {
    {"20 m away", {0.3, 20, 1.8}, {0, 0, 1.3}},
    {"at the shell of its reach", {0.2, 1.9, 1.5}, {0, 0, 1.3}},
    {"within its reach", {0.3, 1.0, 1.5}, {0, 0, 1.3}},
    {"a hand from it", {0.1, 0.4, 1.4}, {0, 0, 1.3}},
    {"at its surface", {0.05, 0.36, 1.33}, {0, 0, 1.3}},
    {"in its middle looking out", {0, 0.1, 1.3}, {0, 1, 1.25}},
    {"beside it along its width", {0.9, 0.2, 1.3}, {0, 0.22, 1.3}},
    {"above it looking down", {0.05, 0.3, 2.2}, {0, 0.2, 1.0}},
    {"over where the low sun lays its shadow", {0.2, -1.5, 4.3}, {0, -1.5, 0}},
};

// How the model stands: upright 1.3 m up, turned, or straddling the floor.
struct Pose {
  const char *what;
  float pos[3];
  float rot[12];
};
const Pose kPoses[] = {
    {"upright", {0, 0, 1.3f}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
    // 40 degrees about x, then 30 about z.
    {"turned",
     {0, 0, 1.3f},
     {0.8660254f, -0.3830222f, 0.3213938f, 0, 0.5f, 0.6634139f, -0.5566704f, 0, 0, 0.6427876f, 0.7660444f, 0}},
    {"straddling the floor", {0, 0, 0.1f}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
};

class ModelFillTest : public SimTest {
 protected:
  // The model's text read as the loader reads a file at its size, built as the
  // shader renderer builds it.
  void build(const Model &m) {
    ASSERT_TRUE(dir_.write_file("m.obj", m.text));
    ObjShapeList *model =
        obj_model_load("m.obj", ".", nullptr, FILE_GAME_ITSELF, ObjScale{{m.scale[0], m.scale[1], m.scale[2]}});
    ASSERT_NE(model, nullptr) << m.what;
    FillMesh drawn, shadow;
    fill_meshes_of(model, &drawn, &shadow);
    obj_model_free(model);
    fill_.build(std::move(drawn), std::move(shadow), 7);
  }
  ModelFill fill_;
};

TEST_F(ModelFillTest, TheTreeNeverCountsBelowEveryTriangleAlone) {
  const ModelPasses passes[] = {fixed_function(), shader(0, 0.9678225, 0.2516339), shader(0.3, 0.2, 0.93),
                                shader(0.6, 0.8, 0.00005)};
  for (const Model &m : ordinary_models()) {
    build(m);
    for (const Pose &pose : kPoses) {
      for (const Eye &e : kEyes) {
        double eye[3], target[3];
        for (int k = 0; k < 3; k++) {
          eye[k] = e.eye[k] + pose.pos[k] - 1.3 * (k == 2);
          target[k] = e.target[k] + pose.pos[k] - 1.3 * (k == 2);
        }
        const WindowView v = camera_window_view(eye, target, kWidth, kHeight);
        for (size_t p = 0; p < std::size(passes); p++) {
          const double tree = fill_.pixels(v, passes[p], pose.pos, pose.rot, m.scale);
          const double alone = fill_.triangle_pixels(v, passes[p], pose.pos, pose.rot, m.scale);
          EXPECT_GE(tree, alone * (1 - 1e-9)) << m.what << ", " << pose.what << ", " << e.what << ", passes " << p;
        }
      }
    }
  }
}

// A hand from the model, in it or at its surface, the tree opens the boxes about
// the eye down to their triangles: its count stays within a tenth of every
// triangle's alone and a sliver of the window a draw, within twice or two and a
// half times for a head of 5000 triangles or a sheet of 3200 across the view,
// more than an ask opens. Counted as its reach and area, each model there took every
// triangle over the window.
TEST_F(ModelFillTest, NearTheEyeTheTreeCountsWhatItsTrianglesFill) {
  const ModelPasses passes[] = {fixed_function(), shader(0, 0.9678225, 0.2516339)};
  const Pose &upright = kPoses[0];
  for (const Model &m : ordinary_models()) {
    build(m);
    for (const Eye &e : kEyes) {
      if (e.eye[1] > 0.5 || e.eye[2] > 2) continue;  // the eyes within a hand of the models
      const WindowView v = camera_window_view(e.eye, e.target, kWidth, kHeight);
      for (const ModelPasses &p : passes) {
        const double tree = fill_.pixels(v, p, upright.pos, upright.rot, m.scale);
        const double alone = fill_.triangle_pixels(v, p, upright.pos, upright.rot, m.scale);
        EXPECT_LE(tree, m.near * alone + 0.05 * kWidth * kHeight * draws(p)) << m.what << ", " << e.what;
      }
    }
  }
}

// The fitted cape, its chest a tenth larger: wherever the eye stands, what the
// larger cape counts over the cape at the chest's own sides is a fraction of the
// window a draw, and near the eye either counts about its two layers over the
// window a draw, no more than a few windows however many its triangles.
TEST_F(ModelFillTest, TheFittedCapeATenthLargerCountsAFractionOfTheWindowMore) {
  const Model cape = ordinary_models()[0];
  build(cape);
  const float own[3] = {0.5f, 0.15f, 0.2f};
  const ModelPasses passes[] = {fixed_function(), shader(0, 0.9678225, 0.2516339)};
  const Pose &upright = kPoses[0];
  for (const Eye &e : kEyes) {
    const WindowView v = camera_window_view(e.eye, e.target, kWidth, kHeight);
    for (const ModelPasses &p : passes) {
      const double now = fill_.pixels(v, p, upright.pos, upright.rot, cape.scale);
      const double was = fill_.pixels(v, p, upright.pos, upright.rot, own);
      const double window = kWidth * kHeight;
      EXPECT_LT(now - was, 0.5 * window * draws(p)) << e.what << ", " << draws(p) << " draws";
      EXPECT_LT(now, 3.0 * window * draws(p)) << e.what << ", " << draws(p) << " draws";
    }
  }
}

// The fitted cape a tenth larger against the cape at the chest's own sides, and a
// change that truly fills (1024 sheets stacked, forty times as large, each across
// the view), counted in one ask over both poses: in a frame with its boxes whole,
// and past them (none left, as for a dozen capes asked after the frame's boxes
// went). Each charge is never below what every triangle alone adds; the cape's
// stays so small that a dozen of them are far from the frame's figure wherever the
// eye stands (counted apart, the two at the root differed by 48 M pixels a hand
// from it, and the larger opened against the other at the root by nothing); the
// sheets' passes it still.
TEST_F(ModelFillTest, AChangeIsChargedByLikeFiguresWhateverTheFramesBoxesLeft) {
  constexpr double kFramePixels = 32000000;  // LUA_FRAME_DRAW_PIXELS
  const float upright_rot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float at[3] = {0, 0, 1.3f};
  const ModelPasses passes[] = {fixed_function(), shader(0, 0.9678225, 0.2516339)};
  // Each loaded at the first pose's scale, as the scene draws a fitted model.
  struct Change {
    const char *what;
    Model model;
    float now[3], was[3];
    bool fills;  // passes the frame's figure
  };
  const Model cape = ordinary_models()[0];
  const Change changes[] = {
      {"the fitted cape, the chest a tenth larger",
       cape,
       {cape.scale[0], cape.scale[1], cape.scale[2]},
       {0.5f, 0.15f, 0.2f},
       false},
      {"1024 sheets, the chest forty times as large",
       {"1024 sheets", obj_layered_sheets(1024, 1, 1, 100, 0.05, 0.01), {0.5f, 0.15f, 0.2f}, 0},
       {20, 6, 8},
       {0.5f, 0.15f, 0.2f},
       true},
  };
  const Eye sheets_eye = {"1.5 m out looking back", {1.5, 0.05, 1.35}, {0, 0, 1.3}};
  for (const Change &c : changes) {
    build(c.model);
    std::vector<Eye> eyes(std::begin(kEyes), std::end(kEyes));
    if (c.fills) eyes = {sheets_eye};
    for (const Eye &e : eyes) {
      const WindowView v = camera_window_view(e.eye, e.target, kWidth, kHeight);
      for (const ModelPasses &p : passes) {
        const double adds = fill_.triangle_pixels(v, p, at, upright_rot, c.now) -
                            fill_.triangle_pixels(v, p, at, upright_rot, c.was);
        for (const int left : {MODEL_FILL_FRAME_OPENED, 0}) {
          int open_left = left;
          const double charge = fill_.change_pixels(v, p, at, upright_rot, c.now, c.was, &open_left);
          const std::string where = std::string(c.what) + ", " + e.what + ", " + std::to_string(draws(p)) +
                                    " draws, " + std::to_string(left) + " boxes left";
          EXPECT_GE(charge, adds - 1e-9 * std::fabs(adds)) << where;
          int none = 0;
          EXPECT_LE(charge, fill_.pixels(v, p, at, upright_rot, c.now, &none)) << where;
          EXPECT_GE(open_left, 0) << where;
          if (c.fills) {
            EXPECT_GT(charge, kFramePixels) << where;
          } else {
            EXPECT_LT(12 * charge, kFramePixels / 2) << where;
          }
        }
      }
    }
  }
}

// Meshes no renderer uploads: a triangle indexing past its vertices is left out,
// a position that is no number counts the whole window in each draw, an empty
// mesh counts nothing.
TEST_F(ModelFillTest, MeshesARendererWouldNeverUploadCountWhatTheyCan) {
  const double eye[3] = {0, -3, 1.3}, target[3] = {0, 0, 1.3};
  const WindowView v = camera_window_view(eye, target, kWidth, kHeight);
  const float pos[3] = {0, 0, 1.3f}, rot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, scale[3] = {1, 1, 1};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FillMesh triangle;
  triangle.positions = {-0.2f, 0, 0, 0.2f, 0, 0, 0, 0, 0.2f};
  triangle.corners = {0, 1, 2};
  struct Case {
    const char *what;
    std::vector<float> extra_positions;
    std::vector<uint32_t> extra_corners;
    double least, most;  // the count over the triangle's own
  };
  fill_.build(triangle, FillMesh{}, 1);
  const double one = fill_.pixels(v, fixed_function(), pos, rot, scale);
  ASSERT_GT(one, 0);
  const Case cases[] = {
      {"a triangle past the vertices", {}, {0, 1, 7}, 0, 0},
      {"a position that is no number", {nan, 0, 0}, {0, 1, 3}, kWidth * kHeight - 1, kWidth * kHeight},
  };
  for (const Case &c : cases) {
    FillMesh mesh = triangle;
    mesh.positions.insert(mesh.positions.end(), c.extra_positions.begin(), c.extra_positions.end());
    mesh.corners.insert(mesh.corners.end(), c.extra_corners.begin(), c.extra_corners.end());
    fill_.build(mesh, FillMesh{}, 1);
    const double more = fill_.pixels(v, fixed_function(), pos, rot, scale) - one;
    EXPECT_GE(more, c.least) << c.what;
    EXPECT_LE(more, c.most) << c.what;
  }
  fill_.build(FillMesh{}, FillMesh{}, 1);
  EXPECT_EQ(fill_.pixels(v, shader(0, 1, 1), pos, rot, scale), 0);
  EXPECT_EQ(fill_.serial(), 1);
}

}  // namespace
