// Who last wrote what the game's passes draw: a script's call, or the game.
//
// A script changes what the game itself draws by many routes: its setters (an
// object's sides, a joint's radius, a strand of hair), the console lines it runs
// (a model loaded on a body part, an option), and whatever route comes next. The
// passes draw those things frame after frame, after every hook has returned, where
// no budget of the script's call sees them. So the guard stands on the data, not on
// a list of routes: while a script's call runs (guest_call_begin .. guest_call_end,
// which the scripts' budget sets around every entry into Lua), the setter of each
// store marks the thing it changes as the script's (guest_write). The mark lives on
// the thing (a field of a definition, of a strand, of a model slot) and goes with
// it when the thing is copied; a record beside it keeps the script's file and line
// and the thing as it was before the script's first change. The passes charge the
// scripts for what a marked thing adds over the thing as it was, which the game
// would draw anyway (script/lua/lua_guest_shapes.h); a write that leaves a thing as
// it was makes no mark at all. A script stopped for it has everything marked put
// back as it was
// (guest_writes_restore), through each store's own applier, so that the next game
// plays and looks as its mod made it.
//
// Outside a script's call the same setters clear the mark: a later write of the
// game, a mod or the player makes the thing theirs again. A write that leaves the
// thing as it was does not, unless it is the player's explicit choice of that value
// (guest_choice_unchanged): the game's routine writes of what stands must not take
// a thing from a script, but the player who chooses the script's value makes it
// theirs. The game's own content a script's call asks for (a player's
// customisation loaded, the limb trails the frames lay) is written inside a
// GuestGameWork scope, as the game's.
//
// The lowest library, so that every store sees it. The script library fills
// guest_write_hooks.place; each library above with a store fills its walk over the
// marks it holds (the options' own are walked here). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// A thing's mark: 0 while it is the game's, else its record (index and generation).
// A mark whose record has been given back reads as the game's.
using GuestMark = uint32_t;
constexpr GuestMark GUEST_MARK_NONE = 0;

// The largest thing a record keeps as it was (an environment object's definition,
// a strand of hair), and how many things can be a script's at once: every
// definition of the world's tables (128 objects, and the bodies and joints of the
// built-in, mod, base and RPG tables), the model slots and strands of four fighter
// records, eight trails and the options come to some 900.
constexpr size_t GUEST_SAVED_BYTES = 512;
constexpr int GUEST_RECORDS = 2048;
// "data/script/<file>:<line>:", cut to this.
constexpr int GUEST_PLACE_SIZE = 96;

// Puts saved (the bytes a record kept) back into thing and applies them to what
// the game has built from it (the live world, a model's mesh).
using GuestRestore = void (*)(void *thing, const void *saved);
// Called for each thing of a store that may hold a mark.
using GuestVisit = void (*)(GuestMark *mark, void *thing, GuestRestore restore);

// What the libraries above answer: the calling script's place, and a walk over
// each store's marks. Null entries: no place ("" and load 0), no such store.
struct GuestWriteHooks {
  // The innermost Lua line of the calling script, "<file>:<line>:" ("" when there
  // is none), and which load of the host ran it (0: none).
  void (*place)(char *where, size_t size, unsigned *script);
  // visit on every definition of the live world and the game's own tables (sim).
  void (*world_definitions)(GuestVisit visit);
  // visit on every row of the mod reader's tables (files).
  void (*mod_definitions)(GuestVisit visit);
  // visit on every body-part model slot of the fighter records (render).
  void (*body_models)(GuestVisit visit);
  // visit on every strand of hair of the fighter records (cosmetics).
  void (*hair)(GuestVisit visit);
  // visit on every limb trail (cosmetics).
  void (*trails)(GuestVisit visit);
};
extern GuestWriteHooks guest_write_hooks;

// A script's call begins and ends (nested calls count); between them, writes are
// the script's.
void guest_call_begin();
void guest_call_end();

// The game's own work inside a script's call, for the length of the scope: the
// writes are the game's. Nests.
class GuestGameWork {
 public:
  GuestGameWork();
  ~GuestGameWork();
  GuestGameWork(const GuestGameWork &) = delete;
  GuestGameWork &operator=(const GuestGameWork &) = delete;
};

// True while a write is a script's: inside a script's call, outside the game's work.
bool guest_write_active();
// True inside a script's call, the game's own work in it included: what the game
// does now, a script asked for, inside its budget.
bool guest_call_running();
// The same, for a store's write about to be made (a trail's quad, which keeps
// whose it is beside the game's): the game's own work inside a script's call is
// counted (guest_game_work_writes).
bool guest_write_by_script();

// For a store's setter, before it changes a thing, with the thing's mark, its
// address (what identifies it) and its value as it stands (bytes of it). Only a
// write that changes the thing comes here: a setter given the value the thing
// already has returns without it (or, for the player's explicit choice, through
// guest_choice_unchanged), so that a routine write of what stands neither makes
// the thing a script's nor takes it from one. A script's write marks it: the first
// since the thing was the game's keeps before as the value to put back (a copy of a
// marked thing keeps what its original kept), and every one keeps the script's
// place. The game's clears the mark.
void guest_write_raw(GuestMark *mark, const void *key, const void *before, size_t bytes);
template <typename T>
void guest_write(GuestMark *mark, const void *key, const T *before) {
  static_assert(sizeof(T) <= GUEST_SAVED_BYTES, "a record keeps the thing whole");
  guest_write_raw(mark, key, before, sizeof(T));
}

// For a store's setter given, as the player's explicit choice (a typed line, a row
// of the options window the player changed), the value the thing already has:
// outside a script's call the thing is the player's from now on, its mark cleared,
// so that no stop puts a script's "before" back over the player's choice; inside one
// (the same route run by a script) nothing changes, as for any unchanged value.
void guest_choice_unchanged(GuestMark *mark, const void *key);

// For a store's writer about to copy a whole thing over the one at key (or to clear
// it: a copy of nothing), with its mark, its value as it stands, from (the mark the
// copied thing carries) and same (whether the copy leaves the value as it is, its
// mark aside): the mark the thing carries after the copy. A script's copy that
// changes the thing marks it as a script's write does (guest_write), and one that
// leaves it as it is keeps its mark. Every other copy carries from: a copy of a
// script's thing keeps what its original keeps (a world rebuilt from a table a
// script changed, a strand put back); the thing's own record is left to the copies
// made of it, which still hold the script's value, until the next stop.
GuestMark guest_copy_mark_raw(GuestMark *mark, const void *key, const void *before, size_t bytes, GuestMark from,
                              bool same);
template <typename T>
GuestMark guest_copy_mark(GuestMark *mark, const void *key, const T *before, GuestMark from, bool same) {
  static_assert(sizeof(T) <= GUEST_SAVED_BYTES, "a record keeps the thing whole");
  return guest_copy_mark_raw(mark, key, before, sizeof(T), from, same);
}

// How many writes of the stores (a setter's change, a writer's copy or clear) were
// the game's own work inside a script's call (GuestGameWork) since the program
// started: the route test holds every route's to a list of the game's own work, so
// that no binding passes a script's write off as the game's.
unsigned long guest_game_work_writes();

// The thing at key is the game's again, whoever asks (a store cleared or rebuilt
// whole, a thing destroyed): its mark cleared, and its record given back.
void guest_mark_clear(GuestMark *mark, const void *key);

// Whether a mark is a script's: its record still holds it.
bool guest_mark_live(GuestMark mark);
// The thing as it was before the scripts changed it (the bytes its record kept),
// for charging a script only what its change adds to what the game draws anyway:
// null for a mark that is no script's, or a record of another size.
const void *guest_mark_saved(GuestMark mark, size_t bytes);
// The same as a T: what a thing under mark was, or now itself when it is the game's.
template <typename T>
const T *guest_as_was(GuestMark mark, const T *now) {
  const void *saved = guest_mark_saved(mark, sizeof(T));
  return saved ? static_cast<const T *>(saved) : now;
}
// The place of the latest write under a live mark, and its script's load: false
// (with where "" and load 0) for another.
bool guest_mark_place(GuestMark mark, char *where, size_t size, unsigned *script);

// Every marked thing of every store put back as it was before the scripts changed
// it (each store's restore), its mark cleared; every record given back. Returns how
// many things were put back. Outside every script's call.
int guest_writes_restore();

// Tests: every record given back and emptied, and the context cleared; the marks
// the stores hold are left as they are (they read as the game's).
void guest_writes_reset();
