// The script browser, "Scripts": the Lua scripts of data/script in a list, a
// search field that keeps the scripts beginning with the typed text (any case),
// "Load" and "Close". Enter in the list or "Load" runs the selected script through
// the console's script loader, which reports a script that fails to load; the
// window closes either way and the previous screen comes back.
#pragma once

#include "gui/windows/browser_window.h"

class Scripts : public BrowserWindow<KMListBox> {
 public:
  explicit Scripts(gcn::Container *top);

  // The folder rescanned, the window added centred at y 10, the first row
  // selected, the list focused; nothing when open.
  void open() override;
  // The search undone; when open, the window removed and the previous screen
  // restored.
  void close() override;

  void action(const gcn::ActionEvent &event) override;
  // Keys of the list: Enter loads, others jump by letter.
  void keyPressed(gcn::KeyEvent &event) override;
  // A key released in the field filters the list by the field's text.
  void keyReleased(gcn::KeyEvent &event) override;

  TextInputField &searchField() { return search_; }

 private:
  void load_selected();

  TextInputField search_;
};
