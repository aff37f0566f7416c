#include "gui/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/music.h"
#include "audio/sound.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "sim/game_end.h"
#include "sim/mem.h"
#include "sim/number_lists.h"
#include "sim/rules.h"
#include "sim/util.h"

int setup_reload_count = 0;

namespace {

constexpr const char *kWriteFailed = "Unable to open default.cfg\n";
constexpr const char *kHeader = "#Automatically generated from Setup. Don't edit\n";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The stored volume, not get_effects_volume: that reads 0 while sound is off, and
// a run without an audio device would save the volume as 0.
int stored_effects_volume() { return effects_volume; }

// A row backed by an option.
constexpr SetupRow option_row(int index, const char *key, const char *label, int kind, int option,
                              SetupApply apply, SetupReload reload = SETUP_RELOAD_NEVER, int low = 0,
                              int high = 0) {
  return {index, key, label, kind, "", "", option, apply, low, high, reload, nullptr, nullptr};
}

// A row whose value is kept in another record, read and set through its functions.
constexpr SetupRow record_row(int index, const char *key, const char *label, int kind, int (*get)(),
                              void (*set)(int)) {
  return {index, key, label, kind, "", "", -1, SETUP_ASSIGN, 0, 0, SETUP_RELOAD_NEVER, get, set};
}

}  // namespace

// clang-format off
// Each row: index, key, label and kind; then the option and how a value applies to it,
// or the reader and setter of a value kept elsewhere.
const SetupRow setup_table[SETUP_ROWS + 1] = {
  option_row(0,  "mousebuttons",     "Mouse Buttons",              SETUP_TEXT_FIELD,
             OPTION_MOUSEBUTTONS, SETUP_ASSIGN),
  option_row(1,  "backgroundclick",  "Background Click",           SETUP_CHECK_BOX,
             OPTION_BACKGROUNDCLICK, SETUP_CLAMP, SETUP_RELOAD_NEVER, 0, 1),
  record_row(2,  "volume",           "Effects Volume",             SETUP_SLIDER,
             stored_effects_volume, set_effects_volume),
  record_row(3,  "musicvolume",      "Music Volume",               SETUP_SLIDER,
             music_volume, set_music_volume),
  record_row(4,  "chattoggle",       "Chat Toggle",                SETUP_KEY_BINDING,
             get_chat_toggle, set_chat_toggle),
  option_row(5,  "fullscreen",       "Fullscreen",                 SETUP_CHECK_BOX,
             OPTION_FULLSCREEN, SETUP_ASSIGN, SETUP_RELOAD_ALWAYS),
  option_row(6,  "autosave_rpl",     "Autosave replays",           SETUP_CHECK_BOX,
             OPTION_AUTOSAVE, SETUP_IS_ONE),
  option_row(7,  "rememberrules",    "Remember Game Rules",        SETUP_CHECK_BOX,
             OPTION_REMEMBERRULES, SETUP_IS_ONE),
  option_row(8,  "framerate",        "Lower Frame Rate Cap",       SETUP_CHECK_BOX,
             OPTION_FRAMERATE, SETUP_EITHER, SETUP_RELOAD_NEVER, 30, 60),
  // Shaders always count: the renderer is chosen anew even when unchanged.
  option_row(9,  "shaders",          "Shaders",                    SETUP_CHECK_BOX,
             OPTION_SHADERS, SETUP_FLIP, SETUP_RELOAD_ALWAYS),
  // A flip, not an assignment, so a command-line value of 2 becomes 3.
  option_row(10, "fluid",            "    Fluid Blood",            SETUP_CHECK_BOX,
             OPTION_FLUID, SETUP_FLIP, SETUP_RELOAD_WHEN_SET),
  option_row(11, "reflection",       "    Reflections",            SETUP_CHECK_BOX,
             OPTION_REFLECTION, SETUP_FLIP, SETUP_RELOAD_WHEN_SET),
  option_row(12, "softshadow",       "    Soft Shadows",           SETUP_CHECK_BOX,
             OPTION_SOFTSHADOW, SETUP_FLIP, SETUP_RELOAD_WHEN_SET),
  option_row(13, "ambientocclusion", "    Ambient Occlusion",      SETUP_CHECK_BOX,
             OPTION_AMBIENTOCCLUSION, SETUP_FLIP, SETUP_RELOAD_WHEN_SET),
  option_row(14, "bumpmapping",      "    Bump-mapping",           SETUP_CHECK_BOX,
             OPTION_BUMPMAPPING, SETUP_FLIP, SETUP_RELOAD_WHEN_SET),
  option_row(15, "raytracing",       "    Ray Tracing",            SETUP_CHECK_BOX,
             OPTION_RAYTRACING, SETUP_FLIP, SETUP_RELOAD_WHEN_SET),
  option_row(16, "particles",        "Particles",                  SETUP_CHECK_BOX,
             OPTION_PARTICLES, SETUP_IS_ONE),
  option_row(17, "trails",           "Trails",                     SETUP_CHECK_BOX,
             OPTION_TRAILS, SETUP_IS_ONE),
  option_row(18, "hair",             "Hair",                       SETUP_CHECK_BOX,
             OPTION_HAIR, SETUP_IS_ONE),
  option_row(19, "hairquality",      "Shader Hair",                SETUP_CHECK_BOX,
             OPTION_HAIRQUALITY, SETUP_IS_ONE),
  option_row(20, "bodytextures",     "Body Textures",              SETUP_CHECK_BOX,
             OPTION_BODYTEXTURES, SETUP_FLIP, SETUP_RELOAD_WHEN_SET),
  option_row(21, "noreload",         "Disable Graphics Reloading", SETUP_CHECK_BOX,
             OPTION_NORELOAD, SETUP_FLIP),
  option_row(22, "width",            "Window Width ",              SETUP_TEXT_FIELD,
             OPTION_WIDTH, SETUP_IN_RANGE, SETUP_RELOAD_WHEN_SET, 320, 4096),
  option_row(23, "height",           "Window Height",              SETUP_TEXT_FIELD,
             OPTION_HEIGHT, SETUP_IN_RANGE, SETUP_RELOAD_WHEN_SET, 240, 4096),
  option_row(24, "fixedframerate",   "Fixed Framerate",            SETUP_CHECK_BOX,
             OPTION_FIXEDFRAMERATE, SETUP_IS_ONE),
  option_row(25, "replaycache",      "Cache Replay",               SETUP_CHECK_BOX,
             OPTION_REPLAYCACHE, SETUP_IS_ONE),
  option_row(26, "beginner",         "Beginner",                   SETUP_TEXT_FIELD,
             OPTION_BEGINNER, SETUP_IS_ONE),
  {-1, nullptr, nullptr, 0, "", "", -1, SETUP_ASSIGN, 0, 0, SETUP_RELOAD_NEVER, nullptr, nullptr},
};
// clang-format on

// ---- ConfigStore ----

ConfigStore::ConfigStore() : path_(nullptr), head_(nullptr), tail_(nullptr) {}

ConfigStore::~ConfigStore() {
  mem_free(path_, ALLOC_CONFIG);
  ConfigEntry *entry = head_;
  while (entry) {
    ConfigEntry *next = entry->next;
    mem_free(entry, ALLOC_CONFIG);
    entry = next;
  }
}

ConfigEntry *ConfigStore::find(const char *key) const {
  // Compared as stored, so a key longer than 127 characters finds its cut entry.
  char cut[CONFIG_FIELD_SIZE];
  n_strncpyz(cut, key, CONFIG_FIELD_SIZE);
  for (ConfigEntry *entry = head_; entry; entry = entry->next) {
    if (strcmp(entry->key, cut) == 0) return entry;
  }
  return nullptr;
}

void ConfigStore::set(const char *key, const char *value) {
  // An empty key could not be read back as a key, so it is never stored.
  if (!key || !key[0]) return;
  if (!value) value = "";
  ConfigEntry *entry = find(key);
  if (!entry) {
    entry = static_cast<ConfigEntry *>(mem_alloc(sizeof(ConfigEntry), ALLOC_CONFIG));
    n_strncpyz(entry->key, key, CONFIG_FIELD_SIZE);
    entry->next = nullptr;
    if (tail_)
      tail_->next = entry;
    else
      head_ = entry;
    tail_ = entry;
  }
  n_strncpyz(entry->value, value, CONFIG_FIELD_SIZE);
  // A value is one line of the file: a line break would split the entry when the
  // file is read again.
  entry->value[strcspn(entry->value, "\r\n")] = '\0';
}

int ConfigStore::get(const char *key, char *out, int len) const {
  if (!key || !out || len < 1) return 1;
  const ConfigEntry *entry = find(key);
  if (!entry || !entry->value[0]) return 1;
  n_strncpyz(out, entry->value, len);
  return 0;
}

void ConfigStore::read_line(char *line) {
  if (line[0] == '#') return;
  char *p = line;
  while (is_blank(*p)) ++p;
  // An indented '#' is a comment too: such a key would turn into a comment line
  // the next time the file is written.
  if (*p == '\0' || *p == '#') return;
  char *key = p;
  while (*p && !is_blank(*p)) ++p;
  char *value = p;
  if (*p) {
    *p = '\0';
    value = p + 1;
  }
  // A key without a value is stored with an empty one: it counts as missing but
  // stays in the list and is written back as key "".
  set(key, trim_quotes(value));
}

int ConfigStore::read(const char *path, LoadStatus *status, const char *name) {
  if (!name) name = "default.cfg";
  if (!path || strlen(path) >= CONFIG_PATH_SIZE) return load_failed(status, stderr, "unable to open %s", name);
  if (!path_) path_ = static_cast<char *>(mem_alloc(CONFIG_PATH_SIZE, ALLOC_CONFIG));
  n_strncpyz(path_, path, CONFIG_PATH_SIZE);
  FILE *file = fopen(path, "r");
  if (!file) return load_failed(status, stderr, "unable to open %s", name);
  char line[CONFIG_LINE_SIZE];
  for (;;) {
    int len = 0;
    int c;
    bool any = false;
    // The rest of a line longer than 1023 characters is dropped: it never
    // becomes a line of its own, which could set a key nobody wrote.
    while ((c = fgetc(file)) != EOF && c != '\n') {
      any = true;
      if (len < CONFIG_LINE_SIZE - 1) line[len++] = static_cast<char>(c);
    }
    if (c == EOF && !any) break;
    line[len] = '\0';
    read_line(line);
    if (c == EOF) break;
  }
  fclose(file);
  load_succeeded(status);
  return 0;
}

int ConfigStore::write() const {
  if (!path_) {
    fputs(kWriteFailed, stderr);
    return 1;
  }
  // The new file is written beside the old one and renamed over it only when
  // every byte reached the disk, so a full disk never leaves a cut file behind.
  char temp[CONFIG_PATH_SIZE + 8];
  snprintf(temp, sizeof temp, "%s.tmp", path_);
  FILE *file = fopen(temp, "w");
  if (!file) {
    fputs(kWriteFailed, stderr);
    return 1;
  }
  bool ok = fputs(kHeader, file) >= 0;
  for (const ConfigEntry *entry = head_; ok && entry; entry = entry->next) {
    ok = fprintf(file, "%s \"%s\"\n", entry->key, entry->value) >= 0;
  }
  if (ok) ok = fflush(file) == 0 && !ferror(file);
  if (fclose(file) != 0) ok = false;
  if (ok) ok = rename(temp, path_) == 0;
  if (!ok) {
    remove(temp);
    fputs(kWriteFailed, stderr);
    return 1;
  }
  return 0;
}

// ---- Setup rows ----

namespace {

// The live value behind a row.
int setup_value(const SetupRow &row) { return row.get ? row.get() : option_value(row.option); }

void store_setup_value(const SetupRow &row, int value, OptionWrite write) {
  if (row.set) {
    row.set(value);
  } else {
    set_option(row.option, value, write);
  }
}

}  // namespace

int format_setup_value(int row, char *out, int size) {
  if (!out || size < 1) return 1;
  out[0] = '\0';
  if (row < 0 || row >= SETUP_ROWS) return 1;
  const SetupRow &r = setup_table[row];
  int v = setup_value(r);
  if (r.apply == SETUP_EITHER) v = v == r.high ? r.high : r.low;
  snprintf(out, static_cast<size_t>(size), "%i", v);
  return 0;
}

void apply_setup_value(int row, const char *text, OptionWrite write) {
  if (row < 0 || row >= SETUP_ROWS) return;
  const SetupRow &r = setup_table[row];
  const int v = leading_int(text);
  bool set = true;
  switch (r.apply) {
    case SETUP_ASSIGN: store_setup_value(r, v, write); break;
    case SETUP_CLAMP: store_setup_value(r, v < r.low ? r.low : (v > r.high ? r.high : v), write); break;
    case SETUP_IN_RANGE:
      set = v >= r.low && v <= r.high;
      if (set) store_setup_value(r, v, write);
      break;
    case SETUP_IS_ONE: store_setup_value(r, v == 1, write); break;
    case SETUP_EITHER: store_setup_value(r, v == r.high ? r.high : r.low, write); break;
    case SETUP_FLIP:
      set = setup_value(r) != static_cast<int>(v == 1);
      if (set) {
        flip_option(r.option);
      } else {
        // The value the player chose is the one there: it is theirs all the same.
        store_setup_value(r, setup_value(r), write);
      }
      break;
  }
  if (r.reload == SETUP_RELOAD_ALWAYS || (r.reload == SETUP_RELOAD_WHEN_SET && set)) ++setup_reload_count;
}

// ---- game rules ----

void apply_game_rule_value(int row, const char *text) {
  if (row < 0 || row >= GAME_RULE_SETUP_ROWS) return;
  // rpg names no rule: set_rule leaves the rules alone for it.
  set_rule(game_rule_setup_table[row].key, text, get_local_rules(), RULE_SOURCE_SETTINGS);
}

// ---- the whole file ----

void read_settings(const ConfigStore *store, const char *command_line_mod) {
  char value[CONFIG_FIELD_SIZE];
  auto found = [&](const char *key) { return store && store->get(key, value, sizeof value) == 0; };

  apply_rule_preset(0, get_local_rules());
  apply_rule_preset(0, get_mod_rules());

  for (int row = 0; row < SETUP_ROWS; ++row) {
    if (found(setup_table[row].key)) apply_setup_value(row, value);
  }
  setup_reload_count = 0;

  if (option_value(OPTION_REMEMBERRULES)) {
    for (int row = 0; row < GAME_RULE_SETUP_ROWS; ++row) {
      // The live flags whatever is playing.
      rule_keep_flags[game_rule_setup_table[row].keeps] = 1;
      if (found(game_rule_setup_table[row].key)) apply_game_rule_value(row, value);
    }
  }

  // A mod the command line names, or the settings remember from the last run, is
  // another world than the built-in one the preset above belongs to: the first local
  // game reads it, its gamerule lines over the preset, the remembered rules kept
  // against both by the flags set above (sim/rules.h).
  if (command_line_mod && command_line_mod[0])
    n_strncpyz(get_local_rules()->mod, command_line_mod, RULE_TEXT_SIZE);

  for (SoundCategory &category : sound_category_table) {
    if (!found(category.name)) continue;
    if (strcmp(value, "0") == 0)
      category.enabled = 0;
    else if (strcmp(value, "1") == 0)
      category.enabled = 1;
  }
}

void keep_settings(ConfigStore *store) {
  if (!store) return;
  const GameRecordsLock records;
  char text[CONFIG_FIELD_SIZE];
  for (int row = 0; row < SETUP_ROWS; ++row) {
    if (format_setup_value(row, text, sizeof text) == 0) store->set(setup_table[row].key, text);
  }
  if (option_value(OPTION_REMEMBERRULES)) {
    // The local rules: what the last local game played, with what the player set since.
    const RuleSet *rules = get_local_rules();
    for (int row = 0; row < GAME_RULE_SETUP_ROWS; ++row) {
      // "rpg" names no rule, so it is kept as the placeholder "none".
      const char *key = game_rule_setup_table[row].key;
      store->set(key, get_rule_text(key, rules));
    }
  }
  for (const SoundCategory &category : sound_category_table) {
    snprintf(text, sizeof text, "%i", category.enabled);
    store->set(category.name, text);
  }
}
