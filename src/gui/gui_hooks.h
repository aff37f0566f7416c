// What the GUI asks of the application above it. The application fills the table
// at start-up; tests install their own. A null entry reads as its default.
#pragma once

class GuiManager;

struct GuiHooks {
  // The GUI manager of the running window; null (or a null result): no GUI, so
  // the screens change without showing or hiding windows.
  GuiManager *(*manager)();
  // The options window's applied values that need a new window (the settings'
  // pending count), and clearing it; null: none pending.
  int (*setup_reload_count)();
  void (*clear_setup_reload_count)();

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
};

extern GuiHooks gui_hooks;
