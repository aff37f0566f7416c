/*
 * Lays out a small window with one name field and two buttons, and hands the typed name to the
 * console's replay saver. Both buttons report to action(), which either leaves the screen or goes
 * through save(). The window is attached to the top container only between open() and close(),
 * while its widgets live as long as the object.
 */
#include "gui/windows/save_replay.h"

#include <guichan/actionevent.hpp>
#include <guichan/widgets/container.hpp>

#include <cstdio>

#include "gui/screens.h"
#include "gui/windows/file_browser.h"
#include "script/console/rule_commands.h"

namespace {

constexpr int FIELD_WIDTH = 160;
constexpr int TITLE_BAR_HEIGHT = 30;

const gcn::Color DARK_RED(172, 0, 0, 255);
const gcn::Color WHITE(255, 255, 255, 255);

}  // namespace

SaveReplay::SaveReplay(gcn::Container *top)
    : WindowShell(top), label_("Filename"), field_font_(1), font_(2) {
  field_font_.setColor(WHITE);
  font_.setColor(WHITE);
  name_.setWidth(FIELD_WIDTH);
  name_.setBackgroundColor(gcn::Color(24, 24, 24, 255));
  name_.setForegroundColor(WHITE);
  name_.setFont(&field_font_);
  name_.adjustSize();
  // Given again because adjustSize() can fit the width to the text, which is still empty here.
  name_.setWidth(FIELD_WIDTH);
  label_.setFont(&font_);
  label_.adjustSize();
  set_up_button(cancel_, "cancel", "cancel", &font_, DARK_RED, this);
  set_up_button(save_, "save", "save", &font_, DARK_RED, this);
  save_.setWidth(cancel_.getWidth());

  window_.add(&label_, 0, 20);
  window_.add(&name_, 120, 20);
  // The right edge of "cancel" stays at 180 whatever its width, 20 pixels before "save": a width
  // of 60 puts it at x 120.
  window_.add(&cancel_, 180 - cancel_.getWidth(), 80);
  window_.add(&save_, 200, 80);
  window_.setCaption("Save Replay");
  window_.setFont(&font_);
  // The caption is in the medium slot: a title bar as high as the other windows'
  // with such captions.
  window_.setTitleBarHeight(TITLE_BAR_HEIGHT);
  window_.setBaseColor(gcn::Color(172, 0, 0, 250));
  // Every widget within the border, "Filename" clear of it and the buttons' frames
  // whole.
  fit_window(window_);
}

SaveReplay::~SaveReplay() = default;

void SaveReplay::open() {
  if (open_) return;
  top_->add(&window_, centred_x(window_.getWidth()), 200);
  // Asked for after the add, since Guichan hands a widget its focus handler through the container
  // it joins.
  name_.requestFocus();
  open_ = true;
}

void SaveReplay::close() {
  if (!open_) return;
  top_->remove(&window_);
  open_ = false;
}

void SaveReplay::save() {
  char name[PICKED_NAME_SIZE];
  // A name longer than the buffer is cut to PICKED_NAME_SIZE - 1 characters; an empty one returns
  // below with the window still open.
  snprintf(name, sizeof name, "%s", name_.getText().c_str());
  if (name[0] == '\0') return;
  console_savereplay(name);
  screen_leave(SCREEN_SAVE_REPLAY);
}

void SaveReplay::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "cancel") {
    screen_leave(SCREEN_SAVE_REPLAY);
  } else if (id == "save") {
    save();
  }
}
