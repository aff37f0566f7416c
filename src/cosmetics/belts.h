// Belts and money: the fixed table of 21 belts that a player's progress count (qi)
// maps to, the star text of a belt step, and the local player's money record that
// the server's MONEY line fills. The HUD, room lists and windows draw what these
// return. (The prefix a room member's flag bits put before its name is the bout
// lines', net/bout_lines.h.)
#pragma once

constexpr int BELT_ROWS = 21;

struct BeltRow {
  int index;
  int colour;     // colour_table row
  int threshold;  // lowest qi of the belt
  const char *name;
};

// Highest threshold first: the first row whose threshold a qi reaches is its belt.
extern const BeltRow belt_table[BELT_ROWS];

struct MoneyRecord {
  int amount;  // the player's game currency
  int second;  // sent by the server, read by nothing
  int set;     // 1 once a MONEY line arrived
};

// The belt name for a qi; "" when no row is reached (qi below 0).
const char *belt_name_for_qi(int qi);
// The belt name with its colour in rgb_out (may be null); "White" in colour 8
// when no row is reached.
const char *belt_for_qi(int qi, float rgb_out[3]);
// The qi still missing to the next higher belt; 0 at "Elite" or below every row.
int qi_to_next_belt(int qi);
// Threshold of row index 0..20; 0 for any other index.
int belt_qi_threshold(int index);
// "" for 0 (and below), "*" .. fifteen stars for 1..15, "MANY" above.
const char *belt_stars(int step);
// Reads "%i %i" into amount and second value (missing values keep theirs) and
// marks the record set.
void read_money_line(const char *args, MoneyRecord *money);
MoneyRecord *get_money_record();
// The game server's "MONEY 0;%i %i" line (its arguments after the ';') into the
// local player's money record, which the HUD shows.
void net_cmd_money(int id, const char *args);
