// The mod browser, "Mods (Ctrl + M)": the mods of data/mod in a list, a search
// field that keeps the mods beginning with the typed text (any case) as the player
// types, "New game", "Load" and "Close". A double click, Enter (in the list or in
// the field) or "Load" hands the selected mod to the console's mod loader and,
// with "New game" ticked, restarts the game.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/window.hpp>

#include "gui/kmlistbox.h"
#include "gui/kmscrollarea.h"
#include "gui/list_models.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"

class Mods : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit Mods(gcn::Container *top);
  ~Mods() override;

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

  gcn::Window &window() { return window_; }
  KMClickListBox &listBox() { return list_; }
  FileListModel &model() { return model_; }
  TextInputField &searchField() { return search_; }
  gcn::CheckBox &newGameBox() { return new_game_; }
  gcn::Button &loadButton() { return load_; }
  gcn::Button &closeButton() { return close_; }

 private:
  // Loads the selected mod, restarting with "New game", and leaves the screen.
  void load_selected();

  gcn::Button close_;
  gcn::Button load_;
  gcn::CheckBox new_game_;
  KMClickListBox list_;
  gcn::Window window_;
  KMScrollArea scroll_;
  FileListModel model_;
  TrueTypeFont font_;
  TextInputField search_;
};
