// The records of who wrote what the passes draw (options/guest_writes.h): one a
// thing, kept by its address at every capacity, a mark of a record given back read
// as the game's, the place asked of the script at each write, and the game's work
// inside a script's call, nested, as the game's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "options/guest_writes.h"
#include "support/guest_marks.h"
#include "support/hook_tables.h"

namespace {

struct Thing {
  GuestMark mark;
  int value;
};

int writes_asked = 0;
void counting_place(char *where, size_t size, unsigned *script) {
  snprintf(where, size, "data/script/kelm.lua:%d:", ++writes_asked);
  *script = 9;
}

// A script's write of value into a thing.
void script_writes(Thing *t, int value) {
  guest_call_begin();
  guest_write(&t->mark, t, t);
  t->value = value;
  guest_call_end();
}

class GuestWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_.keep_and_clear(guest_write_hooks);
    guest_writes_reset();
    writes_asked = 0;
    guest_write_hooks.place = counting_place;
  }
  void TearDown() override {
    guest_writes_reset();
    kept_.restore();
  }
  HookTables kept_;
};

// The first write keeps the thing as it was, each write its place; the place of
// the latest write is the mark's. The game's write clears the mark, and a mark of a
// record given back (on a copy nobody walked) reads as the game's.
TEST_F(GuestWritesTest, TheFirstWriteKeepsTheThingAndEachItsPlace) {
  Thing t{GUEST_MARK_NONE, 1};
  script_writes(&t, 2);
  EXPECT_EQ(guest_place_text(t.mark), "data/script/kelm.lua:1:#9");
  const GuestMark first = t.mark;
  script_writes(&t, 3);
  EXPECT_EQ(t.mark, first);
  EXPECT_EQ(guest_place_text(t.mark), "data/script/kelm.lua:2:#9");
  // The game's write after it: the thing is the game's again.
  guest_write(&t.mark, &t, &t);
  EXPECT_EQ(t.mark, GUEST_MARK_NONE);
  t.mark = first;  // a copy made before, which nobody walks
  guest_writes_reset();
  EXPECT_FALSE(guest_mark_live(first)) << "a record given back leaves a mark that reads as the game's";
  EXPECT_EQ(guest_place_text(first), "#0");
}

// Every record one thing each, at the capacity and past it: the things are a
// store's fixed tables, fewer than the records, and one more still gets a record
// (at its place, the thing there before reads as the game's).
TEST_F(GuestWritesTest, EveryRecordAThingAtTheCapacityAndOnePast) {
  std::vector<Thing> things(GUEST_RECORDS + 1, Thing{GUEST_MARK_NONE, 0});
  for (int i = 0; i < GUEST_RECORDS - 1; i++) script_writes(&things[i], i + 1);
  int live = 0;
  for (int i = 0; i < GUEST_RECORDS - 1; i++) live += guest_mark_live(things[i].mark) ? 1 : 0;
  EXPECT_EQ(live, GUEST_RECORDS - 1) << "one below the capacity";
  script_writes(&things[GUEST_RECORDS - 1], 0);
  live = 0;
  for (int i = 0; i < GUEST_RECORDS; i++) live += guest_mark_live(things[i].mark) ? 1 : 0;
  EXPECT_EQ(live, GUEST_RECORDS) << "at the capacity";
  script_writes(&things[GUEST_RECORDS], 0);
  EXPECT_TRUE(guest_mark_live(things[GUEST_RECORDS].mark)) << "one past: the newest is the script's";
  live = 0;
  for (int i = 0; i <= GUEST_RECORDS; i++) live += guest_mark_live(things[i].mark) ? 1 : 0;
  EXPECT_EQ(live, GUEST_RECORDS) << "and the one it displaced reads as the game's";
}

// The game's own work inside a script's call writes as the game's, nested as deep
// as it goes, and the script's writes after it are the script's again.
TEST_F(GuestWritesTest, TheGamesWorkInsideAScriptsCallIsTheGames) {
  EXPECT_FALSE(guest_write_active());
  guest_call_begin();
  guest_call_begin();
  EXPECT_TRUE(guest_write_active());
  {
    const GuestGameWork outer;
    {
      const GuestGameWork inner;
      EXPECT_FALSE(guest_write_active());
    }
    EXPECT_FALSE(guest_write_active());
  }
  EXPECT_TRUE(guest_write_active());
  guest_call_end();
  EXPECT_TRUE(guest_write_active()) << "the outer call still runs";
  guest_call_end();
  EXPECT_FALSE(guest_write_active());
  guest_call_end();  // one end too many: nothing runs still
  EXPECT_FALSE(guest_write_active());
}

}  // namespace
