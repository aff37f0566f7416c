/*
 * Configures widgets the caller owns, reads a list's selection against its model, and sizes
 * windows and tabbed areas around their contents. Lists and buttons receive pointers to models and
 * listeners, which must stay alive while the widgets use them. The sizing helpers measure what is
 * already added, so they come after the contents.
 */
#include "gui/windows/file_browser.h"

#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/tab.hpp>
#include <guichan/widgets/tabbedarea.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <list>
#include <string>

#include "files/file_lists.h"
#include "gui/kmlistbox.h"
#include "gui/kmscrollarea.h"
#include "gui/list_models.h"
#include "gui/windows/browser_window.h"
#include "options/options.h"

void set_up_browser_list(KMListBox &list, FileListModel &model, int width, const char *id,
                         gcn::ActionListener *listener, gcn::KeyListener *keys) {
  list.setListModel(&model);
  list.setWidth(width);
  list.setActionEventId(id);
  if (listener) list.addActionListener(listener);
  if (keys) list.addKeyListener(keys);
}

void set_up_browser_scroll(KMScrollArea &scroll, int width, int height) {
  scroll.setSize(width, height);
  scroll.setFrameSize(1);
  scroll.setScrollPolicy(gcn::ScrollArea::SHOW_NEVER, gcn::ScrollArea::SHOW_ALWAYS);
}

void set_up_button(gcn::Button &button, const char *caption, const char *id, gcn::Font *font,
                   const gcn::Color &base, gcn::ActionListener *listener) {
  button.setCaption(caption);
  // With a null id the caption doubles as the action id, so rewording such a button changes what
  // its listener must match.
  button.setActionEventId(id ? id : caption);
  if (font) button.setFont(font);
  button.setBaseColor(base);
  button.adjustSize();
  button.addActionListener(listener);
}

void set_up_check_box(gcn::CheckBox &box) {
  box.setBackgroundColor(gcn::Color(24, 24, 24, 255));
  box.setForegroundColor(gcn::Color(255, 255, 255, 255));
  box.adjustSize();
}

bool browser_has_rows(FileListModel &model) { return model.getNumberOfElements() > 0; }

bool browser_selected_name(const KMListBox &list, FileListModel &model, char (&name)[PICKED_NAME_SIZE]) {
  name[0] = '\0';
  const int selected = list.getSelected();
  if (selected < 0 || selected >= model.getNumberOfElements()) return false;
  // The array reference keeps sizeof at 256 instead of a pointer's size, so a longer name is cut
  // and still terminated.
  snprintf(name, sizeof name, "%s", model.getElementAt(selected).c_str());
  return true;
}

void browser_letter_jump(KMListBox &list, FileListModel &model, int key) {
  const int row = model.letterJump(key, list.getSelected());
  if (row >= 0) list.setSelected(row);
}

void browser_keep_selection(KMListBox &list, FileListModel &model) {
  const int rows = model.getNumberOfElements();
  const int selected = list.getSelected();
  // -1 means no selection, which browser_selected_name then turns down.
  if (rows <= 0) {
    list.setSelected(-1);
  } else if (selected < 0 || selected >= rows) {
    list.setSelected(0);
  }
}

void refresh_browser_list(int slot) { refresh_slot_list(slot); }

namespace {

// The children of a container, which the widget library keeps to itself.
struct ChildrenOf : gcn::BasicContainer {
  // mWidgets is protected; naming it through the derived type yields a member pointer that works
  // on a plain BasicContainer, so no ChildrenOf object is needed.
  static const std::list<gcn::Widget *> &of(const gcn::BasicContainer &c) { return c.*(&ChildrenOf::mWidgets); }
};

}  // namespace

void fit_window(gcn::Window &window) {
  int left = INT_MAX;
  int right = 0;
  int bottom = 0;
  for (gcn::Widget *c : ChildrenOf::of(window)) {
    const int f = static_cast<int>(c->getFrameSize());
    left = std::min(left, c->getX() - f);
    right = std::max(right, c->getX() + c->getWidth() + f);
    bottom = std::max(bottom, c->getY() + c->getHeight() + f);
  }
  if (left == INT_MAX) return;
  // A leftmost child at x 0 with a frame of 1 gives left -1 and a shift of 6.
  const int shift = std::max(0, WINDOW_MARGIN - left);
  if (shift > 0) {
    for (gcn::Widget *c : ChildrenOf::of(window)) c->setX(c->getX() + shift);
  }
  const int padding = static_cast<int>(window.getPadding());
  // right was measured before the shift, so the shift is added here. At the top the title bar
  // stands in for the padding, hence only one padding in the height.
  window.setSize(right + shift + WINDOW_MARGIN + 2 * padding,
                 bottom + WINDOW_MARGIN + static_cast<int>(window.getTitleBarHeight()) + padding);
}

int centred_x(int width) {
  // Width 1024 and a window of 301 give 361.5, cut to 361; a window wider than the option gets a
  // negative x.
  return static_cast<int>(0.5 * option_value(OPTION_WIDTH) - 0.5 * width);
}

void set_up_search_field(TextInputField &field, gcn::KeyListener *keys) {
  field.adjustSize();
  field.setWidth(BROWSER_LIST_WIDTH);
  field.setBaseColor(gcn::Color(255, 255, 255, 160));
  field.addKeyListener(keys);
}

void fit_tabbed_area(gcn::TabbedArea &area, int page_width, int page_height) {
  // The bar's height comes from the selected tab and counts as 0 without one. A 310 x 200 page
  // under a 20 high tab needs 312 x 222.
  const gcn::Tab *tab = area.getSelectedTab();
  const int tab_bar = tab ? tab->getHeight() : 0;
  area.setSize(page_width + 2, page_height + tab_bar + 2);
}
