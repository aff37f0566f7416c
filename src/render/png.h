// The PNG decoder behind Texture::load_png: chunks, its own zlib stream decoder
// (stored, fixed- and dynamic-Huffman deflate blocks), the five scanline filters,
// Adam7 interlacing, palettes and transparency, every colour type and bit depth,
// turned into 8-bit RGBA. It knows nothing of GL, so its fuzz harness compiles
// this file on its own.
//
// Image files come from outside: every length, count and code read from one is
// checked before it drives an allocation, a loop or an index; a bad file gets its
// numeric code, never a read or write outside the input or the buffers. The chunk
// CRCs and the zlib Adler-32 are not checked (a bad checksum still decodes).
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of decode_png (0 is success). Each names the first fault found.
// clang-format off
enum PngResult : int {
  PNG_OK                        = 0,
  // inflate
  PNG_INFLATE_NO_END_CODE       = 10,  // the input ends before an end-of-block code
  PNG_INFLATE_BAD_CODE          = 11,  // a bit sequence that is no code of the tree
  PNG_INFLATE_REPEAT_16_OVER    = 13,  // repeat codes 16, 17, 18 run past the lengths
  PNG_INFLATE_REPEAT_17_OVER    = 14,
  PNG_INFLATE_REPEAT_18_OVER    = 15,
  PNG_INFLATE_BAD_LENGTH_SYMBOL = 16,  // a code-length symbol other than 0..18
  PNG_INFLATE_BAD_DISTANCE      = 18,  // distance code 30 or 31
  PNG_INFLATE_BLOCK_TYPE_3      = 20,
  PNG_INFLATE_STORED_NLEN       = 21,  // LEN + NLEN is not 65535
  PNG_INFLATE_STORED_PAST_INPUT = 23,
  PNG_INFLATE_HEADER_PAST_INPUT = 49,  // the dynamic block's header or code lengths
  PNG_INFLATE_REPEAT_PAST_INPUT = 50,  // extra bits of a repeat code
  PNG_INFLATE_EXTRA_PAST_INPUT  = 51,  // extra bits of a length or distance
  PNG_INFLATE_BLOCK_PAST_INPUT  = 52,  // a block header or stored LEN/NLEN
  PNG_INFLATE_LEADING_REPEAT    = 54,  // repeat code 16 with no length before it
  PNG_INFLATE_TREE_OVERFULL     = 55,
  PNG_INFLATE_DISTANCE_TOO_FAR  = 56,  // a back-reference before the output start
  PNG_INFLATE_BAD_LENGTH        = 57,  // literal/length symbol 286 or 287
  PNG_INFLATE_NO_END_OF_BLOCK   = 64,  // code 256 has length 0
  // zlib framing
  PNG_ZLIB_CHECK                = 24,  // CMF x 256 + FLG not a multiple of 31
  PNG_ZLIB_METHOD               = 25,
  PNG_ZLIB_DICTIONARY           = 26,
  PNG_ZLIB_TOO_SHORT            = 53,
  // file structure
  PNG_TOO_SHORT                 = 27,
  PNG_BAD_SIGNATURE             = 28,
  PNG_NO_IHDR                   = 29,
  PNG_CHUNK_HEADER_PAST_INPUT   = 30,
  PNG_BAD_COLOUR_TYPE           = 31,
  PNG_BAD_COMPRESSION_METHOD    = 32,
  PNG_BAD_FILTER_METHOD         = 33,
  PNG_BAD_INTERLACE_METHOD      = 34,
  PNG_CHUNK_PAST_INPUT          = 35,
  PNG_BAD_FILTER_TYPE           = 36,
  PNG_BAD_BIT_DEPTH             = 37,
  PNG_PALETTE_TOO_LARGE         = 38,
  PNG_TRNS_PAST_PALETTE         = 39,
  PNG_TRNS_GREY_SIZE            = 40,
  PNG_TRNS_TRUECOLOUR_SIZE      = 41,
  PNG_TRNS_WITH_ALPHA           = 42,
  PNG_PALETTE_INDEX_8           = 46,  // an 8-bit index at or past the palette's end
  PNG_PALETTE_INDEX_SMALL       = 47,  // the same for 1-, 2- and 4-bit indices
  PNG_EMPTY_INPUT               = 48,
  PNG_DATA_TOO_SHORT            = 58,  // the inflated data holds fewer bytes than the scanlines
  PNG_DATA_TOO_LONG             = 59,  // ... or more
  PNG_CHUNK_LENGTH              = 63,  // a chunk length with its top bit set
  PNG_UNKNOWN_CRITICAL_CHUNK    = 69,
  PNG_OUT_OF_MEMORY             = 83,
  PNG_EMPTY_IMAGE               = 90,  // width or height 0
  PNG_IMAGE_TOO_LARGE           = 91,  // more than PNG_MAX_PIXELS pixels
};
// clang-format on

// The largest image decoded: 8192 x 8192 pixels, 256 MiB of RGBA. Larger than any
// texture the game uses by far, and small enough that a header alone cannot make
// the decoder ask for more memory than a desktop has.
constexpr uint64_t PNG_MAX_PIXELS = uint64_t(1) << 26;

// Decodes the PNG image in bytes[0..size) into width x height RGBA pixels, 8 bits a
// channel, top row first: *rgba on the counted heap (ALLOC_RENDER), freed by the
// caller with mem_free. Returns PNG_OK or a PngResult code; on failure *rgba is
// null. *width and *height hold the header's values once the IHDR was reached,
// else 0, on every return.
int decode_png(unsigned char **rgba, uint64_t *width, uint64_t *height,
               const unsigned char *bytes, size_t size);
