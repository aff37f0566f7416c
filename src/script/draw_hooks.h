// The scripts' drawing hooks, which the scene runs in its passes.
#pragma once

class LuaHost;

// Runs the script's draw2d hook when one is set (inside the HUD's 2D projection);
// its errors go to standard error.
void lua_hook_draw2d(LuaHost *host);
// Runs the script's draw3d hook when one is set (inside the 3D scene, before the
// renderer ends it).
void lua_hook_draw3d(LuaHost *host);
