// Customisation files: item.dat, equipment.dat and the flame cache.
#include "customs/customs_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "customs/customs_lines.h"
#include "customs/flame_params.h"
#include "net/account.h"
#include "net/downloader.h"
#include "sim/file_policy.h"
#include "sim/number_lists.h"
#include "sim/records.h"
#include "sim/util.h"

namespace {

constexpr int kFlameNumbers = 256;  // numbers a cache line is read for

EquipmentRecord equipment;

enum WordResult { NO_WORD, WORD, WORD_TOO_LONG };

// A file line as the messages show it: the files come from the network, and their
// control bytes never reach the terminal.
struct ShownLine {
  char text[4 * CUSTOMS_FILE_LINE + 1];
  explicit ShownLine(const char *line) { escape_control_text(line, text, sizeof text); }
};

// The line's first white-space separated word into word. A word longer than
// CUSTOMS_KEY_MAX characters is not copied: no key is that long.
WordResult first_word(const char *line, char (&word)[CUSTOMS_KEY_MAX + 1]) {
  const char *p = line;
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) p++;
  size_t len = 0;
  while (p[len] != '\0' && !std::isspace(static_cast<unsigned char>(p[len]))) {
    if (++len > static_cast<size_t>(CUSTOMS_KEY_MAX)) return WORD_TOO_LONG;
  }
  if (len == 0) return NO_WORD;
  std::memcpy(word, p, len);
  word[len] = '\0';
  return WORD;
}

// The dispatch every file line goes through: comment, key word, row, semicolon.
// who names the caller in the messages. Returns the arguments after the first
// ';' of a line whose key find() accepts, or null (failure or comment, told by
// *comment).
template <typename Find>
const char *dispatch_line(const char *line, const char *who, Find find, bool *comment) {
  *comment = line[0] == '#';
  if (*comment) return nullptr;
  char word[CUSTOMS_KEY_MAX + 1];
  const WordResult result = first_word(line, word);
  if (result == NO_WORD) {
    fprintf(stderr, "%s wrong start %s", who, ShownLine(line).text);
    return nullptr;
  }
  if (result == WORD_TOO_LONG || !find(word)) {
    fprintf(stderr, "%s no op found %s", who, ShownLine(line).text);
    return nullptr;
  }
  const char *semicolon = std::strchr(line, ';');
  return semicolon ? semicolon + 1 : nullptr;
}

// Writes the lines that emit gives to path through a temporary file; 0, or 1 with "<who> failed to open %s\n" or "<who> failed to
// write %s\n". The folder is often a player's that a game server named, so the
// file and its temporary name are made beneath the game folder, and in custom/
// only there (player_file_folder_rule): a link planted in the player's folder that
// leads out of the game folder, or out of custom/ into data/ or replay/, fails the
// open before anything is made where it leads.
template <typename Emit>
int write_whole_file(const char *path, const char *who, Emit emit) {
  FileReplace out;
  FolderRule rule{player_file_folder_rule(path)};
  if (!file_replace_begin(&out, FILE_GAME_BENEATH, path, 0, &rule)) {
    fprintf(stderr, "%s failed to open %s\n", who, path);
    return 1;
  }
  FILE *file = out.file;
  const bool ok = emit([file](const char *line) { return fputs(line, file) != EOF; });
  if (file_replace_end(&out, ok) != 0 || !ok) {
    fprintf(stderr, "%s failed to write %s\n", who, path);
    return 1;
  }
  return 0;
}

// A name that may become the folder "custom/<name>": terminated within size, not
// empty (is_safe_path takes "" for the current folder) and one safe component.
bool usable_folder_name(const char *name, int size) {
  const size_t len = strnlen(name, static_cast<size_t>(size));
  return len > 0 && len < static_cast<size_t>(size) && is_safe_path(name, 0);
}

bool fighter_exists(int fighter) { return fighter >= 0 && fighter < MAX_PLAYERS; }

}  // namespace

// ---- item.dat ----

int parse_custom(char *line, CustomsRecord *rec) {
  if (!line || !rec) return 1;
  bool comment = false;
  const CustomsLine *row = nullptr;
  const char *args = dispatch_line(line, "parse_custom",
                                   [&row](const char *word) { return (row = find_customs_line(word)) != nullptr; },
                                   &comment);
  if (comment) return 0;
  if (!args) return 1;
  row->read(args, rec);
  return 0;
}

int make_player_file_folders(const char *path) {
  FolderRule rule{player_file_folder_rule(path)};
  return file_policy_make_folders(FILE_GAME_BENEATH, path, &rule);
}

int save_customs(const char *path, const CustomsRecord *rec) {
  if (!path || !rec) return 1;
  // A folder refused is reported by the open that follows.
  make_player_file_folders(path);
  return write_whole_file(path, "save_customs", [rec](auto put) {
    for (const CustomsLine *row = customs_line_table; row->key; row++)
      if (!put(row->write(0, rec))) return false;
    return true;
  });
}

int load_customs(const char *path, CustomsRecord *rec) {
  if (!rec) return 1;
  clear_customs_record(rec);
  FILE *file = path ? file_policy_fopen(FILE_GUEST_READER, path, "r") : nullptr;
  if (!file) return 1;
  char line[CUSTOMS_FILE_LINE];
  int failed = 0;
  while (fgets(line, sizeof line, file)) {
    if (parse_custom(line, rec) != 0) {
      fprintf(stderr, "load_customs failed to parse '%s' in file %s\n", ShownLine(line).text, path);
      failed++;
    }
  }
  fclose(file);
  return failed;
}

const char *player_customs_path(int fighter, char *path, int size) {
  if (!fighter_exists(fighter) || !path || size <= 0) return nullptr;
  const char *name = players[fighter].custom_name;
  if (!usable_folder_name(name, NAME_SIZE)) return nullptr;
  const int len = snprintf(path, size, "custom/%s/item.dat", name);
  return len > 0 && len < size ? path : nullptr;
}

int save_player_customs(int fighter) {
  char path[NAME_SIZE + 32];
  if (!player_customs_path(fighter, path, sizeof path)) return 1;
  return save_customs(path, &players[fighter].customs);
}

// ---- equipment.dat ----

const char *custom_write_ghost(const EquipmentRecord *rec) {
  static char buffer[CUSTOMS_LINE_SIZE];
  snprintf(buffer, sizeof buffer, "GHOST 0;%i %i %i\n", rec->values[0], rec->values[1], rec->values[2]);
  return buffer;
}

void custom_read_ghost(const char *args, EquipmentRecord *rec) {
  const char *p = args;
  for (int i = 0; i < 3 && p; i++) p = scan_int(p, &rec->values[i]);
}

const EquipmentLine equipment_line_table[2] = {
    {"GHOST", custom_write_ghost, custom_read_ghost},
    {nullptr, nullptr, nullptr},
};

int parse_equipment(char *line, EquipmentRecord *rec) {
  if (!line || !rec) return 1;
  bool comment = false;
  const EquipmentLine *found = nullptr;
  auto find = [&found](const char *word) {
    for (const EquipmentLine *row = equipment_line_table; row->key; row++)
      if (std::strcmp(row->key, word) == 0) return (found = row) != nullptr;
    return false;
  };
  const char *args = dispatch_line(line, "parse_equipment", find, &comment);
  if (comment) return 0;
  if (!args) return 1;
  found->read(args, rec);
  return 0;
}

int save_equipment(const char *path) {
  if (!path) return 1;
  return write_whole_file(data_file_path(path, 1), "save_equipment", [](auto put) {
    for (const EquipmentLine *row = equipment_line_table; row->key; row++)
      if (!put(row->write(&equipment))) return false;
    return true;
  });
}

int load_equipment(const char *path, EquipmentRecord *rec) {
  if (!path || !rec) return 1;
  FILE *file = file_policy_fopen(FILE_GUEST_READER, data_file_path(path, 0), "r");
  if (!file) return 1;
  *rec = EquipmentRecord{};
  char line[CUSTOMS_FILE_LINE];
  int failed = 0;
  while (fgets(line, sizeof line, file)) {
    if (parse_equipment(line, rec) != 0) {
      fprintf(stderr, "load_equipment failed to parse %s\n", ShownLine(line).text);
      failed++;
    }
  }
  fclose(file);
  return failed;
}

int load_equipment_global(const char *path) { return load_equipment(path, &equipment); }

EquipmentRecord *get_equipment_record() { return &equipment; }

const char *equipment_path(const char *folder, char *path, int size) {
  if (!folder || !path || size <= 0 || !usable_folder_name(folder, NAME_SIZE)) return nullptr;
  const int len = snprintf(path, size, "custom/%s/equipment.dat", folder);
  return len > 0 && len < size ? path : nullptr;
}

// ---- data/flames.dat ----

int parse_custom_flame(char *line, FlameRecord *rec) {
  if (!line || !rec) return 1;
  bool comment = false;
  const char *args = dispatch_line(line, "parse_custom_flame",
                                   [](const char *word) { return find_customs_line(word) != nullptr; }, &comment);
  if (comment) return 0;
  if (!args) return 1;
  float values[kFlameNumbers] = {};
  parse_float_list(args, kFlameNumbers, values);
  for (int i = 0; i < FLAME_PARAMS; i++) flame_set_param(rec, i, values[i]);
  return 0;
}

int load_cache_flame(const char *path, FlameRecord *records, int max) {
  if (!records || max <= 0) return 0;
  std::memset(static_cast<void *>(records), 0, sizeof *records * static_cast<size_t>(max));
  FILE *file = path ? fopen(path, "r") : nullptr;
  if (!file) return 0;
  char line[CUSTOMS_FILE_LINE];
  int filled = 0;
  while (filled < max && fgets(line, sizeof line, file)) {
    if (parse_custom_flame(line, &records[filled]) == 0)
      filled++;
    else
      fprintf(stderr, "load_cache_flame failed to parse '%s' in file %s\n", ShownLine(line).text, path);
  }
  fclose(file);
  return filled;
}

int read_local_qi() {
  const char *folder = get_user_folder_name();
  if (!folder || !is_safe_path(folder, 0)) return 0;
  char path[512];
  snprintf(path, sizeof path, "custom/%s/item.dat", folder);
  auto record = std::make_unique<CustomsRecord>();
  load_customs(path, record.get());
  return record->BELT;
}
