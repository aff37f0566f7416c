#include "app/lua_draw_hooks_install.h"

#include "app/client_main.h"
#include "script/lua/lua_draw_hooks.h"

void install_lua_draw_hooks() {
  // -- work of a library below --
  lua_draw_hooks.texture_slots = get_texture_slots;
}
