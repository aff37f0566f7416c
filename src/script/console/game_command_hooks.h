// What the console's rule and display commands ask of the application above the
// scripts: the window size, screenshots and quitting (the match flow binds its own
// rows, match/console_match_commands). The application
// fills the table at start-up (install_console_game_hooks); tests install their own.
// A null entry does nothing (the int ones give 1, "refused").
#pragma once

struct ConsoleGameHooks {
  // The window size for the end of the frame.
  void (*request_video_mode)(int width, int height);
  // The largest window the desktop holds; 0 when known (null or -1: no limit known).
  int (*desktop_size_limit)(int *width, int *height);
  // A screenshot of the next finished frame, named and reported by the application.
  void (*save_screenshot)();
  // The main loop ends after the current frame.
  void (*request_quit)();
};

extern ConsoleGameHooks console_game_hooks;
