// The cost of the scripts' event hooks the game fires every frame: enter_frame and
// draw2d, each a million times with an empty slot and with a hook that returns at
// once, in the same run. Google Benchmark's time per iteration is the time per
// firing. Target: an empty slot costs a few nanoseconds (most events have no hook).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "script/draw_hooks.h"
#include "script/script.h"

extern "C" {
#include <lauxlib.h>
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

}  // namespace

BENCHMARK_MAIN();
