// The flame parameter table and its conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "customs/flame_params.h"

namespace {

// The walk ends at the row with a null name, so the table needs that terminator after its
// FLAME_PARAMS rows. A row's id must equal its index, because records are read and written by that
// index.
TEST(FlameParams, TableRowsInRecordOrder) {
  int n = 0;
  while (flame_param_table[n].name) {
    EXPECT_EQ(flame_param_table[n].id, n);
    n++;
  }
  EXPECT_EQ(n, FLAME_PARAMS);
  EXPECT_STREQ(flame_param_table[33].name, "gravity_z");
  EXPECT_EQ(flame_param_table[33].min, -100.0f);
  EXPECT_EQ(flame_param_table[33].default_value, 30.0f);
  EXPECT_STREQ(flame_page_table[flame_param_table[33].page], "XYZ");
  EXPECT_STREQ(flame_page_table[flame_param_table[51].page], "SFX");
  EXPECT_STREQ(flame_param_table[51].name, "sink_body_radius");
}

TEST(FlameParams, Conversions) {
  const struct {
    const char *name;
    float x;
    float converted;
  } cases[] = {
      {"timestep", 80, 0.64f},          {"timestep", 50, 0.25f},
      {"emit_amount", 50, 7.5f},        {"emit_scale", 0, 1.0f},
      {"gravity_z", -50, -0.0125f},     {"orbit_epsilon", 10, 1e-6f},
      {"size", 15, 0.15f},              {"color_r", 255, 1.0f},
      {"target_size_scale", 50, 0.05f}, {"gravitate_magnitude", 50, 0.000625f},
      {"gravitate_max_radius", 30, 3.0f}, {"sink_body_radius", 200, 8.0f},  // no clamp
      {"bodypart", -7, -7.0f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FlameRecord rec = {};
    // The record starts zeroed in each round, so a value left by another case cannot satisfy the
    // checks.
    ASSERT_EQ(flame_set_param_by_name(&rec, c.name, c.x), 0);
    int i = 0;
    while (std::strcmp(flame_param_table[i].name, c.name) != 0) i++;
    EXPECT_EQ(flame_param_raw(&rec, i), static_cast<int>(c.x));
    // The conversions are not all linear: timestep is squared, 80 giving 0.8 * 0.8 = 0.64, while
    // emit_scale 0 gives the neutral factor 1.
    EXPECT_FLOAT_EQ(flame_param_value(&rec, i), c.converted);
  }
}

TEST(FlameParams, RawValueTruncatesTowardZero) {
  FlameRecord rec = {};
  flame_set_param(&rec, 2, 99.9f);
  EXPECT_EQ(rec.ints[2], 99);
  flame_set_param(&rec, 2, -3.7f);
  EXPECT_EQ(rec.ints[2], -3);
  // Finite values too large for an int saturate, while infinity and NaN are stored as 0.
  flame_set_param(&rec, 2, 1e20f);
  EXPECT_EQ(rec.ints[2], 2147483647);
  flame_set_param(&rec, 2, INFINITY);
  EXPECT_EQ(rec.ints[2], 0);
  EXPECT_EQ(flame_param_value(&rec, 2), 0.0f);
  flame_set_param(&rec, 2, NAN);
  EXPECT_EQ(rec.ints[2], 0);
}

TEST(FlameParams, OutOfRangeWritesNothing) {
  FlameRecord rec;
  // A non-zero fill makes a stray write of 5 visible wherever it lands in the record.
  std::memset(&rec, 0x33, sizeof rec);
  const FlameRecord before = rec;
  // 52 is the first index past the last row, 51.
  for (int i : {-1, 52, 128, 258, 259, 100000}) flame_set_param(&rec, i, 5);
  EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
  EXPECT_EQ(flame_set_param_by_name(&rec, "no_such", 5), -1);
  EXPECT_EQ(flame_set_param_by_name(&rec, "", 5), -1);
  EXPECT_EQ(flame_set_param_by_name(&rec, nullptr, 5), -1);
  EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
}

}  // namespace
