// A plain caption in the game's font family: the caption with the widget's font and
// foreground colour, at the left, centred in the widget's height. No window creates
// one yet; it is small and kept beside KMButton so that the game's own widgets stay
// one family for the windows still to come.
#pragma once

#include <guichan/widget.hpp>

#include <string>

class KMLabel : public gcn::Widget {
 public:
  // Alignment 0, sized to the caption's width and the font's height.
  explicit KMLabel(const std::string &caption);

  void setCaption(const std::string &caption) { caption_ = caption; }
  const std::string &getCaption() const { return caption_; }
  // Kept for the windows that set it; the caption is drawn at the left whatever it is.
  void setAlignment(int alignment) { alignment_ = alignment; }
  int getAlignment() const { return alignment_; }
  // The caption's width and the font's height, with the font in use now.
  void adjustSize();

  // At x 0 and y = height / 2 - font height / 2 (each halved in integers). A
  // TrueTypeFont draws in its own colour; the foreground colour is the graphics'
  // colour, which the library's fonts use.
  void draw(gcn::Graphics *graphics) override;

 private:
  std::string caption_;
  int alignment_ = 0;
};
