#include "gui/windows/hair_maker.h"

#include <guichan/actionevent.hpp>

#include <cstdio>
#include <string>

#include "cosmetics/effects.h"
#include "gui/screens.h"
#include "gui/windows/file_browser.h"
#include "scene/screens.h"
#include "sim/number_lists.h"
#include "sim/records.h"

namespace {

constexpr int PAGE_WIDTH = 350;
constexpr int PAGE_HEIGHT = 450;
constexpr int BUTTON_ROW = 460;
constexpr int POSITION_Y_STEP = 30;  // "default" spreads the strands 30 degrees apart

// The raw value of a parameter as the strand stores it (what the customisation
// lines write back): the labels show it and the preview page carries it.
int raw_value(const HairSlot *strand, int param) { return strand->ints[param]; }

}  // namespace

HairSlot *hair_maker_strand(int s) { return &get_player(0)->customs.hair[s]; }

void hair_preview_address(PreviewAddress *a, const HairSlot *strands) {
  preview_address_begin(a, "kelm_hair.php");
  preview_address_append(a, "preview=1");
  for (int p = 0; p < HAIR_PARAMS; p++) {
    preview_address_append(a, "&%s=", hair_param_table[p].name);
    const char *separator = "";
    for (int s = 0; s < HAIR_STRANDS; s++) {
      if (hair_slot_enabled(&strands[s]) == 0) continue;
      preview_address_append(a, "%s%i", separator, raw_value(&strands[s], p));
      separator = ",";
    }
  }
}

HairMaker::HairMaker(gcn::Container *top) : WindowShell(top) {
  const char *captions[] = {"close", "create", "reset", "default"};
  gcn::Button *buttons[] = {&close_, &create_, &reset_, &default_};
  for (int i = 0; i < 4; i++) {
    buttons[i]->setCaption(captions[i]);
    buttons[i]->setActionEventId(captions[i]);
    buttons[i]->adjustSize();
    buttons[i]->addActionListener(this);
  }
  update_all_.setCaption("Update All");
  update_all_.adjustSize();
  update_all_.setSelected(true);
  window_.setCaption("Hair Maker (Ctrl + O)");

  int row_height = 0;
  for (int s = 0; s < HAIR_STRANDS; s++) {
    for (int p = 0; p < HAIR_PARAMS; p++) {
      const int k = HAIR_PARAMS * s + p;
      const HairParamRow &row = hair_param_table[p];
      gcn::Slider &slider = sliders_[k];
      auto id = [&](int kind) {
        char text[64];
        snprintf(text, sizeof text, "%i %i %i %i", kind, k, s, p);
        return std::string(text);
      };
      build_param_row(row, slider, id(HAIR_KIND_SLIDER), plus_[k], id(HAIR_KIND_PLUS), minus_[k],
                      id(HAIR_KIND_MINUS), this);
      setParam(s, p, static_cast<int>(row.default_value));
      if (k == 0) row_height = labels_[0].getHeight();
      const int y = (row_height + 5) * p + 5;
      gcn::Container &page = pages_[s];
      page.add(&slider, 5, y);
      page.add(&minus_[k], slider.getWidth() + 10, y);
      page.add(&plus_[k], slider.getWidth() + 20, y);
      page.add(&labels_[k], sliders_[0].getWidth() + 33, y);
    }
  }

  for (int s = 0; s < HAIR_STRANDS; s++) {
    pages_[s].setSize(PAGE_WIDTH, PAGE_HEIGHT);
    pages_[s].setOpaque(true);
    tabs_.addTab(std::to_string(s), &pages_[s]);
  }
  // The pages whole below the tabs: the area is as much larger as its tab bar and
  // frame take, and the button row moves down by as much.
  fit_tabbed_area(tabs_, PAGE_WIDTH, PAGE_HEIGHT);
  const int button_row = BUTTON_ROW + tabs_.getHeight() - PAGE_HEIGHT;

  window_.add(&tabs_, 0, 0);
  window_.add(&close_, 16, button_row);
  int x = close_.getWidth() + 26;
  for (gcn::Widget *w : {static_cast<gcn::Widget *>(&create_), static_cast<gcn::Widget *>(&reset_),
                         static_cast<gcn::Widget *>(&default_), static_cast<gcn::Widget *>(&update_all_)}) {
    window_.add(w, x, button_row);
    x += w->getWidth() + 10;
  }
  fit_window(window_);
}

HairMaker::~HairMaker() {
  if (window_.getParent() == top_) top_->remove(&window_);
}

void HairMaker::setParam(int strand, int param, int value) {
  if (strand < 0 || strand >= HAIR_STRANDS || param < 0 || param >= HAIR_PARAMS) return;
  HairSlot *slot = hair_maker_strand(strand);
  hair_set_param(slot, param, value);
  const int k = HAIR_PARAMS * strand + param;
  const int raw = raw_value(slot, param);
  char caption[64];
  snprintf(caption, sizeof caption, "%s: %i", hair_param_table[param].name, raw);
  labels_[k].setCaption(caption);
  labels_[k].adjustSize();
  // The slider stops at its scale's ends; the label keeps the stored value.
  sliders_[k].setValue(raw);
}

void HairMaker::loadFromRecord() {
  for (int s = 0; s < HAIR_STRANDS; s++) {
    const HairSlot *slot = hair_maker_strand(s);
    if (hair_slot_enabled(slot) == 0) continue;
    for (int p = 0; p < HAIR_PARAMS; p++) setParam(s, p, raw_value(slot, p));
  }
}

void HairMaker::open() {
  if (open_) return;
  top_->add(&window_, 5, 5);
  open_ = true;
  loadFromRecord();
}

void HairMaker::close() {
  if (!open_) return;
  open_ = false;
  top_->remove(&window_);
}

int HairMaker::openPreview() {
  static PreviewAddress address;  // 2 KiB: not on the stack of the GUI's event path
  hair_preview_address(&address, hair_maker_strand(0));
  return preview_address_open(&address);
}

bool HairMaker::numberedAction(const char *id) {
  int v[4];
  const char *p = id;
  for (int &n : v) {
    p = p ? scan_int(p, &n) : nullptr;
    if (!p) return false;
  }
  const int kind = v[0];
  const int strand = v[2];
  const int param = v[3];
  // The ids are the window's own; one that names no control is still a numbered
  // id (the hair is rebuilt) but touches nothing.
  if (strand < 0 || strand >= HAIR_STRANDS || param < 0 || param >= HAIR_PARAMS ||
      v[1] != HAIR_PARAMS * strand + param)
    return true;
  const int k = v[1];
  const HairParamRow &row = hair_param_table[param];
  if (kind == HAIR_KIND_SLIDER) {
    const int value = static_cast<int>(sliders_[k].getValue());
    if (update_all_.isSelected()) {
      for (int s = 0; s < HAIR_STRANDS; s++) setParam(s, param, value);
    } else {
      setParam(strand, param, value);
    }
  } else if (kind == HAIR_KIND_PLUS || kind == HAIR_KIND_MINUS) {
    // In long long: a raw value from a customisation file may sit at the int range's end.
    long long value = static_cast<long long>(raw_value(hair_maker_strand(strand), param)) +
                      (kind == HAIR_KIND_PLUS ? 1 : -1);
    if (value < row.min) value = static_cast<long long>(row.min);
    if (value > row.max) value = static_cast<long long>(row.max);
    setParam(strand, param, static_cast<int>(value));
  }
  return true;
}

void HairMaker::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "close") {
    screen_leave(SCREEN_HAIR_MAKER);
    return;
  }
  if (id == "create") {
    openPreview();
    return;
  }
  if (id == "default") {
    for (int s = 0; s < HAIR_STRANDS; s++) {
      for (int p = 0; p < HAIR_PARAMS; p++) setParam(s, p, static_cast<int>(hair_param_table[p].default_value));
    }
    // Above the slider's 360 for the last strands: stored as it is.
    for (int s = 0; s < HAIR_STRANDS; s++) setParam(s, HAIR_POSITION_Y, POSITION_Y_STEP * s);
  } else if (id == "reset") {
    for (int s = 0; s < HAIR_STRANDS; s++) {
      for (int p = 0; p < HAIR_PARAMS; p++) setParam(s, p, raw_value(hair_maker_strand(s), p));
    }
  } else if (!numberedAction(id.c_str())) {
    return;
  }
  // Both fighters' hair rebuilt from their strands.
  reset_hair_objects();
}
