// The one place each definition the game draws from is changed after its world was
// built: an environment object's of the live world, a body's or a joint's of the
// table a fighter record is built from. Each write takes the writer's mark
// (options/guest_writes.h): a script's call makes the definition the script's, the
// game's own write makes it the game's again. The scripts' setters reach the
// definitions only through here, and so does any route a script has into them, so
// that every such change is charged to the scripts (script/lua/lua_guest_shapes.h),
// whichever route carried it.
//
// A stop that puts back what scripts changed (guest_writes_restore) puts back each
// definition as it was and applies it to the running match through the appliers
// the setters use: an object's place, turn, sides, look, flag, force, bounce and
// mass, a body's sides and a joint's radius. The places of the fighters' bodies and
// joints stay where the match has them (the fighters go on from where they stand);
// their definitions, which the next game is built from, are put back. Main thread
// only.
#pragma once

#include "sim/records.h"

// Each setter writes the definition and marks it for the change; a value the
// definition holds already changes nothing of it and makes no mark, whoever writes
// (a script moving a thing to where it stands adds nothing to what is drawn).

// A change of object i (built: get_env_object(i)->geom) reaches three places at
// once: its definition (what a rebuilt world starts from), the object and its
// ghost copy; an i outside 0..127 changes nothing. The caller has checked the
// values: finite, within the world bound, sizes above 0, a mass the shape takes
// with the sides it has.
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

// The definition of body (0..20) or joint (0..19) of the table record r (0..3) is
// built from: a body's place and turn (what the next world is built from), its
// sides (the caller resizes the built body, set_body_shape_size), a joint's radius
// (the caller resizes the built sphere, apply_joint_sphere_radius) and place. A
// fighter's ghost copy shares its fighter's table. The two that the caller applies
// answer false when the record has no table.
void world_body_set_pos(int r, int body, const float pos[3]);
void world_body_set_rot(int r, int body, const float rot[3]);
bool world_body_set_sides(int r, int body, const float sides[3]);
bool world_joint_set_radius(int r, int joint, float radius);
void world_joint_set_pos(int r, int joint, const float pos[3]);
// Body's definition for record r as the mod or the game made it, before a script
// changed it (its live row while it is theirs); null when the record has no table.
const BodyDef *world_body_as_was(int r, int body);

// The radius of the sphere a built fighter record's joint carries, as its
// definition says; 1 when there is none.
int apply_joint_sphere_radius(int r, int joint);

// Fills guest_write_hooks.world_definitions: the live world's objects and the
// game's own body and joint tables (the built-in and the RPG ones).
void install_world_guest_marks();
// The restorers of a body and a joint row, whichever table holds it (the mod
// reader's tables are walked by files): the row put back, and applied to every
// built record built from it.
void restore_body_definition(void *row, const void *saved);
void restore_joint_definition(void *row, const void *saved);
// visit on every row of the built-in tables (game_state.cpp) and of the RPG tables
// (rpg.cpp).
void default_tables_guest_marks(GuestVisit visit);
void rpg_tables_guest_marks(GuestVisit visit);
