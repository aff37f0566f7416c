// The customisation files, all in the line syntax of customs_lines.h: a player's
// "custom/<base name>/item.dat" (one CustomsRecord), the local player's
// "custom/<base name>/equipment.dat" (the GHOST line's three values) and the flame
// cache "data/flames.dat" (one FlameRecord per line). GL-free (library customs).
//
// Files are written under a temporary name (".tmp" beside the target), every write
// and the close are checked, and only a complete file is renamed over the old
// one: a failed save reports 1 and leaves the old file as it was. Folder names
// come from servers and replay files, so a fighter's folder is used only when its
// base name passes is_safe_path(name, 0); a refused name touches no file. item.dat
// and equipment.dat are read through the file policy (sim/file_policy.h): one that
// leads out of the game folder, through a link even one swapped in meanwhile, reads
// as a missing file. They are written beneath the game folder, and a name in
// custom/ only inside custom/ (net/downloader.h's player_file_folder_rule, judged
// on each folder as it is opened): a player's folder that a link leads out of
// custom/ (into data/, replay/) fails the save as an unwritable file does, and
// nothing is made where the link leads.
#pragma once

#include "sim/customs.h"

constexpr int CUSTOMS_FILE_LINE = 2048;  // lines are read in pieces of 2047 characters
constexpr int CUSTOMS_KEY_MAX = 255;     // longest first word that can be a key

// ---- item.dat ----

// Applies one line: 0 for success or a comment ("#" first), 1 for failure. An empty
// line prints "parse_custom wrong start %s", a first word that is no key (or longer
// than 255 characters, which no key is) "parse_custom no op found %s", both with
// the whole line to standard error; a line without ';' fails silently.
int parse_custom(char *line, CustomsRecord *rec);
// Makes the folders on the way to a customisation file the game writes (custom/
// <name>/) beneath the game folder, under the rule its writes keep: none where a
// link points, none out of custom/. 0, or -1 with errno (file_policy_make_folders).
int make_player_file_folders(const char *path);
// Writes the 60 lines of the table with item 0, creating the file's folders first.
// 0 on success; 1 with "save_customs failed to open %s\n" when the file cannot be
// created, or "save_customs failed to write %s\n" when a write, the close or the
// rename fails.
int save_customs(const char *path, const CustomsRecord *rec);
// Clears rec, then applies every line of the file. Returns the number of lines
// that failed, each reported as "load_customs failed to parse '%s' in file %s\n";
// 1 when the file does not open (rec stays cleared). Callers only report the
// result, so a missing file and one bad line both give 1.
int load_customs(const char *path, CustomsRecord *rec);
// The local player's qi: the BELT of its own item.dat ("custom/<user folder>/
// item.dat"), 0 without one or for a folder name that is not safe. Read afresh each
// time: a download or another program may change the file. Main thread only (the
// reader's buffers are the main thread's).
int read_local_qi();
// "custom/<base name>/item.dat" of the fighter into path (size bytes); null when
// the fighter does not exist or its base name may not become a folder name.
const char *player_customs_path(int fighter, char *path, int size);
// Saves the fighter's record as its item.dat; 1 when the name is refused or the
// save fails.
int save_player_customs(int fighter);

// ---- equipment.dat ----

struct EquipmentRecord {
  int values[3];  // the GHOST line's values
};

struct EquipmentLine {
  const char *key;
  const char *(*write)(const EquipmentRecord *rec);
  void (*read)(const char *args, EquipmentRecord *rec);
};

// {"GHOST", custom_write_ghost, custom_read_ghost}, then a row whose key is null.
extern const EquipmentLine equipment_line_table[2];
// "GHOST 0;%i %i %i\n" in its own 1024-byte buffer.
const char *custom_write_ghost(const EquipmentRecord *rec);
// "%i %i %i"; values missing from the line keep theirs.
void custom_read_ghost(const char *args, EquipmentRecord *rec);
// As parse_custom over equipment_line_table, with "parse_equipment wrong start %s"
// and "parse_equipment no op found %s".
int parse_equipment(char *line, EquipmentRecord *rec);
// The global record (zero at start) to the file; 0, or 1 with
// "save_equipment failed to open %s\n" (or "... failed to write ...").
int save_equipment(const char *path);
// 1 with the record untouched when the file does not open; otherwise the three
// values zeroed, every line applied ("load_equipment failed to parse %s\n" for each
// failure) and the failures counted.
int load_equipment(const char *path, EquipmentRecord *rec);
int load_equipment_global(const char *path);
EquipmentRecord *get_equipment_record();
// "custom/<folder>/equipment.dat" into path; null when folder may not become a
// folder name.
const char *equipment_path(const char *folder, char *path, int size);

// ---- data/flames.dat ----

// One cache line into rec: 0 for success or a comment (rec unchanged), 1 for
// failure ("parse_custom_flame wrong start %s", "parse_custom_flame no op found %s",
// silent without ';'). Any key of customs_line_table is accepted; up to 256
// numbers are read and the first 52 set the parameters (missing ones 0).
int parse_custom_flame(char *line, FlameRecord *rec);
// Zeroes max records, then fills them line by line until the file ends or max
// records are filled; a comment fills an all-zero record, a failed line
// ("load_cache_flame failed to parse '%s' in file %s\n") fills none. Returns the
// records filled: 0 when the file does not open, so the caller's "unable to load"
// report is not hidden behind one empty record.
int load_cache_flame(const char *path, FlameRecord *records, int max);
