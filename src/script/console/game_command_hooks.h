// What the console's game, rule, replay and display commands ask of the match flow
// and the application above the scripts: starting games, choosing the fighter,
// openers, the window size, screenshots and quitting. The application
// fills the table at start-up (install_console_game_hooks); tests install their own.
// A null entry does nothing (the int ones give 1, "refused").
#pragma once

struct ConsoleGameHooks {
  // A fresh local game with the local rules (which name the mod it loads).
  void (*start_local_game)();
  // Online and connected: READY; otherwise a fresh local game.
  void (*net_ready_or_reset)();
  // Makes fighter the selected fighter, silently; 1 for no such fighter.
  int (*select_player_silent)(int fighter);
  // The fighter's 20 joint states and 2 grips from an opener text; 1 when refused.
  int (*apply_opener)(int fighter, const char *text);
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
