// Placeholder of console and scripting: see script.h for what replaces it.
#include "script/script.h"

#include <cstdio>
#include <cstring>

#include "script/console/console.h"
#include "script/console/console_hooks.h"

void lua_host_close(LuaHost *) {}
void texture_slots_free(TextureSlots *) {}
void texture_slots_release(TextureSlots *) {}
void texture_slots_reload(TextureSlots *) {}
void startup_noop() {}
// Empties every chat tab; the start-up clears away what "profile.kms" printed.
void console_clear(const char *) {
  if (console_hooks.chat_clear_all) console_hooks.chat_clear_all();
}
void apply_pending_flames() {}
// The placeholder host runs no script: nothing counts as loaded, so that a picked
// script reports its error rather than a success that did not happen.
int lua_load_script(const char *) { return 1; }

ServerCommandLog server_command_log;

namespace {

// The rows a game server may run here (RUN): they change only what this client
// shows. Every other row is refused, whatever its handler does today; among them
// the ones that must never be granted: scripts (exec, loadscript, removehooks),
// links and web requests (GET, POST, chat), files written, deleted or downloaded
// (export*, savereplay, povshot, screenshot, download, dir), the account (login,
// pass, rememberme, forgetme), connections and rooms (connect, reconnect,
// disconnect, join, lobby) and quit.
constexpr const char *SERVER_COMMANDS[] = {
    "clear",     "chatlines",   "echo",        "help",         "fullhelp",
    "altimeter", "speedometer", "damagemeter", "scoringmeter", "clearblood",
};

bool server_may_run(const uint16_t *line) {
  // Never a redirection, nor a ">" the dispatcher would read as text: the server
  // has no business naming a file.
  for (const uint16_t *c = line; *c; c++) {
    if (*c == '>') return false;
  }
  const ConsoleCommand *row = console_line_command(line);
  if (!row) return false;
  for (const char *name : SERVER_COMMANDS) {
    if (!strcmp(row->name, name)) return true;
  }
  return false;
}

}  // namespace

int console_run_server_command(const char *line) {
  // The line is read once, and the units checked are the units dispatched.
  uint16_t units[CONSOLE_RUN_UNITS + 1];
  console_line_from_utf8(line, units);
  if (server_may_run(units)) return console_dispatch(units);
  server_command_log.refused++;
  snprintf(server_command_log.last, sizeof server_command_log.last, "%s", line ? line : "");
  return 1;
}

int lua_call_announce(LuaHost *, int, const char *, const char **error) {
  if (error) *error = "no script host";
  return 1;
}

static LuaHost *lua_host;
LuaHost *get_lua_host() { return lua_host; }
void set_lua_host(LuaHost *host) { lua_host = host; }

ScriptHookLog script_hook_log;

void reset_script_hook_log() { script_hook_log = ScriptHookLog{}; }

// Counts the call, keeps its arguments and returns the result set for the hook.
static int log_hook(ScriptHook hook, int a = 0, int b = 0, int c = 0, int d = 0) {
  script_hook_log.calls[hook]++;
  int *args = script_hook_log.last_args[hook];
  args[0] = a;
  args[1] = b;
  args[2] = c;
  args[3] = d;
  if (script_hook_log.action[hook]) script_hook_log.action[hook]();
  return script_hook_log.result[hook];
}

int lua_hook_key(LuaHost *, int key, int down) { return log_hook(SCRIPT_HOOK_KEY, key, down); }
int lua_hook_mouse_button(LuaHost *, int button, int down, int x, int y) {
  return log_hook(SCRIPT_HOOK_MOUSE_BUTTON, button, down, x, y);
}
int lua_hook_mouse_move(LuaHost *, int x, int y) { return log_hook(SCRIPT_HOOK_MOUSE_MOVE, x, y); }
int lua_hook_console_result = 0;
int lua_hook_console_calls = 0;
int lua_hook_console(const uint16_t *, int) {
  lua_hook_console_calls++;
  return lua_hook_console_result;
}
void lua_hook_match_begin(LuaHost *) { log_hook(SCRIPT_HOOK_MATCH_BEGIN); }
void lua_hook_new_game(LuaHost *) { log_hook(SCRIPT_HOOK_NEW_GAME); }
void lua_hook_new_mp_game(LuaHost *) { log_hook(SCRIPT_HOOK_NEW_MP_GAME); }
void lua_hook_enter_frame(LuaHost *) { log_hook(SCRIPT_HOOK_ENTER_FRAME); }
void lua_hook_enter_freeze(LuaHost *) { log_hook(SCRIPT_HOOK_ENTER_FREEZE); }
void lua_hook_exit_freeze(LuaHost *) { log_hook(SCRIPT_HOOK_EXIT_FREEZE); }
void lua_hook_end_game(LuaHost *, int result_type) { log_hook(SCRIPT_HOOK_END_GAME, result_type); }
void lua_hook_leave_game(LuaHost *) { log_hook(SCRIPT_HOOK_LEAVE_GAME); }
void lua_hook_play(LuaHost *) { log_hook(SCRIPT_HOOK_PLAY); }
void lua_hook_player_select(LuaHost *, int player) { log_hook(SCRIPT_HOOK_PLAYER_SELECT, player); }
void lua_hook_joint_select(LuaHost *, int player, int joint) {
  log_hook(SCRIPT_HOOK_JOINT_SELECT, player, joint);
}
void lua_hook_body_select(LuaHost *, int player, int body) {
  log_hook(SCRIPT_HOOK_BODY_SELECT, player, body);
}
void lua_hook_spec_select_player(LuaHost *, int player, int body, int joint) {
  log_hook(SCRIPT_HOOK_SPEC_SELECT_PLAYER, player, body, joint);
}
int lua_hook_camera(LuaHost *) { return log_hook(SCRIPT_HOOK_CAMERA); }

int (*browser_opener)(const char *url) = nullptr;

int launch_browser(const char *url, int) {
  if (!url) return 3;
  if (!browser_opener) return 1;
  return browser_opener(url);
}
