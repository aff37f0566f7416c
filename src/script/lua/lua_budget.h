// The budgets every entry into Lua runs under. Scripts are outside content: one
// that loops or eats memory is stopped with a message and the game goes on.
//
// Time: an instruction-count hook looks at the clock every LUA_BUDGET_INSTRUCTIONS
// instructions; an entry that has run past its figure raises "script stopped: it
// ran longer than N s". The time the game's own API functions take (building a
// world, loading a player, a nested script load) is not the script's and is
// credited back, so a script is held to what its own Lua code does. The hook also
// stops a script at once when the game is asked to close (SIGTERM, the window's
// close button), so that the game can save and end.
// Memory: the state's allocator refuses to hold more than LUA_MEMORY_LIMIT bytes
// while a script runs; the script then fails with Lua's "not enough memory".
//
// Once stopped, a script is not given a way out: from then on every instruction
// raises the error again, so a pcall in the script cannot catch it and go on.
#pragma once

#include <cstddef>

extern "C" {
#include <lua.h>
}

// The figures, in one place. A script load may set up a whole tutorial: 2 s. A
// hook runs inside one frame, key press or chat line, where a quarter of a second
// is already a stall the player sees. 256 MB is far more than any script's data
// and far less than the machine.
constexpr double LUA_LOAD_SECONDS = 2.0;
constexpr double LUA_HOOK_SECONDS = 0.25;
constexpr size_t LUA_MEMORY_LIMIT = size_t{256} << 20;
constexpr int LUA_BUDGET_INSTRUCTIONS = 10000;

enum LuaEntry : int {
  LUA_ENTRY_LOAD,  // a script load: LUA_LOAD_SECONDS
  LUA_ENTRY_HOOK,  // one hook call, remove_hooks, an announce: LUA_HOOK_SECONDS
};

enum LuaStop : int {
  LUA_STOP_NONE,
  LUA_STOP_TIME,  // ran past its budget
  LUA_STOP_QUIT,  // the game is closing
};

// One state's budget: the allocator's count and the running entries.
struct LuaBudget {
  size_t used = 0;                   // bytes the state holds
  size_t limit = LUA_MEMORY_LIMIT;   // enforced while an entry runs, outside a grace
  int depth = 0;                     // entries running, nested through the API
  int grace = 0;                     // the game's own pushes between entries (LuaGrace)
  long long deadline_us = 0;         // of the innermost running entry
  double seconds = 0;                // its figure, for the message
  LuaStop stopping = LUA_STOP_NONE;  // set once an entry is stopped, until the outermost ends
  char message[96] = {};             // the stop's text
};

// What an entry's begin kept of the entry around it.
struct LuaBudgetMark {
  long long outer_deadline_us;
  double outer_seconds;
};

// A new state whose allocator counts into budget (which must outlive it), with the
// budget's count hook installed. Null when even that cannot be allocated.
lua_State *lua_budget_new_state(LuaBudget *budget);

// lua_pcall of the function and nargs arguments on the stack, as one entry of that
// kind (a state lua_budget_new_state did not make runs it without budgets). The stop that ended it (LUA_STOP_NONE for a normal return or an ordinary
// error) goes to *stop when not null. The stack is as lua_pcall leaves it.
int lua_budget_pcall(lua_State *L, int nargs, int nresults, LuaEntry entry, LuaStop *stop = nullptr);

// The same as a pair around work of the caller's own (a script load: compiling the
// file counts as its memory). lua_budget_end returns the stop, as above.
LuaBudgetMark lua_budget_begin(lua_State *L, LuaEntry entry);
LuaStop lua_budget_end(lua_State *L, LuaBudgetMark mark);

// While one lives, the game's own pushes onto the stack (a hook's text argument, a
// script's ARG1) are not held to the memory limit: they happen outside any
// protected call, where a refused allocation would end the program. They are a
// few bytes each.
class LuaGrace {
 public:
  explicit LuaGrace(lua_State *L);
  ~LuaGrace();
  LuaGrace(const LuaGrace &) = delete;
  LuaGrace &operator=(const LuaGrace &) = delete;

 private:
  LuaBudget *budget_;
};

// True once the running entry is stopped, until the outermost entry ends. An error
// handler (xpcall's) then must not run the script's code: the stop is raised from
// the count hook, where the interpreter runs handlers without hooks.
bool lua_budget_stopping(lua_State *L);

// For library code that can run long inside one C call (the pattern matcher),
// every few thousand of its steps: looks at the clock and the quit request as the
// count hook does, and once the running entry is to stop raises its "script
// stopped: ..." at the calling script's line. Returns when the entry may go on (and
// always for a state without budgets or outside any entry).
void lua_budget_check(lua_State *L);

// True while any entry into Lua runs: what the game does then, a script asked for
// (the console then acts with the script's file rights).
bool lua_script_running();

// Registers a game API function as a global: its time is credited back to the
// script that calls it. Every API function is registered this way.
void lua_register_api(lua_State *L, const char *name, lua_CFunction function);

// The clock the budget reads, in microseconds (null: the monotonic clock). Tests
// step their own.
void lua_set_budget_clock(long long (*now_us)());
// What the hook asks to learn that the game is closing (null: never). It is asked
// at every look at the clock, so it must be cheap.
void lua_set_quit_check(int (*quit_requested)());
