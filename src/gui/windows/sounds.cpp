#include "gui/windows/sounds.h"

#include <guichan/actionevent.hpp>

#include <algorithm>

#include "gui/screens.h"
#include "gui/windows/file_browser.h"
#include "scene/screens.h"

namespace {

const gcn::Color BLACK(0, 0, 0, 255);
const gcn::Color PALE(255, 255, 255, 250);
const gcn::Color BOX_BACK(24, 24, 24, 250);
constexpr int FONT_SLOT = 2;
constexpr int TITLE_BAR = 30;
constexpr int ROW_HEIGHT = 20;
constexpr int LABEL_X = 10;
constexpr int BOX_GAP = 20;      // between the widest name and the boxes
constexpr int BUTTON_GAP = 10;   // below the last row, and between the buttons
// The window stands at the game window's left, 10 from the top: beside the menus
// (centred, MENU_WIDTH wide), which Escape opens while it stays open, rather than
// over their items.
constexpr int WINDOW_X = 10;
constexpr int WINDOW_Y = 10;

}  // namespace

Sounds::Sounds(gcn::Container *top) : WindowShell(top), font_(FONT_SLOT) {
  font_.setColor(BLACK);
  set_up_button(ok_, "OK", "ok", &font_, PALE, this);
  set_up_button(cancel_, "Cancel", "cancel", &font_, PALE, this);
  ok_.setWidth(cancel_.getWidth());

  window_.setCaption("Sounds (Ctrl + Y)");
  window_.setFont(&font_);
  window_.setTitleBarHeight(TITLE_BAR);
  window_.setBaseColor(PALE);
  window_.setMovable(false);
  int widest = 0;
  for (int r = 0; r < SOUND_CATEGORY_COUNT; r++) {
    labels_[r].setCaption(sound_category_table[r].name);
    labels_[r].adjustSize();
    widest = std::max(widest, labels_[r].getWidth());
  }
  // The boxes in a column just past the widest name, the buttons under them at
  // the window's right; the window as wide as the wider of the two.
  const int box_x = LABEL_X + widest + BOX_GAP;
  for (int r = 0; r < SOUND_CATEGORY_COUNT; r++) {
    boxes_[r].setCaption("");
    boxes_[r].adjustSize();
    boxes_[r].setBackgroundColor(BOX_BACK);
    boxes_[r].setForegroundColor(gcn::Color(255, 255, 255, 250));
    const int y = ROW_HEIGHT * r;
    window_.add(&labels_[r], LABEL_X, y);
    window_.add(&boxes_[r], box_x, y + 2);
  }
  const int f = static_cast<int>(ok_.getFrameSize());
  const int buttons = cancel_.getWidth() + ok_.getWidth() + 4 * f + BUTTON_GAP;
  const int right = std::max(box_x + boxes_[0].getWidth(), LABEL_X + buttons);
  const int y = ROW_HEIGHT * SOUND_CATEGORY_COUNT + BUTTON_GAP + f;
  window_.add(&ok_, right - f - ok_.getWidth(), y);
  window_.add(&cancel_, ok_.getX() - 2 * f - BUTTON_GAP - cancel_.getWidth(), y);
  fit_window(window_);
}

Sounds::~Sounds() {
  if (window_.getParent() == top_) top_->remove(&window_);
}

void Sounds::open() {
  if (open_) return;
  for (int r = 0; r < SOUND_CATEGORY_COUNT; r++) boxes_[r].setSelected(sound_category_table[r].enabled != 0);
  top_->add(&window_, WINDOW_X, WINDOW_Y);
  open_ = true;
}

void Sounds::close() {
  if (!open_) return;
  open_ = false;
  top_->remove(&window_);
}

void Sounds::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "ok") {
    for (int r = 0; r < SOUND_CATEGORY_COUNT; r++) sound_category_table[r].enabled = boxes_[r].isSelected() ? 1 : 0;
    screen_leave(SCREEN_SOUNDS);
  } else if (id == "cancel") {
    screen_leave(SCREEN_SOUNDS);
  }
}
