#include "render/tga.h"

#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "sim/mem.h"
#include "sim/number_lists.h"  // is_power_of_two

namespace {

// ---- the byte source ----

// Brings the next chunk of the file into the window.
bool refill(TgaSource &s) {
  if (s.error) return false;
  const size_t n = fread(s.buffer, 1, sizeof s.buffer, s.file);
  if (n == 0) {
    s.error = true;
    return false;
  }
  s.next = s.buffer;
  s.end = s.buffer + n;
  return true;
}

// One byte; 0 with the error set when the bytes have run out.
inline int source_byte(TgaSource &s) {
  if (s.next == s.end && !refill(s)) return 0;
  return *s.next++;
}

bool source_read(TgaSource &s, unsigned char *dst, size_t n) {
  while (n > 0) {
    if (s.next == s.end && !refill(s)) return false;
    size_t take = static_cast<size_t>(s.end - s.next);
    if (take > n) take = n;
    memcpy(dst, s.next, take);
    s.next += take;
    dst += take;
    n -= take;
  }
  return !s.error;
}

bool source_skip(TgaSource &s, size_t n) {
  while (n > 0) {
    if (s.next == s.end && !refill(s)) return false;
    size_t take = static_cast<size_t>(s.end - s.next);
    if (take > n) take = n;
    s.next += take;
    n -= take;
  }
  return !s.error;
}

// Bytes not yet read: the rest of the window and what lies past it in the file.
size_t source_left(const TgaSource &s) {
  size_t left = static_cast<size_t>(s.end - s.next);
  long here = ftell(s.file);
  struct stat st;
  if (here < 0 || fstat(fileno(s.file), &st) != 0 || st.st_size < here) return left;
  return left + static_cast<size_t>(st.st_size - here);
}

// ---- the pixel kinds: file bytes of one pixel to R, G, B[, A] or grey[, alpha] ----
//
// Each kind converts one pixel (`convert`, false for a pixel it refuses) and a row
// of n pixels (`convert_many`) between buffers that never overlap, written as
// plain loops the compiler turns into vector code.

// n pixels through kind.convert; false at the first pixel it refuses.
template <class Kind>
bool convert_each(const Kind &kind, const unsigned char *__restrict in, unsigned char *__restrict out,
                  size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (!kind.convert(in + i * Kind::in_bytes, out + i * Kind::out_bytes)) return false;
  }
  return true;
}

struct MappedPixel {
  static constexpr int in_bytes = 1;
  static constexpr int out_bytes = 3;
  const TgaColourMap &map;
  bool convert_many(const unsigned char *in, unsigned char *out, size_t n) const {
    return convert_each(*this, in, out, n);
  }
  bool convert(const unsigned char *in, unsigned char *out) const {
    // An index past the map is a broken file: refused rather than read outside.
    if (in[0] >= map.length) return false;
    const unsigned char *e = map.entries + in[0] * TGA_MAP_ENTRY_BYTES;
    out[0] = e[2];
    out[1] = e[1];
    out[2] = e[0];
    return true;
  }
};

// 5 bits per channel, red highest; each moves into the top of its byte. Bit 15
// (the attribute bit) is not an alpha the game uses.
struct Rgb16Pixel {
  static constexpr int in_bytes = 2;
  static constexpr int out_bytes = 3;
  bool convert_many(const unsigned char *in, unsigned char *out, size_t n) const {
    return convert_each(*this, in, out, n);
  }
  bool convert(const unsigned char *in, unsigned char *out) const {
    const unsigned v = in[0] | (in[1] << 8);
    out[0] = static_cast<unsigned char>(((v >> 10) & 0x1F) << 3);
    out[1] = static_cast<unsigned char>(((v >> 5) & 0x1F) << 3);
    out[2] = static_cast<unsigned char>((v & 0x1F) << 3);
    return true;
  }
};

struct Rgb24Pixel {
  static constexpr int in_bytes = 3;
  static constexpr int out_bytes = 3;
  bool convert_many(const unsigned char *in, unsigned char *out, size_t n) const {
    return convert_each(*this, in, out, n);
  }
  bool convert(const unsigned char *in, unsigned char *out) const {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    return true;
  }
};

struct Rgba32Pixel {
  static constexpr int in_bytes = 4;
  static constexpr int out_bytes = 4;
  // B, G, R, A to R, G, B, A: on a little-endian machine, bytes 0 and 2 of a word
  // change places.
  bool convert_many(const unsigned char *__restrict in, unsigned char *__restrict out,
                    size_t n) const {
    if constexpr (std::endian::native != std::endian::little) return convert_each(*this, in, out, n);
    for (size_t i = 0; i < n; i++) {
      uint32_t v;
      memcpy(&v, in + i * 4, 4);
      v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
      memcpy(out + i * 4, &v, 4);
    }
    return true;
  }
  bool convert(const unsigned char *in, unsigned char *out) const {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = in[3];
    return true;
  }
};

// Grey pixels are copied as they stand: one byte, or grey and alpha.
template <int N>
struct GreyPixel {
  static constexpr int in_bytes = N;
  static constexpr int out_bytes = N;
  bool convert_many(const unsigned char *in, unsigned char *out, size_t n) const {
    memcpy(out, in, n * N);
    return true;
  }
  bool convert(const unsigned char *in, unsigned char *out) const {
    memcpy(out, in, N);
    return true;
  }
};

// count pixels from the source into out. Pixels are converted straight out of the
// window; only a pixel split by the window's end is gathered first.
template <class Kind>
bool read_pixels(TgaSource &s, const Kind &kind, unsigned char *out, size_t count) {
  while (count > 0) {
    size_t ready = static_cast<size_t>(s.end - s.next) / Kind::in_bytes;
    if (ready == 0) {
      unsigned char split[Kind::in_bytes];
      if (!source_read(s, split, Kind::in_bytes) || !kind.convert(split, out)) return false;
      out += Kind::out_bytes;
      count--;
      continue;
    }
    if (ready > count) ready = count;
    if (!kind.convert_many(s.next, out, ready)) return false;
    s.next += ready * Kind::in_bytes;
    out += ready * Kind::out_bytes;
    count -= ready;
  }
  return true;
}

size_t pixel_count(const TgaImage *image) {
  return static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
}

template <class Kind>
bool decode_plain(TgaSource &s, TgaImage *image, const Kind &kind) {
  return read_pixels(s, kind, image->pixels, pixel_count(image));
}

// Packets of a header byte h and pixel values: count = (h & 0x7F) + 1; with bit 7
// one value repeated count times, otherwise count values. Packets may cross rows.
// A packet that claims more pixels than the image has left is cut at its end.
// The first pixel at out repeated over the next count - 1.
template <size_t C>
void repeat_pixel(unsigned char *out, size_t count) {
  if constexpr (C == 4) {
    uint32_t v;
    memcpy(&v, out, 4);
    for (size_t i = 1; i < count; i++) memcpy(out + i * 4, &v, 4);
  } else {
    for (size_t i = 1; i < count; i++) memcpy(out + i * C, out, C);
  }
}

template <class Kind>
bool decode_rle(TgaSource &s, TgaImage *image, const Kind &kind) {
  constexpr size_t c = Kind::out_bytes;
  size_t left = pixel_count(image);
  unsigned char *out = image->pixels;
  while (left > 0) {
    const int header = source_byte(s);
    if (s.error) return false;
    size_t count = static_cast<size_t>(header & 0x7F) + 1;
    if (count > left) count = left;
    if (header & 0x80) {
      if (!read_pixels(s, kind, out, 1)) return false;
      repeat_pixel<c>(out, count);
    } else if (!read_pixels(s, kind, out, count)) {
      return false;
    }
    out += count * c;
    left -= count;
  }
  return true;
}

int16_t read_le16(const unsigned char *p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

bool is_colour_mapped(int type) { return type == 1 || type == 9; }
bool is_run_length(int type) { return type >= 9 && type <= 11; }

// The depths decoded for each type. Colour-mapped images carry one index byte per
// pixel; true colour is 16, 24 or 32 bits; grey is one byte, or grey and alpha.
// Any other depth has no decoder, and its image is refused rather than handed on
// with undecoded pixels.
bool depth_decoded(const TgaHeader &h) {
  switch (h.image_type) {
    case 1:
    case 9:
      return h.depth == 8;
    case 2:
    case 10:
      return h.depth == 16 || h.depth == 24 || h.depth == 32;
    case 3:
    case 11:
      return h.depth == 8 || h.depth == 16;
    default:
      return false;
  }
}

// The fewest bytes of pixel data a file of this header can hold: every pixel for
// plain images, one full run packet per 128 pixels for run-length ones. A file
// shorter than that is refused before its pixel buffer is allocated, so that a
// small file cannot claim a gigabyte of memory.
size_t minimum_pixel_bytes(const TgaHeader &h) {
  const size_t pixels = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
  const size_t per_pixel = is_colour_mapped(h.image_type) ? 1 : static_cast<size_t>(h.depth / 8);
  if (!is_run_length(h.image_type)) return pixels * per_pixel;
  return (pixels + 127) / 128 * (1 + per_pixel);
}

bool decode_pixels(TgaSource &s, const TgaHeader &h, TgaImage *image, const TgaColourMap &map) {
  switch (h.image_type) {
    case 1:
      return tga_decode_colour_mapped(s, image, map);
    case 9:
      return tga_decode_colour_mapped_rle(s, image, map);
    case 2:
    case 10: {
      const bool rle = h.image_type == 10;
      if (h.depth == 16) return rle ? tga_decode_rgb16_rle(s, image) : tga_decode_rgb16(s, image);
      if (h.depth == 24) return rle ? tga_decode_rgb24_rle(s, image) : tga_decode_rgb24(s, image);
      return rle ? tga_decode_rgba32_rle(s, image) : tga_decode_rgba32(s, image);
    }
    case 3:
    case 11: {
      const bool rle = h.image_type == 11;
      if (h.depth == 8) return rle ? tga_decode_grey8_rle(s, image) : tga_decode_grey8(s, image);
      return rle ? tga_decode_grey16_rle(s, image) : tga_decode_grey16(s, image);
    }
    default:
      return false;
  }
}

// The whole read of a file; name stands for the source in the
// reports that only status gets. Every check that can refuse the image by its
// header runs before the first allocation.
TgaImage *decode_tga(TgaSource &s, const char *name, int *width, int *height, int *depth,
                     LoadStatus *status, int max_side) {
  unsigned char raw[TGA_HEADER_SIZE];
  if (!source_read(s, raw, sizeof raw)) {
    load_failed(status, nullptr, "Unable to read %s: it ends early", name);
    return nullptr;
  }
  TgaHeader h;
  h.id_length = raw[0];
  h.colour_map_type = raw[1];
  h.image_type = raw[2];
  h.colour_map_length = read_le16(raw + 5);
  h.colour_map_entry_bits = raw[7];
  h.width = read_le16(raw + 12);
  h.height = read_le16(raw + 14);
  h.depth = raw[16];

  *width = h.width;
  *height = h.height;
  *depth = 0;
  // Sides are signed: 32768 and up read negative and fail here with the rest.
  if (!is_power_of_two(h.width) || h.width != h.height) {
    load_failed(status, stderr, "texture is not power of two %i %i", h.width, h.height);
    return nullptr;
  }
  if (max_side > 0 && h.width > max_side) {
    load_failed(status, nullptr, "texture %s is larger than %i pixels a side", name, max_side);
    return nullptr;
  }
  // Type 0 declares an image without data: nothing to make a texture of, so it is
  // refused with the unknown types.
  if (h.image_type == 0 || (h.image_type >= 4 && h.image_type <= 8) || h.image_type > 11) {
    load_failed(status, stderr, "error: unknown TGA image type %i!", h.image_type);
    return nullptr;
  }
  if (!depth_decoded(h)) {
    load_failed(status, nullptr, "Unsupported TGA depth %i in %s", h.depth, name);
    return nullptr;
  }
  if (!source_skip(s, static_cast<size_t>(h.id_length))) {
    load_failed(status, nullptr, "Unable to read %s: it ends early", name);
    return nullptr;
  }

  // A colour-mapped image needs a map of 24-bit entries; other images step over
  // whatever map they carry.
  const bool mapped = is_colour_mapped(h.image_type);
  if ((mapped && (h.colour_map_type == 0 || h.colour_map_length <= 0 ||
                  h.colour_map_entry_bits != TGA_MAP_ENTRY_BYTES * 8)) ||
      (h.colour_map_type != 0 && h.colour_map_length < 0)) {
    load_failed(status, nullptr, "Unsupported TGA colour map in %s", name);
    return nullptr;
  }
  unsigned char *map_entries = nullptr;
  TgaColourMap map = {nullptr, 0};
  bool short_read = false;
  if (h.colour_map_type != 0) {
    const size_t map_bytes =
        static_cast<size_t>(h.colour_map_length) * static_cast<size_t>(h.colour_map_entry_bits / 8);
    if (mapped) {
      if (source_left(s) < map_bytes) {
        short_read = true;
      } else {
        map_entries = static_cast<unsigned char *>(mem_alloc(map_bytes, ALLOC_RENDER));
        if (!source_read(s, map_entries, map_bytes)) short_read = true;
        map = {map_entries, h.colour_map_length};
      }
    } else if (!source_skip(s, map_bytes)) {
      short_read = true;
    }
  }
  if (short_read || source_left(s) < minimum_pixel_bytes(h)) {
    mem_free(map_entries, ALLOC_RENDER);
    load_failed(status, nullptr, "Unable to read %s: it ends early", name);
    return nullptr;
  }

  TgaImage *image = static_cast<TgaImage *>(mem_alloc(sizeof(TgaImage), ALLOC_RENDER));
  image->width = h.width;
  image->height = h.height;
  tga_format_for_header(h, &image->format, &image->components);
  image->pixels = static_cast<unsigned char *>(
      mem_alloc(static_cast<size_t>(h.width) * static_cast<size_t>(h.height) *
                    static_cast<size_t>(image->components),
                ALLOC_RENDER));
  const bool decoded = decode_pixels(s, h, image, map);
  mem_free(map_entries, ALLOC_RENDER);
  if (!decoded) {
    free_tga_image(image);
    if (s.error) {
      load_failed(status, nullptr, "Unable to read %s: it ends early", name);
    } else {
      load_failed(status, nullptr, "TGA colour index outside the map in %s", name);
    }
    return nullptr;
  }
  *depth = h.depth;
  load_succeeded(status);
  return image;
}

}  // namespace

void tga_format_for_header(const TgaHeader &h, unsigned *format, int *components) {
  *format = 0;
  *components = 0;
  switch (h.image_type) {
    case 3:
    case 11:
      *format = h.depth == 8 ? TGA_FORMAT_LUMINANCE : TGA_FORMAT_LUMINANCE_ALPHA;
      *components = h.depth == 8 ? 1 : 2;
      break;
    case 1:
    case 2:
    case 9:
    case 10:
      *format = h.depth <= 24 ? TGA_FORMAT_RGB : TGA_FORMAT_RGBA;
      *components = h.depth <= 24 ? 3 : 4;
      break;
    default:
      break;
  }
}

bool tga_decode_colour_mapped(TgaSource &s, TgaImage *image, const TgaColourMap &map) {
  return decode_plain(s, image, MappedPixel{map});
}
bool tga_decode_rgb16(TgaSource &s, TgaImage *image) {
  return decode_plain(s, image, Rgb16Pixel{});
}
bool tga_decode_rgb24(TgaSource &s, TgaImage *image) {
  return decode_plain(s, image, Rgb24Pixel{});
}
bool tga_decode_rgba32(TgaSource &s, TgaImage *image) {
  return decode_plain(s, image, Rgba32Pixel{});
}
bool tga_decode_grey8(TgaSource &s, TgaImage *image) {
  return decode_plain(s, image, GreyPixel<1>{});
}
bool tga_decode_grey16(TgaSource &s, TgaImage *image) {
  return decode_plain(s, image, GreyPixel<2>{});
}
bool tga_decode_colour_mapped_rle(TgaSource &s, TgaImage *image, const TgaColourMap &map) {
  return decode_rle(s, image, MappedPixel{map});
}
bool tga_decode_rgb16_rle(TgaSource &s, TgaImage *image) {
  return decode_rle(s, image, Rgb16Pixel{});
}
bool tga_decode_rgb24_rle(TgaSource &s, TgaImage *image) {
  return decode_rle(s, image, Rgb24Pixel{});
}
bool tga_decode_rgba32_rle(TgaSource &s, TgaImage *image) {
  return decode_rle(s, image, Rgba32Pixel{});
}
bool tga_decode_grey8_rle(TgaSource &s, TgaImage *image) {
  return decode_rle(s, image, GreyPixel<1>{});
}
bool tga_decode_grey16_rle(TgaSource &s, TgaImage *image) {
  return decode_rle(s, image, GreyPixel<2>{});
}

TgaImage *read_tga(const char *path, int *width, int *height, int *depth, LoadStatus *status) {
  return read_tga_file(path ? fopen(path, "rb") : nullptr, path, width, height, depth, status);
}

TgaImage *read_tga_file(FILE *file, const char *path, int *width, int *height, int *depth, LoadStatus *status,
                        int max_side) {
  if (!file) {
    load_failed(status, nullptr, "Unable to open %s", path ? path : "");
    return nullptr;
  }
  // On the stack: a refused header must leave the heap statistics untouched.
  TgaSource s;
  s.file = file;
  s.next = s.end = s.buffer;
  s.error = false;
  TgaImage *image = decode_tga(s, path, width, height, depth, status, max_side);
  fclose(file);
  return image;
}

void free_tga_image(TgaImage *image) {
  if (!image) return;
  mem_free(image->pixels, ALLOC_RENDER);
  mem_free(image, ALLOC_RENDER);
}
