#include "gui/gui_install.h"

#include "gui/lua_gui_api.h"

void install_gui() { install_gui_lua(); }
