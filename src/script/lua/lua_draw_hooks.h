// What the scripts' drawing functions need of the libraries above the scripting
// one: the scene's figure, text box and chat drawing,
// and the application's texture slots (the text drawers are render's, called
// directly). The application fills the table at start-up (install_lua_draw_hooks);
// tests install their own. A null entry draws nothing and reads as 0 (no texture
// store).
#pragma once

#include <cstdint>

class TextureSlots;

struct LuaDrawHooks {
  // ---- the scene ----
  // Ring slot index of the current chat tab at (x, y) (draw_chat_line).
  void (*draw_chat_line)(int index, int x, int y);
  // The current tab's visible lines at x when the chat option is on
  // (draw_chat_if_enabled).
  void (*draw_chat_if_enabled)(int x, int ignored, int flag);

  // ---- the scripts' textures ----
  TextureSlots *(*texture_slots)();
};

extern LuaDrawHooks lua_draw_hooks;
