// The budgets of every entry into Lua (lua_budget.h): the counting allocator, the
// count hook that looks at the clock, and the entries' deadlines.
#include "script/lua/lua_budget.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <lauxlib.h>
}

namespace {

long long steady_now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long long (*clock_now_us)() = steady_now_us;
int (*quit_requested)() = nullptr;
// Entries running in every state together.
int entries_running = 0;

long long now_us() { return clock_now_us(); }

// Lua's allocator with a count: a growth that would take the state past its limit
// is refused while a script runs (Lua then raises "not enough memory"); shrinking
// and freeing always succeed, as Lua requires.
void *budget_alloc(void *ud, void *ptr, size_t osize, size_t nsize) {
  LuaBudget *budget = static_cast<LuaBudget *>(ud);
  if (nsize == 0) {
    free(ptr);
    budget->used -= osize;
    return nullptr;
  }
  if (nsize > osize && budget->depth > 0 && budget->grace == 0 &&
      (nsize - osize > budget->limit || budget->used + (nsize - osize) > budget->limit)) {
    return nullptr;
  }
  void *block = realloc(ptr, nsize);
  if (!block) return nullptr;
  budget->used = budget->used - osize + nsize;
  return block;
}

// The budget of a state lua_budget_new_state made; null for any other (a test's
// own state with the game's functions in it runs without budgets).
LuaBudget *budget_of(lua_State *L) {
  void *ud = nullptr;
  return lua_getallocf(L, &ud) == budget_alloc ? static_cast<LuaBudget *>(ud) : nullptr;
}

void count_hook(lua_State *L, lua_Debug *);

void set_count(lua_State *L, int count) { lua_sethook(L, count_hook, LUA_MASKCOUNT, count); }

// The quit request, then the running entry's clock: sets the stop when one is due.
void look_for_stop(LuaBudget *budget) {
  if (quit_requested && quit_requested()) {
    budget->stopping = LUA_STOP_QUIT;
    snprintf(budget->message, sizeof budget->message, "script stopped: the game is closing");
  } else if (now_us() >= budget->deadline_us) {
    budget->stopping = LUA_STOP_TIME;
    snprintf(budget->message, sizeof budget->message, "script stopped: it ran longer than %g s",
             budget->seconds);
  }
}

// Raises the stop with the position of the function at that level; from then on
// the count hook comes at every instruction and raises it again.
void raise_stop(lua_State *L, const LuaBudget *budget, int level) {
  set_count(L, 1);
  luaL_where(L, level);
  lua_pushstring(L, budget->message);
  lua_concat(L, 2);
  lua_error(L);
}

// Every LUA_BUDGET_INSTRUCTIONS instructions: the clock and the quit request. Once
// an entry is stopped, the hook comes at every instruction and raises each time.
void count_hook(lua_State *L, lua_Debug *) {
  LuaBudget *budget = budget_of(L);
  if (!budget) return;
  if (budget->depth == 0 || budget->stopping == LUA_STOP_NONE) {
    if (budget->depth > 0) look_for_stop(budget);
    if (budget->stopping == LUA_STOP_NONE) {
      // A coroutine made while a stop unwound keeps the every-instruction count.
      if (lua_gethookcount(L) != LUA_BUDGET_INSTRUCTIONS) set_count(L, LUA_BUDGET_INSTRUCTIONS);
      return;
    }
  }
  // The position is the running function's: a hook runs inside it, not below it.
  raise_stop(L, budget, 0);
}

double seconds_of(LuaEntry entry) { return entry == LUA_ENTRY_LOAD ? LUA_LOAD_SECONDS : LUA_HOOK_SECONDS; }

// A game API function called from a script: the upvalue is the function itself.
int api_call(lua_State *L) {
  const lua_CFunction function =
      reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
  LuaBudget *budget = budget_of(L);
  if (!budget) return function(L);
  const long long start = now_us();
  const int results = function(L);
  // The game's own work is not the script's time. (An API function that raises
  // leaves without this: its script is ending or in its own pcall.)
  budget->deadline_us += now_us() - start;
  return results;
}

}  // namespace

lua_State *lua_budget_new_state(LuaBudget *budget) {
  lua_State *L = lua_newstate(budget_alloc, budget);
  if (L) set_count(L, LUA_BUDGET_INSTRUCTIONS);
  return L;
}

LuaBudgetMark lua_budget_begin(lua_State *L, LuaEntry entry) {
  LuaBudget *budget = budget_of(L);
  if (!budget) return {0, 0};
  const LuaBudgetMark mark = {budget->deadline_us, budget->seconds};
  budget->depth++;
  entries_running++;
  budget->seconds = seconds_of(entry);
  budget->deadline_us = now_us() + static_cast<long long>(budget->seconds * 1e6);
  return mark;
}

LuaStop lua_budget_end(lua_State *L, LuaBudgetMark mark) {
  LuaBudget *budget = budget_of(L);
  if (!budget) return LUA_STOP_NONE;
  const LuaStop stop = budget->stopping;
  budget->depth--;
  entries_running--;
  budget->deadline_us = mark.outer_deadline_us;
  budget->seconds = mark.outer_seconds;
  // A stop ends every entry around this one too: a script that keeps starting
  // scripts that run away is itself running away. The outermost clears it.
  if (budget->depth == 0) {
    budget->stopping = LUA_STOP_NONE;
    set_count(L, LUA_BUDGET_INSTRUCTIONS);
  }
  return stop;
}

int lua_budget_pcall(lua_State *L, int nargs, int nresults, LuaEntry entry, LuaStop *stop) {
  const LuaBudgetMark mark = lua_budget_begin(L, entry);
  const int status = lua_pcall(L, nargs, nresults, 0);
  const LuaStop ended = lua_budget_end(L, mark);
  if (stop) *stop = status != 0 ? ended : LUA_STOP_NONE;
  return status;
}

bool lua_budget_stopping(lua_State *L) {
  const LuaBudget *budget = budget_of(L);
  return budget && budget->stopping != LUA_STOP_NONE;
}

void lua_budget_check(lua_State *L) {
  LuaBudget *budget = budget_of(L);
  if (!budget || budget->depth == 0) return;
  if (budget->stopping == LUA_STOP_NONE) look_for_stop(budget);
  // The position is the script's that called the C function.
  if (budget->stopping != LUA_STOP_NONE) raise_stop(L, budget, 1);
}

bool lua_script_running() { return entries_running > 0; }

void lua_register_api(lua_State *L, const char *name, lua_CFunction function) {
  lua_pushlightuserdata(L, reinterpret_cast<void *>(function));
  lua_pushcclosure(L, api_call, 1);
  lua_setglobal(L, name);
}

LuaGrace::LuaGrace(lua_State *L) : budget_(L ? budget_of(L) : nullptr) {
  if (budget_) budget_->grace++;
}
LuaGrace::~LuaGrace() {
  if (budget_) budget_->grace--;
}

void lua_set_budget_clock(long long (*now)()) { clock_now_us = now ? now : steady_now_us; }
void lua_set_quit_check(int (*check)()) { quit_requested = check; }
