// The budgets of every entry into Lua: a script that loops is stopped with its
// message, at load and in a hook, however it tries to catch the stop (coroutines
// included); a hook that ran away is emptied; the game's own work inside an API call
// is not the script's time, up to the entry's wall; a quit request stops a script at
// once; the memory bound stops a script that allocates without end; the library
// calls that could work long inside C are bounded before they start; the game reads
// and writes the script's globals raw, and a panic returns to the game; a script stuck
// inside a pattern call is stopped the same way. The hostile
// scripts of script/data/hostile (hostile_scripts.h), each loaded as a player loads
// it. The clock is the test's own, stepped at every look.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "script/console/console.h"
#include "script/console/content_commands.h"
#include "script/console/display_commands.h"
#include "script/draw_hooks.h"
#include "script/hostile_scripts.h"
#include "sim/customs.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "script/lua_host_env.h"
#include "support/child_wait.h"
#include "support/hook_tables.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_lua_budget {

namespace {

using lua_test::chat;

// The budget's clocks: each look moves the wall on by step_us; the Lua thread's CPU
// time is the wall's but for the time it was off the CPU (off_cpu_us): waiting
// (in a library call, in the game's work) or not running at all (paused_us: a busy
// machine, the game stopped). On a busy machine (cpu_share_permille below 1000) each
// step of the wall is the thread's CPU only for its share, the rest not running.
long long fake_us = 0;
long long step_us = 0;
long long off_cpu_us = 0;
long long paused_us = 0;
long long cpu_share_permille = 1000;
long long fake_clock() {
  const long long not_running = step_us * (1000 - cpu_share_permille) / 1000;
  off_cpu_us += not_running;
  paused_us += not_running;
  return fake_us += step_us;
}
long long fake_cpu() { return fake_us - off_cpu_us; }
// The next reading of the paused clock is this much too high, as the system's is
// while the watchdog is overdue for a time it then finds was its own wait for a
// processor; the readings after are true again.
long long paused_spike_us = 0;
long long fake_paused() {
  const long long spike = paused_spike_us;
  paused_spike_us = 0;
  return paused_us + spike;
}
// The thread does not run for us: the whole game stopped (SIGSTOP until SIGCONT),
// or held ready on a busy machine.
void not_running_for(long long us) {
  fake_us += us;
  off_cpu_us += us;
  paused_us += us;
}

int quit_asked = 0;
int fake_quit_check() { return quit_asked; }

class LuaBudgetTest : public LuaHostEnv {
 protected:
  void SetUp() override {
    LuaHostEnv::SetUp();
    fake_us = 0;
    step_us = 10000;  // 10 ms a look: a loop meets its budget within a few hundred looks
    off_cpu_us = 0;
    paused_us = 0;
    cpu_share_permille = 1000;
    paused_spike_us = 0;
    quit_asked = 0;
    lua_set_budget_clocks(fake_cpu, fake_clock, fake_paused);
    lua_set_quit_check(fake_quit_check);
    mkdir("data/script", 0755);
    write_script("startup.lua", "");
    write_script("loop.lua", "while true do end\n");
    start_host();
  }
  void TearDown() override {
    LuaHostEnv::TearDown();
    lua_set_budget_clocks(nullptr, nullptr, nullptr);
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

// A script cannot catch its own stop and go on: pcall, xpcall, coroutines (a tree
// of them too) and error handlers that loop again all end.
TEST_F(LuaBudgetTest, NoCatchOutlivesTheStop) {
  const char *const scripts[] = {
      "while true do pcall(function() while true do end end) end",
      "while true do xpcall(function() while true do end end, function(e) return e end) end",
      "while true do xpcall(function() while true do end end, function() while true do end end) end",
      "local co = coroutine.wrap(function() while true do end end)\nwhile true do pcall(co) end",
      "while true do pcall(error) end",
      "local function f() return pcall(f) end\nwhile true do f() end",
      // A stop that comes in a thread raises through every resume and wrap around
      // it, and a thread made or resumed after the stop raises it at once.
      "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
      "while true do pcall(coroutine.wrap(function() while true do end end)) end",
      "local co = coroutine.create(function()\n"
      "  while true do pcall(function() while true do end end) coroutine.yield() end\n"
      "end)\n"
      "while true do coroutine.resume(co) end",
      "while true do xpcall(function() while true do end end, function()\n"
      "  coroutine.resume(coroutine.create(function() while true do end end))\n"
      "end) end",
      "local function nest(depth)\n"
      "  if depth == 0 then while true do end end\n"
      "  while true do coroutine.resume(coroutine.create(nest), depth - 1) end\n"
      "end\n"
      "nest(20)",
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
  for (int i = 0; i < 3; i++) EXPECT_TRUE(step_frame());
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

// ---- coroutines ----

// Threads that each run fewer instructions than the count hook's cadence never
// meet it in themselves, and their parent counts only its own: the switches between
// them are counted, so the clock is looked at every 64 resumes whatever each does.
TEST_F(LuaBudgetTest, ShortThreadsStillMeetTheClock) {
  EXPECT_EQ(load("short.lua",
                 "RESUMES = 0\n"
                 "local function short() for _ = 1, 200 do end end\n"
                 "while true do\n"
                 "  coroutine.resume(coroutine.create(short))\n"
                 "  RESUMES = RESUMES + 1\n"
                 "end\n"),
            1);
  EXPECT_NE(last_chat().find("script stopped: it ran longer than 2 s"), std::string::npos) << last_chat();
  // 200 looks of 10 ms: 64 resumes each, and no more (without the count of the
  // switches, a thousand resumes would pass between two looks).
  const int resumes = std::stoi(eval("RESUMES"));
  EXPECT_GE(resumes, 100 * 64);
  EXPECT_LE(resumes, 210 * 64);
}

// The library's behaviour is kept: results, errors and the names in them.
TEST_F(LuaBudgetTest, TheCoroutineFunctionsBehaveAsTheLibrarys) {
  const struct {
    const char *expression;
    const char *value;
  } cases[] = {
      {"select(2, coroutine.resume(coroutine.create(function(a, b) return a + b end), 2, 3))", "5"},
      {"select(2, coroutine.resume(coroutine.create(function() coroutine.yield(7) end)))", "7"},
      {"select(2, pcall(function() return coroutine.create(print) end))",
       "data/script/case.lua:1: bad argument #1 to 'create' (Lua function expected)"},
      {"select(2, coroutine.resume(coroutine.create(function() error('kelm') end)))",
       "data/script/case.lua:1: kelm"},
      {"(function() local co = coroutine.create(function() end) coroutine.resume(co)\n"
       " return select(2, coroutine.resume(co)) end)()",
       "cannot resume dead coroutine"},
      {"select(2, pcall(coroutine.wrap(function() error('ziz') end)))", "data/script/case.lua:1: ziz"},
      {"select(2, pcall(coroutine.wrap(function() error({}) end))) ~= nil", "true"},
      {"coroutine.wrap(function(x) return x * 2 end)(21)", "42"},
      {"(function() local co co = coroutine.create(function() return coroutine.status(co) end)\n"
       " return select(2, coroutine.resume(co)) end)()",
       "running"},
      {"select(2, pcall(function() return coroutine.resume(1) end))",
       "data/script/case.lua:1: bad argument #1 to 'resume' (coroutine expected)"},
      {"select('#', pcall(error))", "2"},
      {"select(2, pcall(error, 'kelm', 0))", "kelm"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(load("case.lua", std::string("RESULT = tostring(") + c.expression + ")\n"), 0)
        << c.expression << ": " << last_chat();
    EXPECT_EQ(eval("RESULT"), c.value) << c.expression;
  }
}

// ---- the wall ----

// The game's work asked for without end: each call is the game's time, credited,
// but the entry as a whole ends at its wall, and the hook that asked is emptied.
TEST_F(LuaBudgetTest, TheGamesWorkAskedForWithoutEndMeetsTheWall) {
  lua_register_api(host_->state, "slow_game_work", [](lua_State *) {
    fake_us += 1000000;
    return 0;
  });
  std::string err;
  EXPECT_EQ(load("asks.lua", "while true do slow_game_work() end\n", &err), 1);
  EXPECT_EQ(last_chat(),
            "Error data/script/asks.lua:1: script stopped: the game's work it asked for took longer than 10 s");
  EXPECT_LE(fake_us, 11000000 + 10 * step_us);
  ASSERT_EQ(load("asks_hook.lua", "set_event_hook('draw2d', function() while true do slow_game_work() end end)\n"),
            0);
  fake_us = 0;
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the game's work it asked for took longer than 5 s"), std::string::npos) << err;
  EXPECT_LE(fake_us, 6000000 + 10 * step_us);
  EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
}

// An entry nested in another (here a load a hook asked for) runs on its own
// figures, and the entry around it gets back all of its own, to the field, however
// the inner one used its budget.
LuaHost *nesting_host = nullptr;
LuaEntryBudget before_inner;
LuaEntryBudget after_inner;
double inner_seconds = 0;

TEST_F(LuaBudgetTest, NestedEntriesKeepTheirBudgetsApart) {
  nesting_host = host_;
  lua_register_api(host_->state, "inner_work", [](lua_State *) {
    inner_seconds = nesting_host->budget.running.seconds;
    fake_us += 300000;  // the game's work the inner entry asked for
    return 0;
  });
  lua_register_api(host_->state, "nested_load", [](lua_State *) {
    before_inner = nesting_host->budget.running;
    lua_load_script(nesting_host, "inner.lua");
    after_inner = nesting_host->budget.running;
    return 0;
  });
  write_script("inner.lua", "inner_work() for i = 1, 100000 do end inner_work()\n");
  ASSERT_EQ(load("outer.lua", "set_event_hook('draw2d', function() for i = 1, 1000 do end nested_load() OUTER = 1 end)\n"),
            0);
  fake_us = 0;
  lua_hook_draw2d(host_);
  EXPECT_EQ(eval("OUTER"), "1");
  EXPECT_EQ(inner_seconds, LUA_LOAD_SECONDS);
  EXPECT_EQ(before_inner.seconds, LUA_HOOK_SECONDS);
  EXPECT_GT(before_inner.deadline_us, 0);
  EXPECT_TRUE(after_inner == before_inner);
  // And no entry runs afterwards: the figures of none are left standing.
  EXPECT_EQ(host_->budget.depth, 0);
  EXPECT_EQ(host_->budget.running.grace, 0);
}

// Sixteen console files, each executing the next ten times (the last echoes):
// 10^15 lines, no file inside itself, each line the game's cheap work.
void write_exec_chain() {
  for (int n = 0; n < 16; n++) {
    std::ofstream file("data/script/chain" + std::to_string(n) + ".kms");
    for (int line = 0; line < 10; line++) {
      file << (n < 15 ? "exec data/script/chain" + std::to_string(n + 1) + ".kms\n" : std::string("echo kelm\n"));
    }
  }
}

// The game asked to close once the console lines run.
int quit_once_lines_ran() {
  for (const auto &line : chat) {
    if (line.text.rfind("exec data/script/chain", 0) == 0) return 1;
  }
  return 0;
}

// The console work a script asks for counts in its budget and is stopped inside,
// between its lines, not after (which would never come): at load at the load's
// wall, in a frame's hook at the frame's half second, and at once when the game is
// asked to close. The rest of the script does not run, the lines stop, and the
// next script and a typed line run.
TEST_F(LuaBudgetTest, TheConsoleWorkAScriptAsksForIsStoppedInside) {
  write_exec_chain();
  const struct {
    const char *name;
    const char *script;
    bool in_frame;  // run by its draw2d hook in a frame, else at its load
    int quit;
    const char *message;
    long long most_us;  // on the budget's clock
  } cases[] = {
      {"at load", "run_cmd('exec data/script/chain0.kms') AFTER = 1\n", false, 0,
       "data/script/chained.lua:1: script stopped: the game's work it asked for took longer than 10 s", 10000000},
      {"in a frame's hook", "set_event_hook('draw2d', function() run_cmd('exec data/script/chain0.kms') AFTER = 1 end)\n",
       true, 0, "data/script/chained.lua:1: script stopped: its hooks took longer than 0.5 s in one frame", 500000},
      {"the game closing", "run_cmd('exec data/script/chain0.kms') AFTER = 1\n", false, 1,
       "data/script/chained.lua:1: script stopped: the game is closing", 100000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write_script("chained.lua", c.script);
    chat.clear();
    fake_us = 0;
    // The quit comes while the lines run.
    lua_set_quit_check(c.quit ? quit_once_lines_ran : fake_quit_check);
    testing::internal::CaptureStderr();
    console_run_command("ls chained.lua");
    if (c.in_frame) {
      lua_budget_new_frame(&host_->budget);
      lua_hook_draw2d(host_);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    lua_set_quit_check(fake_quit_check);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_LE(fake_us, c.most_us + 10 * step_us);
    EXPECT_EQ(eval("AFTER"), "nil");
    int lines = 0;
    for (const auto &line : chat) lines += line.text.rfind("exec data/script/chain", 0) == 0;
    EXPECT_LE(lines, c.most_us / step_us + 16);
    if (c.in_frame) EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
  }
  EXPECT_EQ(load("fine.lua", "FINE = 3\n"), 0);
  EXPECT_EQ(eval("FINE"), "3");
  chat.clear();
  console_run_command("echo ziz");
  ASSERT_FALSE(chat.empty());
  EXPECT_EQ(chat.back().text, "ziz");
}

// obj loadfull loads one model on 42 parts: a script that asked for it has its
// budget looked at between the loads, and the loads after the stop are not done.
TEST_F(LuaBudgetTest, AModelLoadedOnEveryPartStopsBetweenTheParts) {
  write_script("part.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  step_us = 1000000;  // a second a look: the load's wall of 10 s is met within a dozen
  chat.clear();
  std::string err;
  EXPECT_EQ(load("parts.lua", "run_cmd('obj loadfull data/script/part.obj') AFTER = 1\n", &err), 1);
  EXPECT_NE(err.find("script stopped: the game's work it asked for took longer than 10 s"), std::string::npos)
      << err;
  int loaded = 0;
  for (int player = 0; player < 2; player++) {
    for (int body = 0; body < CUSTOMS_BODY_PARTS; body++) loaded += get_player(player)->customs.object_loaded[body];
  }
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, 14);
  EXPECT_EQ(eval("AFTER"), "nil");
  step_us = 10000;
  for (int player = 0; player < 2; player++) {
    for (int body = 0; body < CUSTOMS_BODY_PARTS; body++) console_run_command(
        ("obj unload " + std::to_string(player) + " " + std::to_string(body)).c_str());
  }
}

// A hook has the game load a script it wrote, 8 MiB of text: the compiler reads it a
// piece at a time and looks at the frame's budget between the pieces, so the frame
// ends at its half second inside the compile (at 5 ms a look, within a hundred
// pieces of the 128, whatever the load did before), the text left unread; without
// the looks the whole text is compiled first and its chunk runs.
TEST_F(LuaBudgetTest, AScriptLoadedByAHookIsStoppedWhileItCompiles) {
  step_us = 5000;
  ASSERT_EQ(load("writer.lua",
                 "local f = io.open('data/script/long.lua', 'w')\n"
                 "f:write('-- ', string.rep('k', 8 * 2 ^ 20), '\\nLONG = 1\\n') f:close()\n"
                 "set_event_hook('draw2d', function() run_cmd('ls long.lua') AFTER = 1 end)\n"),
            0)
      << last_chat();
  chat.clear();
  fake_us = 0;
  testing::internal::CaptureStderr();
  lua_budget_new_frame(&host_->budget);
  lua_hook_draw2d(host_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("script stopped: its hooks took longer than 0.5 s in one frame"), std::string::npos) << err;
  EXPECT_LE(fake_us, 500000 + 10 * step_us);
  EXPECT_EQ(eval("LONG"), "nil");
  EXPECT_EQ(eval("AFTER"), "nil");
  bool said = false;
  for (const auto &line : chat) said = said || line.text == "Error loading script: long.lua";
  std::string lines;
  for (const auto &line : chat) lines += line.text + "\n";
  EXPECT_TRUE(said) << lines << "stderr: " << err << "at " << fake_us << " us";
  // The player's own load of it is the game's and is not cut.
  EXPECT_EQ(load("long.lua", std::string("-- ") + std::string(size_t{1} << 20, 'k') + "\nLONG = 1\n"), 0)
      << last_chat();
  EXPECT_EQ(eval("LONG"), "1");
}

// A file past its bound that a console line has the game read for a script (the
// player's own, placed beside the game's) is refused with the command's message,
// the hook that asked goes on in its frame, and one within its bound (the world
// shader's exactly at it) loads.
TEST_F(LuaBudgetTest, TheFilesAScriptsConsoleLinesReadAreBounded) {
  mkdir("replay", 0755);
  mkdir("data/mod", 0755);
  mkdir("data/shader", 0755);
  mkdir("custom", 0755);
  mkdir("custom/kelmko", 0755);
  const std::string data = KELMORAD_SOURCE_DIR "/data/";
  namespace fs = std::filesystem;
  // A file of that length, its bytes zero (sparse: cheap however long).
  const auto sized = [](const char *path, uintmax_t bytes) {
    std::ofstream(path, std::ios::trunc).close();
    fs::resize_file(path, bytes);
  };
  // A shader file of exactly bytes bytes, every line but its first a comment.
  const auto shader = [](uintmax_t bytes) {
    std::string text = "background_color 0.25 0.5 0.75\n#";
    text += std::string(bytes - text.size() - 1, 'z') + "\n";
    std::ofstream("data/shader/long.inc", std::ios::trunc) << text;
  };
  const struct {
    const char *command;
    const char *refused;                  // the command's message, "" for a silent refusal
    std::function<void()> past, within;  // the file one byte past its bound, and one within
    std::function<bool()> loaded;         // what the load within its bound changed
  } cases[] = {
      {"loadplayer 0 kelmko", "", [&] { sized("custom/kelmko/item.dat", (64u << 10) + 1); },
       [&] { sized("custom/kelmko/item.dat", 0); }, [] { return !strcmp(get_player(0)->name, "kelmko"); }},
      {"loadplayer 0 kelmko", "",
       [&] {
         sized("custom/kelmko/item.dat", 0);
         sized("custom/kelmko/torso.tga", (16u << 20) + 1);
       },
       [&] { sized("custom/kelmko/torso.tga", 16u << 20); },
       [] { return !strcmp(get_player(0)->name, "kelmko"); }},
      {"loadreplay long.rpl", "Unable to load replay", [&] { sized("replay/long.rpl", (4u << 20) + 1); },
       [&] { fs::copy_file(data + "replay/demo.rpl", "replay/long.rpl", fs::copy_options::overwrite_existing); },
       [] { return get_local_state()->replay_mode != 0; }},
      {"loadmod long.kmm", "Unable to open mod data/mod/long.kmm", [&] { sized("data/mod/long.kmm", (1u << 20) + 1); },
       [&] { fs::copy_file(data + "mod/classic.kmm", "data/mod/long.kmm", fs::copy_options::overwrite_existing); },
       [] { return !strcmp(get_local_rules()->mod, "long.kmm"); }},
      {"loadworldshader long.inc", "unable to load data/shader/long.inc", [&] { shader((64u << 10) + 1); },
       [&] { shader(64u << 10); }, [] { return !strcmp(world_shader_file, "long.inc"); }},
      {"loadflame 0 1", "Unable to load data/flames.dat. Please try again later.",
       [&] {
         flame_cache_reset();
         sized("data/flames.dat", (4u << 20) + 1);
       },
       [&] {
         std::string line = "FLAME0 0; 10";
         for (int i = 1; i < FLAME_PARAMS; i++) line += " " + std::to_string(i);
         std::ofstream("data/flames.dat", std::ios::trunc) << line << "\n";
       },
       [] { return flame_cache_count() == 1; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    n_strncpyz(get_player(0)->name, "kelm", NAME_SIZE);
    get_local_state()->replay_mode = 0;
    n_strncpyz(get_local_rules()->mod, "classic.kmm", RULE_TEXT_SIZE);
    world_shader_file[0] = '\0';
    c.past();
    write_script("asks.lua", std::string("ASKED = 0 set_event_hook('draw2d', function() run_cmd('") + c.command +
                                 "') ASKED = (ASKED or 0) + 1 end)\n");
    ASSERT_EQ(lua_load_script(host_, "asks.lua"), 0) << last_chat();
    chat.clear();
    testing::internal::CaptureStderr();
    lua_budget_new_frame(&host_->budget);
    lua_hook_draw2d(host_);
    bool said = false;
    for (const auto &line : chat) said = said || line.text == c.refused;
    EXPECT_TRUE(said || !c.refused[0]) << last_chat();
    EXPECT_FALSE(c.loaded());
    EXPECT_EQ(eval("ASKED"), "1");

    c.within();
    chat.clear();
    lua_budget_new_frame(&host_->budget);
    lua_hook_draw2d(host_);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("script stopped"), std::string::npos) << err;
    for (const auto &line : chat) EXPECT_NE(line.text, c.refused);
    EXPECT_TRUE(c.loaded());
    EXPECT_EQ(eval("ASKED"), "2");
  }
  flame_cache_reset();
}

// ---- the CPU time of the Lua thread ----

// The thread held off the CPU (a busy machine, the game stopped and continued)
// while a hook or a load runs, here a second of the wall at a time that is not the
// thread's CPU time: a script that does little lives, whatever the wall says below
// its wall figure. One that loops is still stopped at its figure of CPU.
TEST_F(LuaBudgetTest, AScriptHeldOffTheCpuLivesAndARunawayIsStillStopped) {
  lua_register(host_->state, "held_off_cpu", [](lua_State *L) {
    not_running_for(1000000);
    lua_budget_check(L);
    return 0;
  });
  ASSERT_EQ(load("held.lua",
                 "held_off_cpu() held_off_cpu() held_off_cpu()\n"
                 "for k = 1, 50000 do end\n"
                 "set_event_hook('draw2d', function()\n"
                 "  held_off_cpu() for k = 1, 50000 do end DRAWN = (DRAWN or 0) + 1\n"
                 "end)\n"),
            0)
      << last_chat();
  chat.clear();
  fake_us = 0;
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  lua_hook_draw2d(host_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(eval("DRAWN"), "2");
  EXPECT_NE(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
  EXPECT_TRUE(chat.empty()) << last_chat();
  EXPECT_GE(fake_us, 2000000);

  ASSERT_EQ(load("held_loop.lua", "set_event_hook('draw2d', function() held_off_cpu() while true do end end)\n"), 0);
  fake_us = 0;
  off_cpu_us = 0;
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Lua script error: data/script/held_loop.lua:1: script stopped: it ran longer than 0.25 s\n");
  EXPECT_GE(fake_cpu(), 250000);
  EXPECT_LE(fake_cpu(), 250000 + 3 * step_us);
  EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
}

// A busy machine: the game's thread gets a small share of a core, so that a load
// and hooks well within their CPU figures take several times their wall figures on
// the wall. Loaded as a player loads it (ls), it lives through its load and every
// frame's hook, and nothing is said; the wall passed each figure meanwhile. One that
// loops on the same machine is still stopped at its figure of CPU, and says so.
TEST_F(LuaBudgetTest, ScriptsWithinTheirCpuLiveOnABusyMachine) {
  const struct {
    const char *machine;
    long long share_permille;
  } machines[] = {
      {"a tenth of a core", 100},
      {"a fortieth of a core", 25},
  };
  step_us = 100000;  // a look every 10 000 instructions, 100 ms of the wall each
  for (const auto &m : machines) {
    cpu_share_permille = m.share_permille;
    const long long cpu_per_look = step_us * m.share_permille / 1000;
    // About 1.5 s of CPU at load and 0.2 s a hook: ten thousand loop steps a look.
    const long long load_steps = 1500000 / cpu_per_look * 10000;
    const long long hook_steps = 200000 / cpu_per_look * 10000;
    write_script("busy.lua", "DRAWN = 0 for k = 1, " + std::to_string(load_steps) +
                                 " do end\n"
                                 "set_event_hook('draw2d', function()\n"
                                 "  for k = 1, " + std::to_string(hook_steps) +
                                 " do end DRAWN = (DRAWN or 0) + 1\n"
                                 "end)\n");
    chat.clear();
    fake_us = 0;
    off_cpu_us = 0;
    testing::internal::CaptureStderr();
    console_run_command("ls busy.lua");
    EXPECT_EQ(host_->load_error, 0) << m.machine << ": " << last_chat();
    EXPECT_GT(fake_us, 10000000) << m.machine << ": the wall passed the load's figure";
    long long longest_hook = 0;
    for (int frame = 0; frame < 10; frame++) {
      const long long before = fake_us;
      lua_hook_draw2d(host_);
      longest_hook = std::max(longest_hook, fake_us - before);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << m.machine;
    EXPECT_TRUE(chat.empty()) << m.machine << ": " << last_chat();
    EXPECT_EQ(eval("DRAWN"), "10") << m.machine;
    EXPECT_NE(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY) << m.machine;
    if (m.share_permille <= 25) EXPECT_GT(longest_hook, 5000000) << m.machine << ": the wall passed a hook's figure";

    write_script("busy_loop.lua", "set_event_hook('draw2d', function() while true do end end)\n");
    console_run_command("ls busy_loop.lua");
    off_cpu_us = 0;
    fake_us = 0;
    testing::internal::CaptureStderr();
    lua_hook_draw2d(host_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Lua script error: data/script/busy_loop.lua:1: script stopped: it ran longer than 0.25 s\n")
        << m.machine;
    EXPECT_LE(fake_cpu(), 250000 + 2 * cpu_per_look) << m.machine;
  }
}

// The whole game stopped for 6 s (SIGSTOP, then SIGCONT) inside a hook of 0.1 s, in
// the script's own code or inside the game's work it asked for, and inside a load:
// each runs to its end, its hook kept, nothing said.
TEST_F(LuaBudgetTest, AScriptPausedWithTheGameLives) {
  lua_register(host_->state, "pause_here", [](lua_State *) {
    not_running_for(6000000);
    return 0;
  });
  lua_register_api(host_->state, "game_work_paused", [](lua_State *) {
    not_running_for(6000000);
    return 0;
  });
  const struct {
    const char *where;
    const char *call;
  } pauses[] = {
      {"in its own code", "pause_here()"},
      {"in the game's work", "game_work_paused()"},
  };
  for (const auto &p : pauses) {
    // 0.1 s of CPU at 10 ms a look: ten looks.
    const std::string busy = std::string("for k = 1, 100000 do end ") + p.call + " for k = 1, 100000 do end";
    write_script("paused.lua", "DRAWN = 0 " + busy + " " + p.call + " " + p.call +
                                   "\nset_event_hook('draw2d', function() " + busy + " DRAWN = (DRAWN or 0) + 1 end)\n");
    chat.clear();
    fake_us = 0;
    testing::internal::CaptureStderr();
    console_run_command("ls paused.lua");
    EXPECT_EQ(host_->load_error, 0) << p.where << ": " << last_chat();
    EXPECT_GE(fake_us, 18000000) << p.where;
    lua_hook_draw2d(host_);
    lua_hook_draw2d(host_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << p.where;
    EXPECT_TRUE(chat.empty()) << p.where << ": " << last_chat();
    EXPECT_EQ(eval("DRAWN"), "2") << p.where;
    EXPECT_NE(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY) << p.where;
  }
}

// A script that waits in a library call uses no CPU time: the wall figure ends it,
// at load and in a hook, and the message says it waited.
TEST_F(LuaBudgetTest, AScriptThatWaitsMeetsTheWall) {
  step_us = 0;  // only the waits move the clocks
  fake_us = 0;
  lua_register(host_->state, "wait_in_library", [](lua_State *L) {
    fake_us += 1000000;
    off_cpu_us += 1000000;
    lua_budget_charge(L, LUA_BUDGET_WORK);
    return 0;
  });
  std::string err;
  EXPECT_EQ(load("waits.lua", "while true do wait_in_library() end\n", &err), 1);
  EXPECT_EQ(last_chat(), "Error data/script/waits.lua:1: script stopped: it waited longer than 10 s");
  EXPECT_EQ(fake_us, 10000000);
  EXPECT_EQ(fake_cpu(), 0);

  ASSERT_EQ(load("waits_hook.lua", "set_event_hook('draw2d', function() while true do wait_in_library() end end)\n"),
            0);
  fake_us = 0;
  off_cpu_us = 0;
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("script stopped: it waited longer than 5 s"), std::string::npos) << err;
  EXPECT_EQ(fake_us, 5000000);
  EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
}

// The paused clock can go back: read 9 s too high at a hook's begin (the watchdog
// overdue, then found to have waited for a processor itself), true again after. The
// hook is charged its wall and no more, so the frame's next hook runs; and nothing
// of the high reading is held against the next entry: a load that does little on a
// busy machine (a tenth of a processor, 12 s of wall for 1.2 s of CPU) loads, where
// a clock held at its highest reading would stop it at 1 s of CPU less the 9 s.
TEST_F(LuaBudgetTest, APausedClockThatGoesBackChargesNoEntryPastItsWall) {
  step_us = 0;  // only the calls below move the clocks
  lua_register(host_->state, "busy_machine", [](lua_State *L) {
    fake_us += 100000;
    off_cpu_us += 90000;
    paused_us += 90000;
    lua_budget_check(L);
    return 0;
  });
  ASSERT_EQ(load("spike.lua",
                 "set_event_hook('draw2d', function() busy_machine() end)\n"
                 "set_event_hook('draw3d', function() DRAWN = (DRAWN or 0) + 1 end)\n"),
            0)
      << last_chat();
  chat.clear();
  testing::internal::CaptureStderr();
  lua_budget_new_frame(&host_->budget);
  paused_spike_us = 9000000;
  lua_hook_draw2d(host_);
  lua_hook_draw3d(host_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(eval("DRAWN"), "1");
  EXPECT_NE(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);

  const long long wall = fake_us;
  const long long cpu = fake_cpu();
  std::string err;
  EXPECT_EQ(load("busy.lua", "for k = 1, 120 do busy_machine() end LOADED = 1\n", &err), 0) << last_chat();
  EXPECT_EQ(err, "");
  EXPECT_EQ(eval("LOADED"), "1");
  EXPECT_EQ(fake_us - wall, 12000000);
  EXPECT_EQ(fake_cpu() - cpu, 1200000);
}

// ---- frames ----

// A hook that loops over a game function (its time credited, so only a wall stops
// it) and a cheap hook that puts it back every frame, loaded with ls. In the game's
// frames the first frame's hooks end at the frame's budget, the hook that ran away
// is emptied and stays so, and every later frame takes the cheap hook's time alone.
// Many hooks each within their own figures (a mouse moved over many events of one
// frame) hold to the same frame's budget.
TEST_F(LuaBudgetTest, TheHooksOfOneFrameHoldToTheFramesBudget) {
  lua_register_api(host_->state, "game_work", [](lua_State *) {
    fake_us += 20000;
    return 0;
  });
  const struct {
    const char *name;
    const char *script;
    const char *message;
    int stopped;  // the hook emptied and barred
  } cases[] = {
      {"a hook put back every frame",
       "local function ask() while true do game_work() end end DRAW3D = 0\n"
       "set_event_hook('draw2d', ask)\n"
       "set_event_hook('draw3d', function() set_event_hook('draw2d', ask) DRAW3D = (DRAW3D or 0) + 1 end)\n"
       "set_event_hook('mouse_move', function() end)\n",
       "data/script/frames.lua:1: script stopped: its hooks took longer than 0.5 s in one frame", HOOK_DRAW2D},
      {"many events of a hook within its figure",
       "set_event_hook('mouse_move', function() for k = 1, 2000000 do end end) DRAW3D = 0\n"
       "set_event_hook('draw3d', function() DRAW3D = (DRAW3D or 0) + 1 end)\n",
       "data/script/frames.lua:1: script stopped: its hooks took longer than 0.5 s in one frame", HOOK_MOUSE_MOVE},
  };
  step_us = 1000;
  for (const auto &c : cases) {
    write_script("frames.lua", c.script);
    chat.clear();
    testing::internal::CaptureStderr();
    console_run_command("ls frames.lua");
    std::vector<long long> frame_us;
    for (int frame = 0; frame < 5; frame++) {
      lua_budget_new_frame(&host_->budget);
      const long long before = fake_us;
      lua_hook_draw2d(host_);
      for (int event = 0; event < 20; event++) lua_hook_mouse_move(host_, event, event);
      lua_hook_draw3d(host_);
      frame_us.push_back(fake_us - before);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    bool said = false;
    for (const auto &line : chat) said = said || line.text == c.message;
    EXPECT_TRUE(said) << c.name << ": " << last_chat();
    // The first frame ends at its budget, past it by one call of the game's at
    // most; the frames after take the cheap hooks' time alone.
    EXPECT_LE(frame_us[0], 500000 + 20000 + 10 * step_us) << c.name;
    for (size_t f = 1; f < frame_us.size(); f++) EXPECT_LE(frame_us[f], 100000) << c.name << ", frame " << f;
    // The cheap hook runs on in the frames after.
    EXPECT_EQ(eval("DRAW3D"), "4") << c.name;
    EXPECT_EQ(host_->hook_refs[c.stopped], LUA_HOOK_EMPTY) << c.name;
  }
  // A new load takes the slots again.
  ASSERT_EQ(load("again.lua", "set_event_hook('draw2d', function() AGAIN = 1 end)\n"), 0);
  lua_budget_new_frame(&host_->budget);
  lua_hook_draw2d(host_);
  EXPECT_EQ(eval("AGAIN"), "1");
}

// ---- drawing ----

// A game function that asks the frame's drawing for what a drawing function would:
// draw_probe(calls, vertices, pixels). The drawing functions' own counts, over the
// real GL, are tested in the main loop (test_script_draw_main_loop.cpp).
int draw_probe(lua_State *L) {
  lua_budget_draw(L, LuaDrawn{static_cast<long long>(luaL_checknumber(L, 1)),
                              static_cast<long long>(luaL_checknumber(L, 2)),
                              static_cast<long long>(luaL_checknumber(L, 3))});
  return 0;
}

// Each of the frame's drawing figures: a frame's hooks draw up to it exactly; one
// more and the hook that asks is stopped with its message, its slot emptied and
// barred, and the frame's hooks after it do not run; the next frame draws afresh.
TEST_F(LuaBudgetTest, AFramesDrawingHoldsToEachFigure) {
  lua_register_api(host_->state, "draw_probe", draw_probe);
  const struct {
    const char *name;
    LuaDrawn figure;
    const char *message;
  } figures[] = {
      {"calls", {LUA_FRAME_DRAW_CALLS, 0, 0}, "script stopped: its drawing took more than 2000 draw calls in one frame"},
      {"vertices", {0, LUA_FRAME_DRAW_VERTICES, 0},
       "script stopped: its drawing took more than 250000 vertices in one frame"},
      {"pixels", {0, 0, LUA_FRAME_DRAW_PIXELS}, "script stopped: its drawing covered more than 32000000 pixels in one frame"},
  };
  lua_State *L = host_->state;
  for (const auto &f : figures) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(load("drawing.lua",
                   "DRAW3D = 0\n"
                   "set_event_hook('draw2d', function()\n"
                   "  DRAWN = 0 draw_probe(FIRST[1], FIRST[2], FIRST[3])\n"
                   "  DRAWN = 1 draw_probe(THEN[1], THEN[2], THEN[3])\n"
                   "  DRAWN = 2\n"
                   "end)\n"
                   "set_event_hook('draw3d', function() DRAW3D = DRAW3D + 1 end)\n"),
              0);
    const LuaDrawn one = {f.figure.calls > 0 ? 1 : 0, f.figure.vertices > 0 ? 1 : 0, f.figure.pixels > 0 ? 1 : 0};
    auto ask = [&](const char *name, long long calls, long long vertices, long long pixels) {
      const std::string chunk = std::string(name) + " = {" + std::to_string(calls) + ", " + std::to_string(vertices) +
                                ", " + std::to_string(pixels) + "}";
      ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0);
    };
    auto frame = [&] {
      lua_host_new_frame(host_);
      lua_hook_draw2d(host_);
      lua_hook_draw3d(host_);
    };
    // Up to the figure exactly, in two calls.
    ask("FIRST", f.figure.calls - one.calls, f.figure.vertices - one.vertices, f.figure.pixels - one.pixels);
    ask("THEN", one.calls, one.vertices, one.pixels);
    chat.clear();
    frame();
    EXPECT_EQ(eval("DRAWN"), "2");
    EXPECT_EQ(eval("DRAW3D"), "1");
    EXPECT_TRUE(chat.empty()) << last_chat();
    // One past it: the second call stops the hook and draws nothing more.
    ask("FIRST", f.figure.calls, f.figure.vertices, f.figure.pixels);
    testing::internal::CaptureStderr();
    frame();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(eval("DRAWN"), "1");
    EXPECT_EQ(last_chat(), std::string("data/script/drawing.lua:4: ") + f.message);
    EXPECT_NE(err.find(f.message), std::string::npos) << err;
    EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
    EXPECT_EQ(eval("DRAW3D"), "1") << "the frame's hooks after the stop do not run";
    EXPECT_LE(host_->budget.drawn.calls, LUA_FRAME_DRAW_CALLS);
    EXPECT_LE(host_->budget.drawn.vertices, LUA_FRAME_DRAW_VERTICES);
    EXPECT_LE(host_->budget.drawn.pixels, LUA_FRAME_DRAW_PIXELS);
    // The next frame draws afresh; the stopped hook stays out.
    ASSERT_EQ(luaL_dostring(L, "set_event_hook('draw2d', function() DRAWN = 3 end)"), 0);
    frame();
    EXPECT_EQ(eval("DRAW3D"), "2");
    EXPECT_EQ(eval("DRAWN"), "1");
    EXPECT_EQ(host_->budget.drawn.calls + host_->budget.drawn.vertices + host_->budget.drawn.pixels, 0);
  }
}

// Drawing outside the drawing hooks is a frame's drawing all the same: a load that
// draws past a figure fails with the stop. Outside the game's frames each outermost
// entry draws as a frame of its own.
TEST_F(LuaBudgetTest, DrawingAtLoadCountsInItsFrame) {
  lua_register_api(host_->state, "draw_probe", draw_probe);
  const std::string most = std::to_string(LUA_FRAME_DRAW_PIXELS * 3 / 5);
  write_script("half.lua", "draw_probe(0, 0, " + most + ")\nHALF = (HALF or 0) + 1\n");
  // No frames yet: each load on its own.
  EXPECT_EQ(lua_load_script(host_, "half.lua"), 0);
  EXPECT_EQ(lua_load_script(host_, "half.lua"), 0);
  // In a frame, the second load passes the frame's figure.
  lua_host_new_frame(host_);
  EXPECT_EQ(lua_load_script(host_, "half.lua"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lua_load_script(host_, "half.lua"), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(last_chat(), "Error data/script/half.lua:1: script stopped: its drawing covered more than 32000000 pixels "
                         "in one frame");
  EXPECT_EQ(eval("HALF"), "3");
  lua_host_new_frame(host_);
  EXPECT_EQ(lua_load_script(host_, "half.lua"), 0);
}

// ---- a script that lifts its own bar ----

// Hooks that load their own script again, or a script that loads them back, by ls or
// loadscript, and run away: the loads a script asks for lift no bar and keep the row
// of stops, so each hook is stopped once, and stopped three times in a row the script
// is unloaded, with a line in the chat. The player's own load of it afterwards is a
// fresh start.
TEST_F(LuaBudgetTest, AScriptThatLoadsItselfAgainIsUnloadedAfterThreeStopsInARow) {
  auto hooks_loading = [](const char *load) {
    return std::string("local function again() run_cmd('") + load +
           "') while true do end end\n"
           "set_event_hook('camera', again)\n"
           "set_event_hook('draw3d', again)\n"
           "set_event_hook('draw2d', again)\n";
  };
  write_script("itself.lua", hooks_loading("ls itself.lua"));
  write_script("itself_long.lua", hooks_loading("loadscript itself_long.lua"));
  write_script("chain_a.lua", hooks_loading("ls chain_b.lua"));
  write_script("chain_b.lua", hooks_loading("loadscript chain_a.lua"));
  const struct {
    const char *name;
    const char *typed;
    const char *unloaded;
  } cases[] = {
      {"itself", "ls itself.lua", "script itself.lua unloaded: its budget stopped it 3 times in a row"},
      {"itself, by the long name", "loadscript itself_long.lua",
       "script itself_long.lua unloaded: its budget stopped it 3 times in a row"},
      {"a chain", "ls chain_a.lua", "script chain_b.lua unloaded: its budget stopped it 3 times in a row"},
  };
  auto stops = [] {
    int n = 0;
    for (const auto &line : chat) n += line.text.find("script stopped:") != std::string::npos;
    return n;
  };
  auto said = [](const std::string &text) {
    int n = 0;
    for (const auto &line : chat) n += line.text == text && line.type == 4;
    return n;
  };
  auto frame = [this] {
    lua_host_new_frame(host_);
    lua_hook_camera(host_);
    lua_hook_draw3d(host_);
    lua_hook_draw2d(host_);
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    chat.clear();
    testing::internal::CaptureStderr();
    console_run_command(c.typed);
    for (int f = 0; f < 6; f++) frame();
    std::string err = testing::internal::GetCapturedStderr();
    // The frame's share holds two stops of 0.25 s, the next frame the third.
    EXPECT_EQ(stops(), 3);
    EXPECT_EQ(said(c.unloaded), 1);
    EXPECT_NE(err.find(c.unloaded), std::string::npos) << err;
    for (int slot = 0; slot < LUA_HOOK_COUNT; slot++) EXPECT_EQ(host_->hook_refs[slot], LUA_HOOK_EMPTY) << slot;
    // The player's load is a fresh one: its hooks take their slots and run again.
    testing::internal::CaptureStderr();
    console_run_command(c.typed);
    EXPECT_NE(host_->hook_refs[HOOK_CAMERA], LUA_HOOK_EMPTY);
    for (int f = 0; f < 6; f++) frame();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stops(), 6);
    EXPECT_EQ(said(c.unloaded), 2);
  }
}

// A script that runs away at every load and loads itself again from its key hooks:
// the player's load of it, its key_down and its key_up are stopped, each frames
// apart, and no call of it between ends well, so the third stop unloads it at the
// next frame (both key hooks were barred by then). The row is counted by the
// script's calls, not by frames: many frames with no call of it end nothing. The
// same script with a draw2d hook that runs well every frame between stays loaded,
// its key hooks barred.
TEST_F(LuaBudgetTest, AScriptThatLoadsItselfFromItsKeyHooksIsUnloadedAfterThreeStopsOfItsCalls) {
  auto keys_script = [](const std::string &name, const char *more) {
    return "local function again() run_cmd('ls " + name +
           "') end\n"
           "set_event_hook('key_down', again)\n"
           "set_event_hook('key_up', again)\n" +
           more + "while true do end\n";
  };
  write_script("kelm_keys.lua", keys_script("kelm_keys.lua", ""));
  write_script("ziz_keys.lua", keys_script("ziz_keys.lua", "set_event_hook('draw2d', function() end)\n"));
  const struct {
    const char *name;
    const char *script;
    bool unloaded;
  } cases[] = {
      {"no call of it ends well between its stops", "kelm_keys.lua", true},
      {"its draw2d hook ends well between them", "ziz_keys.lua", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    chat.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(lua_load_script(host_, c.script), 1);
    auto frames = [this](int n) {
      for (int f = 0; f < n; f++) {
        lua_host_new_frame(host_);
        lua_hook_draw2d(host_);
      }
    };
    frames(5);
    EXPECT_STREQ(host_->script_name, c.script);
    lua_hook_key(host_, 'k', 1);
    EXPECT_EQ(host_->hook_refs[HOOK_KEY_DOWN], LUA_HOOK_EMPTY);
    frames(5);
    lua_hook_key(host_, 'k', 0);
    EXPECT_EQ(host_->hook_refs[HOOK_KEY_UP], LUA_HOOK_EMPTY);
    EXPECT_STREQ(host_->script_name, c.script);
    frames(5);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string unloaded =
        std::string("script ") + c.script + " unloaded: its budget stopped it 3 times in a row";
    int said = 0;
    for (const auto &line : chat) said += line.text == unloaded;
    EXPECT_EQ(said, c.unloaded ? 1 : 0) << err;
    EXPECT_STREQ(host_->script_name, c.unloaded ? "startup.lua" : c.script);
    EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D] == LUA_HOOK_EMPTY, c.unloaded);
  }
}

// A hook stopped once is barred; the script's other hooks go on frame after frame,
// the row ends, and the script stays loaded. So does a script whose hooks do
// little on a machine that gives its thread a tenth of a processor.
TEST_F(LuaBudgetTest, AScriptStoppedOnceOrHeldOffTheCpuStaysLoaded) {
  ASSERT_EQ(load("once.lua",
                 "set_event_hook('draw2d', function() while true do end end)\n"
                 "set_event_hook('draw3d', function() DRAW3D = (DRAW3D or 0) + 1 end)\n"),
            0);
  testing::internal::CaptureStderr();
  for (int f = 0; f < 10; f++) {
    lua_host_new_frame(host_);
    lua_hook_draw2d(host_);
    lua_hook_draw3d(host_);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(eval("DRAW3D"), "10");
  EXPECT_STREQ(host_->script_name, "once.lua");
  ASSERT_EQ(load("light.lua",
                 "set_event_hook('draw2d', function() for i = 1, 20000 do end DRAW2D = (DRAW2D or 0) + 1 end)\n"),
            0);
  cpu_share_permille = 100;
  chat.clear();
  for (int f = 0; f < 50; f++) {
    lua_host_new_frame(host_);
    lua_hook_draw2d(host_);
  }
  EXPECT_EQ(eval("DRAW2D"), "50");
  EXPECT_TRUE(chat.empty()) << last_chat();
  EXPECT_STREQ(host_->script_name, "light.lua");
}

// The calling thread's CPU time, in seconds.
double thread_cpu_seconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
double wall_seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The system's paused clock across the stop below.
long long paused_before_stop = 0;
long long paused_across_stop = 0;

// The system's clocks. The whole game stopped for 0.4 s during a hook, as a shell's
// Ctrl-Z and fg would (a child stops its parent, waits and continues it): the hook
// lives, and the paused clock holds the stop, found as soon as the game is
// continued. Then a hook that loops is stopped when its own CPU time reaches its
// figure, however long the wall says it took.
constexpr long GAME_STOP_NS = 400000000;
TEST_F(LuaBudgetTest, TheGameStoppedAndContinuedDuringAHookLeavesTheHookAlive) {
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  lua_register(host_->state, "stop_and_continue_the_game", ([](lua_State *L) {
    paused_before_stop = lua_system_paused_us();
    const pid_t game = getpid();
    const pid_t child = fork();
    if (child == 0) {
      // Only calls a child of a threaded process may make.
      kill(game, SIGSTOP);
      timespec stop = {0, GAME_STOP_NS};
      while (nanosleep(&stop, &stop) != 0 && errno == EINTR) {
      }
      kill(game, SIGCONT);
      _exit(0);
    }
    int status = 0;
    if (child > 0) EXPECT_TRUE(reap_child(child, &status));
    paused_across_stop = lua_system_paused_us() - paused_before_stop;
    lua_budget_check(L);
    return 0;
  }));
  ASSERT_EQ(load("stopped.lua",
                 "set_event_hook('draw2d', function()\n"
                 "  stop_and_continue_the_game() for k = 1, 100000 do end DRAWN = 1\n"
                 "end)\n"),
            0)
      << last_chat();
  chat.clear();
  const double wall = wall_seconds();
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_GE(wall_seconds() - wall, GAME_STOP_NS * 1e-9) << "the game was stopped meanwhile";
  EXPECT_GE(paused_across_stop, GAME_STOP_NS / 1000 - 200000) << "the stop, less the watchdog's cadence at most";
  EXPECT_EQ(eval("DRAWN"), "1");
  EXPECT_NE(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
  EXPECT_TRUE(chat.empty()) << last_chat();

  ASSERT_EQ(load("runaway.lua", "set_event_hook('draw2d', function() while true do end end)\n"), 0);
  const double cpu = thread_cpu_seconds();
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  const std::string err = testing::internal::GetCapturedStderr();
  const double used = thread_cpu_seconds() - cpu;
  EXPECT_EQ(err, "Lua script error: data/script/runaway.lua:1: script stopped: it ran longer than 0.25 s\n");
  EXPECT_GE(used, 0.25);
  EXPECT_LT(used, 1.0);
  EXPECT_EQ(host_->hook_refs[HOOK_DRAW2D], LUA_HOOK_EMPTY);
}

// The system's clocks and the watchdog: instructions of a millisecond each (long
// strings compared), ten thousand of them between two looks of the count hook. The
// watchdog's signal has the thread look at its next instruction, so the hook is
// stopped after its figure of CPU time and little more (without it, ten seconds).
// The strings are made by doubling: string.rep's eight million pieces took most of
// the load's figure under the sanitizers, and past it on a busy machine.
TEST_F(LuaBudgetTest, TheWatchdogStopsLongInstructionsAtTheCpuFigure) {
  lua_set_budget_clocks(nullptr, nullptr, nullptr);
  ASSERT_EQ(load("long.lua",
                 "local kelm = 'k' for _ = 1, 23 do kelm = kelm .. kelm end\n"
                 "local ziz = kelm:sub(1, -2) .. 'z'\n"
                 "set_event_hook('draw2d', function() while true do local _ = kelm < ziz end end)\n"),
            0)
      << last_chat();
  const double cpu = thread_cpu_seconds();
  testing::internal::CaptureStderr();
  lua_hook_draw2d(host_);
  const std::string err = testing::internal::GetCapturedStderr();
  const double used = thread_cpu_seconds() - cpu;
  EXPECT_EQ(err, "Lua script error: data/script/long.lua:3: script stopped: it ran longer than 0.25 s\n");
  EXPECT_GE(used, 0.25);
  EXPECT_LT(used, 2.0);
}

// ---- the game's own calls ----

// Whatever stops a script says so the same way: remove_hooks and the server's
// announce, stopped, put the message in the chat (type 4) and on stderr.
TEST_F(LuaBudgetTest, EveryStopIsSaidInTheChatAndOnStderr) {
  ASSERT_EQ(load("slow.lua",
                 "function remove_hooks() while true do end end\n"
                 "function announce_callback() while true do end end\n"),
            0);
  chat.clear();
  testing::internal::CaptureStderr();
  lua_remove_hooks(host_, "kelm");
  std::string err = testing::internal::GetCapturedStderr();
  const std::string stopped = "data/script/slow.lua:1: script stopped: it ran longer than 0.25 s";
  EXPECT_EQ(err, "Lua script error: " + stopped + "\n");
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].text, stopped);
  EXPECT_EQ(chat[0].type, 4);

  chat.clear();
  const char *error = nullptr;
  EXPECT_EQ(lua_call_announce(host_, 3, "kelm wins", &error), 1);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::string(error), "data/script/slow.lua:2: script stopped: it ran longer than 0.25 s");
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].text, error);
}

// The game reads and writes the globals it shares with scripts raw: a script's
// metatable on _G runs for none of them, raising or looping.
TEST_F(LuaBudgetTest, TheGamesGlobalsAreReadAndWrittenRaw) {
  ASSERT_EQ(load("guarded.lua",
                 "ARG1 = nil remove_hooks = nil announce_callback = nil\n"
                 "setmetatable(_G, {__index = function() while true do end end,\n"
                 "                  __newindex = function(_, k) error('no new global ' .. k) end})\n"),
            0);
  fake_us = 0;
  testing::internal::CaptureStderr();
  lua_remove_hooks(host_, "kelm");
  const char *error = nullptr;
  EXPECT_EQ(lua_call_announce(host_, 1, "ziz", &error), 1);
  EXPECT_STREQ(error, "attempt to call a nil value");
  // ARG1 is set raw, and the script then reads it raw.
  write_script("argument.lua", "rawset(_G, 'SEEN', rawget(_G, 'ARG1'))\n");
  EXPECT_EQ(lua_load_script(host_, "argument.lua kelm"), 0) << last_chat();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lua script error: attempt to call a nil value\n");
  lua_State *L = host_->state;
  lua_pushstring(L, "SEEN");
  lua_rawget(L, LUA_GLOBALSINDEX);
  EXPECT_STREQ(lua_tostring(L, -1), "kelm");
  lua_pop(L, 1);
  EXPECT_LT(fake_us, 1000000) << "no metamethod ran";
}

// A Lua error outside every protected call (which the game never makes on purpose)
// is reported and returns to the game instead of ending it; the state goes on.
TEST_F(LuaBudgetTest, APanicReportsAndReturnsToTheGame) {
  testing::internal::CaptureStderr();
  const int failed = lua_host_guard(
      host_,
      [](LuaHost *host, void *) {
        lua_pushstring(host->state, "kelm fell over");
        lua_error(host->state);
      },
      nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lua panic: kelm fell over\n");
  EXPECT_EQ(failed, 1);
  EXPECT_STREQ(lua_error_text(host_->state), "kelm fell over");
  lua_pop(host_->state, 1);
  EXPECT_EQ(load("fine.lua", "FINE = 5\n"), 0) << last_chat();
  EXPECT_EQ(eval("FINE"), "5");
}

// ---- long calls inside C ----

// Each library function that could work long inside C, against a small memory
// bound: its refusal, and its ordinary results and errors as the library gives them.
TEST_F(LuaBudgetTest, LongLibraryCallsAreBoundedBeforeTheyStart) {
  step_us = 0;
  host_->budget.limit = size_t{64} << 20;
  const struct {
    const char *expression;
    const char *value;  // the result, or the start of the error ("error: ...")
  } cases[] = {
      // string.rep: an empty string or a count below one at once; a result past the
      // room refused.
      {"#string.rep('', 2 ^ 31 - 1)", "0"},
      {"#string.rep('kelm', 0) + #string.rep('kelm', -5) + #string.rep('kelm', 0 / 0)", "0"},
      {"string.rep('ab', 2.9)", "abab"},
      {"#string.rep('k', 16 * 2 ^ 20 - 64)", "16777152"},
      {"string.rep('kelm', 2 ^ 30)", "error: data/script/case.lua:1: string.rep: not enough memory for a result of "
                                     "4294967296 bytes"},
      {"string.rep('k', 16 * 2 ^ 20 - 63)", "error: data/script/case.lua:1: string.rep: not enough memory"},
      {"string.rep()", "error: data/script/case.lua:1: bad argument #1 to 'rep' (string expected, got no value)"},
      // string.format: the result's length from its format and arguments.
      {"string.format('%5.1f|%q|%s|%d%%', 2.25, 'a\\n\"b\\0', 'ziz', 7)", "  2.2|\"a\\\n\\\"b\\000\"|ziz|7%"},
      {"(function() local s = string.rep('k', 4 * 2 ^ 20)\n"
       " return string.format(string.rep('%s', 5), s, s, s, s, s) end)()",
       "error: data/script/case.lua:2: string.format: not enough memory"},
      {"string.format('%q', string.rep('\\0', 5 * 2 ^ 20))", "error: data/script/case.lua:1: string.format: not "
                                                            "enough memory"},
      {"string.format('%d', 'x')", "error: data/script/case.lua:1: bad argument #2 to 'format' (number expected, got "
                                   "string)"},
      // table.concat: the result summed first.
      {"table.concat({'kelm', 4, 'ziz'}, ', ')", "kelm, 4, ziz"},
      {"table.concat({'a', 'b', 'c'}, '', 2, 3)", "bc"},
      {"#table.concat({string.rep('k', 2 ^ 20)}, string.rep('z', 2 ^ 20), 1, 1)", "1048576"},
      {"table.concat({'k'}, ',', 1, 2)", "error: data/script/case.lua:1: invalid value"},
      {"(function() local t = {} for i = 1, 20 do t[i] = string.rep('k', 2 ^ 20) end\n"
       " return table.concat(t) end)()",
       "error: data/script/case.lua:2: table.concat: not enough memory"},
      {"table.concat({{}})", "error: data/script/case.lua:1: invalid value"},
      // table.insert: a move longer than any table refused.
      {"(function() local t = {'a', 'b'} table.insert(t, 1, 'z') return table.concat(t) end)()", "zab"},
      {"(function() local t = {'a'} table.insert(t, 0, 'z') return t[0] .. t[2] end)()", "za"},
      {"table.insert({}, -2 ^ 31 + 2, 'ziz')", "error: data/script/case.lua:1: bad argument #2 to 'insert' (position "
                                             "out of bounds)"},
      {"table.insert({}, 2 ^ 40, 'ziz')", "error: data/script/case.lua:1: bad argument #2 to 'insert' (position out "
                                          "of bounds)"},
      // table.sort: past 64 entries each comparison is counted; the order is the same.
      {"(function() local t = {} for i = 1, 500 do t[i] = (i * 37) % 501 end table.sort(t)\n"
       " for i = 2, 500 do if t[i - 1] > t[i] then return 'unsorted' end end return t[1] .. ' ' .. t[500] end)()",
       "1 500"},
      {"(function() local t = {} for i = 1, 500 do t[i] = i end table.sort(t, function(a, b) return a > b end)\n"
       " return t[1] .. ' ' .. t[500] end)()",
       "500 1"},
      {"(function() local t = {} for i = 1, 100 do t[i] = i end t[50] = 'k' table.sort(t) end)()",
       "error: attempt to compare"},
      // Past 4096 numbers, long strings, or a C function: each comparison counted.
      {"(function() local t = {} for i = 1, 5000 do t[i] = (i * 37) % 5003 end table.sort(t)\n"
       " for i = 2, 5000 do if t[i - 1] > t[i] then return 'unsorted' end end return t[1] .. ' ' .. t[5000] end)()",
       "1 5002"},
      {"(function() local t = {} for i = 1, 100 do t[i] = string.rep('k', 300) .. (100 - i) % 10 .. i end\n"
       " table.sort(t) return t[1]:sub(-3) .. ' ' .. t[100]:sub(-3) end)()",
       "010 991"},
      {"(function() local t = {} for i = 1, 100 do t[i] = i end t[50] = {} table.sort(t) end)()",
       "error: attempt to compare"},
      {"(function() local t = {} for i = 1, 100 do t[i] = i end table.sort(t, rawequal) return #t end)()", "100"},
      {"(function() local n = 0 table.foreachi({4, 5, 6}, function(i, v) n = n + v end) return n end)()", "15"},
      // print and write: at most LUA_BLOCK_LIMIT bytes a call.
      {"(function() local s = string.rep('k', 2 ^ 20) return print(unpack((function() local t = {}\n"
       " for i = 1, 17 do t[i] = s end return t end)())) end)()",
       "error: data/script/case.lua:1: print: more than 16 MB in one call"},
      // Results on the C stack: at most the 8000 values it takes.
      {"string.byte(string.rep('k', 100000), 1, -1)", "error: data/script/case.lua:1: stack overflow (string slice too long)"},
      {"unpack({}, 1, 2 ^ 31 - 1)", "error: data/script/case.lua:1: too many results to unpack"},
      {"select('#', unpack({}, 1, 7000))", "7000"},
      // A number read from a file scans no more than a string could hold.
      {"(function() local f = io.open('data/script/number.txt', 'w+') f:write(' 42 7') f:seek('set') return f:read('*n') + f:read('*n') end)()",
       "49"},
      {"(function() local f = io.open('data/script/number.txt', 'w+') local s = string.rep(' ', 2 ^ 20)\n"
       " for i = 1, 17 do f:write(s) end f:seek('set') return f:read('*n') end)()",
       "error: data/script/case.lua:2: read: a number from a file with more than 16 MB left"},
      {"(function() local f = io.open('data/script/number.txt', 'w+') local s = string.rep(' ', 2 ^ 20)\n"
       " for i = 1, 17 do f:write(s) end f:seek('set', 16 * 2 ^ 20) return #f:read('*l') == 2 ^ 20 end)()",
       "true"},
      // The collector, the locale, tonumber.
      {"os.setlocale('C')", "nil"},
      {"os.setlocale()", "C"},
      {"tonumber(string.rep('9', 400)) == math.huge", "true"},
      {"tonumber('0x10')", "16"},
      // Finalisers out of reach.
      {"newproxy", "nil"},
      {"getmetatable(io.stdout)", "false"},
      {"io.stdout.__index", "nil"},
      {"io.stdout.__gc", "nil"},
      {"type(io.stdout.write) .. ' ' .. io.type(io.stdout)", "function file"},
  };
  for (const auto &c : cases) {
    write_script("case.lua", std::string("RESULT = tostring(") + c.expression + ")\n");
    chat.clear();
    const int status = lua_load_script(host_, "case.lua");
    const std::string value = status == 0 ? eval("RESULT") : "error: " + last_chat().substr(6);
    // An error is told by its start; a result whole (shown short: some are long).
    const bool expected = status == 0 ? value == c.value : value.rfind(c.value, 0) == 0;
    EXPECT_TRUE(expected) << c.expression << " gave " << value.substr(0, 200);
  }
}

// Every library function that reads an integer, called with every pair of numbers
// at an int's ends, past them and beyond any integer: each call returns or raises,
// and the state goes on (unpack's wrapped count pushed past the stack and crashed the
// game). hostile/library_overflows.lua checks what each refuses and answers.
TEST_F(LuaBudgetTest, EveryIntegerArgumentAtAnIntsEndsReturnsOrRaises) {
  step_us = 0;
  write_script("sweep.lua",
               "local edges = {0, 1, -1, 7, -7, 2 ^ 31 - 1, -2 ^ 31, 2 ^ 31, -2 ^ 31 - 1, 2 ^ 32, 2 ^ 32 + 1,\n"
               "  -2 ^ 32, 2 ^ 53, -2 ^ 53, 1 / 0, -1 / 0, 0 / 0}\n"
               "local function kelm() return {'k', 'e', 'l', 'm'} end\n"
               "local calls = {\n"
               "  function(a, b) return unpack(kelm(), a, b) end,\n"
               "  function(a) return unpack(kelm(), a) end,\n"
               "  function(a, b) return table.concat(kelm(), ',', a, b) end,\n"
               "  function(a) return table.insert(kelm(), a, 'z') end,\n"
               "  function(a) return table.remove(kelm(), a) end,\n"
               "  function(a) return select(a, 1, 2, 3) end,\n"
               "  function(a, b) return string.sub('kelm', a, b) end,\n"
               "  function(a, b) return string.byte('kelm', a, b) end,\n"
               "  function(a) return string.find('kelm', 'l', a) end,\n"
               "  function(a) return string.find('kelm', 'l.', a) end,\n"
               "  function(a) return string.gsub('kelm', 'l', 'z', a) end,\n"
               "  function(a) return string.rep('ab', a) end,\n"
               "  function(a, b) return string.char(a, b) end,\n"
               "  function(a, b) return string.format('%d %5.1f %c %x', a, b, a, b) end,\n"
               "  function(a, b) return math.random(a, b) end,\n"
               "  function(a) return math.random(a) end,\n"
               "  function(a) return math.ldexp(1, a) end,\n"
               "  function(a) return tonumber('11', a) end,\n"
               "  function(a) return error('ziz', a) end,\n"
               "  function(a) return getfenv(a) end,\n"
               "  function(a) return collectgarbage('step', a) end,\n"
               "  function(a) return os.date('*t', a) end,\n"
               "}\n"
               "SWEPT = 0\n"
               "for _, call in ipairs(calls) do\n"
               "  for _, a in ipairs(edges) do\n"
               "    for _, b in ipairs(edges) do\n"
               "      pcall(call, a, b)\n"
               "      SWEPT = SWEPT + 1\n"
               "    end\n"
               "  end\n"
               "end\n"
               "SWEPT = SWEPT .. ' ' .. #calls * #edges * #edges\n");
  chat.clear();
  ASSERT_EQ(lua_load_script(host_, "sweep.lua"), 0) << last_chat();
  const std::string swept = eval("SWEPT");
  const size_t blank = swept.find(' ');
  ASSERT_NE(blank, std::string::npos) << swept;
  EXPECT_EQ(swept.substr(0, blank), swept.substr(blank + 1));
  EXPECT_EQ(eval("select('#', unpack({1, 2, 3}))"), "3");
}

// A script that stops the collector or retunes it holds it so only until its entry
// ends: the next entries collect as ever.
TEST_F(LuaBudgetTest, TheCollectorComesBackAfterTheEntry) {
  ASSERT_EQ(load("stop_gc.lua", "collectgarbage('stop')\ncollectgarbage('setpause', 100000)\n"), 0);
  lua_State *L = host_->state;
  const int before = lua_gc(L, LUA_GCCOUNT, 0);
  // 40 MB of garbage: a stopped collector would keep all of it.
  ASSERT_EQ(load("garbage.lua", "local mb = string.rep('k', 2 ^ 20)\nfor i = 1, 40 do local s = mb .. i end\n"), 0);
  EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0) - before, 20 * 1024);
}

// ---- the hostile scripts ----

class HostileScriptTest : public LuaBudgetTest, public testing::WithParamInterface<const HostileScript *> {
 protected:
  void SetUp() override {
    LuaBudgetTest::SetUp();
    // As a player has it: the shipped startup.lua before every load.
    std::filesystem::copy_file(std::string(KELMORAD_SOURCE_DIR) + "/data/script/startup.lua",
                               "data/script/startup.lua", std::filesystem::copy_options::overwrite_existing);
    mkdir("data/script/hostile", 0755);
    std::filesystem::copy_file(hostile_script_file(*GetParam()),
                               std::string("data/script/hostile/") + GetParam()->name + ".lua");
    // echo's line reaches the recorded chat through the chat store.
  }
  void TearDown() override {
    kept_.restore();
    LuaBudgetTest::TearDown();
  }
  // A global read raw: the scripts may have a metatable on _G.
  std::string raw_global(const char *name) {
    lua_State *L = host_->state;
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const char *value = lua_tostring(L, -1);
    const std::string text = value ? value : "nil";
    lua_pop(L, 1);
    return text;
  }

 private:
  HookTables kept_;
};

TEST_P(HostileScriptTest, IsStoppedOrRefusedAndTheGameGoesOn) {
  const HostileScript &row = *GetParam();
  step_us = row.step_us;
  fake_us = 0;
  chat.clear();
  testing::internal::CaptureStderr();
  console_run_command((std::string("ls hostile/") + row.name + ".lua").c_str());
  for (const char *line : row.then) {
    if (line) console_run_command(line);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LE(fake_us, static_cast<long long>(row.seconds * 1e6));
  bool said = false;
  for (const auto &line : chat) {
    if (row.message && line.type == 4 && line.text.find(row.message) != std::string::npos) said = true;
    if (!row.message) EXPECT_EQ(line.text.find("Error"), std::string::npos) << line.text;
  }
  if (row.message) EXPECT_TRUE(said) << row.message;
  if (row.stopped) EXPECT_NE(err.find(row.message), std::string::npos) << err;
  EXPECT_EQ(err.find("Lua panic"), std::string::npos) << err;
  if (row.check) EXPECT_EQ(eval(row.check), "true");

  // The game goes on: another script loads and runs, and a typed line is answered.
  step_us = 10000;
  chat.clear();
  testing::internal::CaptureStderr();
  write_script("after.lua", "rawset(_G, 'AFTER', 'kelm')\n");
  console_run_command("ls after.lua");
  console_run_command("echo ziz");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(raw_global("AFTER"), "kelm");
  ASSERT_FALSE(chat.empty());
  EXPECT_EQ(chat.back().text, "ziz");
}

std::vector<const HostileScript *> hostile_rows() {
  std::vector<const HostileScript *> rows;
  for (const HostileScript &row : hostile_scripts) rows.push_back(&row);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileScriptTest, testing::ValuesIn(hostile_rows()),
                         [](const testing::TestParamInfo<const HostileScript *> &info) {
                           return std::string(info.param->name);
                         });

}  // namespace

}  // namespace test_lua_budget
