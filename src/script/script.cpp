// Console and scripting: the firings of the scripts' event hooks, the game
// server's console gate and announce call, the browser launch.
#include "script/script.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "script/console/console.h"
#include "script/chat/chat.h"
#include "script/lua/lua_budget.h"
#include "script/url_opener.h"
#include "sim/text16.h"

extern "C" {
#include <lua.h>
}

void startup_noop() {}
// Empties every chat tab; the start-up clears away what "profile.kms" printed.
void console_clear(const char *) {
  chat_clear_all();
}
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
  if (server_may_run(units)) return console_dispatch_server_line(units);
  server_command_log.refused++;
  snprintf(server_command_log.last, sizeof server_command_log.last, "%s", line ? line : "");
  return 1;
}

int lua_call_announce(LuaHost *host, int number, const char *text, const char **error) {
  static std::string message;
  if (!host || !host->state) {
    if (error) *error = "no script host";
    return 1;
  }
  LuaStop stop = LUA_STOP_NONE;
  if (lua_call_global(host, "announce_callback", &number, 1, text ? text : "", &stop) == 0) return 0;
  message = lua_error_text(host->state);
  lua_pop(host->state, 1);
  if (stop != LUA_STOP_NONE) lua_say_stop(message.c_str());
  if (error) *error = message.c_str();
  return 1;
}

static LuaHost *lua_host;
LuaHost *get_lua_host() { return lua_host; }
void set_lua_host(LuaHost *host) { lua_host = host; }

namespace {

void fire(LuaHost *host, int slot) { lua_fire_hook(host, slot, nullptr, 0, 0); }
void fire(LuaHost *host, int slot, int a) {
  const int args[] = {a};
  lua_fire_hook(host, slot, args, 1, 0);
}
void fire(LuaHost *host, int slot, int a, int b) {
  const int args[] = {a, b};
  lua_fire_hook(host, slot, args, 2, 0);
}

}  // namespace

int lua_hook_key(LuaHost *host, int key, int down) {
  const int args[] = {key};
  return lua_fire_hook(host, down ? HOOK_KEY_DOWN : HOOK_KEY_UP, args, 1, 1);
}
int lua_hook_mouse_button(LuaHost *host, int button, int down, int x, int y) {
  const int args[] = {button, x, y};
  return lua_fire_hook(host, down ? HOOK_MOUSE_BUTTON_DOWN : HOOK_MOUSE_BUTTON_UP, args, 3, 1);
}
int lua_hook_mouse_move(LuaHost *host, int x, int y) {
  const int args[] = {x, y};
  return lua_fire_hook(host, HOOK_MOUSE_MOVE, args, 2, 1);
}
int lua_hook_console(LuaHost *host, const uint16_t *text, int msgtype) {
  if (!host || host->hook_refs[HOOK_CONSOLE] == LUA_HOOK_EMPTY) return 0;
  // The chat hands at most 299 units; a longer text is cut at a whole character.
  char local[1025];
  local[0] = 0;
  utf16_to_local(local, text, 1024);
  const int args[] = {msgtype & 0xFF};
  return lua_fire_hook_text(host, HOOK_CONSOLE, local, args, 1);
}
int lua_hook_command(LuaHost *host, const char *text) {
  return lua_fire_hook_text(host, HOOK_COMMAND, text, nullptr, 0);
}
void lua_hook_match_begin(LuaHost *host) { fire(host, HOOK_MATCH_BEGIN); }
void lua_hook_new_game(LuaHost *host) { fire(host, HOOK_NEW_GAME); }
void lua_hook_new_mp_game(LuaHost *host) { fire(host, HOOK_NEW_MP_GAME); }
void lua_hook_enter_frame(LuaHost *host) { fire(host, HOOK_ENTER_FRAME); }
void lua_hook_enter_freeze(LuaHost *host) { fire(host, HOOK_ENTER_FREEZE); }
void lua_hook_exit_freeze(LuaHost *host) { fire(host, HOOK_EXIT_FREEZE); }
void lua_hook_end_game(LuaHost *host, int result_type) { fire(host, HOOK_END_GAME, result_type); }
void lua_hook_leave_game(LuaHost *host) { fire(host, HOOK_LEAVE_GAME); }
void lua_hook_play(LuaHost *host) { fire(host, HOOK_PLAY); }
void lua_hook_player_select(LuaHost *host, int player) { fire(host, HOOK_PLAYER_SELECT, player); }
void lua_hook_joint_select(LuaHost *host, int player, int joint) {
  fire(host, HOOK_JOINT_SELECT, player, joint);
}
void lua_hook_body_select(LuaHost *host, int player, int body) {
  fire(host, HOOK_BODY_SELECT, player, body);
}
void lua_hook_spec_select_player(LuaHost *host, int player, int body, int joint) {
  const int args[] = {player, body, joint};
  lua_fire_hook(host, HOOK_SPEC_SELECT_PLAYER, args, 3, 0);
}
int lua_hook_camera(LuaHost *host) { return lua_fire_hook(host, HOOK_CAMERA, nullptr, 0, 1); }
void lua_hook_bout_mouse_down(LuaHost *host, int bout) { fire(host, HOOK_BOUT_MOUSE_DOWN, bout); }
void lua_hook_bout_mouse_up(LuaHost *host, int bout) { fire(host, HOOK_BOUT_MOUSE_UP, bout); }
void lua_hook_bout_mouse_over(LuaHost *host, int bout) { fire(host, HOOK_BOUT_MOUSE_OVER, bout); }
void lua_hook_bout_mouse_outside(LuaHost *host, int bout) {
  fire(host, HOOK_BOUT_MOUSE_OUTSIDE, bout);
}
void lua_hook_spec_mouse_down(LuaHost *host, int spectator) {
  fire(host, HOOK_SPEC_MOUSE_DOWN, spectator);
}
void lua_hook_spec_mouse_up(LuaHost *host, int spectator) {
  fire(host, HOOK_SPEC_MOUSE_UP, spectator);
}
void lua_hook_spec_mouse_over(LuaHost *host, int spectator) {
  fire(host, HOOK_SPEC_MOUSE_OVER, spectator);
}
void lua_hook_spec_mouse_outside(LuaHost *host, int spectator) {
  fire(host, HOOK_SPEC_MOUSE_OUTSIDE, spectator);
}

int launch_browser(const char *url, int) {
  if (!url) return 3;
  if (url_opener_stand_in) return url_opener_stand_in(url);
  return open_url(url);
}
