// Readers and writers of the number lists in replay and game-server lines, and the
// decoding of the packed fixed-point blocks behind P_ lines. All of it works on text
// and blocks that come from outside: every reader is bounded by its own maximum, and
// a block whose count word promises more than the caller's destination is refused.
#pragma once

#include <cstdint>
#include <initializer_list>

constexpr int LIST_TEXT_LIMIT = 1024;   // characters parse_int_list and parse_int_pairs read
constexpr int TOKEN_WORD_MAX = 263;     // longest word the token readers accept
constexpr int INT_ROWS_MAX = 32;        // values parse_int_rows reads (four rows of eight)
constexpr int PACKED_OBJECT_WORDS = 13; // position 3, quaternion 4, angular 3, linear 3
constexpr int PACKED_MAX_OBJECTS = 128; // environment objects a P_ENV block may carry
constexpr double FIXED6_SCALE = 1000000.0;

// ---- text readers ----
// Every number read from outside text (rules, the settings file, mod statements,
// replay and server lines) goes through the two readers below, so the rules for
// huge, malformed and non-finite numbers are the same everywhere.

// What read_finite_real does with a finite value beyond the float range.
enum RealRange {
  REAL_WITHIN_FLOAT,  // no number: it would become inf in a float field
  REAL_SATURATED,     // cut to +-FLT_MAX
};

// strtol(text, base) saturated to the int range: the number's end, or null (out unchanged) for none.
const char *read_saturated_int(const char *text, int base, int *out);
// strtod(text), nan and inf as none, beyond float as range says: the number's end, or null (out unchanged).
const char *read_finite_real(const char *text, RealRange range, double *out);
// The leading base-10 integer of text as read_saturated_int reads it; 0 for none or a null text.
int leading_int(const char *text);
// The leading real of text as read_finite_real reads it; 0 for none or a null text.
double leading_real(const char *text, RealRange range);

// One scanf-style conversion at text: white space skipped, then a "%i" integer (sign,
// 0x hexadecimal, leading 0 octal; saturated to the int range) or a "%f" float that
// is finite as a float. Returns the position after the number, or null when none
// starts there (out unchanged).
const char *scan_int(const char *text, int *out);
const char *scan_float(const char *text, float *out);
// "%i %i ..." into fields in order, each number as scan_int reads it. Reading stops
// at the first text that begins no number, leaving that field and the later ones as
// they were. Returns how many were read (0 for a null text).
int scan_ints(const char *text, std::initializer_list<int *> fields);

// The list readers read numbers as strtol (base 10) or strtod do; a character that
// begins no number stores 0 without advancing, so junk fills entries up to the
// maximum. Integers beyond the int range saturate.

// Up to max integers from the first LIST_TEXT_LIMIT characters; stops when a line end
// (NUL, LF, CR) follows a number. Returns the count stored (0 for a text starting
// with a line end); a trailing blank fills the rest up to max with zeros.
int parse_int_list(const char *text, int max, int *out);
// Integers alternately into the two members of each pair, from the first
// LIST_TEXT_LIMIT characters, until a line end or max_pairs pairs. Returns the number
// of complete pairs; a lone last value still lands in the first member.
int parse_int_pairs(const char *text, int max_pairs, int (*out)[2]);
// Up to max doubles; stops when a line end follows a number. Returns the position
// after the last number read.
const char *parse_double_list(const char *text, int max, double *out);
// Up to max floats, checking for a line end before each. Returns the position reached.
const char *parse_float_list(const char *text, int max, float *out);
// Doubles member by member into up to max triples (or quads), checking for a line end
// before each member. Returns the position reached.
const char *parse_double_triples(const char *text, int max, double (*out)[3]);
const char *parse_double_quads(const char *text, int max, double (*out)[4]);
// Exactly n doubles without line-end checks (0 once the text runs out). Returns the
// position after them.
const char *parse_doubles(const char *text, int n, double *out);
// Clears out to max zeros, then reads integers with one separator character stepped
// over between them, until a line end or max values. Returns the count stored.
int parse_separated_ints(const char *text, char separator, int max, int *out);
// Up to INT_ROWS_MAX "%i" integers separated by any white space (rows of eight, tabs
// between rows). Stops at the first text that is no number. Returns the count read.
int parse_int_rows(const char *text, int *out);

// One blank-separated word as a scanf "%i" number (sign, 0x hexadecimal, leading 0
// octal). Only blanks are skipped. On success: *error_out 0, the value stored, and
// the text after the word and its trailing blanks returned. With no word, a word
// that begins no number or a word over TOKEN_WORD_MAX characters: *error_out 1, the
// value unchanged, the text after the leading blanks returned.
const char *read_int_token(const char *text, int *value_out, int *error_out);
// The same for one float ("%f"); a value that is not finite counts as no number.
const char *read_float_token(const char *text, float *value_out, int *error_out);

// ---- writers and converters ----

// The values as "%i" separated by single blanks, as many whole values as fit in
// size - 1 characters. Returns the text length; a size below 1 writes nothing.
int format_int_list(char *buffer, int size, const int *values, int n);
// x truncated toward zero; saturates beyond the int range, NaN gives 0.
int truncate_to_int(double x);
// x times 1e6, truncated toward zero; saturates beyond the int range, NaN gives 0.
int double_to_fixed6(double x);
double fixed6_to_double(int i);
// Rebuilds n words in place from little-endian byte order; n of 0 or less does nothing.
void le32_to_host(uint32_t *words, int n);

// ---- packed blocks ----
// A block is a count word in host order (the line reader converts it first), then
// count - 1 little-endian words. The caller holds count words.

// The number of values a block carries: 0 for a count of 1 or less, -1 when there
// are more than capacity.
int packed_block_values(const uint32_t *block, int capacity);
// Converts the block's values in place and stores value k / 1e6 as the k-th double of
// out (three, or four, per body). Returns the values stored; -1, and nothing changed,
// when the block carries more than max_bodies bodies' worth.
int unpack_fixed_triples(uint32_t *block, int max_bodies, double (*out)[3]);
int unpack_fixed_quads(uint32_t *block, int max_bodies, double (*out)[4]);
// The whole objects of a P_ENV block (PACKED_OBJECT_WORDS values each); -1 when the
// block carries more than PACKED_MAX_OBJECTS objects' worth of values.
int packed_object_count(const uint32_t *block);
// Converts the PACKED_OBJECT_WORDS words of one object in place and stores them / 1e6.
void unpack_object_state(uint32_t *words, double position[3], double quaternion[4],
                         double angular_velocity[3], double linear_velocity[3]);

// 1 when n is at least 1 with exactly one bit set, else 0.
int is_power_of_two(int n);
// The smallest power of two not below n; 1 for n <= 1, at most 2^30.
int next_power_of_two(int n);
