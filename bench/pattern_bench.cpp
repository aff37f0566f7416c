// The scripts' pattern functions (script/lua/lua_pattern.h) against the Lua 5.1
// library's own on ordinary work, in the same state and the same run: each case is
// a Lua function called with the library's function, then with ours, over a text
// of about 20 KB of settings-like lines. Target: ours within 1.5x the library's
// (the "ratio" counter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench_stats.h"
#include "script/lua/lua_pattern.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// One state: LIB holds the library's functions, the string table ours.
lua_State *bench_state() {
  static lua_State *L = [] {
    lua_State *state = luaL_newstate();
    luaL_openlibs(state);
    const char *setup =
        "LIB = {find = string.find, match = string.match, gmatch = string.gmatch, gsub = string.gsub}\n"
        "local lines = {}\n"
        "for i = 1, 400 do\n"
        "  lines[i] = string.format('  kelm_%d = %d  -- ziz (divir %d) kelmko\\n', i, i * 7, i)\n"
        "end\n"
        "TEXT = table.concat(lines) .. 'last_divir = 9\\n'\n";
    if (luaL_dostring(state, setup) != 0) abort();
    lua_open_bounded_patterns(state);
    return state;
  }();
  return L;
}

struct Case {
  const char *function;  // which of the four the case passes in
  const char *body;      // a Lua function of F, that function
};

// clang-format off
const Case kCases[] = {
  {"find",   "return function(F) return F(TEXT, 'last_divir', 1, true) end"},
  {"find",   "return function(F) return F(TEXT, 'last_(%w+) = (%d+)') end"},
  {"match",  "return function(F) return F('   kelm ziz divir   ', '^%s*(.-)%s*$') end"},
  {"match",  "return function(F) for i = 1, 40 do F('kelm_12 = 84', '^(%w+)%s*=%s*(%d+)$') end end"},
  {"gmatch", "return function(F) local n = 0 for k, v in F(TEXT, '(%w+) = (%d+)') do n = n + 1 end return n end"},
  {"gsub",   "return function(F) return F(TEXT, '%s+', ' ') end"},
  {"gsub",   "return function(F) return F(TEXT, '%((.-)%)', '[%1]') end"},
  {"gsub",   "return function(F) return F(TEXT, '%f[%a]%a+', {kelm = 'K', ziz = 'Z'}) end"},
  {"find",   "return function(F) return F(TEXT, '%b()%s*kelmko%s*$') end"},
};
// clang-format on

// Pushes table.<function> of the global table.
void push_function(lua_State *L, const char *table, const char *function) {
  lua_getglobal(L, table);
  lua_getfield(L, -1, function);
  lua_remove(L, -2);
}

void call_case(lua_State *L, int body, int function) {
  lua_pushvalue(L, body);
  lua_pushvalue(L, function);
  if (lua_pcall(L, 1, 0, 0) != 0) abort();
}

// Case `index`: each iteration runs the library's function, then ours, over the
// same work, so that both meet the same load on a shared machine. The time shown
// is ours; the counters give each one's mean time a call and ours over the
// library's.
void BM_Pattern(benchmark::State &state, int index) {
  using clock = std::chrono::steady_clock;
  lua_State *L = bench_state();
  const Case &c = kCases[index];
  if (luaL_loadstring(L, c.body) != 0 || lua_pcall(L, 0, 1, 0) != 0) abort();
  const int body = lua_gettop(L);
  push_function(L, "LIB", c.function);
  push_function(L, "string", c.function);
  double library = 0;
  double ours = 0;
  for (auto _ : state) {
    const clock::time_point t0 = clock::now();
    call_case(L, body, body + 1);
    const clock::time_point t1 = clock::now();
    call_case(L, body, body + 2);
    const clock::time_point t2 = clock::now();
    library += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  lua_settop(L, body - 1);
  state.counters["library_us"] = benchmark::Counter(library * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["ours_us"] = benchmark::Counter(ours * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = ours / library;
  state.SetLabel(c.body + 19);  // after "return function(F) "
}

BENCHMARK_CAPTURE(BM_Pattern, find_plain, 0)->UseManualTime()->Apply(repeated<5>);
BENCHMARK_CAPTURE(BM_Pattern, find_captures, 1)->UseManualTime()->Apply(repeated<5>);
BENCHMARK_CAPTURE(BM_Pattern, match_trim, 2)->UseManualTime()->Apply(repeated<5>);
BENCHMARK_CAPTURE(BM_Pattern, match_lines, 3)->UseManualTime()->Apply(repeated<5>);
BENCHMARK_CAPTURE(BM_Pattern, gmatch_pairs, 4)->UseManualTime()->Apply(repeated<5>);
BENCHMARK_CAPTURE(BM_Pattern, gsub_blanks, 5)->UseManualTime()->Apply(repeated<5>);
BENCHMARK_CAPTURE(BM_Pattern, gsub_capture, 6)->UseManualTime()->Apply(repeated<5>);
BENCHMARK_CAPTURE(BM_Pattern, gsub_table, 7)->UseManualTime()->Apply(repeated<5>);
BENCHMARK_CAPTURE(BM_Pattern, find_balance, 8)->UseManualTime()->Apply(repeated<5>);

}  // namespace
