#include "gui/kmwindow.h"

#include <guichan/graphics.hpp>

namespace {

// The library's shade of a base colour: 0x30 darker in each component.
gcn::Color shade_of(const gcn::Color &base) {
  auto down = [](int c) { return c > 0x30 ? c - 0x30 : 0; };
  return gcn::Color(down(base.r), down(base.g), down(base.b), base.a);
}

}  // namespace

void KMWindow::draw(gcn::Graphics *graphics) {
  gcn::Window::draw(graphics);
  // The border one pixel outside the content, as the library places it.
  gcn::Rectangle d = getChildrenArea();
  d.x -= 1;
  d.y -= 1;
  d.width += 2;
  d.height += 2;
  graphics->setColor(shade_of(getBaseColor()));
  graphics->drawLine(d.x + d.width - 1, d.y, d.x + d.width - 1, d.y + d.height - 1);
  graphics->drawLine(d.x, d.y + d.height - 1, d.x + d.width - 1, d.y + d.height - 1);
}

void KMWindow::drawFrame(gcn::Graphics *graphics) {
  const int frame = static_cast<int>(getFrameSize());
  const int width = getWidth() + frame * 2 - 1;
  const int height = getHeight() + frame * 2 - 1;
  graphics->setColor(shade_of(getBaseColor()));
  for (int i = 0; i < frame; i++) {
    graphics->drawLine(i, i, width - i, i);
    graphics->drawLine(i, i, i, height - i);
    graphics->drawLine(width - i, i, width - i, height - i);
    graphics->drawLine(i, height - i, width - i, height - i);
  }
}
