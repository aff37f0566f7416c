// Placeholder of console and scripting: see script.h for what replaces it.
#include "script/script.h"

void lua_host_close(LuaHost *) {}
void texture_slots_free(TextureSlots *) {}
void texture_slots_release(TextureSlots *) {}
void texture_slots_reload(TextureSlots *) {}
void startup_noop() {}
void history_load() {}
void history_save() {}
void console_exec_file(const char *) {}
void console_clear(const char *) {}
void apply_pending_flames() {}
void lua_load_script(const char *) {}

int lua_hook_key(LuaHost *, int, int) { return 0; }
int lua_hook_mouse_button(LuaHost *, int, int, int, int) { return 0; }
int lua_hook_mouse_move(LuaHost *, int, int) { return 0; }
int lua_hook_console_result = 0;
int lua_hook_console_calls = 0;
int lua_hook_console(const uint16_t *, int) {
  lua_hook_console_calls++;
  return lua_hook_console_result;
}
void lua_hook_match_begin(LuaHost *) {}
void lua_hook_new_game(LuaHost *) {}
void lua_hook_new_mp_game(LuaHost *) {}
void lua_hook_enter_frame(LuaHost *) {}
void lua_hook_enter_freeze(LuaHost *) {}
void lua_hook_exit_freeze(LuaHost *) {}
void lua_hook_end_game(LuaHost *, int) {}
void lua_hook_leave_game(LuaHost *) {}
void lua_hook_player_select(LuaHost *, int) {}
void lua_hook_joint_select(LuaHost *, int, int) {}
void lua_hook_body_select(LuaHost *, int, int) {}
void lua_hook_spec_select_player(LuaHost *, int, int, int) {}

int (*browser_opener)(const char *url) = nullptr;

int launch_browser(const char *url, int) {
  if (!url) return 3;
  if (!browser_opener) return 1;
  return browser_opener(url);
}
