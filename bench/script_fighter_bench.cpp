// A HUD-style script's frame: one draw2d hook that reads the pose of both fighters
// with 40 get_joint_pos and 42 get_body_info calls, against the same hook calling an
// empty registered function 82 times, on the default world. Google Benchmark's time
// per iteration is the time per frame; the "us_per_frame" counter says the same in
// microseconds, and the fighter run's "ratio" is its time over the empty calls'.
// Target: at most 1 ms per frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "script/draw_hooks.h"
#include "script/script.h"
#include "sim/game_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The hook of a HUD-style frame: 40 calls of joint_reader and 42 of body_reader.
std::string hud_hook(const char *joint_reader, const char *body_reader) {
  return std::string("set_event_hook('draw2d', function()\n"
                     "  for p = 0, 1 do\n"
                     "    for j = 0, 19 do local x, y, z = ") + joint_reader + "(p, j) end\n"
                     "    for b = 0, 20 do local body = " + body_reader + "(p, b) end\n"
                     "  end\n"
                     "end)\n";
}

int empty_function(lua_State *) { return 0; }

// One host and the default world for the run, in an empty temporary folder.
LuaHost *bench_host() {
  static LuaHost *host = [] {
    char dir[] = "/tmp/kelmorad-fighter-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) abort();
    init_game_state();
    LuaHost *h = new LuaHost();
    lua_register(h->state, "empty_function", empty_function);
    return h;
  }();
  return host;
}

// The empty calls' time per frame, measured first, for the fighter run's ratio.
double empty_frame_us = 0;

void BM_HudFrame(benchmark::State &state, const char *joint_reader, const char *body_reader,
                 bool empty) {
  LuaHost *host = bench_host();
  if (luaL_dostring(host->state, hud_hook(joint_reader, body_reader).c_str()) != 0) abort();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) lua_hook_draw2d(host);
  const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  const double us = elapsed.count() / static_cast<double>(state.iterations());
  state.counters["us_per_frame"] = us;
  if (empty)
    empty_frame_us = us;
  else if (empty_frame_us > 0)
    state.counters["ratio"] = us / empty_frame_us;
  if (luaL_dostring(host->state, "set_event_hook('draw2d', nil)") != 0) abort();
}

}  // namespace

BENCHMARK_CAPTURE(BM_HudFrame, empty_calls, "empty_function", "empty_function", true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HudFrame, fighter_calls, "get_joint_pos", "get_body_info", false)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
