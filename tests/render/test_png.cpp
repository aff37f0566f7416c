// The PNG decoder against files made by a writer that compresses with zlib: every
// colour type and depth, the five filters, Adam7, transparency, zlib's own streams
// at every level and strategy; one crafted file per result code; and the upload
// through Texture::load_png.
#include "render/png.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "render/gl_test_env.h"
#include "render/png_writer.h"
#include "render/texture.h"
#include "sim/mem.h"
#include "support/test_env.h"

namespace {

using namespace png_writer;
using PngTest = SimTest;

// What one decode returned, copied out of the decoder's own buffer so a test can compare vectors.
// rgba stays empty unless code is PNG_OK, while width and height are kept for failures too,
// because some tests check them there.
struct Decoded {
  int code = -1;
  uint64_t width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

// Besides decoding, this checks on each call that the output pointer is set on success and null on
// any other code. It uses EXPECT because gtest's ASSERT macros need a function that returns void.
Decoded decode(const std::string &bytes) {
  Decoded d;
  unsigned char *rgba = nullptr;
  d.code = decode_png(&rgba, &d.width, &d.height,
                      reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
  if (d.code == PNG_OK) {
    EXPECT_NE(rgba, nullptr);
    d.rgba.assign(rgba, rgba + d.width * d.height * 4);
  } else {
    EXPECT_EQ(rgba, nullptr);
  }
  // The copy above has to come before this, as d.rgba must not refer to the decoder's memory. The
  // buffer goes back under the ALLOC_RENDER tag.
  mem_free(rgba, ALLOC_RENDER);
  return d;
}

// The palette of colour-type-3 test images: entry i is (i, 255 - i, 3 i, 255).
std::string palette_chunk(int entries) {
  // The bytes wrap modulo 256: entry 100 has blue 300 - 256 = 44. In the 257-entry palette the
  // last entry wraps to the same colour as entry 0, so only the count sets it apart.
  std::string d;
  for (int i = 0; i < entries; i++) {
    d += static_cast<char>(i);
    d += static_cast<char>(255 - i);
    d += static_cast<char>(3 * i);
  }
  return chunk("PLTE", d);
}

// What the image must decode to, with alpha 255 everywhere (no tRNS).
std::vector<unsigned char> expected_rgba(const Image &img) {
  // Works from the image's samples alone, without the scanlines or the compressed data, so it can
  // serve as an independent answer for any filter, interlace or compression setting.
  std::vector<unsigned char> out;
  const int d = img.depth;
  // Sixteen-bit samples are cut to their high byte, not rounded: 0x12FF gives 0x12. Other depths
  // that get here pass through unchanged.
  auto high = [d](unsigned s) { return static_cast<unsigned char>(d == 16 ? s >> 8 : s); };
  for (uint32_t y = 0; y < img.height; y++) {
    for (uint32_t x = 0; x < img.width; x++) {
      unsigned char px[4] = {0, 0, 0, 255};
      switch (img.colour_type) {
        case 0: {
          const unsigned s = img.at(x, y, 0);
          // Stretches the depth's full range onto 0 to 255: at depth 2 the divisor is 3, so sample
          // 2 gives 510 / 3 = 170. The same formula would not suit 16 bits, where 0xFFFE would
          // come out as 254 while its high byte is 255.
          const unsigned scaled = d < 8 ? s * 255 / ((1u << d) - 1) : high(s);
          px[0] = px[1] = px[2] = static_cast<unsigned char>(scaled);
          break;
        }
        case 2:
          for (int c = 0; c < 3; c++) px[c] = high(img.at(x, y, c));
          break;
        case 3: {
          // Computes the colour that palette_chunk stores at this index instead of looking it up,
          // so the two formulas must change together. Index 200 gives (200, 55, 88), as 600 wraps
          // to 88.
          const unsigned i = img.at(x, y, 0);
          px[0] = static_cast<unsigned char>(i);
          px[1] = static_cast<unsigned char>(255 - i);
          px[2] = static_cast<unsigned char>(3 * i);
          break;
        }
        case 4:
          px[0] = px[1] = px[2] = high(img.at(x, y, 0));
          px[3] = high(img.at(x, y, 1));
          break;
        // Among the types used here this is colour type 6, whose fourth sample replaces the preset
        // alpha of 255.
        default:
          for (int c = 0; c < 4; c++) px[c] = high(img.at(x, y, c));
      }
      out.insert(out.end(), px, px + 4);
    }
  }
  return out;
}

std::string extra_for(const Image &img) {
  // 1 << depth entries cover each value a sample of that depth can hold, 2 at depth 1 and 256 at
  // depth 8, so no index falls outside the palette. Other colour types get no PLTE chunk.
  return img.colour_type == 3 ? palette_chunk(1 << img.depth) : "";
}

// ---- what decodes ----

TEST_F(PngTest, EveryColourTypeDepthFilterAndInterlaceDecodes) {
  struct Kind {
    int colour_type, depth;
  };
  // clang-format off
  const Kind kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16},
                        {3, 1}, {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  // Sizes where Adam7 passes are empty (1 x 1, 2 x 3), partial rows of packed
  // samples (7, 13), and whole 8 x 8 tiles.
  const uint32_t sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {13, 9}, {16, 8}};
  // clang-format on
  for (const Kind &k : kinds) {
    for (const auto &size : sizes) {
      const Image img = pattern_image(size[0], size[1], k.colour_type, k.depth, size[0]);
      // Computed once per image, since neither the filter nor the interlacing may change the
      // pixels. The loops make 15 kinds x 5 sizes x 2 interlace settings x 6 filter settings = 900
      // decodes, hence the trace naming the combination that failed.
      const std::vector<unsigned char> want = expected_rgba(img);
      for (int interlace = 0; interlace <= 1; interlace++) {
        // The five filters on every row, then all of them row by row.
        for (int filter = 0; filter <= 5; filter++) {
          SCOPED_TRACE(::testing::Message() << "colour type " << k.colour_type << " depth "
                                            << k.depth << " size " << size[0] << "x" << size[1]
                                            << " interlace " << interlace << " filter " << filter);
          // Filter value 5 is this loop's own marker for the mixed case, not a PNG filter type: it
          // selects the overload that asks a function for the filter of row i and so cycles
          // through 0 to 4.
          const std::string lines =
              filter < 5 ? scanlines(img, interlace, filter)
                         : scanlines(img, interlace, [](int i) { return i % 5; });
          const Decoded d = decode(file(img, zlib_compress(lines), interlace, extra_for(img)));
          ASSERT_EQ(d.code, PNG_OK);
          EXPECT_EQ(d.width, size[0]);
          EXPECT_EQ(d.height, size[1]);
          EXPECT_EQ(d.rgba, want);
        }
      }
    }
  }
}

TEST_F(PngTest, SamplesScaleAndSixteenBitsKeepTheirHighByte) {
  Image grey2 = pattern_image(4, 1, 0, 2);
  // The four possible 2-bit values, replacing the generated pattern. Each step is worth 255 / 3 =
  // 85, which gives the 0, 85, 170 and 255 expected below.
  grey2.samples = {0, 1, 2, 3};
  Decoded d = decode(encode(grey2));
  ASSERT_EQ(d.code, PNG_OK);
  EXPECT_EQ(d.rgba, (std::vector<unsigned char>{0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170,
                                                255, 255, 255, 255, 255}));
  Image rgba16 = pattern_image(1, 1, 6, 16);
  // The low bytes are chosen to expose rounding: 0x12FF and 0x80FF lie just below the next high
  // byte, yet must give 0x12 and 0x80.
  rgba16.samples = {0x12FF, 0x3400, 0xFF01, 0x80FF};
  d = decode(encode(rgba16));
  ASSERT_EQ(d.code, PNG_OK);
  EXPECT_EQ(d.rgba, (std::vector<unsigned char>{0x12, 0x34, 0xFF, 0x80}));
}

TEST_F(PngTest, TransparencyRules) {
  struct Case {
    const char *what;
    Image img;
    std::string chunks;
    std::vector<int> alpha;  // per pixel
  };
  // Builds a one-row image from explicit samples, interleaved by channel, so the list needs width
  // x channels values: 9 for three truecolour pixels.
  auto image = [](int colour_type, int depth, std::vector<unsigned> samples, uint32_t width) {
    Image img = pattern_image(width, 1, colour_type, depth);
    img.samples = std::move(samples);
    return img;
  };
  // The length is passed explicitly because the data starts with a zero byte, where a plain C
  // string would end. Grey and truecolour keys are 16-bit big-endian numbers at any depth, so
  // these two bytes mean 3.
  const std::string key3 = chunk("tRNS", std::string("\0\x03", 2));
  // Serves two cases. At 16 bits, 0x12FF shares the key's high byte and must stay opaque; at 8
  // bits, neither 0x12 nor 0x34 may match, which would happen if the key were cut to one of its
  // bytes.
  const std::string key1234 = chunk("tRNS", std::string("\x12\x34", 2));
  const std::string key_rgb = chunk("tRNS", std::string("\0\x0a\0\x14\0\x1e", 6));
  // The second pixel of its case differs from this key only in the low byte of red (0x0a00 against
  // 0x0a01). Both pixels have the same 8-bit output colour, so the comparison has to happen before
  // samples are reduced.
  const std::string key_rgb16 = chunk("tRNS", std::string("\x0a\x01\x14\x02\x1e\x03", 6));
  // clang-format off
  const Case cases[] = {
    {"2-bit grey, key 3: exactly the 3s", image(0, 2, {3, 0, 1, 2, 3, 3}, 6), key3, {0, 255, 255, 255, 0, 0}},
    {"16-bit grey compares all 16 bits", image(0, 16, {0x1234, 0x12FF, 0x1234}, 3), key1234, {0, 255, 0}},
    {"8-bit grey, key above 255 never matches", image(0, 8, {0x12, 0x34, 0}, 3), key1234, {255, 255, 255}},
    {"truecolour needs all three samples", image(2, 8, {10, 20, 30, 10, 20, 31, 30, 20, 10}, 3), key_rgb, {0, 255, 255}},
    {"16-bit truecolour at full precision", image(2, 16, {0x0a01, 0x1402, 0x1e03, 0x0a00, 0x1402, 0x1e03}, 2), key_rgb16, {0, 255}},
    {"palette: fewer tRNS bytes than entries", image(3, 2, {0, 1, 2, 3}, 4),
     palette_chunk(4) + chunk("tRNS", std::string("\x00\x80", 2)), {0, 128, 255, 255}},
    {"palette: tRNS as long as the palette", image(3, 8, {2, 1, 0}, 3),
     palette_chunk(3) + chunk("tRNS", std::string("\x05\x06\x07", 3)), {7, 6, 5}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decode(encode(c.img, false, 0, c.chunks));
    ASSERT_EQ(d.code, PNG_OK);
    // Fatal, because the loop below indexes d.rgba by the number of expected alphas.
    ASSERT_EQ(d.rgba.size(), c.alpha.size() * 4);
    for (size_t i = 0; i < c.alpha.size(); i++) EXPECT_EQ(d.rgba[i * 4 + 3], c.alpha[i]) << i;
  }
}

// zlib's own streams: stored blocks longer than 64 KiB at level 0, fixed and dynamic
// blocks, long matches and overlapping copies, several IDAT chunks.
TEST_F(PngTest, InflateMatchesZlibAtEveryLevelAndStrategy) {
  // Each row is 1 filter byte plus 300 x 4, so the scanlines come to 200 x 1201 = 240200 bytes. A
  // stored block holds at most 65535, so level 0 needs several, and the data also exceeds
  // deflate's 32 KiB window.
  const Image img = pattern_image(300, 200, 6, 8, 7);
  const std::vector<unsigned char> want = expected_rgba(img);
  const std::string lines = scanlines(img, false, [](int i) { return i % 5; });
  struct Setting {
    int level, strategy;
  };
  std::vector<Setting> settings;
  // Ten levels with the default strategy, then four strategies at three levels each: 22 streams,
  // each decoded as one IDAT chunk and again in pieces, which puts chunk borders at arbitrary
  // places inside codes and blocks.
  for (int level = 0; level <= 9; level++) settings.push_back({level, Z_DEFAULT_STRATEGY});
  for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED})
    for (int level : {1, 6, 9}) settings.push_back({level, strategy});
  for (const Setting &s : settings) {
    SCOPED_TRACE(::testing::Message() << "level " << s.level << " strategy " << s.strategy);
    const std::string z = zlib_compress(lines, s.level, s.strategy);
    Decoded d = decode(file(img, z));
    ASSERT_EQ(d.code, PNG_OK);
    EXPECT_EQ(d.rgba, want);
    // The same stream cut into IDAT chunks of 997 bytes.
    d = decode(file(img, z, false, "", 997));
    ASSERT_EQ(d.code, PNG_OK);
    EXPECT_EQ(d.rgba, want);
  }
  // A flush in the middle leaves an empty stored block; an empty IDAT chunk between
  // the halves adds nothing.
  z_stream zs = {};
  deflateInit(&zs, 6);
  // Room for the whole input plus slack, so both deflate calls below can write into one buffer
  // without being refilled. next_out points into this string, so it must not be resized until
  // deflate is done.
  std::string z(lines.size() + 1024, '\0');
  zs.next_out = reinterpret_cast<Bytef *>(z.data());
  zs.avail_out = static_cast<uInt>(z.size());
  const size_t half = lines.size() / 2;
  // zlib declares next_in without const but does not write through it. deflate advances the
  // pointer itself, so for the second half only avail_in is set again.
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(lines.data()));
  zs.avail_in = static_cast<uInt>(half);
  // A full flush writes out all pending data and ends on a byte boundary, so total_out read right
  // after it is the exact length of the first half's output and a clean place to cut.
  deflate(&zs, Z_FULL_FLUSH);
  const size_t first = zs.total_out;
  zs.avail_in = static_cast<uInt>(lines.size() - half);
  deflate(&zs, Z_FINISH);
  z.resize(zs.total_out);
  deflateEnd(&zs);
  // Assembled by hand to get an empty IDAT between the halves. The data of the three chunks joined
  // together is the one zlib stream, so the decoder has to carry on across the empty chunk.
  const std::string f = signature() + ihdr(img.width, img.height, 8, 6) +
                        chunk("IDAT", z.substr(0, first)) + chunk("IDAT", "") +
                        chunk("IDAT", z.substr(first)) + iend();
  const Decoded d = decode(f);
  ASSERT_EQ(d.code, PNG_OK);
  EXPECT_EQ(d.rgba, want);
}

TEST_F(PngTest, ChunkRules) {
  const Image img = pattern_image(3, 2, 2, 8);
  const std::vector<unsigned char> want = expected_rgba(img);
  const std::string z = zlib_compress(scanlines(img));
  // Signature and IHDR only; each case appends its own chunks. Whether a chunk is critical depends
  // on the case of its type's first letter, so prVt and PRVT carry the same data but must fare
  // differently.
  const std::string head = signature() + ihdr(3, 2, 8, 2);
  // A damaged CRC decodes: CRCs are not checked.
  Decoded d = decode(head + chunk("IDAT", z, true) + iend());
  EXPECT_EQ(d.code, PNG_OK);
  EXPECT_EQ(d.rgba, want);
  // A private ancillary chunk is skipped, a private critical one refused.
  d = decode(head + chunk("prVt", "xyz") + chunk("IDAT", z) + iend());
  EXPECT_EQ(d.code, PNG_OK);
  EXPECT_EQ(d.rgba, want);
  EXPECT_EQ(decode(head + chunk("PRVT", "xyz") + chunk("IDAT", z) + iend()).code,
            PNG_UNKNOWN_CRITICAL_CHUNK);
  // Nothing after IEND is read.
  d = decode(head + chunk("IDAT", z) + iend() + "trailing junk");
  EXPECT_EQ(d.code, PNG_OK);
}

// ---- one crafted input per code ----

std::string with_byte(std::string s, size_t at, int value) {
  s[at] = static_cast<char>(value);
  return s;
}

std::string header_only(uint32_t w, uint32_t h, int depth, int colour_type, int interlace = 0,
                        int compression = 0, int filter = 0) {
  return signature() + ihdr(w, h, depth, colour_type, interlace, compression, filter);
}

TEST_F(PngTest, StructureFaultsHaveTheirCodes) {
  const Image rgb = pattern_image(2, 2, 2, 8);
  // Source for the one-byte changes in the table. After the 8 signature bytes and the 4 length
  // bytes, the IHDR type is at 12 to 15, width at 16, height at 20, then depth at 24, colour type
  // 25, compression 26, filter 27 and interlace 28. The chunk's CRC is left stale, which the
  // decoder does not check.
  const std::string good = encode(rgb);
  // The zlib cases use z.substr(2) to drop the stream's two header bytes and put others in front.
  // The two bytes read as a big-endian number must divide by 31: 0x789D leaves 1 and fails that
  // check, while 0x7709, 0x881C and 0x78BB divide evenly, so those reach the method, window and
  // dictionary checks.
  const std::string z = zlib_compress(scanlines(rgb));
  const std::string head = header_only(2, 2, 8, 2);
  const Image pal = pattern_image(2, 1, 3, 8, 1, 2);
  const std::string pal_z = zlib_compress(scanlines(pal));
  const std::string grey = header_only(2, 2, 8, 0);
  const std::string grey_z = chunk("IDAT", zlib_compress(scanlines(pattern_image(2, 2, 0, 8))));
  // Written without chunk() so that the declared length can disagree with the data. The input ends
  // right after z with no CRC, so the length overruns it by exactly the number in the name.
  std::string past_by_4 = head + be32(static_cast<uint32_t>(z.size()) + 4) + "IDAT" + z;
  std::string past_by_3 = head + be32(static_cast<uint32_t>(z.size()) + 3) + "IDAT" + z;
  std::string past_by_1 = head + be32(static_cast<uint32_t>(z.size()) + 1) + "IDAT" + z;
  Image idx8 = pattern_image(2, 1, 3, 8);
  // With the 4-entry palette used below, valid indices are 0 to 3, so 4 is the first one out of
  // range. Depths 8 and 4 have separate result codes, hence the second image.
  idx8.samples = {0, 4};
  Image idx4 = pattern_image(2, 1, 3, 4);
  idx4.samples = {3, 4};
  std::string filter5 = scanlines(rgb);
  // A row is 1 filter byte and 2 pixels x 3 bytes, 7 in all, so the second row starts at offset 7.
  filter5[1 + 6] = 5;  // the second row's filter byte
  const std::string lines = scanlines(rgb);
  struct Case {
    const char *what;
    std::string bytes;
    int code;
  };
  // clang-format off
  const Case cases[] = {
    {"28 bytes", good.substr(0, 28), PNG_TOO_SHORT},
    {"signature", with_byte(good, 3, 'g'), PNG_BAD_SIGNATURE},
    {"first chunk not IHDR", with_byte(good, 15, 'X'), PNG_NO_IHDR},
    {"colour type 5", with_byte(good, 25, 5), PNG_BAD_COLOUR_TYPE},
    {"colour type 1", with_byte(good, 25, 1), PNG_BAD_COLOUR_TYPE},
    {"compression method 1", with_byte(good, 26, 1), PNG_BAD_COMPRESSION_METHOD},
    {"filter method 1", with_byte(good, 27, 1), PNG_BAD_FILTER_METHOD},
    {"interlace method 2", with_byte(good, 28, 2), PNG_BAD_INTERLACE_METHOD},
    {"colour type 2 at depth 4", with_byte(good, 24, 4), PNG_BAD_BIT_DEPTH},
    {"palette at depth 16", header_only(2, 2, 16, 3) + iend(), PNG_BAD_BIT_DEPTH},
    {"grey at depth 3", header_only(2, 2, 3, 0) + iend(), PNG_BAD_BIT_DEPTH},
    {"RGBA at depth 4", header_only(2, 2, 4, 6) + iend(), PNG_BAD_BIT_DEPTH},
    {"no room for a chunk header", head + std::string(4, '\0'), PNG_CHUNK_HEADER_PAST_INPUT},
    {"no IEND", head + chunk("IDAT", z), PNG_CHUNK_HEADER_PAST_INPUT},
    {"length with the top bit", head + be32(0x80000000u) + "IDAT" + z + iend(), PNG_CHUNK_LENGTH},
    {"data 1 byte past the input", past_by_1, PNG_CHUNK_PAST_INPUT},
    {"data 3 bytes past the input", past_by_3, PNG_CHUNK_PAST_INPUT},
    {"data 4 bytes past the input", past_by_4, PNG_CHUNK_PAST_INPUT},
    {"257 palette entries", header_only(2, 1, 8, 3) + palette_chunk(257) + chunk("IDAT", pal_z) + iend(), PNG_PALETTE_TOO_LARGE},
    {"tRNS longer than the palette", header_only(2, 1, 8, 3) + palette_chunk(2) + chunk("tRNS", "abc") + chunk("IDAT", pal_z) + iend(), PNG_TRNS_PAST_PALETTE},
    {"tRNS before PLTE", header_only(2, 1, 8, 3) + chunk("tRNS", "a") + palette_chunk(2) + chunk("IDAT", pal_z) + iend(), PNG_TRNS_PAST_PALETTE},
    {"grey tRNS of 1 byte", grey + chunk("tRNS", "a") + grey_z + iend(), PNG_TRNS_GREY_SIZE},
    {"grey tRNS of 6 bytes", grey + chunk("tRNS", "abcdef") + grey_z + iend(), PNG_TRNS_GREY_SIZE},
    {"truecolour tRNS of 2 bytes", head + chunk("tRNS", "ab") + chunk("IDAT", z) + iend(), PNG_TRNS_TRUECOLOUR_SIZE},
    {"tRNS with grey and alpha", header_only(2, 2, 8, 4) + chunk("tRNS", "ab") + iend(), PNG_TRNS_WITH_ALPHA},
    {"tRNS with RGBA", header_only(2, 2, 8, 6) + chunk("tRNS", "abcdef") + iend(), PNG_TRNS_WITH_ALPHA},
    {"unknown critical chunk", head + chunk("XXXX", "") + chunk("IDAT", z) + iend(), PNG_UNKNOWN_CRITICAL_CHUNK},
    {"a second IHDR", head + ihdr(2, 2, 8, 2) + chunk("IDAT", z) + iend(), PNG_UNKNOWN_CRITICAL_CHUNK},
    {"IDAt", head + chunk("IDAt", z) + iend(), PNG_UNKNOWN_CRITICAL_CHUNK},
    {"filter type 5", head + chunk("IDAT", zlib_compress(filter5)) + iend(), PNG_BAD_FILTER_TYPE},
    {"8-bit index at the palette size", encode(idx8, false, 0, palette_chunk(4)), PNG_PALETTE_INDEX_8},
    {"4-bit index at the palette size", encode(idx4, false, 0, palette_chunk(4)), PNG_PALETTE_INDEX_SMALL},
    {"palette image without PLTE", encode(idx8), PNG_PALETTE_INDEX_8},
    {"inflated data one byte short", head + chunk("IDAT", zlib_compress(lines.substr(0, lines.size() - 1))) + iend(), PNG_DATA_TOO_SHORT},
    {"inflated data one byte long", head + chunk("IDAT", zlib_compress(lines + "x")) + iend(), PNG_DATA_TOO_LONG},
    {"no IDAT", head + iend(), PNG_ZLIB_TOO_SHORT},
    {"zlib data of 1 byte", head + chunk("IDAT", "\x78") + iend(), PNG_ZLIB_TOO_SHORT},
    {"zlib header 78 9D", head + chunk("IDAT", "\x78\x9d" + z.substr(2)) + iend(), PNG_ZLIB_CHECK},
    {"zlib method 7", head + chunk("IDAT", "\x77\x09" + z.substr(2)) + iend(), PNG_ZLIB_METHOD},
    {"zlib window bits 16", head + chunk("IDAT", "\x88\x1c" + z.substr(2)) + iend(), PNG_ZLIB_METHOD},
    {"zlib preset dictionary", head + chunk("IDAT", "\x78\xbb" + z.substr(2)) + iend(), PNG_ZLIB_DICTIONARY},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.bytes).code, c.code);
  }
  unsigned char *rgba = nullptr;
  // Both start nonzero so that reading 0 afterwards shows the decoder wrote them. The calls bypass
  // decode() to pass a null pointer, and then a valid pointer with length 0.
  uint64_t w = 9, h = 9;
  EXPECT_EQ(decode_png(&rgba, &w, &h, nullptr, 0), PNG_EMPTY_INPUT);
  EXPECT_EQ(decode_png(&rgba, &w, &h, reinterpret_cast<const unsigned char *>(good.data()), 0),
            PNG_EMPTY_INPUT);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
}

TEST_F(PngTest, SizeOutValuesAndLimits) {
  // The sizes are written on every return once the header was read, 0 before.
  Decoded d = decode(with_byte(encode(pattern_image(5, 3, 6, 8)), 0, 0));
  EXPECT_EQ(d.code, PNG_BAD_SIGNATURE);
  EXPECT_EQ(d.width, 0u);
  EXPECT_EQ(d.height, 0u);
  // Truecolour at depth 4 is not allowed, but the header itself was readable, so the size must be
  // reported along with the error.
  d = decode(header_only(5, 3, 4, 2) + iend());
  EXPECT_EQ(d.code, PNG_BAD_BIT_DEPTH);
  EXPECT_EQ(d.width, 5u);
  EXPECT_EQ(d.height, 3u);

  // One scanline of data for images the header declares far larger: the size checks
  // come first, and below the limit the data is simply short.
  const std::string data = chunk("IDAT", zlib_compress(std::string(5, '\0')));
  // The limit applies to the product, not to either side: 8192 x 8192 and 2^26 x 1 are both
  // 67108864 pixels and pass the size check, while one more row or column is refused.
  // PNG_DATA_TOO_SHORT is therefore the sign that the size was accepted.
  struct Case {
    uint32_t width, height;
    int code;
  };
  // clang-format off
  const Case cases[] = {
    {0, 4, PNG_EMPTY_IMAGE},
    {4, 0, PNG_EMPTY_IMAGE},
    {8192, 8191, PNG_DATA_TOO_SHORT},
    {8192, 8192, PNG_DATA_TOO_SHORT},  // exactly PNG_MAX_PIXELS
    {8192, 8193, PNG_IMAGE_TOO_LARGE},
    {1u << 26, 1, PNG_DATA_TOO_SHORT},
    {(1u << 26) + 1, 1, PNG_IMAGE_TOO_LARGE},
    {0xFFFFFFFFu, 0xFFFFFFFFu, PNG_IMAGE_TOO_LARGE},  // x 4 overflows 64 bits
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    d = decode(header_only(c.width, c.height, 8, 6) + data + iend());
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
  }
}

TEST_F(PngTest, PaletteHoldsUpTo256Entries) {
  for (int entries : {255, 256, 257}) {
    SCOPED_TRACE(entries);
    Image img = pattern_image(3, 1, 3, 8);
    // The third pixel uses the last valid index: 254 for 255 entries, 255 for 256. With 257
    // entries the palette is refused, so its pixels are not compared.
    img.samples = {0, 254, static_cast<unsigned>(entries == 255 ? 254 : 255)};
    const Decoded d = decode(encode(img, false, 0, palette_chunk(entries)));
    if (entries > 256) {
      EXPECT_EQ(d.code, PNG_PALETTE_TOO_LARGE);
      continue;
    }
    ASSERT_EQ(d.code, PNG_OK);
    // Bytes 8 and 9 are red and green of the third pixel, which palette_chunk sets to i and 255 -
    // i.
    EXPECT_EQ(d.rgba[8], img.samples[2]);
    EXPECT_EQ(d.rgba[9], 255 - img.samples[2]);
  }
}

// ---- inflate faults, in hand-made deflate streams ----

// Bits least significant first, as deflate packs them; Huffman codes most
// significant bit first.
struct BitStream {
  std::string bytes;
  int used = 0;  // bits used of the last byte; 0 = the next bit starts a byte
  // Appends the low n bits of value, lowest first. A new byte is added only when a bit needs it,
  // so a stream that ends on a byte boundary has no spare byte after it.
  void put(unsigned value, int n) {
    for (int i = 0; i < n; i++) {
      if (used == 0) bytes += '\0';
      bytes.back() = static_cast<char>(bytes.back() | (((value >> i) & 1) << used));
      used = (used + 1) % 8;
    }
  }
  // Feeds the code from its top bit down, the reverse of put(): code(6, 3) appends 1, 1, 0, which
  // put() would append as 0, 1, 1.
  void code(unsigned c, int len) {
    for (int i = len - 1; i >= 0; i--) put((c >> i) & 1, 1);
  }
  // A symbol of the fixed literal/length code.
  void fixed(int sym) {
    // The four ranges of deflate's fixed code: 'A' (65) becomes 0x71 in 8 bits, 144 becomes 0x190
    // in 9, the end code 256 becomes 0 in 7 and 284 becomes 0xC4 in 8. Symbols 286 and 287 have
    // codes too, though they stand for no length, and tests below use them.
    if (sym < 144) code(0x30 + sym, 8);
    else if (sym < 256) code(0x190 + sym - 144, 9);
    else if (sym < 280) code(sym - 256, 7);
    else code(0xC0 + sym - 280, 8);
  }
  void raw(const std::string &s) {
    // Skips to the next byte boundary, as a stored block requires; the bits left over in the last
    // byte stay zero.
    used = 0;
    bytes += s;
  }
  // Bits of the last byte that are only padding.
  int padding() const { return (8 - used) % 8; }
};

BitStream fixed_block() {
  BitStream b;
  // Final-block flag 1, then block type 1, the fixed Huffman codes.
  b.put(1, 1);
  b.put(1, 2);
  return b;
}

// A final dynamic block with HLIT 257, HDIST 1 and all 19 code-length codes 5 bits
// long, so that code-length symbol s is the 5-bit code s. 74 bits.
BitStream dynamic_block(int hclen = 19, int codelen_bits = 5) {
  BitStream b;
  b.put(1, 1);
  b.put(2, 2);
  // The header stores the counts less their minimum: 0 means 257 literal/length codes, the next 0
  // means 1 distance code, and hclen is stored less 4.
  b.put(0, 5);
  b.put(0, 5);
  b.put(hclen - 4, 4);
  // All lengths are equal, so deflate's permuted order for them makes no difference and codes are
  // handed out in symbol order.
  for (int i = 0; i < hclen; i++) b.put(codelen_bits, 3);
  return b;
}

// Writes code lengths for a dynamic_block() with its default arguments, where symbol s is the
// 5-bit code s. Symbols 0 to 15 are literal lengths and ignore extra; 16 repeats the previous
// length 3 + extra times, 17 writes 3 + extra zeros and 18 writes 11 + extra zeros, so {18, 127}
// is 138 zeros.
void lengths(BitStream &b, std::initializer_list<std::pair<int, int>> symbols) {
  for (auto [sym, extra] : symbols) {
    b.code(sym, 5);
    if (sym == 16) b.put(extra, 2);
    if (sym == 17) b.put(extra, 3);
    if (sym == 18) b.put(extra, 7);
  }
}

TEST_F(PngTest, InflateFaultsHaveTheirCodes) {
  struct Case {
    const char *what;
    std::string deflate;
    int code;
  };
  std::vector<Case> cases;
  // Copies the bytes, so b can be reassigned for the next case.
  auto add = [&cases](const char *what, const BitStream &b, int code) {
    cases.push_back({what, b.bytes, code});
  };
  BitStream b;
  add("no block at all", b, PNG_INFLATE_BLOCK_PAST_INPUT);
  b = BitStream();
  b.put(0, 3);
  // A complete, valid stored block of length 0 (LEN 0, NLEN 0xFFFF). As it is not final, the
  // decoder must look for another block and finds the input at its end.
  b.raw(std::string("\0\0\xff\xff", 4));
  add("a non-final block, then nothing", b, PNG_INFLATE_BLOCK_PAST_INPUT);
  b = BitStream();
  b.put(1, 3);
  b.raw(std::string("\x05\0", 2));
  add("stored LEN without NLEN", b, PNG_INFLATE_BLOCK_PAST_INPUT);
  b = BitStream();
  b.put(1, 3);
  b.raw(std::string("\x05\0\x05\0abcde", 9));
  add("stored NLEN not the complement", b, PNG_INFLATE_STORED_NLEN);
  b = BitStream();
  b.put(1, 3);
  // LEN 10 with the right complement 0xFFF5, but three bytes of data. The literal is split because
  // a, b and c are hex digits and would otherwise be taken into the \xff escape.
  b.raw(std::string("\x0a\0\xf5\xff" "abc", 7));
  add("stored data past the input", b, PNG_INFLATE_STORED_PAST_INPUT);
  b = BitStream();
  b.put(7, 3);
  // Spare bits, so the block type is the cause of the failure and not the end of the input. Later
  // cases add them for the same reason.
  b.put(0, 16);
  add("block type 3", b, PNG_INFLATE_BLOCK_TYPE_3);

  // Fixed blocks. Literal 'A' is 8 bits, 144 is 9, 257 is 7, 284 and 286 are 8,
  // distance codes 5.
  b = fixed_block();
  b.fixed('A');
  // The end code is seven zero bits, so seven bits of padding would decode as a proper end. Here 3
  // + 8 bits leave 5.
  ASSERT_LT(b.padding(), 7);
  add("input ends before the end code", b, PNG_INFLATE_NO_END_CODE);
  b = fixed_block();
  b.fixed(144);
  b.fixed(284);  // 5 extra bits, 4 left
  ASSERT_LT(b.padding(), 5);
  add("length extra bits past the input", b, PNG_INFLATE_EXTRA_PAST_INPUT);
  b = fixed_block();
  b.fixed('A');
  b.fixed(257);
  b.code(29, 5);  // 13 extra bits
  ASSERT_LT(b.padding(), 13);
  add("distance extra bits past the input", b, PNG_INFLATE_EXTRA_PAST_INPUT);
  b = fixed_block();
  b.fixed('A');
  b.fixed(257);
  // The fixed distance code has 32 five-bit codes, but 30 and 31 stand for no distance.
  b.code(30, 5);
  b.fixed(256);
  b.put(0, 16);
  add("fixed-code distance 30", b, PNG_INFLATE_BAD_DISTANCE);
  b = fixed_block();
  b.fixed('A');
  b.fixed(257);
  b.code(1, 5);  // distance 2 after one byte
  b.fixed(256);
  add("back-reference before the output start", b, PNG_INFLATE_DISTANCE_TOO_FAR);
  b = fixed_block();
  b.fixed('A');
  b.fixed(286);
  b.fixed(256);
  add("length symbol 286", b, PNG_INFLATE_BAD_LENGTH);
  b = fixed_block();
  b.fixed('A');
  b.fixed(287);
  b.fixed(256);
  add("length symbol 287", b, PNG_INFLATE_BAD_LENGTH);

  // Dynamic blocks: 257 literal/length lengths and 1 distance length, 258 in all.
  b = BitStream();
  b.put(1, 1);
  b.put(2, 2);
  add("header past the input", b, PNG_INFLATE_HEADER_PAST_INPUT);
  b = dynamic_block(19);
  // 40 bits remain: 17 for the block start and the counts, and 23 for lengths, enough for 7 of the
  // 19.
  b.bytes.resize(5);
  add("code-length lengths past the input", b, PNG_INFLATE_HEADER_PAST_INPUT);
  // Four codes of length 1, where one bit can tell apart only two.
  b = dynamic_block(4, 1);
  b.put(0, 16);
  add("code-length code overfull", b, PNG_INFLATE_TREE_OVERFULL);
  b = dynamic_block();
  lengths(b, {{16, 0}});
  add("leading repeat 16", b, PNG_INFLATE_LEADING_REPEAT);
  b = dynamic_block();
  // 138 + 118 zeros and one length make 257 of the 258 lengths, so even the shortest repeat, 3,
  // runs over.
  lengths(b, {{18, 127}, {18, 107}, {8, 0}, {16, 0}});
  add("repeat 16 past the lengths", b, PNG_INFLATE_REPEAT_16_OVER);
  b = dynamic_block();
  lengths(b, {{18, 127}, {18, 107}, {17, 0}});
  add("repeat 17 past the lengths", b, PNG_INFLATE_REPEAT_17_OVER);
  b = dynamic_block();
  // 138 + 121 = 259, one more than the 258 lengths.
  lengths(b, {{18, 127}, {18, 110}});
  add("repeat 18 past the lengths", b, PNG_INFLATE_REPEAT_18_OVER);
  b = dynamic_block();
  b.code(18, 5);  // 7 extra bits, 1 left
  ASSERT_LT(b.padding(), 7);
  add("repeat extra bits past the input", b, PNG_INFLATE_REPEAT_PAST_INPUT);
  b = dynamic_block();
  // The two runs cover symbols 0 to 255 and the single 0 leaves symbol 256, the end code, without
  // a code.
  lengths(b, {{18, 127}, {18, 107}, {0, 0}, {1, 0}, {1, 0}});
  b.put(0, 16);
  add("end code of length 0", b, PNG_INFLATE_NO_END_OF_BLOCK);
  b = dynamic_block();
  // Symbols 0, 1, 2 and 256 all get length 1, twice what a one-bit code can hold. The lengths add
  // up to exactly 258, so no other check fires first.
  lengths(b, {{1, 0}, {1, 0}, {1, 0}, {18, 127}, {18, 104}, {1, 0}, {1, 0}});
  b.put(0, 16);
  add("literal/length code overfull", b, PNG_INFLATE_TREE_OVERFULL);
  // Symbols 0 and 256 of length 2 (codes 00 and 01) leave 10 and 11 unused.
  b = dynamic_block();
  lengths(b, {{2, 0}, {18, 127}, {18, 106}, {2, 0}, {1, 0}});
  b.code(3, 2);
  b.put(0xFFFF, 16);
  add("a bit sequence that is no code", b, PNG_INFLATE_BAD_CODE);
  // The same tree decodes 'symbol 0' then the end code.
  b = dynamic_block();
  lengths(b, {{2, 0}, {18, 127}, {18, 106}, {2, 0}, {1, 0}});
  b.code(0, 2);
  b.code(1, 2);
  // The stream inflates to a single byte instead of 272, so PNG_DATA_TOO_SHORT shows that inflate
  // itself accepted the incomplete code and finished.
  add("an incomplete code is allowed", b, PNG_DATA_TOO_SHORT);

  // Each stream decodes into a 16 x 16 grey image, 272 bytes of scanlines.
  const std::string head = header_only(16, 16, 8, 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // 78 01 is a valid zlib header (0x7801 = 31 x 991). No checksum follows the deflate data, so
    // the input ends where the hand-made stream does and the cases that count leftover bits hold.
    EXPECT_EQ(decode(head + chunk("IDAT", "\x78\x01" + c.deflate) + iend()).code, c.code);
  }
}

// ---- the texture ----

class PngTextureTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A fatal failure inside the base SetUp returns only from that function, so it has to be
    // tested here before any GL call.
    if (HasFatalFailure()) return;
    glGenTextures(1, &id_);
  }
  void TearDown() override {
    // The texture goes before the base class tears down. If SetUp stopped early id_ is still 0,
    // which glDeleteTextures ignores.
    glDeleteTextures(1, &id_);
    GlTest::TearDown();
  }
  unsigned id_ = 0;
};

TEST_F(PngTextureTest, UploadsRowsReversedWithLinearFilters) {
  // Three rows of 2 pixels, bytes 10 r + i in file row r; the middle row stays.
  Image img = pattern_image(2, 3, 6, 8);
  for (int r = 0; r < 3; r++)
    for (int i = 0; i < 8; i++) img.samples[r * 8 + i] = 10 * r + i;
  // Written interlaced, so the upload is also tested on an image whose rows are not stored in
  // order.
  ASSERT_TRUE(dir_.write_file("a.png", encode(img, true)));
  ASSERT_TRUE(Texture::load_png(&id_, "a.png"));
  int w = 0, h = 0;
  const std::string texels = GlTest::texels(id_, &w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
  ASSERT_EQ(texels.size(), 24u);
  for (int row = 0; row < 3; row++)
    for (int i = 0; i < 8; i++)  // texture row 0 is the file's last
      EXPECT_EQ(static_cast<unsigned char>(texels[row * 8 + i]), 10 * (2 - row) + i) << row;
  GLint min = 0, mag = 0;
  // glGetTexParameteriv reads from the texture bound to the target, so id_ has to be bound first.
  glBindTexture(GL_TEXTURE_2D, id_);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  EXPECT_EQ(min, GL_LINEAR);
  EXPECT_EQ(mag, GL_LINEAR);
}

TEST_F(PngTextureTest, RefusesWhatItCannotUpload) {
  Image small = pattern_image(2, 2, 6, 8);
  ASSERT_TRUE(dir_.write_file("small.png", encode(small)));
  // Gives the texture a known 2 x 2 content. After each refused file below the size must still be
  // 2 x 2, which shows the failed load did not touch it.
  ASSERT_TRUE(Texture::load_png(&id_, "small.png"));
  GLint limit = 0;
  // The limit depends on the driver, so the test images are sized from it at run time; 1-bit grey
  // keeps even a very wide row small.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  ASSERT_GT(limit, 0);
  // One pixel wider than GL takes, and a file the decoder refuses: nothing uploaded.
  ASSERT_TRUE(dir_.write_file("wide.png", encode(pattern_image(limit + 1, 1, 0, 1))));
  ASSERT_TRUE(dir_.write_file("bad.png", with_byte(encode(small), 27, 1)));
  for (const char *name : {"wide.png", "bad.png", "missing.png"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Texture::load_png(&id_, name));
    int w = 0, h = 0;
    GlTest::texels(id_, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
  }
  // Exactly the limit is taken.
  ASSERT_TRUE(dir_.write_file("limit.png", encode(pattern_image(limit, 1, 0, 1))));
  EXPECT_TRUE(Texture::load_png(&id_, "limit.png"));
}

}  // namespace
