// The scripts' drawing functions whose work is the scene's: the compiled-in figure
// (draw_kelm), a text word-wrapped into a box (draw_boxed_text) and the chat's lines
// (draw_chat_messages, draw_chat_message). They join the
// game API's "drawing" group at start-up (install_scene_lua). Before the window
// exists (startup.lua) they draw nothing.
//
// Each switches the renderer's count on around its drawing, as the script
// library's drawing functions do (lua_draw_count_begin): the shapes and glyphs
// it draws count themselves into the frame's drawing before they draw.
//
// Errors leave these functions by the library's long jump: nothing here holds an
// object with a destructor while a Lua function may raise.
#include "scene/lua_scene_api.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "options/options.h"
#include "render/facade.h"
#include "render/glyph.h"
#include "render/text.h"
#include "scene/markers.h"
#include "scene/menu_text.h"
#include "scene/overlays.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_draw_count.h"
#include "script/lua/lua_fighter_args.h"
#include "script/lua/lua_text_args.h"
#include "script/chat/chat.h"
#include "script/chat/scroll_list.h"
#include "sim/records.h"
#include "sim/rpg.h"

using namespace lua_args;
using lua_text_args::check_text16;
using lua_text_args::optional_font;

namespace {

constexpr int kChatRowHeight = 18;

bool can_draw() { return active_renderer != nullptr; }

int l_draw_kelm(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(L, "Usage: draw_kelm(number pos_x, number pos_y, number pos_z)");
  const float x = check_float(L, 1), y = check_float(L, 2), z = check_float(L, 3);
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  draw_scaled_figure(x, y, z);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_boxed_text(lua_State *L) {
  if (lua_gettop(L) < 6)
    return lua_usage_error(L,
                           "Usage: draw_boxed_text(string text, number pos_x, number pos_y, "
                           "number box_width, number box_height, number line_height, [, integer "
                           "font_type])");
  const uint16_t *text = check_text16(L, 1);
  const int x = check_int(L, 2), y = check_int(L, 3);
  const int width = check_int(L, 4), height = check_int(L, 5), line_height = check_int(L, 6);
  const int font = optional_font(L, 7);
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  draw_text_in_box(text, font, x, y, width, height, line_height);
  lua_draw_count_end(L);
  return 0;
}

int chat_line_count() { return chat_current_tab_count(); }

int l_draw_chat_messages(lua_State *L) {
  if (lua_gettop(L) < 2)
    return lua_usage_error(L, "Usage: draw_chat_messages(number pos_x, number pos_y)");
  const int x = check_int(L, 1), y = check_int(L, 2);
  if (!can_draw()) return 0;
  const int lines = chat_line_count();
  const int visible = chat_visible_lines();
  const long long rows = lines < visible ? lines : visible;
  long long top = static_cast<long long>(option_value(OPTION_HEIGHT)) - y - kChatRowHeight * rows;
  if (top < INT_MIN) top = INT_MIN;
  if (top > INT_MAX) top = INT_MAX;
  if (ScrollList *list = chat_current_scroll_list()) list->set_geometry(x, static_cast<int>(top), kChatRowHeight);
  if (!option_value(OPTION_CHAT)) return 0;
  // With "chatcache" 2 the lines are printed into the text overlay's picture on
  // the main thread (the script's own time) and drawn with the game's overlay,
  // once a frame whatever scripts print: no primitive counts them here.
  lua_draw_count_begin(L);
  draw_chat_if_enabled(x, 0, 1);
  lua_draw_count_end(L);
  return 0;
}

int l_draw_chat_message(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(L,
                           "Usage: draw_chat_message(integer index, number pos_x, number pos_y)");
  const int index = check_int(L, 1);
  const int x = check_int(L, 2), y = check_int(L, 3);
  if (!below(index, chat_line_count())) return lua_usage_error(L, "message index out of range");
  if (!can_draw()) return 0;
  lua_draw_count_begin(L);
  draw_chat_line(index, x, y);
  lua_draw_count_end(L);
  return 0;
}

// clang-format off
const luaL_Reg scene_drawing_rows[] = {
  {"draw_kelm",          l_draw_kelm},
  {"draw_boxed_text",    l_draw_boxed_text},
  {"draw_chat_messages", l_draw_chat_messages},
  {"draw_chat_message",  l_draw_chat_message},
  {nullptr,              nullptr},
};
// clang-format on

}  // namespace

void install_scene_lua() {
  lua_api_add_group("drawing", scene_drawing_rows);
  install_camera_lua();
}
