// Placeholder of console and scripting: see script.h for what replaces it.
#include "script/script.h"

#include <cstdio>

void lua_host_close(LuaHost *) {}
void startup_noop() {}
void console_clear(const char *) {}
void apply_pending_flames() {}
// The placeholder host runs no script: nothing counts as loaded, so that a picked
// script reports its error rather than a success that did not happen.
int lua_load_script(const char *) { return 1; }

ServerCommandLog server_command_log;

int console_run_server_command(const char *line) {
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
