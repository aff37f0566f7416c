// The scripts' functions whose work is the match flow's (lua_match_api.cpp).
#pragma once

// Adds the match flow's functions to the game API's groups; before the Lua host is
// made. A second call adds nothing more.
void install_match_lua();
