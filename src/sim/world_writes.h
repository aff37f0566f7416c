// The one place each definition the game draws from is changed: an environment
// object's, a body's or a joint's, in the live world or the tables a world is built
// from. Each write takes the writer's mark (options/guest_writes.h): a script's call
// makes the definition the script's, the game's, a mod's or the player's write makes
// it theirs again. Every writer reaches the definitions' drawn fields only through
// here (the compiler refuses an assignment elsewhere, tools/check_closed.py a raw
// copy: options/closed.h), so that every script's change is drawn at the scripts'
// expense (script/lua/lua_guest_shapes.h), whichever route carried it.
//
// A stop that puts back what scripts changed (guest_writes_restore) puts back the
// closed fields of each definition a script marked (the only ones a script can
// write; the rest stay as the game, the mod or the player has them) and applies them
// to the running match through the appliers the setters use: an object's place,
// turn, sides, look, flag, force, bounce and mass, a body's sides and a joint's
// radius. The places of the fighters' bodies and joints stay where the match has
// them (the fighters go on from where they stand); their definitions, which the
// next game is built from, are put back. Main thread only.
#pragma once

#include <cassert>
#include <cstring>
#include <type_traits>

#include "sim/records.h"

// One closed field of d put back as was has it (DefinitionWriter::put_back).
#define KELMORAD_PUT_BACK_FIELD(Record, T, field) set(d, d->field, was.field.get());

// The one writer of the definitions' closed fields (records.h): an object's place,
// turn, sides, mass, colour, flag, visibility, force and bounce, a body's place, turn
// and sides, a joint's place and radius, in whichever table the definition lies (the
// live world's, the built-in, mod, base or RPG tables). Whoever writes (a script's
// setter, the Mod Maker's pages, the mod reader, the RPG scaling), each change takes
// its writer's mark first (options/guest_writes.h): a script's call makes the
// definition the script's, anyone else's change makes it the game's again, so a stop
// never puts a script's "before" back over it. A value that leaves the field as it
// is, to the byte, changes nothing, its mark included. These write the definition
// alone; the world_object_set_* below also apply it to the running match. A whole
// definition, a table's rows or a world's definition is copied or cleared only
// here too (tools/check_closed.py fails on a raw copy elsewhere).
class DefinitionWriter {
  // The definitions whose rows carry their own mark.
  template <typename Def>
  static constexpr bool is_definition =
      std::is_same_v<Def, EnvObjectDef> || std::is_same_v<Def, BodyDef> || std::is_same_v<Def, JointDef>;

 public:
  // field is one of d's own.
  template <typename Def, typename T>
  static void set(Def *d, Closed<T, DefinitionWriter> &field, const std::type_identity_t<T> &value) {
    if (!owns(d, &field) || field.same(value)) return;
    guest_write(&d->guest_mark, d, d);
    field.set(value);
  }
  // Element i of an array field; an i past the array changes nothing.
  template <typename Def, typename T, size_t N>
  static void set(Def *d, Closed<T[N], DefinitionWriter> &field, size_t i, const std::type_identity_t<T> &value) {
    if (!owns(d, &field) || i >= N || field.same(i, value)) return;
    guest_write(&d->guest_mark, d, d);
    field.set(i, value);
  }
  // A whole definition copied over another (a world rebuilt, a table copied, a
  // fixture laid): the game's copy carries from's mark with it (a copy of a script's
  // definition keeps what its original keeps); a script's that changes the
  // definition makes it the script's, as a setter's write does
  // (options/guest_writes.h: guest_copy_mark).
  template <typename Def>
    requires is_definition<Def>
  static void copy(Def *to, const Def &from) {
    if (!to || to == &from) return;
    const GuestMark mark = mark_after_copy(to, from);
    std::memcpy(static_cast<void *>(to), static_cast<const void *>(&from), sizeof *to);
    to->guest_mark = mark;
  }
  // rows definitions of a table over another table's, each as copy does.
  template <typename Def>
    requires is_definition<Def>
  static void copy_rows(Def *to, const Def *from, size_t rows) {
    if (!to || !from || to == from) return;
    for (size_t i = 0; i < rows; i++) copy(&to[i], from[i]);
  }
  // A definition zeroed: a copy of nothing, whose mark is the game's.
  template <typename Def>
    requires is_definition<Def>
  static void clear(Def *d) {
    const Def none{};
    copy(d, none);
  }
  // A world's definition copied whole: each object as copy does, the rest as bytes
  // (the tables its fighters are built from are pointers: their rows stay where
  // they are).
  static void copy(WorldDef *to, const WorldDef &from) {
    if (!to || to == &from) return;
    GuestMark marks[MAX_ENV_OBJECTS];
    for (int i = 0; i < MAX_ENV_OBJECTS; i++) marks[i] = mark_after_copy(&to->objects[i], from.objects[i]);
    // The surface switch is a thing of its own, copied as an object is.
    const GuestMark surface = guest_copy_mark(&to->surface_mark, &to->surface_set, &to->surface_set,
                                              from.surface_mark, to->surface_set == from.surface_set);
    std::memcpy(static_cast<void *>(to), static_cast<const void *>(&from), sizeof *to);
    for (int i = 0; i < MAX_ENV_OBJECTS; i++) to->objects[i].guest_mark = marks[i];
    to->surface_mark = surface;
  }
  static void clear(WorldDef *def) {
    static const WorldDef none{};
    copy(def, none);
  }
  // d's closed fields as was has them, each through set; the rest stay as the game,
  // the mod or the player has them since (a stop putting a script's change back: a
  // script writes no other field).
  static void put_back(EnvObjectDef *d, const EnvObjectDef &was) {
    KELMORAD_ENV_OBJECT_CLOSED(KELMORAD_PUT_BACK_FIELD)
  }
  static void put_back(BodyDef *d, const BodyDef &was) { KELMORAD_BODY_DEF_CLOSED(KELMORAD_PUT_BACK_FIELD) }
  static void put_back(JointDef *d, const JointDef &was) { KELMORAD_JOINT_DEF_CLOSED(KELMORAD_PUT_BACK_FIELD) }

 private:
  // Whether a copy of from leaves to as it is, its mark aside.
  template <typename Def>
  static bool same_but_mark(const Def &to, const Def &from) {
    const char *t = reinterpret_cast<const char *>(&to);
    const char *f = reinterpret_cast<const char *>(&from);
    const size_t at = static_cast<size_t>(reinterpret_cast<const char *>(&to.guest_mark) - t);
    const size_t after = at + sizeof to.guest_mark;
    return std::memcmp(t, f, at) == 0 && std::memcmp(t + after, f + after, sizeof to - after) == 0;
  }
  template <typename Def>
  static GuestMark mark_after_copy(Def *to, const Def &from) {
    return guest_copy_mark(&to->guest_mark, to, to, from.guest_mark, same_but_mark(*to, from));
  }

  // A field of another definition would mark the wrong one: the program's mistake.
  template <typename Def>
  static bool owns(const Def *d, const void *field) {
    const char *at = static_cast<const char *>(field);
    const char *from = reinterpret_cast<const char *>(d);
    assert(d && at >= from && at < from + sizeof *d);
    return d && at >= from && at < from + sizeof *d;
  }
};

// The definition of object i of the live world; null outside 0..127.
EnvObjectDef *world_object_def(int i);
// The definition of body (0..20) or joint (0..19) of the table record r (0..3) is
// built from; null when the record has no table. A fighter's ghost copy shares its
// fighter's table.
BodyDef *world_body_def(int r, int body);
JointDef *world_joint_def(int r, int joint);
// Body's definition for record r as the mod or the game made it, before a script
// changed it (its live row while it is theirs): what a model fitted to the body is
// charged against. Null when the record has no table.
const BodyDef *world_body_as_was(int r, int body);

// A change of object i (built: get_env_object(i)->geom) reaches three places at
// once: its definition (what a rebuilt world starts from), the object and its
// ghost copy. The caller has checked the values: finite, within the world bound,
// sizes above 0, a mass the shape takes with the sides it has.
void world_object_set_pos(int i, const double pos[3]);
void world_object_set_rot(int i, const double angles[3]);
void world_object_set_sides(int i, const double sides[3]);
void world_object_set_force(int i, const float force[3]);
void world_object_set_colour(int i, const float rgba[4]);
// The ghost copy keeps its own flag.
void world_object_set_flag(int i, int flag);
void world_object_set_visible(int i, int visible);
void world_object_set_bounce(int i, double bounce);
// A static object (no body) has no mass to set: nothing changes.
void world_object_set_mass(int i, double mass);
// The live world's contacts of objects take each object's own bounce and friction
// from now on (WorldDef::surface_set), as a mod's bounce line makes them: a script's
// bounce turns it on. Marked as the objects' fields are, so that a stop turns it off
// again where the script turned it on: a mod without a bounce or friction line then
// plays on as without the script, its next game too.
void world_use_object_surfaces();

// The radius of the sphere a built fighter record's joint carries, as its
// definition says; 1 when there is none.
int apply_joint_sphere_radius(int r, int joint);

// Fills guest_write_hooks.world_definitions: the live world's objects and the
// game's own body and joint tables (the built-in and the RPG ones).
void install_world_guest_marks();
// The restorers of a body and a joint row, whichever table holds it (the mod
// reader's tables are walked by files): the row's closed fields put back, and
// applied to every built record built from it.
void restore_body_definition(void *row, const void *saved);
void restore_joint_definition(void *row, const void *saved);
// visit on every row of the built-in tables (game_state.cpp) and of the RPG tables
// (rpg.cpp).
void default_tables_guest_marks(GuestVisit visit);
void rpg_tables_guest_marks(GuestVisit visit);
