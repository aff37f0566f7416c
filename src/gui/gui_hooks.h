// What the GUI asks of the application above it. The application fills the table
// at start-up; tests install their own. A null entry reads as its default.
#pragma once

struct GuiHooks {
  // The open screen (an id of the screen table); null: screen 0.
  int (*current_screen)();
  // Gives keys and mouse back to the game; null: nothing.
  void (*enable_game_input)();
  // True while the window is minimised, when the GUI draws nothing; null: never.
  int (*window_is_minimized)();
};

extern GuiHooks gui_hooks;
