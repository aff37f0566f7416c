// The budgets of every entry into Lua (lua_budget.h): the counting allocator, the
// count hook that looks at the clock on every thread, the entries' deadlines, the
// stop raised again wherever a script could catch it, and the watchdog that has a
// long entry look at its next instruction.
#include "script/lua/lua_budget.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "options/guest_writes.h"
#include "sim/run_delay.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

long long steady_now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The calling thread's CPU time. Linux serves it by a system call, not the vDSO:
// it costs tens of times the monotonic clock, so it is read at an entry's begin and
// otherwise only when the wall says the figure may be used up (look).
long long thread_cpu_us() {
  timespec now;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return steady_now_us();
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// ---- the paused clock ----
//
// The time the thread that runs Lua did not run at all, which the wall figures do
// not count. Two parts: the kernel's run delay of the thread (the time it was ready
// but waited for a processor: a busy machine), read from its schedstat; and the time
// the whole game was stopped (SIGSTOP, a shell's Ctrl-Z, a debugger) until it was
// continued, which no kernel count keeps. The watchdog finds that one: it wakes every
// LUA_INTERRUPT_MS, and a wake later than its sleep by more than its own run delay
// explains is time nothing of the game ran. Until it wakes after a stop, the time it
// is overdue counts too, so that the Lua thread, continued first, never takes the
// stop for its own wait.

std::atomic<long long> alive_us{0};          // the watchdog's last wake, on the monotonic clock
std::atomic<long long> stopped_total_us{0};  // the game stopped, found so far
constexpr long long kInterruptUs = static_cast<long long>(LUA_INTERRUPT_MS) * 1000;
// Lateness below this is the timer's, not a stop.
constexpr long long kLateUs = 10000;

long long thread_paused_us() {
  thread_local const ThreadRunDelay schedstat;
  // The stop found and the stamp it came with, read as a pair: when the stamp moved
  // meanwhile both are read again, so that a reading rarely counts one stop twice
  // (as found, and as the time overdue of the stamp before). The watchdog adds a
  // stop a few instructions before it moves the stamp; a reading between the two
  // counts it twice, which only spares that one entry the stop's length.
  long long alive = alive_us.load(std::memory_order_acquire);
  long long stopped = 0;
  for (;;) {
    stopped = stopped_total_us.load(std::memory_order_acquire);
    const long long again = alive_us.load(std::memory_order_acquire);
    if (again == alive) break;
    alive = again;
  }
  const long long overdue = alive > 0 ? steady_now_us() - alive - 2 * kInterruptUs : 0;
  // The run delay and the stops found only grow: they are kept never back (a failed
  // read of the schedstat says 0). The time overdue is not always found again as a
  // stop (the watchdog itself may have waited for a processor), so it is added as
  // read, and the clock goes back by it then: kept in the highest reading, a time
  // overdue once would hold the clock still until the thread's true waits caught up
  // with it, and a later entry would be charged with them, busy machine and all.
  // The budget keeps each entry's readings never back (note_paused).
  thread_local long long found = 0;
  found = std::max(found, schedstat.us() + stopped);
  return found + std::max(0LL, overdue);
}

long long (*cpu_clock_us)() = thread_cpu_us;
long long (*wall_clock_us)() = steady_now_us;
long long (*paused_clock_us)() = thread_paused_us;
int (*quit_requested)() = nullptr;

long long cpu_now_us() { return cpu_clock_us(); }
long long wall_now_us() { return wall_clock_us(); }
long long paused_now_us() { return paused_clock_us(); }

// ---- the watchdog ----
//
// The count hook comes every LUA_BUDGET_INSTRUCTIONS instructions, but one
// instruction may cost milliseconds (comparing two long strings, reading a long
// number from a string, a table's length found the slow way): ten thousand of them
// would hold the game for minutes between two looks. So a thread wakes every
// LUA_INTERRUPT_MS; when it finds the same outermost entry running as at its last
// wake, it signals the thread running Lua, whose handler sets that Lua thread's
// count hook to come at the next instruction, as the reference interpreter does on
// SIGINT. The hook then looks at the clocks and goes back to its cadence. Short
// entries, nearly all of them, meet no signal and pay two atomic stores.
// The watchdog reads no clock of its own to judge the script: it only times its
// wakes, and the look it brings runs on the Lua thread, which reads its own CPU
// clock there. Its cadence is the wall's: CPU time runs no faster than the wall, so
// a look every LUA_INTERRUPT_MS of wall keeps both figures, and a thread held off
// the CPU meanwhile is simply found within its figure.

// Written by the thread that runs Lua alone, read by the watchdog and the signal
// handler: relaxed loads and stores are enough, and cost no more than plain ones.
std::atomic<int> entries_running{0};       // entries running in every state together
std::atomic<unsigned> entry_serial{0};     // counts outermost entries
std::atomic<lua_State *> interrupt_target{nullptr};  // the Lua thread running now
std::atomic<pthread_t> lua_pthread{};      // the thread that runs the entries
constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
std::once_flag watchdog_started;
void (*watchdog_start_hold)() = nullptr;  // tests: holds the starting thread

void count_hook(lua_State *L, lua_Debug *);

// The Lua thread whose call of a game API function runs, innermost: where a write
// the function makes for the script comes from (lua_budget_api_caller).
lua_State *api_caller = nullptr;

// Only stores into the target's hook fields: what the library allows a signal to do.
void on_interrupt(int) {
  const int saved = errno;
  lua_State *L = interrupt_target.load(kRelaxed);
  if (L) lua_sethook(L, count_hook, LUA_MASKCOUNT, 1);
  errno = saved;
}

int interrupt_signal() { return SIGRTMIN + 4; }

[[noreturn]] void watch_entries() {
  unsigned seen = 0;
  bool was_running = false;
  const ThreadRunDelay own;
  long long before = steady_now_us();
  long long delay_before = own.us();
  alive_us.store(before, std::memory_order_release);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(LUA_INTERRUPT_MS));
    // Late past what this thread's own wait for a processor explains: the game was
    // stopped meanwhile. Counted before the stamp moves, so the paused clock never
    // loses the time in between.
    const long long after = steady_now_us();
    const long long delay = own.us();
    const long long late = (after - before - kInterruptUs) - (delay - delay_before);
    if (late > kLateUs) stopped_total_us.fetch_add(late, std::memory_order_release);
    before = after;
    delay_before = delay;
    alive_us.store(after, std::memory_order_release);
    const unsigned serial = entry_serial.load(kRelaxed);
    const bool running = entries_running.load(kRelaxed) > 0;
    // An id not known yet (none is stored before the first entry) is never signalled.
    const pthread_t target = lua_pthread.load(kRelaxed);
    if (running && was_running && serial == seen && target != pthread_t{}) pthread_kill(target, interrupt_signal());
    seen = serial;
    was_running = running;
  }
}

// The handler and the thread, once per process, at the first entry. Without them
// (the system refused) the count hook alone keeps the budget.
void start_watchdog() {
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(interrupt_signal(), &action, nullptr) != 0) return;
  std::thread(watch_entries).detach();
  if (watchdog_start_hold) watchdog_start_hold();
}

// ---- memory, looks and stops ----

bool look(LuaBudget *budget, bool ask_quit = true);

// Lua's allocator with a count: while a script runs, a growth that would take the
// state past its limit, or one block past LUA_BLOCK_LIMIT, is refused (Lua then
// raises "not enough memory"), and so is every growth once the entry is stopped, so
// that a C function building a result ends at once; shrinking and freeing always
// succeed, as Lua requires. Allocation counts as work toward the next look.
void *budget_alloc(void *ud, void *ptr, size_t osize, size_t nsize) {
  LuaBudget *budget = static_cast<LuaBudget *>(ud);
  if (nsize == 0) {
    free(ptr);
    budget->used -= osize;
    return nullptr;
  }
  if (nsize > osize && budget->depth > 0 && budget->running.grace == 0) {
    const size_t growth = nsize - osize;
    if (nsize > LUA_BLOCK_LIMIT || growth > budget->limit || budget->used + growth > budget->limit) {
      return nullptr;
    }
    budget->work += static_cast<long long>(growth);
    // The clock only: the quit check is the game's code, not for inside Lua's allocator.
    if (budget->work >= LUA_BUDGET_WORK ? look(budget, false) : budget->stopping != LUA_STOP_NONE) return nullptr;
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

void set_count(lua_State *L, int count) { lua_sethook(L, count_hook, LUA_MASKCOUNT, count); }

// A reading of the paused clock for the running entry: the time the thread did not
// run since its last reading moves the entry's wall deadline on. The clock can go
// back (a time overdue not found as a stop); the entry then keeps its highest
// reading, so that it is never charged more than the wall that passed, and a new
// entry starts from a fresh reading, so that nothing of an earlier one's high
// reading is held against it. The entry's paused reading, never back.
long long note_paused(LuaBudget *budget, long long paused) {
  if (paused > budget->running.paused_us) {
    budget->running.wall_us += paused - budget->running.paused_us;
    budget->running.paused_us = paused;
  }
  return budget->running.paused_us;
}

// The time the innermost entry ran, on the wall clock less the paused (the entry's
// reading, note_paused).
long long entry_ran_us(const LuaBudget *budget, long long wall, long long paused) {
  return (wall - budget->running.begin_wall_us) - (paused - budget->running.begin_paused_us);
}

// in_call_us: the game's work of the API call under way, not yet in game_us (a look
// from inside the game's work).
void stop(LuaBudget *budget, LuaStop why, long long wall = 0, long long paused = 0, long long in_call_us = 0) {
  budget->stopping = why;
  budget->raised[0] = '\0';
  switch (why) {
    case LUA_STOP_QUIT:
      snprintf(budget->message, sizeof budget->message, "script stopped: the game is closing");
      break;
    case LUA_STOP_FRAME:
      snprintf(budget->message, sizeof budget->message, "script stopped: its hooks took longer than %g s in one frame",
               budget->running.wall_seconds);
      break;
    case LUA_STOP_DRAW: {
      char what[64];
      lua_budget_draw_figure_text(budget->draw_passed, what, sizeof what);
      snprintf(budget->message, sizeof budget->message, "script stopped: its drawing %s in one frame", what);
      break;
    }
    case LUA_STOP_WALL:
      // Its own code used less than its figure of CPU, which is under half the wall
      // figure: what took the time was the game's work it asked for, or its waits
      // in library calls, whichever was more of the time it ran.
      if (2 * (budget->running.game_us + in_call_us) >= entry_ran_us(budget, wall, paused)) {
        snprintf(budget->message, sizeof budget->message,
                 "script stopped: the game's work it asked for took longer than %g s", budget->running.wall_seconds);
      } else {
        snprintf(budget->message, sizeof budget->message, "script stopped: it waited longer than %g s",
                 budget->running.wall_seconds);
      }
      break;
    default:
      snprintf(budget->message, sizeof budget->message, "script stopped: it ran longer than %g s",
               budget->running.seconds);
      break;
  }
}

// The wall figure at wall (a reading of the wall clock): once the wall reaches the
// deadline, the deadline is moved on by the time the thread did not run since the
// last reading of the paused clock, and only a deadline reached after that stops
// the entry. True once stopped.
bool wall_passed(LuaBudget *budget, long long wall, long long in_call_us = 0) {
  if (wall < budget->running.wall_us) return false;
  const long long paused = note_paused(budget, paused_now_us());
  if (wall < budget->running.wall_us) return false;
  stop(budget, budget->running.wall_kind, wall, paused, in_call_us);
  return true;
}

// The quit request (when ask_quit) and the clocks; true once the running entry is
// stopped. Never touches the Lua state: the allocator asks too. The thread's CPU
// time grows no faster than the wall, so until the wall reaches cpu_look_us the CPU
// figure cannot be used up and the cheap wall clock alone is read; past it the CPU
// clock says how much is left, and the wall when to read it again.
bool look(LuaBudget *budget, bool ask_quit) {
  if (budget->stopping != LUA_STOP_NONE) return true;
  if (budget->depth == 0) return false;
  budget->work = 0;
  if (ask_quit && quit_requested && quit_requested()) {
    stop(budget, LUA_STOP_QUIT);
    return true;
  }
  const long long wall = wall_now_us();
  if (wall >= budget->running.cpu_look_us) {
    const long long cpu = cpu_now_us();
    if (cpu >= budget->running.deadline_us) {
      stop(budget, LUA_STOP_TIME);
      return true;
    }
    budget->running.cpu_look_us = wall + (budget->running.deadline_us - cpu);
  }
  return wall_passed(budget, wall);
}

// Raises the stop in L, the first time with the position of the script's code
// nearest level (0 in the count hook, which runs inside that function; 1 in a C
// function, for its caller; a C function between, such as pcall, is passed over).
// L's own count then comes at every instruction, so that nothing it runs goes on.
// The text is made without the allocator, which refuses now.
[[noreturn]] void raise_stop(lua_State *L, LuaBudget *budget, int level) {
  set_count(L, 1);
  if (budget->raised[0] == '\0') {
    char where[LUA_IDSIZE + 16];
    lua_script_place(L, level, where, sizeof where);
    snprintf(budget->raised, sizeof budget->raised, "%s%s%s", where, where[0] ? " " : "", budget->message);
  }
  budget->running.grace++;
  lua_pushstring(L, budget->raised);
  budget->running.grace--;
  lua_error(L);
  abort();  // lua_error does not return
}

// Every LUA_BUDGET_INSTRUCTIONS instructions of each thread, and at the next
// instruction after the watchdog's signal: the clock and the quit request.
void count_hook(lua_State *L, lua_Debug *) {
  LuaBudget *budget = budget_of(L);
  if (!budget) return;
  if (!look(budget)) {
    // Back to the cadence after the watchdog's signal, or in a thread made while a
    // stop unwound.
    if (lua_gethookcount(L) != LUA_BUDGET_INSTRUCTIONS) set_count(L, LUA_BUDGET_INSTRUCTIONS);
    return;
  }
  raise_stop(L, budget, 0);
}

double seconds_of(LuaEntry entry) { return entry == LUA_ENTRY_LOAD ? LUA_LOAD_SECONDS : LUA_HOOK_SECONDS; }
double wall_seconds_of(LuaEntry entry) {
  return entry == LUA_ENTRY_LOAD ? LUA_LOAD_WALL_SECONDS : LUA_HOOK_WALL_SECONDS;
}

// A game API function called from a script: the upvalue is the function itself.
int api_call(lua_State *L) {
  const lua_CFunction function =
      reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
  LuaBudget *budget = budget_of(L);
  if (!budget) return function(L);
  const long long start = wall_now_us();
  // A call of the game's that runs the script's code, which calls the game again,
  // gets its own begin back afterwards.
  const long long outer_call = budget->running.call_begin_us;
  budget->running.call_begin_us = start;
  // An API function that raises leaves the caller set: the entry's end puts the
  // one around it back.
  lua_State *outer_caller = api_caller;
  api_caller = L;
  const int results = function(L);
  api_caller = outer_caller;
  budget->running.call_begin_us = outer_call;
  if (budget->depth == 0) return results;
  // The game's own work is not the script's time, but the wall counts it, and is
  // looked at here: calls of the game's that take long pass few instructions between
  // them. An API function that raises leaves without this: its script is ending or
  // in its own pcall. The credit is the call's wall time, never less than the CPU
  // time the game spent in it, and read on the cheap clock: a script calls the
  // game's functions by the hundred a frame. What it credits beyond the game's CPU
  // (the thread waiting in the call, or not running) the wall figure holds, less
  // the time the thread did not run.
  const long long end = wall_now_us();
  budget->running.deadline_us += end - start;
  budget->running.cpu_look_us += end - start;
  budget->running.game_us += end - start;
  if (budget->stopping == LUA_STOP_NONE) wall_passed(budget, end);
  // A nested entry (a script load, a hook the call fired) may have been stopped:
  // the stop ends this script too.
  if (budget->stopping != LUA_STOP_NONE) raise_stop(L, budget, 1);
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
  if (!budget) return {};
  const long long now = wall_now_us();
  // The entries around this one are moved on by the time the thread did not run
  // since they last looked, so that this one inherits a true deadline, and it
  // starts from their reading; an outermost entry from a fresh one.
  const long long paused = budget->depth > 0 ? note_paused(budget, paused_now_us()) : paused_now_us();
  // The whole of the running entry's figures, the grace of a push of the game's
  // included, as one value: the end gives back exactly what it kept.
  const LuaBudgetMark mark = {budget->running, interrupt_target.load(kRelaxed), entry, api_caller};
  budget->running.seconds = seconds_of(entry);
  const long long figure_us = static_cast<long long>(budget->running.seconds * 1e6);
  budget->running.deadline_us = cpu_now_us() + figure_us;
  budget->running.cpu_look_us = now + figure_us;
  budget->running.begin_wall_us = now;
  budget->running.begin_paused_us = paused;
  budget->running.paused_us = paused;
  budget->running.game_us = 0;
  budget->running.call_begin_us = 0;
  // A nested entry never runs past the wall of the entries around it; a hook of a
  // frame not past what is left of the frame's.
  const double wall = wall_seconds_of(entry);
  const long long wall_end = now + static_cast<long long>(wall * 1e6);
  if (budget->depth == 0 || wall_end < budget->running.wall_us) {
    budget->running.wall_us = wall_end;
    budget->running.wall_seconds = wall;
    budget->running.wall_kind = LUA_STOP_WALL;
  }
  // A frame already spent has stopped its hook; what the game still runs in it (the
  // player's remove_hooks, a server's announce: the hooks the game fires are not
  // run) keeps its own figures.
  const long long frame_us = static_cast<long long>(LUA_FRAME_SECONDS * 1e6);
  if (budget->depth == 0 && entry == LUA_ENTRY_HOOK && budget->in_frame && budget->frame_used_us < frame_us) {
    const long long frame_end =
        now + frame_us - budget->frame_used_us;
    if (frame_end < budget->running.wall_us) {
      budget->running.wall_us = frame_end;
      budget->running.wall_seconds = LUA_FRAME_SECONDS;
      budget->running.wall_kind = LUA_STOP_FRAME;
    }
  }
  if (budget->depth == 0) {
    budget->work = 0;
    // Outside the game's frames (tools, tests of single calls) each outermost entry
    // draws as a frame of its own.
    if (!budget->in_frame) {
      budget->drawn = LuaDrawn{};
      budget->drawing_spent = false;
    }
  }
  budget->depth++;
  // What the watchdog reads is stored before it can read it: its thread is made at
  // the first entry, and a thread held up after making it (a loaded machine, a
  // debugger) must not leave it an entry running on a thread it does not know.
  const int running = entries_running.load(kRelaxed);
  if (running == 0) {
    lua_pthread.store(pthread_self(), kRelaxed);
    entry_serial.store(entry_serial.load(kRelaxed) + 1, kRelaxed);
  }
  interrupt_target.store(L, kRelaxed);
  entries_running.store(running + 1, kRelaxed);
  if (running == 0) std::call_once(watchdog_started, start_watchdog);
  // What the game's stores take from now on is the script's (options/guest_writes.h),
  // from the API functions the entry's own code calls.
  guest_call_begin();
  api_caller = nullptr;
  return mark;
}

LuaStop lua_budget_end(lua_State *L, LuaBudgetMark mark) {
  LuaBudget *budget = budget_of(L);
  if (!budget) return LUA_STOP_NONE;
  const LuaStop stop = budget->stopping;
  budget->depth--;
  guest_call_end();
  api_caller = mark.outer_caller;
  interrupt_target.store(mark.outer_thread, kRelaxed);
  entries_running.store(entries_running.load(kRelaxed) - 1, kRelaxed);
  // An outermost hook's time counts toward its frame's.
  if (budget->depth == 0 && mark.entry == LUA_ENTRY_HOOK && budget->in_frame) {
    const long long wall = wall_now_us();
    budget->frame_used_us += entry_ran_us(budget, wall, note_paused(budget, paused_now_us()));
  }
  // A push of the game's that a raise cut short left its grace counted: the grace
  // comes back with the rest.
  budget->running = mark.outer;
  // A stop ends every entry around this one too: a script that keeps starting
  // scripts that run away is itself running away. The outermost clears it.
  if (budget->depth == 0) {
    budget->stopping = LUA_STOP_NONE;
    set_count(L, LUA_BUDGET_INSTRUCTIONS);
    if (budget->collector_changed) {
      // The library's defaults: the game never changes them.
      lua_gc(L, LUA_GCRESTART, 0);
      lua_gc(L, LUA_GCSETPAUSE, 200);
      lua_gc(L, LUA_GCSETSTEPMUL, 200);
      budget->collector_changed = false;
    }
  }
  return stop;
}

int lua_budget_pcall(lua_State *L, int nargs, int nresults, LuaEntry entry, LuaStop *stop) {
  const LuaBudgetMark mark = lua_budget_begin(L, entry);
  const int status = lua_pcall(L, nargs, nresults, 0);
  const LuaStop ended = lua_budget_end(L, mark);
  if (status != 0 && ended != LUA_STOP_NONE) {
    // What came out may be the allocator's "not enough memory" that ended a C
    // function at the stop: the stop's own text is the message.
    LuaBudget *budget = budget_of(L);
    lua_pop(L, 1);
    budget->running.grace++;
    lua_pushstring(L, budget->raised[0] ? budget->raised : budget->message);
    budget->running.grace--;
  }
  if (stop) *stop = status != 0 ? ended : LUA_STOP_NONE;
  return status;
}

bool lua_budget_stopping(lua_State *L) {
  const LuaBudget *budget = budget_of(L);
  return budget && budget->stopping != LUA_STOP_NONE;
}

void lua_budget_raise_if_stopped(lua_State *L) {
  LuaBudget *budget = budget_of(L);
  if (budget && budget->depth > 0 && budget->stopping != LUA_STOP_NONE) raise_stop(L, budget, 1);
}

void lua_budget_charge(lua_State *L, long long work) {
  LuaBudget *budget = budget_of(L);
  if (!budget || budget->depth == 0) return;
  budget->work += work;
  if (budget->work >= LUA_BUDGET_WORK ? look(budget) : budget->stopping != LUA_STOP_NONE) {
    raise_stop(L, budget, 1);
  }
}

size_t lua_budget_room(lua_State *L) {
  const LuaBudget *budget = budget_of(L);
  if (!budget || budget->depth == 0 || budget->running.grace > 0) return SIZE_MAX;
  const size_t left = budget->used < budget->limit ? budget->limit - budget->used : 0;
  return std::min(left, LUA_STRING_LIMIT);
}

void lua_budget_collector_changed(lua_State *L) {
  LuaBudget *budget = budget_of(L);
  if (budget && budget->depth > 0) budget->collector_changed = true;
}

void lua_budget_watch_thread(lua_State *L, lua_State *thread) {
  if (budget_of(L)) set_count(thread, LUA_BUDGET_INSTRUCTIONS);
}

lua_State *lua_budget_resuming(lua_State *L, lua_State *thread) {
  LuaBudget *budget = budget_of(L);
  if (!budget || budget->depth == 0) return nullptr;
  lua_budget_charge(L, LUA_SWITCH_WORK);
  lua_State *const outer = interrupt_target.load(kRelaxed);
  interrupt_target.store(thread, kRelaxed);
  return outer;
}

void lua_budget_resumed(lua_State *L, lua_State *outer) {
  LuaBudget *budget = budget_of(L);
  if (!budget || budget->depth == 0) return;
  interrupt_target.store(outer, kRelaxed);
  if (budget->stopping != LUA_STOP_NONE) raise_stop(L, budget, 1);
}

void lua_budget_check(lua_State *L) {
  LuaBudget *budget = budget_of(L);
  if (!budget || budget->depth == 0) return;
  // The position is the script's that called the C function.
  if (look(budget)) raise_stop(L, budget, 1);
}

bool lua_budget_game_work_stopped() {
  lua_State *const L = interrupt_target.load(kRelaxed);
  LuaBudget *budget = L ? budget_of(L) : nullptr;
  if (!budget || budget->depth == 0) return false;
  if (budget->stopping != LUA_STOP_NONE) return true;
  if (quit_requested && quit_requested()) {
    stop(budget, LUA_STOP_QUIT);
    return true;
  }
  // The wall alone: the thread's CPU clock counts the game's work too, which is
  // credited back only when the call returns, and the wall is the figure that holds
  // the game's work.
  const long long wall = wall_now_us();
  const long long begin = budget->running.call_begin_us;
  return wall_passed(budget, wall, begin > 0 ? wall - begin : 0);
}

void lua_budget_new_frame(LuaBudget *budget) {
  if (!budget) return;
  budget->in_frame = true;
  budget->frame_used_us = 0;
  budget->drawn = LuaDrawn{};
  budget->drawing_spent = false;
}

bool lua_budget_frame_spent(const LuaBudget *budget) {
  return budget && budget->in_frame && budget->depth == 0 &&
         (budget->frame_used_us >= static_cast<long long>(LUA_FRAME_SECONDS * 1e6) || budget->drawing_spent);
}

namespace {

// The frame's drawing with asked added: true when it stays within every figure
// (and is taken), else false with the figure it passed in draw_passed and the
// frame's drawing spent (nothing taken).
bool take_frame_draw(LuaBudget *budget, const LuaDrawn &asked) {
  // Added with a saturation: a count past the figure is all the check needs.
  auto sum = [](long long a, long long b) { return b > LLONG_MAX - a ? LLONG_MAX : a + b; };
  const LuaDrawn would = {sum(budget->drawn.calls, std::max(0LL, asked.calls)),
                          sum(budget->drawn.vertices, std::max(0LL, asked.vertices)),
                          sum(budget->drawn.pixels, std::max(0LL, asked.pixels))};
  const bool passed[] = {would.calls > LUA_FRAME_DRAW_CALLS, would.vertices > LUA_FRAME_DRAW_VERTICES,
                         would.pixels > LUA_FRAME_DRAW_PIXELS};
  for (int i = 0; i < 3; i++) {
    if (!passed[i]) continue;
    budget->draw_passed = i;
    budget->drawing_spent = true;
    return false;
  }
  budget->drawn = would;
  return true;
}

LuaDrawn frame_draw_left(const LuaBudget *budget) {
  return LuaDrawn{LUA_FRAME_DRAW_CALLS - budget->drawn.calls, LUA_FRAME_DRAW_VERTICES - budget->drawn.vertices,
                  LUA_FRAME_DRAW_PIXELS - budget->drawn.pixels};
}

}  // namespace

void lua_budget_draw_figure_text(int passed, char *out, size_t size) {
  static const char *const texts[] = {"took more than %lld draw calls", "took more than %lld vertices",
                                      "covered more than %lld pixels"};
  static const long long figure[] = {LUA_FRAME_DRAW_CALLS, LUA_FRAME_DRAW_VERTICES, LUA_FRAME_DRAW_PIXELS};
  const int i = passed < 0 || passed > 2 ? 2 : passed;
  snprintf(out, size, texts[i], figure[i]);
}

void lua_budget_draw(lua_State *L, const LuaDrawn &asked) {
  LuaBudget *budget = budget_of(L);
  if (!budget || budget->depth == 0) return;
  if (budget->stopping != LUA_STOP_NONE) raise_stop(L, budget, 1);
  if (take_frame_draw(budget, asked)) return;
  stop(budget, LUA_STOP_DRAW);
  raise_stop(L, budget, 1);
}

bool lua_budget_draw_left(lua_State *L, LuaDrawn *left) {
  LuaBudget *budget = budget_of(L);
  if (!budget || budget->depth == 0) return false;
  if (budget->stopping != LUA_STOP_NONE) raise_stop(L, budget, 1);
  *left = frame_draw_left(budget);
  return true;
}

bool lua_budget_frame_draw_left(const LuaBudget *budget, LuaDrawn *left) {
  if (!budget || !budget->in_frame || budget->drawing_spent) return false;
  *left = frame_draw_left(budget);
  return true;
}

bool lua_budget_frame_draw(LuaBudget *budget, const LuaDrawn &asked) {
  if (!budget || !budget->in_frame) return true;
  return take_frame_draw(budget, asked);
}

bool lua_script_running() { return entries_running.load(kRelaxed) > 0; }

lua_State *lua_budget_api_caller() { return entries_running.load(kRelaxed) > 0 ? api_caller : nullptr; }

bool lua_script_place(lua_State *L, int level, char *out, size_t size) {
  if (out && size > 0) out[0] = '\0';
  if (!L || !out || size == 0) return false;
  lua_Debug ar;
  for (int at = level; lua_getstack(L, at, &ar); at++) {
    if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0) {
      snprintf(out, size, "%s:%d:", ar.short_src, ar.currentline);
      return true;
    }
  }
  return false;
}

void lua_register_api(lua_State *L, const char *name, lua_CFunction function) {
  lua_pushstring(L, name);
  lua_pushlightuserdata(L, reinterpret_cast<void *>(function));
  lua_pushcclosure(L, api_call, 1);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

void lua_budget_grace_begin(lua_State *L) {
  if (LuaBudget *budget = budget_of(L)) budget->running.grace++;
}
void lua_budget_grace_end(lua_State *L) {
  if (LuaBudget *budget = budget_of(L)) budget->running.grace--;
}

void lua_set_budget_clocks(long long (*cpu_us)(), long long (*wall_us)(), long long (*paused_us)()) {
  cpu_clock_us = cpu_us ? cpu_us : thread_cpu_us;
  wall_clock_us = wall_us ? wall_us : steady_now_us;
  paused_clock_us = paused_us ? paused_us : thread_paused_us;
}

long long lua_system_paused_us() { return thread_paused_us(); }

void lua_set_quit_check(int (*check)()) { quit_requested = check; }

void lua_set_watchdog_start_hold(void (*hold)()) { watchdog_start_hold = hold; }
