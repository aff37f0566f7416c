// The Lua host: building the state, the constant globals and the script loader.
#include "script/lua/lua_host.h"

#include <sys/stat.h>

#include <setjmp.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "options/guest_writes.h"
#include "script/chat/chat.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_sandbox.h"
#include "sim/file_policy.h"
#include "sim/message_types.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/util.h"
#include "sim/version.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The registry field that leads an API function from its state to its host.
constexpr const char *kHostKey = "kelmorad.host";
constexpr const char *kStartup = GAME_SCRIPT_STARTUP;

// The host's record of a joint or body name: at most 32 characters, upper case.
void set_name_entry(lua_State *L, const char *name, int index) {
  char key[33];
  n_strncpyz(key, name, sizeof key);
  ascii_to_upper(key);
  lua_pushinteger(L, index);
  lua_setfield(L, -2, key);
}

// Sets the global name to the value on top, raw: the game never runs a script's
// metatable on the globals.
void set_global(lua_State *L, const char *name) {
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

struct NamedValue {
  const char *name;
  int value;
};

void set_table(lua_State *L, const char *global, const NamedValue *rows, int count) {
  lua_newtable(L);
  for (int i = 0; i < count; i++) {
    lua_pushinteger(L, rows[i].value);
    lua_setfield(L, -2, rows[i].name);
  }
  set_global(L, global);
}

void lua_push_joints(lua_State *L) {
  lua_newtable(L);
  for (int i = 0; i < NUM_JOINTS && joint_definition_table[i].name; i++) {
    set_name_entry(L, joint_definition_table[i].name, i);
  }
  set_global(L, "JOINTS");
}

void lua_push_joint_state(lua_State *L) {
  static const NamedValue rows[] = {{"FORWARD", 1}, {"BACK", 2}, {"HOLD", 3}, {"RELAX", 4}};
  set_table(L, "JOINT_STATE", rows, 4);
}

void lua_push_bodyparts(lua_State *L) {
  lua_newtable(L);
  for (int i = 0; i < NUM_BODIES && body_definition_table[i].name; i++) {
    set_name_entry(L, body_definition_table[i].name, i);
  }
  set_global(L, "BODYPARTS");
}

void set_constants(lua_State *L) {
  lua_pushstring(L, KELMORAD_VERSION_TEXT);
  set_global(L, "KELMORAD_VERSION");
  lua_push_joints(L);
  lua_push_joint_state(L);
  lua_push_bodyparts(L);
  static const NamedValue fonts[] = {{"BIG", 0}, {"SMALL", 1}, {"MEDIUM", 2}};
  set_table(L, "FONTS", fonts, 3);
  static const NamedValue types[] = {{"NONE", MSGTYPE_NONE},     {"SERVER", MSGTYPE_SERVER},
                                     {"URL", MSGTYPE_URL},       {"INGAME", MSGTYPE_INGAME},
                                     {"USER", MSGTYPE_USER},     {"PLAYER", MSGTYPE_PLAYER}};
  set_table(L, "MSGTYPE", types, 6);
}

// A script's message in the chat, kept from the console hook: a script's own
// errors must not feed the script.
void report_in_chat(const char *message) {
  const std::string line = std::string("Error ") + (message ? message : "");
  chat_print_ex(line.c_str(), MSGTYPE_INGAME, 1);
}

// The script a request's first word names (at most 64 characters), as the path
// under data/script/ that reports show; "/tutorial/x.lua" names
// data/script/tutorial/x.lua: the screens ask that way. False when the name may
// not become a path: empty, not made of plain relative components, or resolving
// (through a link) to a file a script may not read.
bool script_path(const char *request, char (&path)[272], char (&argument)[256]) {
  char name[256] = {};
  argument[0] = '\0';
  sscanf(request ? request : "", "%64s %32s", name, argument);
  const char *file = name[0] == '/' ? name + 1 : name;
  snprintf(path, sizeof path, "data/script/%s", file);
  return file[0] != '\0' && is_safe_path_with_dirs(file) &&
         file_policy_allows(FILE_GUEST_SCRIPT, FILE_USE_READ, path);
}

// What the loader reports for a script that is not there.
void missing_script_message(const char *path, char (&message)[320]) {
  snprintf(message, sizeof message, "cannot open %s: No such file or directory", path);
}

// ---- the one way into the state ----

// Where a panic returns to: the innermost lua_host_guard running. _setjmp and
// _longjmp, as the library's own: the signal mask is not the guard's to keep (and
// keeping it would cost a system call at every call into the state).
jmp_buf *panic_return = nullptr;

// A Lua error outside every protected call. The library would end the program
// when this returns: it goes back to the guard instead.
int report_panic(lua_State *L) {
  fprintf(stderr, "Lua panic: %s\n", lua_error_text(L));
  if (panic_return) _longjmp(*panic_return, 1);
  return 0;
}

int run_protected(lua_State *L);

// The state's construction, inside a protected call: lua_host_init's first part.
int build_state(lua_State *L) {
  LuaHost *host = static_cast<LuaHost *>(lua_touserdata(L, 1));
  lua_pop(L, 1);
  lua_pushlightuserdata(L, host);
  lua_setfield(L, LUA_REGISTRYINDEX, kHostKey);
  lua_open_sandboxed_libs(L);
  lua_register_api_groups(L);
  set_constants(L);
  lua_pushcfunction(L, run_protected);
  host->call_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

// What a script load hands its protected call, and what comes back.
struct LoadCall {
  const char *path;
  const char *argument;
  bool usable;
  LuaStop stop;
};

// Sets ARG1, compiles the script (the game's work: it reports like any load) and
// runs it as a load entry.
int run_load(lua_State *L) {
  LoadCall *call = static_cast<LoadCall *>(lua_touserdata(L, 1));
  lua_pop(L, 1);
  lua_budget_grace_begin(L);
  lua_pushstring(L, "ARG1");
  lua_pushstring(L, call->argument);
  lua_rawset(L, LUA_GLOBALSINDEX);
  int status;
  if (call->usable) {
    status = lua_load_source_file(L, data_file_path(call->path, 0));
  } else {
    // Outside the game folder, or not a name a script may read: the same report as
    // a missing file.
    lua_pushfstring(L, "cannot open %s: No such file or directory", call->path);
    status = LUA_ERRFILE;
  }
  lua_budget_grace_end(L);
  if (status != 0 || lua_budget_pcall(L, 0, 0, LUA_ENTRY_LOAD, &call->stop) != 0) return lua_error(L);
  return 0;
}

struct GlobalCall {
  const char *name;
  const int *numbers;
  int count;
  const char *text;
  LuaStop stop;
};

int run_global(lua_State *L) {
  GlobalCall *call = static_cast<GlobalCall *>(lua_touserdata(L, 1));
  lua_pop(L, 1);
  lua_budget_grace_begin(L);
  lua_pushstring(L, call->name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  for (int i = 0; i < call->count; i++) lua_pushinteger(L, call->numbers[i]);
  if (call->text) lua_pushstring(L, call->text);
  lua_budget_grace_end(L);
  const int nargs = call->count + (call->text ? 1 : 0);
  if (lua_budget_pcall(L, nargs, 0, LUA_ENTRY_HOOK, &call->stop) != 0) return lua_error(L);
  return 0;
}

}  // namespace

const char *lua_error_text(lua_State *L) {
  static char number[64];
  if (lua_type(L, -1) == LUA_TSTRING) return lua_tostring(L, -1);
  if (lua_type(L, -1) == LUA_TNUMBER) {
    snprintf(number, sizeof number, LUA_NUMBER_FMT, lua_tonumber(L, -1));
    return number;
  }
  return "(error object is not a string)";
}

int lua_host_guard(LuaHost *host, void (*work)(LuaHost *, void *), void *ud) {
  // Inside a script's call (the host called again by an API function) an error is
  // no panic: it goes to the script's protected call, past this frame, which then
  // must not be where a panic returns to.
  if (lua_script_running()) {
    work(host, ud);
    return 0;
  }
  jmp_buf here;
  jmp_buf *const outer = panic_return;
  panic_return = &here;
  int failed = 0;
  if (_setjmp(here) == 0) {
    work(host, ud);
  } else {
    // The library emptied the stack but for the error, which stays on it.
    failed = 1;
  }
  panic_return = outer;
  return failed;
}

namespace {

struct ProtectedCall {
  lua_CFunction body;
  void *ud;
  int status;
};

// The function every host call runs through once the state is built, kept in the
// registry (lua_cpcall would make a closure at each call): the body, with its ud as
// its only argument.
int run_protected(lua_State *L) {
  const ProtectedCall *call = static_cast<const ProtectedCall *>(lua_touserdata(L, 1));
  lua_pushlightuserdata(L, call->ud);
  lua_replace(L, 1);
  return call->body(L);
}

void protected_call(LuaHost *host, void *ud) {
  ProtectedCall *call = static_cast<ProtectedCall *>(ud);
  lua_State *L = host->state;
  const int grace = host->budget.running.grace;
  if (host->call_ref == LUA_NOREF) {
    call->status = lua_cpcall(L, call->body, call->ud);
  } else {
    // Two slots, which the game's own stack has: at the top the host's is empty, and
    // inside a script's call a growth that fails raises into the script's pcall.
    lua_budget_grace_begin(L);
    lua_checkstack(L, 2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, host->call_ref);
    lua_pushlightuserdata(L, call);
    lua_budget_grace_end(L);
    call->status = lua_pcall(L, 1, 0, 0);
  }
  host->budget.running.grace = grace;
}

}  // namespace

int lua_host_call(LuaHost *host, lua_CFunction body, void *ud) {
  ProtectedCall call = {body, ud, 0};
  if (lua_host_guard(host, protected_call, &call) != 0) return LUA_ERRERR;
  return call.status;
}

int lua_call_global(LuaHost *host, const char *name, const int *numbers, int count, const char *text,
                    LuaStop *stop) {
  GlobalCall call = {name, numbers, count, text, LUA_STOP_NONE};
  const int status = lua_host_call(host, run_global, &call);
  lua_count_script_call(host, call.stop);
  if (stop) *stop = call.stop;
  return status;
}

void lua_say_stop(const char *message) {
  chat_print_ex(message, MSGTYPE_INGAME, 1);
}

LuaHost::LuaHost() {
  for (int &ref : hook_refs) ref = LUA_HOOK_EMPTY;
  lua_host_init(this);
}

LuaHost::~LuaHost() { lua_host_close(this); }

void note_script_setter(lua_State *L) {
  const LuaHost *host = lua_host_of(L);
  note_world_setter("the script %s", host && host->script_name[0] ? host->script_name : "(unnamed)");
}

LuaHost *lua_host_of(lua_State *L) {
  if (!L) return nullptr;
  lua_getfield(L, LUA_REGISTRYINDEX, kHostKey);
  LuaHost *host = static_cast<LuaHost *>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return host;
}

void lua_host_init(LuaHost *host) {
  if (!host || host->state) return;
  host->budget = LuaBudget{};
  host->call_ref = LUA_NOREF;
  lua_State *L = lua_budget_new_state(&host->budget);
  if (!L) {
    fprintf(stderr, "Lua: out of memory\n");
    return;
  }
  host->state = L;
  lua_atpanic(L, report_panic);
  if (lua_host_call(host, build_state, host) != 0) {
    fprintf(stderr, "Lua: %s\n", lua_error_text(L));
    lua_close(L);
    host->state = nullptr;
    return;
  }
  for (int &ref : host->hook_refs) ref = LUA_HOOK_EMPTY;
  for (bool &barred : host->hook_barred) barred = false;
  lua_load_script(host, kStartup);
}

void lua_host_close(LuaHost *host) {
  if (!host) return;
  for (int &ref : host->hook_refs) ref = LUA_HOOK_EMPTY;
  if (host->state) lua_close(host->state);
  host->state = nullptr;
  host->call_ref = LUA_NOREF;
}

int lua_load_script(LuaHost *host, const char *request) {
  if (!host || !host->state) return 1;
  lua_State *L = host->state;
  // The player's own load, or the game's: not one a running script asked for.
  const bool fresh = !lua_script_running();

  lua_fire_hook(host, HOOK_UNLOAD, nullptr, 0, 0);
  // After the last script's unload hook, whose stop was that script's. What the
  // scripts changed of what the game draws plays on only while they run: the
  // player's load of another puts it back, as a stop does, so that a body the last
  // one scaled is the mod's again (and the player's fitted model on it as made).
  // A script that loads another hands its changes on, charged as before.
  if (fresh) {
    host->stops_in_a_row = 0;
    guest_writes_restore();
  }
  host->load_error = 0;

  // The script's file and its one argument word; a missing word stays empty.
  char path[272];
  char argument[256];
  const bool usable = script_path(request, path, argument);

  // startup.lua runs before every other script, over empty slots, and can set its
  // common hooks and functions again. A failure there is reported and the
  // requested script still loads.
  if (strcmp(path + strlen("data/script/"), kStartup) != 0) {
    lua_clear_hooks(host, fresh);
    lua_load_script(host, kStartup);
  }

  // Its code runs from here on, and its hooks after: what it sets in the world is
  // its doing (note_script_setter).
  snprintf(host->script_name, sizeof host->script_name, "%s", usable ? path + strlen("data/script/") : "");
  host->script_serial++;
  LoadCall call = {path, argument, usable, LUA_STOP_NONE};
  if (lua_host_call(host, run_load, &call) != 0) {
    host->load_error = 1;
    const char *message = lua_error_text(L);
    report_in_chat(message);
    if (call.stop != LUA_STOP_NONE) fprintf(stderr, "Error %s\n", message);
    lua_pop(L, 1);
    lua_count_script_call(host, call.stop);
    return 1;
  }
  host->load_error = 0;
  lua_count_script_call(host, LUA_STOP_NONE);
  return 0;
}

void lua_unload_script(LuaHost *host) {
  if (!host || !host->state) return;
  // Nothing a script that did harm changed of what the game draws plays on after it.
  guest_writes_restore();
  host->stops_in_a_row = 0;
  lua_clear_hooks(host);
  host->script_name[0] = '\0';
  lua_load_script(host, kStartup);
}

int lua_check_script(LuaHost *host, const char *request) {
  char path[272];
  char argument[256];
  struct stat st;
  if (script_path(request, path, argument) && stat(data_file_path(path, 0), &st) == 0 && S_ISREG(st.st_mode)) {
    return 0;
  }
  if (host && host->state) {
    char message[320];
    missing_script_message(path, message);
    report_in_chat(message);
  }
  return 1;
}

void lua_remove_hooks(LuaHost *host, const char *name) {
  if (!host || !host->state) return;
  LuaStop stop = LUA_STOP_NONE;
  if (lua_call_global(host, "remove_hooks", nullptr, 0, name ? name : "", &stop) != 0) {
    const char *message = lua_error_text(host->state);
    fprintf(stderr, "Lua script error: %s\n", message);
    if (stop != LUA_STOP_NONE) lua_say_stop(message);
    lua_pop(host->state, 1);
  }
}
