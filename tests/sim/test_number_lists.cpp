// Number lists in text lines, the token readers, the list writer and the packed
// fixed-point blocks behind P_ lines.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/number_lists.h"
#include "support/test_env.h"

namespace {

constexpr int SENTINEL = 0x5a5a5a5a;

std::vector<int> sentinel_ints(int n) { return std::vector<int>(n, SENTINEL); }

// A block as it arrives from the wire: the count in host order, the values as
// little-endian bytes whatever the host's order.
std::vector<uint32_t> wire_block(const std::vector<int32_t> &values) {
  std::vector<uint32_t> block(values.size() + 1);
  block[0] = static_cast<uint32_t>(values.size() + 1);
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t v = static_cast<uint32_t>(values[i]);
    unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    memcpy(&block[i + 1], bytes, 4);
  }
  return block;
}

std::vector<int32_t> counting_values(int n) {
  std::vector<int32_t> values(n);
  for (int i = 0; i < n; ++i) values[i] = (i + 1) * 1000000;
  return values;
}

}  // namespace

TEST(NumberLists, IntListTable) {
  struct Case {
    const char *text;
    int max;
    int count;
    std::vector<int> values;  // the first count entries
  };
  // clang-format off
  const Case cases[] = {
    {"1 2 3\n",       20, 3,  {1, 2, 3}},
    {"1 2 3",         20, 3,  {1, 2, 3}},
    {"1 2 3\r\n",     20, 3,  {1, 2, 3}},
    {"7 8 ",          5,  5,  {7, 8, 0, 0, 0}},        // a trailing blank fills to max
    {"1 2 3 4 5 6",   4,  4,  {1, 2, 3, 4}},
    {"\n1 2",         5,  0,  {}},
    {"",              5,  0,  {}},
    {"abc",           3,  3,  {0, 0, 0}},              // junk reads as zeros, bounded
    {"-4 +5 010\n",   5,  3,  {-4, 5, 10}},            // base 10: a leading 0 is decimal
    {"99999999999 -99999999999", 2, 2, {INT_MAX, INT_MIN}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> out = sentinel_ints(c.max + 1);
    EXPECT_EQ(c.count, parse_int_list(c.text, c.max, out.data()));
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(c.values[i], out[i]) << i;
    EXPECT_EQ(SENTINEL, out[c.max]) << "written past max";
  }
  int out[1] = {SENTINEL};
  EXPECT_EQ(0, parse_int_list("5", 0, out));
  EXPECT_EQ(SENTINEL, out[0]);
}

// The readers see only the first 1024 characters: a number that straddles the limit
// is cut where the limit falls.
TEST(NumberLists, IntListReadsTheFirst1024Characters) {
  struct Case {
    int blanks;
    int value;
  };
  // Blanks then "123456789": 1023, 1024 (exactly), 1025 and 1030 characters.
  const Case cases[] = {{1014, 123456789}, {1015, 123456789}, {1016, 12345678}, {1021, 123}};
  for (const Case &c : cases) {
    std::string text(static_cast<size_t>(c.blanks), ' ');
    text += "123456789";
    SCOPED_TRACE(text.size());
    int out[2] = {SENTINEL, SENTINEL};
    EXPECT_EQ(1, parse_int_list(text.c_str(), 2, out));
    EXPECT_EQ(c.value, out[0]);
    int pairs[1][2] = {{SENTINEL, SENTINEL}};
    EXPECT_EQ(0, parse_int_pairs(text.c_str(), 1, pairs));
    EXPECT_EQ(c.value, pairs[0][0]);
  }
}

TEST(NumberLists, IntPairs) {
  int pairs[4][2];
  for (auto &p : pairs) p[0] = p[1] = SENTINEL;
  EXPECT_EQ(1, parse_int_pairs("1 2 3", 3, pairs));
  EXPECT_EQ(1, pairs[0][0]);
  EXPECT_EQ(2, pairs[0][1]);
  EXPECT_EQ(3, pairs[1][0]);  // the lone value still lands
  EXPECT_EQ(SENTINEL, pairs[1][1]);

  for (auto &p : pairs) p[0] = p[1] = SENTINEL;
  EXPECT_EQ(2, parse_int_pairs("1 2 3 4 5 6\n", 2, pairs));
  EXPECT_EQ(4, pairs[1][1]);
  EXPECT_EQ(SENTINEL, pairs[2][0]);

  for (auto &p : pairs) p[0] = p[1] = SENTINEL;
  EXPECT_EQ(3, parse_int_pairs("x", 3, pairs));  // junk: zeros up to max_pairs
  EXPECT_EQ(0, pairs[2][1]);
  EXPECT_EQ(SENTINEL, pairs[3][0]);
  EXPECT_EQ(0, parse_int_pairs("\r1 2", 3, pairs));
}

TEST(NumberLists, DoubleAndFloatReaders) {
  double d[4] = {-1, -1, -1, -1};
  const char *text = "1.5 -2e1\n9";
  EXPECT_EQ(text + 8, parse_double_list(text, 4, d));  // stops at the line end
  EXPECT_EQ(1.5, d[0]);
  EXPECT_EQ(-20.0, d[1]);
  EXPECT_EQ(-1, d[2]);
  EXPECT_EQ(text + 3, parse_double_list(text, 1, d));
  d[0] = -1;
  EXPECT_EQ(text + 8, parse_double_list(text + 8, 4, d));  // an empty line stores nothing
  EXPECT_EQ(-1, d[0]);

  float f[4] = {-1, -1, -1, -1};
  text = "0.25 ";
  EXPECT_EQ(text + 4, parse_float_list(text, 3, f));  // trailing blank: zeros to max
  EXPECT_EQ(0.25f, f[0]);
  EXPECT_EQ(0.0f, f[2]);
  EXPECT_EQ(-1.0f, f[3]);

  double triples[3][3] = {};
  text = "1 2 3 4 5 6 7";
  const char *end = parse_double_triples(text, 2, triples);
  EXPECT_STREQ(" 7", end);
  EXPECT_EQ(6.0, triples[1][2]);
  EXPECT_EQ(0.0, triples[2][0]);
  end = parse_double_triples("8 9\n1", 3, triples);  // a line end between members
  EXPECT_STREQ("\n1", end);
  EXPECT_EQ(9.0, triples[0][1]);
  EXPECT_EQ(3.0, triples[0][2]);

  double quads[2][4] = {};
  end = parse_double_quads("1 0 0 0 0.5 0.5 0.5 0.5 9", 2, quads);
  EXPECT_STREQ(" 9", end);
  EXPECT_EQ(0.5, quads[1][3]);

  double n[3] = {-1, -1, -1};
  end = parse_doubles("4\n5", 3, n);  // no end checks: runs past the line end, then 0
  EXPECT_EQ(4.0, n[0]);
  EXPECT_EQ(5.0, n[1]);
  EXPECT_EQ(0.0, n[2]);
  EXPECT_STREQ("", end);
}

TEST(NumberLists, SeparatedIntsClearTheirOutputFirst) {
  int out[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(3, parse_separated_ints("3,4,5\n7", ',', 4, out));
  EXPECT_EQ(3, out[0]);
  EXPECT_EQ(5, out[2]);
  EXPECT_EQ(0, out[3]);  // cleared
  EXPECT_EQ(9, out[4]);  // beyond max
  EXPECT_EQ(2, parse_separated_ints("1,2,3,4", ',', 2, out));
  EXPECT_EQ(0, parse_separated_ints("", ',', 4, out));
  EXPECT_EQ(0, out[0]);
}

TEST(NumberLists, IntRowsReadAtMost32) {
  for (int n : {31, 32, 33}) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::to_string(i + 1) + (i % 8 == 7 ? "\t\t\t" : " ");
    std::vector<int> out = sentinel_ints(INT_ROWS_MAX + 1);
    EXPECT_EQ(n < INT_ROWS_MAX ? n : INT_ROWS_MAX, parse_int_rows(text.c_str(), out.data())) << n;
    EXPECT_EQ(n < INT_ROWS_MAX ? SENTINEL : INT_ROWS_MAX, out[INT_ROWS_MAX - 1]) << n;
    EXPECT_EQ(SENTINEL, out[INT_ROWS_MAX]);
  }
  int out[INT_ROWS_MAX];
  EXPECT_EQ(2, parse_int_rows("1 0x10 x 4", out));
  EXPECT_EQ(16, out[1]);
}

// Numbers into separate fields as "%i %i ..." reads them, saturated rather than
// wrapped, stopping at the first text that begins no number.
TEST(NumberLists, ScanIntsIntoFields) {
  struct Case {
    const char *text;
    int read;
    int a, b, c;
  };
  // clang-format off
  const Case cases[] = {
    {"1 2 3",                    3, 1, 2, 3},
    {"  0x10\t-010 +7 8",        3, 16, -8, 7},        // "%i": hexadecimal, octal, signs
    {"4294967297 -4294967297 5", 3, INT_MAX, INT_MIN, 5},  // not 1 and -1
    {"99999999999999999999999",  1, INT_MAX, 9, 9},
    {"1-2+3",                    3, 1, -2, 3},
    {"1 x 3",                    1, 1, 9, 9},          // the rest stays as it was
    {"",                         0, 9, 9, 9},
    {"   ",                      0, 9, 9, 9},
    {"- 2",                      0, 9, 9, 9},          // a sign alone
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    int a = 9, b = 9, cc = 9;
    EXPECT_EQ(scan_ints(c.text, {&a, &b, &cc}), c.read);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(cc, c.c);
  }
  int a = 9;
  EXPECT_EQ(scan_ints(nullptr, {&a}), 0);
  EXPECT_EQ(a, 9);
}

TEST(NumberLists, IntTokenTable) {
  struct Case {
    const char *text;
    int error;
    int value;  // 99 = unchanged
    const char *rest;
  };
  // clang-format off
  const Case cases[] = {
    {" 0x10  abc", 0, 16,  "abc"},
    {"abc",        1, 99,  "abc"},
    {"-0x1f",      0, -31, ""},
    {"017",        0, 15,  ""},
    {"010 ",       0, 8,   ""},
    {"12abc def",  0, 12,  "def"},   // the word only has to start a number
    {"+",          1, 99,  "+"},
    {"",           1, 99,  ""},
    {"   ",        1, 99,  ""},
    {"\t5",        1, 99,  "\t5"},   // only blanks are skipped
    {"5\t6",       0, 5,   "\t6"},
    {"99999999999", 0, INT_MAX, ""},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    int value = 99;
    int error = -7;
    const char *rest = read_int_token(c.text, &value, &error);
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(c.value, value);
    EXPECT_STREQ(c.rest, rest);
  }
  // A chained second read on the rest of the first.
  int value = 0;
  int error = 0;
  const char *rest = read_int_token(" 0x10  abc", &value, &error);
  read_int_token(rest, &value, &error);
  EXPECT_EQ(1, error);
  EXPECT_EQ(16, value);
}

// Words of up to 263 characters are read; a longer one is refused, not cut.
TEST(NumberLists, TokenWordLengthLimit) {
  for (int len : {TOKEN_WORD_MAX - 1, TOKEN_WORD_MAX, TOKEN_WORD_MAX + 1}) {
    std::string word = std::string(static_cast<size_t>(len - 1), '0') + "7";  // octal 7
    std::string text = "  " + word + " 4";
    int value = 99;
    int error = -1;
    const char *rest = read_int_token(text.c_str(), &value, &error);
    float fvalue = 99.0f;
    int ferror = -1;
    read_float_token(text.c_str(), &fvalue, &ferror);
    if (len <= TOKEN_WORD_MAX) {
      EXPECT_EQ(0, error) << len;
      EXPECT_EQ(7, value) << len;
      EXPECT_STREQ("4", rest) << len;
      EXPECT_EQ(0, ferror) << len;
      EXPECT_EQ(7.0f, fvalue) << len;
    } else {
      EXPECT_EQ(1, error) << len;
      EXPECT_EQ(99, value) << len;
      EXPECT_EQ(text.c_str() + 2, rest) << len;
      EXPECT_EQ(1, ferror) << len;
    }
  }
}

TEST(NumberLists, FloatTokenRefusesWhatIsNotAFiniteFloat) {
  struct Case {
    const char *text;
    int error;
    float value;
  };
  const Case cases[] = {{" 1.5 x", 0, 1.5f}, {"-2e-1", 0, -0.2f}, {"nan", 1, 99.0f},
                        {"inf", 1, 99.0f},   {"1e39", 1, 99.0f},  {"x1", 1, 99.0f}};
  for (const Case &c : cases) {
    float value = 99.0f;
    int error = -1;
    read_float_token(c.text, &value, &error);
    EXPECT_EQ(c.error, error) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
  }
}

// The one integer reader behind every number of rules, settings, mod statements and
// lists: the end it returns (-1: none) tells what it took as the number.
TEST(NumberReaders, SaturatedIntEdgeCases) {
  struct Case {
    const char *text;
    int base;
    int end;  // characters taken, -1 for no number
    int value;
  };
  // clang-format off
  const Case cases[] = {
    {"42",                    10,  2, 42},
    {"  -7 tail",             10,  4, -7},           // leading white space, trailing text
    {"\n\t+5",                10,  4, 5},
    {"12abc",                 10,  2, 12},
    {"2147483647",            10, 10, INT_MAX},
    {"2147483648",            10, 10, INT_MAX},      // overflow saturates
    {"99999999999999999999999", 10, 23, INT_MAX},    // past the long range too
    {"-2147483649",           10, 11, INT_MIN},      // underflow saturates
    {"-99999999999999999999999", 10, 24, INT_MIN},
    {"0x1f",                  10,  1, 0},            // base 10 stops at the x
    {"0x1f",                   0,  4, 31},
    {"017",                    0,  3, 15},           // base 0: octal
    {"-0x10",                  0,  5, -16},
    {"",                      10, -1, 99},           // empty
    {"   ",                   10, -1, 99},
    {"-",                     10, -1, 99},           // a sign alone
    {"abc",                   10, -1, 99},           // leading text
    {"nan",                   10, -1, 99},
    {"inf",                   10, -1, 99},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" base " << c.base);
    int value = 99;
    const char *end = read_saturated_int(c.text, c.base, &value);
    EXPECT_EQ(end ? static_cast<int>(end - c.text) : -1, c.end);
    EXPECT_EQ(value, c.value);
  }
  int value = 99;
  EXPECT_EQ(read_saturated_int(nullptr, 10, &value), nullptr);
  EXPECT_EQ(value, 99);
  EXPECT_EQ(leading_int(nullptr), 0);
  EXPECT_EQ(leading_int("x1"), 0);
  EXPECT_EQ(leading_int(" 0x10"), 0);  // always base 10
  EXPECT_EQ(leading_int("-99999999999"), INT_MIN);
}

// The one real reader: what is not a finite number is none, and a value beyond the
// float range is none or cut to it as the caller asks.
TEST(NumberReaders, FiniteRealEdgeCases) {
  constexpr double MAX = static_cast<double>(FLT_MAX);
  struct Case {
    const char *text;
    int end;          // characters taken, -1 for none (both ranges unless within_end says)
    double within;    // value with REAL_WITHIN_FLOAT (99 when none)
    int within_end;   // end with REAL_WITHIN_FLOAT
    double saturated; // value with REAL_SATURATED
  };
  // clang-format off
  const Case cases[] = {
    {"1.5",        3, 1.5,   3, 1.5},
    {"  -2e-1 x",  7, -0.2,  7, -0.2},       // leading white space, trailing text
    {"3abc",       1, 3,     1, 3},
    {"0x1p4",      5, 16,    5, 16},         // hexadecimal, as strtod reads it
    {"1e-400",     6, 0,     6, 0},          // underflow reads as (nearly) nothing
    {"1e39",       4, 99,   -1, MAX},        // beyond float: none, or cut to it
    {"-1e300",     6, 99,   -1, -MAX},
    {"1e400",     -1, 99,   -1, 99},         // beyond double: inf, none either way
    {"nan",       -1, 99,   -1, 99},
    {"-nan",      -1, 99,   -1, 99},
    {"nan(1)",    -1, 99,   -1, 99},
    {"inf",       -1, 99,   -1, 99},
    {"-infinity", -1, 99,   -1, 99},
    {"",          -1, 99,   -1, 99},         // empty
    {" ",         -1, 99,   -1, 99},
    {"x1",        -1, 99,   -1, 99},         // leading text
    {".",         -1, 99,   -1, 99},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    double within = 99;
    const char *end = read_finite_real(c.text, REAL_WITHIN_FLOAT, &within);
    EXPECT_EQ(end ? static_cast<int>(end - c.text) : -1, c.within_end);
    EXPECT_EQ(within, c.within);
    double saturated = 99;
    end = read_finite_real(c.text, REAL_SATURATED, &saturated);
    EXPECT_EQ(end ? static_cast<int>(end - c.text) : -1, c.end);
    EXPECT_EQ(saturated, c.saturated);
  }
  double value = 99;
  EXPECT_EQ(read_finite_real(nullptr, REAL_SATURATED, &value), nullptr);
  EXPECT_EQ(value, 99);
  EXPECT_EQ(leading_real(nullptr, REAL_SATURATED), 0.0);
  EXPECT_EQ(leading_real("inf", REAL_SATURATED), 0.0);
  EXPECT_EQ(leading_real("1e39", REAL_WITHIN_FLOAT), 0.0);
  EXPECT_EQ(leading_real("1e39", REAL_SATURATED), MAX);
}

TEST(NumberLists, FormatIntListKeepsWholeValues) {
  const int values[] = {1, 22, 333};
  struct Case {
    int size;
    const char *text;
  };
  // "1 22 333" is 8 characters: size 9 holds it exactly, 8 is one below.
  const Case cases[] = {{9, "1 22 333"}, {8, "1 22"}, {7, "1 22"}, {2, "1"}, {1, ""}, {40, "1 22 333"}};
  for (const Case &c : cases) {
    char buffer[64];
    memset(buffer, 'x', sizeof buffer);
    int len = format_int_list(buffer, c.size, values, 3);
    EXPECT_STREQ(c.text, buffer) << c.size;
    EXPECT_EQ(static_cast<int>(strlen(c.text)), len) << c.size;
    EXPECT_EQ('x', buffer[c.size]) << "written past size " << c.size;
  }
  char buffer[32] = "old";
  EXPECT_EQ(0, format_int_list(buffer, sizeof buffer, values, 0));
  EXPECT_STREQ("", buffer);
  const int extremes[] = {INT_MIN, INT_MAX};
  EXPECT_EQ(22, format_int_list(buffer, sizeof buffer, extremes, 2));
  EXPECT_STREQ("-2147483648 2147483647", buffer);
}

TEST(NumberLists, FixedPointConversion) {
  struct Case {
    double x;
    int fixed;
  };
  // clang-format off
  const Case cases[] = {
    {-0.0000015, -1}, {2.5, 2500000}, {1.5, 1500000}, {-0.25, -250000}, {0.0, 0},
    {2147.4836475, INT_MAX},          // the largest value that fits
    {2147.483648, INT_MAX}, {1e9, INT_MAX}, {INFINITY, INT_MAX},
    {-2147.483648, INT_MIN}, {-2147.4836489, INT_MIN}, {-1e9, INT_MIN}, {-INFINITY, INT_MIN},
    {NAN, 0},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_EQ(c.fixed, double_to_fixed6(c.x)) << c.x;
  EXPECT_EQ(-0.5, fixed6_to_double(-500000));
  EXPECT_EQ(2147.483647, fixed6_to_double(INT_MAX));
}

TEST(NumberLists, LittleEndianWords) {
  uint32_t words[2];
  const unsigned char bytes[8] = {0x01, 0x02, 0x03, 0x04, 0xff, 0xff, 0xff, 0xfe};
  memcpy(words, bytes, sizeof words);
  le32_to_host(words, 0);
  EXPECT_EQ(0, memcmp(words, bytes, sizeof words));
  le32_to_host(words, 2);
  EXPECT_EQ(0x04030201u, words[0]);
  EXPECT_EQ(0xfeffffffu, words[1]);
}

TEST(NumberLists, BlockUnpacksItsValues) {
  std::vector<uint32_t> block = wire_block({1000000, -500000, 0});
  double out[2][3];
  for (auto &row : out) row[0] = row[1] = row[2] = 7.0;
  EXPECT_EQ(3, unpack_fixed_triples(block.data(), 2, out));
  EXPECT_EQ(1.0, out[0][0]);
  EXPECT_EQ(-0.5, out[0][1]);
  EXPECT_EQ(0.0, out[0][2]);
  EXPECT_EQ(7.0, out[1][0]);

  for (uint32_t count : {1u, 0u, 0xffffffffu}) {  // no values: nothing changes
    uint32_t empty[1] = {count};
    EXPECT_EQ(0, unpack_fixed_triples(empty, 2, out)) << count;
    EXPECT_EQ(7.0, out[1][0]);
  }
}

// A P_POS block carries 21 triples (count 64); P_QAT 21 quads (count 85). A count
// beyond the destination is refused before anything is converted.
TEST(NumberLists, BlockCountsAgainstTheDestination) {
  struct Case {
    int width;
    int values;
    int result;
  };
  const Case cases[] = {{3, 62, 62}, {3, 63, 63}, {3, 64, -1}, {4, 83, 83}, {4, 84, 84}, {4, 85, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.values);
    std::vector<uint32_t> block = wire_block(counting_values(c.values));
    std::vector<uint32_t> before = block;
    double triples[21][3] = {};
    double quads[21][4] = {};
    int result = c.width == 3 ? unpack_fixed_triples(block.data(), 21, triples)
                              : unpack_fixed_quads(block.data(), 21, quads);
    EXPECT_EQ(c.result, result);
    if (result < 0) {
      EXPECT_EQ(before, block);
      EXPECT_EQ(0.0, c.width == 3 ? triples[0][0] : quads[0][0]);
    } else {
      double last = c.width == 3 ? triples[(c.values - 1) / 3][(c.values - 1) % 3]
                                 : quads[(c.values - 1) / 4][(c.values - 1) % 4];
      EXPECT_EQ(static_cast<double>(c.values), last);
    }
  }
}

TEST(NumberLists, ObjectStates) {
  std::vector<int32_t> values = counting_values(PACKED_OBJECT_WORDS * 2 + 5);
  values[0] = -1500000;
  std::vector<uint32_t> block = wire_block(values);
  EXPECT_EQ(2, packed_object_count(block.data()));  // the partial third is no object

  double pos[3], quat[4], ang[3], lin[3];
  unpack_object_state(block.data() + 1, pos, quat, ang, lin);
  EXPECT_EQ(-1.5, pos[0]);
  EXPECT_EQ(3.0, pos[2]);
  EXPECT_EQ(4.0, quat[0]);
  EXPECT_EQ(7.0, quat[3]);
  EXPECT_EQ(8.0, ang[0]);
  EXPECT_EQ(13.0, lin[2]);
  unpack_object_state(block.data() + 1 + PACKED_OBJECT_WORDS, pos, quat, ang, lin);
  EXPECT_EQ(14.0, pos[0]);

  // 128 objects of 13 values fit; one value more is refused.
  const int full = PACKED_MAX_OBJECTS * PACKED_OBJECT_WORDS;
  for (int n : {full - 1, full, full + 1}) {
    uint32_t count[1] = {static_cast<uint32_t>(n + 1)};
    EXPECT_EQ(n > full ? -1 : n / PACKED_OBJECT_WORDS, packed_object_count(count)) << n;
  }
  uint32_t empty[1] = {1};
  EXPECT_EQ(0, packed_object_count(empty));
}

TEST(NumberLists, PowerOfTwo) {
  const int values[] = {0, 1, 6, 1024, -8, INT_MIN, 1 << 30};
  const int expected[] = {0, 1, 0, 1, 0, 0, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], is_power_of_two(values[i])) << values[i];
}
