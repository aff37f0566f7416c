// NEWGAME, NEWRULES and ENGAGE lines. One table gives the payload's fields in order;
// the writer and the parser both walk it, so the two cannot drift apart. Payloads
// come from the game server, from replay files and from the server list, so every
// field is read bounded and a field that does not fit its form ends the parse.
#include "sim/rule_lines.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/game_state.h"
#include "sim/number_lists.h"
#include "sim/records.h"
#include "sim/util.h"
#include "sim/world_bound.h"

namespace {

enum FieldForm { FIELD_NONE, FIELD_INT, FIELD_FLOAT, FIELD_TURNFRAMES, FIELD_MOD };

struct PayloadField {
  FieldForm form;
  size_t offset;  // into RuleSet; unused for the turnframes word
};

// The payload fields that belong to no named rule, all integers: position, member.
// clang-format off
constexpr struct { int position; size_t offset; } newgame_other_fields[] = {
  {  4, offsetof(RuleSet, opening_frames)     },
  {  5, offsetof(RuleSet, opening_turnframes) },
  { 11, offsetof(RuleSet, carried_field_11)   },
  { 16, offsetof(RuleSet, carried_field_16)   },
  { 17, offsetof(RuleSet, carried_field_17)   },
  { 18, offsetof(RuleSet, batch_frames)       },
  { 19, offsetof(RuleSet, numplayers)         },
  { 21, offsetof(RuleSet, teams)              },
  { 24, offsetof(RuleSet, carried_field_24)   },
};
// clang-format on

// How a rule's form travels in a payload.
constexpr FieldForm payload_form(RuleForm form) {
  switch (form) {
    case RULE_FORM_INT:
    case RULE_FORM_CLAMPED:
    case RULE_FORM_IN_RANGE: return FIELD_INT;
    case RULE_FORM_TURN_LIST: return FIELD_TURNFRAMES;
    case RULE_FORM_MOD_NAME: return FIELD_MOD;
    case RULE_FORM_GRAVITY: return FIELD_FLOAT;
    default: return FIELD_NONE;  // no payload field
  }
}

// The payload's fields in order, from the rules' NEWGAME positions and the others.
// A position filled twice or left empty makes the table invalid (form FIELD_NONE
// somewhere), which the assertion below refuses.
constexpr std::array<PayloadField, NEWGAME_FIELDS> make_payload_fields() {
  std::array<PayloadField, NEWGAME_FIELDS> fields{};
  int filled[NEWGAME_FIELDS] = {};
  auto put = [&](int position, FieldForm form, size_t offset) {
    if (position < 1 || position > NEWGAME_FIELDS) return;
    fields[position - 1] = {form, offset};
    ++filled[position - 1];
  };
  for (const RuleSpec &rule : rule_specs) {
    if (rule.newgame == 0) continue;
    for (int k = 0; k < rule_newgame_width(rule); ++k) {
      put(rule.newgame + k, payload_form(rule.form), rule.offset + static_cast<size_t>(k) * sizeof(float));
    }
  }
  for (const auto &other : newgame_other_fields) put(other.position, FIELD_INT, other.offset);
  for (int i = 0; i < NEWGAME_FIELDS; ++i) {
    if (filled[i] != 1) fields[i].form = FIELD_NONE;
  }
  return fields;
}

constexpr std::array<PayloadField, NEWGAME_FIELDS> payload_fields = make_payload_fields();
static_assert([] {
  for (const PayloadField &field : payload_fields) {
    if (field.form == FIELD_NONE) return false;
  }
  return true;
}(), "every payload position is one field of one rule or other value");

// Payloads of at most this many fields predate the gravity field; exactly one more
// predates dqflag. Both then keep the live values against later presets.
constexpr int FIELDS_BEFORE_GRAVITY = 25;
constexpr int FIELDS_BEFORE_DQFLAG = 26;

bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// A "%s" word at text: white space skipped, then everything up to the next white
// space. A word that does not fit a rule text (255 characters) ends the parse rather
// than being cut: a cut mod name names another file and a cut turn list other turns.
const char *scan_word(const char *text, char (&word)[RULE_TEXT_SIZE]) {
  const char *p = text;
  while (is_space(*p)) ++p;
  size_t len = 0;
  while (p[len] != '\0' && !is_space(p[len])) {
    if (++len >= static_cast<size_t>(RULE_TEXT_SIZE)) return nullptr;
  }
  if (len == 0) return nullptr;
  memcpy(word, p, len);
  word[len] = '\0';
  return p + len;
}

bool is_blank_payload(const char *payload) {
  const char *p = payload;
  while (is_space(*p)) ++p;
  return *p == '\0';
}

// Reads the payload's fields in table order into rules until one does not match its
// form. The turnframes word goes to turnframes_word (not yet parsed). Returns the
// number of fields read.
int read_payload_fields(const char *payload, RuleSet *rules, char (&turnframes_word)[RULE_TEXT_SIZE]) {
  const char *p = payload;
  int read = 0;
  for (const PayloadField &field : payload_fields) {
    const char *next = nullptr;
    switch (field.form) {
      case FIELD_INT: next = scan_int(p, rule_int_at(rules, field.offset)); break;
      case FIELD_FLOAT: next = scan_float(p, rule_float_at(rules, field.offset)); break;
      case FIELD_TURNFRAMES: next = scan_word(p, turnframes_word); break;
      case FIELD_MOD: {
        char word[RULE_TEXT_SIZE];
        next = scan_word(p, word);
        // Only text: the name becomes a path when the game loads the mod, which
        // checks it there (an unsafe name loads like a missing mod).
        if (next) n_strncpyz(rules->mod, word, RULE_TEXT_SIZE);
        break;
      }
      case FIELD_NONE: break;
    }
    if (!next) break;
    p = next;
    ++read;
  }
  return read;
}

enum LineKind { LINE_NEWGAME, LINE_NEWRULES };

// The parse shared by both lines and both threads. shared: the main thread's parse,
// which applies the keep flags, sets them and writes the game state's turn word;
// without it nothing but rules is touched.
int parse_rule_payload(const char *payload, RuleSet *rules, LineKind kind, int game_mode, bool shared) {
  if (!rules) return -1;
  if (shared) {
    apply_rule_preset(game_mode, rules);
  } else {
    apply_rule_preset_unkept(game_mode, rules);
  }

  char turnframes_word[RULE_TEXT_SIZE] = "";
  int read = -1;
  if (payload && !is_blank_payload(payload)) read = read_payload_fields(payload, rules, turnframes_word);

  if (kind == LINE_NEWGAME && rules->matchframes > NEWGAME_MATCHFRAMES_MAX) {
    rules->matchframes = NEWGAME_MATCHFRAMES_MAX;
  }
  // A pull past the world bound is cut to it, as the gravity rule's own text is.
  cut_vector_length(rules->gravity, MAX_GRAVITY);

  if (shared && kind == LINE_NEWGAME && get_local_state()->replay_mode != 0) {
    // A replay records which rules its game set, so that its own presets keep them.
    memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
    int positions = read < NEWGAME_KEEP_POSITIONS ? read : NEWGAME_KEEP_POSITIONS;
    for (int pos = 0; pos < positions; ++pos) {
      int id = newgame_field_rule_ids[pos];
      if (id >= 0) replay_rule_keep_flags[id] = 1;
    }
  }

  if (rules->numplayers > 2 || rules->numplayers == 0) rules->numplayers = 2;
  if (rules->carried_field_17 > 1 || rules->carried_field_17 == 0) rules->carried_field_17 = 1;
  if (rules->teams < 2 || rules->teams >= rules->numplayers) rules->teams = 0;

  if (shared) {
    if (read <= FIELDS_BEFORE_GRAVITY) {
      rule_keep_flags[RULE_GRAVITY] = 1;
      rule_keep_flags[RULE_DQFLAG] = 1;
    } else if (read == FIELDS_BEFORE_DQFLAG) {
      rule_keep_flags[RULE_DQFLAG] = 1;
    }
  }

  if (read >= 2) {
    if (shared) {
      parse_turnframes(turnframes_word, rules);
    } else {
      parse_turnframes_values(turnframes_word, rules);
    }
  }
  return read;
}

// The turn list as one word. Blanks inside the stored text (a list typed as
// "10, 20") would split the word and shift every later field of the line, and a
// line end would start a line of its own. Each comma-separated piece is therefore
// written as its first word after leading white space, which is all of it a turn
// length is read from; an empty list is written as 0, which reads the same.
void make_turnframes_word(const RuleSet *rules, char (&word)[RULE_TEXT_SIZE]) {
  size_t text_len = strnlen(rules->turnframes_text, RULE_TEXT_SIZE - 1);
  const char *p = rules->turnframes_text;
  const char *end = p + text_len;
  size_t len = 0;
  while (p < end) {
    while (p < end && is_space(*p)) ++p;
    while (p < end && *p != ',' && !is_space(*p)) word[len++] = *p++;
    while (p < end && *p != ',') ++p;
    if (p < end) word[len++] = *p++;  // the comma
  }
  word[len] = '\0';
  if (len == 0) n_strncpyz(word, "0", RULE_TEXT_SIZE);
}

// The mod as one word. A name that is empty or not a single word cannot be loaded,
// and the game fell back to the built-in world for it: that world is "classic".
void make_mod_word(const RuleSet *rules, char (&word)[RULE_TEXT_SIZE]) {
  size_t len = strnlen(rules->mod, RULE_TEXT_SIZE - 1);
  bool single = len > 0;
  for (size_t i = 0; i < len; ++i) single = single && !is_space(rules->mod[i]);
  if (!single) {
    n_strncpyz(word, "classic", RULE_TEXT_SIZE);
    return;
  }
  memcpy(word, rules->mod, len);
  word[len] = '\0';
}

// Appends to buffer at *len; returns false when the text did not fit whole.
bool append(char *buffer, int size, int *len, const char *format, ...) __attribute__((format(printf, 4, 5)));
bool append(char *buffer, int size, int *len, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer + *len, static_cast<size_t>(size - *len), format, args);
  va_end(args);
  if (n < 0 || n >= size - *len) {
    buffer[*len] = '\0';
    return false;
  }
  *len += n;
  return true;
}

// The places of a float field ("%f"): the gravity's three.
constexpr int FLOAT_FIELD_PLACES = 6;

// Writes "<command> <id>;" and the 33 fields. The buffer holds the longest possible
// line, so nothing is ever cut; a failure would leave the empty text, never half a line.
const char *format_rule_line(char (&buffer)[RULE_LINE_SIZE], const char *command, int id,
                             const RuleSet *given) {
  int len = 0;
  buffer[0] = '\0';
  if (!given) return buffer;
  // The pull as the parse keeps it: cut to the world bound, and pulled just inside
  // it where its text would read back past it (sim/world_bound.h), so that the line
  // reads back as the same pull and writes the same line again.
  RuleSet readable = *given;
  keep_length_readable(readable.gravity, MAX_GRAVITY, FLOAT_FIELD_PLACES);
  const RuleSet *rules = &readable;
  bool ok = append(buffer, RULE_LINE_SIZE, &len, "%s %i;", command, id);
  for (int i = 0; ok && i < NEWGAME_FIELDS; ++i) {
    const PayloadField &field = payload_fields[i];
    const char *blank = i == 0 ? "" : " ";
    char word[RULE_TEXT_SIZE];
    switch (field.form) {
      case FIELD_INT:
        ok = append(buffer, RULE_LINE_SIZE, &len, "%s%i", blank, *rule_int_at(rules, field.offset));
        break;
      case FIELD_FLOAT:
        ok = append(buffer, RULE_LINE_SIZE, &len, "%s%.*f", blank, FLOAT_FIELD_PLACES,
                    static_cast<double>(*rule_float_at(rules, field.offset)));
        break;
      case FIELD_TURNFRAMES:
        make_turnframes_word(rules, word);
        ok = append(buffer, RULE_LINE_SIZE, &len, "%s%s", blank, word);
        break;
      case FIELD_MOD:
        make_mod_word(rules, word);
        ok = append(buffer, RULE_LINE_SIZE, &len, "%s%s", blank, word);
        break;
      case FIELD_NONE: ok = false; break;
    }
  }
  if (ok) ok = append(buffer, RULE_LINE_SIZE, &len, "\n");
  if (!ok) buffer[0] = '\0';
  return buffer;
}

char newgame_line[RULE_LINE_SIZE];
char newrules_line[RULE_LINE_SIZE];
char customs_summary[CUSTOMS_SUMMARY_SIZE];

// False when one of the first three numbers of the payload is one that reads but is
// no usable position (nan, inf, or beyond the world bound, MAX_ENV_COORD).
bool engage_position_within_bound(const char *payload) {
  const char *p = payload;
  for (int i = 0; i < 3; ++i) {
    char *stop = nullptr;
    const double value = strtod(p, &stop);
    if (stop == p) return true;  // the position ends early: what was read stands
    if (!(std::fabs(value) <= MAX_ENV_COORD)) return false;
    p = stop;
  }
  return true;
}

}  // namespace

int parse_newgame_line(const char *payload, RuleSet *rules) {
  return parse_rule_payload(payload, rules, LINE_NEWGAME, get_local_state()->game_type, true);
}

int parse_newrules_line(const char *payload, RuleSet *rules) {
  return parse_rule_payload(payload, rules, LINE_NEWRULES, get_local_state()->game_type, true);
}

int parse_newgame_line_detached(const char *payload, RuleSet *rules, int game_mode) {
  return parse_rule_payload(payload, rules, LINE_NEWGAME, game_mode, false);
}

int parse_engage_line(const char *payload, int fighter, RuleSet *rules) {
  // The line's integer comes as sent; only two fighters have engage slots, and a
  // line for any other carries no placement of this game.
  if (!rules || fighter < 0 || fighter >= RULE_ENGAGE_PLAYERS) return -1;
  // A position that is no number, or lies past the world bound, places nobody: the
  // line is refused, and no other line of the game makes the placement explicit
  // again (that would put this fighter at a position it was never given).
  if (payload && !engage_position_within_bound(payload)) {
    rules->engage_explicit = ENGAGE_REFUSED;
    return -1;
  }
  if (rules->engage_explicit != ENGAGE_REFUSED) rules->engage_explicit = 1;
  if (!payload) return 0;
  float *pos = rules->engageplayerpos[fighter];
  int *rot = rules->engageplayerrot[fighter];
  const char *p = payload;
  int read = 0;
  for (int i = 0; i < ENGAGE_VALUES; ++i) {
    const char *next = i < 3 ? scan_float(p, &pos[i]) : scan_int(p, &rot[i - 3]);
    if (!next) break;
    p = next;
    ++read;
  }
  return read;
}

const char *format_newgame_line(int id, const RuleSet *rules) {
  return format_rule_line(newgame_line, "NEWGAME", id, rules);
}

const char *format_newrules_line(int id, const RuleSet *rules) {
  return format_rule_line(newrules_line, "NEWRULES", id, rules);
}

int format_engage_lines(const RuleSet *rules, char *out, int size) {
  if (!out || size < 1) return -1;
  out[0] = '\0';
  if (!rules || rules->engage_explicit != 1) return 0;
  int len = 0;
  for (int f = 0; f < RULE_ENGAGE_PLAYERS; ++f) {
    const float *pos = rules->engageplayerpos[f];
    const int *rot = rules->engageplayerrot[f];
    if (!append(out, size, &len, "ENGAGE %i; %.2f %.2f %.2f %i %i %i\n", f, static_cast<double>(pos[0]),
                static_cast<double>(pos[1]), static_cast<double>(pos[2]), rot[0], rot[1], rot[2])) {
      out[0] = '\0';
      return -1;
    }
  }
  return len;
}

const char *format_customs_summary(int fighter) {
  customs_summary[0] = '\0';
  if (fighter < 0 || fighter >= MAX_FIGHTERS) return customs_summary;
  const CustomsRecord &c = get_player(fighter)->customs;
  int item[CUSTOMS_ITEM_VALUES];
  customs_item_values(c, item);

  int len = 0;
  bool ok = append(customs_summary, CUSTOMS_SUMMARY_SIZE, &len, "%i %i %i %i %i %i %i %i %i\n", item[0],
                   item[1], item[2], item[3], item[4], item[5], item[6], item[7], c.GENDER);
  const int *lists[3] = {c.BODCOL, c.GRADCOL1, c.GRADCOL2};
  for (int list = 0; ok && list < 3; ++list) {
    for (int part = 0; ok && part < CUSTOMS_BODY_PARTS; ++part) {
      ok = append(customs_summary, CUSTOMS_SUMMARY_SIZE, &len, "%i %i ", part, lists[list][part]);
    }
    if (ok && list < 2) ok = append(customs_summary, CUSTOMS_SUMMARY_SIZE, &len, "\n");
  }
  // The buffer holds the longest summary; should that ever change, no half text.
  if (!ok) customs_summary[0] = '\0';
  return customs_summary;
}
