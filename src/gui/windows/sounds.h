// The sounds window, display 8, "Sounds (Ctrl + Y)": one check box per sound
// category of sound_category_table. "OK" takes the boxes over into the categories
// (a sound plays only while its category is on; default.cfg keeps them at exit),
// "Cancel" leaves the categories as they were.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/window.hpp>

#include "gui/kmwindow.h"
#include "gui/truetypefont.h"
#include "gui/windows/window_shell.h"
#include "options/audio_settings.h"

class Sounds : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  explicit Sounds(gcn::Container *top);
  ~Sounds() override;

  // Ticks each box exactly when its category is on and adds the window at the
  // game window's left, 10 from the top, clear of the menus' panel in the middle;
  // nothing when open.
  void open() override;
  void close() override;
  void action(const gcn::ActionEvent &event) override;
  void keyPressed(gcn::KeyEvent &) override {}

  gcn::Window &window() { return window_; }
  gcn::CheckBox &box(int category) { return boxes_[category]; }
  gcn::Label &label(int category) { return labels_[category]; }
  gcn::Button &okButton() { return ok_; }
  gcn::Button &cancelButton() { return cancel_; }

 private:
  gcn::Label labels_[SOUND_CATEGORY_COUNT];
  gcn::Button ok_;
  gcn::Button cancel_;
  gcn::CheckBox boxes_[SOUND_CATEGORY_COUNT];
  KMWindow window_;
  TrueTypeFont font_;
};
