// What the scripts' drawing and text functions need of the libraries above the
// scripting one: the application's text drawers and chat store, the scene's figure,
// text box and chat drawing, and the application's texture slots. The application
// fills the table at start-up (install_lua_draw_hooks); tests install their own. A
// null entry draws nothing and reads as 0 (an empty chat, a text of no width, no
// texture store).
#pragma once

#include <cstdint>

class TextureSlots;

struct LuaDrawHooks {
  // ---- text (the application's drawers; fonts are FONTS numbers) ----
  // 16-bit text at (x, y) (draw_string_w).
  void (*draw_string_w)(int font, const uint16_t *text, float x, float y);
  // 16-bit text ending margin pixels left of the window's right edge
  // (draw_string_w_right).
  void (*draw_string_w_right)(int font, const uint16_t *text, float margin, float y);
  // 16-bit text centred in the window at row y (draw_string_w_centered).
  void (*draw_string_w_centered)(const uint16_t *text, int font, float y);
  // 8-bit text in the scene, centred on (x, y, z), along (ax, ay, az), size / 128
  // world units per pixel (font_draw_text_3d).
  void (*draw_text_3d)(int font, const char *text, float x, float y, float z, float ax, float ay,
                       float az, float size);
  // Width in pixels, colour codes taking no room (text_width).
  float (*text_width)(int font, const char *text);

  // ---- the scene ----
  // Ring slot index of the current chat tab at (x, y) (draw_chat_line).
  void (*draw_chat_line)(int index, int x, int y);
  // The current tab's visible lines at x when the chat option is on
  // (draw_chat_if_enabled).
  void (*draw_chat_if_enabled)(int x, int ignored, int flag);

  // ---- the chat store (current tab) ----
  int (*chat_line_count)();
  int (*chat_visible_lines)();
  // Places the current tab's scroll list (ScrollList::set_geometry).
  void (*chat_place_list)(int left, int top, int row_height);

  // ---- the scripts' textures ----
  TextureSlots *(*texture_slots)();
};

extern LuaDrawHooks lua_draw_hooks;
