// Every store the game's passes draw from is written only through its setter: the
// options' live values, the world's definitions, the body-part model slots, the hair
// strands and the trails' quads. The compiler's part: no code outside a store's
// writer can assign a field, take a writable reference or pointer to it, or replace
// the record around it (each static_assert below fails once a field is open again;
// the fields are each record's one list, options/closed.h). The raw routes the
// compiler cannot refuse are tools/check_closed.py's.
// The running part: whoever writes through a setter after a script (the player, the
// game) makes the thing theirs, and a stop leaves their value; every setter given
// the value a thing has already changes nothing of whose it is.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <type_traits>
#include <utility>

#include "cosmetics/hair.h"
#include "cosmetics/trails.h"
#include "customs/customs_lines.h"
#include "customs/hair_params.h"
#include "options/guest_writes.h"
#include "options/options.h"
#include "render/fighter_textures.h"
#include "sim/customs.h"
#include "sim/game_state.h"
#include "sim/hair_slot.h"
#include "sim/records.h"
#include "sim/world_writes.h"
#include "support/box_object.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

// A closed field named on a writable Record, of type T: no value of T (nor of an
// element, for an array) is assignable to it, nor another record's field like it,
// and it gives no writable reference (nor, for an array, a writable pointer).
template <typename Field, typename T>
constexpr bool takes_no_value() {
  if constexpr (std::is_array_v<T>)
    return !std::is_assignable_v<decltype(std::declval<Field>()[0]), std::remove_extent_t<T>>;
  else
    return !std::is_assignable_v<Field, T>;
}
template <typename Field, typename T>
constexpr bool gives_no_writable_reference() {
  if constexpr (std::is_array_v<T>)
    return !std::is_convertible_v<Field, std::remove_extent_t<T> *>;
  else
    return !std::is_convertible_v<Field, T &>;
}
#define EXPECT_CLOSED(Record, T, field)                                                                       \
  static_assert(takes_no_value<decltype((std::declval<Record &>().field)), T>(),                             \
                #Record "::" #field " takes no value but through its writer");                              \
  static_assert(!std::is_assignable_v<decltype((std::declval<Record &>().field)),                            \
                                      decltype((std::declval<const Record &>().field))>,                     \
                #Record "::" #field " is not copied from another's but through its writer");                \
  static_assert(gives_no_writable_reference<decltype((std::declval<Record &>().field)), T>(),                \
                #Record "::" #field " gives no writable reference or pointer");

// Every closed field of every store, from each record's one list.
KELMORAD_OPTION_CLOSED(EXPECT_CLOSED)
KELMORAD_ENV_OBJECT_CLOSED(EXPECT_CLOSED)
KELMORAD_BODY_DEF_CLOSED(EXPECT_CLOSED)
KELMORAD_JOINT_DEF_CLOSED(EXPECT_CLOSED)
KELMORAD_MODEL_SLOT_CLOSED(EXPECT_CLOSED)
KELMORAD_CUSTOMS_CLOSED(EXPECT_CLOSED)
KELMORAD_HAIR_SLOT_CLOSED(EXPECT_CLOSED)

// A trail's quads: read through const accessors; add_segment, age and the clears
// are their writers.
static_assert(!std::is_assignable_v<decltype((std::declval<TrailBuffer &>().segments()[0])), TrailSegment>,
              "a trail's quads are written by the trail alone");
static_assert(!std::is_assignable_v<decltype((std::declval<TrailBuffer &>().vertices()[0])), TrailVertex>,
              "a trail's vertex array is written by the trail alone");
static_assert(!std::is_assignable_v<decltype((std::declval<TrailBuffer &>().free_list()[0])), int>,
              "a trail's free stack is written by the trail alone");

// No record holding a closed field is replaced whole but by its store's writer (a
// byte copy that keeps the mark rules), so each stays trivially copyable: every
// listed record, and those that hold them.
template <typename T>
constexpr bool replaced_only_by_its_copy = !std::is_copy_assignable_v<T> && std::is_trivially_copyable_v<T>;
#define EXPECT_REPLACED_ONLY_BY_ITS_COPY(Record, T, field) static_assert(replaced_only_by_its_copy<Record>);
KELMORAD_OPTION_CLOSED(EXPECT_REPLACED_ONLY_BY_ITS_COPY)
KELMORAD_ENV_OBJECT_CLOSED(EXPECT_REPLACED_ONLY_BY_ITS_COPY)
KELMORAD_BODY_DEF_CLOSED(EXPECT_REPLACED_ONLY_BY_ITS_COPY)
KELMORAD_JOINT_DEF_CLOSED(EXPECT_REPLACED_ONLY_BY_ITS_COPY)
KELMORAD_MODEL_SLOT_CLOSED(EXPECT_REPLACED_ONLY_BY_ITS_COPY)
KELMORAD_CUSTOMS_CLOSED(EXPECT_REPLACED_ONLY_BY_ITS_COPY)
KELMORAD_HAIR_SLOT_CLOSED(EXPECT_REPLACED_ONLY_BY_ITS_COPY)
static_assert(replaced_only_by_its_copy<WorldDef>);
static_assert(replaced_only_by_its_copy<Player>);

// The checks tell an open field from a closed one: a field no setter guards (a
// definition's friction) passes where the closed ones fail.
static_assert(std::is_assignable_v<decltype((std::declval<EnvObjectDef &>().friction)), double>);
static_assert(std::is_convertible_v<decltype((std::declval<BodyDef &>().alt_sides)), float *>);

#undef EXPECT_CLOSED
#undef EXPECT_REPLACED_ONLY_BY_ITS_COPY

class ClosedStoresTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep_and_clear(guest_write_hooks);
    guest_writes_reset();
    reset_options();
    install_world_guest_marks();
    guest_write_hooks.hair = hair_guest_marks;
    guest_write_hooks.body_models = body_models_guest_marks;
  }
  void TearDown() override {
    guest_writes_reset();
    reset_options();
    clear_customs_record(&get_player(0)->customs);
    kept_.restore();
  }
  HookTables kept_;
};

// One store's thing: a script's write, the player's or the game's change after
// it through the same setter, whether a script's mark is on it, and its value.
struct StoreCase {
  const char *store;
  std::function<void()> script_writes, player_changes;
  std::function<GuestMark()> mark;
  std::function<double()> value;
  double players_value;
};

// Whoever changes a thing through its setter after a script makes it theirs: the
// mark is gone at once, and a stop puts nothing back over their value.
TEST_F(ClosedStoresTest, ThePlayersChangeAfterAScriptsIsThePlayersAndAStopLeavesIt) {
  EnvObjectDef *object = &get_world_def()->objects[0];
  JointDef *neck = &get_world_def()->joints[0][JOINT_NECK];
  HairSlot *strand = &get_player(0)->customs.hair[3];
  CustomsRecord *customs = &get_player(0)->customs;
  const StoreCase cases[] = {
      {"an option", [] { set_option_by_name("hairquality", 1); }, [] { set_option(OPTION_HAIRQUALITY, 0); },
       [] { return option_guest_mark(OPTION_HAIRQUALITY); }, [] { return option_value(OPTION_HAIRQUALITY); }, 0},
      // A value that is neither the one before the script nor the script's: a stop
      // that put "before" back would show.
      {"an option of a range", [] { set_option_by_name("framerate", 60); }, [] { set_option(OPTION_FRAMERATE, 45); },
       [] { return option_guest_mark(OPTION_FRAMERATE); }, [] { return option_value(OPTION_FRAMERATE); }, 45},
      {"an object's definition", [] { world_object_set_bounce(0, 0.9); },
       [object] { DefinitionWriter::set(object, object->bounce, 0.4); }, [object] { return object->guest_mark; },
       [object] { return object->bounce.get(); }, 0.4},
      {"a joint's definition", [neck] { DefinitionWriter::set(neck, neck->radius, 0.7f); },
       [neck] { DefinitionWriter::set(neck, neck->radius, 0.25f); }, [neck] { return neck->guest_mark; },
       [neck] { return neck->radius.get(); }, 0.25},
      {"a strand of hair", [strand] { hair_set_param(strand, HAIR_SEGMENTS, 30); },
       [strand] { hair_set_param(strand, HAIR_SEGMENTS, 12); }, [strand] { return hair_slot_mark(strand); },
       [strand] { return hair_slot_segments(strand); }, 12},
      {"a model slot's look",
       [customs] { ModelSlotWriter::set_look(customs, BODY_HEAD, {40, 1.0f, false, true, false, false}); },
       [customs] { ModelSlotWriter::set_look(customs, BODY_HEAD, {12, 0.5f, false, false, false, false}); },
       [customs] { return customs->models[BODY_HEAD].guest_mark; },
       [customs] { return customs->models[BODY_HEAD].colorid.get(); }, 12},
  };
  for (const StoreCase &c : cases) {
    SCOPED_TRACE(c.store);
    guest_call_begin();
    c.script_writes();
    guest_call_end();
    ASSERT_TRUE(guest_mark_live(c.mark()));
    c.player_changes();
    EXPECT_FALSE(guest_mark_live(c.mark())) << "the thing is the player's again";
    EXPECT_EQ(guest_writes_restore(), 0);
    EXPECT_EQ(c.value(), c.players_value) << "the stop leaves the player's value";
  }
}

// The same writes by a script's call, each leaving the thing as it is: no mark,
// nothing to put back.
TEST_F(ClosedStoresTest, AScriptsWriteThatLeavesAThingAsItIsTakesNoMark) {
  EnvObjectDef *object = &get_world_def()->objects[0];
  HairSlot *strand = &get_player(0)->customs.hair[3];
  CustomsRecord *customs = &get_player(0)->customs;
  hair_set_param(strand, HAIR_SEGMENTS, 12);
  guest_call_begin();
  set_option(OPTION_OBJ, option_value(OPTION_OBJ));
  world_object_set_bounce(0, object->bounce);
  hair_set_param(strand, HAIR_SEGMENTS, 12);
  ModelSlotWriter::set_look(customs, BODY_HEAD, model_look(customs->models[BODY_HEAD]));
  ModelSlotWriter::set_object(customs, BODY_HEAD, customs->object_loaded[BODY_HEAD]);
  ModelSlotWriter::set_shapes(customs, BODY_HEAD, customs->models[BODY_HEAD].shapes, customs->models[BODY_HEAD].measure);
  guest_call_end();
  for (GuestMark mark : {option_guest_mark(OPTION_OBJ), object->guest_mark, hair_slot_mark(strand),
                         customs->models[BODY_HEAD].guest_mark})
    EXPECT_FALSE(guest_mark_live(mark));
  EXPECT_EQ(guest_writes_restore(), 0);
}

// A strand the game set, which the rows' setter writes.
HairSlot row_strand;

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
     [](bool c) { hair_set_param(&row_strand, HAIR_RADIUS_START, c ? 174 : row_strand.ints[HAIR_RADIUS_START]); },
     [] { return hair_slot_mark(&row_strand); }},
};
// clang-format on

// The value a thing has, written by a script's call, makes no mark; another makes
// it the script's. The player or the game writing the script's value again leaves
// it the script's (as the Setup window's OK writes every value back), so that a stop
// still puts back what the script changed.
TEST_F(ClosedStoresTest, AWriteThatLeavesAThingAsItWasChangesNothingOfWhoseItIs) {
  for (const ValueStore &row : value_stores) {
    SCOPED_TRACE(row.name);
    HairWriter::clear(&row_strand);
    hair_set_param(&row_strand, HAIR_RADIUS_START, 30);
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
TEST_F(ClosedStoresTest, AnEmptyPartUnloadedAndATrailWithoutAQuadMakeNoMark) {
  const ObjModelSlot &slot = get_player(0)->customs.models[BODY_HEAD];
  std::ofstream("ball.obj") << "v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\nf 1 2 3\n";
  guest_call_begin();
  render_unload_custom_object(0, BODY_HEAD);
  EXPECT_FALSE(guest_mark_live(slot.guest_mark)) << "no model on the part";
  ASSERT_EQ(render_load_custom_object_file(FILE_GAME_ITSELF, 0, BODY_HEAD, "ball.obj", 26, 255, 0, 0, 0, 0), 0);
  EXPECT_TRUE(guest_mark_live(slot.guest_mark)) << "a model loaded";
  guest_call_end();
  EXPECT_EQ(guest_writes_restore(), 1);
  EXPECT_EQ(slot.shapes, nullptr) << "the script's model taken off by the stop";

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

// ---- whole things copied and cleared by their writers ----

// The sources a whole copy takes, made before a script's call (a source written in
// one would be a thing of the script's itself).
struct WholeSources {
  EnvObjectDef object_same, object_other;
  BodyDef row_same, row_other;
  HairSlot strand_same, strand_other;
  CustomsRecord customs_same, customs_other;
  WorldDef world_same, world_other;
};
WholeSources whole_sources;

// A store's thing copied over whole by its writer from a thing like it (changed
// false) or from another, or cleared; its mark and a value that tells the two.
struct WholeCase {
  const char *name;
  void (*write)(bool changed);
  GuestMark (*mark)();
  double (*value)();
};

HairSlot *strand3() { return &get_player(0)->customs.hair[3]; }
CustomsRecord *customs0() { return &get_player(0)->customs; }
EnvObjectDef *object0_def() { return &get_world_def()->objects[0]; }

// clang-format off
const WholeCase whole_cases[] = {
    {"an object's definition", [](bool c) { DefinitionWriter::copy(object0_def(), c ? whole_sources.object_other : whole_sources.object_same); },
     [] { return object0().guest_mark; }, [] { return object0().sides[0]; }},
    {"a table's row", [](bool c) { DefinitionWriter::copy_rows(head(), c ? &whole_sources.row_other : &whole_sources.row_same, 1); },
     head_mark, [] { return static_cast<double>(head()->sides[0]); }},
    {"a world's definition", [](bool c) { DefinitionWriter::copy(get_world_def(), c ? whole_sources.world_other : whole_sources.world_same); },
     [] { return object0().guest_mark; }, [] { return object0().sides[0]; }},
    {"a strand", [](bool c) { HairWriter::copy(strand3(), c ? whole_sources.strand_other : whole_sources.strand_same); },
     [] { return hair_slot_mark(strand3()); }, [] { return static_cast<double>(hair_slot_segments(strand3())); }},
    {"a customisation record's model slot", [](bool c) { ModelSlotWriter::copy_record(customs0(), c ? whole_sources.customs_other : whole_sources.customs_same); },
     [] { return customs0()->models[BODY_HEAD].guest_mark; }, [] { return static_cast<double>(customs0()->object_loaded[BODY_HEAD]); }},
    {"a customisation record's strand", [](bool c) { ModelSlotWriter::copy_record(customs0(), c ? whole_sources.customs_other : whole_sources.customs_same); },
     [] { return hair_slot_mark(strand3()); }, [] { return static_cast<double>(hair_slot_segments(strand3())); }},
    {"an object cleared", [](bool c) { if (c) DefinitionWriter::clear(object0_def()); else DefinitionWriter::copy(object0_def(), whole_sources.object_same); },
     [] { return object0().guest_mark; }, [] { return object0().sides[0]; }},
    {"a strand cleared", [](bool c) { if (c) HairWriter::clear(strand3()); else HairWriter::copy(strand3(), whole_sources.strand_same); },
     [] { return hair_slot_mark(strand3()); }, [] { return static_cast<double>(hair_slot_segments(strand3())); }},
    {"a customisation record cleared", [](bool c) { if (c) ModelSlotWriter::clear_record(customs0()); else ModelSlotWriter::copy_record(customs0(), whole_sources.customs_same); },
     [] { return hair_slot_mark(strand3()); }, [] { return static_cast<double>(hair_slot_segments(strand3())); }},
};
// clang-format on

// The things as the game has them, and the sources: each like its thing, or another.
void lay_whole_sources() {
  world_object_set_sides(0, std::array<double, 3>{0.5, 0.5, 0.5}.data());
  hair_set_param(strand3(), HAIR_SEGMENTS, 12);
  WholeSources &w = whole_sources;
  DefinitionWriter::copy(&w.object_same, object0());
  DefinitionWriter::copy(&w.object_other, box_object(1, 2, 0.5, 0.8, 0.8, 0.8));
  DefinitionWriter::copy(&w.row_same, *head());
  DefinitionWriter::copy(&w.row_other, body_definition_table[BODY_L_HAND]);
  HairWriter::copy(&w.strand_same, *strand3());
  HairWriter::copy(&w.strand_other, *strand3());
  hair_set_param(&w.strand_other, HAIR_SEGMENTS, 20);
  ModelSlotWriter::copy_record(&w.customs_same, *customs0());
  ModelSlotWriter::copy_record(&w.customs_other, *customs0());
  // A model's object id without its model: a stop takes the part back to none.
  ModelSlotWriter::set_object(&w.customs_other, BODY_HEAD, 7);
  hair_set_param(&w.customs_other.hair[3], HAIR_SEGMENTS, 20);
  DefinitionWriter::copy(&w.world_same, *get_world_def());
  DefinitionWriter::copy(&w.world_other, *get_world_def());
  DefinitionWriter::copy(&w.world_other.objects[0], w.object_other);
}

// A script's whole copy or clear is a script's write: one that leaves the thing as
// it is makes no mark, one that changes it makes the thing the script's, and a stop
// puts the thing back as it was.
TEST_F(ClosedStoresTest, AScriptsWholeCopyOrClearIsTheScriptsAndAStopPutsItBack) {
  for (const WholeCase &c : whole_cases) {
    SCOPED_TRACE(c.name);
    lay_whole_sources();
    const double was = c.value();
    guest_call_begin();
    c.write(false);
    EXPECT_FALSE(guest_mark_live(c.mark())) << "the thing as it is";
    c.write(true);
    guest_call_end();
    ASSERT_TRUE(guest_mark_live(c.mark())) << "another";
    EXPECT_NE(c.value(), was);
    EXPECT_GE(guest_writes_restore(), 1);
    EXPECT_EQ(c.value(), was) << "put back";
    EXPECT_FALSE(guest_mark_live(c.mark()));
  }
}

// The game's whole copy carries its original's mark with it: a copy of a thing a
// script changed is the script's too, charged and put back as its original is.
// Inside a script's call the game's own work copies so as well, and is counted.
TEST_F(ClosedStoresTest, TheGamesWholeCopyCarriesItsOriginalsMark) {
  for (const WholeCase &c : whole_cases) {
    if (std::string(c.name).find("cleared") != std::string::npos) continue;
    SCOPED_TRACE(c.name);
    lay_whole_sources();
    guest_call_begin();
    c.write(true);
    guest_call_end();
    const GuestMark script = c.mark();
    ASSERT_TRUE(guest_mark_live(script));
    // The script's thing copied away by the game and back: the mark goes and comes
    // with it (a failed world's records kept and given back).
    c.write(false);
    EXPECT_FALSE(guest_mark_live(c.mark())) << "the game's copy of an unmarked thing";
    guest_call_begin();
    const unsigned long counted = guest_game_work_writes();
    {
      const GuestGameWork game;
      c.write(true);
    }
    EXPECT_GT(guest_game_work_writes(), counted) << "the game's own work in a script's call, counted";
    guest_call_end();
    EXPECT_FALSE(guest_mark_live(c.mark())) << "the game's own work marks nothing";
    guest_writes_reset();
  }
  // A strand a script changed, copied by the game: the copy holds the script's mark.
  lay_whole_sources();
  guest_call_begin();
  hair_set_param(strand3(), HAIR_SEGMENTS, 25);
  guest_call_end();
  HairSlot copy{};
  HairWriter::copy(&copy, *strand3());
  EXPECT_EQ(hair_slot_mark(&copy), hair_slot_mark(strand3()));
  EXPECT_TRUE(guest_mark_live(hair_slot_mark(&copy)));
  // And a customisation record copied whole, with it.
  static CustomsRecord kept;
  ModelSlotWriter::copy_record(&kept, *customs0());
  EXPECT_EQ(hair_slot_mark(&kept.hair[3]), hair_slot_mark(strand3()));
}

// Every store's write that is the game's own work inside a script's call is
// counted, and makes nothing the script's: the count the route test holds every
// route's to.
TEST_F(ClosedStoresTest, TheGamesOwnWorkInAScriptsCallIsCountedInEveryStore) {
  TrailBuffer trail(8, 10);
  trail.enabled = true;
  const float tip[3] = {0, 0, 1}, root[3] = {0, 0, 0}, far_tip[3] = {1, 0, 1}, far_root[3] = {1, 0, 0};
  trail.add_segment(tip, root);
  lay_whole_sources();
  struct Work {
    const char *store;
    std::function<void()> write;
    std::function<GuestMark()> mark;
  };
  const Work works[] = {
      {"an option", [] { set_option(OPTION_HAIRQUALITY, option_value(OPTION_HAIRQUALITY) ^ 1); },
       [] { return option_guest_mark(OPTION_HAIRQUALITY); }},
      {"a definition's field", [] { world_object_set_bounce(0, object0().bounce + 0.25); }, [] { return object0().guest_mark; }},
      {"a strand", [] { hair_set_param(strand3(), HAIR_SEGMENTS, 30); }, [] { return hair_slot_mark(strand3()); }},
      {"a model slot", [] { ModelSlotWriter::set_object(customs0(), BODY_HEAD, 9); },
       [] { return customs0()->models[BODY_HEAD].guest_mark; }},
      {"a trail's quad", [&] { trail.add_segment(far_tip, far_root); }, [&] { return trail.guest_mark; }},
      {"a whole copy", [] { DefinitionWriter::copy(head(), whole_sources.row_other); }, head_mark},
  };
  for (const Work &w : works) {
    SCOPED_TRACE(w.store);
    guest_call_begin();
    const unsigned long counted = guest_game_work_writes();
    {
      const GuestGameWork game;
      w.write();
    }
    EXPECT_EQ(guest_game_work_writes(), counted + 1);
    guest_call_end();
    EXPECT_FALSE(guest_mark_live(w.mark()));
  }
  // The game's own writes outside every script's call are not counted.
  const unsigned long counted = guest_game_work_writes();
  set_option(OPTION_HAIRQUALITY, option_value(OPTION_HAIRQUALITY) ^ 1);
  EXPECT_EQ(guest_game_work_writes(), counted);
}

}  // namespace
