/*
 * Turns one text line of a room's member list into a BoutMember, and supplies the lookups for
 * country codes and name prefixes. Parsing moves a single cursor through the line field by field;
 * the first field that does not read ends it, and the later ones keep the zeros set at the start.
 * The country code is then upper-cased and looked up in the table, which decides whether it is
 * kept, emptied or reported. The prefix lookup is separate: the parser stores the flags, and
 * callers ask for the character themselves.
 */
#include "net/bout_lines.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "sim/number_lists.h"
#include "sim/util.h"

// clang-format off
const char *const country_code_table[COUNTRY_CODES] = {
  "AB", "AC", "AD", "AE", "AF", "AG", "AI", "AK", "AL", "AM", "AN", "AO", "AQ", "AR", "AS", "AT",
  "AU", "AW", "AX", "AY", "AZ", "BA", "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM",
  "BN", "BO", "BQ", "BR", "BS", "BT", "BU", "BV", "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG",
  "CH", "CI", "CK", "CL", "CM", "CN", "CO", "CP", "CR", "CS", "CU", "CV", "CW", "CX", "CY", "CZ",
  "DE", "DG", "DJ", "DK", "DM", "DO", "DY", "DZ", "EA", "EC", "EE", "EG", "EH", "EN", "ER", "ES",
  "ET", "EU", "EW", "FI", "FJ", "FK", "FL", "FM", "FO", "FR", "FX", "GA", "GB", "GC", "GD", "GE",
  "GF", "GG", "GH", "GI", "GL", "GM", "GN", "GP", "GQ", "GR", "GS", "GT", "GU", "GW", "GY", "HE",
  "HK", "HM", "HN", "HR", "HT", "HU", "IC", "ID", "IE", "IL", "IM", "IN", "IO", "IQ", "IR", "IS",
  "IT", "JA", "JE", "JM", "JO", "JP", "KA", "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW",
  "KY", "KZ", "LA", "LB", "LC", "LF", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC",
  "MD", "ME", "MF", "MG", "MH", "MK", "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU",
  "MV", "MW", "MX", "MY", "MZ", "NA", "NC", "NE", "NF", "NG", "NI", "NL", "NO", "NP", "NR", "NU",
  "NZ", "OM", "PA", "PE", "PF", "PG", "PH", "PI", "PK", "PL", "PM", "PN", "PR", "PS", "PT", "PW",
  "PY", "QA", "RA", "RB", "RC", "RE", "RH", "RI", "RL", "RM", "RN", "RO", "RP", "RS", "RU", "RW",
  "RZ", "SA", "SB", "SC", "SD", "SE", "SF", "SG", "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO",
  "SQ", "SR", "SS", "ST", "SU", "SV", "SX", "SY", "SZ", "TA", "TC", "TD", "TF", "TG", "TH", "TJ",
  "TK", "TL", "TM", "TN", "TO", "TP", "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UK", "UM", "US",
  "UY", "UZ", "VA", "VC", "VE", "VG", "VI", "VN", "VU", "WA", "WF", "WG", "WL", "WO", "WS", "WV",
  "YE", "YT", "YU", "YV", "ZA", "ZM", "ZR", "ZW",
};
// clang-format on

int find_country_code(const char *code) {
  // The tests run left to right, so a one-letter string is never read past its terminator. Only
  // two letters are compared, and in upper case: "AEX" gives row 3 like "AE", while "ae" gives -1.
  if (!code || code[0] == '\0' || code[1] == '\0') return -1;
  for (int i = 0; i < COUNTRY_CODES; i++) {
    if (code[0] == country_code_table[i][0] && code[1] == country_code_table[i][1]) return i;
  }
  return -1;
}

namespace {

// isspace is undefined for negative values, which a plain char above 127 can be.
bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// One "%Ns" conversion: blanks skipped, then at most width characters of a word
// into out (width + 1 bytes); the rest of a longer word is left for the next
// field. nullptr when no word is left.
const char *scan_word(const char *p, char *out, int width) {
  while (is_space(*p)) p++;
  if (*p == '\0') return nullptr;
  // With width 4, "ABCDE" yields "ABCD" and returns a pointer to "E", which the next field then
  // reads as its own word.
  int n = 0;
  while (n < width && p[n] != '\0' && !is_space(p[n])) n++;
  memcpy(out, p, static_cast<size_t>(n));
  out[n] = '\0';
  return p + n;
}

}  // namespace

void parse_bout_line(const char *text, BoutMember *out) {
  if (!out) return;
  memset(out, 0, sizeof *out);
  // Row 0 is a real country, so the zeros from memset cannot stand for "no country".
  out->country_index = -1;
  const char *p = text ? text : "";

  // "%i %i %i %i %i %i %s %i %i %i %i %4s %32s %i"
  int *const head[] = {&out->client_id, &out->qi, &out->rank, &out->streak, &out->value5, &out->user_flags};
  int *const tail[] = {&out->value8, &out->value9, &out->value10, &out->value11};
  int mc_word = 0;
  bool reading = true;
  for (int *field : head) {
    // A failed scan makes p null; reading turns false with it and keeps every later step from
    // using p.
    if (reading) reading = (p = scan_int(p, field)) != nullptr;
  }
  if (reading) reading = (p = scan_word(p, out->name, sizeof out->name - 1)) != nullptr;
  for (int *field : tail) {
    if (reading) reading = (p = scan_int(p, field)) != nullptr;
  }
  if (reading) reading = (p = scan_word(p, out->country_code, sizeof out->country_code - 1)) != nullptr;
  if (reading) reading = (p = scan_word(p, out->text, sizeof out->text - 1)) != nullptr;
  if (reading) scan_int(p, &mc_word);
  out->mc = mc_word & 1;

  // Must come before the lookup, as the table holds upper case only. Running over the whole array
  // is harmless: zero bytes stay zero.
  for (char &c : out->country_code) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  out->country_index = find_country_code(out->country_code);
  if (out->country_index >= 0) return;
  // A member without a country sends "0" (or nothing); the closing line has none.
  if (out->country_code[0] == '\0' || out->country_code[0] == '0' || out->client_id == -1) {
    out->country_code[0] = '\0';
    return;
  }
  // The code is text from the line, so it is escaped before it reaches the terminal, with room for
  // four characters per byte.
  char shown[4 * sizeof out->country_code + 1];
  fprintf(stderr, "%s country code not yet supported\n",
          escape_control_text(out->country_code, shown, sizeof shown));
}

// Row order is priority for user_flag_prefix, a later row winning over an earlier one. Rows 0 and
// 9 have no bit and never match.
const UserFlagRow user_flag_table[USER_FLAG_ROWS] = {
    {0, 0, 0, ' '},  {1, 1, 162, '+'}, {2, 2, 0, '*'},    {3, 4, 0, '#'},   {4, 8, 12, '~'},
    {5, 16, 0, '@'}, {6, 32, 158, '%'}, {7, 64, 187, '$'}, {8, 128, 205, ' '}, {9, 0, 0, ' '},
};

void user_flag_prefix(int flags, char out[2]) {
  out[0] = ' ';
  out[1] = '\0';
  // From the top down, so the first hit is the highest row: flags 6 (4 + 2) gives '#' from row 3,
  // not '*'. Flags 130 (128 + 2) gives row 8's blank, which hides the '*'.
  for (int i = USER_FLAG_ROWS - 1; i >= 0; i--) {
    if (user_flag_table[i].bit != 0 && (flags & user_flag_table[i].bit)) {
      out[0] = user_flag_table[i].prefix;
      return;
    }
  }
}
