// A PNG writer for the decoder's tests and benchmark: images of any colour type,
// bit depth, filter choice and interlacing, compressed with zlib, chunks with real
// CRCs, plus the pieces (chunks, headers, zlib framing) to craft broken files.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace png_writer {

inline std::string be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

inline std::string signature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

// One chunk: length, type, data, CRC of type and data (spoiled when bad_crc).
inline std::string chunk(const std::string &type, const std::string &data, bool bad_crc = false) {
  std::string body = type + data;
  uLong crc =
      crc32(0L, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()));
  if (bad_crc) crc ^= 0x5A5A5A5Au;
  return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
}

inline std::string ihdr(uint32_t width, uint32_t height, int depth, int colour_type,
                        int interlace = 0, int compression = 0, int filter = 0) {
  std::string d = be32(width) + be32(height);
  d += static_cast<char>(depth);
  d += static_cast<char>(colour_type);
  d += static_cast<char>(compression);
  d += static_cast<char>(filter);
  d += static_cast<char>(interlace);
  return chunk("IHDR", d);
}

inline std::string iend() { return chunk("IEND", ""); }

// A zlib stream of raw at the given level and strategy (Z_DEFAULT_STRATEGY,
// Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED).
inline std::string zlib_compress(const std::string &raw, int level = 6,
                                 int strategy = Z_DEFAULT_STRATEGY) {
  z_stream s = {};
  deflateInit2(&s, level, Z_DEFLATED, 15, 8, strategy);
  std::string out(deflateBound(&s, raw.size()) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.data()));
  s.avail_in = static_cast<uInt>(raw.size());
  s.next_out = reinterpret_cast<Bytef *>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

inline int channels_of(int colour_type) {
  return colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
}

// An image as samples: width x height pixels of channels_of(colour_type) samples,
// each below 2^depth (palette indices for colour type 3).
struct Image {
  uint32_t width = 0, height = 0;
  int depth = 8, colour_type = 6;
  std::vector<unsigned> samples;
  unsigned at(uint32_t x, uint32_t y, int c) const {
    return samples[(static_cast<size_t>(y) * width + x) * channels_of(colour_type) + c];
  }
};

// A pattern that uses the whole sample range and differs between neighbours.
inline Image pattern_image(uint32_t width, uint32_t height, int colour_type, int depth,
                           unsigned seed = 1, unsigned limit = 0) {
  Image img;
  img.width = width;
  img.height = height;
  img.colour_type = colour_type;
  img.depth = depth;
  const unsigned range = limit ? limit : 1u << depth;
  const size_t n = static_cast<size_t>(width) * height * channels_of(colour_type);
  uint32_t v = seed * 2654435761u;
  for (size_t i = 0; i < n; i++) {
    v = v * 1103515245u + 12345u;
    // Smooth runs with noise, so that every filter has something to predict.
    const unsigned smooth = static_cast<unsigned>((i / 3) * 7);
    img.samples.push_back(((v >> 16) % 5 == 0 ? (v >> 8) : smooth) % range);
  }
  return img;
}

inline int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// One packed row (no filter byte) of the pixels x0, x0 + dx, ... of row y.
inline std::string pack_row(const Image &img, uint32_t y, uint32_t x0, uint32_t dx) {
  const int ch = channels_of(img.colour_type);
  std::string row;
  unsigned acc = 0;
  int bits = 0;
  for (uint32_t x = x0; x < img.width; x += dx) {
    for (int c = 0; c < ch; c++) {
      const unsigned s = img.at(x, y, c);
      if (img.depth == 16) {
        row += static_cast<char>(s >> 8);
        row += static_cast<char>(s & 0xFF);
      } else if (img.depth == 8) {
        row += static_cast<char>(s);
      } else {
        acc = (acc << img.depth) | s;
        bits += img.depth;
        if (bits == 8) {
          row += static_cast<char>(acc);
          acc = 0;
          bits = 0;
        }
      }
    }
  }
  if (bits) row += static_cast<char>(acc << (8 - bits));
  return row;
}

// Filters rows (each already packed) with filter(i) for row i; bpp bytes a pixel.
template <typename Choice>
std::string filter_rows(const std::vector<std::string> &rows, size_t bpp, Choice filter,
                        int *row_counter) {
  std::string out;
  std::string prev;
  for (const std::string &row : rows) {
    const int f = filter((*row_counter)++);
    out += static_cast<char>(f);
    for (size_t i = 0; i < row.size(); i++) {
      const int x = static_cast<unsigned char>(row[i]);
      const int a = i >= bpp ? static_cast<unsigned char>(row[i - bpp]) : 0;
      const int b = prev.empty() ? 0 : static_cast<unsigned char>(prev[i]);
      const int c = i >= bpp && !prev.empty() ? static_cast<unsigned char>(prev[i - bpp]) : 0;
      int pred = 0;
      if (f == 1) pred = a;
      if (f == 2) pred = b;
      if (f == 3) pred = (a + b) / 2;
      if (f == 4) pred = paeth(a, b, c);
      out += static_cast<char>((x - pred) & 0xFF);
    }
    prev = row;
  }
  return out;
}

// The filtered scanlines of the image, Adam7 passes one after the other when
// interlaced; filter(i) picks the filter of the i-th scanline written.
template <typename Choice>
std::string scanlines(const Image &img, bool interlace, Choice filter) {
  const size_t bpp = std::max<size_t>(1, channels_of(img.colour_type) * img.depth / 8);
  int counter = 0;
  if (!interlace) {
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < img.height; y++) rows.push_back(pack_row(img, y, 0, 1));
    return filter_rows(rows, bpp, filter, &counter);
  }
  static const int X0[7] = {0, 4, 0, 2, 0, 1, 0}, Y0[7] = {0, 0, 4, 0, 2, 0, 1};
  static const int DX[7] = {8, 8, 4, 4, 2, 2, 1}, DY[7] = {8, 8, 8, 4, 4, 2, 2};
  std::string out;
  for (int p = 0; p < 7; p++) {
    if (img.width <= static_cast<uint32_t>(X0[p])) continue;
    std::vector<std::string> rows;
    for (uint32_t y = Y0[p]; y < img.height; y += DY[p])
      rows.push_back(pack_row(img, y, X0[p], DX[p]));
    out += filter_rows(rows, bpp, filter, &counter);
  }
  return out;
}

inline std::string scanlines(const Image &img, bool interlace = false, int filter = 0) {
  return scanlines(img, interlace, [filter](int) { return filter; });
}

// A whole file: IHDR, extra chunks (PLTE, tRNS, ...), the zlib data split over IDAT
// chunks of at most idat_size bytes, IEND.
inline std::string file(const Image &img, const std::string &zdata, bool interlace = false,
                        const std::string &extra_chunks = "", size_t idat_size = 1u << 30) {
  std::string f = signature() + ihdr(img.width, img.height, img.depth, img.colour_type, interlace);
  f += extra_chunks;
  for (size_t at = 0; at < zdata.size() || at == 0; at += idat_size) {
    f += chunk("IDAT", zdata.substr(at, idat_size));
    if (zdata.empty()) break;
  }
  return f + iend();
}

inline std::string encode(const Image &img, bool interlace = false, int filter = 0,
                          const std::string &extra_chunks = "") {
  return file(img, zlib_compress(scanlines(img, interlace, filter)), interlace, extra_chunks);
}

}  // namespace png_writer
