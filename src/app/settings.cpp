#include "app/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/music.h"
#include "app/sound.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "sim/mem.h"
#include "sim/rules.h"
#include "sim/util.h"

int setup_reload_count = 0;

// clang-format off
const SetupRow setup_table[SETUP_ROWS + 1] = {
  {0,  "mousebuttons",     "Mouse Buttons",              SETUP_TEXT_FIELD,  "", "", OPTION_MOUSEBUTTONS},
  {1,  "backgroundclick",  "Background Click",           SETUP_CHECK_BOX,   "", "", OPTION_BACKGROUNDCLICK},
  {2,  "volume",           "Effects Volume",             SETUP_SLIDER,      "", "", -1},
  {3,  "musicvolume",      "Music Volume",               SETUP_SLIDER,      "", "", -1},
  {4,  "chattoggle",       "Chat Toggle",                SETUP_KEY_BINDING, "", "", -1},
  {5,  "fullscreen",       "Fullscreen",                 SETUP_CHECK_BOX,   "", "", OPTION_FULLSCREEN},
  {6,  "autosave_rpl",     "Autosave replays",           SETUP_CHECK_BOX,   "", "", OPTION_AUTOSAVE},
  {7,  "rememberrules",    "Remember Game Rules",        SETUP_CHECK_BOX,   "", "", OPTION_REMEMBERRULES},
  {8,  "framerate",        "Lower Frame Rate Cap",       SETUP_CHECK_BOX,   "", "", OPTION_FRAMERATE},
  {9,  "shaders",          "Shaders",                    SETUP_CHECK_BOX,   "", "", OPTION_SHADERS},
  {10, "fluid",            "    Fluid Blood",            SETUP_CHECK_BOX,   "", "", OPTION_FLUID},
  {11, "reflection",       "    Reflections",            SETUP_CHECK_BOX,   "", "", OPTION_REFLECTION},
  {12, "softshadow",       "    Soft Shadows",           SETUP_CHECK_BOX,   "", "", OPTION_SOFTSHADOW},
  {13, "ambientocclusion", "    Ambient Occlusion",      SETUP_CHECK_BOX,   "", "", OPTION_AMBIENTOCCLUSION},
  {14, "bumpmapping",      "    Bump-mapping",           SETUP_CHECK_BOX,   "", "", OPTION_BUMPMAPPING},
  {15, "raytracing",       "    Ray Tracing",            SETUP_CHECK_BOX,   "", "", OPTION_RAYTRACING},
  {16, "particles",        "Particles",                  SETUP_CHECK_BOX,   "", "", OPTION_PARTICLES},
  {17, "trails",           "Trails",                     SETUP_CHECK_BOX,   "", "", OPTION_TRAILS},
  {18, "hair",             "Hair",                       SETUP_CHECK_BOX,   "", "", OPTION_HAIR},
  {19, "hairquality",      "Shader Hair",                SETUP_CHECK_BOX,   "", "", OPTION_HAIRQUALITY},
  {20, "bodytextures",     "Body Textures",              SETUP_CHECK_BOX,   "", "", OPTION_BODYTEXTURES},
  {21, "noreload",         "Disable Graphics Reloading", SETUP_CHECK_BOX,   "", "", OPTION_NORELOAD},
  {22, "width",            "Window Width ",              SETUP_TEXT_FIELD,  "", "", OPTION_WIDTH},
  {23, "height",           "Window Height",              SETUP_TEXT_FIELD,  "", "", OPTION_HEIGHT},
  {24, "fixedframerate",   "Fixed Framerate",            SETUP_CHECK_BOX,   "", "", OPTION_FIXEDFRAMERATE},
  {25, "replaycache",      "Cache Replay",               SETUP_CHECK_BOX,   "", "", OPTION_REPLAYCACHE},
  {26, "beginner",         "Beginner",                   SETUP_TEXT_FIELD,  "", "", OPTION_BEGINNER},
  {-1, nullptr,            nullptr,                      0,                 "", "", -1},
};

const GameRuleSetupRow game_rule_setup_table[GAME_RULE_SETUP_ROWS + 1] = {
  {0,  "mod",                "Mod",                     "Game modifier",
       "Click to select a modifier (resets the game rules to the ones defined in the modifier)"},
  {1,  "matchframes",        "Match frames",            "Number of frames in a match", ""},
  {2,  "turnframes",         "Turn frames",             "Number of frames in every match turn",
       "E.g.: 50  or  20,30,40"},
  {3,  "flags",              "Flags",
       "0 = None , 1 = DQ , 2 = Decap , 4 = No gripping , 8 - Fractures",
       "Add value to combine. E.g. 3 = DQ and Decap"},
  {4,  "dismemberment",      "Dismemberment",           "1 = Enables dismemberment", ""},
  {5,  "fracture",           "Fracture",                "1 = Enables fractures", ""},
  {6,  "disqualification",   "Disqualifications",       "1 = Enables disqualification", ""},
  {7,  "dqtimeout",          "DQ timeout",              "Grace period for disqualification", ""},
  {8,  "dqflag",             "DQ flag",
       "0 = None , 1 = Immediate DQ outside dojo (even if timeout is set)", ""},
  {9,  "dismemberthreshold", "Dismember Threshold",     "Force threshold for joints dismemberment", ""},
  {10, "fracturethreshold",  "Fracture Threshold",      "Force threshold for fractures", ""},
  {11, "pointthreshold",     "Point Threshold",
       "0 = Normal Score , 1 or more = Scoring with points", ""},
  {12, "dojotype",           "Dojo Type",               "0 = Square dojo , 1 = Round dojo", ""},
  {13, "dojosize",           "Dojo Size",               "Size of dojo", ""},
  {14, "engagedistance",     "Engage Distance",         "Initial distance between opponents", ""},
  {15, "engageheight",       "Engage Height",           "Initial height of opponents", ""},
  {16, "engagerotation",     "Engage Rotation",         "Rotation of opponents",
       "E.g. 180 makes opponents stand back to back"},
  {17, "engagespace",        "Engage Space",            "Distance between by standers in 2 vs 2 matches", ""},
  {18, "engageplayerpos",    "Players Engage Position",
       "Sets the engage position in space for all players", "E.g. 0,2,0, 0,0,4"},
  {19, "engageplayerrot",    "Players Engage Rotation",
       "Sets the engage rotation for all players (currently around Z axis only)",
       "Engage position must be set.  E.g. 0,0,90, 0 0 0"},
  {20, "damage",             "Damage",                  "Determines what damage rewards with score",
       "0 = Damage to opponent , 1 = Damage to anyone , 2 = Damage to player"},
  {21, "gravity",            "Gravity",                 "Sets the gravity force in the game",
       "E.g. 0 0 -9.82 (Sets to the gravity on Earth)"},
  {22, "sumo",               "Sumo",                    "Which bodyparts are exempted for causing loss (DQ) or damage",
       "0 = Classic (Feet and hands) , 1 = Sumo (Wrists, feet and hands)"},
  {23, "rpg",                "Rpg",                     "1 = Enables rpg", ""},
  {24, "maxcontacts",        "Max Contacts",
       "Determines the collision accuracy(Higher amount is cpu intensive)", ""},
  {-1, nullptr,              nullptr,                   nullptr, nullptr},
};
// clang-format on

namespace {

constexpr const char *kReadFailed = "unable to open default.cfg\n";
constexpr const char *kWriteFailed = "Unable to open default.cfg\n";
constexpr const char *kHeader = "#Automatically generated from Setup. Don't edit\n";

// Texts of the file and of the Setup window are read as strtol does in base 10;
// the result is cut to int range so that a huge number cannot wrap around.
int read_int(const char *text) {
  if (!text) return 0;
  long v = strtol(text, nullptr, 10);
  if (v > 0x7fffffffL) return 0x7fffffff;
  if (v < -0x7fffffffL - 1) return -0x7fffffff - 1;
  return static_cast<int>(v);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Turn lengths for the local rules. The settings file may hold anything, and a
// length of 0 or less would never end a turn, so every piece is clamped to
// 1..500 like the rule setter does; unlike it, the turn-frames text and the game
// state's first turn length are left alone.
void store_turnframes(const char *text, RuleSet *rules) {
  int count = 0;
  const char *piece = text;
  while (count < RULE_TURNFRAMES_MAX) {
    long v = strtol(piece, nullptr, 10);
    rules->turnframes[count++] = v < 1 ? 1 : (v > 500 ? 500 : static_cast<int>(v));
    const char *comma = strchr(piece, ',');
    if (!comma) break;
    piece = comma + 1;
  }
  rules->turnframes_count = count;
}

}  // namespace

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

int ConfigStore::read(const char *path) {
  if (!path || strlen(path) >= CONFIG_PATH_SIZE) {
    fputs(kReadFailed, stderr);
    return 1;
  }
  if (!path_) path_ = static_cast<char *>(mem_alloc(CONFIG_PATH_SIZE, ALLOC_CONFIG));
  n_strncpyz(path_, path, CONFIG_PATH_SIZE);
  FILE *file = fopen(path, "r");
  if (!file) {
    fputs(kReadFailed, stderr);
    return 1;
  }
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

int format_setup_value(int row, char *out, int size) {
  if (!out || size < 1) return 1;
  out[0] = '\0';
  if (row < 0 || row >= SETUP_ROWS) return 1;
  int v;
  switch (row) {
    // The stored volume, not get_effects_volume: that reads 0 while sound is
    // off, and a run without an audio device would save the volume as 0.
    case 2: v = effects_volume; break;
    case 3: v = music_volume(); break;
    case 4: v = get_chat_toggle(); break;
    case 8: v = option_value(OPTION_FRAMERATE) == 60 ? 60 : 30; break;
    default: v = option_value(setup_table[row].option); break;
  }
  snprintf(out, static_cast<size_t>(size), "%i", v);
  return 0;
}

void apply_setup_value(int row, const char *text) {
  if (row < 0 || row >= SETUP_ROWS) return;
  int v = read_int(text);
  int id = setup_table[row].option;
  bool on = v == 1;
  switch (row) {
    case 0: option_table[id].value = v; break;
    case 1: option_table[id].value = v < 0 ? 0 : (v > 1 ? 1 : v); break;
    case 2: set_effects_volume(v); break;
    case 3: set_music_volume(v); break;
    case 4: set_chat_toggle(v); break;
    case 5:
      option_table[id].value = v;
      ++setup_reload_count;
      break;
    case 8: option_table[id].value = v == 60 ? 60 : 30; break;
    case 9:
      // Shaders always count: the renderer is chosen anew even when unchanged.
      if (option_table[id].value != static_cast<int>(on)) flip_option(id);
      ++setup_reload_count;
      break;
    case 10: case 11: case 12: case 13: case 14: case 15: case 20:
      // A flip, not an assignment, so a command-line value of 2 becomes 3.
      if (option_table[id].value != static_cast<int>(on)) {
        flip_option(id);
        ++setup_reload_count;
      }
      break;
    case 21:
      if (option_table[id].value != static_cast<int>(on)) flip_option(id);
      break;
    case 22:
      if (v >= 320 && v <= 4096) {
        option_table[id].value = v;
        ++setup_reload_count;
      }
      break;
    case 23:
      if (v >= 240 && v <= 4096) {
        option_table[id].value = v;
        ++setup_reload_count;
      }
      break;
    default:  // 6, 7, 16 to 19, 24 to 26
      option_table[id].value = on;
      break;
  }
}

// ---- game rules ----

void apply_game_rule_value(int row, const char *text) {
  if (row < 0 || row >= GAME_RULE_SETUP_ROWS) return;
  if (!text) text = "";
  RuleSet *rules = get_local_rules();
  switch (row) {
    case 0: n_strncpyz(rules->mod, text, RULE_TEXT_SIZE); break;
    case 2: store_turnframes(text, rules); break;
    case 23: break;  // rpg: no rule of that name
    // Stored as given; the collision code keeps it within 8..128 where it counts.
    case 24: rules->maxcontacts = read_int(text); break;
    // The other rows set the rule exactly as the rule setter does.
    default: set_rule(game_rule_setup_table[row].key, text, rules); break;
  }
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
      // The live flags whatever is playing, indexed by row: the row of
      // maxcontacts (24) therefore keeps rule id 24, drawwinner.
      rule_keep_flags[row] = 1;
      if (found(game_rule_setup_table[row].key)) apply_game_rule_value(row, value);
    }
  }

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

int write_settings(ConfigStore *store) {
  if (!store) return 1;
  char text[CONFIG_FIELD_SIZE];
  for (int row = 0; row < SETUP_ROWS; ++row) {
    if (format_setup_value(row, text, sizeof text) == 0) store->set(setup_table[row].key, text);
  }
  if (option_value(OPTION_REMEMBERRULES)) {
    const RuleSet *rules = get_local_rules();
    for (int row = 0; row < GAME_RULE_SETUP_ROWS; ++row) {
      const char *key = game_rule_setup_table[row].key;
      // "rpg" names no rule: it is kept as a placeholder key.
      store->set(key, row == 23 ? "none" : get_rule_text(key, rules));
    }
  }
  for (const SoundCategory &category : sound_category_table) {
    snprintf(text, sizeof text, "%i", category.enabled);
    store->set(category.name, text);
  }
  return store->write();
}

int save_settings(ConfigStore *store) { return write_settings(store); }
