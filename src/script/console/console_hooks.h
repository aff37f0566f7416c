// What the console asks of the application above it (the chat store lives
// there). The application fills the table at start-up; tests
// install their own. A null entry reads as doing nothing. Chat lines themselves go
// through sim_hooks.chat_print.
#pragma once

struct ConsoleHooks {
  // A chat line; skip_hook 1 keeps it from the scripts' console hook (the scripts'
  // own errors and usage texts must not feed it).
  void (*chat_print_ex)(const char *text, int msgtype, int skip_hook);
  // The chat's visible lines (the store keeps at most 18).
  void (*chat_set_visible_lines)(int n);
  // Empties every chat tab.
  void (*chat_clear_all)();
  // The current chat tab's state (2: a whisper tab; null reads as 0) and a tab's
  // name (its whisper partner; null reads as "").
  int (*chat_current_tab_state)();
  const char *(*chat_tab_name)(int tab);
};

extern ConsoleHooks console_hooks;
