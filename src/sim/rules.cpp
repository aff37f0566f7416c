// The game rules. Every rule name lives in rule_table alone; the setters, the text
// formatter and the keep-flag checks all go through the one lookup below. Rule
// texts arrive from mod files, the console, scripts, the settings file and server
// lines, so every value is read defensively: malformed numbers read as 0, texts
// are cut at 255 characters, and a mod name only becomes a path once it is safe.
#include "sim/rules.h"

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/game_state.h"
#include "sim/util.h"

// clang-format off
constexpr RuleRow rule_table[RULE_TABLE_ROWS + 1] = {
  { RULE_MOD,                "mod",                "mo",  RULE_KIND_TEXT   },
  { RULE_MATCHFRAMES,        "matchframes",        "mf",  RULE_KIND_INT    },
  { RULE_TURNFRAMES,         "turnframes",         "tf",  RULE_KIND_INT    },
  { RULE_FLAGS,              "flags",              "fl",  RULE_KIND_INT    },
  { RULE_DISMEMBERMENT,      "dismemberment",      "di",  RULE_KIND_SWITCH },
  { RULE_FRACTURE,           "fracture",           "fr",  RULE_KIND_SWITCH },
  { RULE_DISQUALIFICATION,   "disqualification",   "dq",  RULE_KIND_SWITCH },
  { RULE_DQTIMEOUT,          "dqtimeout",          "dqt", RULE_KIND_INT    },
  { RULE_DQFLAG,             "dqflag",             "dqf", RULE_KIND_INT    },
  { RULE_DISMEMBERTHRESHOLD, "dismemberthreshold", "dt",  RULE_KIND_INT    },
  { RULE_FRACTURETHRESHOLD,  "fracturethreshold",  "ft",  RULE_KIND_INT    },
  { RULE_POINTTHRESHOLD,     "pointthreshold",     "pt",  RULE_KIND_INT    },
  { RULE_DOJOTYPE,           "dojotype",           "dj",  RULE_KIND_INT    },
  { RULE_DOJOSIZE,           "dojosize",           "ds",  RULE_KIND_INT    },
  { RULE_ENGAGEDISTANCE,     "engagedistance",     "ed",  RULE_KIND_INT    },
  { RULE_ENGAGEHEIGHT,       "engageheight",       "eh",  RULE_KIND_INT    },
  { RULE_ENGAGEROTATION,     "engagerotation",     "er",  RULE_KIND_INT    },
  { RULE_ENGAGESPACE,        "engagespace",        "es",  RULE_KIND_INT    },
  { RULE_ENGAGEPLAYERPOS,    "engageplayerpos",    "pp",  RULE_KIND_TEXT   },
  { RULE_ENGAGEPLAYERROT,    "engageplayerrot",    "pr",  RULE_KIND_TEXT   },
  { RULE_DAMAGE,             "damage",             "da",  RULE_KIND_INT    },
  { RULE_GRAVITY,            "gravity",            "gr",  RULE_KIND_TEXT   },
  { RULE_SUMO,               "sumo",               "su",  RULE_KIND_SWITCH },
  { RULE_REACTIONTIME,       "reactiontime",       "re",  RULE_KIND_INT    },
  { RULE_DRAWWINNER,         "drawwinner",         "dw",  RULE_KIND_INT    },
  { RULE_MAXCONTACTS,        "maxcontacts",        "mac", RULE_KIND_INT    },
  { -1,                      nullptr,              nullptr, 0              },
};
// clang-format on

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

constexpr int TURNFRAMES_MIN = 1;
constexpr int TURNFRAMES_MAX_VALUE = 500;
constexpr int MAXCONTACTS_MIN = 8;
constexpr int MAXCONTACTS_MAX = 128;
constexpr float DEFAULT_GRAVITY_Z = -9.82f;

// One buffer for every rule text handed out; callers copy it at once.
char rule_text[RULE_TEXT_SIZE];

// The keep array that protects rules right now: a replay brings its own.
const int *active_keep_flags() {
  return get_local_state()->replay_mode != 0 ? replay_rule_keep_flags : rule_keep_flags;
}

// The row of a rule name, or null. A name of RULE_TEXT_SIZE characters or more
// cannot be any rule; it is unknown as a whole and never cut down, so it cannot
// match a rule by its first characters.
const RuleRow *find_rule_row(const char *name) {
  if (!name || strnlen(name, RULE_TEXT_SIZE) >= static_cast<size_t>(RULE_TEXT_SIZE)) return nullptr;
  if (strcmp(name, "dismember") == 0) name = "dismemberment";
  for (const RuleRow *row = rule_table; row->name; ++row) {
    if (strcmp(name, row->name) == 0 || strcmp(name, row->short_name) == 0) return row;
  }
  return nullptr;
}

// strtol in base 10, saturated to the int range so that a huge number does not
// wrap around into a small or negative one.
int read_int(const char *text) {
  long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// A double narrowed to float. A value that is not a finite number (nan, inf) would
// poison the physics world, so it reads as 0 like any other malformed number;
// finite values beyond the float range saturate instead of overflowing.
float narrow_float(double value) {
  if (!std::isfinite(value)) return 0.0f;
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

int clamp_int(int value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

void set_flag_bit(RuleSet *rules, int bit, const char *value) {
  if (read_int(value) == 1) {
    rules->flags |= bit;
  } else {
    rules->flags &= ~bit;
  }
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

// Gravity as three blank-separated floats; anything less gives the default pull.
// A value that is not a finite number counts as not read.
void set_gravity(RuleSet *rules, const char *value) {
  float read[3];
  const char *p = value;
  for (int i = 0; i < 3; ++i) {
    char *stop = nullptr;
    double raw = strtod(p, &stop);
    if (stop == p || !std::isfinite(raw)) {
      rules->gravity[0] = 0.0f;
      rules->gravity[1] = 0.0f;
      rules->gravity[2] = DEFAULT_GRAVITY_Z;
      return;
    }
    read[i] = narrow_float(raw);
    p = stop;
  }
  memcpy(rules->gravity, read, sizeof read);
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

}  // namespace

void parse_turnframes(const char *text, RuleSet *rules) {
  parse_turnframes_values(text, rules);
  get_game_state()->first_turnframes = read_int(rules->turnframes_text);
}

void parse_turnframes_values(const char *text, RuleSet *rules) {
  if (!text) text = "";
  // The values follow the stored (possibly cut) text, so the text and the turn
  // lengths read back from the record always agree.
  n_strncpyz(rules->turnframes_text, text, RULE_TEXT_SIZE);
  const char *p = rules->turnframes_text;

  int count = 0;
  while (count < RULE_TURNFRAMES_MAX) {
    rules->turnframes[count++] = clamp_int(read_int(p), TURNFRAMES_MIN, TURNFRAMES_MAX_VALUE);
    const char *comma = strchr(p, ',');
    if (!comma) break;
    p = comma + 1;
  }
  rules->turnframes_count = count;
  // Entries past the count are cleared: a new game compares rule records byte for
  // byte, and a longer list set earlier must not make equal rules look different.
  for (int i = count; i < RULE_TURNFRAMES_MAX; ++i) rules->turnframes[i] = 0;
}

void parse_engageplayerpos(const char *text, RuleSet *rules) {
  if (!text) text = "";
  n_strncpyz(rules->engage_text, text, RULE_TEXT_SIZE);
  bool exact = walk_engage_list(rules->engage_text, rules->numplayers,
                                [rules](int f, int axis, const char *piece) {
                                  rules->engageplayerpos[f][axis] = narrow_float(strtod(piece, nullptr));
                                });
  rules->engage_explicit = exact ? 1 : 0;
}

void parse_engageplayerrot(const char *text, RuleSet *rules) {
  if (!text) text = "";
  n_strncpyz(rules->engage_text, text, RULE_TEXT_SIZE);
  bool exact = walk_engage_list(rules->engage_text, rules->numplayers,
                                [rules](int f, int axis, const char *piece) {
                                  rules->engageplayerrot[f][axis] = read_int(piece);
                                });
  // Rotations alone never switch the explicit placement on: positions must come first.
  if (!exact) rules->engage_explicit = 0;
}

int set_rule(const char *name, const char *value, RuleSet *rules) {
  const RuleRow *row = find_rule_row(name);
  if (!row) return 1;
  if (!value) value = "";

  switch (row->id) {
    case RULE_MOD:
      if (is_acceptable_mod(value)) n_strncpyz(rules->mod, value, RULE_TEXT_SIZE);
      break;
    case RULE_MATCHFRAMES: rules->matchframes = read_int(value); break;
    case RULE_TURNFRAMES: parse_turnframes(value, rules); break;
    case RULE_FLAGS: rules->flags = read_int(value); break;
    case RULE_DISMEMBERMENT: set_flag_bit(rules, RULE_FLAG_DISMEMBERMENT, value); break;
    case RULE_FRACTURE: set_flag_bit(rules, RULE_FLAG_FRACTURE, value); break;
    case RULE_DISQUALIFICATION: set_flag_bit(rules, RULE_FLAG_DISQUALIFICATION, value); break;
    case RULE_DQTIMEOUT: rules->dqtimeout = read_int(value); break;
    case RULE_DQFLAG: rules->dqflag = read_int(value); break;
    case RULE_DISMEMBERTHRESHOLD: rules->dismemberthreshold = read_int(value); break;
    case RULE_FRACTURETHRESHOLD: rules->fracturethreshold = read_int(value); break;
    case RULE_POINTTHRESHOLD: rules->pointthreshold = read_int(value); break;
    case RULE_DOJOTYPE: rules->dojotype = read_int(value); break;
    case RULE_DOJOSIZE: rules->dojosize = read_int(value); break;
    case RULE_ENGAGEDISTANCE: rules->engagedistance = read_int(value); break;
    case RULE_ENGAGEHEIGHT: rules->engageheight = read_int(value); break;
    case RULE_ENGAGEROTATION: rules->engagerotation = read_int(value); break;
    case RULE_ENGAGESPACE: rules->engagespace = read_int(value); break;
    case RULE_ENGAGEPLAYERPOS: parse_engageplayerpos(value, rules); break;
    case RULE_ENGAGEPLAYERROT: parse_engageplayerrot(value, rules); break;
    case RULE_DAMAGE: rules->damage = read_int(value); break;
    case RULE_GRAVITY: set_gravity(rules, value); break;
    case RULE_SUMO: {
      int sumo = read_int(value);
      rules->sumo = (sumo == 0 || sumo == 1) ? sumo : 0;
      break;
    }
    case RULE_DRAWWINNER: rules->drawwinner = read_int(value); break;
    case RULE_MAXCONTACTS:
      rules->maxcontacts = clamp_int(read_int(value), MAXCONTACTS_MIN, MAXCONTACTS_MAX);
      break;
    case RULE_REACTIONTIME: rules->reactiontime = read_int(value); break;
    default: break;
  }
  return 0;
}

int set_rule_unless_kept(const char *name, const char *value, RuleSet *rules) {
  const RuleRow *row = find_rule_row(name);
  if (row && active_keep_flags()[row->id]) return 0;
  return set_rule(name, value, rules);
}

int set_rule_both(const char *name, const char *value, RuleSet *rules) {
  int result = set_rule_unless_kept(name, value, rules);
  if (result == 0) set_rule_unless_kept(name, value, get_mod_rules());
  return result;
}

const char *format_rule_value(int id, const RuleSet *rules) {
  rule_text[0] = '\0';
  int len = 0;
  switch (id) {
    case RULE_MOD: append_text(&len, "%.255s", rules->mod); break;
    case RULE_MATCHFRAMES: append_text(&len, "%i", rules->matchframes); break;
    case RULE_FLAGS: append_text(&len, "%i", rules->flags); break;
    case RULE_DQTIMEOUT: append_text(&len, "%i", rules->dqtimeout); break;
    case RULE_DQFLAG: append_text(&len, "%i", rules->dqflag); break;
    case RULE_DISMEMBERTHRESHOLD: append_text(&len, "%i", rules->dismemberthreshold); break;
    case RULE_FRACTURETHRESHOLD: append_text(&len, "%i", rules->fracturethreshold); break;
    case RULE_POINTTHRESHOLD: append_text(&len, "%i", rules->pointthreshold); break;
    case RULE_DOJOTYPE: append_text(&len, "%i", rules->dojotype); break;
    case RULE_DOJOSIZE: append_text(&len, "%i", rules->dojosize); break;
    case RULE_ENGAGEDISTANCE: append_text(&len, "%i", rules->engagedistance); break;
    case RULE_ENGAGEHEIGHT: append_text(&len, "%i", rules->engageheight); break;
    case RULE_ENGAGEROTATION: append_text(&len, "%i", rules->engagerotation); break;
    case RULE_ENGAGESPACE: append_text(&len, "%i", rules->engagespace); break;
    case RULE_DAMAGE: append_text(&len, "%i", rules->damage); break;
    case RULE_SUMO: append_text(&len, "%i", rules->sumo); break;
    case RULE_DRAWWINNER: append_text(&len, "%i", rules->drawwinner); break;
    case RULE_MAXCONTACTS: append_text(&len, "%i", rules->maxcontacts); break;
    case RULE_REACTIONTIME: append_text(&len, "%i", rules->reactiontime); break;
    case RULE_TURNFRAMES: {
      // A record filled elsewhere may carry any count; only stored entries are read.
      int count = clamp_int(rules->turnframes_count, 1, RULE_TURNFRAMES_MAX);
      append_text(&len, "%i", rules->turnframes[0]);
      for (int i = 1; i < count; ++i) append_text(&len, ",%i", rules->turnframes[i]);
      break;
    }
    case RULE_DISMEMBERMENT:
      append_text(&len, "%s", (rules->flags & RULE_FLAG_DISMEMBERMENT) ? "1" : "0");
      break;
    case RULE_FRACTURE:
      append_text(&len, "%s", (rules->flags & RULE_FLAG_FRACTURE) ? "1" : "0");
      break;
    case RULE_DISQUALIFICATION:
      append_text(&len, "%s", (rules->flags & RULE_FLAG_DISQUALIFICATION) ? "1" : "0");
      break;
    case RULE_ENGAGEPLAYERPOS:
      if (rules->engage_explicit == 1) {
        for (int f = 0; f < engage_fighters_shown(rules); ++f) {
          const float *pos = rules->engageplayerpos[f];
          append_text(&len, f == 0 ? "%.2f,%.2f,%.2f" : ",%.2f,%.2f,%.2f",
                      static_cast<double>(pos[0]), static_cast<double>(pos[1]),
                      static_cast<double>(pos[2]));
        }
      }
      break;
    case RULE_ENGAGEPLAYERROT:
      for (int f = 0; f < engage_fighters_shown(rules); ++f) {
        const int *rot = rules->engageplayerrot[f];
        append_text(&len, f == 0 ? "%i,%i,%i" : ",%i,%i,%i", rot[0], rot[1], rot[2]);
      }
      break;
    case RULE_GRAVITY:
      append_text(&len, "%.2f %.2f %.2f", static_cast<double>(rules->gravity[0]),
                  static_cast<double>(rules->gravity[1]), static_cast<double>(rules->gravity[2]));
      break;
    default: append_text(&len, "none"); break;
  }
  return rule_text;
}

const char *get_rule_text(const char *name, const RuleSet *rules) {
  const RuleRow *row = find_rule_row(name);
  if (!row) {
    n_strncpyz(rule_text, "none", RULE_TEXT_SIZE);
    return rule_text;
  }
  return format_rule_value(row->id, rules);
}

namespace {

// One rule of a preset. keep is the keep array to honour, or null: nothing kept and
// nothing but rules written (the record of another thread).
void set_preset_rule(const char *name, const char *value, RuleSet *rules, const int *keep) {
  const RuleRow *row = find_rule_row(name);
  if (keep && row && keep[row->id]) return;
  if (!keep && row && row->id == RULE_TURNFRAMES) {
    parse_turnframes_values(value, rules);
    return;
  }
  set_rule(name, value, rules);
}

void apply_preset_keeping(int preset, RuleSet *rules, const int *keep) {
  // Anything but the online preset is the offline one, the preset local games use.
  bool online = preset == 1;

  n_strncpyz(rules->mod, "classic", RULE_TEXT_SIZE);
  rules->newgame_value_11 = 0;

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

  rules->maxcontacts = MAXCONTACTS_MIN;
  rules->numplayers = 2;
  rules->newgame_value_17 = 1;
  rules->teams = 0;
}

}  // namespace

void apply_rule_preset(int preset, RuleSet *rules) {
  apply_preset_keeping(preset, rules, active_keep_flags());
}

void apply_rule_preset_unkept(int preset, RuleSet *rules) {
  apply_preset_keeping(preset, rules, nullptr);
}

void apply_offline_rule_preset(RuleSet *rules) { apply_rule_preset(0, rules); }
void apply_online_rule_preset(RuleSet *rules) { apply_rule_preset(1, rules); }
