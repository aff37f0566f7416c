// The seven standard libraries scripts get, with what would let a script leave the
// game folder taken out or fenced. Scripts come from downloads, other players and
// the game server's RUN, so none may start a program, quit the game, read the
// environment, load native code, or touch a file the file policy does not give
// them (sim/file_policy.h): they read the game folder but the account, and write
// only under data/script.
//
// Names that open, remove or rename files pass the policy as the script's, resolved
// for real (a link out of the game folder is refused). dofile, loadfile and require
// read only under data/script. A refused name fails the way a missing file does.
// The wrappers call the library's own functions, kept in a registry table no
// script can reach (the debug library is not opened). The pattern functions of the
// string table are the project's own, bounded (lua_pattern.h). No loader takes a
// precompiled chunk: the interpreter does not check bytecode, and a crafted one
// reaches past its memory.
#include "script/lua/lua_sandbox.h"

#include <sys/stat.h>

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
constexpr const char *kScriptDir = "data/script/";

bool may_read(const char *name) { return name && file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_READ, name); }
bool may_write(const char *name) { return name && file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_WRITE, name); }

// A name dofile, loadfile and require may read: one under data/script.
bool script_name(const char *name) {
  return name && strncmp(name, kScriptDir, strlen(kScriptDir)) == 0 && name[strlen(kScriptDir)] != '\0' &&
         may_read(name);
}

// Pushes the kept original library function `key`.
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

// What io.open and os.remove return for a file that is not there.
int missing_file_result(lua_State *L, const char *name) {
  lua_pushnil(L);
  lua_pushfstring(L, "%s: %s", name, strerror(ENOENT));
  lua_pushinteger(L, ENOENT);
  return 3;
}

// io.open(name [, mode]): a mode with 'w', 'a' or '+' writes. The file opened is the
// one the policy resolved; the messages name the script's own name.
int safe_io_open(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *mode = luaL_optstring(L, 2, "r");
  std::string path;
  if (!file_policy_allows(FILE_GUEST_SCRIPT, file_use_of_mode(mode), name, &path)) {
    return missing_file_result(L, name);
  }
  lua_settop(L, 2);
  push_original(L, "io.open");
  lua_pushstring(L, path.c_str());
  lua_pushstring(L, mode);
  lua_call(L, 2, LUA_MULTRET);
  const int results = lua_gettop(L) - 2;
  if (results >= 2 && lua_isnil(L, 3)) {
    // "<resolved path>: <reason>" back to "<name>: <reason>".
    const char *message = lua_tostring(L, 4);
    if (message && strncmp(message, path.c_str(), path.size()) == 0) {
      lua_pushfstring(L, "%s%s", name, message + path.size());
      lua_replace(L, 4);
    }
  }
  return results;
}

// io.lines(), io.input() and io.output() without a name (or with a file) stay as
// they are; a refused name raises the error a missing file raises.
int safe_io_lines(lua_State *L) {
  if (!lua_isnoneornil(L, 1)) {
    const char *name = luaL_checkstring(L, 1);
    if (!may_read(name)) return luaL_error(L, "%s: %s", name, strerror(ENOENT));
  }
  return forward(L, "io.lines");
}

int checked_default_file(lua_State *L, const char *key, bool (*allowed)(const char *)) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    const char *name = lua_tostring(L, 1);
    if (!allowed(name)) {
      return luaL_argerror(L, 1, lua_pushfstring(L, "%s: %s", name, strerror(ENOENT)));
    }
  }
  return forward(L, key);
}
int safe_io_input(lua_State *L) { return checked_default_file(L, "io.input", may_read); }
int safe_io_output(lua_State *L) { return checked_default_file(L, "io.output", may_write); }

int safe_os_remove(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  if (!may_write(name)) return missing_file_result(L, name);
  return forward(L, "os.remove");
}

int safe_os_rename(lua_State *L) {
  const char *from = luaL_checkstring(L, 1);
  const char *to = luaL_checkstring(L, 2);
  if (!may_write(from)) return missing_file_result(L, from);
  if (!may_write(to)) return missing_file_result(L, to);
  return forward(L, "os.rename");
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
  if (!script_name(path) || !file_exists(path)) {
    lua_pushfstring(L, "\n\tno file '%s'", path);
    return 1;
  }
  if (lua_load_source_file(L, path) != 0) {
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

}  // namespace

int lua_load_source_file(lua_State *L, const char *path) {
  // Compiling takes time in the file's length: charged first, while nothing is held
  // that a stop raised here would leave behind.
  struct stat st;
  if (stat(data_file_path(path, 0), &st) == 0) lua_budget_charge(L, static_cast<long long>(st.st_size));
  FILE *f = fopen(data_file_path(path, 0), "rb");
  if (!f) {
    lua_pushfstring(L, "cannot open %s: %s", path, strerror(errno));
    return LUA_ERRFILE;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  // No script is longer than the longest string a script may hold.
  while (text.size() <= LUA_BLOCK_LIMIT && (n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool failed = ferror(f) != 0 || text.size() > LUA_BLOCK_LIMIT;
  fclose(f);
  if (failed) {
    lua_pushfstring(L, "cannot read %s", path);
    return LUA_ERRFILE;
  }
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
  const std::string chunk_name = std::string("@") + path;
  return luaL_loadbuffer(L, text.data() + start, text.size() - start, chunk_name.c_str());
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
  keep_original(L, "io", "open");
  keep_original(L, "io", "lines");
  keep_original(L, "io", "input");
  keep_original(L, "io", "output");
  keep_original(L, "os", "remove");
  keep_original(L, "os", "rename");

  // Starting programs, quitting, the environment, temporary names, native code.
  set_field(L, "os", "execute", nullptr);
  set_field(L, "os", "exit", nullptr);
  set_field(L, "os", "getenv", nullptr);
  set_field(L, "os", "tmpname", nullptr);
  set_field(L, "io", "popen", nullptr);
  set_field(L, "package", "loadlib", nullptr);

  set_field(L, "io", "open", safe_io_open);
  set_field(L, "io", "lines", safe_io_lines);
  set_field(L, "io", "input", safe_io_input);
  set_field(L, "io", "output", safe_io_output);
  set_field(L, "os", "remove", safe_os_remove);
  set_field(L, "os", "rename", safe_os_rename);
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
