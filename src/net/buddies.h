// The buddy list: the players the user follows, kept in data/buddies.txt between
// runs, one "name last-seen qi" line per buddy ("%s %i %i\r\n"). Names are stored as
// base names (clan tag removed, lower case) unless added raw, at most 63
// characters, and compared exactly over what is stored.
//
// One recursive mutex guards the entries, their count and their names: the
// server-list worker asks is_buddy from its own thread while the main thread adds
// and removes. Everything else runs on the main thread; the buddy window writes
// only the status texts and numbers of an entry, which the worker never reads.
#pragma once

#include <mutex>

constexpr int BUDDY_NAME_SIZE = 64;    // 63 characters and the terminator
constexpr int BUDDY_STATUS_SIZE = 128;
constexpr int BUDDY_TEXT_SIZE = 32;
constexpr int BUDDY_INITIAL_CAPACITY = 20;
constexpr int BUDDY_GROWTH = 20;       // entries added when the array is full
constexpr char BUDDIES_FILE[] = "data/buddies.txt";
constexpr int BUDDY_LINE_SIZE = 128;   // a file line is read 127 characters at a time

struct BuddyEntry {
  char name[BUDDY_NAME_SIZE];
  char status[BUDDY_STATUS_SIZE];        // where the buddy was last seen: "offline"
  char last_seen_text[BUDDY_TEXT_SIZE];  // "never seen"
  char belt_text[BUDDY_TEXT_SIZE];       // "unknown belt"
  int last_seen;                         // seconds of the last sighting, -1 never; saved
  int qi;                                // -1 none yet; saved
};

// Reads data/buddies.txt and appends its buddies (base names; a line's missing
// numbers are -1, a name already listed is skipped, a name is cut to 63
// characters). Lines are read 127 characters at a time, more than any line the
// save writes, and the rest of a longer line is read as a line of its own. A missing
// file leaves the list as it is. 0, or 1 when the file could not be read to its
// end. Prints nothing.
int load_buddies();
// Writes every buddy in list order through a temporary file renamed over
// data/buddies.txt; an empty list writes an empty file, so a removed last buddy
// stays removed. 0, or 1 when the file could not be written (the old one stays).
// Prints nothing.
int save_buddies();
// Forgets every buddy (the array keeps its capacity).
void clear_buddies();

// Appends name with the initial texts and the two numbers: its base name, or with
// raw non-zero the name as given (cut to 63 characters). 2 when it is listed
// already (unless allow_duplicate is 1). 1 when nothing can be stored: an empty
// name, or one with a blank or control character, which the file could not give
// back. 0 otherwise, also when growing the array failed and nothing was added.
int add_buddy(const char *name, int last_seen, int qi, int raw, int allow_duplicate);
// Removes the entry of the base name (or, raw, of name as given), keeping the order
// of the others: 0, or 1 when it is not listed.
int remove_buddy(const char *name, int raw);
// 1 when name (a player name, clan tag and case ignored) is on the list, else 0.
// Safe on any thread.
int is_buddy(const char *name);
// The same with raw non-zero: name compared as given.
int is_buddy(const char *name, int raw);

int buddy_count();
// Entries the array has room for before it grows.
int buddy_capacity();
// Name of buddy i, or "---" outside 0..count-1.
const char *buddy_name(int i);
// Entry i for the buddy window to fill in, null outside 0..count-1. Valid until the
// next add, remove or clear.
BuddyEntry *buddy_entry(int i);
// The console's walk over the names: the first (null for an empty list), then each
// next one, null at the end.
const char *buddy_first();
const char *buddy_next();

// The console's /addbuddy and /removebuddy: add_buddy(name, -1, -1, 0, 0) or
// remove_buddy(name, 0), a save when the list changed, and the line to print in
// message (size bytes, terminated): "%s was added to your buddies list.",
// "%s is already in your buddies list.", "%s was removed from your buddies list."
// or "%s is not in your buddies list." with name as typed. A name the list cannot
// hold leaves message empty. The result of add_buddy or remove_buddy.
int buddy_add_command(const char *name, char *message, int size);
int buddy_remove_command(const char *name, char *message, int size);

// Holds the list's (recursive) mutex until the lock is dropped: the buddy window
// writes the entries' status texts and numbers under it, so a run of updates never
// meets an add or remove halfway.
std::unique_lock<std::recursive_mutex> lock_buddies();
