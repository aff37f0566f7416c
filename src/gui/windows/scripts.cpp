/*
 * Adds a search field to the shared browser window and runs the script picked from its list. Keys
 * are split by source: presses in the list load or jump, releases in the search field refilter the
 * model.
 */
#include "gui/windows/scripts.h"

#include <guichan/actionevent.hpp>
#include <guichan/widgets/container.hpp>

#include "gui/screens.h"
#include "gui/windows/file_browser.h"
#include "script/console/chat_commands.h"
#include "scene/screens.h"

namespace {

constexpr int SCRIPT_SLOT = 1;

}  // namespace

Scripts::Scripts(gcn::Container *top)
    : BrowserWindow(top, SCRIPT_SLOT, "scripts", "Scripts", gcn::Color(255, 255, 255, 255)) {
  set_up_search_field(search_, this);
  search_.setId("search");

  const int h = search_.getHeight();
  const int w = buttonWidth();
  window_.add(&search_, 0, 410);
  // The row starts 10 pixels under the search field. With w at 60, "Close" goes to x 110 and
  // "Load" to 190, and the latter ends at 250.
  window_.add(&close_, 230 - 2 * w, h + 420);
  window_.add(&load_, 250 - w, h + 420);
  fit_window(window_);
}

void Scripts::open() {
  if (open_) return;
  open_ = true;
  refresh_browser_list(SCRIPT_SLOT);
  top_->add(&window_, centred_x(window_.getWidth()), 10);
  list_.setSelected(0);
  list_.requestFocus();
}

void Scripts::close() {
  // Filter and search text are cleared together, even when the window is not open, so the next
  // opening starts with the full list.
  model_.setFilter("");
  search_.setText("");
  if (!open_) return;
  open_ = false;
  top_->remove(&window_);
  restore_previous_screen();
}

void Scripts::load_selected() {
  char name[PICKED_NAME_SIZE];
  if (browser_selected_name(list_, model_, name)) console_loadscript(name);
  // Leaves the screen even when no name could be taken from the list.
  screen_leave(SCREEN_SCRIPTS);
}

void Scripts::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "close") {
    screen_leave(SCREEN_SCRIPTS);
  } else if (id == "load" && browser_has_rows(model_)) {
    load_selected();
  }
}

void Scripts::keyPressed(gcn::KeyEvent &event) {
  if (event.getSource() != &list_) return;
  const int key = event.getKey().getValue();
  if (key == ENTER_KEY) {
    if (list_.getSelected() >= 0 && browser_has_rows(model_)) load_selected();
  } else {
    browser_letter_jump(list_, model_, key);
  }
}

void Scripts::keyReleased(gcn::KeyEvent &event) {
  if (event.getSource() != &search_) return;
  // Read on release, when the field already holds the typed character; the selection is seen to
  // afterwards because the rows may have changed.
  model_.setFilter(search_.getText());
  browser_keep_selection(list_, model_);
}
