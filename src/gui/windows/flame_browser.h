// The flame browser, display 5: five id fields, one per flame slot of fighter 0,
// each with "-" and "+" stepping through the flame cache's ids (0 no flame, 1..N
// the cache's records), and "Load". Every step and every load hands the five ids,
// as numbers within 0..N, to the console's flame loading (console_loadflame),
// which reads or fetches data/flames.dat and copies the flames onto fighter 0.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/focuslistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/window.hpp>

#include "gui/kmwindow.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"

constexpr int FLAME_BROWSER_SLOTS = 5;
constexpr int FLAME_BROWSER_MINUS_ID = 16;  // "-" of slot i sends i + 16; "+" sends i

// The id fields' focus listener, one for the program: while a field has the
// keyboard the game's keys stay quiet (set_text_focus).
class FlameBrowserFocusListener : public gcn::FocusListener {
 public:
  void focusGained(const gcn::Event &event) override;
  void focusLost(const gcn::Event &event) override;
};
extern FlameBrowserFocusListener flame_browser_focus_listener;

class FlameBrowser : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit FlameBrowser(gcn::Container *top);
  ~FlameBrowser() override;

  // Adds the window at (10, 10); nothing when open.
  void open() override;
  void close() override;
  void action(const gcn::ActionEvent &event) override;
  // Each field's id clamped to 0..N (the cache's record count) and written back as
  // a plain number, then "0 <id> <id> <id> <id> <id>" to console_loadflame.
  void loadFlames();

  gcn::Window &window() { return window_; }
  TextInputField &field(int slot) { return fields_[slot]; }
  gcn::Button &plusButton(int slot) { return plus_[slot]; }
  gcn::Button &minusButton(int slot) { return minus_[slot]; }
  gcn::Button &loadButton() { return load_; }
  gcn::Button &closeButton() { return close_; }

 private:
  void step(int slot, int delta);

  gcn::Button close_;
  gcn::Button load_;
  gcn::Button plus_[FLAME_BROWSER_SLOTS];
  gcn::Button minus_[FLAME_BROWSER_SLOTS];
  gcn::Label labels_[FLAME_BROWSER_SLOTS];
  TextInputField fields_[FLAME_BROWSER_SLOTS];
  KMWindow window_;
  TrueTypeFont font_;
};
