// The trees of a renderer's models built beside the frames
// (render/model_fill_builds.h), without GL: a tree taken once built counts what a
// tree built at once counts; while it is built the slot has none and says so; a
// model put on again or taken off while its tree is built never has that tree put
// on, and the builder's end with a build in the worker's hands leaks nothing (run
// under AddressSanitizer here and ThreadSanitizer in tests/tsan).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/model_fill.h"
#include "render/model_fill_builds.h"
#include "support/camera_view.h"

namespace {

// A sheet of n x n squares, two triangles each, 1 m on a side, upright in the
// plane y = 0 about (0, 0, 1.3), every vertex its own.
FillMesh sheet(int n) {
  FillMesh m;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      const float x0 = -0.5f + static_cast<float>(i) / n, x1 = -0.5f + static_cast<float>(i + 1) / n;
      const float z0 = 0.8f + static_cast<float>(j) / n, z1 = 0.8f + static_cast<float>(j + 1) / n;
      const float corners[6][3] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
      for (const auto &c : corners) {
        m.corners.push_back(static_cast<uint32_t>(m.corners.size()));
        m.positions.insert(m.positions.end(), c, c + 3);
      }
    }
  }
  return m;
}

const float kAt[3] = {0, 0, 0}, kUpright[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, kOne[3] = {1, 1, 1};

double counted(const ModelFill &fill, const double eye[3]) {
  const double target[3] = {0, 0, 1.3};
  ModelPasses passes;
  passes.own = 1;
  return fill.pixels(camera_window_view(eye, target, 800, 600), passes, kAt, kUpright, kOne);
}

class ModelFillBuildsTest : public testing::Test {
 protected:
  void TearDown() override { ModelFillBuilds::hold(false); }
};

TEST_F(ModelFillBuildsTest, ATreeBuiltBesideTheFramesCountsAsOneBuiltAtOnce) {
  ModelFillBuilds builds(2);
  ModelFillBuilds::hold(true);
  builds.start(1, sheet(40), FillMesh{}, 7);
  bool building = false;
  EXPECT_EQ(builds.tree(1, 7, &building), nullptr);
  EXPECT_TRUE(building);
  // Another model's serial, or a slot never started, is not being built.
  EXPECT_EQ(builds.tree(1, 8, &building), nullptr);
  EXPECT_FALSE(building);
  EXPECT_EQ(builds.tree(0, 7, &building), nullptr);
  EXPECT_FALSE(building);
  ModelFillBuilds::hold(false);
  ASSERT_TRUE(builds.wait(1, -1));
  const ModelFill *tree = builds.tree(1, 7, &building);
  ASSERT_NE(tree, nullptr);
  EXPECT_FALSE(building);
  ModelFill at_once;
  at_once.build(sheet(40), FillMesh{}, 7);
  EXPECT_EQ(tree->serial(), 7);
  EXPECT_EQ(tree->triangles(), at_once.triangles());
  const double eyes[][3] = {{0.2, 3, 1.5}, {0.1, 0.3, 1.4}, {0, 0.05, 1.3}};
  for (const auto &eye : eyes) EXPECT_EQ(counted(*tree, eye), counted(at_once, eye));
  // Asked again, the same tree.
  EXPECT_EQ(builds.tree(1, 7, &building), tree);
}

// A model taken off, or another put on, while its tree waits or is built: the
// tree of the model gone is never put on; the model put on gets its own.
TEST_F(ModelFillBuildsTest, AModelGoneWhileItsTreeIsBuiltNeverHasItPutOn) {
  ModelFillBuilds builds(1);
  bool building = false;
  ModelFillBuilds::hold(true);
  builds.start(0, sheet(30), FillMesh{}, 5);
  builds.clear(0);
  EXPECT_EQ(builds.tree(0, 5, &building), nullptr);
  EXPECT_FALSE(building);
  builds.start(0, sheet(30), FillMesh{}, 5);
  builds.start(0, sheet(10), FillMesh{}, 6);
  ModelFillBuilds::hold(false);
  ASSERT_TRUE(builds.wait(0, -1));
  EXPECT_EQ(builds.tree(0, 5, &building), nullptr);
  EXPECT_FALSE(building);
  const ModelFill *tree = builds.tree(0, 6, &building);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->triangles(), 200);
  // Taken off once built: gone.
  builds.clear(0);
  EXPECT_EQ(builds.tree(0, 6, &building), nullptr);
}

// Builders ended with builds queued and in the worker's hands (a sheet of 80 000
// triangles): their ends never wait for the worker, and what it builds for them
// is freed. A builder left then starts its own and gets it.
TEST_F(ModelFillBuildsTest, ABuilderEndedWhileItsTreesAreBuiltLeavesNothing) {
  ModelFillBuilds kept(1);
  for (int round = 0; round < 3; round++) {
    auto gone = std::make_unique<ModelFillBuilds>(4);
    for (int slot = 0; slot < 4; slot++) gone->start(slot, sheet(slot == 0 ? 200 : 20), FillMesh{}, 10 + slot);
    gone.reset();
  }
  kept.start(0, sheet(5), FillMesh{}, 3);
  ASSERT_TRUE(kept.wait(0, -1));
  bool building = false;
  const ModelFill *tree = kept.tree(0, 3, &building);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->triangles(), 50);
}

}  // namespace
