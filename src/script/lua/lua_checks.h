// Argument readers and range checks shared by the game-control, object, camera and
// system functions of the scripts' interface. Every function takes its argument
// count first (lua_usage_error with its usage text), then reads with the
// library's checking readers (a wrong type raises the library's "bad argument"),
// then checks ranges.
//
// Numbers read as integers are converted toward zero; NaN or a number outside the
// 32-bit range reads as the lowest 32-bit integer, which every range check
// refuses. Numbers that reach the physics library must be finite: ODE aborts the
// step on a NaN or an infinity, so such a call is refused with its usage text
// before anything changes.
#pragma once

#include <climits>
#include <cmath>
#include <cstdio>

#include "script/lua/lua_api.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace lua_checks {

inline int to_int(lua_Number d) {
  // NaN fails both comparisons.
  if (d >= -2147483648.0 && d < 2147483648.0) return static_cast<int>(d);
  return INT_MIN;
}

inline int check_int(lua_State *L, int arg) { return to_int(luaL_checknumber(L, arg)); }

// A double as a float without leaving the float range undefined: beyond it,
// infinity (NaN stays NaN).
inline float to_float(lua_Number d) {
  if (d > 3.4028234663852886e38) return HUGE_VALF;
  if (d < -3.4028234663852886e38) return -HUGE_VALF;
  return static_cast<float>(d);
}

// The library's plain conversion, no type test: a non-number is 0.
inline lua_Number loose_number(lua_State *L, int arg) { return lua_tonumber(L, arg); }
inline int loose_int(lua_State *L, int arg) { return to_int(lua_tonumber(L, arg)); }

// The count test of a row: at least n arguments, else its usage text.
inline void need_args(lua_State *L, int n, const char *usage) {
  if (lua_gettop(L) < n) lua_usage_error(L, usage);
}
inline void need_exactly(lua_State *L, int n, const char *usage) {
  if (lua_gettop(L) != n) lua_usage_error(L, usage);
}

// index in 0..count-1, compared unsigned so that negative indices fail.
inline bool below(int index, int count) {
  return count > 0 && static_cast<unsigned>(index) < static_cast<unsigned>(count);
}

inline void check_range(lua_State *L, int index, int count, const char *text) {
  if (!below(index, count)) lua_usage_error(L, text);
}

// A number that reaches the physics library or the camera: finite, else the row's
// usage text. Positions, angles and forces are kept in single precision: those
// must be finite as floats and come back rounded (check_single); sizes, masses and
// bounce values are kept as they are (check_real).
inline double check_real(lua_State *L, int arg, const char *usage) {
  const double d = luaL_checknumber(L, arg);
  if (!std::isfinite(d)) lua_usage_error(L, usage);
  return d;
}
inline double check_single(lua_State *L, int arg, const char *usage) {
  const float f = to_float(luaL_checknumber(L, arg));
  if (!std::isfinite(f)) lua_usage_error(L, usage);
  return f;
}
// Three numbers from arg on, all read (a wrong type raises first) before any is
// refused.
inline void check_real3(lua_State *L, int arg, const char *usage, double out[3]) {
  for (int i = 0; i < 3; i++) out[i] = luaL_checknumber(L, arg + i);
  for (int i = 0; i < 3; i++) {
    if (!std::isfinite(out[i])) lua_usage_error(L, usage);
  }
}
inline void check_single3(lua_State *L, int arg, const char *usage, double out[3]) {
  check_real3(L, arg, usage, out);
  for (int i = 0; i < 3; i++) {
    const float f = to_float(out[i]);
    if (!std::isfinite(f)) lua_usage_error(L, usage);
    out[i] = f;
  }
}

// Each of n numbers within [low, high], else "<what> must lie between <low> and
// <high>" (NaN is never within). For values the physics library takes only within
// a range (the world bound, sim/world_bound.h): past them ODE ends the game.
template <typename T>
inline void check_between(lua_State *L, const T *v, int n, double low, double high, const char *what) {
  for (int i = 0; i < n; i++) {
    if (!(v[i] >= low && v[i] <= high)) {
      char text[96];
      snprintf(text, sizeof text, "%s must lie between %g and %g", what, low, high);
      lua_usage_error(L, text);
    }
  }
}

inline int push1(lua_State *L, double x) {
  lua_pushnumber(L, x);
  return 1;
}

inline int push3(lua_State *L, double x, double y, double z) {
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  lua_pushnumber(L, z);
  return 3;
}

// t[key] = value on the table at the top.
inline void set_number(lua_State *L, const char *key, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}
inline void set_integer(lua_State *L, const char *key, int value) {
  lua_pushinteger(L, value);
  lua_setfield(L, -2, key);
}
inline void set_string(lua_State *L, const char *key, const char *value) {
  lua_pushstring(L, value);
  lua_setfield(L, -2, key);
}
// A table {x =, y =, z =} under key of the table at the top (float or double
// components).
template <typename T>
inline void set_xyz(lua_State *L, const char *key, const T v[3]) {
  lua_newtable(L);
  set_number(L, "x", v[0]);
  set_number(L, "y", v[1]);
  set_number(L, "z", v[2]);
  lua_setfield(L, -2, key);
}

}  // namespace lua_checks
