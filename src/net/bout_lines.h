// The member lines of a room's bout list: "BOUT position;" then fourteen
// blank-separated fields (client id, qi, rank, streak, a carried value, user flags,
// name, four carried values, country code, text, MC word), the closing line a
// member whose client id is -1. Read by the game server's BOUT handler and, later,
// the lobby's; the lists themselves are the simulation core's (sim/bout.h).
#pragma once

#include "sim/bout.h"

constexpr int COUNTRY_CODES = 296;

// The two-letter country codes, in the order of the flag pictures of the GUI's
// atlas: a member's country index is its code's row.
extern const char *const country_code_table[COUNTRY_CODES];

// The row of the two letters at code in country_code_table; -1 when the code is
// shorter than two letters or not listed.
int find_country_code(const char *code);

// Reads a member line into out, which it fills from scratch: fields missing at the
// end keep 0 (texts empty, country index -1), a field that does not read stops the
// reading as scanf would. The name keeps up to 255 characters, the country code 4
// (upper-cased), the text 32; the MC word keeps its bit 0. A code that is not
// listed is emptied when it is a placeholder (it begins with "0", or the line is
// the closing one, or no code came) and otherwise stays, with
// "%s country code not yet supported\n" on stderr. The flag prefix is left empty
// for the caller.
void parse_bout_line(const char *text, BoutMember *out);

// ---- user flags ----

constexpr int USER_FLAG_ROWS = 10;

struct UserFlagRow {
  int index;
  int bit;
  int value;  // carried, never read
  char prefix;
};

extern const UserFlagRow user_flag_table[USER_FLAG_ROWS];

// out = the prefix of the highest table row whose bit is set in flags, then a
// zero; a blank when none is. The game server's and the lobby's BOUT handlers put
// it before a member's name.
void user_flag_prefix(int flags, char out[2]);
