// The first entry into Lua starts the budget's watchdog thread. A thread held up
// right after making it (a loaded machine, a debugger) for more than two of the
// watchdog's wakes must find it signalling the thread that runs Lua, never an id it
// does not have: the signal makes that thread's count hook come at its next
// instruction, which is what the hold waits for. A program of its own: the watchdog
// starts once a process, and here no entry came before. Built in the
// ThreadSanitizer tree too.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include "script/lua/lua_budget.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

lua_State *held_state = nullptr;

// Holds the thread that made the watchdog until the watchdog has signalled it,
// however long the machine takes to get there: sigsuspend returns once a signal's
// handler has run on this thread. A signal that lands between the look and the
// suspend is not lost for good: while the entry runs the watchdog signals again at
// each of its wakes, and the look after the next one finds the hook set.
void hold_until_signalled() {
  sigset_t current;
  pthread_sigmask(SIG_SETMASK, nullptr, &current);
  while (lua_gethookcount(held_state) != 1) sigsuspend(&current);
}

}  // namespace

TEST(LuaWatchdogStart, AThreadHeldAfterMakingTheWatchdogIsSignalledAsTheLuaThread) {
  LuaBudget budget;
  lua_State *L = lua_budget_new_state(&budget);
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(lua_gethookcount(L), LUA_BUDGET_INSTRUCTIONS);
  held_state = L;
  lua_set_watchdog_start_hold(hold_until_signalled);
  const LuaBudgetMark mark = lua_budget_begin(L, LUA_ENTRY_HOOK);
  lua_set_watchdog_start_hold(nullptr);
  // Reached only once the signal came to this thread, and to the state it runs.
  EXPECT_EQ(lua_gethookcount(L), 1);
  EXPECT_EQ(lua_budget_end(L, mark), LUA_STOP_NONE);
  EXPECT_EQ(lua_gethookcount(L), LUA_BUDGET_INSTRUCTIONS);
  lua_close(L);
}
