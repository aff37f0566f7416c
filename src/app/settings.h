// The settings file default.cfg: the key/value store that holds it, and the two
// tables that tie its keys to the options, the audio volumes and the game rules.
#pragma once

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
  // with "unable to open default.cfg" on stderr.
  int read(const char *path);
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

constexpr int SETUP_ROWS = 27;           // read and written; the Setup window shows 0..23
constexpr int GAME_RULE_SETUP_ROWS = 25;

struct SetupRow {
  int index;          // equals the row number
  const char *key;    // the default.cfg key
  const char *label;  // shown by the Setup window
  int kind;           // SetupKind
  const char *text_a;  // unused, empty
  const char *text_b;  // unused, empty
  int option;  // the option_table id behind the row; -1 for the volumes and the chat key
};

// The Setup rows in order, ended by a row with a null key.
extern const SetupRow setup_table[SETUP_ROWS + 1];

struct GameRuleSetupRow {
  int index;                // equals the row number
  const char *key;          // the default.cfg key; a rule_table name except "rpg"
  const char *label;        // shown by the game-rules window
  const char *description;  // shown by the game-rules window
  const char *hint;         // shown by the game-rules window, may be empty
};

// The game-rule rows in order, ended by a row with a null key.
extern const GameRuleSetupRow game_rule_setup_table[GAME_RULE_SETUP_ROWS + 1];

// Applied Setup values since the last reset that need the window and the
// renderer rebuilt.
extern int setup_reload_count;

// Writes the current value of a Setup row as decimal text; returns 0, or 1 with
// an empty text for a row outside the table.
int format_setup_value(int row, char *out, int size);
// Applies a decimal text to a Setup row's setting; a row outside the table is
// ignored.
void apply_setup_value(int row, const char *text);
// Applies a text to one rule of the local rules; a row outside the table is
// ignored.
void apply_game_rule_value(int row, const char *text);

// Applies the store (the shell's global object slot 17) at start-up: rule
// presets, Setup values, the remembered rules, the mod named on the command line
// (empty or null: none) and the sound categories. A null store applies no keys.
void read_settings(const ConfigStore *store, const char *command_line_mod);
// Puts the current settings into the store and rewrites its file. Returns the
// result of ConfigStore::write (0 written, 1 failed); a null store gives 1.
int write_settings(ConfigStore *store);
int save_settings(ConfigStore *store);
