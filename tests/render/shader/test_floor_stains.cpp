// The floor stains' tables without a window: which cells a stain takes, the patch
// each (cell, colour) pair owns, the pending stamp triangles, the patch squares,
// the overflow of patch numbers and the input that is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "render/shader/floor_stains.h"

namespace {

// Stamps stains into a FloorStains and reads its tables back without any GL call.
// stamp_floor_stain finds the covered cells, hands a patch number to each new pair of colour code
// and cell, and adds clipped triangles to pending at once; splat_floor_stain does this from a
// position, a velocity and random numbers given by the caller. floor_stains_sync builds the patch
// squares once a patch has been handed out, so tests that read patches call it first.
const float kRed[3] = {0.8f, 0.05f, 0.05f};
const float kBlue[3] = {0.1f, 0.1f, 0.9f};
const float kNoDir[3] = {0, 0, 0};

class FloorStainsTest : public testing::Test {
 protected:
  void SetUp() override {
    s_ = std::make_unique<FloorStains>();
    // Fills the table of patch origins, so it has to come before the first stamp.
    floor_stains_init(s_.get());
  }
  FloorStains &s() { return *s_; }
  std::unique_ptr<FloorStains> s_;
};

TEST_F(FloorStainsTest, PatchOriginsFollowTheAtlasRows) {
  // Patch n sits in column n % 128 and row n / 128 of the atlas, so patch 128 starts the second
  // row.
  EXPECT_FLOAT_EQ(s().patch_uvs[1].u, 1.0f / 128);
  EXPECT_FLOAT_EQ(s().patch_uvs[1].v, 0.0f);
  EXPECT_FLOAT_EQ(s().patch_uvs[127].u, 127.0f / 128);
  EXPECT_FLOAT_EQ(s().patch_uvs[128].u, 0.0f);
  EXPECT_FLOAT_EQ(s().patch_uvs[128].v, 1.0f / 128);
}

TEST_F(FloorStainsTest, CellKeysMatchTheSixteenBitPackingAndTellNegativeCellsApart) {
  struct Case {
    int64_t cx, cy, key;
  };
  // The key is (cy + 16384) << 16 plus cx + 16384, which maps cells -16384 to 16383 onto 0 to
  // 32767 in each half. Cell (-1, 0) has a low half of 16383.
  const Case cases[] = {{0, 0, (16384LL << 16) + 16384},
                        {-1, 0, (16384LL << 16) + 16383},
                        {16383, 16383, (32767LL << 16) + 32767},
                        {-16384, -16384, 0}};
  for (const Case &c : cases) EXPECT_EQ(floor_cell_key(c.cx, c.cy), c.key) << c.cx << "," << c.cy;
  // x = -0.1 is cell -1, x = 0.1 cell 0: two entries.
  const float a[2] = {-0.1f, 0.1f}, b[2] = {0.1f, 0.1f};
  // -0.1 / 0.24 is about -0.42: rounding down gives cell -1, while cutting towards zero would
  // merge both stains in cell 0.
  stamp_floor_stain(&s(), a, kNoDir, kRed, 0.001f);
  stamp_floor_stain(&s(), b, kNoDir, kRed, 0.001f);
  ASSERT_EQ(s().cells.size(), 2u);
  EXPECT_NE(s().cells.begin()->first.cell, std::next(s().cells.begin())->first.cell);
}

TEST_F(FloorStainsTest, ColourCodeIsClampedToItsByte) {
  const float over[3] = {2.0f, -1.0f, 0.5f};
  // Channels are clamped, scaled by 255 and cut down: 0.5 gives 127.5, so 127, and 0.05 gives
  // 12.75, so 12. Red is the lowest byte.
  EXPECT_EQ(stain_colour_code(over), 255u + 65536u * 127u);
  EXPECT_EQ(stain_colour_code(kRed), 204u + 256u * 12u + 65536u * 12u);
}

TEST_F(FloorStainsTest, AStampAcrossACellBorderTakesOnePatchPerCellAndClipsToEach) {
  // 0.24 is the border between cells 0 and 1.
  const float c[2] = {0.24f, 0.1f};
  stamp_floor_stain(&s(), c, kNoDir, kRed, 0.02f);
  floor_stains_sync(&s());
  ASSERT_EQ(s().cells.size(), 2u);
  EXPECT_EQ(s().next_patch, 2);
  ASSERT_EQ(s().pending.size(), 12u) << "six vertices per clipped cell";
  // Each cell's triangles stay inside its own patch square.
  for (size_t i = 0; i < s().pending.size(); i++) {
    // Numbering starts at 1, so the first six vertices belong to patch 1. In clip space its x runs
    // from 2/128 - 1 = -0.984375 to 4/128 - 1 = -0.96875.
    const int patch = i < 6 ? 1 : 2;
    const float u = s().patch_uvs[patch].u, v = s().patch_uvs[patch].v;
    const StainVertex &p = s().pending[i];
    EXPECT_GE(p.position[0], 2 * u - 1 - 1e-6f);
    EXPECT_LE(p.position[0], 2 * (u + 1.0f / 128) - 1 + 1e-6f);
    EXPECT_GE(p.position[1], 2 * v - 1 - 1e-6f);
    EXPECT_FLOAT_EQ(p.position[2], 0.5f);
    EXPECT_FLOAT_EQ(p.local[2], 0.03f);
  }
  ASSERT_EQ(s().patches.size(), 12u) << "two squares in the patch mesh";
}

TEST_F(FloorStainsTest, OneCellInTwoColoursOwnsTwoPatches) {
  const float c[2] = {0.1f, 0.1f};
  stamp_floor_stain(&s(), c, kNoDir, kRed, 0.01f);
  stamp_floor_stain(&s(), c, kNoDir, kBlue, 0.01f);
  floor_stains_sync(&s());
  EXPECT_EQ(s().cells.size(), 2u);
  EXPECT_EQ(s().next_patch, 2);
  ASSERT_EQ(s().patches.size(), 12u);
  // The map orders by colour code first: red's code is the smaller.
  EXPECT_EQ(s().patches[0].colour[0], 204);
  EXPECT_EQ(s().patches[6].colour[2], 229);
}

TEST_F(FloorStainsTest, PatchSquaresSitHalfATexelInsideTheirPatch) {
  const float c[2] = {0.1f, 0.1f};
  stamp_floor_stain(&s(), c, kNoDir, kRed, 0.01f);
  floor_stains_sync(&s());
  ASSERT_EQ(s().patches.size(), 6u);
  const FloorPatchVertex &first = s().patches[0], &third = s().patches[2];
  EXPECT_FLOAT_EQ(first.position[0], 0.0f);
  EXPECT_FLOAT_EQ(third.position[0], 0.24f);
  // Half a texel is 1/4096, so u runs from 33/4096 to 63/4096. Without the inset, linear filtering
  // at the edge would mix in the neighbouring patch.
  EXPECT_FLOAT_EQ(first.tex[0], 1.0f / 128 + 1.0f / 4096);
  EXPECT_FLOAT_EQ(third.tex[0], 2.0f / 128 - 1.0f / 4096);
  EXPECT_FLOAT_EQ(third.tex[1], 1.0f / 128 - 1.0f / 4096);
}

TEST_F(FloorStainsTest, TheSameCellAgainAddsStampsButNoPatch) {
  const float c[2] = {0.1f, 0.1f};
  stamp_floor_stain(&s(), c, kNoDir, kRed, 0.01f);
  floor_stains_sync(&s());
  s().patches.clear();  // a rebuild would fill it again
  stamp_floor_stain(&s(), c, kNoDir, kRed, 0.01f);
  floor_stains_sync(&s());
  EXPECT_EQ(s().next_patch, 1);
  EXPECT_TRUE(s().patches.empty()) << "no patch handed out, no rebuild";
  // A sync does not empty pending: the six vertices of each stamp are still there.
  EXPECT_EQ(s().pending.size(), 12u);
}

TEST_F(FloorStainsTest, VelocitiesOfTenAndAHundredGiveTheSameSplat) {
  const float pos[3] = {0.3f, -0.2f, 0.0f};
  float rnd[16];
  for (int i = 0; i < 16; i++) rnd[i] = static_cast<float>(i) / 16.0f;
  // Both velocities point along (0.6, 0.8), with lengths 10 and 100. Sharing rnd leaves the speed
  // as the one difference between the splats.
  const float slow[3] = {6.0f, 8.0f, 0.0f}, fast[3] = {60.0f, 80.0f, 0.0f};
  splat_floor_stain(&s(), pos, slow, kRed, rnd, 0.05f);
  FloorStains other;
  floor_stains_init(&other);
  splat_floor_stain(&other, pos, fast, kRed, rnd, 0.05f);
  ASSERT_EQ(s().pending.size(), other.pending.size());
  ASSERT_FALSE(s().pending.empty());
  for (size_t i = 0; i < s().pending.size(); i++)
    for (int k = 0; k < 3; k++) {
      EXPECT_FLOAT_EQ(s().pending[i].position[k], other.pending[i].position[k]);
      EXPECT_FLOAT_EQ(s().pending[i].velocity[k], other.pending[i].velocity[k]);
      EXPECT_FLOAT_EQ(s().pending[i].local[k], other.pending[i].local[k]);
    }
}

TEST_F(FloorStainsTest, InputThatIsNotFiniteAddsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  float rnd[16] = {};
  const float ok[3] = {0.1f, 0.1f, 0.0f};
  const float bad_pos[3] = {nan, 0.1f, 0.0f}, bad_vel[3] = {0.0f, inf, 0.0f};
  splat_floor_stain(&s(), bad_pos, ok, kRed, rnd, 0.05f);
  splat_floor_stain(&s(), ok, bad_vel, kRed, rnd, 0.05f);
  splat_floor_stain(&s(), ok, ok, kRed, rnd, nan);
  // Set last, so that each call before it has a single bad input.
  rnd[3] = nan;
  splat_floor_stain(&s(), ok, ok, kRed, rnd, 0.05f);
  EXPECT_TRUE(s().cells.empty());
  EXPECT_TRUE(s().pending.empty());
}

TEST_F(FloorStainsTest, AHugeRadiusVisitsAtMostTheCappedCells) {
  const float c[2] = {0.0f, 0.0f};
  // This radius spans over four million cells each way, so without the cap the loop and the map
  // would grow out of hand.
  stamp_floor_stain(&s(), c, kNoDir, kRed, 1e6f);
  EXPECT_EQ(s().cells.size(), static_cast<size_t>(STAMP_MAX_CELLS * STAMP_MAX_CELLS));
  // The kept cells are those around the centre's cell.
  EXPECT_EQ(s().cells.count(FloorCellKey{stain_colour_code(kRed), floor_cell_key(0, 0)}), 1u);
  EXPECT_EQ(s().cells.count(FloorCellKey{stain_colour_code(kRed), floor_cell_key(-8, 7)}), 1u);
  EXPECT_EQ(s().cells.count(FloorCellKey{stain_colour_code(kRed), floor_cell_key(8, 0)}), 0u);
}

TEST_F(FloorStainsTest, CellsPastTheKeyRangeAreNeverStained) {
  // 1e7 / 0.24 is about 41.7 million, far past 16383, the highest cell a key can hold.
  const float far[2] = {1e7f, 0.0f};
  stamp_floor_stain(&s(), far, kNoDir, kRed, 0.05f);
  EXPECT_TRUE(s().cells.empty());
  EXPECT_TRUE(s().pending.empty());
}

TEST_F(FloorStainsTest, PatchNumbersWrapToOneWithOneLineAfterTheLast) {
  // 16383 distinct cells in a row of stamps one cell apart.
  const float tiny = 0.001f;
  for (int i = 0; i < FLOOR_PATCHES - 1; i++) {
    // These are cell centres, 128 to a row, and the tiny radius keeps each stamp inside its own
    // cell.
    const float c[2] = {0.12f + 0.24f * static_cast<float>(i % 128),
                        0.12f + 0.24f * static_cast<float>(i / 128)};
    stamp_floor_stain(&s(), c, kNoDir, kRed, tiny);
  }
  EXPECT_EQ(s().next_patch, FLOOR_PATCHES - 1);
  testing::internal::CaptureStderr();
  const float next[2] = {-0.12f, -0.12f};
  stamp_floor_stain(&s(), next, kNoDir, kRed, tiny);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Floor patch buffer overflow\n");
  EXPECT_EQ(s().next_patch, 1);
  // operator[] inserts 0 for a missing key, so a cell that was not stored fails here as well.
  EXPECT_EQ((s().cells[FloorCellKey{stain_colour_code(kRed), floor_cell_key(-1, -1)}]), 1);
  floor_stains_sync(&s());
  // The wrap removes no entry: 16383 cells and the extra one make 16384, with six vertices each.
  EXPECT_EQ(s().patches.size(), static_cast<size_t>(FLOOR_PATCHES) * 6);
}

TEST_F(FloorStainsTest, ClearingForgetsCellsAndStampsAndRestartsNumbering) {
  const float c[2] = {0.1f, 0.1f};
  stamp_floor_stain(&s(), c, kNoDir, kRed, 0.01f);
  floor_stains_clear(&s());
  EXPECT_TRUE(s().cells.empty());
  EXPECT_TRUE(s().pending.empty());
  // 0 means that no patch is handed out yet; the next stamp gets 1.
  EXPECT_EQ(s().next_patch, 0);
  stamp_floor_stain(&s(), c, kNoDir, kRed, 0.01f);
  EXPECT_EQ(s().next_patch, 1);
}

}  // namespace
