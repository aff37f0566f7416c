// The world-shader browser, "Shaders (Ctrl + H)": the files of data/shader in a
// list, "Auto load", "Load" and "Close". A double click, Enter or "Load" loads the
// selected file through the console and leaves; with "Auto load" ticked, every
// move of the selection loads the file at once and the window stays, so the
// player sees each look while browsing. The file loaded last is never loaded
// again, and opening the window selects its row.
#pragma once

#include <guichan/selectionlistener.hpp>
#include <guichan/widgets/checkbox.hpp>

#include "gui/windows/browser_window.h"

class Shaders : public BrowserWindow<KMClickListBox>, public gcn::SelectionListener {
 public:
  explicit Shaders(gcn::Container *top);
  ~Shaders() override;

  // When closed: the folder rescanned, the window added at (5, 5), the list
  // focused. Then, open or not, the row of the file loaded last is selected (the
  // selection stays when no row has its name).
  void open() override;
  void close() override;

  void action(const gcn::ActionEvent &event) override;
  // Keys of the list: Enter loads and leaves, others jump by letter.
  void keyPressed(gcn::KeyEvent &event) override;
  // A new selection loads with "Auto load" ticked.
  void valueChanged(const gcn::SelectionEvent &event) override;

  gcn::CheckBox &autoLoadBox() { return auto_load_; }

 private:
  // The selected file, unless it is the one loaded last.
  void load_selected();

  gcn::CheckBox auto_load_;
};
