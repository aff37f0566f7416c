#include "gui/kmbutton.h"

#include <cmath>

#include "gui/truetypefont.h"
#include "sim/game_state.h"

namespace {

constexpr float kWobbleAmplitude = 4.0f;
constexpr float kPhasePerMillisecond = 0.05f;

// sin(p) * 4 / p. At p = 0 the formula is 0 / 0; the first frame after the pointer
// enters uses its limit, 4, so the caption starts from the widest swing and the
// offsets run on smoothly from there.
float wobble_offset(float phase) {
  if (phase == 0.0f) return kWobbleAmplitude;
  return std::sin(phase) * (kWobbleAmplitude / phase);
}

}  // namespace

KMButton::KMButton() : KMButton(std::string()) {}

KMButton::KMButton(const std::string &caption) : gcn::Button(caption) {
  setFocusable(true);
  setFrameSize(0);
}

void KMButton::setFont(TrueTypeFont *font) {
  font_ = font;
  gcn::Widget::setFont(font);
}

void KMButton::draw(gcn::Graphics *graphics) {
  if (!font_) return;
  if (hovered_ || isFocused()) {
    font_->drawStringf(graphics, hover_caption_, wobble_offset(phase_), 0.0f);
    phase_ += kPhasePerMillisecond * static_cast<float>(get_game_state()->frame_delta);
  } else {
    font_->drawString(graphics, getCaption(), 0, 0);
    phase_ = 0.0f;
  }
}

void KMButton::mouseEntered(gcn::MouseEvent &event) {
  gcn::Button::mouseEntered(event);
  hovered_ = true;
  phase_ = 0.0f;
  requestFocus();
}

void KMButton::mouseExited(gcn::MouseEvent &event) {
  gcn::Button::mouseExited(event);
  hovered_ = false;
}
