// The game's two pointers (render/cursors): the bits of the pictures and when a
// shape is shown.
#include <gtest/gtest.h>

#include "render/cursors.h"

namespace {

TEST(Cursors, PictureBitsMostSignificantFirstAndTheHotSpot) {
  unsigned char data[CURSOR_SIDE * 4];
  unsigned char mask[CURSOR_SIDE * 4];
  int hx = -1;
  int hy = -1;
  cursor_bits(normal_cursor_picture, data, mask, &hx, &hy);
  EXPECT_EQ(hx, 0);
  EXPECT_EQ(hy, 0);
  // Row 13, "XX........XXX": black at 0, 1 and 10-12, white at 2-9.
  const int r = 12 * 4;
  EXPECT_EQ(data[r], 0xC0);
  EXPECT_EQ(mask[r], 0xFF);
  EXPECT_EQ(data[r + 1], 0x38);
  EXPECT_EQ(mask[r + 1], 0xF8);
  EXPECT_EQ(data[r + 2] | mask[r + 2] | data[r + 3] | mask[r + 3], 0);
  for (int i = 19 * 4; i < CURSOR_SIDE * 4; i++) EXPECT_EQ(data[i] | mask[i], 0) << i;

  cursor_bits(alternate_cursor_picture, data, mask, &hx, &hy);
  EXPECT_EQ(data[2 * 4], 0x40);  // ".X."
  EXPECT_EQ(mask[2 * 4], 0xE0);
  EXPECT_EQ(data[0], 0x00);  // "."
  EXPECT_EQ(mask[0], 0x80);

  CursorPicture spot = {"", "", "", "", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
                        "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                        "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "5,7"};
  cursor_bits(spot, data, mask, &hx, &hy);
  EXPECT_EQ(hx, 5);
  EXPECT_EQ(hy, 7);
  EXPECT_EQ(data[3], 0xFF);  // a row longer than 32 columns is cut
  EXPECT_EQ(data[4], 0x00);
  CursorPicture bad = {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                       "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "x"};
  cursor_bits(bad, data, mask, &hx, &hy);
  EXPECT_EQ(hx, 0);
  EXPECT_EQ(hy, 0);
}

TEST(Cursors, ShapeIsSetOnlyWithTheFocusAndAgainAfterItReturns) {
  int current = -1;
  EXPECT_EQ(cursor_shape_step(&current, 0, 1), 1);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(cursor_shape_step(&current, 0, 1), 0);  // unchanged shape: nothing
  EXPECT_EQ(cursor_shape_step(&current, 1, 0), 0);  // no focus: nothing
  EXPECT_EQ(current, 0);
  EXPECT_EQ(cursor_shape_step(&current, 0, 0), 0);  // no focus, same shape: forgotten
  EXPECT_EQ(current, -1);
  EXPECT_EQ(cursor_shape_step(&current, 0, 1), 1);  // focus back: set again
  EXPECT_EQ(cursor_shape_step(&current, 1, 1), 1);
  EXPECT_EQ(current, 1);
}

}  // namespace
