// The budgets of every entry into Lua: a script that loops is stopped with its
// message, at load and in a hook, however it tries to catch the stop; a hook that
// ran away is emptied; the game's own work inside an API call is not the script's
// time; a quit request stops a script at once; the memory bound stops a script
// that allocates without end; a script stuck inside a pattern call is stopped the
// same way. The clock is the test's own, stepped at every look.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "script/draw_hooks.h"
#include "sim/game_state.h"
#include "script/lua_host_env.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_lua_budget {

namespace {

using lua_test::chat;

// The budget's clock: each look moves it on by step_us.
long long fake_us = 0;
long long step_us = 0;
long long fake_clock() { return fake_us += step_us; }

int quit_asked = 0;
int fake_quit_check() { return quit_asked; }

class LuaBudgetTest : public LuaHostEnv {
 protected:
  void SetUp() override {
    LuaHostEnv::SetUp();
    fake_us = 0;
    step_us = 10000;  // 10 ms a look: a loop meets its budget within a few hundred looks
    quit_asked = 0;
    lua_set_budget_clock(fake_clock);
    lua_set_quit_check(fake_quit_check);
    mkdir("data/script", 0755);
    write_script("startup.lua", "");
    write_script("loop.lua", "while true do end\n");
    start_host();
  }
  void TearDown() override {
    LuaHostEnv::TearDown();
    lua_set_budget_clock(nullptr);
    lua_set_quit_check(nullptr);
  }
  static void write_script(const std::string &name, const std::string &text) {
    std::ofstream("data/script/" + name) << text;
  }
  // Loads a script with that text; its result, stderr into *err.
  int load(const std::string &name, const std::string &text, std::string *err = nullptr) {
    write_script(name, text);
    testing::internal::CaptureStderr();
    const int result = lua_load_script(host_, name.c_str());
    const std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return result;
  }
  std::string eval(const std::string &expression) { return lua_eval(host_->state, expression); }
  // The last chat line's text, or "".
  static std::string last_chat() { return chat.empty() ? "" : chat.back().text; }
};

// ---- time ----

TEST_F(LuaBudgetTest, ALoopAtLoadIsStoppedWithinTheLoadBudget) {
  std::string err;
  EXPECT_EQ(lua_load_script(host_, "loop.lua"), 1);
  const long long used = fake_us;
  EXPECT_EQ(last_chat(), "Error data/script/loop.lua:1: script stopped: it ran longer than 2 s");
  EXPECT_EQ(chat.back().type, 4);
  EXPECT_EQ(chat.back().skip_hook, 1);
  EXPECT_GE(used, 2000000);
  EXPECT_LE(used, 2000000 + 3 * step_us);
  EXPECT_EQ(host_->load_error, 1);

  // The state is whole: the next script loads and runs.
  EXPECT_EQ(load("fine.lua", "FINE = 1\n", &err), 0) << last_chat();
  EXPECT_EQ(eval("FINE"), "1");
  EXPECT_EQ(err, "");
}

TEST_F(LuaBudgetTest, TheStopGoesToStandardErrorToo) {
  std::string err;
  EXPECT_EQ(load("loop2.lua", "local n = 0\nwhile true do n = n + 1 end\n", &err), 1);
  EXPECT_EQ(err, "Error data/script/loop2.lua:2: script stopped: it ran longer than 2 s\n");
}

// A script cannot catch its own stop and go on: pcall, xpcall, coroutines and
// error handlers that loop again all end.
TEST_F(LuaBudgetTest, NoCatchOutlivesTheStop) {
  const char *const scripts[] = {
      "while true do pcall(function() while true do end end) end",
      "while true do xpcall(function() while true do end end, function(e) return e end) end",
      "while true do xpcall(function() while true do end end, function() while true do end end) end",
      "local co = coroutine.wrap(function() while true do end end)\nwhile true do pcall(co) end",
      "while true do pcall(error) end",
      "local function f() return pcall(f) end\nwhile true do f() end",
  };
  for (const char *text : scripts) {
    fake_us = 0;
    chat.clear();
    EXPECT_EQ(load("catch.lua", text), 1) << text;
    EXPECT_NE(last_chat().find("script stopped: it ran longer than 2 s"), std::string::npos)
        << text << ": " << last_chat();
    EXPECT_LE(fake_us, 2000000 + 10 * step_us) << text;
  }
  EXPECT_EQ(load("fine.lua", "FINE = 2\n"), 0);
  EXPECT_EQ(eval("FINE"), "2");
}

// Each hook slot that loops: stopped within a hook's budget with the message in the
// chat and on stderr, emptied, and the game goes on with the next frames.
TEST_F(LuaBudgetTest, ALoopingHookIsStoppedAndEmptied) {
  start_local_match();
  const struct {
    const char *name;
    int slot;
    void (*fire)(LuaHost *);
  } hooks[] = {
      {"enter_frame", HOOK_ENTER_FRAME, lua_hook_enter_frame},
      {"draw2d", HOOK_DRAW2D, lua_hook_draw2d},
      {"draw3d", HOOK_DRAW3D, lua_hook_draw3d},
      {"key_down", HOOK_KEY_DOWN, [](LuaHost *h) { lua_hook_key(h, 'a', 1); }},
      {"console", HOOK_CONSOLE, [](LuaHost *h) {
         const uint16_t text[] = {'h', 'i', 0};
         lua_hook_console(h, text, 4);
       }},
  };
  for (const auto &hook : hooks) {
    ASSERT_EQ(load("hooked.lua", std::string("set_event_hook('") + hook.name +
                                     "', function() CALLS = (CALLS or 0) + 1 while true do end end)\nCALLS = 0\n"),
              0)
        << hook.name;
    ASSERT_NE(host_->hook_refs[hook.slot], LUA_HOOK_EMPTY);
    chat.clear();
    fake_us = 0;
    testing::internal::CaptureStderr();
    hook.fire(host_);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LE(fake_us, 250000 + 3 * step_us) << hook.name;
    EXPECT_EQ(err, "Lua script error: data/script/hooked.lua:1: script stopped: it ran longer than 0.25 s\n");
    ASSERT_FALSE(chat.empty()) << hook.name;
    EXPECT_EQ(chat.back().text, "data/script/hooked.lua:1: script stopped: it ran longer than 0.25 s");
    EXPECT_EQ(chat.back().type, 4);
    EXPECT_EQ(host_->hook_refs[hook.slot], LUA_HOOK_EMPTY) << hook.name;

    // It does not fire again.
    hook.fire(host_);
    EXPECT_EQ(eval("CALLS"), "1") << hook.name;
  }
  // The game steps on.
  const int frame = get_game_state()->match_frame;
  start_turn(0);
  for (int i = 0; i < 3; i++) step_frame();
  EXPECT_EQ(get_game_state()->match_frame, frame + 3);
}

// A hook that keeps loading a script that loops: each load is stopped, and the stop
// ends the hook too rather than letting it start the next one.
TEST_F(LuaBudgetTest, AHookThatKeepsStartingRunawayScriptsIsStopped) {
  ASSERT_EQ(load("starter.lua", "set_event_hook('draw2d', function() while true do run_cmd('ls loop.lua') end end)"),
            0);
  chat.clear();
  fake_us = 0;
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  testing::internal::GetCapturedStderr();
  // One load stopped after its 2 s, then the hook that asked for it.
  EXPECT_LE(fake_us, 2000000 + 10 * step_us);
  EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
}

// The game's own work inside an API call is not the script's time: a hook whose
// calls take long in the game, but that itself does little, runs to its end.
TEST_F(LuaBudgetTest, TimeInTheGamesOwnFunctionsIsNotTheScripts) {
  lua_register_api(host_->state, "slow_game_work", [](lua_State *) {
    fake_us += 1000000;  // a second of the game's own work
    return 0;
  });
  ASSERT_EQ(load("slow.lua",
                 "set_event_hook('enter_frame', function()\n"
                 "  for i = 1, 3 do slow_game_work() for k = 1, 20000 do end end\n"
                 "  DONE = (DONE or 0) + 1\n"
                 "end)\n"),
            0);
  lua_hook_enter_frame(host_);
  lua_hook_enter_frame(host_);
  EXPECT_EQ(eval("DONE"), "2");
  EXPECT_NE(host_->hook_refs[HOOK_ENTER_FRAME], LUA_HOOK_EMPTY);
}

// A well-behaved script that does a lot, but within its budget, never notices.
TEST_F(LuaBudgetTest, AScriptWithinItsBudgetRunsToTheEnd) {
  step_us = 100;
  EXPECT_EQ(load("busy.lua",
                 "local t = {}\nfor i = 1, 200000 do t[i] = i * 2 end\n"
                 "local s = 0\nfor i, v in ipairs(t) do s = s + v end\nSUM = s\n"),
            0)
      << last_chat();
  EXPECT_EQ(eval("SUM"), "40000200000");
}

// ---- quitting ----

// The game asked to close (SIGTERM, the window's close button): a running script is
// stopped at its next look at the clock, before its budget, and its hook is kept.
TEST_F(LuaBudgetTest, AQuitRequestStopsTheRunningScriptAtOnce) {
  step_us = 0;  // the clock stands still: only the quit request can stop it
  fake_us = 0;
  quit_asked = 1;
  chat.clear();
  EXPECT_EQ(load("loop.lua", "while true do end\n"), 1);
  EXPECT_EQ(last_chat(), "Error data/script/loop.lua:1: script stopped: the game is closing");
  EXPECT_EQ(fake_us, 0);
  quit_asked = 0;
  ASSERT_EQ(load("hooked.lua", "set_event_hook('draw2d', function() while true do end end)"), 0);
  quit_asked = 1;
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("script stopped: the game is closing"), std::string::npos) << err;
  EXPECT_NE(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
}

// ---- memory ----

// A script that allocates without end meets the memory bound long before the
// machine's, gets Lua's "not enough memory", and the game and its scripts go on.
// The game's own bound once; the other ways of eating memory against a smaller
// one, which takes the same path in less time.
TEST_F(LuaBudgetTest, EndlessAllocationMeetsTheMemoryBound) {
  step_us = 0;  // only the memory bound can stop these
  const struct {
    size_t limit;
    const char *text;
  } scripts[] = {
      {LUA_MEMORY_LIMIT, "local s = 'k'\nwhile true do s = s .. s end\n"},
      {size_t{32} << 20, "local t = {}\nwhile true do t[#t + 1] = {#t} end\n"},
      {size_t{32} << 20, "local s = string.rep(string.rep('k', 65536), 65536)\n"},
  };
  for (const auto &[limit, text] : scripts) {
    host_->budget.limit = limit;
    chat.clear();
    EXPECT_EQ(load("hungry.lua", text), 1) << text;
    EXPECT_NE(last_chat().find("not enough memory"), std::string::npos) << last_chat();
    EXPECT_LE(host_->budget.used, limit);
    // Each full collection also halves the interpreter's concatenation buffer.
    for (int i = 0; i < 8; i++) lua_gc(host_->state, LUA_GCCOLLECT, 0);
    EXPECT_LT(host_->budget.used, size_t{16} << 20) << "what the script held is freed";
  }
  EXPECT_EQ(load("fine.lua", "FINE = string.rep('z', 1000):len()\n"), 0) << last_chat();
  EXPECT_EQ(eval("FINE"), "1000");
}

// Memory a script keeps (in a global) past the bound stays its problem: the game's
// own pushes (a hook's text, ARG1) still go through, and the game goes on.
TEST_F(LuaBudgetTest, AStateHeldAtTheBoundStillTakesTheGamesCalls) {
  step_us = 0;
  host_->budget.limit = size_t{32} << 20;
  EXPECT_EQ(load("hoard.lua",
                 "set_event_hook('console', function(text) LAST = text return 0 end)\n"
                 "local mb = string.rep('k', 1048576)\n"
                 "HOARD = {}\nwhile true do HOARD[#HOARD + 1] = mb .. #HOARD end\n"),
            1);
  EXPECT_NE(last_chat().find("not enough memory"), std::string::npos) << last_chat();
  ASSERT_NE(host_->hook_refs[HOOK_CONSOLE], LUA_HOOK_EMPTY);
  const uint16_t text[] = {'k', 'e', 'l', 'm', 0};
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; i++) lua_hook_console(host_, text, 4);
  testing::internal::GetCapturedStderr();
  // Giving the hoard back makes room again.
  lua_pushnil(host_->state);
  lua_setglobal(host_->state, "HOARD");
  lua_gc(host_->state, LUA_GCCOLLECT, 0);
  lua_hook_console(host_, text, 4);
  EXPECT_EQ(eval("LAST"), "kelm");
  EXPECT_EQ(load("fine.lua", "FINE = 3\n"), 0) << last_chat();
  EXPECT_EQ(eval("FINE"), "3");
}

// ---- patterns ----

// Each pattern that would freeze or crash the game inside one library call,
// loaded as a script: stopped within the load's budget (the matcher looks at the
// clock every few thousand steps) or refused at once, the message in the chat, and
// the next script runs.
TEST_F(LuaBudgetTest, ScriptsStuckInAPatternAreStoppedAtLoad) {
  // clang-format off
  const struct {
    const char *text;
    const char *message;
  } scripts[] = {
    {"local s = string.rep('a', 20000)\nstring.find(s, 'a*a*a*a*a*b')\n",
     "Error data/script/pattern.lua:2: script stopped: it ran longer than 2 s"},
    {"local s = string.rep('a', 20000)\nwhile true do pcall(string.find, s, 'a*a*a*a*a*b') end\n",
     "script stopped: it ran longer than 2 s"},
    {"local s = string.rep('a', 20000)\nfor w in s:gmatch('a*a*a*b') do end\n",
     "Error data/script/pattern.lua:2: script stopped: it ran longer than 2 s"},
    {"local s = string.rep('(', 300000)\nlocal r = s:gsub('%b()', '')\n",
     "Error data/script/pattern.lua:2: script stopped: it ran longer than 2 s"},
    {"local s = string.rep('a', 20000)\nlocal r = s:gsub('%w', function(c) return s:match('.-.-.-b') end)\n",
     "Error data/script/pattern.lua:2: script stopped: it ran longer than 2 s"},
    {"string.find(string.rep('a', 1000000), string.rep('a?', 1000000))\n",
     "Error data/script/pattern.lua:1: pattern too complex (more than 200 levels)"},
    {"string.match('a', string.rep('(', 40) .. 'a' .. string.rep(')', 40))\n",
     "Error data/script/pattern.lua:1: too many captures"},
  };
  // clang-format on
  for (const auto &script : scripts) {
    fake_us = 0;
    chat.clear();
    EXPECT_EQ(load("pattern.lua", script.text), 1) << script.text;
    EXPECT_NE(last_chat().find(script.message), std::string::npos) << script.text << ": " << last_chat();
    EXPECT_LE(fake_us, 2000000 + 3 * step_us) << script.text;
    EXPECT_EQ(load("fine.lua", "FINE = ('kelm ziz'):gsub('(%w+)', '<%1>')\n"), 0) << last_chat();
    EXPECT_EQ(eval("FINE"), "<kelm> <ziz>");
  }
}

// In a hook: stopped within a hook's budget and the hook emptied, as a loop is.
TEST_F(LuaBudgetTest, AHookStuckInAPatternIsStoppedAndEmptied) {
  ASSERT_EQ(load("hooked.lua",
                 "local s = string.rep('a', 20000)\n"
                 "set_event_hook('draw2d', function() return s:find('a*a*a*a*a*b') end)\n"),
            0)
      << last_chat();
  fake_us = 0;
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LE(fake_us, 250000 + 3 * step_us);
  EXPECT_EQ(err, "Lua script error: data/script/hooked.lua:2: script stopped: it ran longer than 0.25 s\n");
  EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
}

// The game asked to close while a script is inside a pattern: stopped at the
// matcher's next look, with the clock standing still.
TEST_F(LuaBudgetTest, AQuitRequestStopsAPatternAtOnce) {
  step_us = 0;
  quit_asked = 1;
  chat.clear();
  EXPECT_EQ(load("pattern.lua", "string.find(string.rep('a', 20000), 'a*a*a*a*a*b')\n"), 1);
  EXPECT_EQ(last_chat(), "Error data/script/pattern.lua:1: script stopped: the game is closing");
}

}  // namespace

}  // namespace test_lua_budget
