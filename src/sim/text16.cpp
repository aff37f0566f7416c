#include "sim/text16.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstdio>
#include <cstring>

#include "sim/util.h"

namespace {

// clang-format off
const char *const menu_text_files[MENU_TEXT_FILE_COUNT] = {
  "data/intl/menu.txt",
};
// clang-format on

uint16_t *tok_position = nullptr;

// The converter is told the byte order of the units outright: glibc's plain "UTF-16"
// reader takes unmarked input in host order, not big-endian, and its writer adds a
// mark that would have to be stripped again.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char *HOST_UTF16 = "UTF-16LE";
uint16_t to_big_endian(uint16_t unit) { return __builtin_bswap16(unit); }
#else
constexpr const char *HOST_UTF16 = "UTF-16BE";
uint16_t to_big_endian(uint16_t unit) { return unit; }
#endif

const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

struct Converter {
  iconv_t cd = NO_CONVERTER;
  char codeset[64] = "";  // the locale's character set when cd was opened
};

Converter from_local_converter;
Converter from_ucs2_converter;
Converter to_local_converter;

// Opening a converter costs more than converting a whole chat line, so each direction
// keeps one open and reopens it only after a script has switched the locale's
// character set (the empty name means that set). NO_CONVERTER when it cannot open.
iconv_t get_converter(Converter &c, const char *to, const char *from) {
  const char *codeset = nl_langinfo(CODESET);
  if (c.cd != NO_CONVERTER && strcmp(c.codeset, codeset) == 0) {
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);  // forget any state of the last text
    return c.cd;
  }
  if (c.cd != NO_CONVERTER) iconv_close(c.cd);
  c.cd = iconv_open(to, from);
  n_strncpyz(c.codeset, codeset, sizeof c.codeset);
  return c.cd;
}

// Converts src_bytes bytes into at most max_units host-order units and terminates dst
// after them. A character that does not convert, or does not fit, ends the text.
int convert_to_units(Converter &c, const char *from, uint16_t *dst, const char *src,
                     size_t src_bytes, int max_units) {
  dst[0] = 0;
  iconv_t cd = get_converter(c, HOST_UTF16, from);
  if (cd == NO_CONVERTER) return 0;
  char *in = const_cast<char *>(src);
  char *out = reinterpret_cast<char *>(dst);
  size_t out_size = static_cast<size_t>(max_units) * sizeof(uint16_t);
  size_t out_left = out_size;
  iconv(cd, &in, &src_bytes, &out, &out_left);
  int units = static_cast<int>((out_size - out_left) / sizeof(uint16_t));
  dst[units] = 0;
  return units;
}

int min_int(int a, int b) { return a < b ? a : b; }

bool is_delimiter(uint16_t unit, const uint16_t *delimiters) {
  if (!delimiters) return false;
  for (const uint16_t *d = delimiters; *d; d++)
    if (*d == unit) return true;
  return false;
}

// Converts an 8-bit locale text that ends at its terminator into work.
void local_text_to_work(uint16_t work[TEXT16_WORK_UNITS], const char *text8) {
  utf16_from_local(work, text8, text8 ? static_cast<int>(strlen(text8)) : 0);
}

// 1 when none of the eight bytes is 0 or above 0x7F.
bool is_plain_ascii8(const unsigned char *bytes) {
  uint64_t eight;
  memcpy(&eight, bytes, 8);
  const uint64_t high_bits = 0x8080808080808080ull;
  bool has_zero = ((eight - 0x0101010101010101ull) & ~eight & high_bits) != 0;
  return !(eight & high_bits) && !has_zero;
}

bool read_le_unit(FILE *f, uint16_t *unit) {
  unsigned char b[2];
  if (fread(b, 1, 2, f) != 2) return false;  // an odd last byte is not a unit
  *unit = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

}  // namespace

int wstr_len(const uint16_t *text) {
  if (!text) return 0;
  int n = 0;
  while (text[n]) n++;
  return n;
}

int wstr_differs(const uint16_t *a, const uint16_t *b) {
  static const uint16_t empty[1] = {0};
  if (!a) a = empty;
  if (!b) b = empty;
  while (*a && *a == *b) {
    a++;
    b++;
  }
  return *a != *b;
}

int wstr_differs_ascii(const uint16_t *a, const char *text8) {
  uint16_t work[TEXT16_WORK_UNITS];
  local_text_to_work(work, text8);
  return wstr_differs(a, work);
}

const uint16_t *wstr_find(const uint16_t *hay, const uint16_t *needle) {
  if (!hay) return nullptr;
  if (!needle || !needle[0]) return hay;
  for (const uint16_t *h = hay; *h; h++) {
    int i = 0;
    while (needle[i] && h[i] == needle[i]) i++;
    if (!needle[i]) return h;
  }
  return nullptr;
}

const uint16_t *wstr_find_ascii(const uint16_t *hay, const char *needle8) {
  uint16_t work[TEXT16_WORK_UNITS];
  local_text_to_work(work, needle8);
  return wstr_find(hay, work);
}

void find_link16(const uint16_t *text, int *start, int *end) {
  if (!start) return;
  *start = -1;
  if (!text) return;
  const uint16_t *hit = wstr_find_ascii(text, "http://");
  if (!hit) hit = wstr_find_ascii(text, "www.");
  if (!hit) return;
  *start = static_cast<int>(hit - text);
  if (!end) return;
  const uint16_t *p = hit;
  while (*p && *p != ' ') p++;
  *end = *p ? static_cast<int>(p - text) - 1 : wstr_len(text) - 1;
}

void wstr_append(uint16_t *dst, const uint16_t *src) {
  if (!dst || !src) return;
  uint16_t *d = dst + wstr_len(dst);
  while ((*d++ = *src++)) {
  }
}

void wstr_append_ascii(uint16_t *dst, const char *src8) {
  if (!dst) return;
  uint16_t work[TEXT16_WORK_UNITS];
  local_text_to_work(work, src8);
  wstr_append(dst, work);
}

uint16_t *wstr_trim(uint16_t *text) {
  if (!text) return nullptr;
  int n = wstr_len(text);
  while (n > 0) {
    uint16_t u = text[n - 1];
    if (u != '\t' && u != '\n' && u != '\r' && u != ' ') break;
    text[--n] = 0;
  }
  while (*text == '\t' || *text == ' ') text++;
  return text;
}

uint16_t *wstr_collapse_blanks(uint16_t *text) {
  if (!text) return nullptr;
  int out = 0;
  for (int i = 0; text[i]; i++) {
    if (text[i] == ' ' && out > 0 && text[out - 1] == ' ') continue;
    text[out++] = text[i];
  }
  text[out] = 0;
  return text;
}

int is_alnum16(uint16_t unit) {
  return (unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'Z') ||
         (unit >= 'a' && unit <= 'z');
}

uint16_t *wstr_tok_r(uint16_t *text, const uint16_t *delimiters, uint16_t **saved) {
  if (!saved) return nullptr;
  uint16_t *p = text ? text : *saved;
  if (!p) return nullptr;
  while (*p && is_delimiter(*p, delimiters)) p++;
  if (!*p) {
    *saved = nullptr;
    return nullptr;
  }
  uint16_t *token = p;
  while (*p && !is_delimiter(*p, delimiters)) p++;
  if (*p) {
    *p = 0;
    *saved = p + 1;
  } else {
    *saved = p;
  }
  return token;
}

uint16_t *wstr_tok(uint16_t *text, const uint16_t *delimiters) {
  return wstr_tok_r(text, delimiters, &tok_position);
}

uint16_t *wstr_tok_ascii(uint16_t *text, const char *delimiters8) {
  uint16_t work[TEXT16_WORK_UNITS];
  local_text_to_work(work, delimiters8);
  return wstr_tok_r(text, work, &tok_position);
}

void utf16_from_local(uint16_t *dst, const char *src8, int length) {
  if (!dst) return;
  dst[0] = 0;
  if (!src8 || length < 1) return;
  // One byte of any locale character set gives at most one unit.
  convert_to_units(from_local_converter, "", dst, src8, static_cast<size_t>(length),
                   min_int(length, TEXT16_MAX_UNITS));
}

int utf16_from_ucs2(uint16_t *dst, const uint16_t *src, int length) {
  if (!dst) return 0;
  dst[0] = 0;
  if (!src || length < 1) return 0;
  int units = min_int(length, TEXT16_MAX_UNITS);
  convert_to_units(from_ucs2_converter, "UCS-2", dst, reinterpret_cast<const char *>(src),
                   static_cast<size_t>(units) * sizeof(uint16_t), units);
  return wstr_len(dst);
}

void utf16_to_local(char *dst8, const uint16_t *src, int count) {
  if (!dst8 || !src || count < 1) return;
  uint16_t work[TEXT16_WORK_UNITS];
  int limit = min_int(count, TEXT16_MAX_UNITS);
  int n = 0;
  // Four units a round; && reads none past the terminator.
  while (n + 4 <= limit && src[n] && src[n + 1] && src[n + 2] && src[n + 3]) n += 4;
  while (n < limit && src[n]) n++;
  for (int i = 0; i < n; i++) work[i] = to_big_endian(src[i]);
  work[n] = 0;
  dst8[0] = '\0';
  iconv_t cd = get_converter(to_local_converter, "", "UTF-16BE");
  if (cd == NO_CONVERTER) return;
  char *in = reinterpret_cast<char *>(work);
  size_t in_left = static_cast<size_t>(n) * sizeof(uint16_t);
  char *out = dst8;
  size_t out_left = static_cast<size_t>(count);
  // An unconvertible character (EILSEQ) or a full output (E2BIG) ends the text there.
  iconv(cd, &in, &in_left, &out, &out_left);
  *out = '\0';
}

uint16_t *utf8_to_utf16(uint16_t *dst, const char *src8, int length) {
  if (!dst || !src8) return dst;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(src8);
  int in = 0;
  int out = 0;
  while (in < length && out < TEXT16_MAX_UNITS) {
    unsigned lead = s[in];
    if (lead < 0x80) {
      if (lead == 0) break;  // a 0 unit ends the text anyway
      // Chat is mostly ASCII: find a run of plain bytes eight at a time, then widen it
      // in one counted loop.
      int run = 0;
      while (in + run + 8 <= length && out + run + 8 <= TEXT16_MAX_UNITS &&
             is_plain_ascii8(s + in + run))
        run += 8;
      if (run == 0) run = 1;
      for (int k = 0; k < run; k++) dst[out + k] = s[in + k];
      in += run;
      out += run;
      continue;
    }
    // A sequence cut by the end of the bytes reads the missing ones as 0; nothing
    // past length is read.
    unsigned b1 = in + 1 < length ? s[in + 1] : 0u;
    unsigned b2 = in + 2 < length ? s[in + 2] : 0u;
    unsigned b3 = in + 3 < length ? s[in + 3] : 0u;
    unsigned unit;
    if (lead < 0xC0) {
      unit = lead;  // a stray continuation byte
      in += 1;
    } else if (lead < 0xE0) {
      unit = ((lead & 0x1F) << 6) | (b1 & 0x3F);
      in += 2;
    } else if (lead < 0xF0) {
      unit = ((lead & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
      in += 3;
    } else {
      // Outside the 16-bit plane: the code point modulo 65536, no surrogate pair.
      unit = ((b1 & 0x0F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
      in += 4;
    }
    if (unit == 0) break;
    dst[out++] = static_cast<uint16_t>(unit);
  }
  dst[out] = 0;
  return dst;
}

void read_menu_text_line(int file_index, int line, uint16_t *dst) {
  if (!dst) return;
  // A missing file or line reads as empty text: the menu then shows nothing there
  // rather than stale or foreign units.
  dst[0] = 0;
  if (file_index < 0 || file_index >= MENU_TEXT_FILE_COUNT || line < 0) return;
  FILE *f = fopen(data_file_path(menu_text_files[file_index], 0), "rb");
  if (!f) return;
  // Lines are split at line-feed units, not bytes, so that every line keeps its units
  // aligned; a line too long for dst goes on as the next line.
  int current = 0;
  int len = 0;
  bool found = false;
  bool first = true;
  uint16_t unit;
  while (read_le_unit(f, &unit)) {
    if (first) {
      first = false;
      if (unit == 0xFEFF) continue;  // byte-order mark
    }
    if (current == line) dst[len] = unit;
    len++;
    if (unit == '\n' || len == MENU_TEXT_LINE_UNITS - 1) {
      if (current == line) {
        found = true;
        break;
      }
      current++;
      len = 0;
    }
  }
  fclose(f);
  if (current == line && len > 0) found = true;  // a last line without a line feed
  if (!found) {
    dst[0] = 0;
    return;
  }
  dst[len] = 0;
  if (dst[len - 1] == '\n') dst[len - 1] = 0;
}
