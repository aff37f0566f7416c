// What the scripts' system functions need of the application above the scripting
// one: its keyboard modifiers and screenshots. (The match flow, the screens and the scene's camera
// register their own functions: match/lua_match_api, gui/lua_gui_api,
// scene/lua_camera_api.) The
// application fills the table at start-up (install_lua_game_hooks); tests install
// their own. A null entry does nothing and reads as 0 (false, an empty list, no
// user list, "refused" for screenshots).
#pragma once

class UserList;

struct LuaGameHooks {

  // ---- the application ----
  // The keyboard's modifier state (SDL's KMOD_ bits).
  int (*modifier_state)();
  // Writes the window's picture to path: format 0 BMP, 1 PPM; 0 when written.
  int (*save_screen_image)(const char *path, int format);
};

extern LuaGameHooks lua_game_hooks;

// Calls the entry name with the arguments when it is set; a null entry does nothing.
#define LUA_GAME_HOOK(name, ...)                                  \
  do {                                                            \
    if (lua_game_hooks.name) lua_game_hooks.name(__VA_ARGS__);    \
  } while (0)
