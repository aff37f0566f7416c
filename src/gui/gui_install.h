// What the GUI registers below itself at start-up: its Lua functions (run_tutorial,
// open_menu). The application calls install_gui once; a second call registers the
// same again.
#pragma once

void install_gui();
