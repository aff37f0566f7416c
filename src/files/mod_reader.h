// The mod language reader: one statement a line, run against a module-wide reading
// state (context and selections) into the reader's own world definition and the
// mod rule set. Also the error reporter every mod function uses. Main thread only;
// one read at a time.
#pragma once

#include <cstdio>

#include "sim/load_status.h"
#include "sim/records.h"

constexpr int MOD_READ_BUFFER_SIZE = 2048;  // a longer line arrives in pieces
constexpr int MOD_LINE_SIZE = 256;          // the first 255 characters of a line count
constexpr int MOD_MESSAGE_SIZE = 256;
constexpr int MOD_PATH_SIZE = 256;  // "data/mod/<name>" and "custom/<name>/rpg.kmm"
constexpr int MOD_LOG_SIZE = 2048;
constexpr int MOD_COMMAND_COUNT = 44;
constexpr int MOD_FIRST_VERSION_WITH_DEFAULT_DM = 12;  // a negative dm_threshold keeps -1
constexpr int MOD_OLD_PLACEMENT_VERSION = 10;

enum ModContext {
  MOD_CONTEXT_NONE = 0,
  MOD_CONTEXT_BODY = 1,
  MOD_CONTEXT_JOINT = 2,
  MOD_CONTEXT_WORLD = 3,
  MOD_CONTEXT_BLOOD = 4,
  MOD_CONTEXT_HOLD = 5,
  MOD_CONTEXT_HOLD_ACTIVE = 6,
  MOD_CONTEXT_RELAX = 7,
  MOD_CONTEXT_RELAX_ACTIVE = 8,
  MOD_CONTEXT_ENV_OBJ = 9,
  MOD_CONTEXT_ENV_OBJ_JOINT = 10,
  MOD_CONTEXT_GAMERULE = 11,
};

// Context-mask bits of a command row: the bit of each context the statement acts
// in. The reader refuses a statement in any other context with the row's refusal,
// after the statement's argument check and before its handler runs.
constexpr int mod_context_bit(int context) { return 1 << context; }
enum ModContextMask : int {
  MOD_IN_NONE = 1 << MOD_CONTEXT_NONE,
  MOD_IN_BODY = 1 << MOD_CONTEXT_BODY,
  MOD_IN_JOINT = 1 << MOD_CONTEXT_JOINT,
  MOD_IN_WORLD = 1 << MOD_CONTEXT_WORLD,
  MOD_IN_ENV_OBJ = 1 << MOD_CONTEXT_ENV_OBJ,
  MOD_IN_ENV_OBJ_JOINT = 1 << MOD_CONTEXT_ENV_OBJ_JOINT,
  MOD_IN_GAMERULE = 1 << MOD_CONTEXT_GAMERULE,
  // blood, hold, hold_active, relax, relax_active: the colours of the player's own settings
  MOD_IN_PLAYER_COLOURS = 1 << MOD_CONTEXT_BLOOD | 1 << MOD_CONTEXT_HOLD | 1 << MOD_CONTEXT_HOLD_ACTIVE |
                          1 << MOD_CONTEXT_RELAX | 1 << MOD_CONTEXT_RELAX_ACTIVE,
  MOD_IN_ANY = (1 << (MOD_CONTEXT_GAMERULE + 1)) - 1,
};

// A statement's argument as its check read it, handed on to its handler.
struct ModArgument {
  const char *text;  // the trimmed argument; null for a statement that takes none
  double reals[4];   // the reals the check read, 0 past count
  int ints[3];       // the integers the check read, 0 past count
  int count;         // how many numbers the check read
};

struct ModCommand {
  const char *keyword;  // null ends the table
  // Acts on the reading state and the selection; 0 applied, 1 not (the reader
  // ignores it). Runs only in the contexts of the mask.
  int (*handler)(const ModArgument &argument);
  int context_mask;    // ModContextMask
  int takes_argument;  // 1: the line must carry a non-empty argument; 0: no argument
  // Reads the argument into the record and reports a faulty one (false: the line
  // stops there). Null: nothing to read beforehand.
  bool (*check)(const ModCommand &command, ModArgument *argument);
  // The report in a context outside the mask: a printf format given the context
  // number (for a "%i" in it); null the "<keyword> statement out of context" text,
  // empty for no report.
  const char *refusal;
};

// The 44 statements in search order (first match wins), ended by a row without keyword.
extern const ModCommand mod_command_table[MOD_COMMAND_COUNT + 1];

struct ModReaderState {
  int context;              // ModContext
  int player;               // definition set (0 or 1) body and joint statements write
  int body;                 // 0..20, -1 none
  int joint;                // 0..19, -1 none
  int env_object;           // 0..127, -1 none
  int env_joint;            // 0..15, -1 none
  bool shared_definitions;  // no player statement read: every fighter uses set 0
  bool version_seen;        // a version statement in the current file
  bool position_seen;       // a body or joint pos applied in the current file
  int version;              // the last version statement's value, 0 when none
  char message[MOD_MESSAGE_SIZE];
};

struct ModErrorLog {
  char formatted[MOD_LOG_SIZE];
  char last[MOD_LOG_SIZE];  // the last distinct message; survives files and games
  int repeat_count;         // repeats of `last` in a row (0 after a new message)
  char log[MOD_LOG_SIZE];   // the editor's console text, always terminated
  int log_pos;              // where the next entry goes
  int entry_start;          // the last entry: its text without line feed or marker
  int entry_length;
  int entry_ends_line;  // the entry's text ended in a line feed
  int log_changed;      // set by every report; the editor clears it
};

ModReaderState *get_mod_reader_state();
ModErrorLog *get_mod_error_log();
// The reader's definition (objects, object joints, world values); its fighter
// pointers are bound by finish_world_definition.
WorldDef *get_mod_world_def();
// Definition set 0 or 1 (BODY_TABLE_ROWS / JOINT_TABLE_ROWS rows); null otherwise.
BodyDef *get_mod_body_set(int set);
JointDef *get_mod_joint_set(int set);
// The defaults of every definition set: copies of the compiled-in tables.
const BodyDef *get_base_body_definitions();
const JointDef *get_base_joint_definitions();

// Reads "data/mod/<name>" after resetting the definition and the mod rules (the
// previous file's context and object selections carry over). 0 read; 1 when the
// name is empty, unsafe or too long, or no regular file opens there ("Unable to
// open mod data/mod/%s"); the defaults are in place either way. Then call
// finish_world_definition. status (optional) gets the outcome and that report,
// also when mod_error stays silent online or for a repeat; lines the reader
// complained about do not fail the read.
int open_mod(const char *name, LoadStatus *status = nullptr);
// The mod editor's twin: always the offline preset, gamerule lines change locked rules.
int open_mod_editor(const char *name, LoadStatus *status = nullptr);
// The report of a mod that does not open, through mod_error: "Unable to open mod
// data/mod/%s"; status (optional) becomes that failure. The match flow calls it
// for a name it refuses itself.
void report_unopened_mod(const char *name, LoadStatus *status = nullptr);
// Reads "custom/<fighter_name>/rpg.kmm" into definition set `player` (0 or 1) on top
// of what is there. 0 read; 1 with "Unable to open mod custom/%s/rpg.kmm" on stdout
// (and in status) when the name is unsafe or the file does not open, or for a set
// other than 0 or 1.
int open_rpg_mod(int player, const char *fighter_name, LoadStatus *status = nullptr);

// The two halves of open_mod around opening the file, for readers of other
// streams (the fuzz harness): steps before the file (preset, mod name, defaults,
// reading state, colour tail) and the reading of every line with the version fix.
// begin returns 1 when the name may not become a path (the mod rule then keeps
// "classic").
int begin_mod_read(const char *name, int editor);
void read_mod_lines(FILE *file, int editor);
// Whether a line of the mod read since begin_mod_read (open_mod) named the rule of
// id (sim/rules.h), kept or not: a gamerule line or the gravity statement. The
// world then has a value of its own for the rule; false for another.
bool mod_lines_name_rule(int id);

// Runs one line. The editor's twin applies gamerule lines with set_rule.
void parse_mod_cmd(const char *line);
void parse_mod_cmd_editor(const char *line);

// Default objects (friction 0), object joints and definition sets; nothing else.
void reset_world_definition();
// Binds the four fighter records to their definition sets, copies version and
// message, and returns the reader's definition.
WorldDef *finish_world_definition();

// The module's report: offline to stderr, the chat and the log (a repeat only
// marks the log); online nothing at all. The chat is reached through
// file_notice_hook (null: no chat line, as in tests and the fuzz harness; stderr
// and the log still get the report).
void mod_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// 0..20, -1 when no body part has the name.
int find_body_index(const char *name);
// 0..19 ("l_axilla" is 7), -1 when no joint has the name.
int find_joint_index(const char *name);
// Makes definition set 0 the defaults of every later definition set.
void store_definitions_as_builtin();

// Fills guest_write_hooks.mod_definitions (options/guest_writes.h): the rows of the
// reader's tables, which a world built from a mod uses as they are, so that a stop
// puts a script's change of them back.
void install_mod_guest_marks();
// Switches to the old placement version when the file placed body parts or joints
// without a version statement; returns version_seen.
int apply_position_version_fix();

// Puts the whole module back to its program-start state: reading state, error log,
// definition sets and base definitions (tests and the fuzz harness).
void reset_mod_module();
