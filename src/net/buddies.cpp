/*
 * Keeps a growable array of buddies in memory and loads it from and saves it to a text file. Names
 * pass through stored_name before they are compared or added, so lookups and entries share one
 * form, and storable refuses those the file's blank-separated lines could not give back. All
 * access to the array goes through one recursive mutex, held across a check and the change that
 * depends on it. The console commands at the end combine a change, a save and a message.
 */
#include "net/buddies.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "sim/number_lists.h"
#include "sim/util.h"

namespace {

// The list lives from static initialisation to exit; the worker may call is_buddy
// at any time in between.
struct BuddyList {
  // Recursive because functions that hold it call find and append, which lock it again; a plain
  // mutex would deadlock there.
  std::recursive_mutex mutex;
  BuddyEntry *entries = nullptr;
  int count = 0;
  int capacity = 0;
  // Index of the entry buddy_next returns next.
  int iteration = 0;

  BuddyList() {
    entries = new (std::nothrow) BuddyEntry[BUDDY_INITIAL_CAPACITY];
    // When the allocation fails the list starts with capacity 0, and the first append tries again
    // through its growth path.
    capacity = entries ? BUDDY_INITIAL_CAPACITY : 0;
  }
  ~BuddyList() {
    delete[] entries;
    entries = nullptr;
    count = capacity = 0;
  }
  BuddyList(const BuddyList &) = delete;
  BuddyList &operator=(const BuddyList &) = delete;
};

BuddyList buddies;

// The stored form of name: its base name, or raw the name itself, cut to the field.
void stored_name(const char *name, int raw, char out[BUDDY_NAME_SIZE]) {
  if (!name) name = "";
  if (raw) {
    n_strncpyz(out, name, BUDDY_NAME_SIZE);
    return;
  }
  char clan[BUDDY_NAME_SIZE];
  split_player_name(name, BUDDY_NAME_SIZE, clan, out);
}

// A name the file gives back as written: one word of printable characters.
bool storable(const char *name) {
  if (name[0] == '\0') return false;
  for (const char *p = name; *p; p++) {
    // Compared unsigned, since bytes above 127 would be negative as signed chars and be refused as
    // control characters.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

// Position of a stored name, -1 when not listed. Holds the lock.
int find(const char *name) {
  // The lock ends with this call, so a caller that uses the position, not just its sign, must
  // already hold the mutex.
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  for (int i = 0; i < buddies.count; i++) {
    if (strncmp(buddies.entries[i].name, name, BUDDY_NAME_SIZE) == 0) return i;
  }
  return -1;
}

// Appends a stored name; false when the array could not grow.
bool append(const char *name, int last_seen, int qi) {
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  if (buddies.count >= buddies.capacity) {
    // The 21st buddy takes the capacity from 20 to 40. The old array is freed only after the copy,
    // so a failed allocation leaves the list untouched.
    const int capacity = buddies.capacity + BUDDY_GROWTH;
    BuddyEntry *grown = new (std::nothrow) BuddyEntry[capacity];
    if (!grown) return false;
    if (buddies.count > 0) memcpy(grown, buddies.entries, sizeof(BuddyEntry) * static_cast<size_t>(buddies.count));
    // Pointers handed out earlier by buddy_entry or buddy_name dangle from here on.
    delete[] buddies.entries;
    buddies.entries = grown;
    buddies.capacity = capacity;
  }
  BuddyEntry &e = buddies.entries[buddies.count];
  memset(&e, 0, sizeof e);
  n_strncpyz(e.name, name, sizeof e.name);
  n_strncpyz(e.status, "offline", sizeof e.status);
  n_strncpyz(e.last_seen_text, "never seen", sizeof e.last_seen_text);
  n_strncpyz(e.belt_text, "unknown belt", sizeof e.belt_text);
  e.last_seen = last_seen;
  e.qi = qi;
  buddies.count++;
  return true;
}

}  // namespace

int load_buddies() {
  FILE *f = fopen(data_file_path(BUDDIES_FILE, 0), "rb");
  if (!f) return 0;
  // Room for the longest line save_buddies writes (a 63-character name and two
  // numbers), so every saved line reads back whole; a longer line is read on in the
  // next pass, as a line of its own.
  char line[BUDDY_LINE_SIZE];
  while (fgets(line, sizeof line, f)) {
    char raw_name[BUDDY_NAME_SIZE];
    int last_seen = -1;
    int qi = -1;
    int name_end = 0;
    // %n is not counted in the result, so 1 means a name was read. For "ann 120 5" name_end is 3,
    // and the numbers are scanned from there.
    if (sscanf(line, "%63s%n", raw_name, &name_end) < 1) continue;
    // The numbers as "%i" reads them, saturated; a missing one stays -1.
    if (const char *p = scan_int(line + name_end, &last_seen)) scan_int(p, &qi);
    char name[BUDDY_NAME_SIZE];
    // Every name is reduced to its base form here, including one that was added raw before the
    // save.
    stored_name(raw_name, 0, name);
    if (!storable(name)) continue;
    // Held over both find and append, so no other thread can change the list between them; of
    // repeated names the first line wins.
    std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
    if (find(name) >= 0) continue;
    append(name, last_seen, qi);
  }
  // fgets returns null at the end of the file and on an error alike; ferror tells them apart and
  // must be asked before fclose.
  const bool failed = ferror(f) != 0;
  fclose(f);
  return failed ? 1 : 0;
}

int save_buddies() {
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  const char *path = data_file_path(BUDDIES_FILE, 1);
  char temp[256];
  snprintf(temp, sizeof temp, "%s.tmp", path);
  FILE *f = fopen(temp, "wb");
  if (!f) return 1;
  bool ok = true;
  for (int i = 0; i < buddies.count && ok; i++) {
    const BuddyEntry &e = buddies.entries[i];
    ok = fprintf(f, "%s %i %i\r\n", e.name, e.last_seen, e.qi) > 0;
  }
  // fclose writes out what is still buffered, so a full disk may show only here. It stands first
  // in the condition so that the file is closed after a failed write too.
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temp, path) != 0) {
    remove(temp);
    return 1;
  }
  return 0;
}

void clear_buddies() {
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  buddies.count = 0;
  buddies.iteration = 0;
}

int add_buddy(const char *name, int last_seen, int qi, int raw, int allow_duplicate) {
  char stored[BUDDY_NAME_SIZE];
  stored_name(name, raw, stored);
  if (!storable(stored)) return 1;
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  // Only the value 1 permits a duplicate; any other number counts as no.
  if (allow_duplicate != 1 && find(stored) >= 0) return 2;
  append(stored, last_seen, qi);
  return 0;
}

int remove_buddy(const char *name, int raw) {
  char stored[BUDDY_NAME_SIZE];
  stored_name(name, raw, stored);
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  const int i = find(stored);
  if (i < 0) return 1;
  // The ranges overlap, hence memmove. Removing entry 1 of 4 moves two entries down; removing the
  // last moves none.
  memmove(&buddies.entries[i], &buddies.entries[i + 1],
          sizeof(BuddyEntry) * static_cast<size_t>(buddies.count - i - 1));
  buddies.count--;
  return 0;
}

int is_buddy(const char *name) { return is_buddy(name, 0); }

int is_buddy(const char *name, int raw) {
  char stored[BUDDY_NAME_SIZE];
  stored_name(name, raw, stored);
  return find(stored) >= 0 ? 1 : 0;
}

int buddy_count() {
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  return buddies.count;
}

int buddy_capacity() {
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  return buddies.capacity;
}

const char *buddy_name(int i) {
  const BuddyEntry *e = buddy_entry(i);
  return e ? e->name : "---";
}

BuddyEntry *buddy_entry(int i) {
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  if (i < 0 || i >= buddies.count) return nullptr;
  return &buddies.entries[i];
}

const char *buddy_first() {
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  buddies.iteration = 1;
  return buddies.count > 0 ? buddies.entries[0].name : nullptr;
}

const char *buddy_next() {
  std::lock_guard<std::recursive_mutex> lock(buddies.mutex);
  // After a start or clear_buddies the index is 0, so a walk begun without buddy_first starts at
  // the first name.
  if (buddies.iteration < 0 || buddies.iteration >= buddies.count) return nullptr;
  return buddies.entries[buddies.iteration++].name;
}

int buddy_add_command(const char *name, char *message, int size) {
  const int result = add_buddy(name, -1, -1, 0, 0);
  if (result == 0) save_buddies();
  if (message && size > 0) {
    message[0] = '\0';
    const size_t room = static_cast<size_t>(size);
    // A null name cannot get here: it is stored as empty and refused with 1, which leaves the
    // message empty.
    if (result == 0) snprintf(message, room, "%s was added to your buddies list.", name);
    if (result == 2) snprintf(message, room, "%s is already in your buddies list.", name);
  }
  return result;
}

int buddy_remove_command(const char *name, char *message, int size) {
  const int result = remove_buddy(name, 0);
  if (result == 0) save_buddies();
  if (message && size > 0) {
    if (result == 0) {
      snprintf(message, static_cast<size_t>(size), "%s was removed from your buddies list.", name ? name : "");
    } else {
      snprintf(message, static_cast<size_t>(size), "%s is not in your buddies list.", name ? name : "");
    }
  }
  return result;
}

// The lock lives as long as the returned object, so a caller must keep it in a variable; other
// list functions may be called meanwhile.
std::unique_lock<std::recursive_mutex> lock_buddies() { return std::unique_lock<std::recursive_mutex>(buddies.mutex); }
