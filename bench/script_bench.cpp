// The cost of the scripts' event hooks the game fires every frame: enter_frame and
// draw2d, each a million times with an empty slot and with a hook that returns at
// once, in the same run. Google Benchmark's time per iteration is the time per
// firing. Target: an empty slot costs a few nanoseconds (most events have no hook).
// Then the library calls the budget bounds before they start (lua_bounds.cpp), as a
// script's hook entry runs them, against the library's own in a plain state, same
// run: a sort of 1000 numbers (past 64 entries each comparison is counted), formats,
// concatenations and repetitions. Target: within 1.5x of the plain state.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "script/draw_hooks.h"
#include "script/lua/lua_budget.h"
#include "script/script.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

constexpr int FIRINGS = 1000000;

// One host for the run, started in an empty temporary folder (no startup.lua: its
// report goes nowhere, as no chat is installed).
LuaHost *bench_host() {
  static LuaHost *host = [] {
    char dir[] = "/tmp/kelmorad-script-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) abort();
    return new LuaHost();
  }();
  return host;
}

void set_hook(const char *name, bool set) {
  lua_State *L = bench_host()->state;
  const std::string code = std::string("set_event_hook('") + name + "', " +
                           (set ? "function() end" : "nil") + ")";
  if (luaL_dostring(L, code.c_str()) != 0) abort();
}

// Fires one hook FIRINGS times, its slot set to a function that returns at once or
// left empty.
void BM_Fire(benchmark::State &state, void (*fire)(LuaHost *), const char *name, bool set) {
  set_hook(name, set);
  LuaHost *host = bench_host();
  for (auto _ : state) fire(host);
  set_hook(name, false);
}
BENCHMARK_CAPTURE(BM_Fire, enter_frame_empty, lua_hook_enter_frame, "enter_frame", false)
    ->Iterations(FIRINGS);
BENCHMARK_CAPTURE(BM_Fire, enter_frame_hook, lua_hook_enter_frame, "enter_frame", true)
    ->Iterations(FIRINGS);
BENCHMARK_CAPTURE(BM_Fire, draw2d_empty, lua_hook_draw2d, "draw2d", false)->Iterations(FIRINGS);
BENCHMARK_CAPTURE(BM_Fire, draw2d_hook, lua_hook_draw2d, "draw2d", true)->Iterations(FIRINGS);

// One round of library calls, returned as a function by the chunk.
constexpr const char *LIBRARY_ROUND =
    "local numbers = {}\n"
    "for i = 1, 1000 do numbers[i] = (i * 7919) % 1009 end\n"
    "local words = {}\n"
    "for i = 1, 200 do words[i] = 'kelm' .. i end\n"
    "return function()\n"
    "  local t = {}\n"
    "  for i = 1, 1000 do t[i] = numbers[i] end\n"
    "  table.sort(t)\n"
    "  for i = 1, 50 do\n"
    "    local s = string.format('%s wins %d of %5.2f', words[i], i, i / 3)\n"
    "    s = string.rep(s, 3)\n"
    "  end\n"
    "  return table.concat(words, ', ')\n"
    "end\n";

// Runs the round's function once per iteration, in the host's state as a hook entry
// (budgeted) or in a plain state with the library's own functions.
void BM_Library(benchmark::State &state, bool budgeted) {
  static lua_State *plain = [] {
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    return L;
  }();
  lua_State *L = budgeted ? bench_host()->state : plain;
  if (luaL_loadstring(L, LIBRARY_ROUND) != 0 || lua_pcall(L, 0, 1, 0) != 0) abort();
  const int round = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, round);
    const int status = budgeted ? lua_budget_pcall(L, 0, 0, LUA_ENTRY_HOOK) : lua_pcall(L, 0, 0, 0);
    if (status != 0) abort();
  }
  luaL_unref(L, LUA_REGISTRYINDEX, round);
}
BENCHMARK_CAPTURE(BM_Library, plain, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Library, budgeted, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
