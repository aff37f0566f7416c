// The records of who wrote what the passes draw (options/guest_writes.h): one a
// thing, kept by its address at every capacity, a mark of a record given back read
// as the game's, the place asked of the script at each write, and the game's work
// inside a script's call, nested, as the game's. Every store's setter given the
// value a thing has already changes nothing of whose it is.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cosmetics/trails.h"
#include "customs/hair_params.h"
#include "options/guest_writes.h"
#include "options/options.h"
#include "render/fighter_textures.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/world_writes.h"
#include "support/guest_marks.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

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

// ---- a write that leaves a thing as it was ----

class NoChangeTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep_and_clear(guest_write_hooks);
    guest_writes_reset();
    reset_options();
    guest_write_hooks.place = counting_place;
  }
  void TearDown() override {
    guest_writes_reset();
    reset_options();
    kept_.restore();
  }
  HookTables kept_;
};

// A strand the game set, which the rows' setter writes.
HairSlot strand;

// A store's setter writing one thing: the value it has now (changed false), or
// another.
struct ValueStore {
  const char *name;
  void (*write)(bool changed);
  GuestMark (*mark)();
};

// The values a thing holds (changed false), or others: each one further.
template <typename T, size_t N>
struct Values {
  T v[N];
};
template <typename T, size_t N>
Values<T, N> value_of(const T (&now)[N], bool changed) {
  Values<T, N> out;
  for (size_t k = 0; k < N; k++) out.v[k] = changed ? now[k] + static_cast<T>(1) : now[k];
  return out;
}

BodyDef *head() { return world_body_def(0, BODY_HEAD); }
JointDef *neck() { return world_joint_def(0, JOINT_NECK); }
const EnvObjectDef &object0() { return get_world_def()->objects[0]; }
GuestMark head_mark() { return head()->guest_mark; }
GuestMark neck_mark() { return neck()->guest_mark; }
GuestMark object_mark() { return object0().guest_mark; }

// clang-format off
const ValueStore value_stores[] = {
    {"option hair, 5 read as the 1 it is",
     [](bool c) { set_option_by_name("hair", (option_value(OPTION_HAIR) != 0) != c ? 5 : 0); },
     [] { return option_guest_mark(OPTION_HAIR); }},
    {"option obj, by id", [](bool c) { set_option(OPTION_OBJ, option_value(OPTION_OBJ) ^ c); },
     [] { return option_guest_mark(OPTION_OBJ); }},
    {"option hairquality", [](bool c) { set_option_by_name("hairquality", option_value(OPTION_HAIRQUALITY) ^ c); },
     [] { return option_guest_mark(OPTION_HAIRQUALITY); }},
    {"a body's place", [](bool c) { DefinitionWriter::set(head(), head()->pos, value_of(head()->pos.get(), c).v); }, head_mark},
    {"a body's turn", [](bool c) { DefinitionWriter::set(head(), head()->rot, value_of(head()->rot.get(), c).v); }, head_mark},
    {"a body's sides", [](bool c) { DefinitionWriter::set(head(), head()->sides, value_of(head()->sides.get(), c).v); }, head_mark},
    {"a joint's radius", [](bool c) { DefinitionWriter::set(neck(), neck()->radius, neck()->radius * (c ? 2 : 1)); }, neck_mark},
    {"a joint's place", [](bool c) { DefinitionWriter::set(neck(), neck()->pos, value_of(neck()->pos.get(), c).v); }, neck_mark},
    {"an object's place", [](bool c) { world_object_set_pos(0, value_of(object0().pos.get(), c).v); }, object_mark},
    {"an object's sides", [](bool c) { world_object_set_sides(0, value_of(object0().sides.get(), c).v); }, object_mark},
    {"an object's turn", [](bool c) { world_object_set_rot(0, value_of(object0().rot.get(), c).v); }, object_mark},
    {"an object's colour", [](bool c) { world_object_set_colour(0, value_of(object0().color.get(), c).v); }, object_mark},
    {"an object's force", [](bool c) { world_object_set_force(0, value_of(object0().force.get(), c).v); }, object_mark},
    {"an object's flag", [](bool c) { world_object_set_flag(0, object0().flag ^ (c ? 8 : 0)); }, object_mark},
    {"an object's showing", [](bool c) { world_object_set_visible(0, object0().visible ^ c); }, object_mark},
    {"an object's bounce", [](bool c) { world_object_set_bounce(0, object0().bounce + (c ? 0.5 : 0.0)); }, object_mark},
    {"a strand's radius",
     [](bool c) { hair_set_param(&strand, HAIR_RADIUS_START, c ? 174 : strand.ints[HAIR_RADIUS_START]); },
     [] { return hair_slot_mark(&strand); }},
};
// clang-format on

// The value a thing has, written by a script's call, makes no mark; another makes
// it the script's. The player or the game writing the script's value again leaves
// it the script's (as the Setup window's OK writes every value back), so that a stop
// still puts back what the script changed.
TEST_F(NoChangeTest, AWriteThatLeavesAThingAsItWasChangesNothingOfWhoseItIs) {
  for (const ValueStore &row : value_stores) {
    SCOPED_TRACE(row.name);
    memset(static_cast<void *>(&strand), 0, sizeof strand);
    hair_set_param(&strand, HAIR_RADIUS_START, 30);
    guest_call_begin();
    row.write(false);
    EXPECT_FALSE(guest_mark_live(row.mark())) << "the value it has, by a script";
    row.write(true);
    guest_call_end();
    ASSERT_TRUE(guest_mark_live(row.mark())) << "another value, by a script";
    const GuestMark script = row.mark();
    row.write(false);
    EXPECT_EQ(row.mark(), script) << "the value it has, by the player";
    EXPECT_TRUE(guest_mark_live(script));
    guest_writes_reset();
  }
}

// A model slot: unloading a part without a model changes nothing; a model loaded is
// always a change (read afresh). A trail: a script's call that lays no quad (the
// first end after a clear, or both ends still) changes nothing; a quad makes it the
// script's.
TEST_F(NoChangeTest, AnEmptyPartUnloadedAndATrailWithoutAQuadMakeNoMark) {
  const ObjModelSlot &slot = get_player(0)->customs.models[BODY_HEAD];
  std::ofstream("ball.obj") << "v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\nf 1 2 3\n";
  guest_call_begin();
  render_unload_custom_object(0, BODY_HEAD);
  EXPECT_FALSE(guest_mark_live(slot.guest_mark)) << "no model on the part";
  ASSERT_EQ(render_load_custom_object_file(FILE_GAME_ITSELF, 0, BODY_HEAD, "ball.obj", 26, 255, 0, 0, 0, 0), 0);
  EXPECT_TRUE(guest_mark_live(slot.guest_mark)) << "a model loaded";
  guest_call_end();
  EXPECT_EQ(guest_writes_restore(), 0) << "no walk of the slots installed here";
  render_unload_custom_object(0, BODY_HEAD);
  ModelSlotWriter::set_object(&get_player(0)->customs, BODY_HEAD, 0);

  TrailBuffer trail(8, 10);
  trail.enabled = true;
  const float tip[3] = {0, 0, 1}, root[3] = {0, 0, 0}, far_tip[3] = {1, 0, 1}, far_root[3] = {1, 0, 0};
  guest_call_begin();
  trail.add_segment(tip, root);
  EXPECT_FALSE(guest_mark_live(trail.guest_mark)) << "the first ends after a clear lay no quad";
  trail.add_segment(tip, root);
  EXPECT_FALSE(guest_mark_live(trail.guest_mark)) << "ends that stand still lay no quad";
  trail.add_segment(far_tip, far_root);
  EXPECT_TRUE(guest_mark_live(trail.guest_mark)) << "a quad";
  guest_call_end();
}

}  // namespace
