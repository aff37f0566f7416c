#include "app/lua_draw_hooks_install.h"

#include "app/chat.h"
#include "app/client_main.h"
#include "script/chat/scroll_list.h"
#include "scene/markers.h"
#include "scene/menu_text.h"
#include "scene/overlays.h"
#include "script/lua/lua_draw_hooks.h"

namespace {

void place_current_chat_list(int left, int top, int row_height) {
  if (ScrollList *list = chat_current_scroll_list()) list->set_geometry(left, top, row_height);
}

}  // namespace

void install_lua_draw_hooks() {
  // -- the chat store and the account --
  lua_draw_hooks.chat_line_count = chat_current_tab_count;
  lua_draw_hooks.chat_visible_lines = chat_visible_lines;
  lua_draw_hooks.chat_place_list = place_current_chat_list;

  // -- handlers the library doing the work binds --
  lua_draw_hooks.draw_chat_line = draw_chat_line;
  lua_draw_hooks.draw_chat_if_enabled = draw_chat_if_enabled;

  // -- work of a library below --
  lua_draw_hooks.texture_slots = get_texture_slots;
}
