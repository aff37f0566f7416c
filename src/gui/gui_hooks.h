// What the GUI asks of the application above it. The application fills the table
// at start-up; tests install their own. A null entry reads as its default.
#pragma once

class GuiManager;

struct GuiHooks {
  // The open screen (an id of the screen table); null: screen 0.
  int (*current_screen)();
  // Makes a screen the open one (the application keeps current_screen); null:
  // nothing.
  void (*set_current_screen)(int id);
  // The GUI manager of the running window; null (or a null result): no GUI, so
  // the screens change without showing or hiding windows.
  GuiManager *(*manager)();
  // Gives keys and mouse back to the game; null: nothing.
  void (*enable_game_input)();
  // Takes keys and mouse from the game while a menu is up; null: nothing.
  void (*disable_game_input)();
  // Back to the remembered previous screen (the game) with game input on; null:
  // nothing.
  void (*restore_previous_screen)();
  // True while the window is minimised, when the GUI draws nothing; null: never.
  int (*window_is_minimized)();
  // The application's mouse-drag mode (0 none); null: nothing.
  void (*set_camera_drag)(int mode);
  // The Quit item: the main loop ends; null: nothing.
  void (*request_quit_from_menu)();
  // Stores a window size change for the end of the frame; null: nothing.
  void (*request_video_mode)(int width, int height);
  // The options window's applied values that need a new window (the settings'
  // pending count), and clearing it; null: none pending.
  int (*setup_reload_count)();
  void (*clear_setup_reload_count)();
  // The chat store's tab record and selection (a chat tab's button closed);
  // null: nothing.
  void (*chat_set_tab_player)(int tab, int id);
  void (*chat_set_tab_state)(int tab, int state);
  void (*chat_set_tab_name)(int tab, const char *name);
  void (*chat_select_tab)(int tab);
  // The chat store's current tab and a tab's state word (1 the game-server tab, 3 a
  // lobby room tab: neither can be closed); null: tab 0, state 0.
  int (*chat_current_tab)();
  int (*chat_tab_state)(int tab);

  // ---- the options window and the file browsers ----
  // A row of the settings' Setup table: its kind (0 key binding, 1 check box, 2
  // text field, 3 slider) and its label; -1 and no label outside the table. Null:
  // no rows.
  int (*setup_row)(int row, const char **label);
  // The row's current value as decimal text (0), or 1 and "" for a row it refuses;
  // null: every row refused.
  int (*format_setup_value)(int row, char *out, int size);
  // Applies a decimal text to the row's setting (counting a pending new window
  // for the graphics rows); null: nothing.
  void (*apply_setup_value)(int row, const char *text);

  // ---- the cosmetic editors ----
  // Rebuilds both fighters' hair from their strands' settings (the hair maker's
  // changes); null: nothing.
  void (*reset_hair_all)();

  // ---- the mod editor ----
  // The held camera keys (the application's camera_keys, whose bits the camera
  // reads each frame), which the editor sets while its scene catcher has the keys;
  // null (or a null result): the editor moves no camera.
  int *(*camera_key_mask)();
  // Puts the pointer at window coordinates (x, y); null: nothing.
  void (*warp_mouse)(int x, int y);
};

extern GuiHooks gui_hooks;
