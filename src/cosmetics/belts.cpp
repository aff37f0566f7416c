/*
 * Maps a qi count to a row of a fixed belt table, and keeps one money record for the whole
 * program. The belt lookups by qi share belt_row, whose scan from the top is right only while
 * thresholds fall from row to row. The MONEY handler hands its arguments to read_money_line, which
 * fills the same record that get_money_record gives out by pointer, so a holder of that pointer
 * sees later updates.
 */
#include "cosmetics/belts.h"

#include <cstdio>

#include "sim/colour.h"
#include "sim/number_lists.h"

const BeltRow belt_table[BELT_ROWS] = {
    {0, 7, 1000000, "Elite"},
    {1, 7, 100000, "One"},
    {2, 7, 50000, "God"},
    {3, 7, 20000, "Custom"},
    {4, 7, 15000, "Master"},
    {5, 7, 10000, "10th Dan Black"},
    {6, 7, 9000, "9th Dan Black"},
    {7, 7, 8000, "8th Dan Black"},
    {8, 7, 7000, "7th Dan Black"},
    {9, 7, 6000, "6th Dan Black"},
    {10, 7, 5000, "5th Dan Black"},
    {11, 7, 4000, "4th Dan Black"},
    {12, 7, 3000, "3rd Dan Black"},
    {13, 7, 2000, "2nd Dan Black"},
    {14, 7, 1000, "Black"},
    {15, 19, 500, "Brown"},
    {16, 4, 200, "Blue"},
    {17, 10, 100, "Green"},
    {18, 16, 50, "Orange"},
    {19, 9, 20, "Yellow"},
    {20, 8, 0, "White"},
};

namespace {

constexpr int NO_BELT_COLOUR = 8;
constexpr int MAX_STARS = 15;

MoneyRecord money;

// The first row whose threshold qi reaches, or -1.
int belt_row(int qi) {
  // The first hit wins: 1500 fails row 13 (2000) and stops at row 14 (1000), although it reaches
  // the lower rows too.
  for (int r = 0; r < BELT_ROWS; r++) {
    if (belt_table[r].threshold <= qi) return r;
  }
  return -1;
}

}  // namespace

const char *belt_name_for_qi(int qi) {
  const int r = belt_row(qi);
  return r < 0 ? "" : belt_table[r].name;
}

const char *belt_for_qi(int qi, float rgb_out[3]) {
  const int r = belt_row(qi);
  if (rgb_out) get_colour_rgb(r < 0 ? NO_BELT_COLOUR : belt_table[r].colour, rgb_out);
  return r < 0 ? "White" : belt_table[r].name;
}

int qi_to_next_belt(int qi) {
  const int r = belt_row(qi);
  // Row 0 has no higher row and -1 is no row; either would index before the table. A qi of 150 is
  // row 17, so 200 - 150 = 50 is returned.
  if (r <= 0) return 0;
  return belt_table[r - 1].threshold - qi;
}

int belt_qi_threshold(int index) {
  if (index < 0 || index >= BELT_ROWS) return 0;
  return belt_table[index].threshold;
}

const char *belt_stars(int step) {
  // One string of fifteen stars; a step of n is its last n characters.
  static const char stars[] = "***************";
  static_assert(sizeof stars - 1 == MAX_STARS);
  if (step <= 0) return "";
  if (step > MAX_STARS) return "MANY";
  // A step of 3 points 12 characters in, leaving three stars before the terminator.
  return stars + (MAX_STARS - step);
}

void read_money_line(const char *args, MoneyRecord *record) {
  if (!args || !record) return;
  // As "%i %i" reads them, saturated: a second number only after a first.
  if (const char *p = scan_int(args, &record->amount)) scan_int(p, &record->second);
  record->set = 1;
}

MoneyRecord *get_money_record() { return &money; }

void net_cmd_money(int, const char *args) { read_money_line(args, &money); }
