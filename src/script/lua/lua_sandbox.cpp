// The seven standard libraries scripts get, with what would let a script leave the
// game folder taken out or fenced. Scripts come from downloads, other players and
// the game server's RUN, so none may start a program, quit the game, read the
// environment, load native code, or touch a file the file policy does not give
// them (sim/file_policy.h): they read the game folder but the account, and write
// only under data/script.
//
// Names that open, remove or rename files pass the policy as the script's: the
// file is opened beneath the game folder, so a link out of it (even one swapped in
// meanwhile) leads nowhere, and the handles are the io library's own kind. dofile,
// loadfile and require read only under data/script. A refused name fails the way a
// missing file does. The game's standard input is not there for scripts.
// The wrappers call the library's own functions, kept in a registry table no
// script can reach (the debug library is not opened). The pattern functions of the
// string table are the project's own, bounded (lua_pattern.h). No loader takes a
// precompiled chunk: the interpreter does not check bytecode, and a crafted one
// reaches past its memory.
#include "script/lua/lua_sandbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <string>

#include "script/lua/lua_bounds.h"
#include "script/lua/lua_budget.h"
#include "script/lua/lua_pattern.h"
#include "sim/file_policy.h"
#include "sim/util.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// The registry field holding the library originals the wrappers call.
constexpr const char *kOriginals = "kelmorad.sandbox.originals";
constexpr const char *kScriptDir = GAME_SCRIPT_FOLDER;

// The io library's own table of its functions' environment, kept with the
// originals: a handle made here takes it, so closing it goes to the library's own
// close (liolib reads __close from the handle's environment).
constexpr const char *kIoEnvironment = "io.environment";
// The closed handle that stands where the game's standard input stood.
constexpr const char *kNoInput = "io.noinput";
// The handles' own lines method.
constexpr const char *kFileLines = "file.lines";
// The io environment's slot of the default input file.
constexpr int kInputSlot = 1;

constexpr const char *kNoStandardInput = "standard input is not available to scripts";

// A name dofile, loadfile and require may read: one under data/script.
bool script_name(const char *name) {
  return name && strncmp(name, kScriptDir, strlen(kScriptDir)) == 0 && name[strlen(kScriptDir)] != '\0';
}

// Pushes the kept original library function (or value) `key`.
void push_original(lua_State *L, const char *key) {
  lua_getfield(L, LUA_REGISTRYINDEX, kOriginals);
  lua_getfield(L, -1, key);
  lua_remove(L, -2);
}

// Calls the original `key` with the same arguments, returning all its results.
int forward(lua_State *L, const char *key) {
  const int n = lua_gettop(L);
  push_original(L, key);
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// What the library returns for a failed open, remove or rename: nil, "<name>:
// <reason>" and the error number.
int failure_result(lua_State *L, const char *name, int error) {
  lua_pushnil(L);
  lua_pushfstring(L, "%s: %s", name, strerror(error));
  lua_pushinteger(L, error);
  return 3;
}

// Pushes a closed file handle made the library's way: its metatable, and the io
// environment that holds the close function. The caller puts the FILE* in, after
// opening it: made first, the handle's memory can fail without a file to lose.
FILE **push_file_handle(lua_State *L) {
  FILE **slot = static_cast<FILE **>(lua_newuserdata(L, sizeof(FILE *)));
  *slot = nullptr;
  luaL_getmetatable(L, LUA_FILEHANDLE);
  lua_setmetatable(L, -2);
  push_original(L, kIoEnvironment);
  lua_setfenv(L, -2);
  return slot;
}

// Opens name through the policy as the script's into a new handle on the stack;
// false (the handle popped) with errno set.
bool push_opened(lua_State *L, const char *name, const char *mode) {
  FILE **slot = push_file_handle(L);
  *slot = file_policy_fopen(FILE_GUEST_SCRIPT, name, mode);
  if (*slot) return true;
  const int error = errno;
  lua_pop(L, 1);
  errno = error;
  return false;
}

// The default input is still the stand-in for the game's standard input.
bool default_input_is_none(lua_State *L) {
  push_original(L, kIoEnvironment);
  lua_rawgeti(L, -1, kInputSlot);
  push_original(L, kNoInput);
  const bool none = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 3);
  return none;
}

// io.open(name [, mode]): a mode with 'w', 'a' or '+' writes.
int safe_io_open(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *mode = luaL_optstring(L, 2, "r");
  if (!push_opened(L, name, mode)) return failure_result(L, name, errno);
  return 1;
}

// The iterator io.lines(name) returns: the file's own lines iterator (upvalue 2),
// and at the end of the file the file (upvalue 1) closed, as the library does. The
// library's own functions are called, kept at the start: a script may change the
// methods of the handles' shared metatable.
int lines_then_close(lua_State *L) {
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_call(L, 0, 1);
  FILE **slot = static_cast<FILE **>(lua_touserdata(L, lua_upvalueindex(1)));
  if (lua_isnil(L, -1) && *slot) {
    push_original(L, "io.close");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_call(L, 1, 0);
  }
  return 1;
}

// io.lines(name): the lines of the file, closed at their end; a refused name
// raises the error a missing file raises. io.lines() reads the default input,
// never the game's standard input.
int safe_io_lines(lua_State *L) {
  if (lua_isnoneornil(L, 1)) {
    if (default_input_is_none(L)) return luaL_error(L, "%s", kNoStandardInput);
    return forward(L, "io.lines");
  }
  const char *name = luaL_checkstring(L, 1);
  if (!push_opened(L, name, "r")) return luaL_error(L, "%s: %s", name, strerror(errno));
  push_original(L, kFileLines);
  lua_pushvalue(L, -2);
  lua_call(L, 1, 1);
  lua_pushcclosure(L, lines_then_close, 2);
  return 1;
}

// io.input(name) and io.output(name) open the name through the policy and hand
// the library the handle; with a handle, or nothing, they stay as they are. The
// stand-in for standard input may be handed back (a script restoring what
// io.input() gave it).
int set_default_file(lua_State *L, const char *key, const char *mode) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    const char *name = lua_tostring(L, 1);
    if (!push_opened(L, name, mode)) {
      return luaL_argerror(L, 1, lua_pushfstring(L, "%s: %s", name, strerror(errno)));
    }
    lua_replace(L, 1);
  }
  return forward(L, key);
}

int safe_io_input(lua_State *L) {
  lua_settop(L, 1);
  push_original(L, kNoInput);
  const bool none = lua_rawequal(L, 1, 2) != 0;
  lua_pop(L, 1);
  if (none) {
    push_original(L, kIoEnvironment);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, kInputSlot);
    lua_pop(L, 1);
    lua_settop(L, 1);
    return 1;
  }
  return set_default_file(L, "io.input", "r");
}
int safe_io_output(lua_State *L) { return set_default_file(L, "io.output", "w"); }

// io.read: the default input a script set with io.input; the game's standard
// input is never read (it would stop the game until someone typed into the
// terminal it was started from): nil and the reason, as at a file's end.
int safe_io_read(lua_State *L) {
  if (default_input_is_none(L)) {
    lua_pushnil(L);
    lua_pushstring(L, kNoStandardInput);
    return 2;
  }
  return forward(L, "io.read");
}

int push_done(lua_State *L, const char *name, int status) {
  if (status != 0) return failure_result(L, name, errno);
  lua_pushboolean(L, 1);
  return 1;
}

int safe_os_remove(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  return push_done(L, name, file_policy_remove(FILE_GUEST_SCRIPT, name));
}

// The library names the first file in every failure, so does this.
int safe_os_rename(lua_State *L) {
  const char *from = luaL_checkstring(L, 1);
  const char *to = luaL_checkstring(L, 2);
  return push_done(L, from, file_policy_rename(FILE_GUEST_SCRIPT, from, to));
}

// Loads the source text of file (closed here) as a chunk named after path, or
// pushes the message: lua_load_source_file's result. Compiling takes time in the
// text's length, which is charged to the running entry once the file is closed; the
// text is held in one buffer of the run's and the chunk's name on the stack, so a
// stop raised by the charge leaves nothing behind to free. (Nothing here runs a
// script's code, so the buffer is never in use twice.) No script is longer than the
// longest string a script may hold.
// The compiler reads a script's text a piece at a time. A script that has the game
// load another (run_cmd's ls: the game's work it asked for, compiled outside any
// entry of its own) has its budget looked at between the pieces, so that the frame
// it asked in keeps its share whatever the length of the text (16 MiB compile in
// some two seconds under the sanitizers); once it is stopped the text ends there.
constexpr size_t kSourcePiece = size_t{64} << 10;
struct SourcePieces {
  const char *next;
  size_t left;
  bool cut;  // the stop ended the text
};
const char *next_source_piece(lua_State *, void *data, size_t *size) {
  SourcePieces *pieces = static_cast<SourcePieces *>(data);
  *size = 0;
  if (pieces->left == 0) return nullptr;
  if (lua_budget_game_work_stopped()) {
    pieces->cut = true;
    return nullptr;
  }
  *size = std::min(pieces->left, kSourcePiece);
  const char *piece = pieces->next;
  pieces->next += *size;
  pieces->left -= *size;
  return piece;
}

int load_opened_source(lua_State *L, FILE *file, const char *path) {
  static std::string text;
  text.clear();
  char buffer[4096];
  size_t n;
  while (text.size() <= LUA_BLOCK_LIMIT && (n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  const bool failed = ferror(file) != 0 || text.size() > LUA_BLOCK_LIMIT;
  fclose(file);
  if (failed) {
    lua_pushfstring(L, "cannot read %s", path);
    return LUA_ERRFILE;
  }
  lua_budget_charge(L, static_cast<long long>(text.size()));
  if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
    lua_pushfstring(L, "%s: precompiled chunks are not loaded", path);
    return LUA_ERRSYNTAX;
  }
  // A first line starting with '#' (a Unix script header) is skipped, as the
  // library's own file loader does; the line feed stays so line numbers hold.
  size_t start = 0;
  if (!text.empty() && text[0] == '#') {
    start = text.find('\n');
    if (start == std::string::npos) start = text.size();
  }
  char chunk_name[PATH_MAX + 2];
  snprintf(chunk_name, sizeof chunk_name, "@%s", path);
  SourcePieces pieces = {text.data() + start, text.size() - start, false};
  int status = lua_load(L, next_source_piece, &pieces, chunk_name);
  if (pieces.cut) {
    // The end the compiler met was the stop's, not the file's: the text read so far
    // may well compile (a cut inside a comment, or between two statements), and its
    // chunk, all but empty, could end before any look raised the stop, so that the
    // load would pass for a whole one. A cut text never loads.
    lua_pop(L, 1);
    lua_pushfstring(L, "cannot read %s", path);
    status = LUA_ERRFILE;
  }
  // A long script's text is not kept for the rest of the run.
  if (text.capacity() > (size_t{1} << 20)) std::string().swap(text);
  return status;
}

// loadfile(name): the chunk, or nil and the message. Only source text loads: a
// precompiled chunk could break the interpreter's own checks.
int load_script_file(lua_State *L, const char *name) {
  if (!script_name(name)) {
    lua_pushfstring(L, "cannot open %s: %s", name ? name : "stdin", strerror(ENOENT));
    return LUA_ERRFILE;
  }
  return lua_load_source_file(L, name);
}

int safe_loadfile(lua_State *L) {
  const char *name = luaL_optstring(L, 1, nullptr);
  if (load_script_file(L, name) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int safe_dofile(lua_State *L) {
  const char *name = luaL_optstring(L, 1, nullptr);
  const int base = lua_gettop(L);
  if (load_script_file(L, name) != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// xpcall(f, handler) with the handler behind a guard: while a stopped script
// unwinds, the error goes back as it is and the script's handler does not run (the
// interpreter runs it without the budget's hook, so a handler that loops would
// never end).
int guarded_handler(lua_State *L) {
  if (lua_budget_stopping(L)) return 1;
  return lua_call_upvalue(L);
}

int safe_xpcall(lua_State *L) {
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_pushcclosure(L, guarded_handler, 1);  // the handler becomes its upvalue
  lua_insert(L, 1);                         // the guard under the function
  const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  lua_budget_raise_if_stopped(L);
  lua_pushboolean(L, status == 0);
  lua_replace(L, 1);
  return lua_gettop(L);
}

// loadstring and load take source text only. A precompiled chunk is refused the
// way a chunk that does not compile is: nil and the message.
int refuse_precompiled(lua_State *L, const char *chunk_name) {
  lua_pushnil(L);
  lua_pushfstring(L, "%s: precompiled chunks are not loaded", chunk_name);
  return 2;
}

// Compiling takes time in the length of the text, without allocating much for a
// text of blanks or comments: charged to the budget first.
int load_text(lua_State *L, const char *text, size_t length, const char *chunk_name) {
  if (length > 0 && text[0] == LUA_SIGNATURE[0]) return refuse_precompiled(L, chunk_name);
  lua_budget_charge(L, static_cast<long long>(length));
  if (luaL_loadbuffer(L, text, length, chunk_name) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int safe_loadstring(lua_State *L) {
  size_t length = 0;
  const char *text = luaL_checklstring(L, 1, &length);
  const char *chunk_name = luaL_optstring(L, 2, text);
  return load_text(L, text, length, chunk_name);
}

// load(reader [, name]): the reader's pieces, gathered in a Lua buffer (held to the
// memory budget, and freed whatever the reader raises), then loaded as text. Each
// call of the reader counts: a C function as reader never meets the count hook.
int safe_load(lua_State *L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char *chunk_name = luaL_optstring(L, 2, "=(load)");
  lua_settop(L, 2);
  luaL_Buffer text;
  luaL_buffinit(L, &text);
  for (;;) {
    lua_budget_charge(L, 64);
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
    if (lua_objlen(L, -1) == 0) {
      lua_pop(L, 1);
      break;
    }
    luaL_addvalue(&text);
  }
  luaL_pushresult(&text);
  size_t length = 0;
  const char *gathered = lua_tolstring(L, -1, &length);
  return load_text(L, gathered, length, chunk_name);
}

// require's loader for Lua modules: "a.b" is data/script/a/b.lua. The library's own
// loader reads package.path, which a script may change; this one reads only there.
int script_module_loader(lua_State *L) {
  // The path is a Lua string: a raise below (a file that does not compile, a stop
  // of the budget) leaves nothing of C++'s behind.
  const char *module = luaL_checkstring(L, 1);
  lua_pushstring(L, kScriptDir);
  luaL_gsub(L, module, ".", "/");
  lua_pushliteral(L, ".lua");
  lua_concat(L, 3);
  const char *path = lua_tostring(L, -1);
  FILE *file = file_policy_fopen(FILE_GUEST_SCRIPT, path, "rb");
  if (!file) {
    lua_pushfstring(L, "\n\tno file '%s'", path);
    return 1;
  }
  if (load_opened_source(L, file, path) != 0) {
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), path,
                      lua_tostring(L, -1));
  }
  return 1;
}

// Keeps t[field] of the global table `table` in the originals as "table.field".
void keep_original(lua_State *L, const char *table, const char *field) {
  lua_getfield(L, LUA_REGISTRYINDEX, kOriginals);
  lua_getglobal(L, table);
  lua_getfield(L, -1, field);
  const std::string key = std::string(table) + "." + field;
  lua_setfield(L, -3, key.c_str());
  lua_pop(L, 2);
}

void set_field(lua_State *L, const char *table, const char *field, lua_CFunction f) {
  lua_getglobal(L, table);
  if (f) {
    lua_pushcfunction(L, f);
  } else {
    lua_pushnil(L);
  }
  lua_setfield(L, -2, field);
  lua_pop(L, 1);
}

void open_library(lua_State *L, lua_CFunction open, const char *name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

// The io and os functions that name files go through the policy; the game's
// standard input is taken away. Writing the game's standard output and error
// stays (io.write, io.stdout, io.stderr): print writes there already, nothing
// comes back from it, and the time budget bounds how much a script writes.
void fence_files(lua_State *L) {
  keep_original(L, "io", "lines");
  keep_original(L, "io", "input");
  keep_original(L, "io", "output");
  keep_original(L, "io", "read");
  keep_original(L, "io", "close");
  lua_getfield(L, LUA_REGISTRYINDEX, kOriginals);
  luaL_getmetatable(L, LUA_FILEHANDLE);
  lua_getfield(L, -1, "lines");
  lua_setfield(L, -3, kFileLines);
  lua_pop(L, 2);

  // The library functions' environment: it holds the default files and the
  // close function every handle made here needs.
  lua_getfield(L, LUA_REGISTRYINDEX, kOriginals);
  lua_getglobal(L, "io");
  lua_getfield(L, -1, "open");
  lua_getfenv(L, -1);
  lua_setfield(L, -4, kIoEnvironment);
  lua_pop(L, 3);

  // A closed handle stands in the default input's slot, and io.stdin is gone: the
  // game's standard input has no handle left a script can reach.
  push_file_handle(L);
  lua_getfield(L, LUA_REGISTRYINDEX, kOriginals);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, kNoInput);
  push_original(L, kIoEnvironment);
  lua_pushvalue(L, -3);
  lua_rawseti(L, -2, kInputSlot);
  lua_pop(L, 3);
  set_field(L, "io", "stdin", nullptr);

  // clang-format off
  static const struct {
    const char *table, *field;
    lua_CFunction wrapper;
  } fenced[] = {
    {"io", "open",   safe_io_open},
    {"io", "lines",  safe_io_lines},
    {"io", "input",  safe_io_input},
    {"io", "output", safe_io_output},
    {"io", "read",   safe_io_read},
    {"os", "remove", safe_os_remove},
    {"os", "rename", safe_os_rename},
  };
  // clang-format on
  for (const auto &f : fenced) set_field(L, f.table, f.field, f.wrapper);
}

}  // namespace

int lua_load_source_file(lua_State *L, const char *path) {
  FILE *file = file_policy_fopen(FILE_GUEST_SCRIPT, path, "rb");
  if (!file) {
    lua_pushfstring(L, "cannot open %s: %s", path, strerror(errno));
    return LUA_ERRFILE;
  }
  return load_opened_source(L, file, path);
}

void lua_open_sandboxed_libs(lua_State *L) {
  open_library(L, luaopen_base, "");
  open_library(L, luaopen_math, LUA_MATHLIBNAME);
  open_library(L, luaopen_string, LUA_STRLIBNAME);
  open_library(L, luaopen_table, LUA_TABLIBNAME);
  open_library(L, luaopen_io, LUA_IOLIBNAME);
  open_library(L, luaopen_package, LUA_LOADLIBNAME);
  open_library(L, luaopen_os, LUA_OSLIBNAME);

  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kOriginals);
  fence_files(L);

  // Starting programs, quitting, the environment, temporary names and files (a
  // temporary file lies outside data/script), native code.
  set_field(L, "os", "execute", nullptr);
  set_field(L, "os", "exit", nullptr);
  set_field(L, "os", "getenv", nullptr);
  set_field(L, "os", "tmpname", nullptr);
  set_field(L, "io", "tmpfile", nullptr);
  set_field(L, "io", "popen", nullptr);
  set_field(L, "package", "loadlib", nullptr);

  lua_register(L, "dofile", safe_dofile);
  lua_register(L, "loadfile", safe_loadfile);
  lua_register(L, "loadstring", safe_loadstring);
  lua_register(L, "load", safe_load);
  lua_register(L, "xpcall", safe_xpcall);
  // The library's matcher has no bound on its recursion or its backtracking.
  lua_open_bounded_patterns(L);

  // require: modules already loaded or preloaded, then Lua files under data/script;
  // the two native loaders are gone and the paths say where modules come from.
  lua_getglobal(L, "package");
  lua_pushstring(L, "data/script/?.lua");
  lua_setfield(L, -2, "path");
  lua_pushstring(L, "");
  lua_setfield(L, -2, "cpath");
  lua_getfield(L, -1, "loaders");
  lua_rawgeti(L, -1, 1);  // the preload searcher
  lua_newtable(L);
  lua_insert(L, -2);
  lua_rawseti(L, -2, 1);
  lua_pushcfunction(L, script_module_loader);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -3, "loaders");
  lua_pop(L, 2);

  lua_bound_libraries(L);
}
