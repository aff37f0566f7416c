// Fuzzes the scripts' pattern functions against the Lua 5.1 library's own, in one
// state. Input: a byte choosing the function, the kind of replacement and the
// plain flag; a byte of init; a byte of gsub's count; then the subject, the pattern
// and the replacement text, separated by 0xff bytes (zero bytes are kept: a pattern
// ends at its first one, a subject does not). Ours runs first with a small step
// limit; only when it finished within it (so the library's same search is short,
// and no deeper than ours) does the library run too, and both must give the same
// values or the same error.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "script/lua/lua_pattern.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

constexpr long long STEP_LIMIT = 200000;
constexpr int GMATCH_CALLS = 64;

// The replacements gsub gets beside the input's own text: a table (a hit, a false,
// a table value that is no string), functions of the captures (one raising).
constexpr const char *kSetup = R"lua(
LIB = {find = string.find, match = string.match, gmatch = string.gmatch, gsub = string.gsub}
REPLACE_TABLE = {a = 'A', b = false, c = {}, ['1'] = 7}
REPLACE_FUNCTIONS = {
  function(...) return select('#', ...) .. tostring((...)) end,
  function(c) if c == 'x' then return {} end return c == 'y' and false or nil end,
  function(c, d) if d == 3 then error('kelm') end return d end,
}
)lua";

lua_State *fuzz_state() {
  static lua_State *L = [] {
    lua_State *state = luaL_newstate();
    luaL_openlibs(state);
    if (luaL_dostring(state, kSetup) != 0) abort();
    lua_open_bounded_patterns(state);
    lua_set_pattern_step_limit(STEP_LIMIT);
    return state;
  }();
  return L;
}

struct Input {
  int function;  // 0 find, 1 match, 2 gmatch, 3 gsub
  int replacement;
  bool plain;
  int init;
  int count;
  std::string subject, pattern, text;
};

const char *const kFunctions[] = {"find", "match", "gmatch", "gsub"};

// The values from index `from` to the top, each with its type, as one text.
std::string describe(lua_State *L, int from) {
  std::string out;
  for (int i = from; i <= lua_gettop(L); i++) {
    out += lua_typename(L, lua_type(L, i));
    out += ':';
    if (lua_type(L, i) == LUA_TSTRING) {
      size_t n = 0;
      const char *s = lua_tolstring(L, i, &n);
      out.append(s, n);
    } else if (lua_type(L, i) == LUA_TNUMBER) {
      char number[32];
      snprintf(number, sizeof number, "%.17g", lua_tonumber(L, i));
      out += number;
    }
    out += '\x1f';
  }
  return out;
}

void push_arguments(lua_State *L, const Input &in) {
  lua_pushlstring(L, in.subject.data(), in.subject.size());
  lua_pushlstring(L, in.pattern.data(), in.pattern.size());
  if (in.function == 3) {
    switch (in.replacement) {
      case 0: lua_pushlstring(L, in.text.data(), in.text.size()); break;
      case 1: lua_getglobal(L, "REPLACE_TABLE"); break;
      case 2: lua_pushinteger(L, in.count); break;
      default:
        lua_getglobal(L, "REPLACE_FUNCTIONS");
        lua_rawgeti(L, -1, in.replacement - 2);
        lua_remove(L, -2);
        break;
    }
    lua_pushinteger(L, in.count);
  } else if (in.function != 2) {
    lua_pushinteger(L, in.init);
    lua_pushboolean(L, in.plain);
  }
}

// One call of `table`.<function> over the input: its results or error as text.
std::string run(lua_State *L, const char *table, const Input &in) {
  const int base = lua_gettop(L);
  lua_getglobal(L, table);
  lua_getfield(L, -1, kFunctions[in.function]);
  lua_remove(L, -2);
  const int function = lua_gettop(L);
  push_arguments(L, in);
  int status = lua_pcall(L, lua_gettop(L) - function, LUA_MULTRET, 0);
  std::string out = status == 0 ? "ok\x1f" : "error\x1f";
  if (status == 0 && in.function == 2) {
    // The iterator: called until it ends or fails, and once more.
    lua_settop(L, function);
    for (int k = 0; k < GMATCH_CALLS; k++) {
      lua_pushvalue(L, function);
      status = lua_pcall(L, 0, LUA_MULTRET, 0);
      out += status == 0 ? "ok\x1f" : "error\x1f";
      const bool ended = status != 0 || lua_gettop(L) == function;
      out += describe(L, function + 1) + "\x1e";
      lua_settop(L, function);
      if (ended) break;
    }
  } else {
    out += describe(L, function);
  }
  lua_settop(L, base);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  Input in;
  in.function = data[0] & 3;
  in.replacement = (data[0] >> 2) % 6;
  in.plain = (data[0] & 0x20) != 0;
  in.init = static_cast<int8_t>(data[1]);
  in.count = data[2] % 8;
  std::string *parts[] = {&in.subject, &in.pattern, &in.text};
  int part = 0;
  for (size_t i = 3; i < size; i++) {
    if (data[i] == 0xff && part < 2) {
      part++;
    } else {
      parts[part]->push_back(static_cast<char>(data[i]));
    }
  }
  lua_State *L = fuzz_state();
  const std::string ours = run(L, "string", in);
  // Ours gave up (too many steps or levels): the library could take a very long
  // time, or overflow the stack, on the same call.
  if (ours.find("pattern too complex") != std::string::npos) return 0;
  const std::string lib = run(L, "LIB", in);
  FUZZ_CHECK(ours == lib);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
