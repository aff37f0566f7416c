// What the console's resolution command asks of the application above the
// scripts: the window size (the match flow and the window bind their own rows,
// match/console_match_commands and app/console_window_commands). The application
// fills the table at start-up (install_console_game_hooks); tests install their own.
// A null entry does nothing (the int ones give 1, "refused").
#pragma once

struct ConsoleGameHooks {
  // The window size for the end of the frame.
  void (*request_video_mode)(int width, int height);
  // The largest window the desktop holds; 0 when known (null or -1: no limit known).
  int (*desktop_size_limit)(int *width, int *height);
};

extern ConsoleGameHooks console_game_hooks;
