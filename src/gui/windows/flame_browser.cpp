#include "gui/windows/flame_browser.h"

#include <guichan/actionevent.hpp>

#include <cstdio>
#include <string>

#include "gui/gui_colours.h"
#include "gui/screens.h"
#include "gui/windows/file_browser.h"
#include "scene/screens.h"
#include "script/console/content_commands.h"
#include "sim/number_lists.h"

FlameBrowserFocusListener flame_browser_focus_listener;

void FlameBrowserFocusListener::focusGained(const gcn::Event &) { set_text_focus(1); }
void FlameBrowserFocusListener::focusLost(const gcn::Event &) { set_text_focus(0); }

namespace {

const gcn::Color BLACK(0, 0, 0, 255);
const gcn::Color WHITE(255, 255, 255, 255);
const gcn::Color WINDOW_BASE(255, 255, 255, 250);
constexpr int FONT_SLOT = 2;
constexpr int FIELD_WIDTH = 40;
constexpr int TITLE_BAR = 30;

// A field's id: its leading decimal number (text that starts with none reads as 0,
// a huge one saturates), so typed words never reach the command line.
int field_id(const TextInputField &field) { return leading_int(field.getText().c_str()); }

void set_field_id(TextInputField &field, int id) { field.setText(std::to_string(id)); }

}  // namespace

FlameBrowser::FlameBrowser(gcn::Container *top) : WindowShell(top), font_(FONT_SLOT) {
  font_.setColor(BLACK);
  set_up_button(close_, "Close", "close", &font_, WHITE, this);
  set_up_button(load_, "Load", "load", &font_, WHITE, this);
  load_.setWidth(close_.getWidth());

  for (int i = 0; i < FLAME_BROWSER_SLOTS; i++) {
    plus_[i].setCaption("+");
    plus_[i].setActionEventId(std::to_string(i));
    minus_[i].setCaption("-");
    minus_[i].setActionEventId(std::to_string(i + FLAME_BROWSER_MINUS_ID));
    for (gcn::Button *b : {&plus_[i], &minus_[i]}) {
      b->adjustSize();
      b->addActionListener(this);
    }
    labels_[i].setCaption(std::to_string(i) + ":");
    labels_[i].adjustSize();
    TextInputField &field = fields_[i];
    field.setText("0");
    field.adjustSize();  // the height fitted to the font
    field.setWidth(FIELD_WIDTH);
    field.setBaseColor(GUI_SHADE);
    field.addFocusListener(&flame_browser_focus_listener);
  }

  window_.setCaption("Flames(Ctrl+J)");
  window_.setFont(&font_);
  window_.setTitleBarHeight(TITLE_BAR);
  window_.setBaseColor(WINDOW_BASE);
  const int h = labels_[1].getHeight();
  const int wl = labels_[1].getWidth();
  const int wf = fields_[1].getWidth();
  const int wm = minus_[1].getWidth();
  for (int i = 0; i < FLAME_BROWSER_SLOTS; i++) {
    const int y = 2 * h * i + 20;
    window_.add(&labels_[i], 5, y);
    window_.add(&fields_[i], wl + 10, y);
    window_.add(&minus_[i], wl + wf + 15, y);
    window_.add(&plus_[i], wl + wf + wm + 20, y);
  }
  window_.add(&close_, 10, 10 * h + 20);
  window_.add(&load_, close_.getWidth() + 25, 10 * h + 20);
  fit_window(window_);
}

FlameBrowser::~FlameBrowser() {
  if (window_.getParent() == top_) top_->remove(&window_);
}

void FlameBrowser::open() {
  if (open_) return;
  open_ = true;
  top_->add(&window_, 10, 10);
}

void FlameBrowser::close() {
  if (!open_) return;
  open_ = false;
  // A removed field loses the keyboard without its focus listener hearing of it.
  for (TextInputField &field : fields_) {
    if (field.isFocused()) set_text_focus(0);
  }
  top_->remove(&window_);
}

// The buttons step through 0..N: flames are ids 1..N, so the last cached flame is
// within their reach as it is within a typed id's.
void FlameBrowser::step(int slot, int delta) {
  const long long n = flame_cache_count();
  // In long long: a typed id may sit at either end of the int range.
  const long long v = field_id(fields_[slot]);
  long long next;
  if (delta > 0)
    next = v + 1 <= n ? v + 1 : 0;
  else
    next = v != 0 ? v - 1 : n;
  // Whatever a typed id stepped to, loadFlames brings it into 0..N.
  if (next < 0) next = 0;
  if (next > n) next = n;
  set_field_id(fields_[slot], static_cast<int>(next));
  loadFlames();
}

void FlameBrowser::loadFlames() {
  const int n = flame_cache_count();
  int ids[FLAME_BROWSER_SLOTS];
  for (int i = 0; i < FLAME_BROWSER_SLOTS; i++) {
    int v = field_id(fields_[i]);
    if (v < 0) v = 0;
    if (v > n) v = n;
    ids[i] = v;
    set_field_id(fields_[i], v);
  }
  char line[96];
  snprintf(line, sizeof line, "0 %i %i %i %i %i", ids[0], ids[1], ids[2], ids[3], ids[4]);
  console_loadflame(line);
}

void FlameBrowser::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "close") {
    screen_leave(SCREEN_FLAME_BROWSER);
  } else if (id == "load") {
    loadFlames();
  } else {
    // An id is one of the window's own numbers, whole; anything else names nothing.
    int n = -1;
    const char *end = read_saturated_int(id.c_str(), 10, &n);
    if (!end || *end != '\0') return;
    if (n >= 0 && n < FLAME_BROWSER_SLOTS)
      step(n, 1);
    else if (n >= FLAME_BROWSER_MINUS_ID && n < FLAME_BROWSER_MINUS_ID + FLAME_BROWSER_SLOTS)
      step(n - FLAME_BROWSER_MINUS_ID, -1);
  }
}
