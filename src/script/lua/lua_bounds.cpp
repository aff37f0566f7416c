// The scripts' libraries held to the budget (lua_bounds.h).
//
// Catches. pcall, xpcall (lua_sandbox.cpp), coroutine.resume and the functions
// coroutine.wrap makes are where a script could catch its own stop and go on: each
// raises it again. coroutine.create and wrap install the count hook on the thread,
// and every resume counts as a switch (lua_budget_resuming), so a tree of threads
// that each run a little is held to the same budget as one.
//
// Finalisers. Lua runs a finaliser (__gc) with hooks off, at any allocation, also
// outside every entry and in lua_close: a finaliser of script code would be
// unbounded. Lua 5.1 runs __gc only for full userdata, and a script reaches full
// userdata with a metatable only through newproxy (removed) and the io library's
// file handles, whose metatable all of them share: getmetatable gives false for it,
// and its __index is a table of the methods alone (it was the metatable itself, so
// io.stdout.__index led to it). The game's API hands scripts no userdata (light
// userdata has no metatable of its own). So no script code ever runs as a
// finaliser, and lua_close runs only the library's own.
//
// Long calls inside C. A look at the clock between two Lua instructions cannot end
// a call that works inside C; each library function is decided below. A function
// whose work is bounded by its arguments' size (at most LUA_BLOCK_LIMIT a string,
// a table's size) and that allocates as it goes is held by the allocator, which
// counts allocation as work, looks at the clock and refuses memory once the entry is
// stopped. The others are bounded before they start: the result's size checked
// against what the script may still hold (lua_budget_room), the work charged
// (lua_budget_charge), a count or a range refused past what any table can hold, or
// the function a C loop calls counted call by call.
//
//   base:   assert, error, getfenv, setfenv, getmetatable, setmetatable, rawequal,
//           rawget, rawset, next, ipairs, pairs, select, type, gcinfo, tostring (its
//           __tostring is the script's own code): constant work or over their
//           arguments. select gives at most the values it was given. unpack: see
//           "Integers" below. tonumber: reading a long string of digits takes long
//           without allocating: charged by length; a base beyond an int refused. collectgarbage: a full cycle walks the
//           whole heap: "collect" and "step" are charged by it; "stop", "setpause"
//           and "setstepmul" hold only until the outermost entry ends. print: at
//           most LUA_BLOCK_LIMIT bytes a call (8000 arguments of a long string would
//           be gigabytes), charged. loadstring, load, dofile, loadfile, require:
//           compiling is charged by the source's length (lua_sandbox.cpp).
//           newproxy: removed (finalisers). pcall, xpcall: catches.
//   coroutine: create, resume, wrap: catches; status, running, yield: constant.
//   string: len, byte, char, sub, upper, lower, reverse, dump: over a string of at
//           most LUA_BLOCK_LIMIT, allocating as they go (byte gives at most 8000
//           values). rep: an empty string or a count below one gives "" at once (the
//           library would loop up to 2^31 times for it); a longer result than the
//           script may hold is refused. format: the result's length is known from
//           its format and its string arguments: refused past the room, charged.
//           find, match, gmatch, gsub: the pattern matcher's own bounds.
//   table:  concat: the result's length summed first, refused past the room, charged.
//           insert: moving entries to make room at a position far below the first
//           would run up to 2^31 steps without allocating: a move longer than any
//           table can hold is refused ("position out of bounds"), the rest charged.
//           remove: moves at most the table's length. sort: a quicksort can take
//           n^2 comparisons: a comparison in the script's Lua code meets the count
//           hook; the default order of at most 4096 numbers or short strings is
//           charged and left as it is; past that, or for a C function as the
//           comparison, each comparison is counted, charged by the strings compared.
//           foreach, foreachi: a C function as the function is counted call by call
//           (run by a C loop, it would never meet the count hook). maxn, getn: over
//           the table. setn: raises.
//   math:   constant work. random: see "Integers".
//   os:     clock, date (its result allocates), difftime, time: bounded. setlocale
//           answers queries only: a locale set by a script would change how the
//           game writes its numbers and make every string comparison costly. The
//           rest is removed or fenced by the sandbox.
//   io:     write and a file's write: at most LUA_BLOCK_LIMIT bytes a call, charged.
//           read and lines: their results allocate, but a file's read of a number
//           ("*n") scans without allocating: refused with more than LUA_BLOCK_LIMIT
//           bytes left in the file, charged. io.read reads the game's standard input
//           and is the sandbox's to remove. open, close, flush, seek, setvbuf, type,
//           input, output: constant work.
//
// Integers. The library reads most counts and positions as an int through a cast
// of the number (luaL_checkint): a number beyond an int wraps (2^32 + 1 reads as 1,
// 2^31 as -2^31), and its arithmetic on them is signed int arithmetic, whose
// overflow the compiler may assume never happens. Each function a script reaches:
//   unpack(t, i, j): counts j - i + 1 in an int and tests the count for overflow
//           with n <= 0, a test the compiler removed (i <= e was checked just
//           before): unpack({}, -2^31, 2^31 - 1) counts 0, passes the stack check
//           and pushes 2^32 values past the stack. Refused before it starts: a
//           bound beyond an int ("position out of bounds"), and a range of more
//           values than the C stack takes (the library's "too many results to
//           unpack").
//   table.concat(t, sep, i, j), table.insert(t, pos, v): a bound beyond an int
//           refused ("position out of bounds"), so the check above sees the range
//           the library walks.
//   math.random(m, n): n - m + 1 in an int: a bound beyond an int wraps, and an
//           interval wider than an int overflows (every result was m). Both
//           refused ("interval too large").
//   tonumber(s, base): a base beyond an int wraps into 2..36 (2^32 + 16 read as 16):
//           refused ("base out of range", the library's message for a bad base).
//   Safe as the library has them: string.sub, byte and find take positions as
//           64-bit integers clipped to the string (string.byte also checks its
//           count against the stack); string.char checks each wrapped code is a
//           byte; string.rep's count is decided above (a wrapped count only ever
//           gives a shorter result); select clips its index to the values it got;
//           table.remove moves at most the table's length; error, getfenv and
//           setfenv walk at most the calls there are (a wrapped level is another
//           level, checked like any); string.format's widths and precisions have
//           two digits at most and its items fit its 512-byte buffer; ipairs stops
//           at the first nil after a wrap; collectgarbage's argument is decided
//           above; gsub's count only limits the replacements. A wrapped number in
//           these gives the library's 5.1 result, never more work or memory.
#include "script/lua/lua_bounds.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "script/lua/lua_budget.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// ---- catches ----

int bounded_pcall(lua_State *L) {
  luaL_checkany(L, 1);
  const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_budget_raise_if_stopped(L);
  lua_pushboolean(L, status == 0);
  lua_insert(L, 1);
  return lua_gettop(L);
}

// The library's coroutine functions, with the budget's count on every thread and at
// every switch.
enum { CO_RUNNING, CO_SUSPENDED, CO_NORMAL, CO_DEAD };
const char *const kCoroutineStatus[] = {"running", "suspended", "normal", "dead"};

int coroutine_status(lua_State *L, lua_State *co) {
  if (L == co) return CO_RUNNING;
  switch (lua_status(co)) {
    case LUA_YIELD:
      return CO_SUSPENDED;
    case 0: {
      lua_Debug ar;
      if (lua_getstack(co, 0, &ar) > 0) return CO_NORMAL;
      return lua_gettop(co) == 0 ? CO_DEAD : CO_SUSPENDED;
    }
    default:
      return CO_DEAD;
  }
}

// Resumes co with narg values from L's top: the number of results moved to L, or -1
// with the error on L's top. Raises the stop, when the entry is stopped, before or
// after.
int resume_thread(lua_State *L, lua_State *co, int narg) {
  const int status = coroutine_status(L, co);
  if (!lua_checkstack(co, narg)) return luaL_error(L, "too many arguments to resume");
  if (status != CO_SUSPENDED) {
    lua_pushfstring(L, "cannot resume %s coroutine", kCoroutineStatus[status]);
    return -1;
  }
  lua_State *outer = lua_budget_resuming(L, co);
  lua_xmove(L, co, narg);
  lua_setlevel(L, co);
  const int resumed = lua_resume(co, narg);
  lua_budget_resumed(L, outer);
  if (resumed == 0 || resumed == LUA_YIELD) {
    const int results = lua_gettop(co);
    if (!lua_checkstack(L, results + 1)) return luaL_error(L, "too many results to resume");
    lua_xmove(co, L, results);
    return results;
  }
  lua_xmove(co, L, 1);
  return -1;
}

int bounded_resume(lua_State *L) {
  lua_State *co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  const int results = resume_thread(L, co, lua_gettop(L) - 1);
  if (results < 0) {
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
  }
  lua_pushboolean(L, 1);
  lua_insert(L, -(results + 1));
  return results + 1;
}

// A new thread running the function at index 1, pushed.
lua_State *new_thread(lua_State *L) {
  lua_budget_raise_if_stopped(L);
  lua_State *co = lua_newthread(L);
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_budget_watch_thread(L, co);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  return co;
}

int bounded_create(lua_State *L) {
  new_thread(L);
  return 1;
}

int wrapped_thread(lua_State *L) {
  lua_State *co = lua_tothread(L, lua_upvalueindex(1));
  const int results = resume_thread(L, co, lua_gettop(L));
  if (results < 0) {
    if (lua_isstring(L, -1)) {  // the position of the call, as the library adds it
      luaL_where(L, 1);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    return lua_error(L);
  }
  return results;
}

int bounded_wrap(lua_State *L) {
  new_thread(L);
  lua_pushcclosure(L, wrapped_thread, 1);
  return 1;
}

// ---- the library functions bounded before they start ----

// What one comparison or call counted call by call is worth, beside the strings it
// compares.
constexpr long long kCallWork = 64;
// Sorting this many entries or fewer costs little whatever the order.
constexpr size_t kSortDirect = 64;
// Sorting this many numbers or short strings costs at most a few tenths of a second
// in the worst order (n^2 comparisons), where the watchdog can end the script at
// the next instruction; a string this short compares at once.
constexpr size_t kSortPlain = 4096;
constexpr size_t kShortString = 256;
// More entries than any table can hold (one block of LUA_BLOCK_LIMIT bytes at most
// for its array part and one for its hash part).
constexpr double kTableEntriesMax = static_cast<double>(LUA_BLOCK_LIMIT / 8);
// The longest text a number becomes ("%.14g"); a format item other than %s and %q
// gives at most 512 bytes (the library's buffer).
constexpr size_t kNumberText = 32;
constexpr size_t kFormatItem = 512;

[[noreturn]] void refuse_result(lua_State *L, const char *function, double bytes) {
  char size[32];
  snprintf(size, sizeof size, "%.0f", bytes);
  luaL_error(L, "%s: not enough memory for a result of %s bytes", function, size);
  abort();  // luaL_error does not return
}

void check_room(lua_State *L, const char *function, double bytes) {
  if (bytes > static_cast<double>(lua_budget_room(L))) refuse_result(L, function, bytes);
}

// The length of a string or number argument as the library would write it; 0 for
// anything else (the library raises its own error for it).
size_t text_length(lua_State *L, int index) {
  if (lua_type(L, index) == LUA_TSTRING) return lua_objlen(L, index);
  if (lua_type(L, index) == LUA_TNUMBER) return kNumberText;
  return 0;
}

constexpr char kPositionBeyond[] = "position out of bounds";

// An integer argument (fallback when absent), truncated as the library does; false
// when it is not a number, which the library refuses with its own message. A number
// beyond an int (NaN too) would wrap inside the library: refused with beyond.
bool int_argument(lua_State *L, int index, double fallback, const char *beyond, double *value) {
  if (lua_isnoneornil(L, index)) {
    *value = fallback;
    return true;
  }
  if (!lua_isnumber(L, index)) return false;
  *value = std::trunc(lua_tonumber(L, index));
  if (!(*value >= INT_MIN && *value <= INT_MAX)) luaL_argerror(L, index, beyond);
  return true;
}

// Each returns the number of results it pushed itself, or -1 to let the library's
// function run.

int check_tonumber(lua_State *L) {
  double base = 0;
  int_argument(L, 2, 10, "base out of range", &base);
  if (lua_type(L, 1) == LUA_TSTRING) lua_budget_charge(L, static_cast<long long>(lua_objlen(L, 1)));
  return -1;
}

// unpack: its bounds within an int, and no more values than the C stack takes
// (see "Integers" above).
int check_unpack(lua_State *L) {
  if (!lua_istable(L, 1)) return -1;
  double first = 0;
  double last = 0;
  if (!int_argument(L, 2, 1, kPositionBeyond, &first) ||
      !int_argument(L, 3, static_cast<double>(lua_objlen(L, 1)), kPositionBeyond, &last)) {
    return -1;
  }
  if (last - first + 1 > LUAI_MAXCSTACK) return luaL_error(L, "too many results to unpack");
  return -1;
}

// math.random(m [, n]): bounds within an int, and an interval no wider than an int.
int check_random(lua_State *L) {
  const int given = lua_gettop(L);
  if (given < 1 || given > 2) return -1;
  double low = 1;
  double up = 0;
  if (!int_argument(L, 1, 0, "interval too large", given == 1 ? &up : &low)) return -1;
  if (given == 2 && !int_argument(L, 2, 0, "interval too large", &up)) return -1;
  if (up - low + 1 > INT_MAX) return luaL_argerror(L, given, "interval too large");
  return -1;
}

int check_collectgarbage(lua_State *L) {
  if (!lua_isnoneornil(L, 1) && lua_type(L, 1) != LUA_TSTRING) return -1;
  const char *option = luaL_optstring(L, 1, "collect");
  if (!strcmp(option, "collect") || !strcmp(option, "step")) {
    lua_budget_charge(L, static_cast<long long>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024);
  } else if (!strcmp(option, "stop") || !strcmp(option, "setpause") || !strcmp(option, "setstepmul")) {
    lua_budget_collector_changed(L);
  }
  return -1;
}

// print, io.write and a file's write from argument first on.
void check_output(lua_State *L, int first, const char *function) {
  double bytes = 0;
  for (int i = first; i <= lua_gettop(L); i++) bytes += static_cast<double>(text_length(L, i));
  if (bytes > static_cast<double>(LUA_BLOCK_LIMIT)) {
    luaL_error(L, "%s: more than %d MB in one call", function, static_cast<int>(LUA_BLOCK_LIMIT >> 20));
  }
  lua_budget_charge(L, static_cast<long long>(bytes));
}
int check_print(lua_State *L) {
  check_output(L, 1, "print");
  return -1;
}
int check_io_write(lua_State *L) {
  check_output(L, 1, "write");
  return -1;
}
int check_file_write(lua_State *L) {
  check_output(L, 2, "write");
  return -1;
}

// A file's read: reading a number ("*n") runs the C library's scanf, which skips
// blanks and reads digits for as long as the file has them, without allocating:
// refused when more than LUA_BLOCK_LIMIT bytes remain to be read (a file the script
// may have written itself over many calls). The other formats allocate as they go.
int check_file_read(lua_State *L) {
  bool number = false;
  for (int i = 2; i <= lua_gettop(L); i++) {
    if (lua_type(L, i) == LUA_TSTRING && strncmp(lua_tostring(L, i), "*n", 2) == 0) number = true;
  }
  FILE **file = static_cast<FILE **>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
  if (!number || !*file) return -1;
  struct stat st;
  const long at = ftell(*file);
  long size = -1;
  if (fileno(*file) >= 0) {
    if (fstat(fileno(*file), &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<long>(st.st_size);
  } else if (at >= 0 && fseek(*file, 0, SEEK_END) == 0) {
    // A stream the file policy counts a script's writes through has no descriptor
    // of its own: its end, found by seeking.
    size = ftell(*file);
    if (fseek(*file, at, SEEK_SET) != 0) size = -1;
  }
  if (size >= 0 && at >= 0) {
    const double left = static_cast<double>(size) - static_cast<double>(at);
    if (left > static_cast<double>(LUA_BLOCK_LIMIT)) {
      luaL_error(L, "read: a number from a file with more than %d MB left", static_cast<int>(LUA_BLOCK_LIMIT >> 20));
    }
    lua_budget_charge(L, static_cast<long long>(left));
  }
  return -1;
}

int check_rep(lua_State *L) {
  size_t length = 0;
  luaL_checklstring(L, 1, &length);
  const lua_Number count = luaL_checknumber(L, 2);
  if (length == 0 || !(count >= 1)) {
    lua_pushliteral(L, "");
    return 1;
  }
  const double bytes = static_cast<double>(length) * std::trunc(count);
  check_room(L, "string.rep", bytes);
  lua_budget_charge(L, static_cast<long long>(bytes));
  return -1;
}

// The length of %q of the string at index: the library's escapes.
double quoted_length(lua_State *L, int index) {
  size_t length = 0;
  const char *s = lua_tolstring(L, index, &length);
  double bytes = 2;
  for (size_t i = 0; i < length; i++) {
    switch (s[i]) {
      case '"': case '\\': case '\n': case '\r': bytes += 2; break;
      case '\0': bytes += 4; break;
      default: bytes += 1; break;
    }
  }
  return bytes;
}

// The most string.format can give for its format and arguments; the format's
// errors are left to the library.
int check_format(lua_State *L) {
  if (lua_type(L, 1) != LUA_TSTRING) return -1;
  size_t length = 0;
  const char *format = lua_tolstring(L, 1, &length);
  const char *end = format + length;
  const int top = lua_gettop(L);
  int arg = 1;
  double bytes = 0;
  for (const char *c = format; c < end; c++) {
    if (*c != '%') {
      bytes += 1;
    } else if (c + 1 < end && c[1] == '%') {
      bytes += 1;
      c++;
    } else {
      if (++arg > top) break;
      while (c + 1 < end && strchr("-+ #0123456789.", c[1])) c++;
      if (c + 1 >= end) break;
      const char conversion = *++c;
      if (conversion == 'q' && lua_type(L, arg) == LUA_TSTRING) {
        bytes += quoted_length(L, arg);
      } else if (conversion == 's') {
        bytes += static_cast<double>(text_length(L, arg) + 100);  // a width pads to 99 at most
      } else {
        bytes += kFormatItem;
      }
    }
  }
  check_room(L, "string.format", bytes);
  lua_budget_charge(L, static_cast<long long>(bytes));
  return -1;
}

int check_concat(lua_State *L) {
  if (!lua_istable(L, 1)) return -1;
  size_t separator = 0;
  if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) {
    separator = text_length(L, 2);
  } else if (!lua_isnoneornil(L, 2)) {
    return -1;
  }
  double first = 0;
  double last = 0;
  if (!int_argument(L, 3, 1, kPositionBeyond, &first) ||
      !int_argument(L, 4, static_cast<double>(lua_objlen(L, 1)), kPositionBeyond, &last)) {
    return -1;
  }
  // The entries up to the first the library would refuse: no more than the table has.
  double bytes = 0;
  double entries = 0;
  for (double i = first; i <= last; i++) {
    lua_rawgeti(L, 1, static_cast<int>(i));
    const int type = lua_type(L, -1);
    if (type == LUA_TNUMBER) {
      char text[64];
      bytes += snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(L, -1));
    } else if (type == LUA_TSTRING) {
      bytes += static_cast<double>(lua_objlen(L, -1));
    }
    lua_pop(L, 1);
    if (type != LUA_TNUMBER && type != LUA_TSTRING) break;
    if (i < last) bytes += static_cast<double>(separator);
    entries++;
  }
  check_room(L, "table.concat", bytes);
  lua_budget_charge(L, static_cast<long long>(bytes + entries * 16));
  return -1;
}

int check_insert(lua_State *L) {
  if (lua_gettop(L) != 3 || !lua_istable(L, 1) || !lua_isnumber(L, 2)) return -1;
  const double end = static_cast<double>(lua_objlen(L, 1)) + 1;
  double position = 0;
  if (!int_argument(L, 2, 0, kPositionBeyond, &position) || end - position > kTableEntriesMax) {
    return luaL_argerror(L, 2, kPositionBeyond);
  }
  if (end > position) lua_budget_charge(L, static_cast<long long>((end - position) * 16));
  return -1;
}

// The comparison or function a C loop of the library calls, counted call by call:
// the upvalue is the script's function (nil: the default order of table.sort).
int counted_call(lua_State *L) {
  if (lua_isnil(L, lua_upvalueindex(1))) {
    long long work = kCallWork;
    if (lua_type(L, 1) == LUA_TSTRING && lua_type(L, 2) == LUA_TSTRING) {
      work += static_cast<long long>(std::min(lua_objlen(L, 1), lua_objlen(L, 2)));
    }
    lua_budget_charge(L, work);
    lua_pushboolean(L, lua_lessthan(L, 1, 2));
    return 1;
  }
  lua_budget_charge(L, kCallWork);
  return lua_call_upvalue(L);
}

// Puts the counted form in place of the function argument 2 (nil for none).
void count_calls_of_argument_2(lua_State *L) {
  lua_settop(L, 2);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, counted_call, 1);
  lua_replace(L, 2);
}

// True when every entry 1..n is a number, or a string of at most kShortString
// bytes: each comparison of the default order then costs little.
bool short_entries(lua_State *L, size_t n) {
  for (size_t i = 1; i <= n; i++) {
    lua_rawgeti(L, 1, static_cast<int>(i));
    const int type = lua_type(L, -1);
    const bool short_entry = type == LUA_TNUMBER || (type == LUA_TSTRING && lua_objlen(L, -1) <= kShortString);
    lua_pop(L, 1);
    if (!short_entry) return false;
  }
  return true;
}

// A comparison of the script's own Lua code meets the count hook and the watchdog:
// it stays as it is. The default order of up to kSortPlain short entries costs at
// most kSortPlain^2 cheap comparisons, even in the order that makes the library's
// quicksort slowest: it stays too, charged. Past that, and for a C function as the
// comparison, each comparison is counted.
int check_sort(lua_State *L) {
  if (!lua_istable(L, 1)) return -1;
  const size_t n = lua_objlen(L, 1);
  if (n <= kSortDirect || (lua_isfunction(L, 2) && !lua_iscfunction(L, 2))) return -1;
  if (!lua_isnoneornil(L, 2) && !lua_isfunction(L, 2)) return -1;
  lua_budget_charge(L, static_cast<long long>(n) * 16);
  if (lua_isnoneornil(L, 2) && n <= kSortPlain && short_entries(L, n)) {
    lua_budget_charge(L, static_cast<long long>(n * std::log2(static_cast<double>(n))) * kCallWork);
    return -1;
  }
  count_calls_of_argument_2(L);
  return -1;
}

// foreach and foreachi: a Lua function meets the count hook; a C function is counted.
int check_callback(lua_State *L) {
  if (lua_iscfunction(L, 2)) count_calls_of_argument_2(L);
  return -1;
}

int check_setlocale(lua_State *L) {
  if (lua_isnoneornil(L, 1)) return -1;
  lua_pushnil(L);
  return 1;
}

// Where a bounded function lives: a library table, the globals, or the methods of
// the file handles.
constexpr const char *kGlobals = nullptr;
constexpr const char *kFileMethods = LUA_FILEHANDLE;

struct BoundRow {
  const char *table;
  const char *name;
  int (*check)(lua_State *L);
};

// clang-format off
constexpr BoundRow kBoundRows[] = {
    // table         name              check
    {kGlobals,       "tonumber",       check_tonumber},
    {kGlobals,       "unpack",         check_unpack},
    {kGlobals,       "collectgarbage", check_collectgarbage},
    {kGlobals,       "print",          check_print},
    {"string",       "rep",            check_rep},
    {"string",       "format",         check_format},
    {"table",        "concat",         check_concat},
    {"table",        "insert",         check_insert},
    {"table",        "sort",           check_sort},
    {"table",        "foreach",        check_callback},
    {"table",        "foreachi",       check_callback},
    {"math",         "random",         check_random},
    {"io",           "write",          check_io_write},
    {kFileMethods,   "write",          check_file_write},
    {kFileMethods,   "read",           check_file_read},
    {"os",           "setlocale",      check_setlocale},
};
// clang-format on
constexpr size_t kBoundCount = std::size(kBoundRows);

// The library's functions, the same for every state.
lua_CFunction bound_originals[kBoundCount];

// The check, then the library's own function in the same call: its argument errors
// name the function as the script called it.
template <size_t Row>
int bounded_function(lua_State *L) {
  const int results = kBoundRows[Row].check(L);
  return results >= 0 ? results : bound_originals[Row](L);
}

template <size_t... Rows>
constexpr auto make_bounded(std::index_sequence<Rows...>) {
  return std::array<lua_CFunction, sizeof...(Rows)>{bounded_function<Rows>...};
}
constexpr auto kBoundedFunctions = make_bounded(std::make_index_sequence<kBoundCount>());

// Pushes the table a row names.
void push_row_table(lua_State *L, const char *table) {
  if (table == kGlobals) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
  } else if (table == kFileMethods) {
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_getfield(L, -1, "__index");
    lua_remove(L, -2);
  } else {
    lua_getfield(L, LUA_GLOBALSINDEX, table);
  }
}

void bound_functions(lua_State *L) {
  for (size_t row = 0; row < kBoundCount; row++) {
    push_row_table(L, kBoundRows[row].table);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      continue;
    }
    lua_getfield(L, -1, kBoundRows[row].name);
    const lua_CFunction original = lua_tocfunction(L, -1);
    if (!original) {
      lua_pop(L, 2);
      continue;
    }
    bound_originals[row] = original;
    lua_pushcfunction(L, kBoundedFunctions[row]);
    // The io functions find the default files in their environment.
    lua_getfenv(L, -2);
    lua_setfenv(L, -2);
    lua_setfield(L, -3, kBoundRows[row].name);
    lua_pop(L, 2);
  }
}

// The file handles' metatable out of reach: its methods in a table of their own.
void seal_file_handles(lua_State *L) {
  luaL_getmetatable(L, LUA_FILEHANDLE);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_newtable(L);
  lua_pushnil(L);
  while (lua_next(L, -3) != 0) {
    const bool metamethod = lua_type(L, -2) == LUA_TSTRING && strncmp(lua_tostring(L, -2), "__", 2) == 0;
    if (metamethod) {
      lua_pop(L, 1);
    } else {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, -4);
    }
  }
  lua_setfield(L, -2, "__index");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_pop(L, 1);
}

void set_function(lua_State *L, const char *table, const char *name, lua_CFunction function) {
  push_row_table(L, table);
  lua_pushcfunction(L, function);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace

int lua_call_upvalue(lua_State *L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

void lua_bound_libraries(lua_State *L) {
  set_function(L, kGlobals, "pcall", bounded_pcall);
  set_function(L, "coroutine", "create", bounded_create);
  set_function(L, "coroutine", "resume", bounded_resume);
  set_function(L, "coroutine", "wrap", bounded_wrap);
  lua_pushnil(L);
  lua_setfield(L, LUA_GLOBALSINDEX, "newproxy");
  seal_file_handles(L);
  bound_functions(L);
}
