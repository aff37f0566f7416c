// What the chat, account, help and content commands ask of the libraries above
// the console: the chat store and the chat input's tab buttons. The application fills the table at start-up
// (install_command_hooks); tests install their own. A null entry reads as doing
// nothing (or 0, -1, null for a result). Main thread only.
#pragma once

#include <cstdint>

struct CommandHooks {
  // ---- chat store ----
  void (*chat_print_w)(const uint16_t *text, int msgtype);
  int (*chat_visible_lines)();
  int (*chat_current_tab)();
  void (*chat_select_tab)(int tab);
  void (*chat_set_tab_state)(int tab, int state);
  void (*chat_set_tab_name)(int tab, const char *name);
  void (*chat_clear_tab_lines)(int tab);
  // ---- the chat input's tab buttons ----
  // A new tab button named name: its tab, or -1 when all eight are in use.
  int (*open_chat_tab)(const char *name);
  void (*select_chat_tab_widget)(int tab);
  void (*set_chat_tab_caption)(int tab, const char *text);
  void (*close_chat_tab)(int tab);
};

extern CommandHooks command_hooks;
