/*
 * Measures and draws one line of text; the size follows a new caption or font only when adjustSize
 * runs again.
 */
#include "gui/kmlabel.h"

#include <guichan/font.hpp>
#include <guichan/graphics.hpp>

KMLabel::KMLabel(const std::string &caption) : caption_(caption) { adjustSize(); }

void KMLabel::adjustSize() {
  setWidth(getFont()->getWidth(caption_));
  setHeight(getFont()->getHeight());
}

void KMLabel::draw(gcn::Graphics *graphics) {
  graphics->setFont(getFont());
  graphics->setColor(getForegroundColor());
  // Negative when the font is taller than the widget: heights 10 and 16 give 5 - 8 = -3.
  const int y = getHeight() / 2 - getFont()->getHeight() / 2;
  graphics->drawText(caption_, 0, y);
}
