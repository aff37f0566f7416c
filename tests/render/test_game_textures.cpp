// The textures the build draws into the game directory: each one is read by the
// game's own reader, is square with a power-of-two side, and has the shape its
// role needs (sprites are alpha-tested at 0.5, flags are cut from atlases).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/texture.h"
#include "support/test_env.h"

namespace {

using GameTextureTest = SimTest;

std::string texture_path(const char *name) {
  return std::string(KELMORAD_GAME_DIR) + "/data/textures/" + name + ".tga";
}

struct Loaded {
  TgaImage *image = nullptr;
  int width = 0, height = 0, depth = 0;
  explicit Loaded(const char *name) {
    image = read_tga(texture_path(name).c_str(), &width, &height, &depth);
  }
  ~Loaded() { free_tga_image(image); }
  // Alpha of the texel at column x, row y (row 0 = the file's first row).
  int alpha(int x, int y) const { return image->pixels[(y * width + x) * 4 + 3]; }
};

TEST_F(GameTextureTest, EveryTextureLoadsSquareAndPowerOfTwo) {
  struct Expected {
    const char *name;
    int side;
  };
  // The menu backdrop draws background, logo and header at scale 1 around a panel
  // of about 344 x 450 pixels; flags are 24 x 16 quads cut from square cells.
  const Expected textures[] = {{"splatt1", 256}, {"logo", 256},      {"background", 512},
                               {"header", 256},  {"indicator", 64},  {"av_shadow", 128},
                               {"flag0", 512},   {"flag1", 256},     {"flag2", 64}};
  for (const Expected &t : textures) {
    SCOPED_TRACE(t.name);
    Loaded l(t.name);
    ASSERT_NE(l.image, nullptr);
    EXPECT_EQ(l.width, t.side);
    EXPECT_EQ(l.height, t.side);
    EXPECT_EQ(l.depth, 32);
    EXPECT_EQ(l.image->components, 4);
  }
}

TEST_F(GameTextureTest, IndicatorIsAnOpaqueDotThatAlphaTestingCutsOut) {
  Loaded l("indicator");
  ASSERT_NE(l.image, nullptr);
  const int n = l.width - 1, c = l.width / 2;
  EXPECT_EQ(l.alpha(c, c), 255);
  EXPECT_GT(l.alpha(c - 8, c + 8), 128);
  for (int corner : {l.alpha(0, 0), l.alpha(n, 0), l.alpha(0, n), l.alpha(n, n)})
    EXPECT_LT(corner, 128);
}

TEST_F(GameTextureTest, AvatarShadowIsASoftDisc) {
  Loaded l("av_shadow");
  ASSERT_NE(l.image, nullptr);
  const int c = l.width / 2;
  EXPECT_EQ(l.alpha(0, 0), 0);
  // Darkest in the middle, fading steadily outwards along a radius.
  int previous = 256;
  for (int x = c; x < l.width; x += 4) {
    EXPECT_LE(l.alpha(x, c), previous) << x;
    previous = l.alpha(x, c);
  }
  EXPECT_GT(l.alpha(c, c), 128);
  EXPECT_GT(l.alpha(c + 40, c), 0) << "soft, not a hard edge";
  EXPECT_LT(l.alpha(c + 40, c), l.alpha(c + 20, c));
}

TEST_F(GameTextureTest, FlagAtlasesHaveDistinctOpaqueCells) {
  struct Atlas {
    const char *name;
    int cells;
  };
  for (const Atlas &a : {Atlas{"flag0", 16}, Atlas{"flag1", 8}, Atlas{"flag2", 1}}) {
    SCOPED_TRACE(a.name);
    Loaded l(a.name);
    ASSERT_NE(l.image, nullptr);
    const int cell = l.width / a.cells;
    for (int y = 0; y < l.height; y += 7)
      for (int x = 0; x < l.width; x += 7) ASSERT_EQ(l.alpha(x, y), 255);
    if (a.cells == 1) continue;
    // Neighbouring cells are different flags.
    int differing = 0;
    for (int i = 0; i + 1 < a.cells; i++) {
      const unsigned char *p = l.image->pixels;
      const int x0 = i * cell + cell / 4, x1 = (i + 1) * cell + cell / 4, y = cell / 4;
      differing += memcmp(p + (y * l.width + x0) * 4, p + (y * l.width + x1) * 4, 3) != 0;
    }
    EXPECT_GT(differing, a.cells / 2);
  }
}

}  // namespace
