// The budgets every entry into Lua runs under. Scripts are outside content: one
// that loops, eats memory or asks the C library for endless work is stopped with a
// message and the game goes on.
//
// Time: an instruction-count hook on every Lua thread of the state looks at the
// clocks every LUA_BUDGET_INSTRUCTIONS instructions; so do a switch between threads,
// library work (lua_budget_charge) and allocation, past a measure of work each; and,
// while one entry has run LUA_INTERRUPT_MS without end, a watchdog has the running
// thread look at its next instruction, whatever one instruction costs. A script's
// own figure counts the CPU time of the thread that runs Lua (CLOCK_THREAD_CPUTIME_ID),
// so a busy machine, or the game held stopped, never stops a script that does
// little: an entry whose code has used its figure of CPU raises "script stopped: it
// ran longer than N s". The time the game's own API functions take (building a
// world, loading a player, a nested script load) is not the script's and is
// credited back, so a script is held to what its own Lua code does.
// The wall figure is there for what a script can wait on: the game's work it asked
// for and the library calls it made (a read of a slow disk). It counts the entry's
// time less the time the thread was not running at all: waiting for a processor on
// a busy machine, or the whole game stopped (SIGSTOP, a shell's Ctrl-Z) until it was
// continued. So a script that does little is never stopped because the machine is
// busy or the game was paused, and one that is says the true reason: "the game's
// work it asked for took longer than N s" or "it waited longer than N s".
// In the game's frames (lua_budget_new_frame) the hooks of one frame together, the
// game's work they ask for included, hold to LUA_FRAME_SECONDS on that same clock:
// however many hooks a script sets, and whatever it asks of the game, a frame
// answers a key within a second. The hook that passes it is stopped, and the
// frame's hooks after it are not run in that frame.
// The game's own work a script asked for (console lines, the files they execute)
// looks at the wall figures too, between its steps (lua_budget_game_work_stopped),
// so that it is stopped inside, not only once it hands back.
// The look also stops a script at once when the game is asked to close (SIGINT,
// SIGTERM or SIGHUP, the window's close button), so that the game can save and end.
// Drawing: the GL driver does most of a script's drawing after the script has
// handed it over (a software GL rasterises at the frame's end, often on threads of
// its own), where no clock of the entry sees it. So what the scripts of one frame
// draw is bounded before it is drawn: each drawing function counts what it asks of
// the driver into the frame's LUA_FRAME_DRAW_* figures: it switches the renderer's
// count on around its call (lua_draw_count.h), each primitive the renderer draws
// for it counts itself just before it draws (render/draw_count.h), and the
// primitive that would pass a figure is not drawn, nor anything after it: its
// script is stopped as any other, and the frame's hooks after it are not run. What
// a script changed of the world, which the game's own passes draw, takes from the
// same figures in each frame (lua_guest_shapes.h).
// Memory: the state's allocator refuses to hold more than LUA_MEMORY_LIMIT bytes, or
// one block larger than LUA_BLOCK_LIMIT (the longest string, the largest table
// part), while a script runs; the script then fails with Lua's "not enough memory".
//
// Once stopped, a script is not given a way out: every catch a script has (pcall,
// xpcall, coroutine.resume and coroutine.wrap's functions, see lua_bounds.cpp) and
// every return from the game's API raises the stop again, every instruction of the
// thread the stop came to raises it again, and allocations are refused; the stop
// ends every entry around the one stopped, up to the outermost.
#pragma once

#include <cstddef>

#include "render/draw_count.h"

extern "C" {
#include <lua.h>
}

// The figures, in one place. A script load may set up a whole tutorial: 2 s of
// CPU. A hook runs inside one frame, key press or chat line, where a quarter of a
// second is already a stall the player sees. With the game's work it asks for and
// what it waits for, on the wall clock less the time the game did not run, a load
// may take 10 s and a hook 5 s (in the game's frames, the frame's half second holds
// first): far beyond any real script (a tutorial's set-up takes a few milliseconds
// of the game's time), and the player waits once at most, as a hook stopped is
// emptied and stays so. 256 MB is
// far more than any script's data and far less than the machine. 16 MB for one block
// holds a string of 16 MB, a table of a million array entries or a quarter million
// keys; with it one comparison or conversion of a string, one step of the collector
// over a table, stays short.
constexpr double LUA_LOAD_SECONDS = 2.0;
constexpr double LUA_HOOK_SECONDS = 0.25;
constexpr double LUA_LOAD_WALL_SECONDS = 10.0;
constexpr double LUA_HOOK_WALL_SECONDS = 5.0;
// All the hooks of one frame together, on the wall clock less the time the game was
// not running: half a second, so that a key or a typed line is answered within a
// second whatever scripts are loaded. A frame is a few milliseconds; a script whose
// hooks take half a second a frame leaves the game unplayable anyway.
constexpr double LUA_FRAME_SECONDS = 0.5;
// What the scripts of one frame may have the GL driver draw, in the units the
// renderer's primitives count (render/draw_count.h). Each figure is ten times or
// more what the game's own scripts draw in a frame (the shop's panel and texts, a lesson's
// box, the challenge's line: at most 172 draw calls, 688 vertices and 0.22 million
// pixels at 1920 x 1080), and small enough that a frame at a figure stays within
// about a second of Mesa's software GL even on a machine busy five times over
// (bench_script_draw: the longest frame a script's drawing causes, against the
// game alone):
// - draw calls (a shape, a glyph, a ring of a disc): each is a batch of the driver's
//   immediate mode with its state changes, some 0.1 ms of software GL drawing on
//   the game's thread and up to 0.4 ms where its threads fight over a loaded
//   machine, inside the hook and after it; 2000 keep the frame under a second even
//   then, and a script stops here before the frame's half second does;
// - vertices: each is transformed, clipped and set up, a microsecond or two, and a
//   disc of 255 rings sends 130 000 of them in one call;
// - pixels: the window pixels the drawing can cover, weighted by what one costs to
//   fill (a texture's, a 3D shape's in each pass of the shader renderer); a blended
//   fill costs the software GL some 8 to 12 ms a million pixels, so the figure is
//   some 35 fills of a 1280 x 720 window, or 15 of 1920 x 1080, and holds at any
//   size of window.
constexpr long long LUA_FRAME_DRAW_CALLS = 2000;
constexpr long long LUA_FRAME_DRAW_VERTICES = 250000;
constexpr long long LUA_FRAME_DRAW_PIXELS = 32000000;
constexpr size_t LUA_MEMORY_LIMIT = size_t{256} << 20;
constexpr size_t LUA_BLOCK_LIMIT = size_t{16} << 20;
// The longest string: a block holds the string's record too.
constexpr size_t LUA_STRING_LIMIT = LUA_BLOCK_LIMIT - 64;
constexpr int LUA_BUDGET_INSTRUCTIONS = 10000;
// Library work and allocation, in bytes touched, between two looks at the clock: a
// few milliseconds of copying at most.
constexpr long long LUA_BUDGET_WORK = 4 << 20;
// What one switch between Lua threads counts as: a tree of threads that each run
// fewer instructions than the count hook's cadence still looks every 64 switches.
constexpr long long LUA_SWITCH_WORK = LUA_BUDGET_WORK / 64;
// How long one entry runs before the watchdog makes it look at the clock at its next
// instruction, and again as often while it goes on.
constexpr int LUA_INTERRUPT_MS = 50;

enum LuaEntry : int {
  LUA_ENTRY_LOAD,  // a script load: LUA_LOAD_SECONDS
  LUA_ENTRY_HOOK,  // one hook call, remove_hooks, an announce: LUA_HOOK_SECONDS
};

enum LuaStop : int {
  LUA_STOP_NONE,
  LUA_STOP_TIME,  // its own code used its figure of CPU time
  LUA_STOP_QUIT,  // the game is closing
  LUA_STOP_WALL,   // with the game's work it asked for and its waits, ran past the entry's wall figure
  LUA_STOP_FRAME,  // the hooks of one frame together ran past LUA_FRAME_SECONDS
  LUA_STOP_DRAW,   // the drawing of one frame would pass a LUA_FRAME_DRAW_* figure
};

// What drawing asks of the GL driver: one drawing function's, or a frame's so far,
// as the renderer's primitives count it (render/draw_count.h).
using LuaDrawn = RenderDrawn;

// The figures of the running entry: what an entry's begin keeps of the entries
// around it and its end gives back, as one value, so that no field can be left out
// of the saving and an inner entry never leaks budget into the outer one. The wall
// figures are held on the wall clock, and a deadline read there is moved on by the
// time the thread was not running (the paused clock) when the wall reaches it.
struct LuaEntryBudget {
  long long deadline_us = 0;         // on the Lua thread's CPU clock
  long long cpu_look_us = 0;         // on the wall clock: until then the CPU clock cannot reach deadline_us
  double seconds = 0;                // its figure, for the message
  long long wall_us = 0;             // the running entries' end on the wall clock, the game's work included
  long long paused_us = 0;           // the entry's highest reading of the paused clock, by which wall_us was moved on
  double wall_seconds = 0;           // its figure, for the message
  LuaStop wall_kind = LUA_STOP_WALL;  // what wall_us is: an entry's figure, or what is left of the frame's
  long long begin_wall_us = 0;       // the entry's begin on the wall clock
  long long begin_paused_us = 0;     // and on the paused clock
  long long game_us = 0;             // the game's work the entry asked for, on the wall clock
  long long call_begin_us = 0;       // the begin of its latest call of the game's API, on the wall clock
  int grace = 0;                     // the game's own pushes inside the entry (grace_begin)
  bool operator==(const LuaEntryBudget &) const = default;
};

// One state's budget: the allocator's count and the running entries.
struct LuaBudget {
  size_t used = 0;                   // bytes the state holds
  size_t limit = LUA_MEMORY_LIMIT;   // enforced while an entry runs, outside a grace
  int depth = 0;                     // entries running, nested through the API
  LuaEntryBudget running;            // the innermost running entry's figures
  bool in_frame = false;             // frames are counted (lua_budget_new_frame was called)
  long long frame_used_us = 0;       // this frame's hooks, on the wall clock less the paused
  LuaDrawn drawn;                    // what scripts drew in this frame (lua_budget_draw)
  bool drawing_spent = false;        // a drawing past a LUA_FRAME_DRAW_* figure was stopped in this frame
  int draw_passed = 0;               // which figure the last drawing stopped passed: 0 calls, 1 vertices, 2 pixels
  long long work = 0;                // library work and allocation since the last look
  bool collector_changed = false;    // a script stopped or retuned the collector
  LuaStop stopping = LUA_STOP_NONE;  // set once an entry is stopped, until the outermost ends
  char message[128] = {};            // the stop's text
  char raised[256] = {};             // the text raised: the position where it came, then the message
};

// What an entry's begin kept of the entries around it.
struct LuaBudgetMark {
  LuaEntryBudget outer;
  lua_State *outer_thread;
  LuaEntry entry;
  lua_State *outer_caller;  // the API function's caller around the entry
};

// A new state whose allocator counts into budget (which must outlive it), with the
// budget's count hook installed. Null when even that cannot be allocated.
lua_State *lua_budget_new_state(LuaBudget *budget);

// lua_pcall of the function and nargs arguments on the stack, as one entry of that
// kind (a state lua_budget_new_state did not make runs it without budgets). The stop
// that ended it (LUA_STOP_NONE for a normal return or an ordinary error) goes to
// *stop when not null; a stopped call leaves the stop's text as its error. The stack
// is otherwise as lua_pcall leaves it. Call it inside a protected call of the game's
// (lua_cpcall): replacing the error pushes a string.
int lua_budget_pcall(lua_State *L, int nargs, int nresults, LuaEntry entry, LuaStop *stop = nullptr);

// The same as a pair around work of the caller's own. lua_budget_end returns the stop.
LuaBudgetMark lua_budget_begin(lua_State *L, LuaEntry entry);
LuaStop lua_budget_end(lua_State *L, LuaBudgetMark mark);

// Between the two, the game's own pushes onto the stack inside an entry (a hook's
// text argument, a script's ARG1, a script compiled) are not held to the memory
// limit, nor refused after a stop: they are the game's, and a few bytes each. Only
// inside a protected call; the entry's end and lua_host_call put the count back
// when a raise cut the pair short.
void lua_budget_grace_begin(lua_State *L);
void lua_budget_grace_end(lua_State *L);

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

// For the game's own work a script asked for that can run long in the game's code
// (the console lines of its run_cmd, a .kms file they execute, the parts of a model
// loaded for it): looks at the quit request and at the running entry's wall
// figures (the frame's included) as the count hook does, every time it is asked.
// True once the entry is stopped: the work then ends at once and hands back, and
// the stop is raised in the script when the game's API call returns. Never raises
// (the game's code between is no place for a long jump). False while no script
// runs (the player's own work).
bool lua_budget_game_work_stopped();

// Raises the stop again when the running entry is stopped; returns otherwise. For
// the C functions a script calls that catch errors or run the script's code.
void lua_budget_raise_if_stopped(lua_State *L);

// Counts work bytes of library work the calling C function is about to do (bytes it
// reads or writes, or an equal measure); past LUA_BUDGET_WORK since the last look,
// looks at the clock. Raises the stop when the entry is stopped. Outside an entry,
// or for a state without a budget, nothing.
void lua_budget_charge(lua_State *L, long long work);

// How many bytes one result a C function builds may take: what the running entry's
// memory limit has left, and at most LUA_STRING_LIMIT. Unbounded outside an entry.
size_t lua_budget_room(lua_State *L);

// Notes that a script stopped or retuned the collector: the outermost entry's end
// puts it back to the library's defaults, so that no later entry runs without it.
void lua_budget_collector_changed(lua_State *L);

// A thread the script just made (coroutine.create, coroutine.wrap): the count hook
// is installed on it at the usual cadence.
void lua_budget_watch_thread(lua_State *L, lua_State *thread);

// Around resuming thread from L: the switch is counted (and raises the stop when the
// entry is stopped), and thread is the one the watchdog interrupts until
// lua_budget_resumed, which raises the stop if it came while thread ran.
lua_State *lua_budget_resuming(lua_State *L, lua_State *thread);
void lua_budget_resumed(lua_State *L, lua_State *outer);

// A frame of the game begins: from now on the hooks of each frame (outermost hook
// entries; a load is the player's one act and not counted) hold to
// LUA_FRAME_SECONDS together. Before the first call nothing counts frames (tools,
// tests of single calls).
void lua_budget_new_frame(LuaBudget *budget);
// True when this frame's hooks have used LUA_FRAME_SECONDS, or a drawing of this
// frame was stopped at a LUA_FRAME_DRAW_* figure: a hook the game is about to fire
// at the top (no entry running) is then not run in this frame.
bool lua_budget_frame_spent(const LuaBudget *budget);

// Counts what one drawing function of a script asked of the GL driver into the
// frame's drawing (outside frames, into the outermost entry's). When that passes a
// LUA_FRAME_DRAW_* figure nothing is counted, the running entry is stopped ("script
// stopped: its drawing ... in one frame"), the stop is raised and the frame's hooks
// after it are not run (lua_budget_frame_spent). Outside an entry, or for a state
// without a budget, nothing.
void lua_budget_draw(lua_State *L, const LuaDrawn &asked);
// What is left of the frame's LUA_FRAME_DRAW_* figures, into *left: false when
// nothing counts (outside an entry, or for a state without a budget). A script
// already stopped has its stop raised again (lua_draw_count.h counts through it).
bool lua_budget_draw_left(lua_State *L, LuaDrawn *left);

// The game's own drawing of what scripts changed in the world
// (lua_guest_shapes.h), outside every entry, shares the frame's figures with the
// scripts' drawing. What is left of them, into *left: false outside the game's
// frames, or once this frame's drawing was stopped at a figure.
bool lua_budget_frame_draw_left(const LuaBudget *budget, LuaDrawn *left);
// Counts what that drawing asked into this frame's: false when that passes a
// figure, which is then not taken, the figure passed in draw_passed and the frame's
// drawing spent (the hooks after it do not run). Outside frames, nothing.
bool lua_budget_frame_draw(LuaBudget *budget, const LuaDrawn &asked);
// "covered more than 32000000 pixels" and its kin for draw_passed.
void lua_budget_draw_figure_text(int passed, char *out, size_t size);

// True while any entry into Lua runs: what the game does then, a script asked for
// (the console then acts with the script's file rights). The entries also tell the
// game's stores that what they take now is a script's (options/guest_writes.h).
bool lua_script_running();

// The Lua thread whose call of a game API function runs now, innermost (null
// outside every entry, or while the script's own code runs).
lua_State *lua_budget_api_caller();
// "<file>:<line>:" of the nearest function of the script's own on L's stack from
// level up: a C function in between (pcall, an API function) has no line and is
// passed over, so the place is the script's line even through pcall. False, with
// out "", when the stack holds none.
bool lua_script_place(lua_State *L, int level, char *out, size_t size);

// Registers a game API function as a global: its time is credited back to the
// script that calls it, and a stop that came while it ran is raised on its return.
// Every API function is registered this way.
void lua_register_api(lua_State *L, const char *name, lua_CFunction function);

// The clocks the budget reads, in microseconds: the CPU time of the thread that
// runs Lua, the wall, and the paused clock, the time the thread that runs Lua did
// not run at all: held ready on a busy machine (the kernel's run delay of the
// thread, /proc/thread-self/schedstat) or stopped with the whole game (SIGSTOP until
// SIGCONT, which the watchdog finds by its own wakes coming late). Null: the system's, CLOCK_THREAD_CPUTIME_ID of the calling thread, the
// monotonic clock and that count. The CPU clock is read on the thread that runs the
// entry, and only when the wall says its figure may be used up; the paused clock at
// an entry's begin and end and when the wall reaches a deadline. The paused clock
// may go back (the watchdog overdue for a while, then found to have waited for a
// processor itself): each entry keeps its own highest reading, and the next entry
// starts from a fresh one. Tests step their own.
void lua_set_budget_clocks(long long (*cpu_us)(), long long (*wall_us)(), long long (*paused_us)());
// The system's paused clock of the calling thread now: what a null paused_us above
// stands for (tests of it).
long long lua_system_paused_us();
// What the hook asks to learn that the game is closing (null: never). It is asked
// at every look at the clock, so it must be cheap.
void lua_set_quit_check(int (*quit_requested)());
// Tests: called on the thread of the first entry right after it has made the
// watchdog's thread, and before the entry runs, so that a test holds that thread
// there as a loaded machine or a debugger may (null: nothing).
void lua_set_watchdog_start_hold(void (*hold)());
