// The scripts' environment-object and blood functions. A change reaches three
// places at once: the object's definition in the live WorldDef (what a rebuilt
// world starts from), the built object, and its ghost copy of the ghost preview,
// with their physics geoms and bodies.
//
// Numbers that become positions, sizes, forces, angles, masses or bounce values
// must be finite (ODE aborts the step otherwise); sizes must be above 0 and a
// mass above 0, or ODE gets an invalid geom or mass: such calls are refused with
// their row's text and change nothing. Positions, sizes, masses and forces must
// also lie within the world bound (sim/world_bound.h), past which ODE aborts a few
// steps later; such calls are refused with the range and change nothing.
//
// Each change goes through the world's setters (sim/world_writes.h), which mark
// the definition as the script's: what the game draws of it is then drawn at the
// scripts' expense (lua_guest_shapes.h), and a stop puts it back.
//
// Errors leave these functions by the library's long jump: nothing here holds an
// object with a destructor while a Lua function may raise.
#include <ode/ode.h>

#include "script/lua/lua_api.h"
#include "script/lua/lua_checks.h"
#include "sim/blood.h"
#include "sim/env_objects.h"
#include "sim/records.h"
#include "sim/vecmath.h"
#include "sim/world_writes.h"

using namespace lua_checks;

namespace {

constexpr const char *kNoZeroSizes = "This function cannot take in 0 values";

// The object of argument 1: 0..127 ("index out of range") and built ("Environment
// object does not exist").
EnvObject *check_object(lua_State *L) {
  const int i = check_int(L, 1);
  check_range(L, i, MAX_ENV_OBJECTS, "index out of range");
  EnvObject *obj = get_env_object(i);
  if (!obj || !obj->geom) lua_usage_error(L, "Environment object does not exist");
  return obj;
}

int object_index(lua_State *L) { return check_int(L, 1); }

// ---- position, rotation, size ----

int l_get_obj_pos(lua_State *L) {
  need_args(L, 1, "Usage: x, y, z = get_obj_pos(object_index)");
  const dReal *p = dGeomGetPosition(check_object(L)->geom);
  return push3(L, p[0], p[1], p[2]);
}

int l_set_obj_pos(lua_State *L) {
  constexpr const char *usage = "Usage: set_obj_pos(object_index, x, y, z)";
  need_args(L, 4, usage);
  check_object(L);
  const int i = object_index(L);
  double p[3];
  check_single3(L, 2, usage, p);
  check_between(L, p, 3, -MAX_ENV_COORD, MAX_ENV_COORD, "Coordinates");
  world_object_set_pos(i, p);
  note_script_setter(L);
  return 0;
}

int l_get_obj_rot(lua_State *L) {
  need_args(L, 1, "Usage: rot_table[16] = get_obj_rot(object_index)");
  const dReal *r = dGeomGetRotation(check_object(L)->geom);
  lua_newtable(L);
  for (int k = 0; k < 16; k++) {
    const double v = k < 12 ? r[k] : k == 15 ? 1.0 : 0.0;
    lua_pushnumber(L, v);
    lua_rawseti(L, -2, k + 1);
  }
  return 1;
}

int l_set_obj_rot(lua_State *L) {
  constexpr const char *usage = "Usage: set_obj_rot(object_index, anglex, angley, anglez)";
  need_args(L, 4, usage);
  check_object(L);
  const int i = object_index(L);
  double a[3];
  check_single3(L, 2, usage, a);
  world_object_set_rot(i, a);
  note_script_setter(L);
  return 0;
}

int l_get_obj_sides(lua_State *L) {
  need_args(L, 1, "Usage: side1, side2, side3 = get_obj_sides(object_index)");
  double s[3];
  geom_sizes(check_object(L)->geom, s);
  return push3(L, s[0], s[1], s[2]);
}

int l_set_obj_sides(lua_State *L) {
  constexpr const char *usage = "Usage: set_obj_sides(object_index, side1, side2, side3)";
  need_args(L, 4, usage);
  check_object(L);
  const int i = object_index(L);
  double s[3];
  check_real3(L, 2, usage, s);
  // A negative size is no size either: ODE refuses it as it refuses 0.
  for (double v : s) {
    if (!(v > 0)) return lua_usage_error(L, kNoZeroSizes);
  }
  check_between(L, s, 3, MIN_ENV_SIZE, MAX_ENV_SIZE, "Sides");
  world_object_set_sides(i, s);
  note_script_setter(L);
  return 0;
}

// ---- force, colour, velocities ----

int l_set_obj_force(lua_State *L) {
  constexpr const char *usage = "Usage: set_obj_force(object_index, forcex, forcey, forcez)";
  need_args(L, 4, usage);
  check_object(L);
  const int i = object_index(L);
  double f[3];
  check_single3(L, 2, usage, f);
  check_between(L, f, 3, -MAX_ENV_FORCE, MAX_ENV_FORCE, "Forces");
  float force[3];
  for (int k = 0; k < 3; k++) force[k] = static_cast<float>(f[k]);
  world_object_set_force(i, force);
  note_script_setter(L);
  return 0;
}

int l_set_obj_color(lua_State *L) {
  constexpr const char *kUsage = "Usage: set_obj_color(object_index, r, g, b, a)";
  need_args(L, 5, kUsage);
  check_object(L);
  const int i = object_index(L);
  // The colour is the definition's, which an exported mod writes out.
  float c[4];
  for (int k = 0; k < 4; k++) c[k] = to_float(luaL_checknumber(L, 2 + k));
  for (int k = 0; k < 4; k++) {
    if (!std::isfinite(c[k])) return lua_usage_error(L, kUsage);
  }
  world_object_set_colour(i, c);
  return 0;
}

// A body's velocity (read by get); no body (a static object) moves at 0, 0, 0.
int push_velocity(lua_State *L, dBodyID body, const dReal *(*get)(dBodyID)) {
  if (!body) return push3(L, 0, 0, 0);
  const dReal *v = get(body);
  return push3(L, v[0], v[1], v[2]);
}

int l_get_obj_linear_vel(lua_State *L) {
  need_args(L, 1, "Usage: x, y, z = get_obj_lvel(object_index)");
  return push_velocity(L, check_object(L)->body, dBodyGetLinearVel);
}

int l_get_obj_angular_vel(lua_State *L) {
  need_args(L, 1, "Usage: x, y, z = get_obj_avel(object_index)");
  return push_velocity(L, check_object(L)->body, dBodyGetAngularVel);
}

// ---- flag, visibility, bounce, mass ----

int l_get_obj_flag(lua_State *L) {
  need_args(L, 1, "Usage: flag = get_obj_flag(object_index)");
  return push1(L, check_object(L)->flag);
}

int l_set_obj_flag(lua_State *L) {
  need_args(L, 2, "Usage: set_obj_flag(object_index, flag)");
  check_object(L);
  const int flag = check_int(L, 2);
  world_object_set_flag(object_index(L), flag);
  return 0;
}

int l_get_obj_vis(lua_State *L) {
  need_args(L, 1, "Usage: visibility = get_obj_vis(object_index)");
  return push1(L, check_object(L)->visible);
}

int l_set_obj_vis(lua_State *L) {
  need_args(L, 2, "Usage: set_obj_vis(object_index, visibility)");
  check_object(L);
  const int i = object_index(L);
  const int visible = check_int(L, 2);
  world_object_set_visible(i, visible);
  return 0;
}

int l_get_obj_bounce(lua_State *L) {
  need_args(L, 1, "Usage: bounce = get_obj_bounce(object_index)");
  return push1(L, check_object(L)->bounce);
}

int l_set_obj_bounce(lua_State *L) {
  constexpr const char *usage = "Usage: set_obj_bounce(object_index, bouncyness)";
  need_args(L, 2, usage);
  check_object(L);
  const int i = object_index(L);
  const double bounce = check_real(L, 2, usage);
  check_between(L, &bounce, 1, 0, MAX_ENV_BOUNCE, "Bounce");
  // The contacts read each object's own bounce from now on.
  world_use_object_surfaces();
  world_object_set_bounce(i, bounce);
  note_script_setter(L);
  return 0;
}

int l_get_obj_mass(lua_State *L) {
  need_args(L, 1, "Usage: mass = get_obj_mass(object_index)");
  const EnvObject *obj = check_object(L);
  dMass m;
  if (obj->body) {
    dBodyGetMass(obj->body, &m);
  } else {
    m.mass = 0;
  }
  lua_pushnumber(L, m.mass);
  return 1;
}

int l_set_obj_mass(lua_State *L) {
  constexpr const char *usage = "Usage: set_obj_mass(object_index, mass)";
  need_args(L, 2, usage);
  EnvObject *obj = check_object(L);
  const int i = object_index(L);
  const double mass = check_real(L, 2, usage);
  if (!obj->body) return 0;  // a static object has no mass to set
  if (!(mass > 0)) return lua_usage_error(L, kNoZeroSizes);
  check_between(L, &mass, 1, MIN_ENV_MASS, MAX_ENV_MASS, "Mass");
  // Its inertia comes from the sides it has now.
  if (!env_mass_usable(obj->shape, mass, obj->sides)) return lua_usage_error(L, kNoZeroSizes);
  world_object_set_mass(i, mass);
  note_script_setter(L);
  return 0;
}

// ---- blood ----

const BloodDrop *check_drop(lua_State *L) {
  const int i = check_int(L, 1);
  check_range(L, i, NUM_BLOOD_DROPS, "blood index out of range");
  return get_blood_drop(i);
}

int l_get_num_blood_particles(lua_State *L) {
  lua_pushinteger(L, NUM_BLOOD_DROPS);
  return 1;
}

int l_get_active_bloods(lua_State *L) {
  lua_newtable(L);
  int key = 0;
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    if (blood_drops[i].life < 1) continue;
    lua_pushinteger(L, i);
    lua_rawseti(L, -2, key++);
  }
  return 1;
}

int l_get_blood_pos(lua_State *L) {
  need_args(L, 1, "Usage: x,y,z = get_blood_pos(integer blood_index)");
  const BloodDrop *d = check_drop(L);
  if (!d->geom) return push3(L, 0, 0, 0);  // no world built
  const dReal *p = dGeomGetPosition(d->geom);
  return push3(L, p[0], p[1], p[2] - (0.1 - d->radius));
}

int l_get_blood_vel(lua_State *L) {
  need_args(L, 1, "Usage: x,y,z = get_blood_vel(integer blood_index)");
  return push_velocity(L, check_drop(L)->body, dBodyGetLinearVel);
}

int l_get_blood_radius(lua_State *L) {
  need_args(L, 1, "Usage: radius = get_blood_radius(integer blood_index)");
  return push1(L, check_drop(L)->radius);
}

int l_get_blood_age(lua_State *L) {
  need_args(L, 1, "Usage: age = get_blood_age(integer blood_index)");
  return push1(L, check_drop(L)->life);
}

}  // namespace

const luaL_Reg lua_world_rows[] = {
    {"get_obj_pos", l_get_obj_pos},
    {"set_obj_pos", l_set_obj_pos},
    {"get_obj_sides", l_get_obj_sides},
    {"set_obj_sides", l_set_obj_sides},
    {"get_obj_rot", l_get_obj_rot},
    {"set_obj_rot", l_set_obj_rot},
    {"set_obj_force", l_set_obj_force},
    {"set_obj_color", l_set_obj_color},
    {"get_obj_linear_vel", l_get_obj_linear_vel},
    {"get_obj_angular_vel", l_get_obj_angular_vel},
    {"get_obj_flag", l_get_obj_flag},
    {"set_obj_flag", l_set_obj_flag},
    {"get_obj_vis", l_get_obj_vis},
    {"set_obj_vis", l_set_obj_vis},
    {"get_obj_bounce", l_get_obj_bounce},
    {"set_obj_bounce", l_set_obj_bounce},
    {"get_obj_mass", l_get_obj_mass},
    {"set_obj_mass", l_set_obj_mass},
    {"get_num_blood_particles", l_get_num_blood_particles},
    {"get_active_bloods", l_get_active_bloods},
    {"get_blood_age", l_get_blood_age},
    {"get_blood_radius", l_get_blood_radius},
    {"get_blood_pos", l_get_blood_pos},
    {"get_blood_vel", l_get_blood_vel},
    {nullptr, nullptr},
};
