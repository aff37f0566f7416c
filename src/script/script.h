// Console and scripting. The Lua host and its hook slots are script/lua/lua_host.h;
// the console (command table, dispatcher, .kms scripts) is console/console.h, the
// command history console/history.h. Below: the start-up call, the firings of the
// scripts' event hooks that the game's own code paths run, and what the game server
// asks of the console and the scripts (its gate into the console is here).
#pragma once

#include <cstdint>

#include "script/lua/lua_host.h"
#include "script/lua/texture_slots.h"  // the scripts' texture slots

// The one scripting host, created and deleted by the application's start-up and
// shutdown, which registers it here; null before and after.
LuaHost *get_lua_host();
void set_lua_host(LuaHost *host);

// Does nothing; the first call of the program's start-up.
void startup_noop();

// Empties every chat tab (the chat store).
void console_clear(const char *text);

// ---- the scripts' event hooks ----
// Each runs the function a script set for its event (set_event_hook), with the
// event's arguments; an empty slot or a null host does nothing and gives 0. A
// hook's error is reported on stderr ("Lua script error: %s\n") and counts as 0.
// The results: non-zero when the script took the event (the game then skips its
// own handling), through Lua's integer conversion, so `true` counts as 0.

// A key in the scripts' key numbering (translate_key_for_scripts); down 1 fires
// key_down, 0 key_up.
int lua_hook_key(LuaHost *host, int key, int down);
// down 1 fires mouse_button_down, 0 mouse_button_up; a wheel step is button 4 or 5
// with the steps as x and y.
int lua_hook_mouse_button(LuaHost *host, int button, int down, int x, int y);
int lua_hook_mouse_move(LuaHost *host, int x, int y);
// A chat message before it is stored (16-bit text, converted to the locale's
// 8-bit set) and its type 0..255; non-zero drops the message.
int lua_hook_console(LuaHost *host, const uint16_t *text, int msgtype);
// A slash line the console did not run, without its slash; non-zero: handled.
int lua_hook_command(LuaHost *host, const char *text);
void lua_hook_match_begin(LuaHost *host);
void lua_hook_new_game(LuaHost *host);
void lua_hook_new_mp_game(LuaHost *host);
void lua_hook_enter_frame(LuaHost *host);
void lua_hook_enter_freeze(LuaHost *host);
void lua_hook_exit_freeze(LuaHost *host);
void lua_hook_end_game(LuaHost *host, int result_type);
void lua_hook_leave_game(LuaHost *host);
// The shop scene is ready to play.
void lua_hook_play(LuaHost *host);
void lua_hook_player_select(LuaHost *host, int player);
void lua_hook_joint_select(LuaHost *host, int player, int joint);
void lua_hook_body_select(LuaHost *host, int player, int body);
void lua_hook_spec_select_player(LuaHost *host, int player, int body, int joint);
// Non-zero when the script placed the camera for this frame itself.
int lua_hook_camera(LuaHost *host);
// The bout and spectator list hooks: scripts may set them, but no list of the
// game reports pointer events to scripts, so nothing calls these.
void lua_hook_bout_mouse_down(LuaHost *host, int bout);
void lua_hook_bout_mouse_up(LuaHost *host, int bout);
void lua_hook_bout_mouse_over(LuaHost *host, int bout);
void lua_hook_bout_mouse_outside(LuaHost *host, int bout);
void lua_hook_spec_mouse_down(LuaHost *host, int spectator);
void lua_hook_spec_mouse_up(LuaHost *host, int spectator);
void lua_hook_spec_mouse_over(LuaHost *host, int spectator);
void lua_hook_spec_mouse_outside(LuaHost *host, int spectator);

// ---- what the game server asks of the console and the scripts ----

// A console command line the game server sent (RUN), UTF-8. Only the rows of the
// allow-list run (rows that change what this client shows: clear, chatlines, echo,
// help, fullhelp and the meters); the result is then console_dispatch's. Any other
// line, and any line with a ">", is refused: nothing runs, it is logged below and
// the result is 1. Never a command that runs Lua or .kms scripts, opens a link,
// writes, deletes or downloads files, shows or sends the account, connects
// elsewhere, joins a room or quits.
int console_run_server_command(const char *line);
// The lines refused so far and the last one (cut to 2048 characters), for tests.
struct ServerCommandLog {
  int refused;
  char last[2049];
};
extern ServerCommandLog server_command_log;

// Calls the scripts' global function announce_callback(number, text) (ANNOUNCE),
// protected. 0 when it ran; otherwise non-zero with the script error's text in
// *error, valid until the next call (a missing function is an error too). Without a
// script host every call fails with "no script host".
int lua_call_announce(LuaHost *host, int number, const char *text, const char **error);

// Opens a link in the user's browser through the link opener (script/url_opener.h:
// open_url, or the tests' stand-in). Returns 3 for a null URL, else the opener's
// result (0 started, non-zero refused or failed). No shell ever sees the URL.
int launch_browser(const char *url, int unused);
