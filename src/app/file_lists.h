// FileList: the names of one directory's files that contain a pattern (the
// browsers' lists and the music playlist). The ring of text lines the console
// history and the download queue keep is sim/line_ring.h. Main thread only.
#pragma once

#include "sim/line_ring.h"

// ---- file lists ----

constexpr int FILE_NAME_BLOCK = 64;  // one name block
constexpr int FILE_NAME_MAX = 62;    // longer names are skipped by a scan
constexpr int FILE_LIST_INITIAL_CAPACITY = 20;
constexpr int FILE_LIST_GROWTH = 20;

// A growable array of file names. The list owns the name blocks and the array.
struct FileList {
  char **names;  // count names, each zero-terminated in a FILE_NAME_BLOCK-byte block
  int initial_capacity;
  int growth;    // slots added when the array is full
  int count;
  int capacity;  // slots allocated
  int name_tag;  // allocation tag of the name blocks
};

// A new empty list with room for 20 names into *holder (which the owner keeps).
void file_list_create(FileList **holder);
// Frees every name, the array and the record, and nulls *holder; nothing for an
// empty holder.
void file_list_destroy(FileList **holder);
// The list record; null for an empty holder.
FileList *file_list_get(FileList **holder);
// Frees every name; count 0. Returns the record (null for an empty holder).
FileList *file_list_clear(FileList **holder);
// Replaces the names by those of directory that contain pattern anywhere (a null
// pattern matches every name) and are at most 62 characters long, in directory order,
// "." and ".." included when they match. Returns the number kept, or -1 when the
// directory cannot be opened ("cant open the directory %s" on stderr; the list is
// left empty).
int file_list_scan(FileList **holder, const char *directory, const char *pattern);

// The one static list and its operations (names in their own allocation tag).
FileList *static_file_list_get();
void static_file_list_clear();
// As file_list_scan into the static list, with first_entry (when not null) placed
// before the names. Returns the number of entries, or 0 when the directory cannot be
// opened (same message; the list is left empty).
int static_file_list_scan(const char *directory, const char *pattern, const char *first_entry);
// Frees a list's names and array; count and capacity 0. The list grows again on the
// next scan.
void file_list_release_array(FileList *list);
