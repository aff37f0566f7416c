// Who last wrote what the game's passes draw (guest_writes.h).
#include "options/guest_writes.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "options/options.h"

GuestWriteHooks guest_write_hooks;

namespace {

int calls = 0;      // script's calls running, nested
int game_work = 0;  // the game's own work inside them, nested
unsigned long game_work_writes = 0;

// A store's write of the game's own work inside a script's call, counted.
void note_game_work() {
  if (calls > 0 && game_work > 0) game_work_writes++;
}

// A mark is the record's index + 1 in its low bits and the record's generation
// above: a record given back and taken again has another generation, so the marks
// left on copies nobody walked read as the game's.
constexpr int kIndexBits = 12;
constexpr GuestMark kIndexMask = (GuestMark{1} << kIndexBits) - 1;
static_assert(GUEST_RECORDS < (1 << kIndexBits), "every index + 1 fits the mark's low bits");

struct Record {
  const void *key = nullptr;  // the thing it was taken for; null: never taken
  uint32_t generation = 0;
  bool live = false;  // holds a marked thing's value
  unsigned script = 0;
  char where[GUEST_PLACE_SIZE] = "";
  size_t bytes = 0;
  alignas(16) unsigned char saved[GUEST_SAVED_BYTES];
};
Record records[GUEST_RECORDS];

GuestMark mark_of(int index) {
  return (records[index].generation << kIndexBits) | static_cast<GuestMark>(index + 1);
}

Record *live_record(GuestMark mark) {
  const GuestMark index = mark & kIndexMask;
  if (index == 0 || index > GUEST_RECORDS) return nullptr;
  Record &r = records[index - 1];
  return r.live && mark_of(static_cast<int>(index - 1)) == mark ? &r : nullptr;
}

// The record of a thing, found by its address (open addressing: a record given
// back keeps its key, so that the search goes on past it): the one it had before,
// else the first one given back on the way. The things are the stores' tables,
// far fewer than the records, so the last case (every record holding another
// thing) never comes; it would give the thing the record at its place.
int record_for(const void *key) {
  const int start = static_cast<int>((reinterpret_cast<uintptr_t>(key) >> 3) % GUEST_RECORDS);
  int free_one = -1;
  for (int k = 0; k < GUEST_RECORDS; k++) {
    const int i = (start + k) % GUEST_RECORDS;
    if (records[i].key == key) return i;
    if (free_one < 0 && !records[i].live) free_one = i;
    if (!records[i].key) break;
  }
  return free_one >= 0 ? free_one : start;
}

// The record goes back: marks of it, on copies too, read as the game's.
void give_back(Record *r) {
  r->live = false;
  r->generation++;
}

void note_place(Record *r) {
  r->where[0] = '\0';
  r->script = 0;
  if (guest_write_hooks.place) guest_write_hooks.place(r->where, sizeof r->where, &r->script);
}

// The options' own marks, beside the table.
void visit_stores(GuestVisit visit) {
  options_guest_marks(visit);
  for (void (*walk)(GuestVisit) : {guest_write_hooks.world_definitions, guest_write_hooks.mod_definitions,
                                   guest_write_hooks.body_models, guest_write_hooks.hair, guest_write_hooks.trails}) {
    if (walk) walk(visit);
  }
}

int restored = 0;

void restore_one(GuestMark *mark, void *thing, GuestRestore restore) {
  if (!mark || *mark == GUEST_MARK_NONE) return;
  const Record *r = live_record(*mark);
  *mark = GUEST_MARK_NONE;
  if (!r || !restore) return;
  restore(thing, r->saved);
  // The store's applier may write through its own setter, which is the game's here.
  *mark = GUEST_MARK_NONE;
  restored++;
}

}  // namespace

void guest_call_begin() { calls++; }
void guest_call_end() {
  if (calls > 0) calls--;
}

GuestGameWork::GuestGameWork() { game_work++; }
GuestGameWork::~GuestGameWork() { game_work--; }

bool guest_write_active() { return calls > 0 && game_work == 0; }

bool guest_call_running() { return calls > 0; }

bool guest_write_by_script() {
  if (guest_write_active()) return true;
  note_game_work();
  return false;
}

void guest_write_raw(GuestMark *mark, const void *key, const void *before, size_t bytes) {
  if (!mark) return;
  if (!guest_write_active()) {
    note_game_work();
    guest_mark_clear(mark, key);
    return;
  }
  if (bytes > GUEST_SAVED_BYTES) bytes = GUEST_SAVED_BYTES;  // never: guest_write checks the size
  Record *had = live_record(*mark);
  Record *r = had;
  if (!had || had->key != key) {
    const int i = record_for(key);
    r = &records[i];
    // What the thing was before any script changed it: a copy of a marked thing
    // holds a script's value already, and keeps its original's.
    unsigned char value[GUEST_SAVED_BYTES];
    const void *source = had ? static_cast<const void *>(had->saved) : before;
    if (source && bytes > 0) memcpy(value, source, bytes);
    r->key = key;
    r->generation++;
    r->live = true;
    r->bytes = bytes;
    if (bytes > 0) memcpy(r->saved, value, bytes);
    *mark = mark_of(i);
  }
  note_place(r);
}

void guest_choice_unchanged(GuestMark *mark, const void *key) {
  if (!guest_write_active()) guest_mark_clear(mark, key);
}

GuestMark guest_copy_mark_raw(GuestMark *mark, const void *key, const void *before, size_t bytes, GuestMark from,
                              bool same) {
  if (!mark) return from;
  if (!guest_write_active()) {
    note_game_work();
    return from;
  }
  if (!same) guest_write_raw(mark, key, before, bytes);
  return *mark;
}

unsigned long guest_game_work_writes() { return game_work_writes; }

void guest_mark_clear(GuestMark *mark, const void *key) {
  if (!mark) return;
  // The thing's own record holds what it was before a script: nothing to put back
  // now. A copy's mark is the original's record, which the original still needs.
  if (Record *r = live_record(*mark); r && r->key == key) give_back(r);
  *mark = GUEST_MARK_NONE;
}

bool guest_mark_live(GuestMark mark) { return live_record(mark) != nullptr; }

const void *guest_mark_saved(GuestMark mark, size_t bytes) {
  const Record *r = live_record(mark);
  return r && r->bytes == bytes ? r->saved : nullptr;
}

bool guest_mark_place(GuestMark mark, char *where, size_t size, unsigned *script) {
  const Record *r = live_record(mark);
  if (where && size > 0) snprintf(where, size, "%s", r ? r->where : "");
  if (script) *script = r ? r->script : 0;
  return r != nullptr;
}

int guest_writes_restore() {
  restored = 0;
  visit_stores(restore_one);
  // A copy nobody walks keeps a mark of a record given back: it reads as the game's.
  for (Record &r : records) {
    if (r.live) give_back(&r);
  }
  return restored;
}

void guest_writes_reset() {
  for (Record &r : records) {
    give_back(&r);
    r.key = nullptr;
  }
  calls = 0;
  game_work = 0;
}
