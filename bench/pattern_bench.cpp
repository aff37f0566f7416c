// The scripts' pattern functions (script/lua/lua_pattern.h) against the Lua 5.1
// library's own on ordinary work, in the same state and the same run: each case is
// a Lua function called with the library's function, then with ours, over a text
// of about 20 KB of settings-like lines. Target: ours within 1.5x the library's.
#include <benchmark/benchmark.h>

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

// Case `index`, with the library's function (ours false) or ours.
void BM_Pattern(benchmark::State &state, int index, bool ours) {
  lua_State *L = bench_state();
  const Case &c = kCases[index];
  if (luaL_loadstring(L, c.body) != 0 || lua_pcall(L, 0, 1, 0) != 0) abort();
  const int function = lua_gettop(L);
  if (ours) {
    lua_getglobal(L, "string");
  } else {
    lua_getglobal(L, "LIB");
  }
  lua_getfield(L, -1, c.function);
  lua_remove(L, -2);
  const int argument = lua_gettop(L);
  for (auto _ : state) {
    lua_pushvalue(L, function);
    lua_pushvalue(L, argument);
    if (lua_pcall(L, 1, 0, 0) != 0) abort();
  }
  lua_settop(L, function - 1);
  state.SetLabel(c.body + 19);  // after "return function(F) "
}

#define PATTERN_CASE(n)                                                           \
  BENCHMARK_CAPTURE(BM_Pattern, case##n##_library, n, false)->Apply(repeated<5>); \
  BENCHMARK_CAPTURE(BM_Pattern, case##n##_ours, n, true)->Apply(repeated<5>)
PATTERN_CASE(0);
PATTERN_CASE(1);
PATTERN_CASE(2);
PATTERN_CASE(3);
PATTERN_CASE(4);
PATTERN_CASE(5);
PATTERN_CASE(6);
PATTERN_CASE(7);
PATTERN_CASE(8);

}  // namespace
