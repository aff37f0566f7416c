// The mod browser, "Mods (Ctrl + M)": the mods of data/mod in a list, a search
// field that keeps the mods beginning with the typed text (any case) as the player
// types, "New game", "Load" and "Close". A double click, Enter (in the list or in
// the field) or "Load" hands the selected mod to the console's mod loader and,
// with "New game" ticked, restarts the game.
#pragma once

#include <guichan/widgets/checkbox.hpp>

#include "gui/windows/browser_window.h"

class Mods : public BrowserWindow<KMClickListBox> {
 public:
  explicit Mods(gcn::Container *top);

  // The folder rescanned, the first row selected, the window added at (10, 10),
  // the list focused; nothing when open.
  void open() override;
  // The search undone: no filter, an empty field.
  void close() override;

  void action(const gcn::ActionEvent &event) override;
  // Enter loads; other keys, in the list or the field, jump by letter.
  void keyPressed(gcn::KeyEvent &event) override;
  // A key released in the field filters the list by the field's text.
  void keyReleased(gcn::KeyEvent &event) override;

  TextInputField &searchField() { return search_; }
  gcn::CheckBox &newGameBox() { return new_game_; }

 private:
  // Loads the selected mod, restarting with "New game", and leaves the screen.
  void load_selected();

  gcn::CheckBox new_game_;
  TextInputField search_;
};
