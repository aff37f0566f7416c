// The trees of a renderer's models built beside the frames
// (render/model_fill_builds.h), without GL: a tree taken once built counts what a
// tree built at once counts; while it is built the slot has none and says so; a
// model put on again or taken off while its tree is built never has that tree put
// on, and the builder's end with a build in the worker's hands leaks nothing; a
// build told to stop stops at the step it is at, and the game's end joins the
// worker with a build paused in its hands (run under AddressSanitizer here and
// ThreadSanitizer in tests/tsan).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/model_fill.h"
#include "render/model_fill_builds.h"
#include "support/camera_view.h"
#include "support/hang_limit.h"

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
  void TearDown() override {
    ModelFillBuilds::hold(false);
    ModelFillBuilds::pause(-1);
  }
};

// A go_on that counts its asks and says to stop at the ask numbered stop_at (0:
// never).
struct Asks {
  int asked = 0;
  int stop_at = 0;
};
bool count_ask(void *with) {
  Asks &asks = *static_cast<Asks *>(with);
  return ++asks.asked != asks.stop_at;
}

// A sheet of 20 000 triangles, some 70 steps of a build.
constexpr int kSteppedSheet = 100;

// A build told to stop at its first ask (placing the triangles), at one halfway
// (splitting the boxes) or at its last (measuring them) ends there: no ask after
// it, false, and no tree (it counts nothing). Asked at every step and never told
// to stop, it builds the tree a build never asked builds.
TEST_F(ModelFillBuildsTest, ABuildToldToStopEndsAtTheStepItIsAtAndLeavesNoTree) {
  const double eye[3] = {0.1, 0.3, 1.4};
  ModelFill unasked;
  ASSERT_TRUE(unasked.build(sheet(kSteppedSheet), FillMesh{}, 7));
  Asks all;
  ModelFill asked;
  ASSERT_TRUE(asked.build(sheet(kSteppedSheet), FillMesh{}, 7, count_ask, &all));
  EXPECT_GE(all.asked, 12);
  EXPECT_EQ(asked.triangles(), unasked.triangles());
  EXPECT_EQ(counted(asked, eye), counted(unasked, eye));
  for (const int stop_at : {1, all.asked / 2, all.asked}) {
    SCOPED_TRACE(stop_at);
    Asks asks{0, stop_at};
    ModelFill stopped;
    EXPECT_FALSE(stopped.build(sheet(kSteppedSheet), FillMesh{}, 7, count_ask, &asks));
    EXPECT_EQ(asks.asked, stop_at);
    EXPECT_EQ(stopped.triangles(), 0);
    EXPECT_EQ(stopped.serial(), 0);
    EXPECT_EQ(counted(stopped, eye), 0);
  }
}

TEST_F(ModelFillBuildsTest, ATreeBuiltBesideTheFramesCountsAsOneBuiltAtOnce) {
  ModelFillBuilds builds(2);
  ModelFillBuilds::hold(true);
  builds.start(1, sheet(kSteppedSheet), FillMesh{}, 7);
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
  at_once.build(sheet(kSteppedSheet), FillMesh{}, 7);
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

// A build no longer wanted stops at the step it is at, whatever ends it: its model
// taken off, another put on in its slot, its renderer's builder ended, or the
// game's end. The worker is paused at the first ask of a sheet of 20 000
// triangles; after the stop no step of it is asked, its tree is never put on, and
// the worker builds what comes next as ever. The game's end joins the worker with
// the build paused in its hands: it waits for no tree, and begins none queued.
TEST_F(ModelFillBuildsTest, ABuildNoLongerWantedStopsAtTheStepItIsAt) {
  for (const std::string how : {"taken off", "put on again", "its builder ended", "the game's end"}) {
    SCOPED_TRACE(how);
    // Nothing in the worker's hands: the asks counted from here are this build's.
    ModelFillBuilds::end();
    const long long paused_at = ModelFillBuilds::steps() + 1;
    ModelFillBuilds::pause(paused_at);
    auto builds = std::make_unique<ModelFillBuilds>(1);
    builds->start(0, sheet(kSteppedSheet), FillMesh{}, 7);
    ASSERT_TRUE(ModelFillBuilds::paused(TEST_HANG_SECONDS * 1000));
    // What comes next: a small sheet, built without an ask, once the stopped build
    // has left the worker.
    ModelFillBuilds next(1);
    if (how == "taken off") {
      builds->clear(0);
    } else if (how == "put on again") {
      builds->start(0, sheet(10), FillMesh{}, 8);
    } else if (how == "its builder ended") {
      builds.reset();
    } else {
      // Two more builds queued behind it: the end undoes them, and the worker, let
      // go, begins neither (each would ask at its first step).
      ModelFillBuilds queued(2);
      queued.start(0, sheet(kSteppedSheet), FillMesh{}, 5);
      queued.start(1, sheet(kSteppedSheet), FillMesh{}, 6);
      ModelFillBuilds::end();
      EXPECT_FALSE(ModelFillBuilds::building());
      EXPECT_EQ(ModelFillBuilds::steps(), paused_at);
      // Its renderer goes after the end, as the game's does.
      builds.reset();
    }
    EXPECT_EQ(ModelFillBuilds::steps(), paused_at);
    ModelFillBuilds::pause(-1);
    next.start(0, sheet(10), FillMesh{}, 9);
    ASSERT_TRUE(next.wait(0, -1));
    EXPECT_EQ(ModelFillBuilds::steps(), paused_at);
    bool building = false;
    const ModelFill *tree = next.tree(0, 9, &building);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->triangles(), 200);
    if (!builds) continue;
    EXPECT_EQ(builds->tree(0, 7, &building), nullptr);
    EXPECT_FALSE(building);
    if (how == "put on again") {
      ASSERT_TRUE(builds->wait(0, -1));
      tree = builds->tree(0, 8, &building);
      ASSERT_NE(tree, nullptr);
      EXPECT_EQ(tree->triangles(), 200);
    }
  }
}

}  // namespace
