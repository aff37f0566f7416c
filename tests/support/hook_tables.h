// The upward tables a test changes, kept aside and given back: the global function
// tables and lone hooks of app/hook_tables.h (the start-up check's list), each kept
// as its bytes. A fixture keeps the tables it fills in SetUp and gives them back in
// TearDown (or when the keeper goes):
//
//   kept_.keep_and_clear(sim_events, console_hooks);   // SetUp
//   kept_.restore();                                   // TearDown
//
// keep_all / keep_all_and_clear take every table of the list this program links.
#pragma once

#include <cstddef>
#include <vector>

class HookTables {
 public:
  HookTables() = default;
  HookTables(const HookTables &) = delete;
  HookTables &operator=(const HookTables &) = delete;
  ~HookTables() { restore(); }

  // Keeps the tables as they are; keep_and_clear empties them too. Each must be one
  // of the list (a test fails otherwise). A table kept twice is given back as it
  // was first kept.
  template <typename... Tables>
  void keep(Tables &...tables) {
    (keep_bytes(&tables, sizeof tables, false), ...);
  }
  template <typename... Tables>
  void keep_and_clear(Tables &...tables) {
    (keep_bytes(&tables, sizeof tables, true), ...);
  }
  // Every table of the list that this program links.
  void keep_all();
  void keep_all_and_clear();
  // Gives every kept table back, last kept first; nothing is kept afterwards.
  void restore();

 private:
  struct Kept {
    void *table;
    std::vector<unsigned char> bytes;
  };
  void keep_bytes(void *table, size_t size, bool clear);
  std::vector<Kept> kept_;
};

// The number of tables of the list this program links (those it does not link are
// left out of keep_all).
int linked_hook_tables();
