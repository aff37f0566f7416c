// The game rules: one RuleSet record per complete set of rules, the table of
// settable rule names, the text interface that sets and reads one rule by name,
// the two built-in presets and the keep flags that protect chosen rules.
#pragma once

#include <cstdint>

constexpr int RULE_TEXT_SIZE = 256;      // every text field, and the value buffer
constexpr int RULE_TURNFRAMES_MAX = 32;  // turn lengths per rule set
constexpr int RULE_ENGAGE_PLAYERS = 2;   // fighters with explicit engage values
constexpr int RULE_ID_COUNT = 35;        // ids 0..34, the size of each keep array
constexpr int RULE_TABLE_ROWS = 26;      // named rows, without the end row

// Rule ids: they select the field and index the keep flags. Id 23 (rpg) has no row
// in rule_table; 26 to 33 are unused.
enum RuleId {
  RULE_MOD = 0,
  RULE_MATCHFRAMES = 1,
  RULE_TURNFRAMES = 2,
  RULE_FLAGS = 3,
  RULE_DISMEMBERMENT = 4,
  RULE_FRACTURE = 5,
  RULE_DISQUALIFICATION = 6,
  RULE_DQTIMEOUT = 7,
  RULE_DQFLAG = 8,
  RULE_DISMEMBERTHRESHOLD = 9,
  RULE_FRACTURETHRESHOLD = 10,
  RULE_POINTTHRESHOLD = 11,
  RULE_DOJOTYPE = 12,
  RULE_DOJOSIZE = 13,
  RULE_ENGAGEDISTANCE = 14,
  RULE_ENGAGEHEIGHT = 15,
  RULE_ENGAGEROTATION = 16,
  RULE_ENGAGESPACE = 17,
  RULE_ENGAGEPLAYERPOS = 18,
  RULE_ENGAGEPLAYERROT = 19,
  RULE_DAMAGE = 20,
  RULE_GRAVITY = 21,
  RULE_SUMO = 22,
  RULE_RPG = 23,
  RULE_DRAWWINNER = 24,
  RULE_MAXCONTACTS = 25,
  RULE_REACTIONTIME = 34,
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
  uint8_t engage_explicit;
  int damage;
  int flags;
  int sumo;
  char mod[RULE_TEXT_SIZE];
  int newgame_value_11;
  int dojotype;
  int dojosize;
  int newgame_value_24;
  int dismemberthreshold;
  int fracturethreshold;
  int pointthreshold;
  int numplayers;
  int newgame_value_17;
  int teams;
  int team[2];
  int newgame_value_16;
  int dqtimeout;
  float gravity[3];
  int dqflag;
  int rpg;
  int drawwinner;
  int maxcontacts;
};

// Kinds of a rule_table row: how the game-rules window and the Lua API show it.
enum RuleKind {
  RULE_KIND_TEXT = 0,
  RULE_KIND_SWITCH = 1,
  RULE_KIND_INT = 2,
};

struct RuleRow {
  int id;
  const char *name;
  const char *short_name;
  int kind;
};

// The settable rules in search order, ended by a row with id -1 and null names.
extern const RuleRow rule_table[RULE_TABLE_ROWS + 1];

// Keep flags per rule id: a non-zero flag keeps that rule against presets and
// mods. rule_keep_flags serve live play, replay_rule_keep_flags while a replay
// plays (LocalState::replay_mode non-zero); the choice is made at every call.
extern int rule_keep_flags[RULE_ID_COUNT];
extern int replay_rule_keep_flags[RULE_ID_COUNT];

// The rule records of the run, zero until a preset, a line or a new game fills them.
RuleSet *get_rules();             // the current rules of the running game
RuleSet *get_mod_rules();         // the rules as the loaded mod set them
RuleSet *get_local_rules();       // the rules of local (offline) games
RuleSet *get_game_start_rules();  // the rules the current game started with
RuleSet *get_online_rules();      // the rules a fresh online game starts with

// Sets one rule from text. Returns 0 when the name is known (also when a mod name
// is refused), 1 for an unknown name; prints nothing.
int set_rule(const char *name, const char *value, RuleSet *rules);
// As set_rule, but returns 0 and changes nothing when the rule is kept in the
// active keep array.
int set_rule_unless_kept(const char *name, const char *value, RuleSet *rules);
// set_rule_unless_kept on rules, then, when that returned 0, on the mod rules copy.
// Returns the first result.
int set_rule_both(const char *name, const char *value, RuleSet *rules);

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
// maxcontacts, numplayers, newgame_value_11/17 and teams are set regardless.
void apply_rule_preset(int preset, RuleSet *rules);
void apply_offline_rule_preset(RuleSet *rules);
// The preset as it reads with no rule kept, writing nothing but rules: for a record
// filled off the main thread (the server list's), where the keep flags do not apply.
void apply_rule_preset_unkept(int preset, RuleSet *rules);
void apply_online_rule_preset(RuleSet *rules);
