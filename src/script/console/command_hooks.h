// What the chat, account, help, content and music commands ask of the libraries
// above the console: the chat store and the chat input's tab buttons, the camera and the scene's shouts and centred message, the file
// lists and the music player. The application fills the table at start-up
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
  // ---- scene ----
  // The shout's start (4 units from the camera toward its target) and velocity
  // (the camera's horizontal side vector).
  void (*shout_view)(float start[3], float velocity[3]);
  // The SHOUT line for the game server ("" when it cannot be built).
  const char *(*format_shout)(const char *text, const float start[3], const float velocity[3]);
  // Adds the shout now (game clock in ms) and plays the shout sound.
  void (*add_shout)(const char *text, const float start[3], const float velocity[3]);
  // The centred message for seconds, medium font, the HUD's text colour, one line.
  void (*center_message)(const char *text, int seconds);
  // ---- music (the whole `music` command lives with the player) ----
  void (*music)(const char *text);
};

extern CommandHooks command_hooks;
