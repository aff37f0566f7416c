// The five menus (main, setup, free play, fight school, utilities): one class over
// five item tables. A shell until the menus are built: it keeps its table and
// whether it is open, and shows nothing.
#pragma once

#include "gui/windows/window_shell.h"

// A label and the screen its button opens; a table ends with an item without a
// label.
struct MenuItem {
  const char *label;
  int screen;
};

extern const MenuItem main_menu_items[];
extern const MenuItem setup_menu_items[];
extern const MenuItem play_menu_items[];
extern const MenuItem school_menu_items[];
extern const MenuItem utils_menu_items[];

class MainMenu : public WindowShell {
 public:
  MainMenu(gcn::Container *top, const MenuItem *items);
  const MenuItem *items() const { return items_; }
  int itemCount() const { return item_count_; }

 private:
  const MenuItem *items_;
  int item_count_ = 0;
};
