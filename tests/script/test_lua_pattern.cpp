// The scripts' pattern functions (script/lua/lua_pattern.h) against the Lua 5.1
// library's own, kept aside in the same state: the same results, captures,
// positions and error texts over a table of ordinary and edge-case calls. Then what
// the library cannot survive: deep and backtracking patterns, long sets, quadratic
// balances and replacements end with "pattern too complex", within the call's step
// limit, and gsub's result is held to the memory budget. (The same patterns in
// scripts loaded as a player loads them: test_lua_budget.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "script/lua/lua_budget.h"
#include "script/lua/lua_pattern.h"
#include "script/lua_eval.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_lua_pattern {

namespace {

// Lua side of the comparison: every call goes through pcall, and its results (or
// its error) become one line of text with each value's type; a gmatch is driven to
// its end and called once more.
constexpr const char *kHarness = R"lua(
local function pack(...) return select('#', ...), {...} end
local function text(n, r)
  local out = {}
  for i = 1, n do
    local v = r[i]
    out[i] = type(v) == 'string' and string.format('%q', v) or type(v) .. ':' .. tostring(v)
  end
  return table.concat(out, ' ')
end
function show(f, ...) return text(pack(pcall(f, ...))) end
function show_gmatch(gmatch, ...)
  local n, r = pack(pcall(gmatch, ...))
  if not r[1] then return text(n, r) end
  local it, out = r[2], {}
  for k = 1, 300 do
    local m, v = pack(pcall(it))
    out[#out + 1] = text(m, v)
    if m == 1 or not v[1] then
      -- Ended or failed: once more, to see that it stays so.
      out[#out + 1] = text(pack(pcall(it)))
      break
    end
  end
  return table.concat(out, ' | ')
end
ALL = ''
for i = 0, 255 do ALL = ALL .. string.char(i) end
)lua";

// A plain state with the standard libraries: the library's pattern functions kept
// in LIB, the project's in the string table.
class LuaPatternTest : public testing::Test {
 protected:
  void SetUp() override {
    L_ = luaL_newstate();
    ASSERT_NE(L_, nullptr);
    luaL_openlibs(L_);
    ASSERT_EQ(lua_run(L_, "LIB = {find = string.find, match = string.match, gmatch = string.gmatch,"
                          " gsub = string.gsub}"),
              "");
    lua_open_bounded_patterns(L_);
    ASSERT_EQ(lua_run(L_, kHarness), "");
  }
  void TearDown() override {
    lua_close(L_);
    lua_set_pattern_step_limit(0);
  }
  // show(...) of the library's function and of ours over the same arguments. Both
  // run from the same chunk text: an error's position names the chunk.
  std::pair<std::string, std::string> both(const std::string &function, const std::string &args) {
    const std::string show = function == "gmatch" ? "show_gmatch" : "show";
    const std::string call = show + "(F, " + args + ")";
    lua_run(L_, "F = LIB." + function);
    const std::string lib = lua_eval(L_, call);
    lua_run(L_, "F = string." + function);
    return {lib, lua_eval(L_, call)};
  }
  std::string ours(const std::string &function, const std::string &args) {
    return lua_eval(L_, "show(string." + function + ", " + args + ")");
  }

  lua_State *L_ = nullptr;
};

struct Call {
  const char *function;
  const char *args;  // Lua expressions
};

// clang-format off
const Call kCalls[] = {
  // find: plain text, init (past the end, negative, far out), the plain flag
  {"find", "'hello world', 'o w'"},
  {"find", "'hello world', 'o', 6"},
  {"find", "'hello', ''"},
  {"find", "'hello', '', 10"},
  {"find", "'hello', '', 6"},
  {"find", "'hello', 'l', -2"},
  {"find", "'hello', 'l', -100"},
  {"find", "'hello', 'h', 0"},
  {"find", "'abc', 'c', 2^53"},
  {"find", "'abc', 'b', -2^53"},
  {"find", "'abc', 'b', 1e300"},
  {"find", "'', ''"},
  {"find", "'', 'a'"},
  {"find", "'a.b', '.', 1, true"},
  {"find", "'a+b', '+', 1, true"},
  {"find", "'a+b', 'a+b'"},
  {"find", "'a(b', '(', 1, 1"},
  {"find", "'a(b', '(', 1, false"},
  {"find", "'a(b', '(', 1, nil"},
  {"find", "'aaa', 'aaaa'"},
  {"find", "12345, 34"},
  {"find", "12345, '%d+', 2"},
  // find: anchors and captures
  {"find", "'abc', '^b'"},
  {"find", "'abc', '^a'"},
  {"find", "'abc', '^b', 2"},
  {"find", "'abc', 'c$'"},
  {"find", "'abc', 'b$'"},
  {"find", "'a$c', '$c'"},
  {"find", "'a$c', 'a$c'"},
  {"find", "'a^c', 'a^c'"},
  {"find", "'abc', '()b()'"},
  {"find", "'hello world from kelm', '(%w+) (%w+)'"},
  {"find", "'key = value', '(%w+)%s*=%s*(%w+)'"},
  {"find", "'THE (quick) fox', '%((%a+)%)'"},
  {"find", "'abc', '.-'"},
  {"find", "'abc', '.-$'"},
  {"find", "'abc', '.*'"},
  {"find", "'abc', '.-b'"},
  // zero bytes: a pattern ends at its first one, a subject does not
  {"find", "'a\\0b', '\\0'"},
  {"find", "'a\\0b', 'b\\0'"},
  {"find", "'a\\0b', '.\\0x'"},
  {"find", "'a\\0b', '%z'"},
  {"find", "'a\\0b', '[%z]b'"},
  {"find", "'a\\0b', '[^%z]+', 2"},
  // balances and frontiers, at the start and the end
  {"find", "'f(a(b)c)d', '%b()'"},
  {"find", "'f(a(b c', '%b()'"},
  {"find", "'f)a(b', '%b()'"},
  {"find", "'axxxb', '%bxx'"},
  {"find", "'(', '%b()'"},
  {"find", "'', '%b()'"},
  {"find", "'[x]', '%b[]$'"},
  {"find", "'THE (quick) fox', '%f[%a]%a+'"},
  {"find", "'THE (quick) fox', '%f[%a]%a+', 5"},
  {"find", "'hello', '%f[%z]'"},
  {"find", "'hello', '%f[%l]'"},
  {"find", "'hello', '%f[%L]'"},
  {"find", "'', '%f[%z]'"},
  {"find", "'', '%f[%Z]'"},
  {"find", "'a b', '%f[^%s]'"},
  // repetitions
  {"find", "'aaa', 'a-b'"},
  {"find", "'aaab', 'a-b'"},
  {"find", "'aaab', 'a*b'"},
  {"find", "'aaab', 'a?b'"},
  {"find", "'b', 'a?b'"},
  {"find", "'aaab', 'a+b'"},
  {"find", "'b', 'a+b'"},
  {"find", "'<a><b>', '<.->'"},
  {"find", "'<a><b>', '<.*>'"},
  {"find", "'aaa', 'a-$'"},
  {"find", "'ab-c', 'b-'"},
  // back references, position captures among them
  {"find", "'abcabc', '(abc)%1'"},
  {"find", "'abab', '(a)(b)%1%2'"},
  {"find", "'x', '()%1'"},
  {"find", "'aa', '(a)%1'"},
  {"find", "'say \"hi\" now', '([\"\\'])(.-)%1'"},
  {"find", "'aa', '(a*)%1'"},
  // sets: ranges, classes, ']' and '-' where they are plain
  {"find", "'hello', '[aeiou]'"},
  {"find", "'hello', '[^aeiou]+'"},
  {"find", "'a-z', '[a%-z]+'"},
  {"find", "'a]b', '[]]'"},
  {"find", "'a]b', '[^]]+'"},
  {"find", "'x-y', '[a-]'"},
  {"find", "'x-y', '[-a]'"},
  {"find", "'0123abcXYZ', '[%dA-F]+'"},
  {"find", "'abc', '[c-a]'"},
  {"find", "'a%b', '[%%]'"},
  {"find", "'a^b', '[%^]'"},
  {"find", "'a^b', '[b^]'"},
  {"find", "'aXb', '[%u_]'"},
  {"find", "'\\200\\255', '[\\128-\\255]+'"},
  {"find", "'abc', '%g'"},
  {"find", "'a.b', '%.'"},
  // the library's error texts
  {"find", "'a', '%'"},
  {"find", "'a', 'a%'"},
  {"find", "'a', '[a'"},
  {"find", "'a', '[^'"},
  {"find", "'a', '[a%'"},
  {"find", "'a', '(a'"},
  {"find", "'a', 'a)'"},
  {"find", "'a', '%1'"},
  {"find", "'aa', '(a)%2'"},
  {"find", "'aa', '(a%1)'"},
  {"find", "'a', '%0'"},
  {"find", "'a', '%b'"},
  {"find", "'a', '%ba'"},
  {"find", "'a', '%f'"},
  {"find", "'a', '%fa'"},
  {"find", "'a', '%f[a'"},
  {"find", "'b', 'a%'"},
  {"find", "'a', string.rep('()', 32)"},
  {"find", "'a', string.rep('()', 33)"},
  {"find", "'a', string.rep('(', 32) .. 'a' .. string.rep(')', 32)"},
  {"find", "'a', string.rep('(', 33) .. 'a' .. string.rep(')', 33)"},
  {"find", "nil, 'a'"},
  {"find", "'a', nil"},
  {"find", "'a', 'a', 'x'"},
  {"find", "'a', 'a', 1.5"},
  {"find", "{}, 'a'"},
  // match
  {"match", "'hello', '(h)(e)(l)'"},
  {"match", "'  trim me  ', '^%s*(.-)%s*$'"},
  {"match", "'2024-05-06', '(%d+)-(%d+)-(%d+)'"},
  {"match", "'hello', '()ll()'"},
  {"match", "'hello', 'l+'"},
  {"match", "'abc', 'b', 10"},
  {"match", "'abc', '', 10"},
  {"match", "'abc', '^(a)'"},
  {"match", "'abc', '^(b)'"},
  {"match", "'key=;', '(%w+)=(%w*)'"},
  {"match", "'', '^$'"},
  {"match", "'', '.'"},
  {"match", "'abc', 'b', -1"},
  {"match", "'abc', 'c', -1"},
  {"match", "'kelm ziz', '(%a+) (%a+)', 2"},
  {"match", "'x = 12.5e3', '[%d%.e]+'"},
  {"match", "'kelmko', '(k)(e)(l)(m)(k)(o)'"},
  {"match", "'a', '(a'"},
  {"match", "'a', '(()a'"},
  {"match", "'a.b', '.', 1, true"},
  {"match", "1.5, '%d'"},
  // gmatch: empty matches, '^' as a plain character, errors at the first step
  {"gmatch", "'one two  three', '%a+'"},
  {"gmatch", "'k=v, a=b', '(%w+)=(%w+)'"},
  {"gmatch", "'abc', ''"},
  {"gmatch", "'abc', 'a*'"},
  {"gmatch", "'abc', '.-'"},
  {"gmatch", "'^a^a', '^a'"},
  {"gmatch", "'abc', '^a'"},
  {"gmatch", "'hello', '()'"},
  {"gmatch", "'hello', '()l'"},
  {"gmatch", "'', 'x*'"},
  {"gmatch", "'abc', '%'"},
  {"gmatch", "'abc', '(a'"},
  {"gmatch", "'abc', 'b)'"},
  {"gmatch", "'a,b,,c', '([^,]*)'"},
  {"gmatch", "'f(a)(b(c))', '%b()'"},
  {"gmatch", "'THE (quick) fox', '%f[%a]%a+'"},
  {"gmatch", "123, '%d'"},
  {"gmatch", "nil, 'a'"},
  {"gmatch", "'a', nil"},
  // gsub: counts, empty matches, anchors, every kind of replacement
  {"gsub", "'hello world', 'o', '0'"},
  {"gsub", "'hello world', 'o', '0', 1"},
  {"gsub", "'hello world', 'o', '0', 0"},
  {"gsub", "'hello world', 'o', '0', -1"},
  {"gsub", "'hello world', 'o', '0', 1.9"},
  {"gsub", "'hello world', 'o', '0', 'x'"},
  {"gsub", "'hello', '', '-'"},
  {"gsub", "'hello', '', '-', 2"},
  {"gsub", "'', '', '-'"},
  {"gsub", "'hello', 'l*', 'X'"},
  {"gsub", "'abc', 'x*', '-'"},
  {"gsub", "'abc', '^a', 'x'"},
  {"gsub", "'aaa', '^a', 'x'"},
  {"gsub", "'abc', '^', '>'"},
  {"gsub", "'abc', '$', '<'"},
  {"gsub", "'hello world', '%s*$', ''"},
  {"gsub", "'abc', '%w', '%0%0'"},
  {"gsub", "'hello world', '(%w+)', '<%1>'"},
  {"gsub", "'hello world', '(%w+) (%w+)', '%2 %1'"},
  {"gsub", "'abc', '(a)(b)(c)', '%3%2%1'"},
  {"gsub", "'abc', 'b', '%%'"},
  {"gsub", "'abc', 'b', '%x'"},
  {"gsub", "'abc', 'b', 'x%'"},
  {"gsub", "'abc', 'b', '%1'"},
  {"gsub", "'abc', 'b', '%2'"},
  {"gsub", "'abc', '(b)', '%2'"},
  {"gsub", "'abc', '()b', '%1'"},
  {"gsub", "'abc', '(b', '%1'"},
  {"gsub", "'x', 'x', '%9'"},
  {"gsub", "'abc', 'b', 7"},
  {"gsub", "'$name and $kelm', '%$(%w+)', {name = 'ziz'}"},
  {"gsub", "'$name and $kelm', '%$(%w+)', {name = false}"},
  {"gsub", "'$name and $kelm', '%$(%w+)', {name = 1}"},
  {"gsub", "'$name and $kelm', '%$(%w+)', {name = {}}"},
  {"gsub", "'$name and $kelm', '%$(%w+)', setmetatable({}, {__index = function(t, k) return k:upper() end})"},
  {"gsub", "'abc', '.', {a = 1, b = true}"},
  {"gsub", "'abc', '%w', function(c) return c:upper() .. '.' end"},
  {"gsub", "'abc', '%w', function() end"},
  {"gsub", "'abc', '%w', function() return false end"},
  {"gsub", "'abc', '%w', function() return true end"},
  {"gsub", "'abc', '%w', function(c) return 1 end"},
  {"gsub", "'abc', '(%w)()', function(c, p) return p end"},
  {"gsub", "'abc', '%w', function(c) error('kelm ' .. c) end"},
  {"gsub", "'abc', 'b', true"},
  {"gsub", "'abc', 'b'"},
  {"gsub", "'abc', '[b', 'x'"},
  {"gsub", "'a,b,,c', ',', ';'"},
  {"gsub", "'a,b,,c', ',*', ';'"},
  {"gsub", "12, 1, 3"},
  {"gsub", "'f(a(b)c) g(d)', '%b()', '[]'"},
  {"gsub", "'THE (quick) fox', '%f[%a]%a+', 'w'"},
  {"gsub", "'THE (quick) fox', '%f[%w]', '|'"},
  {"gsub", "'hello', '(l)(l)', '%2%1%0'"},
  {"gsub", "'a\\0b\\0c', '%z', '0'"},
  {"gsub", "'abc', 'b\\0', 'x'"},
  {"gsub", "'abc', '.', '%\\0'"},
  {"gsub", "string.rep('kelm ', 300), '(%w+)', '%1%1'"},
  {"gsub", "'ziz', '', ''"},
};
// clang-format on

TEST_F(LuaPatternTest, SameResultsAsTheLibrary) {
  for (const Call &call : kCalls) {
    const auto [lib, ours] = both(call.function, call.args);
    EXPECT_EQ(ours, lib) << call.function << "(" << call.args << ")";
  }
}

// Every class, its complement and a set holding it, over all 256 bytes; and a
// letter that is no class (5.1 has no %g), which stands for itself.
TEST_F(LuaPatternTest, EveryClassOverEveryByte) {
  for (const char c : std::string("acdlpsuwxzgACDLPSUWXZG")) {
    const std::string cl = std::string("%") + c;
    for (const std::string &args : {"ALL, '[^" + cl + "]+', ''", "ALL, '" + cl + "+', '.'",
                                    "ALL, '[" + cl + "_-]', '.'", "ALL, '%f[" + cl + "]', '|'"}) {
      const auto [lib, ours] = both("gsub", args);
      EXPECT_EQ(ours, lib) << args;
    }
  }
  // The comparison sees a difference: the digits are what %d keeps.
  EXPECT_EQ(ours("gsub", "ALL, '[^%d]+', ''"), "boolean:true \"0123456789\" number:2");
}

// The harness itself: a few results spelled out, so that a broken comparison
// (both sides the same function, every call an error) cannot pass.
TEST_F(LuaPatternTest, TheComparisonShowsValuesAndErrors) {
  EXPECT_EQ(lua_eval(L_, "LIB.find ~= string.find and LIB.gsub ~= string.gsub"), "true");
  EXPECT_EQ(ours("find", "'hello', 'l+'"), "boolean:true number:3 number:4");
  EXPECT_EQ(ours("find", "'abc', '()b()'"), "boolean:true number:2 number:2 number:2 number:3");
  EXPECT_EQ(ours("match", "'  kelm  ', '^%s*(.-)%s*$'"), "boolean:true \"kelm\"");
  EXPECT_EQ(ours("gsub", "'abc', '', '-'"), "boolean:true \"-a-b-c-\" number:4");
  EXPECT_EQ(ours("find", "'a', '[a'"), "boolean:false \"malformed pattern (missing ']')\"");
  EXPECT_EQ(lua_eval(L_, "show_gmatch(string.gmatch, 'abc', 'a*')"),
            "boolean:true \"a\" | boolean:true \"\" | boolean:true \"\" | boolean:true \"\" | boolean:true | "
            "boolean:true");
}

// Strings' methods go through the string table, to these functions; 5.1's old name
// gfind is this gmatch too.
TEST_F(LuaPatternTest, MethodsAndTheOldNameReachTheBoundedFunctions) {
  lua_set_pattern_step_limit(100000);
  EXPECT_NE(lua_run(L_, "local s = string.rep('a', 2000) s:find('a*a*a*a*b')").find("pattern too complex"),
            std::string::npos);
  EXPECT_EQ(lua_eval(L_, "string.gfind == string.gmatch"), "true");
  EXPECT_EQ(lua_eval(L_, "('kelm'):gsub('k', 'K')"), "Kelm");
}

// The recursion limit, one level below, at and past it: each "a?" that matches
// is a level, and the call itself the first.
TEST_F(LuaPatternTest, DepthLimitOneBelowAtAndAbove) {
  const std::string below = std::to_string(LUA_PATTERN_DEPTH - 2);
  const std::string at = std::to_string(LUA_PATTERN_DEPTH - 1);
  const std::string above = std::to_string(LUA_PATTERN_DEPTH);
  for (const std::string &n : {below, at}) {
    const std::string args = "string.rep('a', " + n + "), string.rep('a?', " + n + ")";
    const auto [lib, ours] = both("find", args);
    EXPECT_EQ(ours, lib) << n;
    EXPECT_EQ(ours, "boolean:true number:1 number:" + n);
  }
  EXPECT_EQ(ours("find", "string.rep('a', " + above + "), string.rep('a?', " + above + ")"),
            "boolean:false \"pattern too complex (more than 200 levels)\"");
}

// What the library meets with a crash or hours inside one call.
TEST_F(LuaPatternTest, HostilePatternsEndWithAnError) {
  lua_set_pattern_step_limit(2000000);
  const char *const deep = "pattern too complex (more than 200 levels)";
  const char *const steps = "pattern too complex (more than 2000000 steps)";
  // clang-format off
  const struct {
    const char *function;
    const char *args;
    const char *message;
  } calls[] = {
    // a million "a?" items: the library's C stack overflows
    {"find",  "string.rep('a', 1000000), string.rep('a?', 1000000)",             deep},
    {"match", "string.rep('a', 300), string.rep('(a?)', 30) .. string.rep('a?', 300)", deep},
    {"gsub",  "string.rep('a', 1000), string.rep('a-', 1000) .. '$', ''",       deep},
    // backtracking: hours in the library
    {"find",  "string.rep('a', 20000), 'a*a*a*a*a*b'",                           steps},
    {"match", "string.rep('a', 20000), '.-.-.-.-b'",                             steps},
    {"gmatch","string.rep('a', 20000), 'a*a*a*b'",                               steps},
    {"gsub",  "string.rep('a', 20000), '(a*)*b', ''",                            steps},
    // balances over a long open run: quadratic
    {"gsub",  "string.rep('(', 200000), '%b()', ''",                             steps},
    // a long set tried on every character
    {"gsub",  "string.rep('x', 20000), '[' .. string.rep('a', 100000) .. ']', ''", steps},
    // back references that compare long texts at every place
    {"find",  "string.rep('a', 20000), '(a*)%1b'",                               steps},
    // a replacement that adds nothing but is long, at every match
    {"gsub",  "string.rep('b', 20000), '(a*)', string.rep('%1', 100000)",        steps},
  };
  // clang-format on
  for (const auto &call : calls) {
    const std::string show = std::string(call.function) == "gmatch" ? "show_gmatch" : "show";
    const std::string result = lua_eval(L_, show + "(string." + call.function + ", " + call.args + ")");
    std::string expected = std::string("boolean:false \"") + call.message + "\"";
    // A gmatch is called again after its error, and fails again.
    if (show == "show_gmatch") expected += " | " + expected;
    EXPECT_EQ(result, expected) << call.args;
  }
  // The state is whole afterwards.
  EXPECT_EQ(ours("find", "'kelm', 'l'"), "boolean:true number:3 number:3");
}

// Ordinary work over a large text stays within the real step limit and agrees
// with the library.
TEST_F(LuaPatternTest, LargeOrdinaryTextsStayWithinTheLimit) {
  ASSERT_EQ(lua_run(L_, "BIG = string.rep('kelm ziz 12.5, divir = 7;\\n', 20000)"), "");
  for (const char *args : {"BIG, '%s+', ' '", "BIG, '(%w+) = (%d+)', '%2=%1'", "BIG, '%f[%a]%a', string.upper"}) {
    const auto [lib, ours] = both("gsub", args);
    EXPECT_EQ(ours, lib) << args;
    EXPECT_EQ(ours.rfind("boolean:true", 0), 0u) << ours.substr(0, 200);
  }
  const auto [lib, ours] = both("find", "BIG, 'divir = 8'");
  EXPECT_EQ(ours, lib);
}

// gsub builds its result through the state's allocator: past the memory budget it
// fails with Lua's own "not enough memory", which a script may catch, and the state
// goes on.
TEST(LuaPatternMemory, GsubResultIsHeldToTheMemoryBudget) {
  LuaBudget budget;
  budget.limit = size_t{8} << 20;
  lua_State *L = lua_budget_new_state(&budget);
  ASSERT_NE(L, nullptr);
  luaL_openlibs(L);
  lua_open_bounded_patterns(L);
  ASSERT_EQ(luaL_loadstring(L,
                            "local ok, err = pcall(string.gsub, string.rep('a', 100000), 'a', string.rep('k', 1000))\n"
                            "local small = string.gsub('kelm', 'k', 'K')\n"
                            "return tostring(ok) .. ' ' .. tostring(err) .. ' ' .. small"),
            0);
  ASSERT_EQ(lua_budget_pcall(L, 0, 1, LUA_ENTRY_LOAD), 0) << lua_tostring(L, -1);
  EXPECT_EQ(std::string(lua_tostring(L, -1)), "false not enough memory Kelm");
  EXPECT_LE(budget.used, budget.limit);
  lua_close(L);
}

}  // namespace

}  // namespace test_lua_pattern
