// The tests' keeper of the upward tables: see hook_tables.h.
#include "support/hook_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "app/hook_tables.h"

// Every table is referred to weakly: a test program that does not link a table's
// library has no such table, and its address reads as null here.
#define KELMORAD_HOOK_WEAK(name, count) extern decltype(name) name __attribute__((weak));
KELMORAD_HOOK_TABLES(KELMORAD_HOOK_WEAK)
#undef KELMORAD_HOOK_WEAK

namespace {

struct ListedTable {
  const char *name;
  void *table;
  size_t size;
};

#define KELMORAD_HOOK_LISTED(name, count) {#name, static_cast<void *>(&(name)), sizeof(name)},
// clang-format off
const ListedTable listed_tables[] = {
  KELMORAD_HOOK_TABLES(KELMORAD_HOOK_LISTED)
};
// clang-format on
#undef KELMORAD_HOOK_LISTED

const ListedTable *listed(const void *table) {
  for (const ListedTable &t : listed_tables) {
    if (t.table == table) return &t;
  }
  return nullptr;
}

}  // namespace

void HookTables::keep_bytes(void *table, size_t size, bool clear) {
  const ListedTable *t = listed(table);
  if (!t || t->size != size) {
    ADD_FAILURE() << "kept a table that app/hook_tables.h does not list";
    return;
  }
  bool already = false;
  for (const Kept &k : kept_) already = already || k.table == table;
  if (!already) {
    const unsigned char *bytes = static_cast<const unsigned char *>(table);
    kept_.push_back(Kept{table, std::vector<unsigned char>(bytes, bytes + size)});
  }
  if (clear) memset(table, 0, size);
}

void HookTables::keep_all() {
  for (const ListedTable &t : listed_tables) {
    if (t.table) keep_bytes(t.table, t.size, false);
  }
}

void HookTables::keep_all_and_clear() {
  for (const ListedTable &t : listed_tables) {
    if (t.table) keep_bytes(t.table, t.size, true);
  }
}

void HookTables::restore() {
  for (auto k = kept_.rbegin(); k != kept_.rend(); ++k) memcpy(k->table, k->bytes.data(), k->bytes.size());
  kept_.clear();
}

int linked_hook_tables() {
  int n = 0;
  for (const ListedTable &t : listed_tables) n += t.table ? 1 : 0;
  return n;
}
