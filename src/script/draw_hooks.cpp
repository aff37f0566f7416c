// The scripts' drawing hooks, fired by the scene inside its passes.
#include "script/draw_hooks.h"

#include "script/lua/lua_host.h"

void lua_hook_draw2d(LuaHost *host) { lua_fire_hook(host, HOOK_DRAW2D, nullptr, 0, 0); }
void lua_hook_draw3d(LuaHost *host) { lua_fire_hook(host, HOOK_DRAW3D, nullptr, 0, 0); }
