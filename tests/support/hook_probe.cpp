#include "support/hook_probe.h"
#include "support/library_installs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <map>
#include <string>

#include "script/lua/lua_budget.h"
#include "script/script.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

LuaHost *probe_host = nullptr;
std::map<std::string, void (*)()> actions;

// Every hook an event of the game fires; the result of those without one is
// dropped by the game.
constexpr const char *kProbeScript = R"lua(
probe = probe or { calls = {}, args = {}, result = {} }
for _, name in ipairs({ "new_game", "new_mp_game", "enter_frame", "end_game", "leave_game",
    "enter_freeze", "exit_freeze", "key_up", "key_down", "mouse_button_up",
    "mouse_button_down", "mouse_move", "player_select", "joint_select", "body_select",
    "spec_select_player", "draw2d", "draw3d", "play", "camera", "console", "command",
    "match_begin", "unload" }) do
  set_event_hook(name, function(...)
    probe.calls[name] = (probe.calls[name] or 0) + 1
    probe.args[name] = { ... }
    if probe_action then probe_action(name) end
    return probe.result[name] or 0
  end)
end
)lua";

// The budgets' clocks while a probe runs: the system's own, read ten times slower.
constexpr long long kSlower = 10;
long long slowed_us(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return (static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000) / kSlower;
}
long long slowed_cpu_us() { return slowed_us(CLOCK_THREAD_CPUTIME_ID); }
long long slowed_wall_us() { return slowed_us(CLOCK_MONOTONIC); }
long long slowed_paused_us() { return lua_system_paused_us() / kSlower; }

int probe_action(lua_State *L) {
  const auto it = actions.find(luaL_checkstring(L, 1));
  if (it != actions.end() && it->second) it->second();
  return 0;
}

// The host whose probe the queries read: the registered one (the game's own start-up
// may have made a host of its own, which runs the same startup.lua), else the probe's.
lua_State *probe_state() {
  LuaHost *host = get_lua_host() ? get_lua_host() : probe_host;
  return host ? host->state : nullptr;
}

// Pushes probe.<field>[hook] (nil where a table is missing); the caller pops 3.
void push_entry(lua_State *L, const char *field, const char *hook) {
  lua_getglobal(L, "probe");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, field);
  } else {
    lua_pushnil(L);
  }
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, hook);
  } else {
    lua_pushnil(L);
  }
}

}  // namespace

void hook_probe_start() {
  hook_probe_stop();
  lua_set_budget_clocks(slowed_cpu_us, slowed_wall_us, slowed_paused_us);
  actions.clear();
  mkdir("data", 0755);
  mkdir("data/script", 0755);
  std::ofstream("data/script/startup.lua") << kProbeScript;
  // The groups the libraries above the scripts add, as the game has them.
  install_registrations_to_match();
  // probe_action exists before the host runs startup.lua: the constructor runs it.
  probe_host = new LuaHost();
  ASSERT_NE(probe_host->state, nullptr);
  lua_register(probe_host->state, "probe_action", probe_action);
  // The constructor's run had no probe_action yet: hooks fired since would fail.
  ASSERT_EQ(lua_load_script(probe_host, "startup.lua"), 0);
  set_lua_host(probe_host);
}

void hook_probe_stop() {
  if (!probe_host) return;
  if (get_lua_host() == probe_host) set_lua_host(nullptr);
  delete probe_host;
  probe_host = nullptr;
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
}

LuaHost *hook_probe_host() { return probe_host; }

int hook_calls(const char *hook) {
  lua_State *L = probe_state();
  if (!L) return 0;
  push_entry(L, "calls", hook);
  const int n = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 3);
  return n;
}

int hook_arg(const char *hook, int i) {
  lua_State *L = probe_state();
  if (!L) return 0;
  push_entry(L, "args", hook);
  int value = 0;
  if (lua_istable(L, -1)) {
    lua_rawgeti(L, -1, i + 1);
    value = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 3);
  return value;
}

void hook_set_result(const char *hook, int result) {
  lua_State *L = probe_state();
  if (!L) return;
  push_entry(L, "result", hook);
  lua_pop(L, 1);
  if (lua_istable(L, -1)) {
    lua_pushinteger(L, result);
    lua_setfield(L, -2, hook);
  }
  lua_pop(L, 2);
}

void hook_set_action(const char *hook, void (*action)()) { actions[hook] = action; }
