// The game rules. Every rule lives in the rule list of rules.h alone; the setter,
// the text formatter and the keep-flag checks all go through the one lookup below
// and act by the rule's form, never by the rule itself. Rule texts arrive from mod
// files, the console, scripts, the settings file and server lines, so every value
// is read defensively: malformed numbers read as 0, texts are cut at 255
// characters, and a mod name only becomes a path once it is safe.
#include "sim/rules.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sim/game_state.h"
#include "sim/number_lists.h"
#include "sim/util.h"
#include "sim/world_bound.h"

int rule_keep_flags[RULE_ID_COUNT];
int replay_rule_keep_flags[RULE_ID_COUNT];

// Static storage starts zeroed, padding included, so the records compare equal
// byte for byte until something fills them.
static RuleSet current_rules;
static RuleSet mod_rules;
static RuleSet local_rules;
static RuleSet game_start_rules;
static RuleSet online_rules;

RuleSet *get_rules() { return &current_rules; }
RuleSet *get_mod_rules() { return &mod_rules; }
RuleSet *get_local_rules() { return &local_rules; }
RuleSet *get_game_start_rules() { return &game_start_rules; }
RuleSet *get_online_rules() { return &online_rules; }

namespace {

constexpr float DEFAULT_GRAVITY_Z = -9.82f;

// The rule with that id, or null.
constexpr const RuleSpec *find_rule_spec(int id) {
  for (const RuleSpec &rule : rule_specs) {
    if (rule.id == id) return &rule;
  }
  return nullptr;
}

constexpr const RuleSpec &turnframes_rule = *find_rule_spec(RULE_TURNFRAMES);
constexpr const RuleSpec &maxcontacts_rule = *find_rule_spec(RULE_MAXCONTACTS);

// One buffer for every rule text handed out; callers copy it at once.
char rule_text[RULE_TEXT_SIZE];

// The keep array that protects a record right now: while a replay plays, the
// flags its NEWGAME line set guard the records its game plays by. The local rules
// are none of those: they are the player's, for the next offline game, and what the
// console or the game rules window sets there during a replay is kept.
const int *keep_flags_for(const RuleSet *rules) {
  if (rules == &local_rules) return rule_keep_flags;
  return get_local_state()->replay_mode != 0 ? replay_rule_keep_flags : rule_keep_flags;
}

// The named rule of a name or short name, or null. A name of RULE_TEXT_SIZE
// characters or more cannot be any rule; it is unknown as a whole and never cut
// down, so it cannot match a rule by its first characters.
const RuleSpec *find_named_rule(const char *name) {
  if (!name || strnlen(name, RULE_TEXT_SIZE) >= static_cast<size_t>(RULE_TEXT_SIZE)) return nullptr;
  if (strcmp(name, "dismember") == 0) name = "dismemberment";
  for (const RuleSpec &rule : rule_specs) {
    if (!rule.short_name) continue;
    if (strcmp(name, rule.name) == 0 || strcmp(name, rule.short_name) == 0) return &rule;
  }
  return nullptr;
}

int clamp_int(int value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// "classic", or a regular file under data/mod whose name is a safe relative path
// that fits the mod field whole. A name that would be cut names another file, and
// a directory is no mod, so both are refused like a missing file.
bool is_acceptable_mod(const char *name) {
  if (strcmp(name, "classic") == 0) return true;
  if (name[0] == '\0' || strlen(name) >= static_cast<size_t>(RULE_TEXT_SIZE)) return false;
  if (!is_safe_path_with_dirs(name)) return false;
  const char *path = data_file_path(format_message("data/mod/%s", name), 0);
  if (!file_exists(path)) return false;
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Turn lengths from a comma list, each clamped to the rule's limits, at most
// RULE_TURNFRAMES_MAX. Entries past the count are cleared: a new game compares rule
// records byte for byte, and a longer list set earlier must not make equal rules
// look different.
void store_turn_lengths(const char *text, RuleSet *rules) {
  const char *p = text;
  int count = 0;
  while (count < RULE_TURNFRAMES_MAX) {
    rules->turnframes[count++] = clamp_int(leading_int(p), turnframes_rule.low, turnframes_rule.high);
    const char *comma = strchr(p, ',');
    if (!comma) break;
    p = comma + 1;
  }
  rules->turnframes_count = count;
  for (int i = count; i < RULE_TURNFRAMES_MAX; ++i) rules->turnframes[i] = 0;
}

// Walks a comma list of x, y, z values per fighter, handing each piece to store.
// Returns true when the list ends exactly at the last fighter's z. The empty text
// holds no values at all (so clearing the list changes no stored value).
template <typename StoreFn>
bool walk_engage_list(const char *text, int numplayers, StoreFn store) {
  // Only two fighters have engage slots; more could not be placed from the list.
  int fighters = numplayers < RULE_ENGAGE_PLAYERS ? numplayers : RULE_ENGAGE_PLAYERS;
  if (fighters <= 0 || text[0] == '\0') return false;
  const char *p = text;
  for (int f = 0; f < fighters; ++f) {
    for (int axis = 0; axis < 3; ++axis) {
      store(f, axis, p);
      const char *comma = strchr(p, ',');
      bool last = f == fighters - 1 && axis == 2;
      if (last) return comma == nullptr;  // a comma here means values are left over
      if (!comma) return false;           // ran out early
      p = comma + 1;
    }
  }
  return false;
}

// Appends to rule_text, never past its end; a text that does not fit is cut.
void append_text(int *len, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append_text(int *len, const char *format, ...) {
  if (*len >= RULE_TEXT_SIZE - 1) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(rule_text + *len, static_cast<size_t>(RULE_TEXT_SIZE - *len), format, args);
  va_end(args);
  if (n < 0) return;
  *len += n;
  if (*len > RULE_TEXT_SIZE - 1) *len = RULE_TEXT_SIZE - 1;
}

// Fighters listed in the engage texts: fighter 0 always, more up to numplayers.
int engage_fighters_shown(const RuleSet *rules) {
  return clamp_int(rules->numplayers, 1, RULE_ENGAGE_PLAYERS);
}

// ---- the forms: how a rule's text is read and written ----

void set_int(const RuleSpec &rule, const char *value, RuleSet *rules, RuleSource) {
  *rule_int_at(rules, rule.offset) = leading_int(value);
}

// The settings file stores the value as written; the collision code keeps
// maxcontacts within its limits where it counts.
void set_clamped(const RuleSpec &rule, const char *value, RuleSet *rules, RuleSource source) {
  int v = leading_int(value);
  *rule_int_at(rules, rule.offset) = source == RULE_SOURCE_SETTINGS ? v : clamp_int(v, rule.low, rule.high);
}

void set_in_range(const RuleSpec &rule, const char *value, RuleSet *rules, RuleSource) {
  int v = leading_int(value);
  *rule_int_at(rules, rule.offset) = v >= rule.low && v <= rule.high ? v : 0;
}

void set_flag_bit(const RuleSpec &rule, const char *value, RuleSet *rules, RuleSource) {
  int *flags = rule_int_at(rules, rule.offset);
  if (leading_int(value) == 1) {
    *flags |= rule.bit;
  } else {
    *flags &= ~rule.bit;
  }
}

void set_turn_list(const RuleSpec &, const char *value, RuleSet *rules, RuleSource source) {
  switch (source) {
    case RULE_SOURCE_PLAY: parse_turnframes(value, rules); break;
    case RULE_SOURCE_DETACHED: parse_turnframes_values(value, rules); break;
    case RULE_SOURCE_SETTINGS: store_turn_lengths(value, rules); break;
  }
}

// The settings file's name need not name a file yet (the folder may fill later), but
// it becomes a path: one that is no safe relative path is refused, as the play
// setter refuses it, and the rule keeps its value rather than writing it back.
void set_mod_name(const RuleSpec &rule, const char *value, RuleSet *rules, RuleSource source) {
  const bool settings_name = source == RULE_SOURCE_SETTINGS && is_safe_path_with_dirs(value);
  if (settings_name || is_acceptable_mod(value)) {
    n_strncpyz(reinterpret_cast<char *>(rules) + rule.offset, value, RULE_TEXT_SIZE);
  }
}

void set_engage_pos(const RuleSpec &, const char *value, RuleSet *rules, RuleSource) {
  parse_engageplayerpos(value, rules);
}

void set_engage_rot(const RuleSpec &, const char *value, RuleSet *rules, RuleSource) {
  parse_engageplayerrot(value, rules);
}

// Gravity as three blank-separated floats; anything less gives the default pull.
// A value that is not a finite number counts as not read; a pull stronger than the
// world bound (MAX_GRAVITY, sim/world_bound.h) is cut to it, keeping its direction.
void set_gravity(const RuleSpec &rule, const char *value, RuleSet *rules, RuleSource) {
  float *gravity = rule_float_at(rules, rule.offset);
  float read[3];
  const char *p = value;
  for (float &v : read) {
    double raw = 0.0;
    p = read_finite_real(p, REAL_SATURATED, &raw);
    if (!p) {
      gravity[0] = 0.0f;
      gravity[1] = 0.0f;
      gravity[2] = DEFAULT_GRAVITY_Z;
      return;
    }
    v = static_cast<float>(raw);
  }
  cut_vector_length(read, MAX_GRAVITY);
  memcpy(gravity, read, sizeof read);
}

void format_int(const RuleSpec &rule, const RuleSet *rules, int *len) {
  append_text(len, "%i", *rule_int_at(rules, rule.offset));
}

void format_flag_bit(const RuleSpec &rule, const RuleSet *rules, int *len) {
  append_text(len, "%s", (*rule_int_at(rules, rule.offset) & rule.bit) ? "1" : "0");
}

void format_turn_list(const RuleSpec &, const RuleSet *rules, int *len) {
  // A record filled elsewhere may carry any count; only stored entries are read.
  int count = clamp_int(rules->turnframes_count, 1, RULE_TURNFRAMES_MAX);
  append_text(len, "%i", rules->turnframes[0]);
  for (int i = 1; i < count; ++i) append_text(len, ",%i", rules->turnframes[i]);
}

void format_mod_name(const RuleSpec &rule, const RuleSet *rules, int *len) {
  append_text(len, "%.255s", reinterpret_cast<const char *>(rules) + rule.offset);
}

void format_engage_pos(const RuleSpec &, const RuleSet *rules, int *len) {
  if (rules->engage_explicit != 1) return;
  for (int f = 0; f < engage_fighters_shown(rules); ++f) {
    const float *pos = rules->engageplayerpos[f];
    append_text(len, f == 0 ? "%.2f,%.2f,%.2f" : ",%.2f,%.2f,%.2f", static_cast<double>(pos[0]),
                static_cast<double>(pos[1]), static_cast<double>(pos[2]));
  }
}

void format_engage_rot(const RuleSpec &, const RuleSet *rules, int *len) {
  for (int f = 0; f < engage_fighters_shown(rules); ++f) {
    const int *rot = rules->engageplayerrot[f];
    append_text(len, f == 0 ? "%i,%i,%i" : ",%i,%i,%i", rot[0], rot[1], rot[2]);
  }
}

// The pull as set_gravity keeps it: one cut to the world bound is pulled just inside
// it where its two places would read back past it (sim/world_bound.h).
void format_gravity(const RuleSpec &rule, const RuleSet *rules, int *len) {
  constexpr int places = 2;
  const float *given = rule_float_at(rules, rule.offset);
  float gravity[3] = {given[0], given[1], given[2]};
  keep_length_readable(gravity, MAX_GRAVITY, places);
  append_text(len, "%.*f %.*f %.*f", places, static_cast<double>(gravity[0]), places,
              static_cast<double>(gravity[1]), places, static_cast<double>(gravity[2]));
}

struct RuleFormOps {
  RuleForm form;
  void (*set)(const RuleSpec &rule, const char *value, RuleSet *rules, RuleSource source);
  void (*format)(const RuleSpec &rule, const RuleSet *rules, int *len);
};

// clang-format off
constexpr RuleFormOps rule_forms[RULE_FORM_COUNT] = {
  { RULE_FORM_INT,        set_int,        format_int        },
  { RULE_FORM_CLAMPED,    set_clamped,    format_int        },
  { RULE_FORM_IN_RANGE,   set_in_range,   format_int        },
  { RULE_FORM_FLAG_BIT,   set_flag_bit,   format_flag_bit   },
  { RULE_FORM_TURN_LIST,  set_turn_list,  format_turn_list  },
  { RULE_FORM_MOD_NAME,   set_mod_name,   format_mod_name   },
  { RULE_FORM_ENGAGE_POS, set_engage_pos, format_engage_pos },
  { RULE_FORM_ENGAGE_ROT, set_engage_rot, format_engage_rot },
  { RULE_FORM_GRAVITY,    set_gravity,    format_gravity    },
};
// clang-format on
static_assert([] {
  for (int i = 0; i < RULE_FORM_COUNT; ++i) {
    if (rule_forms[i].form != i) return false;
  }
  return true;
}(), "rule_forms is indexed by form");

}  // namespace

void parse_turnframes(const char *text, RuleSet *rules) {
  parse_turnframes_values(text, rules);
  get_game_state()->first_turnframes = leading_int(rules->turnframes_text);
}

void parse_turnframes_values(const char *text, RuleSet *rules) {
  if (!text) text = "";
  // The values follow the stored (possibly cut) text, so the text and the turn
  // lengths read back from the record always agree.
  n_strncpyz(rules->turnframes_text, text, RULE_TEXT_SIZE);
  store_turn_lengths(rules->turnframes_text, rules);
}

void parse_engageplayerpos(const char *text, RuleSet *rules) {
  if (!text) text = "";
  n_strncpyz(rules->engage_text, text, RULE_TEXT_SIZE);
  // A value that is no finite number reads as 0, and a list holding one places
  // nobody: the fighters are not put at a 0 that was never given. A position past
  // the world bound (MAX_ENV_COORD, sim/world_bound.h) is cut to it.
  bool finite = true;
  bool exact = walk_engage_list(rules->engage_text, rules->numplayers,
                                [rules, &finite](int f, int axis, const char *piece) {
                                  // nan and inf, as written, place nobody; anything else
                                  // reads as the rule setter reads a real.
                                  if (!std::isfinite(strtod(piece, nullptr))) finite = false;
                                  rules->engageplayerpos[f][axis] = static_cast<float>(
                                      cut_coordinate(leading_real(piece, REAL_SATURATED)));
                                });
  rules->engage_explicit = exact && finite ? 1 : 0;
}

void parse_engageplayerrot(const char *text, RuleSet *rules) {
  if (!text) text = "";
  n_strncpyz(rules->engage_text, text, RULE_TEXT_SIZE);
  bool exact = walk_engage_list(rules->engage_text, rules->numplayers,
                                [rules](int f, int axis, const char *piece) {
                                  rules->engageplayerrot[f][axis] = leading_int(piece);
                                });
  // Rotations alone never switch the explicit placement on: positions must come first.
  if (!exact) rules->engage_explicit = 0;
}

int find_rule_id(const char *name) {
  const RuleSpec *rule = find_named_rule(name);
  return rule ? rule->id : -1;
}

int set_rule(const char *name, const char *value, RuleSet *rules, RuleSource source) {
  const RuleSpec *rule = find_named_rule(name);
  if (!rule) return 1;
  rule_forms[rule->form].set(*rule, value ? value : "", rules, source);
  return 0;
}

int set_rule_unless_kept(const char *name, const char *value, RuleSet *rules) {
  const RuleSpec *rule = find_named_rule(name);
  if (rule && keep_flags_for(rules)[rule->id]) return 0;
  return set_rule(name, value, rules);
}

int set_rule_both(const char *name, const char *value, RuleSet *rules) {
  int result = set_rule_unless_kept(name, value, rules);
  if (result == 0) set_rule_unless_kept(name, value, get_mod_rules());
  return result;
}

namespace {

// The mod whose world the local rules were last played on; empty after a choice.
char local_world[RULE_TEXT_SIZE] = "classic";

}  // namespace

int local_rules_played_on(const char *mod) { return local_world[0] && mod && strcmp(mod, local_world) == 0; }

const char *local_rules_world() { return local_world; }

void set_local_rules_world(const char *mod) { n_strncpyz(local_world, mod ? mod : "", sizeof local_world); }

void note_local_mod_choice() {
  memset(rule_keep_flags, 0, sizeof rule_keep_flags);
  local_world[0] = '\0';
}

bool remembered_rule_stands(int id) {
  const RuleSpec *rule = find_rule_spec(id);
  return rule && rule->remembered >= 0 && rule_keep_flags[rule->remembered] != 0;
}

const char *format_rule_value(int id, const RuleSet *rules) {
  rule_text[0] = '\0';
  int len = 0;
  const RuleSpec *rule = find_rule_spec(id);
  if (rule && rule->short_name) {
    rule_forms[rule->form].format(*rule, rules, &len);
  } else {
    append_text(&len, "none");
  }
  return rule_text;
}

const char *get_rule_text(const char *name, const RuleSet *rules) {
  const RuleSpec *rule = find_named_rule(name);
  if (!rule) {
    n_strncpyz(rule_text, "none", RULE_TEXT_SIZE);
    return rule_text;
  }
  return format_rule_value(rule->id, rules);
}

namespace {

// One rule of a preset. keep is the keep array to honour, or null: nothing kept and
// nothing but rules written (the record of another thread).
void set_preset_rule(const char *name, const char *value, RuleSet *rules, const int *keep) {
  const RuleSpec *rule = find_named_rule(name);
  if (keep && rule && keep[rule->id]) return;
  set_rule(name, value, rules, keep ? RULE_SOURCE_PLAY : RULE_SOURCE_DETACHED);
}

void apply_preset_keeping(int preset, RuleSet *rules, const int *keep) {
  // Anything but the online preset is the offline one, the preset local games use.
  bool online = preset == 1;

  n_strncpyz(rules->mod, "classic", RULE_TEXT_SIZE);
  rules->carried_field_11 = 0;

  set_preset_rule("matchframes", online ? "120" : "500", rules, keep);
  set_preset_rule("turnframes", "10", rules, keep);

  rules->opening_frames = 0;
  rules->opening_turnframes = 0;

  if (online) {
    if (rules->reactiontime == 0) rules->reactiontime = 20;
  } else {
    set_preset_rule("reactiontime", "15", rules, keep);
  }

  // clang-format off
  static const char *const step_rules[][2] = {
    {"engagedistance", "100"},
    {"engageheight", "0"},
    {"engagerotation", "0"},
    {"flags", nullptr},  // depends on the preset
    {"sumo", "0"},
    {"damage", "0"},
    {"dqtimeout", "0"},
    {"gravity", "0 0 -9.82"},
    {"dojotype", "0"},
    {"dojosize", "0"},
    {"dismemberthreshold", "100"},
    {"fracturethreshold", "0"},
    {"pointthreshold", "0"},
  };
  // clang-format on
  for (const auto &rule : step_rules) {
    const char *value = rule[1] ? rule[1] : (online ? "3" : "2");
    set_preset_rule(rule[0], value, rules, keep);
  }
  // rpg has no row, so its keep flag is read here directly.
  if (!keep || !keep[RULE_RPG]) rules->rpg = 0;
  set_preset_rule("drawwinner", "0", rules, keep);

  rules->maxcontacts = maxcontacts_rule.low;
  rules->numplayers = 2;
  rules->carried_field_17 = 1;
  rules->teams = 0;
}

}  // namespace

void apply_rule_preset(int preset, RuleSet *rules) {
  apply_preset_keeping(preset, rules, keep_flags_for(rules));
}

void apply_rule_preset_unkept(int preset, RuleSet *rules) {
  apply_preset_keeping(preset, rules, nullptr);
}

void apply_offline_rule_preset(RuleSet *rules) { apply_rule_preset(0, rules); }
void apply_online_rule_preset(RuleSet *rules) { apply_rule_preset(1, rules); }
