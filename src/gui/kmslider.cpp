#include "gui/kmslider.h"

#include <guichan/graphics.hpp>

namespace {

// The base colour scaled toward black (0 black, 1 the base), alpha kept.
gcn::Color scaled(const gcn::Color &base, int percent) {
  return gcn::Color(base.r * percent / 100, base.g * percent / 100, base.b * percent / 100, base.a);
}

// The track's shade and its border's: with a white base a mid grey (3:1 and more
// against a light window, and against the white marker) inside a near-black line.
constexpr int TRACK_PERCENT = 35;
constexpr int BORDER_PERCENT = 15;

}  // namespace

gcn::Rectangle KMSlider::markerArea() const {
  const int position = getMarkerPosition();
  if (getOrientation() == HORIZONTAL) return gcn::Rectangle(position, 0, getMarkerLength(), getHeight());
  return gcn::Rectangle(0, getHeight() - getMarkerLength() - position, getWidth(), getMarkerLength());
}

void KMSlider::draw(gcn::Graphics *graphics) {
  const gcn::Color base = getBaseColor();
  graphics->setColor(scaled(base, TRACK_PERCENT));
  graphics->fillRectangle(gcn::Rectangle(0, 0, getWidth(), getHeight()));
  graphics->setColor(scaled(base, BORDER_PERCENT));
  graphics->drawRectangle(gcn::Rectangle(0, 0, getWidth(), getHeight()));
  drawMarker(graphics);
}

void KMSlider::drawMarker(gcn::Graphics *graphics) {
  const gcn::Color base = getBaseColor();
  const gcn::Rectangle m = markerArea();
  graphics->setColor(base);
  graphics->fillRectangle(m);
  graphics->setColor(scaled(base, BORDER_PERCENT));
  graphics->drawRectangle(m);
  // Three grip lines across the middle, 3 pixels apart, 4 in from the sides.
  graphics->setColor(scaled(base, TRACK_PERCENT));
  for (int k = -1; k <= 1; k++) {
    if (getOrientation() == HORIZONTAL) {
      const int x = m.x + m.width / 2 + 3 * k;
      graphics->drawLine(x, m.y + 4, x, m.y + m.height - 5);
    } else {
      const int y = m.y + m.height / 2 + 3 * k;
      graphics->drawLine(m.x + 4, y, m.x + m.width - 5, y);
    }
  }
}
