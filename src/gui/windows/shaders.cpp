/*
 * Runs the window that picks the world shader. Button, double click, Enter and selection change
 * all end in load_selected, which compares the picked name with world_shader_file before calling
 * the console. Leaving goes through screen_leave rather than a direct close.
 */
#include "gui/windows/shaders.h"

#include <guichan/actionevent.hpp>
#include <guichan/widgets/container.hpp>

#include <cstring>

#include "gui/screens.h"
#include "gui/windows/file_browser.h"
#include "script/console/display_commands.h"

namespace {

constexpr int SHADER_SLOT = 3;

}  // namespace

Shaders::Shaders(gcn::Container *top)
    : BrowserWindow(top, SHADER_SLOT, "shaders", "Shaders (Ctrl + H)", gcn::Color(255, 255, 255, 250)),
      auto_load_("Auto load", true) {
  set_up_check_box(auto_load_);
  list_.setWrappingEnabled(true);
  list_.addSelectionListener(this);

  const int w = buttonWidth();
  window_.add(&auto_load_, 0, 425);
  // A 10 pixel gap whatever the width: with w = 60, "Close" spans 120 to 180 and "Load" 190 to
  // 250.
  window_.add(&close_, 240 - 2 * w, 420);
  window_.add(&load_, 250 - w, 420);
  fit_window(window_);
}

// The inherited list outlives this class's own members, so it must stop calling valueChanged
// first.
Shaders::~Shaders() { list_.removeSelectionListener(this); }

void Shaders::open() {
  if (!open_) {
    open_ = true;
    refresh_browser_list(SHADER_SLOT);
    top_->add(&window_, 5, 5);
    list_.requestFocus();
  }
  const int rows = model_.getNumberOfElements();
  for (int row = 0; row < rows; row++) {
    if (model_.getElementAt(row) == world_shader_file) {
      // Selecting notifies valueChanged; the name check in load_selected keeps this from reloading
      // the shader.
      list_.setSelected(row);
      break;
    }
  }
}

void Shaders::close() {
  if (!open_) return;
  open_ = false;
  top_->remove(&window_);
}

void Shaders::load_selected() {
  char name[PICKED_NAME_SIZE];
  if (!browser_selected_name(list_, model_, name)) return;
  if (strcmp(name, world_shader_file) == 0) return;
  console_loadworldshader(name);
}

void Shaders::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "close") {
    screen_leave(SCREEN_SHADERS);
    return;
  }
  // Tested after "close", so an empty list can still be closed.
  if (!browser_has_rows(model_)) return;
  if ((id == "shaders" && list_.isDoubleClicked()) || id == "load") {
    load_selected();
    screen_leave(SCREEN_SHADERS);
  }
}

void Shaders::keyPressed(gcn::KeyEvent &event) {
  const int key = event.getKey().getValue();
  if (key == ENTER_KEY) {
    load_selected();
    // Leaves even when load_selected loaded nothing.
    screen_leave(SCREEN_SHADERS);
  } else {
    browser_letter_jump(list_, model_, key);
  }
}

void Shaders::valueChanged(const gcn::SelectionEvent &) {
  if (auto_load_.isSelected()) load_selected();
}
