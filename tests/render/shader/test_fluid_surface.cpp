// The blood fluid's vertex array without a window: six corners per drop, the
// neighbours' stand-ins, the extent, the motion's limits and the smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "render/shader/fluid_surface.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_fluid_surface {

namespace {

// These tests fill a pool of blood drops, build its vertex array on the CPU and read the vertices
// back. Each test starts from a freshly reset pool, adds drops through the fixture, and calls the
// build, which returns the number of vertices written. The drops' vertices lie in runs of six, so
// index 0 starts the first built drop and index 6 the second.
const float kRed[4] = {0.8f, 0.0f, 0.0f, 1.0f};

class FluidSurfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    pool_ = std::make_unique<FluidPool>();
    fluid_pool_reset(pool_.get());
    out_ = std::make_unique<FluidVertex[]>(FLUID_VERTEX_CAPACITY);
  }
  // Velocity runs along x alone, so an expected motion can be worked out from one number.
  void add(double x, double y, double z, double vx, float size) {
    const double p[3] = {x, y, z}, v[3] = {vx, 0, 0};
    fluid_add_drop(pool_.get(), p, v, size, kRed);
  }
  int build() { return build_fluid_surface(*pool_, out_.get(), FLUID_VERTEX_CAPACITY); }
  std::unique_ptr<FluidPool> pool_;
  std::unique_ptr<FluidVertex[]> out_;
};

TEST_F(FluidSurfaceTest, ALoneDropHasStandInNeighboursAndItsOwnExtent) {
  add(1, 2, 3, 5, 0.05f);
  ASSERT_EQ(build(), 6);
  // Signs of the six corners in order, two triangles sharing the diagonal from (-1, -1) to (1, 1);
  // each is scaled by twice the extent, 2 x 0.05 = 0.1.
  const float a[6] = {-1, 1, 1, 1, -1, -1}, b[6] = {-1, -1, 1, 1, 1, -1};
  for (int k = 0; k < 6; k++) {
    const FluidVertex &v = out_[k];
    EXPECT_FLOAT_EQ(v.extent, 0.05f);
    EXPECT_FLOAT_EQ(v.corner[0], 0.1f * a[k]);
    EXPECT_FLOAT_EQ(v.corner[1], 0.1f * b[k]);
    EXPECT_FLOAT_EQ(v.position[2], 3.0f);
    EXPECT_FLOAT_EQ(v.prev_size, 0.01f);
    EXPECT_FLOAT_EQ(v.next_size, 0.01f);
    EXPECT_FLOAT_EQ(v.prev2_size, 0.01f);
    EXPECT_FLOAT_EQ(v.next2_size, 0.01f);
    EXPECT_FLOAT_EQ(v.prev_position[0], 0.0f);
    // Colours are stored as bytes: 0.8 x 255 = 204, and full alpha gives 255.
    EXPECT_EQ(v.colour[0], 204);
    EXPECT_EQ(v.colour[3], 255);
  }
  // (3 m + (0.01, 0, 0) + 0 + 0 + 0) / 6 with m = (5, 0, 0).
  EXPECT_FLOAT_EQ(out_[0].smoothed_motion[0], (15.0f + 0.01f) / 6.0f);
}

TEST_F(FluidSurfaceTest, ALargerNeighbourWidensTheSquare) {
  // Two drops chained by hand: the pool spreads early drops over its empty clusters.
  add(0, 0, 1, 1, 0.02f);
  add(0.01, 0, 1, 2, 0.08f);
  FluidDrop *d = pool_->drops;
  d[0].forward1 = &d[1];
  d[1].back1 = &d[0];
  d[0].back1 = d[1].forward1 = nullptr;
  ASSERT_EQ(build(), 12);
  EXPECT_FLOAT_EQ(out_[0].extent, 0.08f) << "the first drop's next is the larger one";
  EXPECT_FLOAT_EQ(out_[0].next_size, 0.08f);
  EXPECT_FLOAT_EQ(out_[0].next_velocity[0], 2.0f);
  EXPECT_FLOAT_EQ(out_[6].prev_size, 0.02f);
  EXPECT_FLOAT_EQ(out_[6].extent, 0.08f);
  // Corner 2 has both signs positive: 2 x 0.08 = 0.16, where the drop's own size would give 0.04.
  EXPECT_FLOAT_EQ(out_[2].corner[0], 0.16f);
  // Drop 1: (3 x 2 + prev's 1 + 0 + 0 + 0) / 6.
  EXPECT_FLOAT_EQ(out_[6].smoothed_motion[0], 7.0f / 6.0f);
}

TEST_F(FluidSurfaceTest, MotionIsLimitedToFifteenAndARestingDropMovesAlongX) {
  struct Case {
    double vx;
    float motion_x;
  };
  // Speeds past 15 keep their sign; 0 and 0.005 both become 0.01 along x, and 3 passes unchanged.
  const Case cases[] = {{40.0, 15.0f}, {-40.0, -15.0f}, {0.0, 0.01f}, {0.005, 0.01f}, {3.0, 3.0f}};
  for (const Case &c : cases) {
    fluid_pool_reset(pool_.get());
    add(0, 0, 1, c.vx, 0.05f);
    ASSERT_EQ(build(), 6);
    EXPECT_FLOAT_EQ(out_[0].motion[0], c.motion_x) << c.vx;
    EXPECT_FLOAT_EQ(out_[0].motion[1], 0.0f);
  }
}

TEST_F(FluidSurfaceTest, ADropThatIsNotANumberIsLeftOut) {
  add(0, 0, 1, 1, 0.05f);
  add(std::numeric_limits<double>::quiet_NaN(), 0, 1, 1, 0.05f);
  add(0, 0, 1, 1, std::numeric_limits<float>::infinity());
  add(0.2, 0, 1, 1, 0.05f);
  // Four drops went in; the NaN position and the infinite size drop out, leaving 2 x 6 vertices.
  ASSERT_EQ(build(), 12);
  for (int i = 0; i < 12; i++)
    for (float f : {out_[i].corner[0], out_[i].extent, out_[i].smoothed_motion[0]})
      EXPECT_TRUE(std::isfinite(f));
}

TEST_F(FluidSurfaceTest, AFullPoolBuildsEveryDropAndRefusesTheNextOnce) {
  for (int i = 0; i < FLUID_POOL_SIZE; i++) add(0.01 * i, 0, 1, 1, 0.03f);
  testing::internal::CaptureStderr();
  add(0, 0, 1, 1, 0.03f);
  add(0, 0, 1, 1, 0.03f);
  // Each refused add prints its own line, so two adds give two.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Blood buffer full\nBlood buffer full\n");
  EXPECT_EQ(build(), FLUID_VERTEX_CAPACITY);
  // A second drop would need 12 vertices; with room for 11 only the first is written, never part
  // of one.
  EXPECT_EQ(build_fluid_surface(*pool_, out_.get(), 11), 6) << "never past the room given";
}

}  // namespace

}  // namespace test_fluid_surface
