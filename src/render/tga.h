// The TGA decoder behind every texture file: header, optional image ID and colour
// map, then plain or run-length pixels of the colour-mapped, true-colour and grey
// kinds. It knows nothing of GL (the upload is load_tga_texture in
// render/texture.h), so its fuzz harness compiles this file on its own.
//
// Texture files come from players' customisation folders and from the server:
// every count in a header is checked before it drives an allocation, a loop or an
// index, and decoding never reads outside the file or the colour map nor writes
// outside the pixel buffer.
#pragma once

#include <cstddef>
#include <cstdio>

#include "sim/load_status.h"

// GL's pixel formats by value (GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA),
// so that this file needs no GL header; texture.cpp checks them against GL's own.
constexpr unsigned TGA_FORMAT_LUMINANCE = 0x1909;
constexpr unsigned TGA_FORMAT_LUMINANCE_ALPHA = 0x190A;
constexpr unsigned TGA_FORMAT_RGB = 0x1907;
constexpr unsigned TGA_FORMAT_RGBA = 0x1908;

constexpr int TGA_HEADER_SIZE = 18;
constexpr int TGA_MAP_ENTRY_BYTES = 3;  // the only colour-map entries read: 24-bit B, G, R

// A decoded image, on the counted heap (ALLOC_RENDER): rows in file order (the
// origin bits of the descriptor are not read), bytes R, G, B[, A] or grey[, alpha].
struct TgaImage {
  int width;
  int height;
  unsigned format;  // one of the TGA_FORMAT_ values
  int components;   // bytes per decoded pixel: 1, 2, 3 or 4
  unsigned char *pixels;
};

// The header fields the decoder reads. Sides and the map length are signed 16-bit.
struct TgaHeader {
  int id_length;
  int colour_map_type;
  int image_type;
  int colour_map_length;
  int colour_map_entry_bits;
  int width;
  int height;
  int depth;
};

// The colour map of a colour-mapped image: `length` entries of 3 bytes B, G, R.
struct TgaColourMap {
  const unsigned char *entries;
  int length;
};

// Large enough that a 1024 x 1024 texture file is read in a few calls; the window
// lives on the reader's stack (textures are read on the main thread only).
constexpr size_t TGA_READ_CHUNK = 262144;

// The bytes behind a decode: a file read through a window refilled chunk by chunk.
// The error is sticky: once a read comes up short every later read fails too, so
// a caller checks once.
struct TgaSource {
  FILE *file;
  const unsigned char *next;  // first unread byte of the window
  const unsigned char *end;   // one past the window
  bool error;
  unsigned char buffer[TGA_READ_CHUNK];  // the window of a file
};

// Reads the TGA file at path. Null when the file does not open or ends early,
// when the size is refused ("texture is not power of two %i %i\n" on stderr: the
// sides must be non-zero, a power of two and equal), for an image type without
// pixels ("error: unknown TGA image type %i!\n": 0, 4 to 8, above 11), for a depth
// or colour map this reader does not decode (no message), and for a colour index
// outside the map. width and height receive the header's sides once it is read;
// depth receives 0 then, and the pixel depth on success. Nothing is allocated for
// an image that is refused by its header. The caller frees with free_tga_image.
// status (optional) gets the outcome: a printed refusal as printed, a silent one
// as a line of its own ("Unable to open <path>", "Unable to read <path>: it ends
// early", "Unsupported TGA depth <d> in <path>", "Unsupported TGA colour map in
// <path>", "TGA colour index outside the map in <path>").
TgaImage *read_tga(const char *path, int *width, int *height, int *depth,
                   LoadStatus *status = nullptr);
// read_tga over file, opened already (a guest's name through the file policy) and
// closed here; path names it in the reports. A null file is one that did not open.
// A side above max_side (when above 0) is refused by the header as well, before
// anything is allocated: "texture <path> is larger than <max_side> pixels a side"
// (printed nowhere).
TgaImage *read_tga_file(FILE *file, const char *path, int *width, int *height, int *depth,
                        LoadStatus *status = nullptr, int max_side = 0);
// Frees the pixels and the record; nothing for null.
void free_tga_image(TgaImage *image);

// The decoded format and bytes per pixel of an image type and depth: grey (3, 11)
// 8-bit LUMINANCE, other grey LUMINANCE_ALPHA; colour (1, 2, 9, 10) up to 24 bits
// RGB, above RGBA. Other types get format 0 and 0 components.
void tga_format_for_header(const TgaHeader &header, unsigned *format, int *components);

// The pixel decoders, one per kind, each filling all width x height pixels of
// image from the source. False on a short read or a colour index outside the map.
// A run-length packet that would run past the image is cut at its end.
bool tga_decode_colour_mapped(TgaSource &source, TgaImage *image, const TgaColourMap &map);
bool tga_decode_rgb16(TgaSource &source, TgaImage *image);
bool tga_decode_rgb24(TgaSource &source, TgaImage *image);
bool tga_decode_rgba32(TgaSource &source, TgaImage *image);
bool tga_decode_grey8(TgaSource &source, TgaImage *image);
bool tga_decode_grey16(TgaSource &source, TgaImage *image);
bool tga_decode_colour_mapped_rle(TgaSource &source, TgaImage *image, const TgaColourMap &map);
bool tga_decode_rgb16_rle(TgaSource &source, TgaImage *image);
bool tga_decode_rgb24_rle(TgaSource &source, TgaImage *image);
bool tga_decode_rgba32_rle(TgaSource &source, TgaImage *image);
bool tga_decode_grey8_rle(TgaSource &source, TgaImage *image);
bool tga_decode_grey16_rle(TgaSource &source, TgaImage *image);
