// Fills lua_draw_hooks (script/lua/lua_draw_hooks.h): the scripts' drawing
// functions reach the application's text drawers, chat store and texture slots and
// the scene's figure, text box and chat drawing through it.
#pragma once

void install_lua_draw_hooks();
