// The recording tube extrusion and the strand accessors the hair tubes read.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim/hair_slot.h"
#include "render/tubes.h"

namespace {

// A call with n contour points and n polyline points, each value its own index.
void extrude(int n) {
  std::vector<double> contour(2 * (n > 0 ? n : 1)), up = {0, 0, 1};
  std::vector<double> line(3 * (n > 0 ? n : 1)), xf(6 * (n > 0 ? n : 1));
  std::vector<float> colours(4 * (n > 0 ? n : 1));
  for (size_t i = 0; i < contour.size(); i++) contour[i] = static_cast<double>(i);
  for (size_t i = 0; i < line.size(); i++) line[i] = static_cast<double>(i);
  tube_extrude_gl(n, reinterpret_cast<const double(*)[2]>(contour.data()),
                  reinterpret_cast<const double(*)[2]>(contour.data()), up.data(), n,
                  reinterpret_cast<const double(*)[3]>(line.data()),
                  reinterpret_cast<const float(*)[4]>(colours.data()),
                  reinterpret_cast<const double(*)[2][3]>(xf.data()));
}

TEST(TubeRecord, KeepsWhatFitsAndTheCallersCounts) {
  for (int n : {TUBE_RECORD_POINTS - 1, TUBE_RECORD_POINTS, TUBE_RECORD_POINTS + 1,
                TUBE_RECORD_CONTOUR - 1, TUBE_RECORD_CONTOUR, TUBE_RECORD_CONTOUR + 1, -1}) {
    reset_tube_record();
    tube_select_context(7);
    extrude(n);
    const TubeRecord *r = get_tube_record();
    EXPECT_EQ(r->extrude_calls, 1);
    EXPECT_EQ(r->extrude_context, 7);
    EXPECT_EQ(r->contour_points, n);
    EXPECT_EQ(r->points, n);
    const int kept_contour = n < 0 ? 0 : std::min(n, TUBE_RECORD_CONTOUR);
    const int kept_points = n < 0 ? 0 : std::min(n, TUBE_RECORD_POINTS);
    if (kept_contour > 0) {
      EXPECT_EQ(r->contour[kept_contour - 1][1], 2.0 * kept_contour - 1);
    }
    if (kept_points > 0) {
      EXPECT_EQ(r->polyline[kept_points - 1][2], 3.0 * kept_points - 1);
    }
    EXPECT_EQ(r->up[2], 1.0);
  }
}

TEST(HairSlot, AccessorsReadTheConvertedValues) {
  HairSlot s{};
  hair_slot_set_int(&s, HAIR_ENABLED, 1);
  hair_slot_set_int(&s, HAIR_SEGMENTS, 10);
  hair_slot_set_float(&s, HAIR_RADIUS_START, 0.09f);
  hair_slot_set_int(&s, HAIR_PARAMS, 99);  // outside 0..15: nothing written
  hair_slot_set_int(&s, -1, 99);
  EXPECT_EQ(hair_slot_enabled(&s), 1);
  EXPECT_EQ(hair_slot_segments(&s), 10);
  EXPECT_FLOAT_EQ(hair_slot_radius_start(&s), 0.09f);
  for (int i = 0; i < HAIR_CONVERTED_BASE; i++) EXPECT_EQ(s.ints[i], 0) << "raw values untouched";
  EXPECT_EQ(sizeof(HairSlot), HAIR_SLOT_INTS * sizeof(int));
  EXPECT_EQ(sizeof(HairNode), HAIR_NODE_FLOATS * sizeof(float));
}

}  // namespace
