// The TGA reader behind every texture file: what it decodes, what it refuses and
// with which message, and that nothing it reads or writes leaves the file or the
// image - a texture file comes from players' customisation folders.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "render/gl_test_env.h"
#include "render/texture.h"
#include "sim/mem.h"
#include "support/load_status_check.h"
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

// The caller's status after a refusal: the printed line, or for a refusal that
// prints nothing a reason of its own.
void expect_refusal_handed_back(const LoadStatus &status, const std::string &printed) {
  EXPECT_FALSE(status.ok);
  if (printed.empty()) {
    EXPECT_NE(status.message[0], '\0');
  } else {
    EXPECT_EQ(as_printed(status), printed);
  }
}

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
    {"colour-mapped type without a colour map", make_tga(1, 4, 4, 8, std::string(16, '\0')),
     ""},
    {"type 0", make_tga(0, 4, 4, 32, ""), "error: unknown TGA image type 0!\n"},
    {"type 12", make_tga(12, 4, 4, 32, px4x4), "error: unknown TGA image type 12!\n"},
    {"8-bit true colour", make_tga(2, 4, 4, 8, tga_pixels(16, 1, 1)), ""},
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
    LoadStatus status;
    testing::internal::CaptureStderr();
    TgaImage *image = read_tga("bad.tga", &w, &h, &depth, &status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(image, nullptr);
    expect_refusal_handed_back(status, c.message);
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

// ---- every kind of image, and the kinds the reader refuses ----

namespace {

// A TGA file with a colour map: map type 1, map_length entries of map_bits each
// (the header's claim; map_bytes is what the file holds), then data.
std::string tga_with_map(int type, int side, int depth, int map_length, int map_bits,
                         const std::string &map_bytes, const std::string &data) {
  std::string file = make_tga(type, side, side, depth, "");
  file[1] = 1;
  file[5] = static_cast<char>(map_length & 0xFF);
  file[6] = static_cast<char>((map_length >> 8) & 0xFF);
  file[7] = static_cast<char>(map_bits);
  return file + map_bytes + data;
}

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

// Three 24-bit entries B, G, R.
const std::string kMap = bytes({1, 2, 3, 10, 20, 30, 100, 150, 200});

struct GoodCase {
  const char *what;
  std::string file;
  int depth;
  unsigned format;
  int components;
  std::string pixels;  // decoded, 2 x 2
};

std::vector<GoodCase> good_cases() {
  // clang-format off
  return {
    {"type 1, indices into a 24-bit map", tga_with_map(1, 2, 8, 3, 24, kMap, bytes({2, 0, 1, 2})),
     8, GL_RGB, 3, bytes({200, 150, 100, 3, 2, 1, 30, 20, 10, 200, 150, 100})},
    {"type 2, 16 bits: 5-5-5 into the top bits, bit 15 ignored",
     make_tga(2, 2, 2, 16, bytes({0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x80})),
     16, GL_RGB, 3, bytes({248, 0, 0, 0, 248, 0, 0, 0, 248, 0, 0, 0})},
    {"type 2, 24 bits", make_tga(2, 2, 2, 24, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
     24, GL_RGB, 3, bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10})},
    {"type 2, 32 bits",
     make_tga(2, 2, 2, 32, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})),
     32, GL_RGBA, 4, bytes({3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16})},
    {"type 3, 8 bits", make_tga(3, 2, 2, 8, bytes({0, 64, 128, 255})),
     8, GL_LUMINANCE, 1, bytes({0, 64, 128, 255})},
    {"type 3, 16 bits: grey and alpha", make_tga(3, 2, 2, 16, bytes({1, 2, 3, 4, 5, 6, 7, 8})),
     16, GL_LUMINANCE_ALPHA, 2, bytes({1, 2, 3, 4, 5, 6, 7, 8})},
    {"type 9, a run of three and one raw index",
     tga_with_map(9, 2, 8, 3, 24, kMap, bytes({0x82, 1, 0x00, 2})),
     8, GL_RGB, 3, bytes({30, 20, 10, 30, 20, 10, 30, 20, 10, 200, 150, 100})},
    {"type 10, 16 bits", make_tga(10, 2, 2, 16, bytes({0x81, 0xFF, 0x7F, 0x01, 0x00, 0x7C, 0x1F, 0x00})),
     16, GL_RGB, 3, bytes({248, 248, 248, 248, 248, 248, 248, 0, 0, 0, 0, 248})},
    {"type 10, 24 bits, a raw packet of four",
     make_tga(10, 2, 2, 24, bytes({0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
     24, GL_RGB, 3, bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10})},
    {"type 10, 32 bits, one run over both rows",
     make_tga(10, 2, 2, 32, bytes({0x83, 1, 2, 3, 4})),
     32, GL_RGBA, 4, bytes({3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4})},
    {"type 11, 8 bits", make_tga(11, 2, 2, 8, bytes({0x83, 0x80})),
     8, GL_LUMINANCE, 1, bytes({0x80, 0x80, 0x80, 0x80})},
    {"type 11, 16 bits", make_tga(11, 2, 2, 16, bytes({0x00, 9, 8, 0x82, 7, 6})),
     16, GL_LUMINANCE_ALPHA, 2, bytes({9, 8, 7, 6, 7, 6, 7, 6})},
  };
  // clang-format on
}

std::string pixel_bytes(const TgaImage *image) {
  return std::string(reinterpret_cast<const char *>(image->pixels),
                     static_cast<size_t>(image->width) * image->height * image->components);
}

AllocStats render_stats() { return *mem_stats(ALLOC_RENDER); }

bool same_stats(const AllocStats &a, const AllocStats &b) {
  return a.allocations == b.allocations && a.bytes == b.bytes && a.frees == b.frees &&
         a.reallocations == b.reallocations;
}

}  // namespace

TEST_F(TgaTest, DecodesEveryImageKind) {
  for (const GoodCase &c : good_cases()) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir_.write_file("good.tga", c.file));
    int w = 0, h = 0, depth = 0;
    TgaImage *image = read_tga("good.tga", &w, &h, &depth);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(depth, c.depth);
    EXPECT_EQ(image->format, c.format);
    EXPECT_EQ(image->components, c.components);
    EXPECT_EQ(pixel_bytes(image), c.pixels);
    free_tga_image(image);
  }
}

TEST_F(TgaTest, SixteenBitWhiteKeepsTheLowBitsClear) {
  ASSERT_TRUE(dir_.write_file("white.tga", make_tga(2, 1, 1, 16, bytes({0xFF, 0x7F}))));
  int w, h, depth;
  TgaImage *image = read_tga("white.tga", &w, &h, &depth);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(pixel_bytes(image), bytes({248, 248, 248}));
  free_tga_image(image);
}

TEST_F(TgaTest, EveryTruncationOfAGoodFileIsRefused) {
  for (const GoodCase &c : good_cases()) {
    SCOPED_TRACE(c.what);
    for (size_t n = 0; n < c.file.size(); n++) {
      SCOPED_TRACE(n);
      ASSERT_TRUE(dir_.write_file("cut.tga", c.file.substr(0, n)));
      int w, h, depth = -1;
      TgaImage *image = read_tga("cut.tga", &w, &h, &depth);
      EXPECT_EQ(image, nullptr);
      free_tga_image(image);
      if (n >= 18) {
        EXPECT_EQ(depth, 0);
      }
    }
  }
}

// What the caller is told for the refusals that print nothing.
TEST_F(TgaTest, SilentRefusalsStillTellTheCallerWhy) {
  const std::string px4x4 = tga_pixels(16, 4, 3);
  const struct {
    const char *path;
    std::string bytes;  // written to path unless the file is to be missing
    bool write;
    const char *reason;
  } cases[] = {
      {"none.tga", "", false, "Unable to open none.tga"},
      {"short.tga", make_tga(2, 4, 4, 32, px4x4.substr(1)), true, "Unable to read short.tga: it ends early"},
      {"depth.tga", make_tga(2, 4, 4, 8, tga_pixels(16, 1, 1)), true, "Unsupported TGA depth 8 in depth.tga"},
      {"map.tga", make_tga(1, 4, 4, 8, std::string(16, '\0')), true, "Unsupported TGA colour map in map.tga"},
      {"index.tga", tga_with_map(1, 2, 8, 3, 24, std::string(9, 'm'), std::string("\0\1\2\xff", 4)), true,
       "TGA colour index outside the map in index.tga"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    if (c.write) {
      ASSERT_TRUE(dir_.write_file(c.path, c.bytes));
    }
    int w = -1, h = -1, depth = -1;
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_tga(c.path, &w, &h, &depth, &status), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(status.ok);
    EXPECT_STREQ(status.message, c.reason);
  }
  // A good image after a refusal clears the status.
  const std::string good = make_tga(2, 4, 4, 32, px4x4);
  ASSERT_TRUE(dir_.write_file("header.tga", good.substr(0, 17)));
  ASSERT_TRUE(dir_.write_file("good.tga", good));
  LoadStatus status;
  int w = -1, h = -1, depth = -1;
  EXPECT_EQ(read_tga("header.tga", &w, &h, &depth, &status), nullptr);
  EXPECT_STREQ(status.message, "Unable to read header.tga: it ends early");
  TgaImage *image = read_tga("good.tga", &w, &h, &depth, &status);
  ASSERT_NE(image, nullptr);
  free_tga_image(image);
  EXPECT_TRUE(status.ok);
  EXPECT_STREQ(status.message, "");
}

TEST_F(TgaTest, UnsupportedAndInconsistentImagesAreRefused) {
  const std::string four_indices = bytes({0, 1, 2, 1});
  // clang-format off
  const std::vector<BadCase> cases = {
    {"type 5", make_tga(5, 2, 2, 32, tga_pixels(4, 4, 0)), "error: unknown TGA image type 5!\n"},
    {"type 8", make_tga(8, 2, 2, 32, tga_pixels(4, 4, 0)), "error: unknown TGA image type 8!\n"},
    {"true colour at 15 bits", make_tga(2, 2, 2, 15, tga_pixels(4, 2, 0)), ""},
    {"run-length true colour at 8 bits", make_tga(10, 2, 2, 8, bytes({0x83, 1})), ""},
    {"grey at 24 bits", make_tga(3, 2, 2, 24, tga_pixels(4, 3, 0)), ""},
    {"grey at 32 bits", make_tga(11, 2, 2, 32, bytes({0x83, 1, 2, 3, 4})), ""},
    {"colour-mapped with 16-bit indices", tga_with_map(1, 2, 16, 3, 24, kMap, tga_pixels(4, 2, 0)), ""},
    {"colour-mapped with an empty map", tga_with_map(1, 2, 8, 0, 24, "", four_indices), ""},
    {"colour-mapped with 16-bit entries", tga_with_map(1, 2, 8, 3, 16, kMap.substr(0, 6), four_indices), ""},
    {"colour-mapped with 32-bit entries", tga_with_map(1, 2, 8, 3, 32, kMap + "xyz", four_indices), ""},
    {"colour map shorter than it claims", tga_with_map(1, 2, 8, 4, 24, kMap, four_indices), ""},
    {"negative map length", tga_with_map(2, 2, 24, 0x8000, 24, "", tga_pixels(4, 3, 0)), ""},
    {"index at the map length", tga_with_map(1, 2, 8, 3, 24, kMap, bytes({0, 1, 3, 2})), ""},
    {"index past the map", tga_with_map(1, 2, 8, 3, 24, kMap, bytes({0, 1, 2, 255})), ""},
    {"run of an index past the map", tga_with_map(9, 2, 8, 3, 24, kMap, bytes({0x83, 3})), ""},
  };
  // clang-format on
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir_.write_file("refused.tga", c.bytes));
    int w = -1, h = -1, depth = -1;
    LoadStatus status;
    testing::internal::CaptureStderr();
    TgaImage *image = read_tga("refused.tga", &w, &h, &depth, &status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(image, nullptr);
    expect_refusal_handed_back(status, c.message);
    free_tga_image(image);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(depth, 0);
  }
}

TEST_F(TgaTest, RefusedSizesAllocateNothing) {
  struct SizeCase {
    const char *what;
    std::string file;
    const char *message;
    int width, height;
  };
  // clang-format off
  const std::vector<SizeCase> cases = {
    {"64 x 32", make_tga(2, 64, 32, 32, tga_pixels(64 * 32, 4, 0)),
     "texture is not power of two 64 32\n", 64, 32},
    {"width bytes 00 80", make_tga(2, 32768, 32768, 32, tga_pixels(16, 4, 0)),
     "texture is not power of two -32768 -32768\n", -32768, -32768},
    {"16384 square in a file far too short for it", make_tga(2, 16384, 16384, 32, tga_pixels(16, 4, 0)),
     "", 16384, 16384},
    {"16384 square run-length, too short", make_tga(10, 16384, 16384, 32, bytes({0xFF, 1, 2, 3, 4})),
     "", 16384, 16384},
  };
  // clang-format on
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir_.write_file("size.tga", c.file));
    const AllocStats before = render_stats();
    int w = 0, h = 0, depth = -1;
    testing::internal::CaptureStderr();
    TgaImage *image = read_tga("size.tga", &w, &h, &depth);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(image, nullptr);
    EXPECT_TRUE(same_stats(before, render_stats())) << "nothing is allocated for a refused size";
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(depth, 0);
  }
}

// A side limit (a script's pictures): one side below and at it decodes, one above is
// refused by the header with its message, before anything is allocated, however
// short the run-length file that claims it (a 2048 square in 160 KiB).
TEST_F(TgaTest, ASideLimitRefusesByTheHeader) {
  // Runs of 128 pixels of one colour: the shortest file that holds the square.
  const auto runs = [](int side) {
    std::string packets;
    for (int k = 0; k < side * side / 128; k++) packets += bytes({0xFF, 1, 2, 3, 4});
    return make_tga(10, side, side, 32, packets);
  };
  for (int side : {512, 1024, 2048}) {
    SCOPED_TRACE(side);
    ASSERT_TRUE(dir_.write_file("side.tga", runs(side)));
    const AllocStats before = render_stats();
    LoadStatus status;
    int w = 0, h = 0, depth = -1;
    TgaImage *image = read_tga_file(fopen("side.tga", "rb"), "side.tga", &w, &h, &depth, &status, 1024);
    EXPECT_EQ(w, side);
    if (side > 1024) {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(std::string(status.message), "texture side.tga is larger than 1024 pixels a side");
      EXPECT_TRUE(same_stats(before, render_stats())) << "nothing is allocated for a refused side";
      EXPECT_EQ(depth, 0);
    } else {
      ASSERT_NE(image, nullptr) << status.message;
      EXPECT_EQ(depth, 32);
    }
    free_tga_image(image);
  }
}

// ---- upload: the GL limit and every format ----

class TgaLimitTest : public GlTest {
 protected:
  void TearDown() override {
    texture_side_limit = 0;
    GlTest::TearDown();
  }
};

TEST_F(TgaLimitTest, SidesAboveTheTextureLimitAreRefused) {
  texture_side_limit = 8;
  GLuint id;
  glGenTextures(1, &id);
  ASSERT_TRUE(dir_.write_file("first.tga", make_tga(2, 2, 2, 32, tga_pixels(4, 4, 7))));
  int w, h, bpp;
  ASSERT_EQ(load_tga_texture(&id, "first.tga", &w, &h, &bpp, false), 0);
  const std::string first = texels(id);
  for (int side : {4, 8, 16}) {
    SCOPED_TRACE(side);
    ASSERT_TRUE(dir_.write_file("side.tga", make_tga(2, side, side, 24,
                                                      tga_pixels(side * side, 3, side))));
    const int expected = side > 8 ? 1 : 0;
    EXPECT_EQ(load_tga_texture(&id, "side.tga", &w, &h, &bpp, false), expected);
    EXPECT_EQ(w, side);
    if (expected == 1) {
      EXPECT_EQ(bpp, 0);
      // The refused image never reached the texture: it holds the last upload.
      int tw = 0;
      texels(id, &tw);
      EXPECT_EQ(tw, 8);
    } else {
      int tw = 0;
      texels(id, &tw);
      EXPECT_EQ(tw, side);
      EXPECT_EQ(bpp, 24);
    }
  }
  EXPECT_NE(texels(id), first);
  glDeleteTextures(1, &id);
}

TEST_F(TgaUploadTest, EveryFormatUploadsWithPackedRows) {
  for (const GoodCase &c : good_cases()) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir_.write_file("up.tga", c.file));
    GLuint id;
    glGenTextures(1, &id);
    int w, h, bpp;
    ASSERT_EQ(load_tga_texture(&id, "up.tga", &w, &h, &bpp, false), 0);
    EXPECT_EQ(bpp, c.depth);
    const std::string got = texels(id);
    ASSERT_EQ(got.size(), 16u);
    for (int i = 0; i < 4; i++) {
      const unsigned char *want =
          reinterpret_cast<const unsigned char *>(c.pixels.data()) + i * c.components;
      const unsigned char *have = reinterpret_cast<const unsigned char *>(got.data()) + i * 4;
      // Grey reads back in red (and alpha); colour in red, green, blue.
      EXPECT_EQ(have[0], want[0]) << i;
      if (c.components >= 3) {
        EXPECT_EQ(have[1], want[1]) << i;
        EXPECT_EQ(have[2], want[2]) << i;
      }
      const int alpha = c.components == 4 ? want[3] : (c.components == 2 ? want[1] : 255);
      EXPECT_EQ(have[3], alpha) << i;
    }
    glDeleteTextures(1, &id);
  }
}

TEST_F(TgaUploadTest, FlattenOfHalfTransparentRed) {
  // File order B, G, R, A: red at alpha 128 over white.
  ASSERT_TRUE(dir_.write_file("red.tga", make_tga(2, 1, 1, 32, bytes({0, 0, 255, 128}))));
  GLuint id;
  glGenTextures(1, &id);
  int w, h, bpp;
  ASSERT_EQ(load_tga_texture(&id, "red.tga", &w, &h, &bpp, true), 0);
  const std::string got = texels(id);
  EXPECT_EQ(got, bytes({254, 126, 126, 255}));
  glDeleteTextures(1, &id);
}

TEST_F(TgaTest, LargeFilesReadAcrossTheReadWindow) {
  // 512 x 512 at 32 bits behind a long ID and a skipped colour map: the pixels
  // start at an odd offset and the file spans several reads of the window. The
  // run-length twin alternates raw packets of 100 pixels and runs of 28.
  const int side = 512, count = side * side;
  std::string plain = tga_pixels(count, 4, 21);
  std::string rle;
  for (int i = 0; i < count;) {
    if ((i / 128) % 2 == 0) {
      const int n = std::min(100, count - i);
      rle.push_back(static_cast<char>(n - 1));
      rle += plain.substr(static_cast<size_t>(i) * 4, static_cast<size_t>(n) * 4);
      i += n;
    } else {
      const int n = std::min(28, count - i);
      rle.push_back(static_cast<char>(0x80 | (n - 1)));
      rle += plain.substr(static_cast<size_t>(i) * 4, 4);
      for (int k = 1; k < n; k++)
        plain.replace(static_cast<size_t>(i + k) * 4, 4,
                      plain.substr(static_cast<size_t>(i) * 4, 4));
      i += n;
    }
  }
  const std::string expected = file_to_rgba(plain, 4);
  for (int type : {2, 10}) {
    SCOPED_TRACE(type);
    const std::string file = make_tga(type, side, side, 32, type == 2 ? plain : rle, 255, 1000);
    ASSERT_GT(file.size(), 2 * TGA_READ_CHUNK);
    ASSERT_TRUE(dir_.write_file("large.tga", file));
    int w, h, depth;
    TgaImage *image = read_tga("large.tga", &w, &h, &depth);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixel_bytes(image), expected);
    free_tga_image(image);
    // One byte short fails from a file as from memory.
    ASSERT_TRUE(dir_.write_file("large.tga", file.substr(0, file.size() - 1)));
    EXPECT_EQ(read_tga("large.tga", &w, &h, &depth), nullptr);
  }
}
