// Console and scripting, placeholder. The real subsystem (the slash-command table,
// command history, the Lua host with its event hooks and game API) replaces this
// file. Until then no script runs: every hook reports "no hook set" and no browser
// is opened. The command history is console/history.h.
#pragma once

#include <cstdint>

#include "script/lua/texture_slots.h"  // the scripts' texture slots

// The one scripting host, created and deleted by the application's start-up and
// shutdown, which registers it here; null before and after.
class LuaHost {};
LuaHost *get_lua_host();
void set_lua_host(LuaHost *host);
// Closes the host's interpreter (before the host is deleted).
void lua_host_close(LuaHost *host);

// Does nothing; the first call of the program's start-up.
void startup_noop();

void console_clear(const char *text);
void apply_pending_flames();
// Loads and runs a script request; 0 when it loaded, else it failed.
int lua_load_script(const char *request);

// Hooks: no script runs, so each hook logs its call (count and arguments) and the
// ones with a result return the result set for it, 0 ("not consumed") unless a test
// sets another. The console hook keeps its own counter and result.
enum ScriptHook {
  SCRIPT_HOOK_KEY,
  SCRIPT_HOOK_MOUSE_BUTTON,
  SCRIPT_HOOK_MOUSE_MOVE,
  SCRIPT_HOOK_MATCH_BEGIN,
  SCRIPT_HOOK_NEW_GAME,
  SCRIPT_HOOK_NEW_MP_GAME,
  SCRIPT_HOOK_ENTER_FRAME,
  SCRIPT_HOOK_ENTER_FREEZE,
  SCRIPT_HOOK_EXIT_FREEZE,
  SCRIPT_HOOK_END_GAME,
  SCRIPT_HOOK_LEAVE_GAME,
  SCRIPT_HOOK_PLAYER_SELECT,
  SCRIPT_HOOK_JOINT_SELECT,
  SCRIPT_HOOK_BODY_SELECT,
  SCRIPT_HOOK_SPEC_SELECT_PLAYER,
  SCRIPT_HOOK_CAMERA,
  SCRIPT_HOOK_PLAY,
  SCRIPT_HOOK_COUNT
};
constexpr int SCRIPT_HOOK_ARGS = 4;
struct ScriptHookLog {
  int calls[SCRIPT_HOOK_COUNT];
  int last_args[SCRIPT_HOOK_COUNT][SCRIPT_HOOK_ARGS];  // unused arguments stay 0
  int result[SCRIPT_HOOK_COUNT];                       // returned by the hooks with a result
  // Run inside the hook after it is logged, when set: what a script would do there
  // (take a match result back, pause the game). Null: nothing.
  void (*action[SCRIPT_HOOK_COUNT])();
};
extern ScriptHookLog script_hook_log;
// Zeroes every count, argument and result.
void reset_script_hook_log();

extern int lua_hook_console_result;
extern int lua_hook_console_calls;
int lua_hook_key(LuaHost *host, int key, int down);
int lua_hook_mouse_button(LuaHost *host, int button, int down, int x, int y);
int lua_hook_mouse_move(LuaHost *host, int x, int y);
int lua_hook_console(const uint16_t *text, int msgtype);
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

// ---- what the game server asks of the console and the scripts ----

// A console command line the game server sent (RUN). The server may ask only for
// what its allow-list grants; no command is granted yet, so every line is refused:
// nothing runs, and the result is 1 (0 would mean a command ran). Never a command
// that runs Lua or .kms scripts, opens a link, writes, deletes or downloads files,
// shows or sends the account, connects elsewhere or quits. The allow-list comes
// with the console's command table.
int console_run_server_command(const char *line);
// The lines refused so far and the last one (cut to 2048 characters), for tests.
struct ServerCommandLog {
  int refused;
  char last[2049];
};
extern ServerCommandLog server_command_log;

// Calls the scripts' global function announce_callback(number, text) (ANNOUNCE),
// protected. 0 when it ran; otherwise non-zero with the script error's text in
// *error (a missing function is an error too). Without a script host every call
// fails with "no script host".
int lua_call_announce(LuaHost *host, int number, const char *text, const char **error);

// Opens a link in the user's browser through browser_opener. Returns 3 for a null
// URL, 1 when no opener is installed, else the opener's result (0 started, non-zero
// refused or failed). No shell ever sees the URL.
int launch_browser(const char *url, int unused);
// Installed by the application shell at start-up (open_url); null in tests that
// install nothing.
extern int (*browser_opener)(const char *url);
