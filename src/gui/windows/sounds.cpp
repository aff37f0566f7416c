#include "gui/windows/sounds.h"

#include <guichan/actionevent.hpp>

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
constexpr int BOX_X = 250;
constexpr int BUTTON_Y = 370;

}  // namespace

Sounds::Sounds(gcn::Container *top) : WindowShell(top), font_(FONT_SLOT) {
  font_.setColor(BLACK);
  set_up_button(ok_, "OK", "ok", &font_, PALE, this);
  set_up_button(cancel_, "Cancel", "cancel", &font_, PALE, this);
  const int w = cancel_.getWidth();
  ok_.setWidth(w);

  window_.setCaption("Sounds (Ctrl + Y)");
  window_.setFont(&font_);
  window_.setTitleBarHeight(TITLE_BAR);
  window_.setBaseColor(PALE);
  window_.setMovable(false);
  for (int r = 0; r < SOUND_CATEGORY_COUNT; r++) {
    labels_[r].setCaption(sound_category_table[r].name);
    labels_[r].adjustSize();
    boxes_[r].setCaption("");
    boxes_[r].adjustSize();
    boxes_[r].setBackgroundColor(BOX_BACK);
    boxes_[r].setForegroundColor(gcn::Color(255, 255, 255, 250));
    const int y = ROW_HEIGHT * r;
    window_.add(&labels_[r], 10, y);
    window_.add(&boxes_[r], BOX_X, y + 2);
  }
  window_.add(&cancel_, 280 - 2 * w, BUTTON_Y);
  window_.add(&ok_, 300 - w, BUTTON_Y);
  window_.resizeToContent();
}

Sounds::~Sounds() {
  if (window_.getParent() == top_) top_->remove(&window_);
}

void Sounds::open() {
  if (open_) return;
  for (int r = 0; r < SOUND_CATEGORY_COUNT; r++) boxes_[r].setSelected(sound_category_table[r].enabled != 0);
  top_->add(&window_, centred_x(window_.getWidth()), 10);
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
