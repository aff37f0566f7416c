// The 53 hook slots: their names, set_event_hook and the firing every event runs.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/console/console_hooks.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_host.h"
#include "sim/message_types.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

const char *const hook_name_table[LUA_HOOK_COUNT] = {
    "new_game",           "new_mp_game",        "enter_frame",       "end_game",
    "leave_game",         "enter_freeze",       "exit_freeze",       "key_up",
    "key_down",           "mouse_button_up",    "mouse_button_down", "mouse_move",
    "player_select",      "joint_select",       "body_select",       "spec_select_player",
    "draw2d",             "draw3d",             "play",              "camera",
    "console",            "command",            "match_begin",       "unload",
    "bout_mouse_down",    "bout_mouse_up",      "bout_mouse_over",   "bout_mouse_outside",
    "spec_mouse_down",    "spec_mouse_up",      "spec_mouse_over",   "spec_mouse_outside",
    // Names of API functions (and one that is none): set_event_hook stores a
    // function under them, but no event ever calls it.
    "set_rpg",            "get_obj_pos",        "set_obj_pos",       "get_obj_sides",
    "set_obj_sides",      "get_obj_rot",        "set_obj_rot",       "set_obj_force",
    "set_obj_color",      "get_obj_linear_vel", "get_obj_angular_vel", "get_obj_flag",
    "set_obj_flag",       "get_obj_vis",        "set_obj_vis",       "get_obj_bounce",
    "set_obj_bounce",     "get_obj_mass",       "set_obj_mass",      "get_bet_info",
    "get_opener_info",
};

int lua_hook_slot(const char *name) {
  if (!name) return -1;
  for (int i = 0; i < LUA_HOOK_COUNT; i++) {
    if (strcmp(hook_name_table[i], name) == 0) return i;
  }
  return -1;
}

namespace {

void release_slot(LuaHost *host, int slot) {
  if (host->hook_refs[slot] != LUA_HOOK_EMPTY && host->state) {
    luaL_unref(host->state, LUA_REGISTRYINDEX, host->hook_refs[slot]);
  }
  host->hook_refs[slot] = LUA_HOOK_EMPTY;
}

// set_event_hook(name, function): stores the function in the named slot; any other
// second value only clears it. An unknown name does nothing.
int set_event_hook(lua_State *L) {
  if (lua_gettop(L) != 2) {
    return lua_usage_error(L, "Usage: set_event_hook(string hook_name, function callback)");
  }
  const char *name = luaL_checkstring(L, 1);
  LuaHost *host = lua_host_of(L);
  const int slot = lua_hook_slot(name);
  if (!host || slot < 0) return 0;
  release_slot(host, slot);
  if (lua_isfunction(L, 2)) {
    lua_pushvalue(L, 2);
    host->hook_refs[slot] = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  return 0;
}

// The library's integer conversion of a hook's result: numbers and numeric strings
// give their value truncated toward zero, anything else 0 (true included). NaN and
// values beyond an int are pinned here rather than left to the cast.
int result_value(lua_State *L) {
  if (!lua_isnumber(L, -1)) return 0;
  const double d = lua_tonumber(L, -1);
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(d);
}

// Calls the slot's function and its arguments already pushed, under a hook's
// budget; the error report or the result. The function was pushed from the
// registry before the call, so the hook may replace or clear any slot, its own
// included, while it runs. A hook the budget stopped for its time is emptied (when
// the slot still holds it), so that it does not stall the next frame as well, and
// the player learns why in the chat.
int call_hook(LuaHost *host, int slot, int nargs, int want_result) {
  lua_State *L = host->state;
  const int ref = host->hook_refs[slot];
  LuaStop stop = LUA_STOP_NONE;
  if (lua_budget_pcall(L, nargs, want_result ? 1 : 0, LUA_ENTRY_HOOK, &stop) != 0) {
    const char *message = lua_tostring(L, -1);
    if (!message) message = "(error object is not a string)";
    fprintf(stderr, "Lua script error: %s\n", message);
    if (stop == LUA_STOP_TIME) {
      if (host->hook_refs[slot] == ref) release_slot(host, slot);
      if (console_hooks.chat_print_ex) console_hooks.chat_print_ex(message, MSGTYPE_INGAME, 1);
    }
    lua_pop(L, 1);
    return 0;
  }
  if (!want_result) return 0;
  const int result = result_value(L);
  lua_pop(L, 1);
  return result;
}

// Pushes the slot's function; false when the stack cannot grow (a runaway chain of
// hooks firing hooks), which counts as no hook.
bool push_hook(LuaHost *host, int slot, int extra) {
  lua_State *L = host->state;
  if (!L || !lua_checkstack(L, extra + 2)) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, host->hook_refs[slot]);
  return true;
}

}  // namespace

void lua_register_hook_api(lua_State *L) { lua_register_api(L, "set_event_hook", set_event_hook); }

void lua_clear_hooks(LuaHost *host) {
  if (!host) return;
  for (int i = 0; i < LUA_HOOK_COUNT; i++) release_slot(host, i);
}

int lua_fire_hook_slow(LuaHost *host, int slot, const int *args, int nargs, int want_result) {
  {
    LuaGrace grace(host->state);
    if (!push_hook(host, slot, nargs)) return 0;
    for (int i = 0; i < nargs; i++) lua_pushinteger(host->state, args[i]);
  }
  return call_hook(host, slot, nargs, want_result);
}

int lua_fire_hook_text(LuaHost *host, int slot, const char *text, const int *args, int nargs) {
  if (!host || host->hook_refs[slot] == LUA_HOOK_EMPTY) return 0;
  {
    LuaGrace grace(host->state);
    if (!push_hook(host, slot, nargs + 1)) return 0;
    lua_pushstring(host->state, text ? text : "");
    for (int i = 0; i < nargs; i++) lua_pushinteger(host->state, args[i]);
  }
  return call_hook(host, slot, nargs + 1, 1);
}
