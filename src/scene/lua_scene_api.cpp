// The scripts' drawing functions whose work is the scene's: the compiled-in figure
// (draw_kelm) and a text word-wrapped into a box (draw_boxed_text). They join the
// game API's "drawing" group at start-up (install_scene_lua). Before the window
// exists (startup.lua) they draw nothing.
//
// Errors leave these functions by the library's long jump: nothing here holds an
// object with a destructor while a Lua function may raise.
#include "scene/lua_scene_api.h"

#include "render/facade.h"
#include "scene/markers.h"
#include "scene/menu_text.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_fighter_args.h"
#include "script/lua/lua_text_args.h"

using namespace lua_args;
using lua_text_args::check_text16;
using lua_text_args::optional_font;

namespace {

bool can_draw() { return active_renderer != nullptr; }

int l_draw_kelm(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(L, "Usage: draw_kelm(number pos_x, number pos_y, number pos_z)");
  const float x = check_float(L, 1), y = check_float(L, 2), z = check_float(L, 3);
  if (can_draw()) draw_scaled_figure(x, y, z);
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
  if (can_draw()) draw_text_in_box(text, font, x, y, width, height, line_height);
  return 0;
}

// clang-format off
const luaL_Reg scene_drawing_rows[] = {
  {"draw_kelm",       l_draw_kelm},
  {"draw_boxed_text", l_draw_boxed_text},
  {nullptr,           nullptr},
};
// clang-format on

}  // namespace

void install_scene_lua() {
  lua_api_add_group("drawing", scene_drawing_rows);
  install_camera_lua();
}
