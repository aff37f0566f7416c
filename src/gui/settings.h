// The settings file default.cfg: the key/value store that holds it, and the two
// tables that tie its keys to the options, the audio volumes and the game rules.
// The Setup table is the options window's model too: the window shows its rows,
// fills and applies them here, and leaving it asks for the new window the applied
// rows count.
#pragma once

#include <array>

#include "options/options.h"
#include "sim/load_status.h"
#include "sim/rules.h"

constexpr int CONFIG_FIELD_SIZE = 128;  // key and value buffers: 127 characters kept
constexpr int CONFIG_PATH_SIZE = 256;   // the stored path: 255 characters
constexpr int CONFIG_LINE_SIZE = 1024;  // a line of the file is read up to 1023 characters

struct ConfigEntry {
  char key[CONFIG_FIELD_SIZE];
  char value[CONFIG_FIELD_SIZE];
  ConfigEntry *next;
};

// The entries of default.cfg in the order they were first seen. Keys are unique;
// an entry whose value is empty counts as missing. Entries are never removed, so
// keys this version does not know are written back as they were read.
class ConfigStore {
 public:
  ConfigStore();
  ~ConfigStore();
  ConfigStore(const ConfigStore &) = delete;
  ConfigStore &operator=(const ConfigStore &) = delete;

  // Remembers path (also when the file cannot be opened, so that a first start
  // still saves) and merges the file's lines into the entries. Returns 0, or 1
  // with "unable to open <name>" on stderr and in status (optional); name is how
  // the message calls the file, default.cfg unless the store holds another one.
  int read(const char *path, LoadStatus *status = nullptr, const char *name = "default.cfg");
  // Copies the value of key into out (len bytes, always terminated) and returns
  // 0; returns 1 when the key is missing or its value is empty.
  int get(const char *key, char *out, int len) const;
  // Replaces the value of key or appends a new entry; both are cut to 127
  // characters.
  void set(const char *key, const char *value);
  // Rewrites the remembered path through a temporary file. Returns 0, or 1 with
  // "Unable to open default.cfg" on stderr, leaving the old file as it was.
  int write() const;
  // The first entry (list order), or null.
  const ConfigEntry *head() const { return head_; }

 private:
  ConfigEntry *find(const char *key) const;
  void read_line(char *line);

  char *path_;
  ConfigEntry *head_;
  ConfigEntry *tail_;
};

// Kinds of a Setup row: how the Setup window shows it.
enum SetupKind : int {
  SETUP_KEY_BINDING = 0,
  SETUP_CHECK_BOX = 1,
  SETUP_TEXT_FIELD = 2,
  SETUP_SLIDER = 3,
};

// How a Setup row applies the decimal value v of a text.
enum SetupApply : int {
  SETUP_ASSIGN,    // := v
  SETUP_CLAMP,     // := v clamped to low..high
  SETUP_IN_RANGE,  // := v when low <= v <= high, else unchanged
  SETUP_IS_ONE,    // := (v == 1)
  SETUP_EITHER,    // := high when v == high, else low; written back the same way
  SETUP_FLIP,      // flipped (exclusive-or 1) when it differs from (v == 1)
};

// When applying a Setup row counts in setup_reload_count.
enum SetupReload : int {
  SETUP_RELOAD_NEVER,
  SETUP_RELOAD_ALWAYS,
  SETUP_RELOAD_WHEN_SET,  // when the value was stored or flipped
};

constexpr int SETUP_ROWS = 27;  // read and written; the Setup window shows 0..23
constexpr int GAME_RULE_SETUP_ROWS = RULE_SETUP_ROWS;

struct SetupRow {
  int index;          // equals the row number
  const char *key;    // the default.cfg key
  const char *label;  // shown by the Setup window
  int kind;           // SetupKind
  const char *text_a;  // unused, empty
  const char *text_b;  // unused, empty
  int option;  // the option_table id behind the row; -1 for a value kept elsewhere
  SetupApply apply;
  int low;  // the limits of SETUP_CLAMP and SETUP_IN_RANGE, the two values of SETUP_EITHER
  int high;
  SetupReload reload;
  // A value kept outside option_table (the volumes, the chat key): its reader and
  // its setter. Null for option rows.
  int (*get)();
  void (*set)(int value);
};

// The Setup rows in order, ended by a row with a null key.
extern const SetupRow setup_table[SETUP_ROWS + 1];

struct GameRuleSetupRow {
  int index;                // equals the row number
  const char *key;          // the default.cfg key: the rule's name
  const char *label;        // shown by the game-rules window
  const char *description;  // shown by the game-rules window
  const char *hint;         // shown by the game-rules window, may be empty
  int keeps;                // the keep flag set when the remembered rules are read
};

// The game-rule rows in order, ended by a row with a null key: every rule of the
// rule list that has a settings label.
inline constexpr std::array<GameRuleSetupRow, GAME_RULE_SETUP_ROWS + 1> game_rule_setup_table = [] {
  std::array<GameRuleSetupRow, GAME_RULE_SETUP_ROWS + 1> rows{};
  int n = 0;
  for (const RuleSpec &rule : rule_specs) {
    if (!rule.label) continue;
    rows[n] = {n, rule.name, rule.label, rule.description, rule.hint, rule.remembered};
    ++n;
  }
  rows[n] = {-1, nullptr, nullptr, nullptr, nullptr, -1};
  return rows;
}();

// Applied Setup values since the last reset that need the window and the
// renderer rebuilt; leaving the options window asks for a new video mode when it
// is not 0, and resets it.
extern int setup_reload_count;

// Writes the current value of a Setup row as decimal text; returns 0, or 1 with
// an empty text for a row outside the table.
int format_setup_value(int row, char *out, int size);
// Applies a decimal text to a Setup row's setting, an option's as write says
// (options.h: the options window's rows the player changed are the player's
// choice); a row outside the table is ignored.
void apply_setup_value(int row, const char *text, OptionWrite write = OptionWrite::ROUTINE);
// Applies a text to one rule of the local rules as the settings file stores it
// (set_rule from RULE_SOURCE_SETTINGS); a row outside the table is ignored.
void apply_game_rule_value(int row, const char *text);

// Applies the store (the shell's global object slot 17) at start-up: rule
// presets, Setup values, the remembered rules (with their keep flags), the mod named
// on the command line (empty or null: none) and the sound categories. A null store
// applies no keys.
void read_settings(const ConfigStore *store, const char *command_line_mod);
// Puts the current settings into the store (the Setup rows, the remembered rules,
// the sound categories), under GameRecordsLock (sim/game_end.h). The main loop keeps
// the game's store current on every pass, so that whichever path ends the game
// writes it (ConfigStore::write, the end's settings writer) as the player last had
// it, the quit watchdog included, which never reads the live values. Nothing for a
// null store.
void keep_settings(ConfigStore *store);
