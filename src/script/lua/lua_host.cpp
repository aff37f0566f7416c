// The Lua host: building the state, the constant globals and the script loader.
#include "script/lua/lua_host.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "script/console/console_hooks.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_sandbox.h"
#include "sim/file_policy.h"
#include "sim/message_types.h"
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
  lua_setglobal(L, global);
}

void lua_push_joints(lua_State *L) {
  lua_newtable(L);
  for (int i = 0; i < NUM_JOINTS && joint_definition_table[i].name; i++) {
    set_name_entry(L, joint_definition_table[i].name, i);
  }
  lua_setglobal(L, "JOINTS");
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
  lua_setglobal(L, "BODYPARTS");
}

void set_constants(lua_State *L) {
  lua_pushstring(L, KELMORAD_VERSION_TEXT);
  lua_setglobal(L, "KELMORAD_VERSION");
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
  if (!console_hooks.chat_print_ex) return;
  const std::string line = std::string("Error ") + (message ? message : "");
  console_hooks.chat_print_ex(line.c_str(), MSGTYPE_INGAME, 1);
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
void report_missing_script(lua_State *L, const char *path) {
  lua_pushfstring(L, "cannot open %s: No such file or directory", path);
}

}  // namespace

LuaHost::LuaHost() {
  for (int &ref : hook_refs) ref = LUA_HOOK_EMPTY;
  lua_host_init(this);
}

LuaHost::~LuaHost() { lua_host_close(this); }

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
  lua_State *L = lua_budget_new_state(&host->budget);
  if (!L) {
    fprintf(stderr, "Lua: out of memory\n");
    return;
  }
  host->state = L;
  lua_pushlightuserdata(L, host);
  lua_setfield(L, LUA_REGISTRYINDEX, kHostKey);

  lua_open_sandboxed_libs(L);
  lua_register_hook_api(L);
  lua_register_draw_api(L);
  lua_register_game_api(L);
  lua_register_world_api(L);
  lua_register_camera_api(L);
  lua_register_system_api(L);
  lua_register_fighter_api(L);
  set_constants(L);
  for (int &ref : host->hook_refs) ref = LUA_HOOK_EMPTY;
  lua_load_script(host, kStartup);
}

void lua_host_close(LuaHost *host) {
  if (!host) return;
  for (int &ref : host->hook_refs) ref = LUA_HOOK_EMPTY;
  if (host->state) lua_close(host->state);
  host->state = nullptr;
}

int lua_load_script(LuaHost *host, const char *request) {
  if (!host || !host->state) return 1;
  lua_State *L = host->state;

  lua_fire_hook(host, HOOK_UNLOAD, nullptr, 0, 0);
  host->load_error = 0;

  // The script's file and its one argument word; a missing word stays empty.
  char path[272];
  char argument[256];
  const bool usable = script_path(request, path, argument);

  // startup.lua runs before every other script, over empty slots, and can set its
  // common hooks and functions again. A failure there is reported and the
  // requested script still loads.
  if (strcmp(path + strlen("data/script/"), kStartup) != 0) {
    lua_clear_hooks(host);
    lua_load_script(host, kStartup);
  }

  {
    LuaGrace grace(L);
    lua_pushstring(L, argument);
    lua_setglobal(L, "ARG1");
  }

  int status;
  {
    // Reading and compiling are the game's work (and report like any load).
    LuaGrace grace(L);
    if (usable) {
      status = lua_load_source_file(L, data_file_path(path, 0));
    } else {
      // Outside the game folder, or not a name a script may read: the same report
      // as a missing file.
      report_missing_script(L, path);
      status = LUA_ERRFILE;
    }
  }
  LuaStop stop = LUA_STOP_NONE;
  if (status == 0) status = lua_budget_pcall(L, 0, 0, LUA_ENTRY_LOAD, &stop);
  if (status != 0) {
    host->load_error = 1;
    const char *message = lua_tostring(L, -1);
    if (!message) message = "(error object is not a string)";
    report_in_chat(message);
    if (stop != LUA_STOP_NONE) fprintf(stderr, "Error %s\n", message);
    lua_pop(L, 1);
    return 1;
  }
  host->load_error = 0;
  return 0;
}

int lua_check_script(LuaHost *host, const char *request) {
  char path[272];
  char argument[256];
  struct stat st;
  if (script_path(request, path, argument) && stat(data_file_path(path, 0), &st) == 0 && S_ISREG(st.st_mode)) {
    return 0;
  }
  if (host && host->state) {
    report_missing_script(host->state, path);
    report_in_chat(lua_tostring(host->state, -1));
    lua_pop(host->state, 1);
  }
  return 1;
}

void lua_remove_hooks(LuaHost *host, const char *name) {
  if (!host || !host->state) return;
  lua_State *L = host->state;
  {
    LuaGrace grace(L);
    lua_getglobal(L, "remove_hooks");
    lua_pushstring(L, name ? name : "");
  }
  if (lua_budget_pcall(L, 1, 0, LUA_ENTRY_HOOK) != 0) {
    const char *message = lua_tostring(L, -1);
    fprintf(stderr, "Lua script error: %s\n", message ? message : "(error object is not a string)");
    lua_pop(L, 1);
  }
}
