// What the music command asks of the library above the console: the music player.
// The application fills the table at start-up (install_command_hooks); tests
// install their own. A null entry reads as doing nothing. Main thread only.
#pragma once

struct CommandHooks {
  // ---- music (the whole `music` command lives with the player) ----
  void (*music)(const char *text);
};

extern CommandHooks command_hooks;
