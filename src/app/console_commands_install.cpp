#include "app/console_commands_install.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/chat.h"
#include "app/client_main.h"
#include "net/account.h"
#include "gui/screens.h"
#include "script/console/command_hooks.h"
#include "script/console/content_commands.h"
#include "sim/game_state.h"
#include "sim/message_types.h"
#include "sim/util.h"

void install_command_hooks() {
  CommandHooks &h = command_hooks;
  // -- the chat store and the account --
  h.chat_print_w = chat_print_w;
  h.chat_visible_lines = chat_visible_lines;
  h.chat_current_tab = chat_current_tab;
  h.chat_select_tab = chat_select_tab;
  h.chat_set_tab_state = chat_set_tab_state;
  h.chat_set_tab_name = chat_set_tab_name;
  h.chat_clear_tab_lines = chat_clear_tab_lines;
  h.open_chat_tab = open_chat_tab;
  h.select_chat_tab_widget = select_chat_tab_widget;
  h.set_chat_tab_caption = set_chat_tab_caption;
  h.close_chat_tab = close_chat_tab;

}
