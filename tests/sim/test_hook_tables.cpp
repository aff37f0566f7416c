// The tests' keeper of the upward tables (support/hook_tables) in a program that
// links only the simulation core: the tables of the libraries it does not link are
// not there to keep, the core's own are kept, emptied and given back, and anything
// that is not a listed table is refused.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "sim/events.h"
#include "support/hook_tables.h"

namespace {

void quiet_grip(int) {}

TEST(HookTablesTest, OnlyTheLinkedTablesAreKeptAndEachComesBackAsItWas) {
  const int linked = linked_hook_tables();
  EXPECT_GT(linked, 0);
  EXPECT_LT(linked, 10) << "this program links the simulation core, not the libraries above it";
  const SimEvents before = sim_events;
  sim_events.play_grip_sound = quiet_grip;
  {
    HookTables kept;
    kept.keep_all_and_clear();
    EXPECT_EQ(sim_events.play_grip_sound, nullptr);
    sim_events.play_grip_sound = [](int) {};
    kept.keep_and_clear(sim_events);  // kept already: given back as first kept
    EXPECT_EQ(sim_events.play_grip_sound, nullptr);
  }
  EXPECT_EQ(sim_events.play_grip_sound, quiet_grip);
  sim_events = before;
}

TEST(HookTablesTest, AnythingButAListedTableIsRefused) {
  SimEvents copy{};
  HookTables kept;
  EXPECT_NONFATAL_FAILURE(kept.keep(copy), "does not list");
  kept.restore();
  kept.restore();  // nothing kept: nothing happens
}

}  // namespace
