/*
 * Exercises the colour helpers directly on small local arrays, with no world or fixture, so the
 * tests can run in any order. Packing puts red in the lowest byte while unpacking takes it from
 * the highest, so the two are not inverses of each other. The later tests cover blending and the
 * lookups by table row, where row 0 stands for no colour: it takes the fallback, and blends as red
 * although its own entry is white.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "sim/colour.h"

namespace {

void expect_rgb(const float *got, float r, float g, float b, const char *what) {
  EXPECT_FLOAT_EQ(got[0], r) << what;
  EXPECT_FLOAT_EQ(got[1], g) << what;
  EXPECT_FLOAT_EQ(got[2], b) << what;
}

}  // namespace

TEST(Colour, PackPutsRedInTheLowestByte) {
  // Scaling by 255 truncates: 0.5 gives 127.5, stored as 0x7F in the top byte. The results are
  // compared as unsigned because an opaque alpha sets the sign bit of the returned int.
  const float green_half[4] = {0.0f, 1.0f, 0.0f, 0.5f};
  EXPECT_EQ(static_cast<uint32_t>(pack_rgba(green_half)), 0x7F00FF00u);
  const float red_opaque[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  EXPECT_EQ(static_cast<uint32_t>(pack_rgba(red_opaque)), 0xFF0000FFu);
  const float rgb[3] = {0.2f, 0.4f, 0.6f};
  EXPECT_EQ(pack_rgb(rgb), 51 + 102 * 256 + 153 * 65536);
  // Without clamping a component overflows into its neighbour.
  const float bright[3] = {1.5f, 0.0f, 0.0f};
  // 1.5 * 255 is 382 after truncation, or 0x17E: red keeps 0x7E and the extra 1 lands in green.
  EXPECT_EQ(pack_rgb(bright), 382);
  EXPECT_EQ(pack_rgb(nullptr), 0);
  EXPECT_EQ(pack_rgba(nullptr), 0);
}

// Each component is limited to 0..1 before it is scaled: 1.4 and 0.5 give 255 + 127 * 256 =
// 0x7FFF. NaN has to come out as 0.
TEST(Colour, PackClampedCutsEachComponent) {
  struct Case {
    float r, g, b;
    int expected;
  };
  // clang-format off
  const Case cases[] = {
    {1.4f,  0.5f, 0.0f, 0x7FFF},
    {1.0f,  1.0f, 1.0f, 0xFFFFFF},
    {0.0f,  0.0f, 1.5f, 0xFF0000},
    {-0.5f, 0.0f, 0.0f, 0},         // below 0 would borrow from green
    {0.0f,  -1.0f, 0.5f, 127 * 65536},
    {NAN,   0.0f, 0.0f, 0},
  };
  // clang-format on
  for (const Case &c : cases)
    EXPECT_EQ(pack_rgb_clamped(c.r, c.g, c.b), c.expected) << c.r << " " << c.g << " " << c.b;
}

TEST(Colour, UnpackReadsRedFromTheHighestByte) {
  float out[4];
  unpack_rgba(0x80402010u, out);
  EXPECT_FLOAT_EQ(out[0], 128 / 255.0f);
  EXPECT_FLOAT_EQ(out[1], 64 / 255.0f);
  EXPECT_FLOAT_EQ(out[2], 32 / 255.0f);
  EXPECT_FLOAT_EQ(out[3], 16 / 255.0f);
  unpack_rgba(0x11000044u, out);
  EXPECT_FLOAT_EQ(out[0], 17 / 255.0f);
  EXPECT_FLOAT_EQ(out[3], 68 / 255.0f);
  // A null output must be accepted; returning at all is the check.
  unpack_rgba(0x1u, nullptr);
}

TEST(Colour, RgbaToBytesKeepsTheLow8Bits) {
  struct Case {
    float value;
    int expected;
  };
  // clang-format off
  const Case cases[] = {
    {1.0f,  255},
    {0.5f,  127},
    {0.0f,  0},
    {1.2f,  51},    // 307 & 0xFF
    {-0.5f, 129},   // -127 & 0xFF
    {1e30f, 0},     // no integer holds it
    {NAN,   0},
  };
  // clang-format on
  for (const Case &c : cases) {
    // The third component stays at 0.25 (63.75, cut to 63), which shows that an out-of-range
    // neighbour does not disturb it.
    const float rgba[4] = {c.value, c.value, 0.25f, c.value};
    unsigned char out[4];
    rgba_to_bytes(rgba, out);
    EXPECT_EQ(out[0], c.expected) << c.value;
    EXPECT_EQ(out[1], c.expected) << c.value;
    EXPECT_EQ(out[2], 63) << c.value;
    EXPECT_EQ(out[3], c.expected) << c.value;
  }
}

TEST(Colour, BlendTowardRowZeroIsRed) {
  float rgb[3] = {0.0f, 0.0f, 1.0f};
  // t is the weight of the row's colour: half of red plus half of the blue already there.
  blend_colour_into(0, rgb, 0.5f);
  expect_rgb(rgb, 0.5f, 0.0f, 0.5f, "row 0");
  expect_rgb(get_colour(0), 1.0f, 1.0f, 1.0f, "row 0 itself stays white");

  float grey[3] = {1.0f, 1.0f, 1.0f};
  blend_colour_into(8, grey, 1.0f);
  expect_rgb(grey, 0.5f, 0.5f, 0.5f, "row 8");

  float blue[3] = {0.0f, 0.0f, 1.0f};
  blend_colour_into(4, blue, 0.0f);
  expect_rgb(blue, 0.0f, 0.0f, 1.0f, "t = 0");
}

TEST(Colour, RgbBlend) {
  const float a[3] = {1.0f, 0.0f, 0.4f};
  const float b[3] = {0.0f, 1.0f, 0.8f};
  float out[3];
  // t weighs the first colour, not the second, and is held at 1 from above. At 0.25 the third
  // component is 0.25 * 0.4 + 0.75 * 0.8 = 0.7.
  rgb_blend(a, b, out, 1.5f);
  expect_rgb(out, 1.0f, 0.0f, 0.4f, "t above 1");
  rgb_blend(a, b, out, 0.25f);
  expect_rgb(out, 0.25f, 0.75f, 0.7f, "t = 0.25");
  rgb_blend(a, b, out, 1.0f);
  expect_rgb(out, 1.0f, 0.0f, 0.4f, "t = 1");
}

TEST(Colour, FallbackForRowZero) {
  EXPECT_EQ(colour_or(0, 8), 8);
  EXPECT_EQ(colour_or(2, 8), 2);
  float out[3];
  get_colour_rgb_or(0, 8, out);
  expect_rgb(out, 0.5f, 0.5f, 0.5f, "grey");
  get_colour_rgb_or(2, 8, out);
  expect_rgb(out, 1.0f, 0.0f, 0.0f, "red");
}

// Rows come from customisation files, scripts and peers: any number outside 0..129
// reads as row 0, so it takes the fallback and blends as row 0 does.
TEST(Colour, RowsOutsideTheTableReadAsRowZero) {
  for (int n : {-1, COLOUR_TABLE_ROWS, COLOUR_TABLE_ROWS + 1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(colour_row_or_zero(n), 0) << n;
    EXPECT_EQ(colour_or(n, 3), 3) << n;
    EXPECT_EQ(colour_or(3, n), 3) << n;
    // The fallback is checked as well: a bad one reads as 0, but does no harm while the first row
    // is valid.
    EXPECT_EQ(colour_or(0, n), 0) << n;
    float out[3];
    get_colour_rgb_or(n, 3, out);
    expect_rgb(out, 0.58f, 0.0f, 0.0f, "fallback dark_red");
    char name[COLOUR_NAME_SIZE];
    get_colour_name(n, name);
    EXPECT_STREQ(name, "none") << n;
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    blend_colour_into(n, rgb, 1.0f);
    expect_rgb(rgb, 1.0f, 0.0f, 0.0f, "blend");
  }
  EXPECT_EQ(colour_row_or_zero(COLOUR_TABLE_ROWS - 1), COLOUR_TABLE_ROWS - 1);
  EXPECT_EQ(colour_or(COLOUR_TABLE_ROWS - 1, 3), COLOUR_TABLE_ROWS - 1);
}

TEST(Colour, NamesFitTheirBuffer) {
  char name[COLOUR_NAME_SIZE];
  get_colour_name(129, name);
  EXPECT_STREQ(name, "crusher");
  get_colour_name(84, name);
  EXPECT_STREQ(name, "menu_text_disabled");
  // Strictly less, because the buffer must also hold the terminating zero.
  for (int n = 0; n < COLOUR_TABLE_ROWS; n++)
    EXPECT_LT(strlen(colour_table[n].name), static_cast<size_t>(COLOUR_NAME_SIZE)) << n;
}
