// The save-replay window, "Save Replay": a file name and "save", which writes the
// game just played as "replay/<name>.rpl" through the console's replay saver and
// leaves (also when the saver could not write it; it says so in the chat), or
// "cancel". An empty name does nothing. The name typed stays for the next time.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/window.hpp>

#include "gui/kmwindow.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"

class SaveReplay : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit SaveReplay(gcn::Container *top);
  ~SaveReplay() override;

  // Added centred at y 200 with the field focused; nothing when open.
  void open() override;
  void close() override;

  // "cancel" leaves; "save" saves a typed name and leaves.
  void action(const gcn::ActionEvent &event) override;

  gcn::Window &window() { return window_; }
  TextInputField &nameField() { return name_; }
  gcn::Button &saveButton() { return save_; }
  gcn::Button &cancelButton() { return cancel_; }

 private:
  void save();

  TextInputField name_;
  gcn::Label label_;
  gcn::Button cancel_;
  gcn::Button save_;
  KMWindow window_;
  TrueTypeFont field_font_;
  TrueTypeFont font_;
};
