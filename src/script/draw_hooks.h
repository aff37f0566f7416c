// The scripts' drawing hooks, placeholder: no script runs, so no hook is set.
#pragma once

class LuaHost;

// Runs the script's draw2d hook when one is set (inside the HUD's 2D projection);
// errors would go to standard error. Nothing here: no script sets the hook.
void lua_hook_draw2d(LuaHost *host);
// Runs the script's draw3d hook when one is set (inside the 3D scene, before the
// renderer ends it). Nothing here: no script sets the hook.
void lua_hook_draw3d(LuaHost *host);
