// Placeholder until the drawing functions land: registers nothing.
#include "script/lua/lua_api.h"

void lua_register_draw_api(lua_State *) {}
