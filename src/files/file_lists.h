// FileList: the names of one directory's files that contain a pattern (the
// browsers' lists, the console's dir listing and the music playlist), and the six
// lists kept in global object slots 0..5. The ring of text lines the console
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
// Appends one name after those a scan left; -1 (nothing added) for an empty holder
// or a name longer than 62 characters.
int file_list_append(FileList **holder, const char *name);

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

// ---- the slot lists: global object slots 0..5 ----
// The replay, script, mod and shader lists (slots 0..3, sim/global_objects.h) and
// the two lists of the GUI's list widgets (4, 5). The application creates them at
// start-up and frees them at shutdown; before that every call finds no list.

// The list of slot 0..5; null for another slot or before the lists exist.
FileList *slot_file_list(int slot);
// file_list_scan into the list of a slot: the number kept, or -1 when the slot has
// no list or the directory does not open.
int slot_list_scan(int slot, const char *directory, const char *pattern);
// The number of names in a slot's list; 0 without a list.
int slot_list_count(int slot);
// Name n of a slot's list; null outside it.
const char *slot_list_entry(int slot, int n);
// The names of a slot's list with their number in *count; null (count 0) without
// a list.
char **slot_list_names(int slot, int *count);
// Rescans slot 0..3 from its own folder ("replay" *rpl*, "data/script" *lua*,
// "data/mod" *kmm*, "data/shader" *inc*) and keeps what the scan returned; 0 for
// another slot or one without a list.
int refresh_slot_list(int slot);
// What the last refresh of slot 0..3 returned (-1 for a missing folder); 0 for
// another slot or before any refresh.
int slot_list_found(int slot);
