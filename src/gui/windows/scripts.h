// The script browser, "Scripts": the Lua scripts of data/script in a list, a
// search field that keeps the scripts beginning with the typed text (any case),
// "Load" and "Close". Enter in the list or "Load" runs the selected script through
// the console's script loader, which reports a script that fails to load; the
// window closes either way and the previous screen comes back.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/window.hpp>

#include "gui/kmlistbox.h"
#include "gui/kmscrollarea.h"
#include "gui/list_models.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"

class Scripts : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit Scripts(gcn::Container *top);
  ~Scripts() override;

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

  gcn::Window &window() { return window_; }
  KMListBox &listBox() { return list_; }
  FileListModel &model() { return model_; }
  TextInputField &searchField() { return search_; }
  gcn::Button &loadButton() { return load_; }
  gcn::Button &closeButton() { return close_; }

 private:
  void load_selected();

  gcn::Button close_;
  gcn::Button load_;
  KMListBox list_;
  gcn::Window window_;
  KMScrollArea scroll_;
  FileListModel model_;
  TrueTypeFont font_;
  TextInputField search_;
};
