/*
 * Checks belt lookups, user flag prefixes and money line parsing through their public functions,
 * mostly by running tables of inputs and expected results. The belt and flag tests only compare
 * what the calls return or write into local buffers. The money tests parse into a local record
 * first, then send a line through the network command and read the result from the shared global
 * record.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "cosmetics/belts.h"
#include "net/bout_lines.h"
#include "sim/colour.h"

namespace {

// The two names differ only for a negative qi, where belt_name_for_qi gives an empty string and
// belt_for_qi still shows "White".
struct BeltCase {
  int qi;
  const char *name;       // belt_name_for_qi
  const char *shown;      // belt_for_qi
  // Zero both below the first belt and from the last one up; otherwise the distance to the next
  // belt, so 150 gives 50 because the next starts at 200.
  int to_next;            // qi_to_next_belt
};

TEST(Belts, LookupsAtEveryEdge) {
  const BeltCase cases[] = {
      {-1, "", "White", 0},          {-5, "", "White", 0},
      {0, "White", "White", 20},     {19, "White", "White", 1},
      {20, "Yellow", "Yellow", 30},  {150, "Green", "Green", 50},
      {999, "Brown", "Brown", 1},    {1000, "Black", "Black", 1000},
      {19999, "Master", "Master", 1}, {20000, "Custom", "Custom", 30000},
      {999999, "One", "One", 1},     {1000000, "Elite", "Elite", 0},
      {2000000000, "Elite", "Elite", 0},
  };
  for (const BeltCase &c : cases) {
    SCOPED_TRACE(c.qi);
    EXPECT_STREQ(belt_name_for_qi(c.qi), c.name);
    // A null colour pointer is allowed when only the name is wanted.
    EXPECT_STREQ(belt_for_qi(c.qi, nullptr), c.shown);
    EXPECT_EQ(qi_to_next_belt(c.qi), c.to_next);
  }
}

TEST(Belts, ColourComesFromTheRowOrGreyBelowEveryRow) {
  float got[3];
  float want[3];
  belt_for_qi(150, got);  // Green, colour row 10
  get_colour_rgb(10, want);
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(got[i], want[i]);
  belt_for_qi(-1, got);  // no row: "White" in row 8
  get_colour_rgb(8, want);
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(got[i], want[i]);
}

TEST(Belts, ThresholdAndStars) {
  EXPECT_EQ(belt_qi_threshold(3), 20000);
  EXPECT_EQ(belt_qi_threshold(20), 0);
  EXPECT_EQ(belt_qi_threshold(21), 0);
  EXPECT_EQ(belt_qi_threshold(-1), 0);
  EXPECT_STREQ(belt_stars(0), "");
  EXPECT_STREQ(belt_stars(-3), "");
  EXPECT_STREQ(belt_stars(1), "*");
  EXPECT_STREQ(belt_stars(2), "**");
  // Fifteen is the longest run of stars; from 16 the text changes to a word.
  EXPECT_EQ(strlen(belt_stars(15)), 15u);
  EXPECT_STREQ(belt_stars(16), "MANY");
}

// 3 has bits 0 and 1 set and gives the '*' of bit 1. 129 gives a space, because bit 7 has no
// prefix yet still outranks bit 0.
TEST(UserFlags, HighestSetBitDecides) {
  const struct {
    int flags;
    char prefix;
  } cases[] = {{0, ' '}, {1, '+'}, {3, '*'}, {4, '#'}, {8, '~'}, {16, '@'},
               {32, '%'}, {64, '$'}, {129, ' '}, {0x7f, '$'}, {256, ' '}};
  for (const auto &c : cases) {
    // Filled with junk so that the terminator must come from the call.
    char out[2] = {'x', 'x'};
    user_flag_prefix(c.flags, out);
    EXPECT_EQ(out[0], c.prefix) << c.flags;
    EXPECT_EQ(out[1], '\0');
  }
}

TEST(Money, LineSetsWhatItCarries) {
  MoneyRecord m = {5, 7, 0};
  read_money_line("120", &m);
  EXPECT_EQ(m.amount, 120);
  // The line had one number, so second keeps its starting 7.
  EXPECT_EQ(m.second, 7);
  EXPECT_EQ(m.set, 1);
  read_money_line("3 4", &m);
  EXPECT_EQ(m.amount, 3);
  EXPECT_EQ(m.second, 4);
}

// The server's numbers as "%i" reads them, saturated rather than wrapped; what is
// not there keeps its value.
TEST(Money, HostileNumbersSaturate) {
  struct Case {
    const char *line;
    int amount, second;
  };
  // clang-format off
  const Case cases[] = {
    {"4294967396 -4294967295",     INT_MAX, INT_MIN},  // not 100 and 1
    {"99999999999999999999999 0x10", INT_MAX, 16},
    {"+8 -010",                     8,       -8},
    {"- 3",                         5,       7},       // a sign alone: nothing read
    {"",                            5,       7},
    {"12 x",                        12,      7},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    MoneyRecord m = {5, 7, 0};
    read_money_line(c.line, &m);
    EXPECT_EQ(m.amount, c.amount);
    EXPECT_EQ(m.second, c.second);
    // Set even when the line held no number.
    EXPECT_EQ(m.set, 1);
  }
}

TEST(Money, ServerLineFillsTheGlobalRecord) {
  // This record outlives the test, so it is cleared before and after use.
  MoneyRecord *global = get_money_record();
  *global = MoneyRecord{};
  net_cmd_money(0, "250 9");
  EXPECT_EQ(global->amount, 250);
  EXPECT_EQ(global->second, 9);
  EXPECT_EQ(global->set, 1);
  *global = MoneyRecord{};
}

}  // namespace
