// The game rules: one RuleSet record per complete set of rules, the list that
// declares every rule once with the tables derived from it, the text interface
// that sets and reads one rule by name, the two built-in presets and the keep
// flags that protect chosen rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int RULE_TEXT_SIZE = 256;      // every text field, and the value buffer
constexpr int RULE_TURNFRAMES_MAX = 32;  // turn lengths per rule set
constexpr int RULE_ENGAGE_PLAYERS = 2;   // fighters with explicit engage values
// engage_explicit after a refused ENGAGE line: the placement is computed, whatever
// the game's other ENGAGE lines say.
constexpr uint8_t ENGAGE_REFUSED = 2;

// Every rule once, in search order. Columns:
//   ID, id       RULE_<ID> and its value, the rule's index in the keep arrays
//                (26 to 33 are unused)
//   name, short  the names set_rule and get_rule_text know. rpg has no short name
//                and no rule_table row: no text sets or reads it, its name is only
//                a settings key, and it stands where its settings row does
//   kind         RuleKind: how the game-rules window and the Lua API show it
//   form, field  RuleForm: how its text is read and written; the RuleSet member
//   limits       RULE_UNLIMITED, RULE_LIMITS(low, high) or RULE_BIT_OF_FLAGS(bit)
//   newgame      its 1-based position in a NEWGAME or NEWRULES payload, 0 none
//   keep         the payload position whose presence in a replay's NEWGAME line
//                sets its replay keep flag, 0 none. drawwinner and maxcontacts
//                take the positions of rpg and drawwinner, one place before
//                their own: recorded replays have always been read that way
//   remembered   the keep flag its remembered settings row sets, -1 no row. The
//                maxcontacts row sets flag 24 (drawwinner's), the flag of its row
//                number, as remembered settings always have
//   label, description, hint  that settings row in the game-rules window
// The RuleId enum, RuleSpec rows, rule_table, the settings rows, the NEWGAME
// payload and its keep positions are all expanded from this list.
#define RULE_UNLIMITED 0, 0, 0
#define RULE_LIMITS(low, high) low, high, 0
#define RULE_BIT_OF_FLAGS(bit) 0, 1, bit
// clang-format off
#define KELMORAD_RULES(X)                                                                                    \
  X(MOD,                0,  "mod",                "mo",    TEXT,   MOD_NAME,   mod,                          \
    RULE_UNLIMITED,                            10, 10,   0, "Mod", "Game modifier",                          \
    "Click to select a modifier (resets the game rules to the ones defined in the modifier)")                \
  X(MATCHFRAMES,        1,  "matchframes",        "mf",    INT,    INT,        matchframes,                  \
    RULE_UNLIMITED,                             1,  1,   1, "Match frames", "Number of frames in a match",   \
    "")                                                                                                      \
  X(TURNFRAMES,         2,  "turnframes",         "tf",    INT,    TURN_LIST,  turnframes,                   \
    RULE_LIMITS(1, 500),                        2,  2,   2, "Turn frames",                                   \
    "Number of frames in every match turn", "E.g.: 50  or  20,30,40")                                        \
  X(FLAGS,              3,  "flags",              "fl",    INT,    INT,        flags,                        \
    RULE_UNLIMITED,                             6,  6,   3, "Flags",                                         \
    "0 = None , 1 = DQ , 2 = Decap , 4 = No gripping , 8 - Fractures",                                       \
    "Add value to combine. E.g. 3 = DQ and Decap")                                                           \
  X(DISMEMBERMENT,      4,  "dismemberment",      "di",    SWITCH, FLAG_BIT,   flags,                        \
    RULE_BIT_OF_FLAGS(RULE_FLAG_DISMEMBERMENT),  0,  0,   4, "Dismemberment", "1 = Enables dismemberment",   \
    "")                                                                                                      \
  X(FRACTURE,           5,  "fracture",           "fr",    SWITCH, FLAG_BIT,   flags,                        \
    RULE_BIT_OF_FLAGS(RULE_FLAG_FRACTURE),      0,  0,   5, "Fracture", "1 = Enables fractures", "")         \
  X(DISQUALIFICATION,   6,  "disqualification",   "dq",    SWITCH, FLAG_BIT,   flags,                        \
    RULE_BIT_OF_FLAGS(RULE_FLAG_DISQUALIFICATION),  0,  0,   6, "Disqualifications",                         \
    "1 = Enables disqualification", "")                                                                      \
  X(DQTIMEOUT,          7,  "dqtimeout",          "dqt",   INT,    INT,        dqtimeout,                    \
    RULE_UNLIMITED,                            23, 23,   7, "DQ timeout",                                    \
    "Grace period for disqualification", "")                                                                 \
  X(DQFLAG,             8,  "dqflag",             "dqf",   INT,    INT,        dqflag,                       \
    RULE_UNLIMITED,                            29, 29,   8, "DQ flag",                                       \
    "0 = None , 1 = Immediate DQ outside dojo (even if timeout is set)", "")                                 \
  X(DISMEMBERTHRESHOLD, 9,  "dismemberthreshold", "dt",    INT,    INT,        dismemberthreshold,           \
    RULE_UNLIMITED,                            13, 13,   9, "Dismember Threshold",                           \
    "Force threshold for joints dismemberment", "")                                                          \
  X(FRACTURETHRESHOLD,  10, "fracturethreshold",  "ft",    INT,    INT,        fracturethreshold,            \
    RULE_UNLIMITED,                            14, 14,  10, "Fracture Threshold",                            \
    "Force threshold for fractures", "")                                                                     \
  X(POINTTHRESHOLD,     11, "pointthreshold",     "pt",    INT,    INT,        pointthreshold,               \
    RULE_UNLIMITED,                            32,  0,  11, "Point Threshold",                               \
    "0 = Normal Score , 1 or more = Scoring with points", "")                                                \
  X(DOJOTYPE,           12, "dojotype",           "dj",    INT,    INT,        dojotype,                     \
    RULE_UNLIMITED,                            25, 25,  12, "Dojo Type", "0 = Square dojo , 1 = Round dojo", \
    "")                                                                                                      \
  X(DOJOSIZE,           13, "dojosize",           "ds",    INT,    INT,        dojosize,                     \
    RULE_UNLIMITED,                            12, 12,  13, "Dojo Size", "Size of dojo", "")                 \
  X(ENGAGEDISTANCE,     14, "engagedistance",     "ed",    INT,    INT,        engagedistance,               \
    RULE_UNLIMITED,                             7,  7,  14, "Engage Distance",                               \
    "Initial distance between opponents", "")                                                                \
  X(ENGAGEHEIGHT,       15, "engageheight",       "eh",    INT,    INT,        engageheight,                 \
    RULE_UNLIMITED,                            15, 15,  15, "Engage Height", "Initial height of opponents",  \
    "")                                                                                                      \
  X(ENGAGEROTATION,     16, "engagerotation",     "er",    INT,    INT,        engagerotation,               \
    RULE_UNLIMITED,                            20, 20,  16, "Engage Rotation", "Rotation of opponents",      \
    "E.g. 180 makes opponents stand back to back")                                                           \
  X(ENGAGESPACE,        17, "engagespace",        "es",    INT,    INT,        engagespace,                  \
    RULE_UNLIMITED,                            22, 22,  17, "Engage Space",                                  \
    "Distance between by standers in 2 vs 2 matches", "")                                                    \
  X(ENGAGEPLAYERPOS,    18, "engageplayerpos",    "pp",    TEXT,   ENGAGE_POS, engageplayerpos,              \
    RULE_UNLIMITED,                             0,  0,  18, "Players Engage Position",                       \
    "Sets the engage position in space for all players", "E.g. 0,2,0, 0,0,4")                                \
  X(ENGAGEPLAYERROT,    19, "engageplayerrot",    "pr",    TEXT,   ENGAGE_ROT, engageplayerrot,              \
    RULE_UNLIMITED,                             0,  0,  19, "Players Engage Rotation",                       \
    "Sets the engage rotation for all players (currently around Z axis only)",                               \
    "Engage position must be set.  E.g. 0,0,90, 0 0 0")                                                     \
  X(DAMAGE,             20, "damage",             "da",    INT,    INT,        damage,                       \
    RULE_UNLIMITED,                             8,  8,  20, "Damage",                                        \
    "Determines what damage rewards with score",                                                             \
    "0 = Damage to opponent , 1 = Damage to anyone , 2 = Damage to player")                                  \
  X(GRAVITY,            21, "gravity",            "gr",    TEXT,   GRAVITY,    gravity,                      \
    RULE_UNLIMITED,                            26, 26,  21, "Gravity", "Sets the gravity force in the game", \
    "E.g. 0 0 -9.82 (Sets to the gravity on Earth)")                                                         \
  X(SUMO,               22, "sumo",               "su",    SWITCH, IN_RANGE,   sumo,                         \
    RULE_LIMITS(0, 1),                          9,  9,  22, "Sumo",                                          \
    "Which bodyparts are exempted for causing loss (DQ) or damage",                                          \
    "0 = Classic (Feet and hands) , 1 = Sumo (Wrists, feet and hands)")                                      \
  X(RPG,                23, "rpg",                nullptr, SWITCH, INT,        rpg,                          \
    RULE_UNLIMITED,                            30,  0,  23, "Rpg", "1 = Enables rpg", "")                    \
  X(REACTIONTIME,       34, "reactiontime",       "re",    INT,    INT,        reactiontime,                 \
    RULE_UNLIMITED,                             3,  0,  -1, nullptr, nullptr, nullptr)                       \
  X(DRAWWINNER,         24, "drawwinner",         "dw",    INT,    INT,        drawwinner,                   \
    RULE_UNLIMITED,                            31, 30,  -1, nullptr, nullptr, nullptr)                       \
  X(MAXCONTACTS,        25, "maxcontacts",        "mac",   INT,    CLAMPED,    maxcontacts,                  \
    RULE_LIMITS(8, 128),                       33, 31,  24, "Max Contacts",                                  \
    "Determines the collision accuracy(Higher amount is cpu intensive)", "")
// clang-format on

// Rule ids: they select the rule's row and index the keep flags.
enum RuleId {
#define KELMORAD_RULE_ID(ID, id, ...) RULE_##ID = id,
  KELMORAD_RULES(KELMORAD_RULE_ID)
#undef KELMORAD_RULE_ID
};

// Bit values of RuleSet::flags.
enum RuleFlagBits {
  RULE_FLAG_DISQUALIFICATION = 1,
  RULE_FLAG_DISMEMBERMENT = 2,
  RULE_FLAG_NO_GRIP = 4,
  RULE_FLAG_FRACTURE = 8,
};

// A complete set of rules. Records are compared and copied byte for byte, so the
// record holds no pointers and every instance is zeroed whole (padding included)
// before it is filled.
struct RuleSet {
  int matchframes;
  int turnframes[RULE_TURNFRAMES_MAX];
  int turnframes_count;
  char turnframes_text[RULE_TEXT_SIZE];
  int batch_frames;
  int opening_frames;
  int opening_turnframes;
  int reactiontime;
  int engagedistance;
  int engageheight;
  int engagerotation;
  int engagespace;
  char engage_text[RULE_TEXT_SIZE];
  float engageplayerpos[RULE_ENGAGE_PLAYERS][3];
  int engageplayerrot[RULE_ENGAGE_PLAYERS][3];
  // 1 when engageplayerpos and engageplayerrot place the fighters; ENGAGE_REFUSED
  // when an ENGAGE line of the game gave a position that is no number.
  uint8_t engage_explicit;
  int damage;
  int flags;
  int sumo;
  char mod[RULE_TEXT_SIZE];
  // The carried fields: NEWGAME payload fields that belong to no rule, named by
  // their payload position. The game acts on none of them; it keeps them as the
  // server sent them and writes them back into the lines it writes, so that a
  // replay read and written again keeps its line whole.
  int carried_field_11;  // 0 in both presets
  int dojotype;
  int dojosize;
  int carried_field_24;
  int dismemberthreshold;
  int fracturethreshold;
  int pointthreshold;
  int numplayers;
  int carried_field_17;  // held to 1 or below (0 reads as 1), as numplayers is to 2
  int teams;
  int team[2];
  int carried_field_16;
  int dqtimeout;
  float gravity[3];
  int dqflag;
  int rpg;
  int drawwinner;
  int maxcontacts;
};

// Kinds of a rule: how the game-rules window and the Lua API show it.
enum RuleKind {
  RULE_KIND_TEXT = 0,
  RULE_KIND_SWITCH = 1,
  RULE_KIND_INT = 2,
};

// How a rule's text is read into its field and written back as text.
enum RuleForm {
  RULE_FORM_INT,         // the leading integer ("%i")
  RULE_FORM_CLAMPED,     // the leading integer clamped to the limits
  RULE_FORM_IN_RANGE,    // the leading integer when within the limits, else 0
  RULE_FORM_FLAG_BIT,    // the bit of flags: set by 1, cleared by anything else ("1" or "0")
  RULE_FORM_TURN_LIST,   // comma list of turn lengths, each clamped to the limits
  RULE_FORM_MOD_NAME,    // "classic" or a file under data/mod; any other name is refused
  RULE_FORM_ENGAGE_POS,  // comma list of start positions ("%.2f"), see parse_engageplayerpos
  RULE_FORM_ENGAGE_ROT,  // comma list of start rotations, see parse_engageplayerrot
  RULE_FORM_GRAVITY,     // three blank-separated floats ("%.2f %.2f %.2f")
  RULE_FORM_COUNT,
};

// One rule of the list above.
struct RuleSpec {
  int id;
  const char *name;
  const char *short_name;  // null: no rule_table row, no text sets or reads it
  int kind;                // RuleKind
  RuleForm form;
  size_t offset;  // of the field in RuleSet
  int low;        // limits of the clamped, in-range and turn-list forms
  int high;
  int bit;         // the flags bit of RULE_FORM_FLAG_BIT
  int newgame;     // 1-based payload position, 0 none
  int keep;        // payload position that sets its replay keep flag, 0 none
  int remembered;  // keep flag its settings row sets, -1 no row
  const char *label;  // settings row, null none
  const char *description;
  const char *hint;
};

// clang-format off
inline constexpr RuleSpec rule_specs[] = {
#define KELMORAD_RULE_SPEC(ID, id, name, short_name, kind, form, field, limits, newgame, keep, remembered,  \
                           label, description, hint)                                                      \
  {id, name, short_name, RULE_KIND_##kind, RULE_FORM_##form, offsetof(RuleSet, field), limits, newgame,   \
   keep, remembered, label, description, hint},
  KELMORAD_RULES(KELMORAD_RULE_SPEC)
#undef KELMORAD_RULE_SPEC
};
// clang-format on

// How many rules satisfy test.
template <typename Test>
constexpr int count_rule_specs(Test test) {
  int n = 0;
  for (const RuleSpec &rule : rule_specs) n += test(rule) ? 1 : 0;
  return n;
}

// The size of each keep array: one past the largest id.
constexpr int RULE_ID_COUNT = [] {
  int n = 0;
  for (const RuleSpec &rule : rule_specs) n = rule.id >= n ? rule.id + 1 : n;
  return n;
}();
// The named rules: the rows of rule_table, without its end row.
constexpr int RULE_TABLE_ROWS =
    count_rule_specs([](const RuleSpec &rule) { return rule.short_name != nullptr; });
// The rules with a settings row.
constexpr int RULE_SETUP_ROWS = count_rule_specs([](const RuleSpec &rule) { return rule.label != nullptr; });
static_assert(RULE_ID_COUNT == 35 && RULE_TABLE_ROWS == 26 && RULE_SETUP_ROWS == 25,
              "the keep arrays, rule_table and the settings rows keep their sizes");

struct RuleRow {
  int id;
  const char *name;
  const char *short_name;
  int kind;
};

// The named rules in search order, ended by a row with id -1 and null names.
inline constexpr std::array<RuleRow, RULE_TABLE_ROWS + 1> rule_table = [] {
  std::array<RuleRow, RULE_TABLE_ROWS + 1> rows{};
  int n = 0;
  for (const RuleSpec &rule : rule_specs) {
    if (rule.short_name) rows[n++] = {rule.id, rule.name, rule.short_name, rule.kind};
  }
  rows[n] = {-1, nullptr, nullptr, 0};
  return rows;
}();

// The int or float member of rules at a RuleSpec (or payload) offset.
inline int *rule_int_at(RuleSet *rules, size_t offset) {
  return reinterpret_cast<int *>(reinterpret_cast<char *>(rules) + offset);
}
inline const int *rule_int_at(const RuleSet *rules, size_t offset) {
  return reinterpret_cast<const int *>(reinterpret_cast<const char *>(rules) + offset);
}
inline float *rule_float_at(RuleSet *rules, size_t offset) {
  return reinterpret_cast<float *>(reinterpret_cast<char *>(rules) + offset);
}
inline const float *rule_float_at(const RuleSet *rules, size_t offset) {
  return reinterpret_cast<const float *>(reinterpret_cast<const char *>(rules) + offset);
}

// Keep flags per rule id: a non-zero flag keeps that rule against presets and
// mods. rule_keep_flags serve live play, replay_rule_keep_flags while a replay
// plays (LocalState::replay_mode non-zero) for every record but the local rules,
// which the player sets for the next offline game whatever plays; the choice is
// made at every call. The live flags are set by the remembered rules of the
// settings and by NEWGAME lines too short to carry gravity and dqflag, and cleared
// at the end of every game start outside a replay and by the player's choice of a
// mod (note_local_mod_choice).
extern int rule_keep_flags[RULE_ID_COUNT];
extern int replay_rule_keep_flags[RULE_ID_COUNT];

// The rule records of the run, zero until a preset, a line or a new game fills them.
RuleSet *get_rules();             // the current rules of the running game
RuleSet *get_mod_rules();         // the rules as the loaded mod set them
RuleSet *get_local_rules();       // the rules of local (offline) games
RuleSet *get_game_start_rules();  // the rules the current game started with
RuleSet *get_online_rules();      // the rules a fresh online game starts with

// Where a rule's text comes from, for the three forms that treat sources apart.
enum RuleSource {
  // Play: mod files, the console, scripts, presets. A mod name is checked, maxcontacts
  // clamped, and a turn list also sets its text and the game state's first_turnframes.
  RULE_SOURCE_PLAY,
  // The same, writing nothing but rules (no game state): for a record filled off the
  // main thread.
  RULE_SOURCE_DETACHED,
  // The remembered rules of the settings file, stored as written: the mod name
  // unchecked, maxcontacts unclamped, turn lengths without their text or the game
  // state's first_turnframes.
  RULE_SOURCE_SETTINGS,
};

// The id of the rule a name or short name names ("dismember" too), -1 for none.
int find_rule_id(const char *name);

// Sets one rule from text, as its form reads text from that source. Returns 0 when
// the name is known (also when a mod name is refused), 1 for an unknown name;
// prints nothing.
int set_rule(const char *name, const char *value, RuleSet *rules, RuleSource source = RULE_SOURCE_PLAY);
// As set_rule, but returns 0 and changes nothing when the rule is kept in the
// keep array that guards rules now (see the keep flags above).
int set_rule_unless_kept(const char *name, const char *value, RuleSet *rules);
// set_rule_unless_kept on rules, then, when that returned 0, on the mod rules copy.
// Returns the first result.
int set_rule_both(const char *name, const char *value, RuleSet *rules);

// ---- the world of the local rules ----
// A local game plays the local rules on the world their mod names. When that world
// is the one the local rules were last played on, they play as they stand, whatever
// world the games between built (a replay's, a room's: those games leave the local
// rules alone), with what the player set since. When it is another (a mod chosen, or
// the start's own mod at the first game), the local game resets them to that world's
// own: the mod's gamerule lines over the offline preset (the built-in world: the
// preset), kept rules kept (match/new_game.h). The local rules start as the
// built-in world's (the settings reset them to the offline preset).

// 1 when the local rules were last played on the world mod names; 0 after a choice.
int local_rules_played_on(const char *mod);
// The mod of that world, empty after a choice: what a local game start records and
// the Mod Maker's backup of the local rules gives back with them.
const char *local_rules_world();
void set_local_rules_world(const char *mod);
// The player chose the mod the local rules name (loadmod, the mods window, the mod
// rule the console or the game rules window sets): the next local game resets the
// rules to the mod's own, the mod on show included, as the game rules window's hint
// says ("resets the game rules to the ones defined in the modifier"). The live keep
// flags go too: they keep what a start brought (the remembered rules) against that
// start's preset and its own mod, not against a mod the player chooses afterwards,
// the first choice after the start included.
void note_local_mod_choice();
// Whether the remembered value of rule id still stands: the live keep flag its
// settings row raises is up, from the settings read at start-up (with Remember on)
// to the end of the start's first game or the player's choice of a mod. The flag
// keeps the rule against presets and mod lines; maxcontacts, whose row raises
// another rule's flag and which the preset sets whatever is kept, is kept by the
// game start through it (match/new_game.cpp).
bool remembered_rule_stands(int id);

// The value of a rule as text, "none" for an unknown name or id. The text lives
// in one static 256-byte buffer that the next call of either function overwrites.
const char *get_rule_text(const char *name, const RuleSet *rules);
const char *format_rule_value(int id, const RuleSet *rules);

// Turn lengths from a comma list (each clamped to 1..500, at most 32); the first
// number also goes unclamped into the game state's first_turnframes.
void parse_turnframes(const char *text, RuleSet *rules);
// parse_turnframes without its write of first_turnframes: safe off the main thread.
void parse_turnframes_values(const char *text, RuleSet *rules);
// Explicit start positions (floats) and rotations (integers), x, y, z per fighter.
// Only a position list that ends exactly at the last fighter's z turns the explicit
// placement on; a rotation list can only keep or clear it.
void parse_engageplayerpos(const char *text, RuleSet *rules);
void parse_engageplayerrot(const char *text, RuleSet *rules);

// Built-in presets: 0 offline, 1 online (any other value is offline). Kept rules
// keep their values; mod, the opening values, the online reaction time,
// maxcontacts, numplayers, carried_field_11/17 and teams are set regardless.
void apply_rule_preset(int preset, RuleSet *rules);
void apply_offline_rule_preset(RuleSet *rules);
// The preset as it reads with no rule kept, writing nothing but rules: for a record
// filled off the main thread (the server list's), where the keep flags do not apply.
void apply_rule_preset_unkept(int preset, RuleSet *rules);
void apply_online_rule_preset(RuleSet *rules);
