// Placeholder of the drawing hooks: without a Lua host there is nothing to call.
#include "script/draw_hooks.h"

void lua_hook_draw2d(LuaHost *) {}
void lua_hook_draw3d(LuaHost *) {}
