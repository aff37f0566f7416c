// The 53 hook slots: their names, set_event_hook and the firing every event runs.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/lua/lua_api.h"
#include "script/lua/lua_guest_shapes.h"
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

// Inside a protected call (set_event_hook runs in the script's, the host's own
// releases in lua_host_call's).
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
  if (lua_isfunction(L, 2) && !host->hook_barred[slot]) {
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

struct ReleaseCall {
  LuaHost *host;
  int first;
  int last;
};

int run_release(lua_State *L) {
  const ReleaseCall *call = static_cast<const ReleaseCall *>(lua_touserdata(L, 1));
  lua_pop(L, 1);
  for (int slot = call->first; slot <= call->last; slot++) release_slot(call->host, slot);
  return 0;
}

// Empties the slots first..last; they read as empty even when a release failed (its
// registry entry is then only left behind).
void release_slots(LuaHost *host, int first, int last) {
  ReleaseCall call = {host, first, last};
  if (host->state && lua_host_call(host, run_release, &call) != 0) lua_pop(host->state, 1);
  for (int slot = first; slot <= last; slot++) host->hook_refs[slot] = LUA_HOOK_EMPTY;
}

// One firing: the slot's function, its arguments and what comes back.
struct HookCall {
  int ref;
  const char *text;  // pushed first when not null
  const int *args;
  int nargs;
  int want_result;
  int result;
  int status;
  LuaStop stop;
};

// Fires a hook, as lua_host_guard's work: it touches no global, so it needs no
// protected call of its own (the hook runs in lua_budget_pcall's). The function is
// pushed from the registry before the call, so that the hook may replace or clear
// any slot, its own included, while it runs. The pushes can fail only when the
// machine has no memory left (a panic the guard catches). A stack that cannot grow
// (a runaway chain of hooks firing hooks) counts as no hook.
void fire_hook(LuaHost *host, void *ud) {
  HookCall *call = static_cast<HookCall *>(ud);
  lua_State *L = host->state;
  lua_budget_grace_begin(L);
  const bool room = lua_checkstack(L, call->nargs + 2);
  if (room) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, call->ref);
    if (call->text) lua_pushstring(L, call->text);
    for (int i = 0; i < call->nargs; i++) lua_pushinteger(L, call->args[i]);
  }
  lua_budget_grace_end(L);
  if (!room) return;
  const int nargs = call->nargs + (call->text ? 1 : 0);
  call->status = lua_budget_pcall(L, nargs, call->want_result ? 1 : 0, LUA_ENTRY_HOOK, &call->stop);
  if (call->status == 0 && call->want_result) {
    call->result = result_value(L);
    lua_pop(L, 1);
  }
}

// Calls the slot's function under a hook's budget; the error report or the result.
// A hook the budget stopped for its time is emptied, so that it does not stall the
// next frame as well, and barred, so that no hook of the script puts it back; what
// the hook itself put in its slot before the stop (a script it loaded set it again)
// goes too: a barred slot holds nothing. One stopped as the game closes stays.
// Every stop is said in the chat; the call counts in the script's row of stops. A
// frame whose hooks have used the frame's budget runs no more.
int call_hook(LuaHost *host, int slot, const char *text, const int *args, int nargs, int want_result) {
  if (lua_budget_frame_spent(&host->budget)) return 0;
  lua_State *L = host->state;
  HookCall call = {host->hook_refs[slot], text, args, nargs, want_result, 0, 0, LUA_STOP_NONE};
  if (lua_host_guard(host, fire_hook, &call) != 0 || call.status != 0) {
    const char *message = lua_error_text(L);
    fprintf(stderr, "Lua script error: %s\n", message);
    if (call.stop != LUA_STOP_NONE) {
      lua_say_stop(message);
      if (call.stop != LUA_STOP_QUIT) {
        host->hook_barred[slot] = true;
        release_slots(host, slot, slot);
      }
    }
    lua_pop(L, 1);
    lua_count_script_call(host, call.stop);
    return 0;
  }
  lua_count_script_call(host, LUA_STOP_NONE);
  return call.result;
}

}  // namespace

const luaL_Reg lua_hook_rows[] = {
    {"set_event_hook", set_event_hook},
    {nullptr, nullptr},
};

void lua_clear_hooks(LuaHost *host, bool lift_bars) {
  if (!host) return;
  release_slots(host, 0, LUA_HOOK_COUNT - 1);
  if (!lift_bars) return;
  for (bool &barred : host->hook_barred) barred = false;
}

void lua_count_script_call(LuaHost *host, LuaStop stop) {
  if (!host || lua_script_running() || stop == LUA_STOP_QUIT) return;
  if (stop != LUA_STOP_NONE) {
    host->stops_in_a_row++;
  } else if (host->stops_in_a_row < LUA_STOPS_IN_A_ROW_UNLOAD) {
    host->stops_in_a_row = 0;
  }
}

void lua_host_new_frame(LuaHost *host) {
  if (!host) return;
  // What a script changed in the world passed the last frame's figures.
  lua_guest_shapes_stop_due(host);
  if (host->stops_in_a_row >= LUA_STOPS_IN_A_ROW_UNLOAD && host->state) {
    char line[sizeof host->script_name + 96];
    snprintf(line, sizeof line, "script %s unloaded: its budget stopped it %d times in a row",
             host->script_name[0] ? host->script_name : "(unnamed)", host->stops_in_a_row);
    fprintf(stderr, "%s\n", line);
    lua_say_stop(line);
    lua_unload_script(host);
  }
  lua_budget_new_frame(&host->budget);
}

int lua_fire_hook_slow(LuaHost *host, int slot, const int *args, int nargs, int want_result) {
  if (!host->state) return 0;
  return call_hook(host, slot, nullptr, args, nargs, want_result);
}

int lua_fire_hook_text(LuaHost *host, int slot, const char *text, const int *args, int nargs) {
  if (!host || !host->state || host->hook_refs[slot] == LUA_HOOK_EMPTY) return 0;
  return call_hook(host, slot, text ? text : "", args, nargs, 1);
}
