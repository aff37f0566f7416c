// What the GUI registers below itself at start-up: its Lua functions (run_tutorial,
// open_menu), the chat strip's listener, its screen table with the scene, and the
// entries of the match flow's and the HUD's tables that reach its windows (a
// display hidden, a created room's settings sent, a screen closed). The
// application calls install_gui once; a second call registers the same again.
#pragma once

void install_gui();
