#include "gui/windows/flame_forge.h"

#include <guichan/actionevent.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "gui/gui_colours.h"
#include "gui/screens.h"
#include "gui/windows/file_browser.h"
#include "net/connection.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/number_lists.h"
#include "sim/records.h"

FlameFocusListener flame_focus_listener;

void FlameFocusListener::focusGained(const gcn::Event &) { set_text_focus(1); }
void FlameFocusListener::focusLost(const gcn::Event &) { set_text_focus(0); }

// ---- preview addresses ----

void preview_address_begin(PreviewAddress *a, const char *page) {
  a->text[0] = '\0';
  a->length = 0;
  a->cut = false;
  preview_address_append(a, "http://%s/%s?", net_online_config()->forum_host, page);
}

void preview_address_append(PreviewAddress *a, const char *format, ...) {
  if (a->cut) return;
  const int room = PREVIEW_ADDRESS_SIZE - a->length;
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(a->text + a->length, static_cast<size_t>(room), format, args);
  va_end(args);
  if (n < 0 || n >= room) {
    // What did not fit is dropped whole: the address is refused, never opened cut.
    a->text[a->length] = '\0';
    a->cut = true;
    return;
  }
  a->length += n;
}

void preview_address_append_escaped(PreviewAddress *a, const char *text) {
  static const char HEX[] = "0123456789ABCDEF";
  for (const char *p = text ? text : ""; *p && !a->cut; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain)
      preview_address_append(a, "%c", c);
    else
      preview_address_append(a, "%%%c%c", HEX[c >> 4], HEX[c & 15]);
  }
}

int preview_address_open(const PreviewAddress *a) {
  if (a->cut) {
    fprintf(stderr, "preview address longer than %i bytes, not opened\n", PREVIEW_ADDRESS_SIZE - 1);
    return -1;
  }
  return launch_browser(a->text, 0);
}

void flame_preview_address(PreviewAddress *a, const FlameRecord *rec, const char *name) {
  preview_address_begin(a, "kelm_flame.php");
  preview_address_append(a, "preview=1&name=");
  preview_address_append_escaped(a, name);
  for (int i = 0; i < FLAME_PARAMS; i++)
    preview_address_append(a, "&%s=%i", flame_param_table[i].name, flame_param_raw(rec, i));
}

FlameRecord *flame_forge_record() { return &get_player(0)->customs.flames[0]; }

// ---- the window ----

namespace {

constexpr int SLIDER_WIDTH = 60;
constexpr int SLIDER_HEIGHT = 10;
constexpr int MARKER_LENGTH = 10;
constexpr int STEP_WIDTH = 10;  // the "+" and "-" buttons
constexpr int STEP_HEIGHT = 15;
constexpr int PAGE_WIDTH = 310;
const char DEFAULT_NAME[] = "my zawesome flame";

void set_game_flame_preview(int on) { get_game_state()->flame_preview = on; }

}  // namespace

void build_param_row(const ParamRow &row, gcn::Slider &slider, const std::string &slider_id,
                     gcn::Button &plus, const std::string &plus_id, gcn::Button &minus,
                     const std::string &minus_id, gcn::ActionListener *listener) {
  slider.setSize(SLIDER_WIDTH, SLIDER_HEIGHT);
  slider.setMarkerLength(MARKER_LENGTH);
  slider.setScale(row.min, row.max);
  slider.setActionEventId(slider_id);
  slider.addActionListener(listener);
  plus.setCaption("+");
  plus.setActionEventId(plus_id);
  minus.setCaption("-");
  minus.setActionEventId(minus_id);
  for (gcn::Button *b : {&plus, &minus}) {
    b->setSize(STEP_WIDTH, STEP_HEIGHT);
    b->addActionListener(listener);
  }
}

FlameForge::FlameForge(gcn::Container *top) : WindowShell(top), name_(DEFAULT_NAME) {
  for (gcn::Button *b : {&cancel_, &create_}) {
    b->setCaption(b == &cancel_ ? "cancel" : "create");
    b->setActionEventId(b->getCaption());
    b->adjustSize();
    b->addActionListener(this);
  }
  name_.setWidth(180);
  name_.setBaseColor(GUI_SHADE);
  name_.addFocusListener(&flame_focus_listener);
  window_.setCaption("Flame Forge (Ctrl + L)");

  int page_height[FLAME_PAGES] = {};
  FlameRecord *rec = flame_forge_record();
  for (int i = 0; i < FLAME_PARAMS; i++) {
    const FlameParamRow &row = flame_param_table[i];
    gcn::Slider &slider = sliders_[i];
    build_param_row(row, slider, std::to_string(i), plus_[i], std::to_string(i + FLAME_FORGE_PLUS_ID), minus_[i],
                    std::to_string(i + FLAME_FORGE_MINUS_ID), this);
    flame_set_param(rec, i, row.default_value);
    slider.setValue(flame_param_raw(rec, i));
    relabel(i);
    gcn::Container &page = pages_[row.page];
    int &y = page_height[row.page];
    page.add(&slider, 5, y + 5);
    // A pixel down: the buttons' frames stay within the page on the first row.
    page.add(&minus_[i], slider.getWidth() + 10, y + 1);
    page.add(&plus_[i], slider.getWidth() + 20, y + 1);
    page.add(&labels_[i], slider.getWidth() + 33, y);
    y += labels_[i].getHeight();
  }

  int tallest = 0;
  for (int h : page_height) tallest = std::max(tallest, h);
  const int height = tallest + 40;
  for (int p = 0; p < FLAME_PAGES; p++) {
    pages_[p].setSize(PAGE_WIDTH, height);
    pages_[p].setOpaque(true);
    tabs_.addTab(flame_page_table[p], &pages_[p]);
  }
  // The pages whole below the tabs: the area is as much larger as its tab bar and
  // frame take, and the name field and buttons stand below it.
  fit_tabbed_area(tabs_, PAGE_WIDTH, height);

  window_.add(&tabs_, 0, 0);
  const int name_y = tabs_.getHeight() + 10;
  window_.add(&name_, 5, name_y);
  const int button_y = name_y + name_.getHeight() + 10;
  window_.add(&cancel_, 5, button_y);
  window_.add(&create_, cancel_.getWidth() + 15, button_y);
  fit_window(window_);
}

FlameForge::~FlameForge() {
  if (window_.getParent() == top_) top_->remove(&window_);
}

void FlameForge::relabel(int i) {
  char caption[96];
  snprintf(caption, sizeof caption, "%s: %i", flame_param_table[i].name,
           flame_param_raw(flame_forge_record(), i));
  labels_[i].setCaption(caption);
  labels_[i].adjustSize();
}

void FlameForge::open() {
  if (!open_) {
    top_->add(&window_, 5, 5);
    open_ = true;
  }
  FlameRecord *rec = flame_forge_record();
  // The sliders are what goes into the record, so the emission they would write is
  // the one raised: a record loaded from a file since the window was built (with
  // its own emit_amount) would otherwise be overwritten with an emit_amount of 0,
  // and the flame being edited would not burn.
  if (flame_param_raw(rec, FLAME_EMIT_AMOUNT) == 0 || static_cast<int>(sliders_[FLAME_EMIT_AMOUNT].getValue()) == 0) {
    flame_set_param(rec, FLAME_EMIT_AMOUNT, 30);
    sliders_[FLAME_EMIT_AMOUNT].setValue(30);
    relabel(FLAME_EMIT_AMOUNT);
  }
  for (int i = 0; i < FLAME_PARAMS; i++) flame_set_param(rec, i, static_cast<float>(sliders_[i].getValue()));
  set_game_flame_preview(1);
}

void FlameForge::close() {
  if (!open_) return;
  open_ = false;
  // The widget library forgets a removed field's focus without telling its focus
  // listener: the game's keys would stay quiet after the window is gone.
  if (name_.isFocused()) set_text_focus(0);
  top_->remove(&window_);
  set_game_flame_preview(0);
}

void FlameForge::step(int i, int delta) {
  const FlameParamRow &row = flame_param_table[i];
  FlameRecord *rec = flame_forge_record();
  double v = static_cast<double>(flame_param_raw(rec, i)) + delta;
  if (v < row.min) v = row.min;
  if (v > row.max) v = row.max;
  flame_set_param(rec, i, static_cast<float>(v));
  relabel(i);
  sliders_[i].setValue(flame_param_raw(rec, i));
}

int FlameForge::openPreview() {
  static PreviewAddress address;  // 2 KiB: not on the stack of the GUI's event path
  flame_preview_address(&address, flame_forge_record(), name_.getText().c_str());
  return preview_address_open(&address);
}

void FlameForge::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "cancel") {
    close();
    return;
  }
  if (id == "create") {
    openPreview();
    return;
  }
  // An id is one of the window's own numbers, whole; anything else names nothing.
  int n = -1;
  const char *end = read_saturated_int(id.c_str(), 10, &n);
  if (!end || *end != '\0') return;
  if (n >= 0 && n < FLAME_PARAMS) {
    // The record keeps the integer part; the slider stays where it was dragged.
    flame_set_param(flame_forge_record(), n, static_cast<float>(sliders_[n].getValue()));
    relabel(n);
  } else if (n >= FLAME_FORGE_PLUS_ID && n < FLAME_FORGE_PLUS_ID + FLAME_PARAMS) {
    step(n - FLAME_FORGE_PLUS_ID, 1);
  } else if (n >= FLAME_FORGE_MINUS_ID && n < FLAME_FORGE_MINUS_ID + FLAME_PARAMS) {
    step(n - FLAME_FORGE_MINUS_ID, -1);
  }
}
