// The shape the mod, script and world-shader browsers share: an inner window with
// the list of one file-list slot in a scroll area of 250 x 400 at (0, 10), "Close"
// and "Load" sized alike, and a black font on slot 2 for the buttons and the
// window. Each browser adds its own widgets, places the buttons and sizes the
// window to its content.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/window.hpp>

#include "gui/kmlistbox.h"
#include "gui/kmscrollarea.h"
#include "gui/kmwindow.h"
#include "gui/list_models.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/windows/file_browser.h"
#include "gui/windows/window_shell.h"

constexpr int BROWSER_LIST_WIDTH = 250;
constexpr int BROWSER_LIST_HEIGHT = 400;
constexpr int BROWSER_FONT_SLOT = 2;

// A browser's search field: 250 wide, translucent, heard by keys.
void set_up_search_field(TextInputField &field, gcn::KeyListener *keys);

template <class List>
class BrowserWindow : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  gcn::Window &window() { return window_; }
  List &listBox() { return list_; }
  FileListModel &model() { return model_; }
  gcn::Button &loadButton() { return load_; }
  gcn::Button &closeButton() { return close_; }

 protected:
  // slot: the file list shown; list_id: the list's action id; caption and base:
  // the inner window's.
  BrowserWindow(gcn::Container *top, int slot, const char *list_id, const char *caption,
                const gcn::Color &base)
      : WindowShell(top), model_(slot), font_(BROWSER_FONT_SLOT) {
    const gcn::Color button_base(255, 255, 255, 255);
    font_.setColor(gcn::Color(0, 0, 0, 255));
    set_up_button(close_, "Close", "close", &font_, button_base, this);
    set_up_button(load_, "Load", "load", &font_, button_base, this);
    load_.setWidth(close_.getWidth());
    set_up_browser_list(list_, model_, BROWSER_LIST_WIDTH, list_id, this, this);
    scroll_.setContent(&list_);
    set_up_browser_scroll(scroll_, BROWSER_LIST_WIDTH, BROWSER_LIST_HEIGHT);
    window_.add(&scroll_, 0, 10);
    window_.setCaption(caption);
    window_.setFont(&font_);
    window_.setBaseColor(base);
    window_.setTitleBarHeight(30);
  }
  ~BrowserWindow() override { scroll_.setContent(nullptr); }

  // The width of "Close", which "Load" has too.
  int buttonWidth() const { return close_.getWidth(); }

  gcn::Button close_;
  gcn::Button load_;
  List list_;
  KMWindow window_;
  KMScrollArea scroll_;
  FileListModel model_;
  TrueTypeFont font_;
};
