// What the scene registers below itself at start-up: its console rows (shout,
// centerprint), its Lua functions and the game server's SHOUT line. The
// application calls install_scene once; a second call registers the same again.
#pragma once

void install_scene();
