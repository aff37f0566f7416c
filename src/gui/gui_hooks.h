// What the GUI asks of the application above it. The application fills the table
// at start-up; tests install their own. A null entry reads as its default.
#pragma once

struct GuiHooks {
  // True while the window is minimised, when the GUI draws nothing; null: never.
  int (*window_is_minimized)();
  // The Quit item: the main loop ends; null: nothing.
  void (*request_quit_from_menu)();
  // Stores a window size change for the end of the frame; null: nothing.
  void (*request_video_mode)(int width, int height);

  // ---- the mod editor ----
  // Puts the pointer at window coordinates (x, y); null: nothing.
  void (*warp_mouse)(int x, int y);
};

extern GuiHooks gui_hooks;
