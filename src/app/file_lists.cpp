// File lists: the names of one directory's files that match a pattern.
#include "app/file_lists.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "sim/mem.h"
#include "sim/mem_object.h"

namespace {

// Starts with no array and capacity 0, so the first append_name allocates one: 0 + 20 gives 20
// slots.
FileList static_list = {nullptr, FILE_LIST_INITIAL_CAPACITY, FILE_LIST_GROWTH, 0, 0,
                        ALLOC_STATIC_FILE_NAMES};

// The array and its capacity stay, so the next scan refills the same slots. name_tag must still be
// the tag the blocks were allocated with.
void free_names(FileList *list) {
  for (int i = 0; i < list->count; i++) mem_free(list->names[i], list->name_tag);
  list->count = 0;
}

// Appends one name (already checked to fit a block), growing the array when full.
void append_name(FileList *list, const char *name) {
  if (list->count >= list->capacity) {
    // A full list of 20 with growth 20 moves to 40 slots; a growth of 0 or less falls back to the
    // default, so the array always gains room.
    const int grown = list->capacity + (list->growth > 0 ? list->growth : FILE_LIST_GROWTH);
    auto **names =
        static_cast<char **>(mem_alloc(sizeof(char *) * static_cast<size_t>(grown), ALLOC_GENERAL));
    // A list with no array yet has null names, which memcpy must not be given even for zero bytes.
    if (list->count > 0) {
      memcpy(names, list->names, sizeof(char *) * static_cast<size_t>(list->count));
    }
    mem_free(list->names, ALLOC_GENERAL);
    list->names = names;
    list->capacity = grown;
  }
  char *block = static_cast<char *>(mem_alloc(FILE_NAME_BLOCK, list->name_tag));
  // Zeroing the whole block supplies the terminator, since the copy below leaves it out.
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
    // A plain, case-sensitive substring test, not a wildcard: ".ogg" also accepts "a.ogg.bak".
    if (pattern && !strstr(entry->d_name, pattern)) continue;
    if (strlen(entry->d_name) > FILE_NAME_MAX) continue;
    // The name is copied because the next readdir may overwrite the entry.
    append_name(list, entry->d_name);
    added++;
  }
  closedir(dir);
  return added;
}

}  // namespace

// ---- file lists ----

void file_list_create(FileList **holder) {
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
  // The names go before the record, which holds the array pointer and the tag needed to free them.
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

// An empty holder gives -1 too, while 0 means the directory opened but nothing matched.
int file_list_scan(FileList **holder, const char *directory, const char *pattern) {
  FileList *list = file_list_clear(holder);
  if (!list) return -1;
  DIR *dir = open_listing(directory);
  if (!dir) return -1;
  return append_matches(list, dir, pattern);
}

FileList *static_file_list_get() { return &static_list; }

void static_file_list_clear() { free_names(&static_list); }

// No argument may point into the static list's own names, which are freed before the arguments are
// read. first_entry skips the pattern test and is counted: with no matches the result is 1. One
// longer than 62 characters is dropped.
int static_file_list_scan(const char *directory, const char *pattern, const char *first_entry) {
  free_names(&static_list);
  DIR *dir = open_listing(directory);
  if (!dir) return 0;
  if (first_entry && strlen(first_entry) <= FILE_NAME_MAX) append_name(&static_list, first_entry);
  append_matches(&static_list, dir, pattern);
  return static_list.count;
}

void file_list_release_array(FileList *list) {
  if (!list) return;
  free_names(list);
  mem_free(list->names, ALLOC_GENERAL);
  list->names = nullptr;
  // Capacity 0 makes the next append_name allocate a new array instead of writing through the null
  // pointer.
  list->capacity = 0;
}
