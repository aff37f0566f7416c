// The GUI's only font class. It neither loads nor rasterises anything: it names one
// of the game's font slots and measures and draws through the game's own text
// functions (render/fonts.h, render/text.h), so every widget caption uses the same fonts and the
// same in-line markup as the HUD and the chat: "^NN" switches the colour row and,
// where the font allows it, "~N" the font slot.
#pragma once

#include <guichan/color.hpp>
#include <guichan/font.hpp>

#include <string>

namespace gcn {
class Graphics;
}

class TrueTypeFont : public gcn::Font {
 public:
  // Opaque black, password mode off, font markup off.
  explicit TrueTypeFont(int slot);
  ~TrueTypeFont() override = default;

  // The height of the letter A in the slot.
  int getHeight() const override;
  // The width of the text with its colour codes taking no room; in password mode
  // the width of as many stars as the text has bytes, at most 20.
  int getWidth(const std::string &text) const override;

  // The library's entry: alignment 0.
  void drawString(gcn::Graphics *graphics, const std::string &text, int x, int y) override;
  // Draws the text at (x, y) of the widget being drawn, in the font's colour (a
  // colour code in the text changes it from there on). In password mode the text is
  // drawn as stars (at most 127) at (x, y); otherwise alignment 2 ends the text x
  // pixels before the window's right edge, wherever the widget sits, at row y.
  // Nothing, not even the colour, is touched for an empty text. The graphics must be
  // the library's OpenGL graphics: any other is a programming error, reported on
  // stderr and thrown as a gcn::Exception.
  void drawString(gcn::Graphics *graphics, const std::string &text, int x, int y, int alignment);
  // Drawing at fractional positions (the wobbling button caption): the font's colour
  // at alpha 1, no password mode and no alignment.
  void drawStringf(gcn::Graphics *graphics, const std::string &text, float x, float y);

  void setColor(const gcn::Color &colour) { colour_ = colour; }
  const gcn::Color &getColor() const { return colour_; }
  // Red, green and blue of colour_table row `row` (rows outside the table read as
  // row 0) and the alpha (0 to 1), each times 255 and truncated. The few rows that
  // go above 1 give components above 255, as they are.
  static gcn::Color colour_from_table(int row, float alpha);

  void setPassword(bool on) { password_ = on; }
  bool isPassword() const { return password_; }
  void setMarkupFonts(bool on) { markup_fonts_ = on; }
  bool hasMarkupFonts() const { return markup_fonts_; }
  int getSlot() const { return slot_; }

 private:
  int slot_;
  gcn::Color colour_;
  bool password_ = false;
  bool markup_fonts_ = false;
};
