// Number lists and packed blocks. Every text here comes from a replay file or the
// game server, so the readers never trust a count: each loop is bounded by the
// caller's maximum, the list readers look at no more than LIST_TEXT_LIMIT characters,
// and a packed block is only converted once its count fits the destination.
#include "sim/number_lists.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool is_line_end(char c) { return c == '\0' || c == '\n' || c == '\r'; }

bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// The text cut to its first LIST_TEXT_LIMIT characters: what the line readers of the
// list parsers work on.
struct ListWindow {
  char text[LIST_TEXT_LIMIT + 1];
  explicit ListWindow(const char *source) {
    size_t len = strnlen(source, LIST_TEXT_LIMIT);
    memcpy(text, source, len);
    text[len] = '\0';
  }
};

// A list entry: base 10, saturated; a character that begins no number gives 0 and
// leaves *end at p.
int read_list_int(const char *p, const char **end) {
  int value = 0;
  const char *stop = read_saturated_int(p, 10, &value);
  *end = stop ? stop : p;
  return value;
}

double read_double(const char *p, const char **end) {
  char *stop = nullptr;
  double value = strtod(p, &stop);
  *end = stop;
  return value;
}

// Reads member after member into up to max groups of W doubles, checking for a line
// end before each member; the shared walk of the triple and quad readers.
template <int W>
const char *parse_double_groups(const char *text, int max, double (*out)[W]) {
  if (!text || !out || max <= 0) return text;
  long members = static_cast<long>(max) * W;
  const char *p = text;
  for (long k = 0; k < members && !is_line_end(*p); ++k) out[k / W][k % W] = read_double(p, &p);
  return p;
}

// Converts a block's values in place and spreads them over W doubles per body.
template <int W>
int unpack_fixed_block(uint32_t *block, int max_bodies, double (*out)[W]) {
  if (!block || !out || max_bodies < 0) return -1;
  int capacity = max_bodies > INT_MAX / W ? INT_MAX : max_bodies * W;
  int values = packed_block_values(block, capacity);
  if (values <= 0) return values;
  le32_to_host(block + 1, values);
  for (int k = 0; k < values; ++k) {
    out[k / W][k % W] = fixed6_to_double(static_cast<int32_t>(block[1 + k]));
  }
  return values;
}

}  // namespace

const char *read_saturated_int(const char *text, int base, int *out) {
  if (!text || !out) return nullptr;
  char *stop = nullptr;
  // strtol itself saturates at the long range; the int range is cut here, so a huge
  // number never wraps into a small or negative one.
  long value = strtol(text, &stop, base);
  if (stop == text) return nullptr;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  *out = static_cast<int>(value);
  return stop;
}

const char *read_finite_real(const char *text, RealRange range, double *out) {
  if (!text || !out) return nullptr;
  char *stop = nullptr;
  double value = strtod(text, &stop);
  if (stop == text) return nullptr;
  // nan and inf (also a value past the double range, which strtod gives as inf)
  // would reach the physics world as poison, so they are no number at all.
  if (!std::isfinite(value)) return nullptr;
  if (std::fabs(value) > static_cast<double>(FLT_MAX)) {
    if (range == REAL_WITHIN_FLOAT) return nullptr;
    value = value > 0 ? static_cast<double>(FLT_MAX) : -static_cast<double>(FLT_MAX);
  }
  *out = value;
  return stop;
}

int leading_int(const char *text) {
  int value = 0;
  read_saturated_int(text, 10, &value);
  return value;
}

double leading_real(const char *text, RealRange range) {
  double value = 0.0;
  read_finite_real(text, range, &value);
  return value;
}

const char *scan_int(const char *text, int *out) { return read_saturated_int(text, 0, out); }

int scan_ints(const char *text, std::initializer_list<int *> fields) {
  int count = 0;
  for (int *field : fields) {
    if (!text || !(text = scan_int(text, field))) break;
    count++;
  }
  return count;
}

const char *scan_float(const char *text, float *out) {
  double value = 0.0;
  const char *end = read_finite_real(text, REAL_WITHIN_FLOAT, &value);
  if (end && out) *out = static_cast<float>(value);
  return end;
}

int parse_int_list(const char *text, int max, int *out) {
  if (!text || !out || max <= 0) return 0;
  ListWindow window(text);
  const char *p = window.text;
  if (is_line_end(*p)) return 0;
  int count = 0;
  while (count < max) {
    out[count++] = read_list_int(p, &p);
    if (is_line_end(*p)) break;
  }
  return count;
}

int parse_int_pairs(const char *text, int max_pairs, int (*out)[2]) {
  if (!text || !out || max_pairs <= 0) return 0;
  ListWindow window(text);
  const char *p = window.text;
  int members = 0;
  while (members < 2 * max_pairs && !is_line_end(*p)) {
    out[members / 2][members % 2] = read_list_int(p, &p);
    ++members;
  }
  return members / 2;
}

const char *parse_double_list(const char *text, int max, double *out) {
  if (!text || !out) return text;
  const char *p = text;
  // An empty line carries no number; reading it would store a 0 that was never sent.
  if (is_line_end(*p)) return p;
  for (int i = 0; i < max; ++i) {
    out[i] = read_double(p, &p);
    if (is_line_end(*p)) break;
  }
  return p;
}

const char *parse_float_list(const char *text, int max, float *out) {
  if (!text || !out) return text;
  const char *p = text;
  for (int i = 0; i < max && !is_line_end(*p); ++i) {
    char *stop = nullptr;
    out[i] = strtof(p, &stop);
    p = stop;
  }
  return p;
}

const char *parse_double_triples(const char *text, int max, double (*out)[3]) {
  return parse_double_groups<3>(text, max, out);
}

const char *parse_double_quads(const char *text, int max, double (*out)[4]) {
  return parse_double_groups<4>(text, max, out);
}

const char *parse_doubles(const char *text, int n, double *out) {
  if (!text || !out) return text;
  const char *p = text;
  for (int i = 0; i < n; ++i) out[i] = read_double(p, &p);
  return p;
}

int parse_separated_ints(const char *text, char separator, int max, int *out) {
  if (!out || max <= 0) return 0;
  for (int i = 0; i < max; ++i) out[i] = 0;
  if (!text) return 0;
  const char *p = text;
  int count = 0;
  while (count < max && !is_line_end(*p)) {
    out[count++] = read_list_int(p, &p);
    // A line end is never stepped over, whatever the separator: the line stops there.
    if (*p == separator && !is_line_end(*p)) ++p;
  }
  return count;
}

int parse_int_rows(const char *text, int *out) {
  if (!text || !out) return 0;
  const char *p = text;
  int count = 0;
  while (count < INT_ROWS_MAX) {
    const char *next = scan_int(p, &out[count]);
    if (!next) break;
    p = next;
    ++count;
  }
  return count;
}

namespace {

// The word at text (after its leading blanks) copied into word, or false when there
// is none or it is longer than TOKEN_WORD_MAX. A longer word is refused, not cut: the
// first characters of a number are not that number.
bool take_token_word(const char *text, const char **after_blanks, const char **after_word,
                     char (&word)[TOKEN_WORD_MAX + 1]) {
  const char *p = text;
  while (*p == ' ') ++p;
  *after_blanks = p;
  size_t len = 0;
  while (p[len] != '\0' && !is_space(p[len])) {
    if (++len > static_cast<size_t>(TOKEN_WORD_MAX)) return false;
  }
  if (len == 0) return false;
  memcpy(word, p, len);
  word[len] = '\0';
  p += len;
  while (*p == ' ') ++p;
  *after_word = p;
  return true;
}

// One token read with the given number scanner; the int and float readers differ only in it.
template <typename T>
const char *read_token(const char *text, T *value_out, int *error_out,
                       const char *(*scan)(const char *, T *)) {
  int ignored_error = 0;
  if (!error_out) error_out = &ignored_error;
  *error_out = 1;
  if (!text) return text;
  char word[TOKEN_WORD_MAX + 1];
  const char *after_blanks = text;
  const char *after_word = text;
  if (!take_token_word(text, &after_blanks, &after_word, word)) return after_blanks;
  T value = 0;
  if (!scan(word, &value)) return after_blanks;
  if (value_out) *value_out = value;
  *error_out = 0;
  return after_word;
}

}  // namespace

const char *read_int_token(const char *text, int *value_out, int *error_out) {
  return read_token(text, value_out, error_out, scan_int);
}

const char *read_float_token(const char *text, float *value_out, int *error_out) {
  return read_token(text, value_out, error_out, scan_float);
}

int format_int_list(char *buffer, int size, const int *values, int n) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  if (!values) return 0;
  int len = 0;
  for (int i = 0; i < n; ++i) {
    char item[16];  // a blank, a sign and ten digits
    int item_len = snprintf(item, sizeof item, i == 0 ? "%i" : " %i", values[i]);
    if (item_len < 0 || len + item_len > size - 1) break;
    memcpy(buffer + len, item, static_cast<size_t>(item_len));
    len += item_len;
  }
  buffer[len] = '\0';
  return len;
}

int truncate_to_int(double x) {
  // Converting a value past the int range is undefined; the nearest int is taken.
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0) return INT_MAX;
  if (x <= -2147483649.0) return INT_MIN;
  return static_cast<int>(x);
}

int double_to_fixed6(double x) {
  // Beyond +-2147.483647 the fixed-point value does not fit 32 bits; the nearest
  // value that does is sent instead of whatever the conversion would wrap to.
  return truncate_to_int(x * FIXED6_SCALE);
}

double fixed6_to_double(int i) { return i / FIXED6_SCALE; }

void le32_to_host(uint32_t *words, int n) {
  if (!words) return;
  for (int i = 0; i < n; ++i) {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&words[i]);
    words[i] = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
}

int packed_block_values(const uint32_t *block, int capacity) {
  if (!block) return 0;
  int32_t count = static_cast<int32_t>(block[0]);
  if (count <= 1) return 0;
  if (count - 1 > capacity) return -1;
  return count - 1;
}

int unpack_fixed_triples(uint32_t *block, int max_bodies, double (*out)[3]) {
  return unpack_fixed_block<3>(block, max_bodies, out);
}

int unpack_fixed_quads(uint32_t *block, int max_bodies, double (*out)[4]) {
  return unpack_fixed_block<4>(block, max_bodies, out);
}

int packed_object_count(const uint32_t *block) {
  int values = packed_block_values(block, PACKED_MAX_OBJECTS * PACKED_OBJECT_WORDS);
  if (values < 0) return -1;
  return values / PACKED_OBJECT_WORDS;
}

void unpack_object_state(uint32_t *words, double position[3], double quaternion[4],
                         double angular_velocity[3], double linear_velocity[3]) {
  if (!words || !position || !quaternion || !angular_velocity || !linear_velocity) return;
  le32_to_host(words, PACKED_OBJECT_WORDS);
  auto value = [words](int k) { return fixed6_to_double(static_cast<int32_t>(words[k])); };
  for (int i = 0; i < 3; ++i) position[i] = value(i);
  for (int i = 0; i < 4; ++i) quaternion[i] = value(3 + i);
  for (int i = 0; i < 3; ++i) angular_velocity[i] = value(7 + i);
  for (int i = 0; i < 3; ++i) linear_velocity[i] = value(10 + i);
}

int is_power_of_two(int n) { return n >= 1 && (n & (n - 1)) == 0 ? 1 : 0; }

int next_power_of_two(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}
