/*
 * Paints the parts of a scroll area in flat colours, while the library keeps the layout, the
 * scrolling and the order of drawing. Both constructors run set_look, and draw goes straight to
 * the library, which calls back into the overrides below for the bars that show. A part is painted
 * by taking its rectangle from the library, pushing it as the clip area so that (0, 0) is the
 * part's own corner, and popping it again. The left and right buttons and the horizontal marker
 * are not overridden and keep the library's look.
 */
#include "gui/kmscrollarea.h"

#include <guichan/graphics.hpp>

#include "gui/gui_colours.h"

namespace {

// A colour with its red, green and blue lowered by `amount` (not below 0) and the
// given alpha.
gcn::Color darker(const gcn::Color &colour, int amount, int alpha) {
  // The subtraction stops at 0 but does not keep the colour's alpha, so the alpha is set
  // afterwards.
  gcn::Color c = colour - gcn::Color(amount, amount, amount);
  c.a = alpha;
  return c;
}

}  // namespace

KMScrollArea::KMScrollArea() { set_look(); }

KMScrollArea::KMScrollArea(gcn::Widget *content) : gcn::ScrollArea(content) { set_look(); }

void KMScrollArea::set_look() {
  setHorizontalScrollPolicy(SHOW_AUTO);
  setVerticalScrollPolicy(SHOW_AUTO);
  setScrollbarWidth(12);
  setUpButtonScrollAmount(10);
  setDownButtonScrollAmount(10);
  setLeftButtonScrollAmount(10);
  setRightButtonScrollAmount(10);
  setOpaque(true);
  setBackgroundColor(GUI_HIGHLIGHT);
  setForegroundColor(GUI_CLEAR);
  setBaseColor(GUI_SHADE);
}

void KMScrollArea::draw(gcn::Graphics *graphics) { gcn::ScrollArea::draw(graphics); }

void KMScrollArea::draw_button(gcn::Graphics *graphics, const gcn::Rectangle &dim, bool pressed,
                               bool up) {
  graphics->pushClipArea(dim);
  const gcn::Color base = getBaseColor();
  graphics->setColor(pressed ? darker(base, 0x30, base.a) : base);
  graphics->fillRectangle(gcn::Rectangle(0, 0, dim.width, dim.height));
  // The library's arrow: h/4 lines about the middle, moved by 1 while pressed.
  graphics->setColor(getForegroundColor());
  const int offset = pressed ? 1 : 0;
  const int w = dim.height / 2;
  const int h = up ? w / 2 + 2 : w + 1;
  for (int i = 0; i < w / 2; ++i) {
    const int y = (up ? i : -i) + h + offset;
    graphics->drawLine(w - i + offset, y, w + i + offset, y);
  }
  graphics->popClipArea();
}

void KMScrollArea::drawUpButton(gcn::Graphics *graphics) {
  draw_button(graphics, getUpButtonDimension(), mUpButtonPressed, true);
}

void KMScrollArea::drawDownButton(gcn::Graphics *graphics) {
  draw_button(graphics, getDownButtonDimension(), mDownButtonPressed, false);
}

void KMScrollArea::drawVBar(gcn::Graphics *graphics) {
  // Returns before the clip area is pushed, so pushes and pops stay paired.
  if (track_colour_.a == 0) return;
  const gcn::Rectangle dim = getVerticalBarDimension();
  graphics->pushClipArea(dim);
  graphics->setColor(track_colour_);
  graphics->fillRectangle(gcn::Rectangle(0, 0, dim.width, dim.height));
  graphics->popClipArea();
}

void KMScrollArea::drawHBar(gcn::Graphics *graphics) {
  const gcn::Rectangle dim = getHorizontalBarDimension();
  graphics->pushClipArea(dim);
  const int alpha = getBaseColor().a;
  graphics->setColor(darker(bar_colour_, 0x10, alpha));
  graphics->fillRectangle(gcn::Rectangle(0, 0, dim.width, dim.height));
  graphics->setColor(darker(bar_colour_, 0x30, alpha));
  graphics->drawLine(0, 0, dim.width, 0);
  graphics->popClipArea();
}

void KMScrollArea::drawVMarker(gcn::Graphics *graphics) {
  const gcn::Rectangle dim = getVerticalMarkerDimension();
  graphics->pushClipArea(dim);
  graphics->setColor(marker_colour_);
  // Starting at (1, 1) leaves the top row and the left column of the marker's place unpainted.
  graphics->fillRectangle(gcn::Rectangle(1, 1, dim.width - 1, dim.height - 1));
  graphics->popClipArea();
}
