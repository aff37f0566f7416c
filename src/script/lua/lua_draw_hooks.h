// What the scripts' drawing functions need of the application above the scripting
// one: its texture slots (the text drawers are render's, called directly; the
// scene's figure, text box and chat lines are the scene's own Lua functions). The application fills the table at start-up (install_lua_draw_hooks);
// tests install their own. A null entry draws nothing and reads as 0 (no texture
// store).
#pragma once

#include <cstdint>

class TextureSlots;

struct LuaDrawHooks {
  // ---- the scripts' textures ----
  TextureSlots *(*texture_slots)();
};

extern LuaDrawHooks lua_draw_hooks;
