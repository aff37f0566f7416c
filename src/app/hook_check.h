// The check that start-up bound everything the game relies on: every upward table
// is filled, every console row has its handler, and the game API has every group
// the libraries above add and every function its list of names holds, each row
// with its function. Each table a library below app declares (a record of
// function pointers, or a single pointer) is listed once (app/hook_tables.h) and
// viewed as an array of function pointers, so an entry added to a table is checked
// without anyone telling the check; an entry is named by its field, which the
// build reads from the table's header. Entries left empty on purpose are listed
// once, each with its reason. Run after app has installed everything
// (create_global_objects, then install_window_hooks): by the tests in make test,
// and by every build of the game at its start (abort_on_missing_bindings; it
// costs microseconds).
#pragma once

#include <cstddef>

// One upward table: its name as declared, where it lives and its entries.
struct HookTableView {
  const char *name;
  void *table;
  int entries;  // function pointers, each sizeof(void (*)())
};

// Every table, in the order of the libraries (lowest first).
extern const HookTableView hook_table_views[];
extern const int HOOK_TABLE_COUNT;

// An entry the game leaves empty on purpose: nothing happens there by design.
struct OptionalHook {
  const char *table;
  int entry;          // its index in the table's array of pointers
  const char *field;  // its name in the table's record
  const char *reason;
};
extern const OptionalHook optional_hooks[];
extern const int OPTIONAL_HOOK_COUNT;

// An entry that is empty and not optional.
struct EmptyHook {
  const char *table;
  int entry;
};

// The empty entries that are not optional, in table order, the first capacity of
// them into out (out may be null with capacity 0); returns how many there are.
int empty_hook_entries(EmptyHook *out, int capacity);

// The empty entries of the named table that are not optional (0 for a name not
// listed).
int empty_hook_entries_in(const char *table);

// An entry's name: "<table>.<field>", or the table's own name for a lone pointer.
void hook_entry_name(const char *table, int entry, char *out, size_t size);

// What start-up left unbound, as one text, a line each: every empty entry by its
// name ("sim_events.play_grip_sound"), every console row without a handler
// ("console row <name>"), every game API row without its function ("lua function
// <name> without its function"), every listed game API function that no group has
// ("lua function <name> missing"), and the added groups' count when it is not
// LUA_API_ADDED_GROUPS ("lua groups <n> of 5 added"); into out (size bytes, always
// terminated; cut at the end). Returns how many there are.
int format_missing_bindings(char *out, size_t size);

// Prints what is missing on stderr and aborts when anything is; nothing else.
void abort_on_missing_bindings();
