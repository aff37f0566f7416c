// The Lua host: one Lua 5.1 state for the whole run, the scripts it loads from
// data/script/ and the 53 event hook slots scripts fill with set_event_hook.
//
// Scripts come from downloads, other players and the game server, so the state is
// a sandbox: base, math, string, table, io, package and os are open, but nothing
// that starts a program, leaves the game or reads the environment is left
// (os.execute, os.exit, os.getenv, os.tmpname, io.popen, package.loadlib are gone),
// files are used as the file policy lets a script (sim/file_policy.h: read the
// game folder but the account, write only under data/script), dofile/loadfile/
// require read only under data/script, and no native module loads. Every entry into the state runs under
// the time and memory budgets of lua_budget.h. Main thread only.
#pragma once

#include <cstdint>

#include "script/lua/lua_budget.h"

constexpr int LUA_HOOK_COUNT = 53;
// A script the budget stopped this many times in a row, counted by the script's own
// calls (its loads, hooks and global functions the game calls, each with what it
// calls in turn; no call between that ended without a stop), is unloaded. A hook
// stopped once is emptied and barred until the player loads a script, and a
// frame's hooks hold to its half second together: a second stop right after the
// first means the script has other runaway hooks or has put one back (a hook
// loading its script again: a load a script asks for lifts no bar), and by the
// third it plainly fights its bar. The calls count, not the frames: a script's key
// hooks run only when a key comes, frames apart, and a script that loads itself
// from them is as runaway as one that does so every frame. Three stops cost the
// player a second and a half at most.
constexpr int LUA_STOPS_IN_A_ROW_UNLOAD = 3;
// An empty hook slot (the value of the library's LUA_NOREF).
constexpr int LUA_HOOK_EMPTY = -2;

// The slots in the order of hook_name_table; the names after BOUT_MOUSE_DOWN are
// accepted and stored but nothing fires them (see script.h).
enum LuaHookSlot {
  HOOK_NEW_GAME = 0,
  HOOK_NEW_MP_GAME = 1,
  HOOK_ENTER_FRAME = 2,
  HOOK_END_GAME = 3,
  HOOK_LEAVE_GAME = 4,
  HOOK_ENTER_FREEZE = 5,
  HOOK_EXIT_FREEZE = 6,
  HOOK_KEY_UP = 7,
  HOOK_KEY_DOWN = 8,
  HOOK_MOUSE_BUTTON_UP = 9,
  HOOK_MOUSE_BUTTON_DOWN = 10,
  HOOK_MOUSE_MOVE = 11,
  HOOK_PLAYER_SELECT = 12,
  HOOK_JOINT_SELECT = 13,
  HOOK_BODY_SELECT = 14,
  HOOK_SPEC_SELECT_PLAYER = 15,
  HOOK_DRAW2D = 16,
  HOOK_DRAW3D = 17,
  HOOK_PLAY = 18,
  HOOK_CAMERA = 19,
  HOOK_CONSOLE = 20,
  HOOK_COMMAND = 21,
  HOOK_MATCH_BEGIN = 22,
  HOOK_UNLOAD = 23,
  HOOK_BOUT_MOUSE_DOWN = 24,
  HOOK_BOUT_MOUSE_UP = 25,
  HOOK_BOUT_MOUSE_OVER = 26,
  HOOK_BOUT_MOUSE_OUTSIDE = 27,
  HOOK_SPEC_MOUSE_DOWN = 28,
  HOOK_SPEC_MOUSE_UP = 29,
  HOOK_SPEC_MOUSE_OVER = 30,
  HOOK_SPEC_MOUSE_OUTSIDE = 31,
};

// The names scripts pass to set_event_hook, one per slot, compared exactly.
extern const char *const hook_name_table[LUA_HOOK_COUNT];

// Built by its constructor: the state, the sandboxed libraries, the game
// functions, the constant globals (KELMORAD_VERSION, JOINTS, JOINT_STATE,
// BODYPARTS, FONTS, MSGTYPE), empty hook slots, then startup.lua.
class LuaHost {
 public:
  LuaHost();
  // Closes the state when lua_host_close has not.
  ~LuaHost();
  LuaHost(const LuaHost &) = delete;
  LuaHost &operator=(const LuaHost &) = delete;

  lua_State *state = nullptr;  // null once closed
  int load_error = 0;          // 0 after a good load, 1 after a failed one (get_errno)
  // The script whose code the hooks run: the name of the last one loaded (as the
  // console names it, under data/script/), set before its code runs; empty before.
  // As long as the longest path a load takes, less its folder.
  char script_name[272] = "";
  // Counts the loads: which one set script_name, so that what a script changed in
  // the world is told from what an earlier one did (lua_guest_shapes.h).
  unsigned script_serial = 0;
  LuaBudget budget;            // the state's memory count and running entries
  int call_ref = -2;           // registry reference of lua_host_call's function (-2: none yet)
  // A registry reference per slot to the script's function, or LUA_HOOK_EMPTY.
  int hook_refs[LUA_HOOK_COUNT];
  // Slots whose hook the budget stopped: set_event_hook leaves them empty until the
  // next script load (lua_clear_hooks), so that a script cannot put a runaway hook
  // back and stall every frame.
  bool hook_barred[LUA_HOOK_COUNT] = {};
  // The budget's stops of the script's calls (its time, its frame's share, its
  // drawing; not the game closing) that came in a row, one call after another
  // (lua_count_script_call). A load the player or the game asks for starts the
  // count anew.
  int stops_in_a_row = 0;
};

// Builds the state of a host whose state is null (the constructor's work).
void lua_host_init(LuaHost *host);
// Closes the state; the slots read as empty afterwards.
void lua_host_close(LuaHost *host);

// Loads and runs "name [argument]": fires the previous script's unload hook, and
// unless the name is "startup.lua" empties every slot and runs startup.lua first;
// ARG1 holds the argument word. A load the game or the player asks for (no script
// running) is a fresh start: the slots the budget barred take hooks again and the
// row of stops starts anew. One a script asks for (its run_cmd's ls or
// loadscript, from a hook or a load, of itself or of a script that loads it back)
// keeps both: a script cannot lift its own bar. The name is a path under data/script/ (a leading
// "/" is dropped) that the file policy lets a script read. 0 when the script loaded
// and ran; 1 otherwise, with "Error <message>" in the chat (kept from the console
// hook), and on stderr too when the budget stopped it. Without a host or state
// nothing loads: 1.
int lua_load_script(LuaHost *host, const char *request);

// Unloads the script the hooks run: every slot emptied (its hooks never fire
// again), then startup.lua loaded as before any other script, so that the game's
// own hooks stand as after a load. The script's unload hook does not run: this is
// for a script that has done harm (a physics failure after its setters, a run of
// stops, what it changed drawn past the figures), whose code is not run again; what
// scripts changed of what the game draws is put back first
// (options/guest_writes.h). Without a host or state nothing happens.
void lua_unload_script(LuaHost *host);

// Whether the script of a request (its first word, named as lua_load_script takes
// it) is a file that could load: 0 when it is; 1 when the name is refused or no
// regular file stands there, after the chat line a load of it would print
// ("Error cannot open data/script/<name>: No such file or directory"). Loads and
// fires nothing, so a caller can keep the game as it is.
int lua_check_script(LuaHost *host, const char *request);

// Calls the script's own remove_hooks(name); errors (an undefined remove_hooks
// included) print "Lua script error: %s\n" on stderr, and a stop says so in the
// chat too.
void lua_remove_hooks(LuaHost *host, const char *name);

// Releases every slot's reference and marks it empty; a slot barred after a stop
// takes hooks again when lift_bars.
void lua_clear_hooks(LuaHost *host, bool lift_bars = true);

// A frame of the game begins (lua_budget_new_frame of the host's budget): the main
// loop's, once a pass. Once the budget has stopped the script's calls
// LUA_STOPS_IN_A_ROW_UNLOAD times in a row, the script is unloaded first
// (lua_unload_script), between two frames where no script runs, and the chat and
// stderr say so: "script <name> unloaded: its budget stopped it 3 times in a row".
// Null: nothing.
void lua_host_new_frame(LuaHost *host);

// The end of a call of the game into the script (a hook, a load, a global function
// of the script's) with the stop that ended it (LUA_STOP_NONE when none did), in the
// script's row of stops. Only a call at the top counts: what a script's call does
// in turn (a load of itself from its hook) is part of it, and a stop inside ends
// every call around it, once. A call that ends without the budget's stop (an error
// included) ends the row, unless the row has reached LUA_STOPS_IN_A_ROW_UNLOAD (the
// next frame unloads the script); a stop adds one; a stop as the game closes
// changes nothing.
void lua_count_script_call(LuaHost *host, LuaStop stop);

// The slot of a hook name, -1 for a name that is not a hook.
int lua_hook_slot(const char *name);

// Runs the function in slot with nargs integer arguments; returns its result through
// the library's integer conversion when want_result, else 0. An error prints "Lua
// script error: %s\n" on stderr and gives 0; the hook stays. A stop is said in the
// chat too, and the slot of a hook that ran past its budget (not one stopped as the
// game closes) is emptied, whatever the hook put there meanwhile, and barred, so that
// it does not stall the next event as well; the call counts in the script's row of
// stops (lua_count_script_call). Once the hooks of this frame have used the frame's budget
// (lua_budget_frame_spent), a hook is not run until the next frame: 0. The
// empty-slot test is inline: most events have no hook.
int lua_fire_hook_slow(LuaHost *host, int slot, const int *args, int nargs, int want_result);
inline int lua_fire_hook(LuaHost *host, int slot, const int *args, int nargs, int want_result) {
  if (!host || host->hook_refs[slot] == LUA_HOOK_EMPTY) return 0;
  return lua_fire_hook_slow(host, slot, args, nargs, want_result);
}
// The same with a text argument first, then the integers (the console and command
// hooks); always with a result.
int lua_fire_hook_text(LuaHost *host, int slot, const char *text, const int *args, int nargs);

// The host a state belongs to (the API functions find theirs this way); null for a
// state that no host built.
LuaHost *lua_host_of(lua_State *L);

// ---- how the game enters the state ----
//
// Everything the game does in the state runs inside lua_host_call: a protected call
// (lua_cpcall) in which it reads and writes the script's globals raw (a script's
// metatable on _G is never run by the game) and calls the script's code through
// lua_budget_pcall. Outside it the host only reads the error left on the stack and
// pops it, which cannot raise. A Lua error outside every protected call (a panic)
// would make the library end the program: the host's panic handler reports it on
// stderr ("Lua panic: ...") and returns to the innermost lua_host_guard instead.

// Runs work(host, ud); a panic inside it ends work there and gives 1, with the error
// left on the state's stack; 0 otherwise. work must hold no object with a destructor
// across a call into the state.
int lua_host_guard(LuaHost *host, void (*work)(LuaHost *, void *), void *ud);

// lua_cpcall(body, ud) inside a guard: 0, or the status with the error on the stack.
// A grace body left counted is put back.
int lua_host_call(LuaHost *host, lua_CFunction body, void *ud);

// Calls the script's global function name (read raw) with count integers, then text
// when not null, as one hook entry: 0, or the status with the error on the stack and
// the stop that ended it in *stop.
int lua_call_global(LuaHost *host, const char *name, const int *numbers, int count, const char *text,
                    LuaStop *stop);

// The error on top of the stack as text, without allocating (a number as Lua writes
// it; "(error object is not a string)" for anything else).
const char *lua_error_text(lua_State *L);

// A stop's message in the chat (type 4, kept from the console hook); the caller
// prints it on stderr in its own form.
void lua_say_stop(const char *message);
