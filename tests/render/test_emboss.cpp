// The emboss filter: known shades of edge neighbourhoods, flat areas kept exactly,
// border pixels as if the image's edge were repeated outward, lights that shade
// out of the byte range, and the 1024 x 1024 capacity of the module buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "options/options.h"
#include "render/emboss.h"
#include "support/test_env.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_emboss {

namespace {

using Image = std::vector<unsigned char>;

struct Rgb {
  unsigned char r, g, b;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

Image filled(int width, int height, Rgb c) {
  Image image;
  for (int i = 0; i < width * height; i++) image.insert(image.end(), {c.r, c.g, c.b});
  return image;
}

void put(Image *image, int width, int x, int y, Rgb c) {
  unsigned char *p = emboss_pixel_address(image->data(), y, x, width);
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

Rgb get(const unsigned char *image, int width, int x, int y) {
  const unsigned char *p = emboss_pixel_address(image, y, x, width);
  return Rgb{p[0], p[1], p[2]};
}

EmbossLight default_light() {
  EmbossLight light;
  emboss_default_light(&light.lx, &light.ly, &light.nz_squared, &light.nz_lz);
  return light;
}

// The centre of a 3 x 3 image after embossing.
Rgb emboss_centre(const Image &image, const EmbossLight &light = default_light()) {
  Image result(image.size(), 0);
  EXPECT_TRUE(emboss_pixel_into(image.data(), result.data(), 3, 3, 1, 1, light));
  return get(result.data(), 3, 1, 1);
}

std::string str(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class EmbossTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    reset_options();
    memset(emboss_source, 0, sizeof emboss_source);
    memset(emboss_result, 0, sizeof emboss_result);
  }
  void TearDown() override { reset_options(); }

  static void set_size(int width, int height) {
    set_option(OPTION_WIDTH, width);
    set_option(OPTION_HEIGHT, height);
  }
};

TEST_F(EmbossTest, LumaOfWhiteAndBlack) {
  const unsigned char white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  EXPECT_EQ(emboss_luma(white), 255.5f);
  EXPECT_EQ(emboss_luma(black), 0.5f);
  const unsigned char green[3] = {0, 100, 0};
  EXPECT_EQ(emboss_luma(green), static_cast<float>(71.52 + 0.5));  // not truncated
}

TEST_F(EmbossTest, DefaultLightIsPerpendicular) {
  EmbossLight light = default_light();
  EXPECT_EQ(light.lx, -0.000239236862f);
  EXPECT_EQ(light.ly, 0.000239237823f);
  EXPECT_EQ(light.nz_squared, 2601.0f);
  EXPECT_EQ(light.nz_lz, 13005.0f);
}

TEST_F(EmbossTest, EdgesDarkenByTheirGradient) {
  const Rgb pixel{200, 100, 50};
  struct Case {
    const char *name;
    Rgb centre;
    Rgb left, right, above, below;  // columns (left, right) or rows (above, below)
    bool columns;
    Rgb expected;
  };
  const Case cases[] = {
      {"flat", pixel, pixel, pixel, pixel, pixel, false, pixel},
      {"white above, black below", pixel, {}, {}, kWhite, kBlack, false, {13, 6, 3}},
      {"black above, white below", pixel, {}, {}, kBlack, kWhite, false, {13, 6, 3}},
      {"white right, black left", pixel, kBlack, kWhite, {}, {}, true, {13, 6, 3}},
      {"white left, black right", {255, 128, 0}, kWhite, kBlack, {}, {}, true, {16, 8, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Image image = filled(3, 3, c.centre);
    for (int i = 0; i < 3; i++) {
      if (c.columns) {
        put(&image, 3, 0, i, c.left);
        put(&image, 3, 2, i, c.right);
      } else {
        put(&image, 3, i, 0, c.above);
        put(&image, 3, i, 2, c.below);
      }
    }
    EXPECT_EQ(str(emboss_centre(image)), str(c.expected));
  }
}

TEST_F(EmbossTest, UniformImagesStayExactlyAsTheyAre) {
  for (Rgb c : {kWhite, kBlack, Rgb{1, 2, 3}, Rgb{254, 17, 128}}) {
    Image image = filled(3, 3, c);
    EXPECT_EQ(str(emboss_centre(image)), str(c));
  }
}

// A border pixel is shaded as the same pixel would be inside an image whose edge
// rows and columns were repeated one step outward.
TEST_F(EmbossTest, BordersRepeatTheEdgePixels) {
  const int w = 4, h = 3;
  Image image(w * h * 3);
  for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<unsigned char>(i * 97 + 13);
  Image padded((w + 2) * (h + 2) * 3);
  for (int y = 0; y < h + 2; y++)
    for (int x = 0; x < w + 2; x++) {
      int sx = x == 0 ? 0 : (x == w + 1 ? w - 1 : x - 1);
      int sy = y == 0 ? 0 : (y == h + 1 ? h - 1 : y - 1);
      put(&padded, w + 2, x, y, get(image.data(), w, sx, sy));
    }
  Image result(image.size()), padded_result(padded.size());
  EmbossLight light = default_light();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      ASSERT_TRUE(emboss_pixel_into(image.data(), result.data(), w, h, x, y, light));
      ASSERT_TRUE(emboss_pixel_into(padded.data(), padded_result.data(), w + 2, h + 2, x + 1, y + 1,
                                    light));
      EXPECT_EQ(str(get(result.data(), w, x, y)),
                str(get(padded_result.data(), w + 2, x + 1, y + 1)))
          << "pixel " << x << "," << y;
    }
  // A one-pixel image is its own neighbourhood: flat.
  Image one = filled(1, 1, Rgb{9, 99, 199}), one_result(3);
  ASSERT_TRUE(emboss_pixel_into(one.data(), one_result.data(), 1, 1, 0, 0, light));
  EXPECT_EQ(str(get(one_result.data(), 1, 0, 0)), "9,99,199");
}

TEST_F(EmbossTest, PixelsOutsideTheImageAreRefused) {
  Image image = filled(3, 2, kWhite), result(image.size(), 7);
  EmbossLight light = default_light();
  for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}})
    EXPECT_FALSE(emboss_pixel_into(image.data(), result.data(), 3, 2, x, y, light));
  EXPECT_EQ(result, Image(image.size(), 7));
}

TEST_F(EmbossTest, OtherLightsClampIntoTheByteRange) {
  Image image = filled(3, 3, Rgb{200, 100, 0});
  // Flat: the shade is nz_lz / sqrt(nz_squared).
  EXPECT_EQ(str(emboss_centre(image, EmbossLight{0, 0, 1, -1000})), "0,0,0");
  EXPECT_EQ(str(emboss_centre(image, EmbossLight{0, 0, 1, 100000})), "255,255,0");
  EXPECT_EQ(str(emboss_centre(image, EmbossLight{0, 0, 1, 510})), "255,200,0");
  // No length at all (0 / 0): nothing to shade with, black rather than garbage.
  EXPECT_EQ(str(emboss_centre(image, EmbossLight{0, 0, 0, 0})), "0,0,0");
}

TEST_F(EmbossTest, WholeImageUsesTheWindowSizeOptions) {
  set_size(4, 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) {
      unsigned char *p = emboss_pixel_address(emboss_source, y, x, 4);
      p[0] = p[1] = p[2] = static_cast<unsigned char>(y == 0 ? 255 : 100);
    }
  emboss_result[3 * 12] = 77;  // just past the image: left alone
  ASSERT_TRUE(emboss_image());
  EmbossLight light = default_light();
  Image expected(3 * 12);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++)
      emboss_pixel_into(emboss_source, expected.data(), 4, 3, x, y, light);
  EXPECT_EQ(Image(emboss_result, emboss_result + 3 * 12), expected);
  EXPECT_EQ(emboss_result[3 * 12], 77);
  // The edge between the rows darkens; the bottom row, flat, keeps its value.
  EXPECT_LT(emboss_result[0], 255);
  EXPECT_EQ(emboss_result[3 * 8], 100);
}

TEST_F(EmbossTest, ImagesBeyondTheBuffersAreRefusedWithoutWriting) {
  struct Case {
    int width, height;
    bool runs;
  };
  const Case cases[] = {
      {1048575, 1, true},  {1024, 1024, true},  {1048577, 1, false},
      {1920, 1080, false}, {1025, 1024, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    memset(emboss_source, 40, sizeof emboss_source);
    memset(emboss_result, 0xAB, sizeof emboss_result);
    set_size(c.width, c.height);
    testing::internal::CaptureStderr();
    EXPECT_EQ(emboss_image(), c.runs);
    std::string err = testing::internal::GetCapturedStderr();
    if (c.runs) {
      // Flat grey everywhere, so every pixel written keeps its value.
      EXPECT_EQ(err, "");
      EXPECT_EQ(emboss_result[0], 40);
      size_t last = 3 * (static_cast<size_t>(c.width) * c.height) - 1;
      EXPECT_EQ(emboss_result[last], 40);
    } else {
      EXPECT_NE(err.find("does not fit"), std::string::npos) << err;
      EXPECT_EQ(
          memcmp(emboss_result, Image(sizeof emboss_result, 0xAB).data(), sizeof emboss_result), 0);
    }
  }
  EmbossLight light = default_light();
  EXPECT_FALSE(emboss_pixel(1048577, 1, 0, 0, light));
  EXPECT_TRUE(emboss_pixel(1048576, 1, 1048575, 0, light));
}

}  // namespace

}  // namespace test_emboss
