// The PNG decoder: chunk walk, zlib framing, inflate, unfiltering, Adam7 and the
// conversion to RGBA. See png.h for what is checked and what is not.
#include "render/png.h"

#include <cstring>

#include "sim/mem.h"

namespace {

// ---- inflate ----

// Bits are read least significant first from a 64-bit buffer. Past the end of the
// input the buffer is filled with zero bytes, counted in `pad`; the pad bytes always
// sit at the top of the buffer, so a read has run past the input exactly when fewer
// bits are left than were padded. Decoding checks this once per code rather than
// before every read.
struct BitReader {
  const unsigned char *in;
  const unsigned char *end;
  uint64_t bits;
  unsigned count;
  unsigned pad;
};

inline uint64_t load_le64(const unsigned char *p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

// Leaves at least 56 bits in the buffer.
inline void refill(BitReader &r) {
  if (r.end - r.in >= 8) {
    // Bytes above the counted bits are the next input bytes at their own places: a
    // later refill writes the same bits over them.
    r.bits |= load_le64(r.in) << r.count;
    r.in += (63 - r.count) >> 3;
    r.count |= 56;
    return;
  }
  while (r.count < 56) {
    uint64_t byte = 0;
    if (r.in < r.end)
      byte = *r.in++;
    else
      r.pad += 8;
    r.bits |= byte << r.count;
    r.count += 8;
  }
}

inline void drop(BitReader &r, unsigned n) {
  r.bits >>= n;
  r.count -= n;
}

inline bool past_input(const BitReader &r) { return r.count < r.pad; }

// Bits of the input still unread, of those loaded into the buffer.
inline unsigned real_bits(const BitReader &r) { return r.count < r.pad ? 0 : r.count - r.pad; }

// A canonical Huffman code as a look-up table: the low `root` bits of the input index
// the root table; codes longer than that go on through a subtable sized for the
// longest code under that prefix. An entry holds the symbol (or the subtable's
// offset) in bits 0..15, the whole code length in bits 16..20, and for a subtable
// link bit 21 and the subtable's index bits in 24..27. Entry 0 (length 0) is no code:
// an incomplete set of lengths, which deflate allows, leaves such holes.
constexpr uint32_t HUFF_LINK = 1u << 21;
constexpr int MAX_CODE_BITS = 15;

constexpr int LITLEN_ROOT = 10;
constexpr int DIST_ROOT = 8;
constexpr int CODELEN_ROOT = 7;
// Each symbol longer than the root bits makes at most one subtable, of at most
// 2^(15 - root) entries.
constexpr int LITLEN_TABLE = (1 << LITLEN_ROOT) + 288 * (1 << (MAX_CODE_BITS - LITLEN_ROOT));
constexpr int DIST_TABLE = (1 << DIST_ROOT) + 32 * (1 << (MAX_CODE_BITS - DIST_ROOT));
constexpr int CODELEN_TABLE = 1 << CODELEN_ROOT;  // code-length codes are at most 7 bits

struct Huffman {
  uint32_t *entries;
  int root;
};

// Builds the table of `n` code lengths into entries (capacity entries). Fails with
// PNG_INFLATE_TREE_OVERFULL when the lengths claim more codes than fit.
int build_huffman(Huffman *h, uint32_t *entries, int capacity, int root,
                  const unsigned char *lengths, int n) {
  int count[MAX_CODE_BITS + 1] = {};
  for (int i = 0; i < n; i++) count[lengths[i]]++;
  count[0] = 0;
  int left = 1;
  for (int len = 1; len <= MAX_CODE_BITS; len++) {
    left = (left << 1) - count[len];
    if (left < 0) return PNG_INFLATE_TREE_OVERFULL;
  }
  int next[MAX_CODE_BITS + 1] = {};
  int code = 0;
  for (int len = 1; len <= MAX_CODE_BITS; len++) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  // Codes go into the stream most significant bit first; the table is indexed by
  // the bits as read, so each code is stored reversed.
  uint16_t reversed[288];
  const int root_size = 1 << root;
  unsigned char sub_bits[1 << LITLEN_ROOT] = {};
  for (int s = 0; s < n; s++) {
    const int len = lengths[s];
    if (len == 0) continue;
    int c = next[len]++, r = 0;
    for (int b = 0; b < len; b++, c >>= 1) r = (r << 1) | (c & 1);
    reversed[s] = static_cast<uint16_t>(r);
    if (len > root) {
      const int prefix = r & (root_size - 1);
      if (len - root > sub_bits[prefix]) sub_bits[prefix] = static_cast<unsigned char>(len - root);
    }
  }
  memset(entries, 0, sizeof(uint32_t) * root_size);
  int offset = root_size;
  for (int p = 0; p < root_size; p++) {
    if (!sub_bits[p]) continue;
    const int size = 1 << sub_bits[p];
    if (offset + size > capacity) return PNG_INFLATE_TREE_OVERFULL;  // cannot happen: see sizes
    memset(entries + offset, 0, sizeof(uint32_t) * size);
    entries[p] = HUFF_LINK | (static_cast<uint32_t>(sub_bits[p]) << 24) |
                 static_cast<uint32_t>(offset);
    offset += size;
  }
  for (int s = 0; s < n; s++) {
    const int len = lengths[s];
    if (len == 0) continue;
    const uint32_t entry = static_cast<uint32_t>(s) | (static_cast<uint32_t>(len) << 16);
    const int r = reversed[s];
    if (len <= root) {
      for (int i = r; i < root_size; i += 1 << len) entries[i] = entry;
    } else {
      const uint32_t link = entries[r & (root_size - 1)];
      const int base = static_cast<int>(link & 0xFFFF);
      const int size = 1 << ((link >> 24) & 0xF);
      for (int i = r >> root; i < size; i += 1 << (len - root)) entries[base + i] = entry;
    }
  }
  h->entries = entries;
  h->root = root;
  return PNG_OK;
}

// Decodes one symbol (the buffer holds at least 15 bits). Returns the symbol, or -1
// for a bit sequence that is no code; *examined is then how many bits were looked at.
inline int decode_symbol(BitReader &r, const Huffman &h, unsigned *examined) {
  uint32_t e = h.entries[r.bits & ((1u << h.root) - 1)];
  unsigned looked = h.root;
  if (e & HUFF_LINK) {
    const unsigned sub = (e >> 24) & 0xF;
    e = h.entries[(e & 0xFFFF) + ((r.bits >> h.root) & ((1u << sub) - 1))];
    looked += sub;
  }
  const unsigned len = (e >> 16) & 0x1F;
  if (len == 0) {
    *examined = looked;
    return -1;
  }
  drop(r, len);
  return static_cast<int>(e & 0xFFFF);
}

// A code that is no code of the tree counts as the input ending early when the bits
// it was looked up by ran past the input.
inline int bad_code(const BitReader &r, unsigned examined, int ended) {
  return real_bits(r) < examined ? ended : PNG_INFLATE_BAD_CODE;
}

// clang-format off
constexpr uint16_t LENGTH_BASE[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                      35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DIST_BASE[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
                                    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
                                    8193, 12289, 16385, 24577};
constexpr uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the code-length code's lengths.
constexpr uint8_t CODELEN_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2,
                                       14, 1, 15};
// clang-format on

// The inflate's working state, on the heap: its tables are too large for a stack.
struct Inflate {
  uint32_t litlen_entries[LITLEN_TABLE];
  uint32_t dist_entries[DIST_TABLE];
  uint32_t codelen_entries[CODELEN_TABLE];
  uint32_t fixed_litlen_entries[LITLEN_TABLE];
  uint32_t fixed_dist_entries[DIST_TABLE];
  Huffman fixed_litlen, fixed_dist;
  bool fixed_built;
  // The output: `size` bytes written of `capacity`, never more than `limit`.
  unsigned char *out;
  size_t size;
  size_t capacity;
  size_t limit;
};

// Makes room for n more output bytes. The buffer starts small and doubles, so that
// a header claiming a huge image costs nothing until data for it arrives.
int reserve(Inflate *z, size_t n) {
  if (n <= z->capacity - z->size) return PNG_OK;
  if (n > z->limit - z->size) return PNG_DATA_TOO_LONG;
  size_t capacity = z->capacity ? z->capacity : 65536;
  while (capacity - z->size < n) capacity *= 2;
  if (capacity > z->limit) capacity = z->limit;
  unsigned char *grown = static_cast<unsigned char *>(mem_try_alloc(capacity, ALLOC_RENDER));
  if (!grown) return PNG_OUT_OF_MEMORY;
  if (z->size) memcpy(grown, z->out, z->size);
  mem_free(z->out, ALLOC_RENDER);
  z->out = grown;
  z->capacity = capacity;
  return PNG_OK;
}

int inflate_stored(Inflate *z, BitReader &r) {
  drop(r, r.count & 7);  // to the byte boundary
  refill(r);
  if (real_bits(r) < 32) return PNG_INFLATE_BLOCK_PAST_INPUT;
  const unsigned len = r.bits & 0xFFFF, nlen = (r.bits >> 16) & 0xFFFF;
  drop(r, 32);
  if (len + nlen != 65535) return PNG_INFLATE_STORED_NLEN;
  // The buffer's whole bytes are the next input bytes: step back over them.
  const unsigned char *data = r.in - real_bits(r) / 8;
  if (len > static_cast<size_t>(r.end - data)) return PNG_INFLATE_STORED_PAST_INPUT;
  if (int err = reserve(z, len)) return err;
  if (len) memcpy(z->out + z->size, data, len);
  z->size += len;
  r.in = data + len;
  r.bits = 0;
  r.count = 0;
  r.pad = 0;
  return PNG_OK;
}

int inflate_codes(Inflate *z, BitReader &r, const Huffman &litlen, const Huffman &dist) {
  unsigned examined = 0;
  for (;;) {
    refill(r);
    const int sym = decode_symbol(r, litlen, &examined);
    if (sym < 0) return bad_code(r, examined, PNG_INFLATE_NO_END_CODE);
    if (past_input(r)) return PNG_INFLATE_NO_END_CODE;
    if (sym < 256) {
      if (z->size == z->capacity)
        if (int err = reserve(z, 1)) return err;
      z->out[z->size++] = static_cast<unsigned char>(sym);
      continue;
    }
    if (sym == 256) return PNG_OK;
    if (sym >= 286) return PNG_INFLATE_BAD_LENGTH;
    // After the refill at least 41 bits remain: enough for 5 extra length bits, a
    // distance code and its 13 extra bits.
    const int li = sym - 257;
    size_t length = LENGTH_BASE[li] + (r.bits & ((1u << LENGTH_EXTRA[li]) - 1));
    drop(r, LENGTH_EXTRA[li]);
    if (past_input(r)) return PNG_INFLATE_EXTRA_PAST_INPUT;
    const int dsym = decode_symbol(r, dist, &examined);
    if (dsym < 0) return bad_code(r, examined, PNG_INFLATE_NO_END_CODE);
    if (past_input(r)) return PNG_INFLATE_NO_END_CODE;
    if (dsym >= 30) return PNG_INFLATE_BAD_DISTANCE;
    const size_t distance = DIST_BASE[dsym] + (r.bits & ((1u << DIST_EXTRA[dsym]) - 1));
    drop(r, DIST_EXTRA[dsym]);
    if (past_input(r)) return PNG_INFLATE_EXTRA_PAST_INPUT;
    if (distance > z->size) return PNG_INFLATE_DISTANCE_TOO_FAR;
    if (int err = reserve(z, length)) return err;
    unsigned char *to = z->out + z->size;
    const unsigned char *from = to - distance;
    z->size += length;
    if (distance >= length) {
      memcpy(to, from, length);
    } else if (distance == 1) {
      memset(to, *from, length);
    } else {
      // Overlapping: the copy reads bytes it has just written.
      for (size_t i = 0; i < length; i++) to[i] = from[i];
    }
  }
}

int build_fixed(Inflate *z) {
  if (z->fixed_built) return PNG_OK;
  unsigned char lengths[288];
  for (int i = 0; i < 288; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  if (int err = build_huffman(&z->fixed_litlen, z->fixed_litlen_entries, LITLEN_TABLE,
                              LITLEN_ROOT, lengths, 288))
    return err;
  // All 32 five-bit distance codes exist in the fixed code; 30 and 31 are refused
  // when they are read.
  memset(lengths, 5, 32);
  if (int err = build_huffman(&z->fixed_dist, z->fixed_dist_entries, DIST_TABLE, DIST_ROOT,
                              lengths, 32))
    return err;
  z->fixed_built = true;
  return PNG_OK;
}

int inflate_dynamic(Inflate *z, BitReader &r) {
  refill(r);
  if (real_bits(r) < 14) return PNG_INFLATE_HEADER_PAST_INPUT;
  const int hlit = 257 + static_cast<int>(r.bits & 0x1F);
  const int hdist = 1 + static_cast<int>((r.bits >> 5) & 0x1F);
  const int hclen = 4 + static_cast<int>((r.bits >> 10) & 0xF);
  drop(r, 14);
  unsigned char codelen_lengths[19] = {};
  for (int i = 0; i < hclen; i++) {
    refill(r);
    codelen_lengths[CODELEN_ORDER[i]] = static_cast<unsigned char>(r.bits & 7);
    drop(r, 3);
  }
  if (past_input(r)) return PNG_INFLATE_HEADER_PAST_INPUT;
  Huffman codelen;
  if (int err = build_huffman(&codelen, z->codelen_entries, CODELEN_TABLE, CODELEN_ROOT,
                              codelen_lengths, 19))
    return err;

  unsigned char lengths[288 + 32];
  const int total = hlit + hdist;
  unsigned examined = 0;
  for (int n = 0; n < total;) {
    refill(r);
    const int sym = decode_symbol(r, codelen, &examined);
    if (sym < 0) return bad_code(r, examined, PNG_INFLATE_HEADER_PAST_INPUT);
    if (past_input(r)) return PNG_INFLATE_HEADER_PAST_INPUT;
    if (sym < 16) {
      lengths[n++] = static_cast<unsigned char>(sym);
      continue;
    }
    int repeat = 0, over = 0;
    unsigned char value = 0;
    if (sym == 16) {
      // Nothing before it to repeat: a broken stream, refused with a code of its own.
      if (n == 0) return PNG_INFLATE_LEADING_REPEAT;
      repeat = 3 + static_cast<int>(r.bits & 3);
      drop(r, 2);
      value = lengths[n - 1];
      over = PNG_INFLATE_REPEAT_16_OVER;
    } else if (sym == 17) {
      repeat = 3 + static_cast<int>(r.bits & 7);
      drop(r, 3);
      over = PNG_INFLATE_REPEAT_17_OVER;
    } else if (sym == 18) {
      repeat = 11 + static_cast<int>(r.bits & 0x7F);
      drop(r, 7);
      over = PNG_INFLATE_REPEAT_18_OVER;
    } else {
      return PNG_INFLATE_BAD_LENGTH_SYMBOL;
    }
    if (past_input(r)) return PNG_INFLATE_REPEAT_PAST_INPUT;
    if (repeat > total - n) return over;
    memset(lengths + n, value, repeat);
    n += repeat;
  }
  if (lengths[256] == 0) return PNG_INFLATE_NO_END_OF_BLOCK;
  Huffman litlen, dist;
  if (int err = build_huffman(&litlen, z->litlen_entries, LITLEN_TABLE, LITLEN_ROOT, lengths,
                              hlit))
    return err;
  if (int err = build_huffman(&dist, z->dist_entries, DIST_TABLE, DIST_ROOT, lengths + hlit,
                              hdist))
    return err;
  return inflate_codes(z, r, litlen, dist);
}

// Inflates a raw deflate stream into z's output. Stops after the final block; what
// follows it (the Adler-32) is not read.
int inflate_stream(Inflate *z, const unsigned char *in, size_t size) {
  BitReader r = {in, in + size, 0, 0, 0};
  for (;;) {
    refill(r);
    if (real_bits(r) < 3) return PNG_INFLATE_BLOCK_PAST_INPUT;
    const bool last = r.bits & 1;
    const unsigned type = (r.bits >> 1) & 3;
    drop(r, 3);
    int err = PNG_OK;
    if (type == 0) {
      err = inflate_stored(z, r);
    } else if (type == 1) {
      err = build_fixed(z);
      if (!err) err = inflate_codes(z, r, z->fixed_litlen, z->fixed_dist);
    } else if (type == 2) {
      err = inflate_dynamic(z, r);
    } else {
      err = PNG_INFLATE_BLOCK_TYPE_3;
    }
    if (err) return err;
    if (last) return PNG_OK;
  }
}

// Checks the zlib framing and inflates what it wraps into at most `limit` bytes,
// *out on the counted heap (also on failure, possibly null).
int zlib_decompress(unsigned char **out, size_t *out_size, size_t limit,
                    const unsigned char *in, size_t size) {
  *out = nullptr;
  *out_size = 0;
  if (size < 2) return PNG_ZLIB_TOO_SHORT;
  const unsigned cmf = in[0], flg = in[1];
  if ((cmf * 256 + flg) % 31 != 0) return PNG_ZLIB_CHECK;
  if ((cmf & 0x0F) != 8 || (cmf & 0x80)) return PNG_ZLIB_METHOD;
  if (flg & 0x20) return PNG_ZLIB_DICTIONARY;
  Inflate *z = static_cast<Inflate *>(mem_try_alloc(sizeof(Inflate), ALLOC_RENDER));
  if (!z) return PNG_OUT_OF_MEMORY;
  z->fixed_built = false;
  z->out = nullptr;
  z->size = 0;
  z->capacity = 0;
  z->limit = limit;
  // Room for the usual case at once; deflate rarely packs more than 4:1 and a
  // larger image grows by doubling.
  int err = reserve(z, size * 4 < limit ? size * 4 : limit);
  if (!err) err = inflate_stream(z, in + 2, size - 2);
  *out = z->out;
  *out_size = z->size;
  mem_free(z, ALLOC_RENDER);
  return err;
}

// ---- the image ----

struct PngInfo {
  uint64_t width, height;
  int depth;
  int colour_type;
  int interlace;
  int channels;
  unsigned char palette[256 * 4];
  int palette_size;
  bool key_defined;
  unsigned key[3];  // grey in key[0], or R, G, B, at full sample precision
};

uint32_t read_be32(const unsigned char *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

bool depth_allowed(int colour_type, int depth) {
  switch (colour_type) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default:
      return depth == 8 || depth == 16;
  }
}

int channels_of(int colour_type) {
  switch (colour_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// Bytes of one scanline of `width` pixels, without its filter byte.
size_t row_bytes(const PngInfo &info, uint64_t width) {
  return static_cast<size_t>((width * info.channels * info.depth + 7) / 8);
}

// clang-format off
// Adam7: first column and row of each pass, and the steps between its pixels.
constexpr int ADAM7_X[7]  = {0, 4, 0, 2, 0, 1, 0};
constexpr int ADAM7_Y[7]  = {0, 0, 4, 0, 2, 0, 1};
constexpr int ADAM7_DX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int ADAM7_DY[7] = {8, 8, 8, 4, 4, 2, 2};
// clang-format on

uint64_t pass_size(uint64_t full, int start, int step) {
  return full > static_cast<uint64_t>(start) ? (full - start + step - 1) / step : 0;
}

// Scanline bytes (filter bytes included) of the whole image, or of each of the
// seven passes together.
size_t scanline_bytes(const PngInfo &info) {
  if (!info.interlace) return static_cast<size_t>(info.height) * (1 + row_bytes(info, info.width));
  size_t total = 0;
  for (int p = 0; p < 7; p++) {
    const uint64_t w = pass_size(info.width, ADAM7_X[p], ADAM7_DX[p]);
    const uint64_t h = pass_size(info.height, ADAM7_Y[p], ADAM7_DY[p]);
    if (w && h) total += static_cast<size_t>(h) * (1 + row_bytes(info, w));
  }
  return total;
}

inline unsigned char paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  return static_cast<unsigned char>(pb <= pc ? b : c);
}

// The Sub filter undone: each byte plus the byte one pixel to its left.
inline void add_left(unsigned char *row, size_t bytes, size_t bpp) {
  for (size_t i = bpp; i < bytes; i++) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
}

// Undoes the filters of `rows` scanlines in place, each a filter byte then `bytes`
// bytes; `bpp` is the bytes of a whole pixel (at least 1). The row above the first
// is zero.
int unfilter(unsigned char *data, size_t rows, size_t bytes, size_t bpp) {
  const size_t stride = bytes + 1;
  for (size_t y = 0; y < rows; y++) {
    unsigned char *row = data + y * stride + 1;
    const unsigned char *up = y ? row - stride : nullptr;
    const unsigned filter = row[-1];
    if (filter > 4) return PNG_BAD_FILTER_TYPE;
    switch (filter) {
      case 1:
        add_left(row, bytes, bpp);
        break;
      case 2:
        if (up)
          for (size_t i = 0; i < bytes; i++) row[i] = static_cast<unsigned char>(row[i] + up[i]);
        break;
      case 3:
        if (up) {
          for (size_t i = 0; i < bpp && i < bytes; i++)
            row[i] = static_cast<unsigned char>(row[i] + (up[i] >> 1));
          for (size_t i = bpp; i < bytes; i++)
            row[i] = static_cast<unsigned char>(row[i] + ((row[i - bpp] + up[i]) >> 1));
        } else {
          for (size_t i = bpp; i < bytes; i++)
            row[i] = static_cast<unsigned char>(row[i] + (row[i - bpp] >> 1));
        }
        break;
      case 4:
        if (up) {
          for (size_t i = 0; i < bpp && i < bytes; i++)
            row[i] = static_cast<unsigned char>(row[i] + up[i]);
          for (size_t i = bpp; i < bytes; i++)
            row[i] = static_cast<unsigned char>(
                row[i] + paeth(row[i - bpp], up[i], up[i - bpp]));
        } else {
          // With the row above zero the predictor is always the left byte.
          add_left(row, bytes, bpp);
        }
        break;
      default:
        break;
    }
  }
  return PNG_OK;
}

// The sample of `depth` bits (1, 2, 4, 8 or 16) at index i of a row.
inline unsigned sample_at(const unsigned char *row, uint64_t i, int depth) {
  if (depth == 8) return row[i];
  if (depth == 16) return (static_cast<unsigned>(row[2 * i]) << 8) | row[2 * i + 1];
  const uint64_t bit = i * depth;
  const unsigned shift = 8 - depth - static_cast<unsigned>(bit & 7);
  return (row[bit >> 3] >> shift) & ((1u << depth) - 1);
}

// Converts a row of n pixels to RGBA at out, out + step, ...
int convert_row(const PngInfo &info, const unsigned char *row, uint64_t n, unsigned char *out,
                size_t step) {
  const int depth = info.depth;
  // 16-bit samples keep their high byte.
  const int high = depth == 16 ? 1 : 0;
  switch (info.colour_type) {
    case 0: {
      const unsigned max = (1u << depth) - 1;
      for (uint64_t i = 0; i < n; i++, out += step) {
        const unsigned v = sample_at(row, i, depth);
        const unsigned char grey = static_cast<unsigned char>(
            depth == 16 ? v >> 8 : depth == 8 ? v : v * 255 / max);
        out[0] = out[1] = out[2] = grey;
        out[3] = info.key_defined && v == info.key[0] ? 0 : 255;
      }
      break;
    }
    case 2: {
      const size_t bytes = depth == 16 ? 6 : 3;
      for (uint64_t i = 0; i < n; i++, out += step) {
        const unsigned char *p = row + i * bytes;
        if (depth == 16) {
          out[0] = p[0];
          out[1] = p[2];
          out[2] = p[4];
        } else {
          out[0] = p[0];
          out[1] = p[1];
          out[2] = p[2];
        }
        bool keyed = false;
        if (info.key_defined) {
          keyed = true;
          for (int c = 0; c < 3; c++)
            if (sample_at(p, c, depth) != info.key[c]) keyed = false;
        }
        out[3] = keyed ? 0 : 255;
      }
      break;
    }
    case 3: {
      for (uint64_t i = 0; i < n; i++, out += step) {
        const unsigned index = sample_at(row, i, depth);
        if (static_cast<int>(index) >= info.palette_size)
          return depth == 8 ? PNG_PALETTE_INDEX_8 : PNG_PALETTE_INDEX_SMALL;
        memcpy(out, info.palette + index * 4, 4);
      }
      break;
    }
    case 4: {
      const size_t bytes = depth == 16 ? 4 : 2;
      for (uint64_t i = 0; i < n; i++, out += step) {
        const unsigned char *p = row + i * bytes;
        out[0] = out[1] = out[2] = p[0];
        out[3] = p[bytes / 2];
      }
      break;
    }
    default: {  // 6
      if (depth == 8 && step == 4) {
        memcpy(out, row, static_cast<size_t>(n) * 4);
        break;
      }
      const size_t bytes = depth == 16 ? 8 : 4;
      for (uint64_t i = 0; i < n; i++, out += step) {
        const unsigned char *p = row + i * bytes;
        for (int c = 0; c < 4; c++) out[c] = p[c << high];
      }
      break;
    }
  }
  return PNG_OK;
}

// Unfilters the scanlines and writes the RGBA image.
int convert_image(const PngInfo &info, unsigned char *data, unsigned char *rgba) {
  const size_t bpp = (static_cast<size_t>(info.channels) * info.depth + 7) / 8;
  const size_t stride_out = static_cast<size_t>(info.width) * 4;
  if (!info.interlace) {
    const size_t bytes = row_bytes(info, info.width);
    if (int err = unfilter(data, static_cast<size_t>(info.height), bytes, bpp)) return err;
    for (uint64_t y = 0; y < info.height; y++)
      if (int err = convert_row(info, data + y * (bytes + 1) + 1, info.width,
                                rgba + y * stride_out, 4))
        return err;
    return PNG_OK;
  }
  for (int p = 0; p < 7; p++) {
    const uint64_t w = pass_size(info.width, ADAM7_X[p], ADAM7_DX[p]);
    const uint64_t h = pass_size(info.height, ADAM7_Y[p], ADAM7_DY[p]);
    if (!w || !h) continue;  // an empty pass has no scanlines, not even filter bytes
    const size_t bytes = row_bytes(info, w);
    if (int err = unfilter(data, static_cast<size_t>(h), bytes, bpp)) return err;
    for (uint64_t y = 0; y < h; y++) {
      unsigned char *out = rgba + (ADAM7_Y[p] + y * ADAM7_DY[p]) * stride_out + ADAM7_X[p] * 4;
      if (int err = convert_row(info, data + y * (bytes + 1) + 1, w, out, ADAM7_DX[p] * 4))
        return err;
    }
    data += static_cast<size_t>(h) * (bytes + 1);
  }
  return PNG_OK;
}

// Reads the header fields and judges them.
int read_header(PngInfo *info, const unsigned char *bytes) {
  info->width = read_be32(bytes + 16);
  info->height = read_be32(bytes + 20);
  info->depth = bytes[24];
  info->colour_type = bytes[25];
  info->interlace = bytes[28];
  info->channels = channels_of(info->colour_type);
  if (bytes[26] != 0) return PNG_BAD_COMPRESSION_METHOD;
  if (bytes[27] != 0) return PNG_BAD_FILTER_METHOD;
  if (info->interlace > 1) return PNG_BAD_INTERLACE_METHOD;
  const int type = info->colour_type;
  if (type != 0 && type != 2 && type != 3 && type != 4 && type != 6) return PNG_BAD_COLOUR_TYPE;
  if (!depth_allowed(type, info->depth)) return PNG_BAD_BIT_DEPTH;
  if (info->width == 0 || info->height == 0) return PNG_EMPTY_IMAGE;
  // Both sides are below 2^32, so the product cannot overflow.
  if (info->width * info->height > PNG_MAX_PIXELS) return PNG_IMAGE_TOO_LARGE;
  return PNG_OK;
}

// The compressed stream: the data of the one IDAT chunk in place, or the data of
// several gathered into an owned buffer.
struct IdatData {
  const unsigned char *data;
  size_t size;
  unsigned char *owned;  // counted heap, or null
};

int append_idat(IdatData *idat, const unsigned char *data, size_t size, size_t file_size) {
  if (idat->size == 0 && !idat->owned) {
    idat->data = data;
    idat->size = size;
    return PNG_OK;
  }
  if (!idat->owned) {
    // The chunks' data together is less than the file: room for all of them at once.
    idat->owned = static_cast<unsigned char *>(mem_try_alloc(file_size, ALLOC_RENDER));
    if (!idat->owned) return PNG_OUT_OF_MEMORY;
    if (idat->size) memcpy(idat->owned, idat->data, idat->size);
    idat->data = idat->owned;
  }
  if (size) memcpy(idat->owned + idat->size, data, size);
  idat->size += size;
  return PNG_OK;
}

bool chunk_is(const unsigned char *type, const char *name) { return memcmp(type, name, 4) == 0; }

// Walks the chunks from the first after the IHDR to IEND, gathering the IDAT data,
// palette and transparency.
int read_chunks(PngInfo *info, IdatData *idat, const unsigned char *bytes, size_t size) {
  size_t at = 33;
  for (;;) {
    if (at + 8 >= size) return PNG_CHUNK_HEADER_PAST_INPUT;
    const uint32_t length = read_be32(bytes + at);
    if (length & 0x80000000u) return PNG_CHUNK_LENGTH;
    // The chunk's data must lie inside the input; its CRC, never read, may be cut off.
    if (length > size - at - 8) return PNG_CHUNK_PAST_INPUT;
    const unsigned char *type = bytes + at + 4;
    const unsigned char *data = bytes + at + 8;
    if (chunk_is(type, "IEND")) return PNG_OK;
    if (chunk_is(type, "IDAT")) {
      if (int err = append_idat(idat, data, length, size)) return err;
    } else if (chunk_is(type, "PLTE")) {
      const uint32_t entries = length / 3;
      if (entries > 256) return PNG_PALETTE_TOO_LARGE;
      for (uint32_t i = 0; i < entries; i++) {
        memcpy(info->palette + i * 4, data + i * 3, 3);
        info->palette[i * 4 + 3] = 255;
      }
      info->palette_size = static_cast<int>(entries);
    } else if (chunk_is(type, "tRNS")) {
      if (info->colour_type == 3) {
        if (length > static_cast<uint32_t>(info->palette_size)) return PNG_TRNS_PAST_PALETTE;
        for (uint32_t i = 0; i < length; i++) info->palette[i * 4 + 3] = data[i];
      } else if (info->colour_type == 0) {
        if (length != 2) return PNG_TRNS_GREY_SIZE;
        info->key[0] = (data[0] << 8) | data[1];
        info->key_defined = true;
      } else if (info->colour_type == 2) {
        if (length != 6) return PNG_TRNS_TRUECOLOUR_SIZE;
        for (int c = 0; c < 3; c++) info->key[c] = (data[2 * c] << 8) | data[2 * c + 1];
        info->key_defined = true;
      } else {
        return PNG_TRNS_WITH_ALPHA;
      }
    } else if (type[0] >= 'A' && type[0] <= 'Z') {
      // A critical chunk this decoder does not know cannot be skipped safely.
      return PNG_UNKNOWN_CRITICAL_CHUNK;
    }
    at += 12 + static_cast<size_t>(length);
  }
}

int decode(unsigned char **rgba, PngInfo *info, IdatData *idat, unsigned char **scanlines,
           const unsigned char *bytes, size_t size) {
  if (int err = read_chunks(info, idat, bytes, size)) return err;
  const size_t expected = scanline_bytes(*info);
  size_t got = 0;
  if (int err = zlib_decompress(scanlines, &got, expected, idat->data, idat->size)) return err;
  if (got < expected) return PNG_DATA_TOO_SHORT;
  *rgba = static_cast<unsigned char *>(
      mem_try_alloc(static_cast<size_t>(info->width * info->height * 4), ALLOC_RENDER));
  if (!*rgba) return PNG_OUT_OF_MEMORY;
  return convert_image(*info, *scanlines, *rgba);
}

}  // namespace

int decode_png(unsigned char **rgba, uint64_t *width, uint64_t *height,
               const unsigned char *bytes, size_t size) {
  *rgba = nullptr;
  *width = 0;
  *height = 0;
  if (!bytes || size == 0) return PNG_EMPTY_INPUT;
  if (size < 29) return PNG_TOO_SHORT;
  static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (memcmp(bytes, signature, 8) != 0) return PNG_BAD_SIGNATURE;
  if (!chunk_is(bytes + 12, "IHDR")) return PNG_NO_IHDR;
  PngInfo *info = static_cast<PngInfo *>(mem_try_alloc(sizeof(PngInfo), ALLOC_RENDER));
  if (!info) return PNG_OUT_OF_MEMORY;
  memset(info, 0, sizeof(PngInfo));
  int err = read_header(info, bytes);
  *width = info->width;
  *height = info->height;
  IdatData idat = {nullptr, 0, nullptr};
  unsigned char *scanlines = nullptr;
  if (!err) err = decode(rgba, info, &idat, &scanlines, bytes, size);
  mem_free(scanlines, ALLOC_RENDER);
  mem_free(idat.owned, ALLOC_RENDER);
  mem_free(info, ALLOC_RENDER);
  if (err) {
    mem_free(*rgba, ALLOC_RENDER);
    *rgba = nullptr;
  }
  return err;
}
