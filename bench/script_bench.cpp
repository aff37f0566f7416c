// The cost of the scripts' event hooks the game fires every frame: enter_frame and
// draw2d, each a million times with an empty slot and with a hook that returns at
// once, in the same run. Google Benchmark's time per iteration is the time per
// firing. Target: an empty slot costs a few nanoseconds (most events have no hook).
// The budget's clocks: a hook entry reads the Lua thread's CPU clock once at its
// begin (a system call: the vDSO serves only the wall clocks), the count hook reads
// the wall alone until the figure may be used up; the same hook and a hook that runs
// 100 000 instructions (ten looks) with the monotonic clock standing in for the CPU
// clock give the cost of that read, and the two clocks are read alone.
// Then the library calls the budget bounds before they start (lua_bounds.cpp), as a
// script's hook entry runs them, against the library's own in a plain state, same
// run: a sort of 1000 numbers (past 64 entries each comparison is counted), formats,
// concatenations and repetitions. Target: within 1.5x of the plain state.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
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

long long monotonic_us() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// One firing of a hook that returns at once, or runs a loop of 100 000
// instructions, with the budget's own CPU clock or the monotonic clock in its place.
void BM_HookClock(benchmark::State &state, const char *body, bool thread_cpu) {
  lua_State *L = bench_host()->state;
  const std::string code = std::string("set_event_hook('draw2d', function() ") + body + " end)";
  if (luaL_dostring(L, code.c_str()) != 0) abort();
  lua_set_budget_clocks(thread_cpu ? nullptr : monotonic_us, nullptr, nullptr);
  LuaHost *host = bench_host();
  for (auto _ : state) lua_hook_draw2d(host);
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  set_hook("draw2d", false);
}
BENCHMARK_CAPTURE(BM_HookClock, empty_thread_cpu, "", true)->Iterations(FIRINGS);
BENCHMARK_CAPTURE(BM_HookClock, empty_monotonic, "", false)->Iterations(FIRINGS);
BENCHMARK_CAPTURE(BM_HookClock, loop_thread_cpu, "for i = 1, 100000 do end", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HookClock, loop_monotonic, "for i = 1, 100000 do end", false)->Unit(benchmark::kMicrosecond);

void BM_ClockRead(benchmark::State &state, clockid_t clock) {
  timespec now;
  for (auto _ : state) {
    clock_gettime(clock, &now);
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK_CAPTURE(BM_ClockRead, thread_cpu, CLOCK_THREAD_CPUTIME_ID);
BENCHMARK_CAPTURE(BM_ClockRead, monotonic, CLOCK_MONOTONIC);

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
