// 16-bit text: chat lines, console commands and names are kept as unsigned UTF-16
// units in host order, 0-terminated, without a byte-order mark and without surrogate
// handling (one unit per character). Text arrives as UTF-8 or in the locale's 8-bit
// character set and leaves in the locale's set; those conversions go through iconv.
// Main thread only: the tokeniser position and the converters are shared globals.
#pragma once

#include <cstdint>

// Most units any conversion produces; longer input is cut there.
constexpr int TEXT16_MAX_UNITS = 1024;
// Size of a conversion work buffer: the longest text, its terminator and slack.
constexpr int TEXT16_WORK_UNITS = 1028;
// Units of one text read by read_menu_text_line, terminator included.
constexpr int MENU_TEXT_LINE_UNITS = 512;
constexpr int MENU_TEXT_FILE_COUNT = 1;

// Number of units before the terminator; 0 for null.
int wstr_len(const uint16_t *text);
// 0 when both texts are equal (null counts as empty), else 1.
int wstr_differs(const uint16_t *a, const uint16_t *b);
// wstr_differs against an 8-bit locale text (at most 1024 characters are compared).
int wstr_differs_ascii(const uint16_t *a, const char *text8);
// First occurrence of needle in hay, or null (also for a null hay); an empty or null
// needle gives hay.
const uint16_t *wstr_find(const uint16_t *hay, const uint16_t *needle);
// wstr_find with an 8-bit locale needle.
const uint16_t *wstr_find_ascii(const uint16_t *hay, const char *needle8);
// Bounds of the first "http://" link, else the first "www." one: start gets its index
// (-1 when there is none, end then untouched), end the index of the last unit before
// the next blank, or the text length - 1 when no blank follows.
void find_link16(const uint16_t *text, int *start, int *end);
// Appends src to dst, terminator included; dst must have room for both.
void wstr_append(uint16_t *dst, const uint16_t *src);
// Appends an 8-bit locale text (at most 1024 units of it); dst must have room.
void wstr_append_ascii(uint16_t *dst, const char *src8);
// Cuts trailing tabs, line feeds, carriage returns and blanks in place and returns
// the text past its leading tabs and blanks; null gives null.
uint16_t *wstr_trim(uint16_t *text);
// Turns every run of blanks into one blank, in place; returns text.
uint16_t *wstr_collapse_blanks(uint16_t *text);
// 1 for an ASCII letter or digit, else 0.
int is_alnum16(uint16_t unit);

// strtok over 16-bit text: a null text goes on from the one saved position shared by
// wstr_tok and wstr_tok_ascii. Runs of delimiters are skipped; the delimiter after a
// token is overwritten by 0. Returns null when no token is left.
uint16_t *wstr_tok(uint16_t *text, const uint16_t *delimiters);
uint16_t *wstr_tok_ascii(uint16_t *text, const char *delimiters8);
// The same with the position kept by the caller in *saved.
uint16_t *wstr_tok_r(uint16_t *text, const uint16_t *delimiters, uint16_t **saved);

// Converts length bytes of locale-encoded text into dst, which must hold
// min(length, 1024) + 1 units. The result is cut at 1024 units and always
// terminated; it ends before a character that does not convert. A null or empty
// source gives the empty text.
void utf16_from_local(uint16_t *dst, const char *src8, int length);
// The same for length UCS-2 units in host order; returns the resulting length.
int utf16_from_ucs2(uint16_t *dst, const uint16_t *src, int length);
// Converts the units of src, at most count of them (and at most 1024), into the
// locale's character set. dst8 must hold count + 1 bytes: output is cut at count
// bytes (never inside a character) and terminated. The text ends before the first
// character the locale cannot represent. Nothing happens for null pointers or a
// count below 1.
void utf16_to_local(char *dst8, const uint16_t *src, int count);
// Decodes the first length bytes of UTF-8 into dst, one unit per sequence (4-byte
// sequences give their code point modulo 65536; a sequence cut by the end of the
// bytes reads the missing bytes as 0). dst must hold min(length, 1024) + 1 units:
// the result is cut at 1024 units and terminated. A null source leaves dst
// untouched; a length below 1 gives the empty text. Returns dst.
uint16_t *utf8_to_utf16(uint16_t *dst, const char *src8, int length);

// Reads line `line` (0 first) of the UTF-16 little-endian menu text file of the given
// index into dst (MENU_TEXT_LINE_UNITS units), without its byte-order mark and line
// feed. A line longer than MENU_TEXT_LINE_UNITS - 1 units goes on as the next line.
// A missing file, an unknown index or a line past the end gives the empty text.
void read_menu_text_line(int file_index, int line, uint16_t *dst);
