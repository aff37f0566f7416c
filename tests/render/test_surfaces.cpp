// Surface helpers on real SDL surfaces of every pixel size, surface textures and
// player textures read back from GL, and the title-screen widgets' layout and hit
// test (a pure comparison, so no real mouse is needed).
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/surfaces.h"
#include "app/font_test_env.h"
#include "render/texture.h"
#include "sim/mem.h"
#include "support/test_env.h"

namespace {

// Checks pixel helpers by writing known values into small surfaces, running one helper and reading
// the pixels back, and does the same for textures by fetching their texels from GL. Surfaces are
// owned by a smart pointer that frees them through SDL, so a test can stop early without leaking
// them. The widget tests work on shared title-screen objects and must call layout before they look
// at positions. Tests that create textures use the font fixture and delete the GL names
// themselves.
struct SurfaceDeleter {
  void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The pixel size follows from the format, not from the fixed depth of 32 passed here. A new
// surface starts zeroed, which several tests rely on for untouched pixels. EXPECT is used because
// ASSERT cannot return from a function with a result.
SurfacePtr make_surface(int w, int h, Uint32 format) {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
  EXPECT_NE(s, nullptr) << SDL_GetError();
  return s;
}

uint8_t alpha_at(SDL_Surface *s, int x, int y) {
  Uint8 r, g, b, a;
  SDL_GetRGBA(surface_get_pixel(s, x, y), s->format, &r, &g, &b, &a);
  return a;
}

TEST(Surfaces, PixelsOfEverySizeReadBackAsWritten) {
  const struct {
    Uint32 format;
    int bytes;
    uint32_t value;
  } cases[] = {
      {SDL_PIXELFORMAT_INDEX8, 1, 0xAB},
      {SDL_PIXELFORMAT_RGB565, 2, 0xBEEF},
      {SDL_PIXELFORMAT_RGB24, 3, 0x332211},
      {SDL_PIXELFORMAT_BGR24, 3, 0x665544},
      {SDL_PIXELFORMAT_RGBA32, 4, 0x80402010},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    SurfacePtr s = make_surface(5, 3, c.format);
    ASSERT_EQ(s->format->BytesPerPixel, c.bytes);
    // This is the last pixel of a 5 by 3 surface. SDL pads rows to four bytes, so at three bytes
    // per pixel a row takes 16 bytes instead of 15, and an offset computed from the width instead
    // of the pitch would miss it.
    surface_put_pixel(s.get(), 4, 2, c.value);
    EXPECT_EQ(surface_get_pixel(s.get(), 4, 2), c.value);
    EXPECT_EQ(surface_get_pixel(s.get(), 3, 2), 0u);  // the neighbour untouched
    EXPECT_EQ(surface_get_pixel_checked(s.get(), 4, 2), c.value);
  }
  // Three bytes go in low, middle, high order.
  SurfacePtr rgb = make_surface(1, 1, SDL_PIXELFORMAT_RGB24);
  surface_put_pixel(rgb.get(), 0, 0, 0x332211);
  const auto *p = static_cast<const uint8_t *>(rgb->pixels);
  EXPECT_EQ(p[0], 0x11);
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x33);
}

TEST(Surfaces, CheckedReadsOutsideGiveZero) {
  SurfacePtr s = make_surface(4, 3, SDL_PIXELFORMAT_RGBA32);
  // Every pixel is filled with ones, so a zero can come only from the bounds check.
  SDL_FillRect(s.get(), nullptr, 0xFFFFFFFF);
  // The first points lie just past the edge: on a 4 by 3 surface the valid range ends at (3, 2),
  // so x = 4 and y = 3 are already outside.
  const int points[][2] = {{4, 0}, {0, 3}, {4, 3}, {-1, 0}, {0, -1}, {100, -100}};
  for (const auto &pt : points) {
    EXPECT_EQ(surface_get_pixel_checked(s.get(), pt[0], pt[1]), 0u) << pt[0] << "," << pt[1];
  }
  EXPECT_EQ(surface_get_pixel_checked(s.get(), 3, 2), 0xFFFFFFFFu);
  EXPECT_EQ(surface_get_pixel_checked(nullptr, 0, 0), 0u);
}

TEST(Surfaces, FadeScalesEachRowsAlpha) {
  SurfacePtr s = make_surface(2, 4, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 10, 20, 30, 200));
  surface_fade_alpha(s.get(), 0.5f);
  // The row factors are 1, 0.875, 0.75 and 0.625, applied to an alpha of 200. The last row stays
  // above half, since y stops one short of the height.
  const int expected[] = {200, 175, 150, 125};  // 1 - 0.5 y / 4
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 2; x++) {
      EXPECT_EQ(alpha_at(s.get(), x, y), expected[y]) << x << "," << y;
      Uint8 r, g, b, a;
      SDL_GetRGBA(surface_get_pixel(s.get(), x, y), s->format, &r, &g, &b, &a);
      EXPECT_EQ(r, 10);
      EXPECT_EQ(g, 20);
      EXPECT_EQ(b, 30);
    }
  }
  // A null surface must be accepted; returning without a crash is the whole check.
  surface_fade_alpha(nullptr, 0.5f);
}

TEST(Surfaces, TintRecoloursAndKeepsAlpha) {
  SurfacePtr s = make_surface(4, 1, SDL_PIXELFORMAT_RGBA32);
  surface_put_pixel(s.get(), 0, 0, 0x00FFFFFF);  // exactly 0xffffff: left alone
  surface_put_pixel(s.get(), 1, 0, 0xFFFFFFFF);  // opaque white: recoloured
  surface_put_pixel(s.get(), 2, 0, SDL_MapRGBA(s->format, 1, 2, 3, 100));
  // A pixel of zero is recoloured as well and keeps its alpha of 0, so transparency does not
  // exempt a pixel from the tint.
  surface_put_pixel(s.get(), 3, 0, 0);
  surface_tint(s.get(), 200, 100, 50);
  EXPECT_EQ(surface_get_pixel(s.get(), 0, 0), 0x00FFFFFFu);
  EXPECT_EQ(surface_get_pixel(s.get(), 1, 0), SDL_MapRGBA(s->format, 200, 100, 50, 255));
  EXPECT_EQ(surface_get_pixel(s.get(), 2, 0), SDL_MapRGBA(s->format, 200, 100, 50, 100));
  EXPECT_EQ(surface_get_pixel(s.get(), 3, 0), SDL_MapRGBA(s->format, 200, 100, 50, 0));

  SurfacePtr rgb = make_surface(1, 1, SDL_PIXELFORMAT_RGB24);  // not 32-bit: left alone
  surface_put_pixel(rgb.get(), 0, 0, 0x010203);
  surface_tint(rgb.get(), 255, 0, 0);
  EXPECT_EQ(surface_get_pixel(rgb.get(), 0, 0), 0x010203u);
}

TEST(Surfaces, RedFrameOnTheOutermostPixels) {
  SurfacePtr s = make_surface(4, 3, SDL_PIXELFORMAT_RGBA32);
  surface_draw_red_frame(s.get());
  const uint32_t red = SDL_MapRGB(s->format, 255, 0, 0);
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 4; x++) {
      // On a 4 by 3 surface just (1, 1) and (2, 1) are inside the frame, and they must keep their
      // zero.
      const bool edge = x == 0 || y == 0 || x == 3 || y == 2;
      EXPECT_EQ(surface_get_pixel(s.get(), x, y), edge ? red : 0u) << x << "," << y;
    }
  }
}

TEST(Surfaces, DumpPrintsOneLinePerColumn) {
  SurfacePtr s = make_surface(2, 2, SDL_PIXELFORMAT_RGBA32);
  // Both written pixels are in column 0, at rows 0 and 1, so they share the first printed line;
  // column 1 prints as zeros.
  surface_put_pixel(s.get(), 0, 0, SDL_MapRGBA(s->format, 1, 2, 3, 4));
  surface_put_pixel(s.get(), 0, 1, SDL_MapRGBA(s->format, 255, 0, 10, 99));
  testing::internal::CaptureStdout();
  surface_dump(s.get());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "001 002 003 004|255 000 010 099|\n"
            "000 000 000 000|000 000 000 000|\n"
            "=========\n");
}

TEST(Surfaces, FlipKeepsTheMiddleRowOfAnOddHeight) {
  // A height of 1 has no pair to swap, and with 3 the middle row 1 maps to 3 - 1 - 1 = 1, itself.
  for (int h : {1, 2, 3, 4}) {
    SCOPED_TRACE(h);
    SurfacePtr s = make_surface(3, h, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < 3; x++) {
        // The value encodes the position, so row 2, column 1 holds 21 and a misplaced pixel can be
        // told from its value.
        surface_put_pixel(s.get(), x, y, static_cast<uint32_t>(y * 10 + x));
      }
    }
    surface_flip_vertical(s.get());
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < 3; x++) {
        EXPECT_EQ(surface_get_pixel(s.get(), x, y), static_cast<uint32_t>((h - 1 - y) * 10 + x));
      }
    }
  }
  const AllocStats *rows = mem_stats(ALLOC_SURFACE_ROW);
  EXPECT_EQ(rows->allocations, rows->frees);  // the row buffer is given back
}

// ---- widgets ----

TEST(TitleWidgets, LaidOutAroundTheCentre) {
  for (textbox &t : title_textboxes) t.layout(1280, 720);
  for (button &b : title_buttons) b.layout(1280, 720);
  title_blank.layout(1280, 720);
  // Positions are offsets from the window's centre, (640, 360) here: an offset of (-100, -150)
  // lands at (540, 210). The blank widget stays at (0, 0).
  const int expected[][2] = {{540, 210}, {540, 270}, {540, 310}, {540, 350},
                             {690, 480}, {760, 480}, {410, 450}, {0, 0}};
  const ui *widgets[] = {&title_textboxes[0], &title_textboxes[1], &title_textboxes[2],
                         &title_textboxes[3], &title_buttons[0],   &title_buttons[1],
                         &title_buttons[2],   &title_blank};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(widgets[i]->x, expected[i][0]) << i;
    EXPECT_EQ(widgets[i]->y, expected[i][1]) << i;
  }
  // Odd sizes: integer halves.
  title_textboxes[0].layout(1281, 721);
  // 1281 / 2 and 721 / 2 are cut to 640 and 360, so the position equals that of the even size.
  EXPECT_EQ(title_textboxes[0].x, 540);
  EXPECT_EQ(title_textboxes[0].y, 210);
  EXPECT_FALSE(title_blank.hit_test());  // the base is never hit
}

TEST(TitleWidgets, HitTestIncludesTheEdges) {
  // After layout the box runs from x = 540 to 840 and from y = 210 to 230, with both ends counted
  // as inside; 841 and 231 are the first misses.
  textbox box(-100, -150, 300, 20);
  box.layout(1280, 720);
  const struct {
    int x, y;
    bool hit;
  } cases[] = {
      {540, 210, true}, {840, 230, true}, {841, 230, false}, {539, 210, false},
      {840, 231, false}, {540, 209, false}, {700, 220, true},
  };
  for (const auto &c : cases) EXPECT_EQ(widget_contains(box, c.x, c.y), c.hit) << c.x << "," << c.y;
}

// ---- textures (GL) ----

using SurfaceTextureTest = FontTest;

// Width and height must match the texture's level 0, because GL writes the whole image into a
// buffer sized from them. Rows come back in the order they were uploaded, and the texture binding
// is left at 0.
std::vector<unsigned char> texels(unsigned id, int w, int h) {
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

TEST_F(SurfaceTextureTest, SurfacesBecomeNearestClampedTextures) {
  // The formats differ in channel order and pixel size. At 24 bits a row of three pixels is 9
  // bytes padded to 12, so the upload has to cope with both padding and a missing alpha, which
  // must read as 255.
  for (Uint32 format : {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB24}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    SurfacePtr s = make_surface(3, 2, format);
    for (int y = 0; y < 2; y++) {
      for (int x = 0; x < 3; x++) {
        // The channels encode the position: red is 0, 80 or 160 by column and green 0 or 200 by
        // row, so swapped axes or channels show.
        const Uint8 r = static_cast<Uint8>(x * 80);
        const Uint8 g = static_cast<Uint8>(y * 200);
        surface_put_pixel(s.get(), x, y, SDL_MapRGBA(s->format, r, g, 7, 255));
      }
    }
    unsigned id = 0;
    ASSERT_TRUE(surface_to_texture(s.get(), &id));
    ASSERT_NE(id, 0u);
    const std::vector<unsigned char> px = texels(id, 3, 2);
    for (int y = 0; y < 2; y++) {
      for (int x = 0; x < 3; x++) {
        const unsigned char *t = &px[(static_cast<size_t>(y) * 3 + x) * 4];
        EXPECT_EQ(t[0], x * 80);
        EXPECT_EQ(t[1], y * 200);
        EXPECT_EQ(t[2], 7);
        EXPECT_EQ(t[3], 255);
      }
    }
    GLint wrap_s = 0, wrap_t = 0, min_filter = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    EXPECT_EQ(wrap_s, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrap_t, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(min_filter, GL_NEAREST);
    GLuint name = id;
    glDeleteTextures(1, &name);
  }
  // The value 77 is a marker: on failure the output id must not be written.
  unsigned untouched = 77;
  EXPECT_FALSE(surface_to_texture(nullptr, &untouched));
  EXPECT_EQ(untouched, 77u);
}

// A 2 x 2 uncompressed 32-bit TGA.
std::string small_tga() {
  // The header is 18 bytes of zeros with a few fields set. Width and height are 16-bit
  // little-endian, so setting the low byte of each is enough for a size of 2.
  std::string h(18, '\0');
  h[2] = 2;
  h[12] = 2;
  h[14] = 2;
  h[16] = 32;
  h[17] = 8;
  return h + std::string("\x10\x20\x30\xff\x10\x20\x30\xff\x10\x20\x30\xff\x10\x20\x30\xff", 16);
}

TEST_F(SurfaceTextureTest, PlayerTexturesByLowerCaseNameWithoutClanTag) {
  ASSERT_TRUE(dir_.write_file("custom/kelm/head.tga", small_tga()));
  GLuint id = 0;
  glGenTextures(1, &id);
  unsigned tex = id;
  Texture image;
  // Cleared first, so the sizes checked below can come only from the loader.
  image.width = image.height = image.bpp = 0;
  // The requested name loses its bracketed tag and its capitals and so finds custom/kelm/head.tga,
  // the file written above. The loader returns 0 for success and 1 for failure.
  EXPECT_EQ(load_player_texture(&tex, "Custom/[CLAN]Kelm/HEAD.tga", &image, 0), 0);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.bpp, 32);
  const std::vector<unsigned char> px = texels(tex, 2, 2);
  EXPECT_EQ(px[0], 0x30);  // red from the file's blue-green-red order
  EXPECT_EQ(px[2], 0x10);

  // Names from peers that would leave the game directory open nothing.
  const std::string too_long = "custom/" + std::string(260, 'a') + ".tga";
  testing::internal::CaptureStderr();
  for (const char *name : {"../head.tga", "/etc/passwd", "custom/../../x.tga",
                           "custom/.hidden.tga", "", too_long.c_str()}) {
    EXPECT_EQ(load_player_texture(&tex, name, &image, 0), 1) << name;
  }
  EXPECT_EQ(load_player_texture(&tex, nullptr, &image, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // refused before any read
  EXPECT_EQ(load_player_texture(&tex, "custom/kelm/none.tga", &image, 1), 1);  // missing
  glDeleteTextures(1, &id);
}

// A player's picture that leads out of the game folder (the file a link, or its
// folder) fails as a missing one; the same file inside loads.
TEST_F(SurfaceTextureTest, PlayerTextureBehindALinkOutOfTheGameFolderIsMissing) {
  OutsideDir outside;
  GLuint id = 0;
  glGenTextures(1, &id);
  unsigned tex = id;
  Texture image;
  expect_links_read_as_missing(outside, "custom/vesk", "head.tga", small_tga(), [&] {
    // Reset on every call, or the size from an earlier successful load would make a refused one
    // look as if it had loaded.
    image.width = image.height = image.bpp = 0;
    const int result = load_player_texture(&tex, "custom/vesk/head.tga", &image, 0);
    // Status and width are joined into one string, so the helper compares both at once.
    return std::to_string(result) + " width " + std::to_string(image.width);
  });
  EXPECT_EQ(image.width, 0) << "the folder link's, as no file";
  glDeleteTextures(1, &id);
}

}  // namespace
