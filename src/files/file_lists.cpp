// File lists: the names of one directory's files that match a pattern.
#include "files/file_lists.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "sim/mem.h"
#include "sim/global_objects.h"
#include "sim/mem_object.h"

namespace {

// Needs no create call: with a null array and capacity 0, the first append allocates 0 + 20 = 20
// slots.
FileList static_list = {nullptr, FILE_LIST_INITIAL_CAPACITY, FILE_LIST_GROWTH, 0, 0,
                        ALLOC_STATIC_FILE_NAMES};

// The array and its capacity stay, so the next scan refills the same slots. Each block is freed
// under the tag it was allocated with.
void free_names(FileList *list) {
  for (int i = 0; i < list->count; i++) mem_free(list->names[i], list->name_tag);
  list->count = 0;
}

// Appends one name (already checked to fit a block), growing the array when full.
void append_name(FileList *list, const char *name) {
  if (list->count >= list->capacity) {
    // The fallback keeps the capacity rising even for a growth of 0 or less; a full list of 20
    // normally goes to 40.
    const int grown = list->capacity + (list->growth > 0 ? list->growth : FILE_LIST_GROWTH);
    auto **names =
        static_cast<char **>(mem_alloc(sizeof(char *) * static_cast<size_t>(grown), ALLOC_GENERAL));
    // An empty list may have a null array, which memcpy must not be given even for zero bytes.
    if (list->count > 0) {
      memcpy(names, list->names, sizeof(char *) * static_cast<size_t>(list->count));
    }
    mem_free(list->names, ALLOC_GENERAL);
    list->names = names;
    list->capacity = grown;
  }
  char *block = static_cast<char *>(mem_alloc(FILE_NAME_BLOCK, list->name_tag));
  // The zero fill supplies the terminator, since the copy below leaves it out: a 62-character name
  // is followed by two zero bytes.
  memset(block, 0, FILE_NAME_BLOCK);
  memcpy(block, name, strlen(name));
  list->names[list->count++] = block;
}

// Opens directory or reports it; null when it does not open.
DIR *open_listing(const char *directory) {
  DIR *dir = directory ? opendir(directory) : nullptr;
  if (!dir) fprintf(stderr, "cant open the directory %s\n", directory ? directory : "");
  return dir;
}

// Appends the matching names of an open directory and closes it; the number added.
int append_matches(FileList *list, DIR *dir, const char *pattern) {
  int added = 0;
  while (const dirent *entry = readdir(dir)) {
    // The match is on a substring, not on the extension: "rpl" also keeps "old.rpl.bak".
    if (pattern && !strstr(entry->d_name, pattern)) continue;
    if (strlen(entry->d_name) > FILE_NAME_MAX) continue;
    append_name(list, entry->d_name);
    added++;
  }
  closedir(dir);
  return added;
}

// The folder and pattern of each list a refresh rescans (slots 0..3).
struct SlotFolder {
  const char *directory;
  const char *pattern;
};
// clang-format off
constexpr SlotFolder slot_folders[] = {
  {"replay",      "rpl"},  // SLOT_REPLAY_LIST
  {"data/script", "lua"},  // SLOT_SCRIPT_LIST
  {"data/mod",    "kmm"},  // SLOT_MOD_LIST
  {"data/shader", "inc"},  // SLOT_SHADER_LIST
};
// clang-format on
constexpr int SLOT_FOLDERS = static_cast<int>(sizeof slot_folders / sizeof slot_folders[0]);
// The slot number indexes the table directly. This checks only the number of rows; their order has
// to follow the slot numbers by hand.
static_assert(SLOT_FOLDERS == SLOT_SHADER_LIST + 1, "one folder per rescanned slot");

// What the last refresh of each of slots 0..3 returned.
int slot_found[SLOT_FOLDERS];

}  // namespace

// ---- file lists ----

void file_list_create(FileList **holder) {
  // *holder is overwritten without being read, so it must not already own a list.
  if (!holder) return;
  FileList *list = mem_new<FileList>(ALLOC_GLOBAL_OBJECTS);
  list->initial_capacity = FILE_LIST_INITIAL_CAPACITY;
  list->growth = FILE_LIST_GROWTH;
  list->count = 0;
  list->capacity = FILE_LIST_INITIAL_CAPACITY;
  list->name_tag = ALLOC_FILE_NAMES;
  list->names = static_cast<char **>(
      mem_alloc(sizeof(char *) * FILE_LIST_INITIAL_CAPACITY, ALLOC_GENERAL));
  *holder = list;
}

void file_list_destroy(FileList **holder) {
  if (!holder || !*holder) return;
  // The names and the array go first, because the record holds the only pointer to them.
  file_list_release_array(*holder);
  mem_delete(*holder, ALLOC_GLOBAL_OBJECTS);
  *holder = nullptr;
}

FileList *file_list_get(FileList **holder) { return holder ? *holder : nullptr; }

FileList *file_list_clear(FileList **holder) {
  if (!holder || !*holder) return nullptr;
  free_names(*holder);
  return *holder;
}

// The old names are freed before the directory is opened, which is why a failed open leaves an
// empty list.
int file_list_scan(FileList **holder, const char *directory, const char *pattern) {
  FileList *list = file_list_clear(holder);
  if (!list) return -1;
  DIR *dir = open_listing(directory);
  if (!dir) return -1;
  return append_matches(list, dir, pattern);
}

int file_list_append(FileList **holder, const char *name) {
  FileList *list = file_list_get(holder);
  if (!list || !name || strlen(name) > FILE_NAME_MAX) return -1;
  append_name(list, name);
  return 0;
}

FileList *static_file_list_get() { return &static_list; }

void static_file_list_clear() { free_names(&static_list); }

// first_entry is not tested against pattern and counts in the result: with three matches the
// return is 4. One longer than 62 characters is left out silently.
int static_file_list_scan(const char *directory, const char *pattern, const char *first_entry) {
  free_names(&static_list);
  DIR *dir = open_listing(directory);
  if (!dir) return 0;
  if (first_entry && strlen(first_entry) <= FILE_NAME_MAX) append_name(&static_list, first_entry);
  append_matches(&static_list, dir, pattern);
  return static_list.count;
}

// Capacity must drop to 0 along with the null array, so that the next append allocates instead of
// writing through null.
void file_list_release_array(FileList *list) {
  if (!list) return;
  free_names(list);
  mem_free(list->names, ALLOC_GENERAL);
  list->names = nullptr;
  list->capacity = 0;
}

// ---- the slot lists ----

FileList *slot_file_list(int slot) {
  if (slot < 0 || slot >= FILE_LIST_SLOTS) return nullptr;
  return global_object<FileList>(static_cast<GlobalSlot>(slot));
}

int slot_list_scan(int slot, const char *directory, const char *pattern) {
  FileList *list = slot_file_list(slot);
  if (!list || !directory) return -1;
  // The address of a local pointer is enough as a holder here, because a scan changes the record
  // and never the holder.
  return file_list_scan(&list, directory, pattern);
}

int slot_list_count(int slot) {
  const FileList *list = slot_file_list(slot);
  return list ? list->count : 0;
}

// The name stays owned by the list; the next scan or clear of the slot frees it.
const char *slot_list_entry(int slot, int n) {
  const FileList *list = slot_file_list(slot);
  if (!list || n < 0 || n >= list->count) return nullptr;
  return list->names[n];
}

// This is the list's own array, not a copy, and an append that has to grow it frees it.
char **slot_list_names(int slot, int *count) {
  *count = 0;
  FileList *list = slot_file_list(slot);
  if (!list) return nullptr;
  *count = list->count;
  return list->names;
}

int refresh_slot_list(int slot) {
  // An early return leaves the result of the previous refresh in place.
  if (slot < 0 || slot >= SLOT_FOLDERS || !slot_file_list(slot)) return 0;
  slot_found[slot] = slot_list_scan(slot, slot_folders[slot].directory, slot_folders[slot].pattern);
  return slot_found[slot];
}

// This is the stored scan result, not the current count, so names appended since then do not show
// in it.
int slot_list_found(int slot) { return slot >= 0 && slot < SLOT_FOLDERS ? slot_found[slot] : 0; }
