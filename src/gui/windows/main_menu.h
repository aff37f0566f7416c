// The five menus (main, setup, free play, fight school, utilities): one class over
// five item tables. Each is a column of text buttons in the middle of the screen,
// over the title logo the menu screens draw; a button opens its item's screen
// when it is clicked or activated with the keyboard.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/window.hpp>

#include <string>

#include "gui/windows/display_window.h"

namespace gcn {
class Container;
}
class KMButton;
class TrueTypeFont;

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

// The menu's layout: the inner container that is shown, and the column of buttons
// in it.
constexpr int MENU_WIDTH = 350;
constexpr int MENU_HEIGHT = 450;
constexpr int MENU_BUTTON_X = 70;
constexpr int MENU_BUTTON_Y = 200;
constexpr int MENU_BUTTON_WIDTH = 260;
constexpr int MENU_BUTTON_GAP = 3;
// The menu font's slot.
constexpr int MENU_FONT_SLOT = 2;

// A button's caption: a marker "> " in font 3 and colour row 7, then the label in
// font 2 and colour row 1; hovered, marker and label both in colour row 67.
std::string menu_caption(const char *label);
std::string menu_hover_caption(const char *label);

// The window itself is never shown: what opens is its inner container "mainmenu",
// 350 x 450 and opaque in a fully transparent base colour, which holds the buttons.
class MainMenu : public gcn::Window,
                 public gcn::ActionListener,
                 public gcn::KeyListener,
                 public DisplayWindow {
 public:
  // top: the GUI's top container, kept and never touched on deletion (the manager
  // deletes it before the menus). The menu starts closed.
  MainMenu(gcn::Container *top, const MenuItem *items);
  ~MainMenu() override;

  // Adds the inner container to the top container, centred in the "width" x
  // "height" window (each half in floating point, truncated); nothing when open.
  void open() override;
  // Removes it again; nothing when closed.
  void close() override;
  bool isOpen() const override { return open_; }

  // Every item whose label is the event's id opens its screen, in table order;
  // other ids are ignored.
  void action(const gcn::ActionEvent &event) override;

  const MenuItem *items() const { return items_; }
  int itemCount() const { return item_count_; }
  gcn::Container *inner() const { return inner_; }
  KMButton *button(int i) const;

 private:
  gcn::Container *top_;
  const MenuItem *items_;
  int item_count_ = 0;
  KMButton *buttons_ = nullptr;
  gcn::Container *inner_ = nullptr;
  TrueTypeFont *font_ = nullptr;
  bool open_ = false;
};
