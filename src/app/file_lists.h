// Two small containers several subsystems share: FileList, the names of one
// directory's files that contain a pattern (the browsers' lists and the music
// playlist), and LineRing, a fixed ring of text lines used as a queue and as a
// history (the console history, the download queue). Main thread only.
#pragma once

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

// ---- line ring ----

constexpr int LINE_RING_LINES = 1024;
constexpr int LINE_RING_LINE_SIZE = 256;  // 255 characters and the terminator

struct LineRing {
  char lines[LINE_RING_LINES][LINE_RING_LINE_SIZE];
  int count;  // lines held, 0..1024
  int head;   // slot written next
  int tail;   // slot of the oldest line
};

// Empties the ring. line_ring_init_copy is the same for the copies its users keep.
void line_ring_init(LineRing *ring);
void line_ring_init_copy(LineRing *ring);
// Appends text (cut at 255 characters). 1, ring unchanged, when the ring is full or
// text is null; else 0.
int line_ring_push(LineRing *ring, const char *text);
// As line_ring_push, dropping the oldest line first when the ring is full. 0, or 1
// for a null text (ring unchanged).
int line_ring_push_overwrite(LineRing *ring, const char *text);
// Moves the oldest line into destination (length bytes, cut at length - 1 and
// terminated, the rest zero-filled); 0. An empty ring gives the empty text and 1; a
// null destination or a length below 1 gives 1 and leaves the ring as it was.
int line_ring_pop(LineRing *ring, char *destination, int length);
// Copies the line n places before the newest (n 0 the newest; above 1023 counts as
// 1023, below 0 as 0), whatever the slot holds. Copies as line_ring_pop.
void line_ring_nth_newest(const LineRing *ring, char *destination, int length, int n);
// Copies the line n places after the oldest (n 0 the oldest; above 1024 and below 0
// count as 0), whatever the slot holds. Copies as line_ring_pop.
void line_ring_nth_oldest(const LineRing *ring, char *destination, int length, int n);
