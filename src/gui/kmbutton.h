// The game's text button (menu entries, chat tab buttons): no frame and no
// background, only its caption in a TrueTypeFont. While the pointer is over it or it
// has the keyboard focus it shows a second caption, usually the caption with other
// colour codes, that wobbles sideways and settles.
#pragma once

#include <guichan/widgets/button.hpp>

#include <string>

class TrueTypeFont;

class KMButton : public gcn::Button {
 public:
  // Focusable, frame size 0, not hovered, an empty hover caption, phase 0.
  KMButton();
  explicit KMButton(const std::string &caption);

  // The font of both captions; not owned: the owner keeps it alive as long as the
  // button. Also the widget's font (sizes, the library's default drawing).
  void setFont(TrueTypeFont *font);
  TrueTypeFont *getTrueTypeFont() const { return font_; }
  void setHoverCaption(const std::string &caption) { hover_caption_ = caption; }
  const std::string &getHoverCaption() const { return hover_caption_; }
  bool isHovered() const { return hovered_; }

  // Hovered or focused: the hover caption at x = sin(p) * 4 / p, after which the
  // phase p grows by 0.05 per millisecond of the frame (GameState::frame_delta), so
  // the offset swings and dies away within a few tenths of a second. Otherwise the
  // caption at 0, and the phase back to 0. Nothing without a font.
  void draw(gcn::Graphics *graphics) override;
  // The button's own handling, then hovered with the wobble restarted from phase 0,
  // and the keyboard focus requested.
  void mouseEntered(gcn::MouseEvent &event) override;
  // The button's own handling, then not hovered (a focused button keeps wobbling).
  void mouseExited(gcn::MouseEvent &event) override;

 private:
  TrueTypeFont *font_ = nullptr;
  bool hovered_ = false;
  std::string hover_caption_;
  float phase_ = 0.0f;
};
