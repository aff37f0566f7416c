// Rule lines: a whole rule set as one NEWGAME or NEWRULES line, the explicit start
// placements as ENGAGE lines, and the customs summary of a fighter. The parsers take
// the payload after the line's semicolon; the writers produce whole lines.
#pragma once

#include "sim/rules.h"

constexpr int NEWGAME_FIELDS = 33;          // fields of a NEWGAME or NEWRULES payload
constexpr int NEWGAME_MATCHFRAMES_MAX = 4096;
constexpr int RULE_LINE_SIZE = 2048;        // the longest line: two 255-character words,
                                            // 31 ints and three "%f" floats, with room
constexpr int ENGAGE_VALUES = 6;            // position x y z, rotation x y z
constexpr int ENGAGE_LINES_SIZE = 512;      // both ENGAGE lines at their longest
constexpr int CUSTOMS_SUMMARY_SIZE = 2048;  // nine values and 63 pairs at their longest

// Payload positions a rule takes: gravity's three floats, one for every other rule.
constexpr int rule_newgame_width(const RuleSpec &rule) { return rule.form == RULE_FORM_GRAVITY ? 3 : 1; }

// Payload positions that carry a replay keep flag: 1 up to the last the rule list names.
constexpr int NEWGAME_KEEP_POSITIONS = [] {
  int last = 0;
  for (const RuleSpec &rule : rule_specs) {
    const int end = rule.keep > 0 ? rule.keep + rule_newgame_width(rule) - 1 : 0;
    last = end > last ? end : last;
  }
  return last;
}();
static_assert(NEWGAME_KEEP_POSITIONS == 31, "replays keep rules by their first 31 payload positions");

// For payload positions 1 to NEWGAME_KEEP_POSITIONS (index 0 up), the rule id whose
// replay keep flag that position sets; -1 for none. Derived from the rules' keep
// positions.
inline constexpr std::array<int, NEWGAME_KEEP_POSITIONS> newgame_field_rule_ids = [] {
  std::array<int, NEWGAME_KEEP_POSITIONS> ids{};
  for (int &id : ids) id = -1;
  for (const RuleSpec &rule : rule_specs) {
    for (int k = 0; rule.keep > 0 && k < rule_newgame_width(rule); ++k) ids[rule.keep - 1 + k] = rule.id;
  }
  return ids;
}();

// Fills rules from a NEWGAME payload over the preset of the game mode (LocalState
// game_type); stops at the first field that does not match. A gravity stronger than
// the world bound (MAX_GRAVITY) is cut to it. Returns the number of fields read, -1
// for an empty payload. Main thread only: it sets keep flags and the
// game state's first_turnframes.
int parse_newgame_line(const char *payload, RuleSet *rules);
// The same for NEWRULES: no cap on matchframes and no replay keep flags.
int parse_newrules_line(const char *payload, RuleSet *rules);
// parse_newgame_line for the server-list worker thread: the preset of game_mode and
// nothing written but rules. The keep flags protect this client's own game, not the
// rules a room advertises, so they are neither honoured nor set (nor read unlocked).
int parse_newgame_line_detached(const char *payload, RuleSet *rules, int game_mode);

// Reads "%f %f %f %i %i %i" into fighter 0 or 1's start position and rotation and
// marks the placement explicit. Returns the values read; -1, changing nothing, for
// any other fighter. A position value that is nan, inf or beyond the world bound
// (MAX_ENV_COORD) refuses the line (-1) and marks the placement ENGAGE_REFUSED for
// the game.
int parse_engage_line(const char *payload, int fighter, RuleSet *rules);

// The whole NEWGAME (NEWRULES) line with id before the semicolon, in a static buffer
// of RULE_LINE_SIZE bytes that the next call of the same function overwrites.
const char *format_newgame_line(int id, const RuleSet *rules);
const char *format_newrules_line(int id, const RuleSet *rules);
// When the placement is explicit, both fighters' ENGAGE lines into out; otherwise
// the empty text. Returns the length; -1 with the empty text when size is too small.
int format_engage_lines(const RuleSet *rules, char *out, int size);

// A fighter's customisation numbers in three parts (eight ITEM values and GENDER;
// part index and BODCOL pairs; the GRADCOL1 and GRADCOL2 pairs), in a static buffer
// of CUSTOMS_SUMMARY_SIZE bytes. The empty text for a fighter other than 0 and 1.
const char *format_customs_summary(int fighter);
