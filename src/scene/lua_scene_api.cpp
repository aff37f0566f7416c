// The scripts' drawing functions whose work is the scene's: the compiled-in figure
// (draw_kelm), a text word-wrapped into a box (draw_boxed_text) and the chat's lines
// (draw_chat_messages, draw_chat_message). They join the
// game API's "drawing" group at start-up (install_scene_lua). Before the window
// exists (startup.lua) they draw nothing.
//
// Each counts what it asks of the GL driver into the frame's drawing before it
// draws (script/lua/lua_draw_cost.h), as the script library's drawing functions do.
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
#include "script/lua/lua_draw_cost.h"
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

// One shape of the figure within reach of pos, in the renderer's passes.
long long shape_pixels(const float pos[3], double reach) {
  const double r = std::fabs(reach);
  const double lo[3] = {pos[0] - r, pos[1] - r, pos[2] - r};
  const double hi[3] = {pos[0] + r, pos[1] + r, pos[2] + r};
  return lua_draw_shape_pixels(lo, hi);
}

// The figure's 20 joint spheres and 21 bodies, each a shape of its size as the
// factors scale it.
void charge_figure(lua_State *L, float x, float y, float z) {
  BodyDef bodies[BODY_TABLE_ROWS];
  JointDef joints[JOINT_TABLE_ROWS];
  scale_body_definitions(bodies, joints, x, y, z);
  long long pixels = 0;
  for (int j = 0; j < NUM_JOINTS; j++) pixels += shape_pixels(joints[j].pos, joints[j].radius);
  for (int b = 0; b < NUM_BODIES; b++) {
    const float *s = bodies[b].sides;
    pixels += shape_pixels(bodies[b].pos, std::fabs(s[0]) + std::fabs(s[1]) + std::fabs(s[2]));
  }
  const long long shapes = NUM_JOINTS + NUM_BODIES;
  lua_draw_charge(L, shapes, shapes * LUA_DRAW_SHAPE_VERTICES, pixels);
}

// Texts of the chat font: glyphs glyphs, their pens in the window's rectangle
// (x1, y1) .. (x2, y2).
void charge_chat_text(lua_State *L, long long glyphs, double x1, double y1, double x2, double y2) {
  const double lo[3] = {std::min(x1, x2), std::min(y1, y2), 0};
  const double hi[3] = {std::max(x1, x2), std::max(y1, y2), 0};
  lua_draw_charge(L, glyphs, 4 * glyphs,
                  LUA_DRAW_TEXTURED_WEIGHT *
                      lua_draw_glyph_pixels(FONT_SMALL, glyphs, lo, hi, 1, false, LUA_DRAW_MODELVIEW));
}

int l_draw_kelm(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(L, "Usage: draw_kelm(number pos_x, number pos_y, number pos_z)");
  const float x = check_float(L, 1), y = check_float(L, 2), z = check_float(L, 3);
  if (!can_draw()) return 0;
  charge_figure(L, x, y, z);
  draw_scaled_figure(x, y, z);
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
  // Its pens lie in the box, or along one row from its corner.
  const long long glyphs = std::min<long long>(lua_draw_glyph_count(text), TEXT_BOX_CHARS);
  const double left = x, top = y, right = left + width, bottom = top + height;
  const double row = left + text_width_w_font(font, text);
  const double lo[3] = {std::min(left, right), std::min(top, bottom), 0};
  const double hi[3] = {std::max({left, right, row}), std::max(top, bottom), 0};
  lua_draw_charge(L, glyphs, 4 * glyphs,
                  LUA_DRAW_TEXTURED_WEIGHT * lua_draw_glyph_pixels(font, glyphs, lo, hi, 1, false, LUA_DRAW_MODELVIEW));
  draw_text_in_box(text, font, x, y, width, height, line_height);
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
  const uint16_t *texts[CHAT_RING_LINES];
  const int count = chat_page_lines(texts);
  long long glyphs = 0;
  for (int n = 0; n < count; n++) glyphs += lua_draw_glyph_count(texts[n]);
  charge_chat_text(L, glyphs, x, static_cast<double>(top), static_cast<double>(x) + option_value(OPTION_WIDTH),
                   static_cast<double>(top) + static_cast<double>(kChatRowHeight) * count);
  draw_chat_if_enabled(x, 0, 1);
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
  const uint16_t *text = index < CHAT_RING_LINES ? chat_current_tab_lines()[index].text : nullptr;
  const double row = text ? text_width_w_font(FONT_SMALL, text) : 0;
  charge_chat_text(L, lua_draw_glyph_count(text), x, y, x + row, y);
  draw_chat_line(index, x, y);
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
