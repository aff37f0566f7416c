// The TGA reader behind every texture file: what it decodes, what it refuses and
// with which message, and that nothing it reads or writes leaves the file or the
// image - a texture file comes from players' customisation folders.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl_test_env.h"
#include "render/texture.h"
#include "support/test_env.h"

namespace {

using TgaTest = SimTest;

// R, G, B[, A] bytes of file pixels given as B, G, R[, A].
std::string file_to_rgba(const std::string &file_pixels, int components) {
  std::string out = file_pixels;
  for (size_t i = 0; i + 2 < out.size(); i += components) std::swap(out[i], out[i + 2]);
  return out;
}

// The header claims a 200-entry colour map that the file does not hold.
std::string with_missing_colour_map(std::string file) {
  file[1] = 1;
  file[5] = static_cast<char>(200);
  file[7] = 24;
  return file;
}

struct BadCase {
  const char *what;
  std::string bytes;
  const char *message;  // what stderr must say ("" for nothing)
};

TEST_F(TgaTest, RefusesBadFilesWithTheirMessages) {
  const std::string px4x4 = tga_pixels(16, 4, 3);
  // clang-format off
  const std::vector<BadCase> cases = {
    {"empty file", "", ""},
    {"header cut short", make_tga(2, 4, 4, 32, "").substr(0, 17), ""},
    {"not square", make_tga(2, 256, 128, 32, ""), "texture is not power of two 256 128\n"},
    {"not a power of two", make_tga(2, 6, 6, 32, tga_pixels(36, 4, 1)),
     "texture is not power of two 6 6\n"},
    {"zero size", make_tga(2, 0, 0, 32, ""), "texture is not power of two 0 0\n"},
    {"width 32768 reads negative", make_tga(2, 32768, 32768, 32, ""),
     "texture is not power of two -32768 -32768\n"},
    {"colour-mapped type", make_tga(1, 4, 4, 8, std::string(16, '\0')),
     "error: unknown TGA image type 1!\n"},
    {"grey type", make_tga(3, 4, 4, 8, std::string(16, '\0')),
     "error: unknown TGA image type 3!\n"},
    {"type 0", make_tga(0, 4, 4, 32, ""), "error: unknown TGA image type 0!\n"},
    {"type 12", make_tga(12, 4, 4, 32, px4x4), "error: unknown TGA image type 12!\n"},
    {"16-bit true colour", make_tga(2, 4, 4, 16, tga_pixels(16, 2, 1)), ""},
    {"pixels one byte short", make_tga(2, 4, 4, 32, px4x4.substr(1)), ""},
    {"run-length stream ends early", make_tga(10, 4, 4, 24, std::string("\x8e\x01\x02\x03", 4)),
     ""},
    {"run-length raw packet cut", make_tga(10, 4, 4, 24, std::string("\x0f\x01\x02\x03", 4)), ""},
    {"ID longer than the file", make_tga(2, 4, 4, 32, "").substr(0, 18).replace(0, 1, "\xff"), ""},
    {"colour map beyond the file", with_missing_colour_map(make_tga(2, 4, 4, 32, px4x4)), ""},
  };
  // clang-format on
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir_.write_file("bad.tga", c.bytes));
    int w = -1, h = -1, depth = -1;
    testing::internal::CaptureStderr();
    TgaImage *image = read_tga("bad.tga", &w, &h, &depth);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(image, nullptr);
    free_tga_image(image);
    if (c.bytes.size() >= 18) {
      EXPECT_EQ(depth, 0) << "depth is only written on success";
    }
  }
  int w = -1, h = -1, depth = -1;
  EXPECT_EQ(read_tga("missing.tga", &w, &h, &depth), nullptr);
  EXPECT_EQ(read_tga(nullptr, &w, &h, &depth), nullptr);
}

TEST_F(TgaTest, SizeRefusalStillReportsTheSize) {
  ASSERT_TRUE(dir_.write_file("wide.tga", make_tga(2, 256, 128, 24, "")));
  int w = 0, h = 0, depth = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_tga("wide.tga", &w, &h, &depth), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 128);
  EXPECT_EQ(depth, 0);
}

TEST_F(TgaTest, DecodesPlainTrueColourInFileOrder) {
  for (int depth : {24, 32}) {
    SCOPED_TRACE(depth);
    const int c = depth / 8;
    for (int side : {1, 2, 8}) {
      const std::string data = tga_pixels(side * side, c, 11);
      // An image ID and a colour map come before the pixels and are stepped over.
      ASSERT_TRUE(dir_.write_file("plain.tga", make_tga(2, side, side, depth, data, 5, 3)));
      int w = 0, h = 0, d = 0;
      TgaImage *image = read_tga("plain.tga", &w, &h, &d);
      ASSERT_NE(image, nullptr) << side;
      EXPECT_EQ(w, side);
      EXPECT_EQ(h, side);
      EXPECT_EQ(d, depth);
      EXPECT_EQ(image->components, c);
      EXPECT_EQ(image->format, static_cast<unsigned>(c == 3 ? GL_RGB : GL_RGBA));
      EXPECT_EQ(std::string(reinterpret_cast<char *>(image->pixels), data.size()),
                file_to_rgba(data, c));
      free_tga_image(image);
    }
  }
}

TEST_F(TgaTest, RunLengthPacketsCrossingRowsMatchThePlainImage) {
  // 4 x 4, 32 bits: a run of 6 (row 0 and half of row 1), 3 raw pixels, a run of
  // 7 pixels (to the end of the image).
  const std::string a("\x01\x02\x03\x04", 4), b("\x10\x20\x30\x40", 4);
  const std::string raw = tga_pixels(3, 4, 50);
  std::string rle = std::string(1, '\x85') + a + std::string(1, '\x02') + raw +
                    std::string(1, '\x86') + b;
  std::string plain;
  for (int i = 0; i < 6; i++) plain += a;
  plain += raw;
  for (int i = 0; i < 7; i++) plain += b;
  ASSERT_TRUE(dir_.write_file("rle.tga", make_tga(10, 4, 4, 32, rle)));
  ASSERT_TRUE(dir_.write_file("plain.tga", make_tga(2, 4, 4, 32, plain)));
  int w, h, d;
  TgaImage *x = read_tga("rle.tga", &w, &h, &d);
  TgaImage *y = read_tga("plain.tga", &w, &h, &d);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(x->pixels), 64),
            std::string(reinterpret_cast<char *>(y->pixels), 64));
  free_tga_image(x);
  free_tga_image(y);
}

TEST_F(TgaTest, RunPastTheImageIsCutAtItsEnd) {
  // 2 x 2 at 24 bits: a run of 3, then a run claiming 128 pixels where one is left,
  // then a raw packet claiming more pixels than remain.
  const std::string a("\x01\x02\x03", 3), b("\x04\x05\x06", 3);
  for (const std::string &tail :
       {std::string(1, '\xff') + b, std::string(1, '\x7f') + b + std::string(30, '\x09')}) {
    const std::string data = std::string(1, '\x82') + a + tail;
    ASSERT_TRUE(dir_.write_file("long.tga", make_tga(10, 2, 2, 24, data)));
    int w, h, d;
    TgaImage *image = read_tga("long.tga", &w, &h, &d);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(image->pixels), 12),
              file_to_rgba(a + a + a + b, 3));
    free_tga_image(image);
  }
}

// ---- upload into GL ----

using TgaUploadTest = GlTest;

TEST_F(TgaUploadTest, UploadsWhatWasDecodedWithoutPaddingRows) {
  // 2 x 2 RGB rows are 6 bytes: with GL's default 4-byte row alignment an upload
  // would read 14 bytes from a 12-byte image.
  const std::string data = tga_pixels(4, 3, 90);
  ASSERT_TRUE(dir_.write_file("small.tga", make_tga(2, 2, 2, 24, data)));
  GLuint id;
  glGenTextures(1, &id);
  int w = 0, h = 0, bpp = 0;
  ASSERT_EQ(load_tga_texture(&id, "small.tga", &w, &h, &bpp, false), 0);
  EXPECT_EQ(bpp, 24);
  const std::string got = texels(id);
  const std::string rgb = file_to_rgba(data, 3);
  ASSERT_EQ(got.size(), 16u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(got.substr(i * 4, 3), rgb.substr(i * 3, 3)) << i;
    EXPECT_EQ(static_cast<unsigned char>(got[i * 4 + 3]), 255);
  }
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4) << "the caller's unpack alignment is restored";
  glDeleteTextures(1, &id);
}

TEST_F(TgaUploadTest, FlattenCompositesOverWhite) {
  // File order B, G, R, A.
  const std::string data = std::string("\0\0\0\0", 4) + std::string("\0\0\0\xff", 4) +
                           std::string("\x40\x80\xc0\x80", 4) + std::string("\xff\xff\xff\x00", 4);
  ASSERT_TRUE(dir_.write_file("alpha.tga", make_tga(2, 2, 2, 32, data)));
  GLuint id;
  glGenTextures(1, &id);
  int w, h, bpp;
  ASSERT_EQ(load_tga_texture(&id, "alpha.tga", &w, &h, &bpp, true), 0);
  const std::string got = texels(id);
  auto px = [&](int i, int k) { return static_cast<unsigned char>(got[i * 4 + k]); };
  EXPECT_EQ(std::vector<int>({px(0, 0), px(0, 1), px(0, 2), px(0, 3)}),
            std::vector<int>({254, 254, 254, 255}));
  EXPECT_EQ(std::vector<int>({px(1, 0), px(1, 1), px(1, 2), px(1, 3)}),
            std::vector<int>({0, 0, 0, 255}));
  // Red 0xc0 at alpha 0x80: ((192 - 255) x 128 + 65025) >> 8 = 222.
  EXPECT_EQ(std::vector<int>({px(2, 0), px(2, 1), px(2, 2), px(2, 3)}),
            std::vector<int>({222, 190, 158, 255}));
  EXPECT_EQ(px(3, 3), 255);

  ASSERT_EQ(load_tga_texture(&id, "alpha.tga", &w, &h, &bpp, false), 0);
  EXPECT_EQ(static_cast<unsigned char>(texels(id)[3]), 0) << "without flatten alpha stays";
  glDeleteTextures(1, &id);
}

TEST_F(TgaUploadTest, FailedReadLeavesTheTextureImageAlone) {
  const std::string data = tga_pixels(4, 4, 5);
  ASSERT_TRUE(dir_.write_file("good.tga", make_tga(2, 2, 2, 32, data)));
  ASSERT_TRUE(dir_.write_file("short.tga", make_tga(2, 4, 4, 32, data)));
  GLuint id;
  glGenTextures(1, &id);
  int w, h, bpp;
  ASSERT_EQ(load_tga_texture(&id, "good.tga", &w, &h, &bpp, false), 0);
  const std::string before = texels(id);
  EXPECT_EQ(load_tga_texture(&id, "short.tga", &w, &h, &bpp, false), 1);
  EXPECT_EQ(load_tga_texture(&id, "missing.tga", &w, &h, &bpp, false), 1);
  EXPECT_EQ(texels(id), before);
  glDeleteTextures(1, &id);
}

}  // namespace
