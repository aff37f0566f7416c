// Fills the scripts' fighter hook table (script/lua/lua_fighter_hooks.h) with the
// match flow's selection and result announcement and the mouse's pick lock.
#pragma once

void install_lua_fighter_hooks();
