/*
 * Runs the mod list with its search field: open() rescans and shows it, key releases in the field
 * narrow the model, and load_selected() passes the chosen name to the console. The buttons, a
 * double click and Enter end in load_selected() or in leaving the screen.
 */
#include "gui/windows/mods.h"

#include <guichan/actionevent.hpp>
#include <guichan/widgets/container.hpp>

#include "gui/screens.h"
#include "gui/windows/file_browser.h"
#include "match/console_match_commands.h"

namespace {

constexpr int MOD_SLOT = 2;

}  // namespace

Mods::Mods(gcn::Container *top)
    : BrowserWindow(top, MOD_SLOT, "mods", "Mods (Ctrl + M)", gcn::Color(255, 255, 255, 250)),
      new_game_("New game", true) {
  set_up_check_box(new_game_);
  set_up_search_field(search_, this);
  search_.setActionEventId("search");

  const int h = search_.getHeight();
  const int w = buttonWidth();
  window_.add(&search_, 0, 410);
  window_.add(&new_game_, 0, h + 425);
  // With buttons 60 wide, "Close" is at x 120 and "Load" at 190: always 10 apart.
  window_.add(&close_, 240 - 2 * w, h + 420);
  window_.add(&load_, 250 - w, h + 420);
  fit_window(window_);
}

void Mods::open() {
  if (open_) return;
  open_ = true;
  refresh_browser_list(MOD_SLOT);
  list_.setSelected(0);
  top_->add(&window_, 10, 10);
  list_.requestFocus();
}

void Mods::close() {
  // The filter and field are cleared even when the window is already closed.
  model_.setFilter("");
  search_.setText("");
  if (!open_) return;
  open_ = false;
  top_->remove(&window_);
}

void Mods::load_selected() {
  char name[PICKED_NAME_SIZE];
  // With no name to pick, nothing is loaded, but the screen is still left.
  if (browser_selected_name(list_, model_, name)) {
    console_loadmod(name);
    if (new_game_.isSelected()) console_reset(nullptr);
  }
  screen_leave(SCREEN_MODS);
}

void Mods::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "close") {
    screen_leave(SCREEN_MODS);
    return;
  }
  if (!browser_has_rows(model_)) return;
  if ((id == "mods" && list_.isDoubleClicked()) || id == "load") load_selected();
}

void Mods::keyPressed(gcn::KeyEvent &event) {
  const int key = event.getKey().getValue();
  if (key == ENTER_KEY) {
    if (browser_has_rows(model_)) load_selected();
  } else {
    browser_letter_jump(list_, model_, key);
  }
}

void Mods::keyReleased(gcn::KeyEvent &event) {
  if (event.getSource() != &search_) return;
  model_.setFilter(search_.getText());
  // The selection is adjusted after filtering, since the rows have changed under it.
  browser_keep_selection(list_, model_);
  scroll_.setVerticalScrollAmount(0);
}
