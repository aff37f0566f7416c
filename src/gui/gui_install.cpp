#include "gui/gui_install.h"

#include "gui/lua_gui_api.h"
#include "gui/windows/chat_input.h"

void install_gui() {
  install_gui_lua();
  install_chat_strip();
}
