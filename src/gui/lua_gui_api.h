// The scripts' functions whose work is the screens': run_tutorial and open_menu
// (lua_gui_api.cpp).
#pragma once

// Adds the GUI's functions to the game API's "game_control" group; before the Lua
// host is made. A second call adds nothing more.
void install_gui_lua();

// How these functions open a screen: open_screen (gui/screens.h) in the game; a
// test sets a recorder and puts it back.
extern bool (*lua_gui_open_screen)(int id);
