#include "app/lua_draw_hooks_install.h"

#include "app/client_main.h"
#include "scene/markers.h"
#include "scene/menu_text.h"
#include "scene/overlays.h"
#include "script/lua/lua_draw_hooks.h"

void install_lua_draw_hooks() {
  // -- handlers the library doing the work binds --
  lua_draw_hooks.draw_chat_line = draw_chat_line;
  lua_draw_hooks.draw_chat_if_enabled = draw_chat_if_enabled;

  // -- work of a library below --
  lua_draw_hooks.texture_slots = get_texture_slots;
}
