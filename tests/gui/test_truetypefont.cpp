// The GUI's font over the game's real font slots: measuring (password stars, colour
// codes), the glyphs it asks the text drawers for, the renderer colour it sets, the
// clip offsets, right alignment read back from the frame, and the fault of a graphics
// object that is not the library's OpenGL one.
#include <guichan/exception.hpp>
#include <guichan/graphics.hpp>
#include <guichan/rectangle.hpp>
#include <guichan/widget.hpp>
#include <guichan/widgets/scrollarea.hpp>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "gui/truetypefont.h"
#include "gui_draw_env.h"
#include "sim/colour.h"
#include "render/facade.h"
#include "render/render.h"

namespace {

using TrueTypeFontTest = GuiDrawTest;

// The reference width comes from text_width on a real string of n stars, cut to int like the
// widths it is compared with, so no pixel sizes are written into the tests.
int stars_width(int slot, int n) {
  return static_cast<int>(text_width(slot, std::string(static_cast<size_t>(n), '*').c_str()));
}

// Two separate limits apply, so the rows sit on both sides of each: a text of 21 measures as 20
// stars but draws 21, and one of 128 still measures as 20 and draws 127.
TEST_F(TrueTypeFontTest, PasswordMeasuresAtMostTwentyStarsAndDrawsUpTo127) {
  TrueTypeFont font(FONT_SMALL);
  font.setPassword(true);
  // If the 20th star added no width, the rows could not tell a limit of 20 from one of 19.
  ASSERT_LT(stars_width(FONT_SMALL, 19), stars_width(FONT_SMALL, 20));
  const struct {
    int length;
    int measured;
    int drawn;
  } cases[] = {{19, 19, 19}, {20, 20, 20}, {21, 20, 21}, {25, 20, 25},
               {126, 20, 126}, {127, 20, 127}, {128, 20, 127}};
  graphics_->_beginDraw();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(static_cast<size_t>(c.length), 'k');
    EXPECT_EQ(font.getWidth(text), stars_width(FONT_SMALL, c.measured));
    // The log keeps growing across draws, so each row empties it to count its own glyphs alone.
    glyph_log().clear();
    font.drawString(graphics_.get(), text, 10, 20);
    EXPECT_EQ(static_cast<int>(glyph_log().size()), c.drawn);
    for (const GlyphDraw &d : glyph_log()) EXPECT_EQ(d.code, '*');
  }
  graphics_->_endDraw();
}

TEST_F(TrueTypeFontTest, ColourGoesToTheRendererOnlyForAText) {
  TrueTypeFont font(FONT_SMALL);
  EXPECT_EQ(font.getColor(), gcn::Color(0, 0, 0, 255));
  font.setColor(gcn::Color(255, 128, 0, 51));
  graphics_->_beginDraw();
  // Every channel differs from the font's own colour, green only just (0.5 against 128/255, about
  // 0.502), so an empty draw that set the colour would show. These values are exact in binary,
  // which lets the checks below use plain equality.
  render_set_color(0.25f, 0.5f, 0.75f, 0.125f);
  font.drawString(graphics_.get(), "", 10, 20);
  font.drawStringf(graphics_.get(), "", 10.0f, 20.0f);
  EXPECT_EQ(current_colour[0], 0.25f);
  EXPECT_EQ(current_colour[1], 0.5f);
  EXPECT_EQ(current_colour[2], 0.75f);
  EXPECT_EQ(current_colour[3], 0.125f);
  EXPECT_TRUE(glyph_log().empty());

  font.drawString(graphics_.get(), "kelm", 10, 20);
  EXPECT_FLOAT_EQ(current_colour[0], 1.0f);
  EXPECT_FLOAT_EQ(current_colour[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(current_colour[2], 0.0f);
  EXPECT_FLOAT_EQ(current_colour[3], 51.0f / 255.0f);
  // The wobbling caption's drawer ignores the colour's alpha.
  font.drawStringf(graphics_.get(), "kelm", 10.0f, 20.0f);
  EXPECT_FLOAT_EQ(current_colour[0], 1.0f);
  EXPECT_FLOAT_EQ(current_colour[3], 1.0f);
  graphics_->_endDraw();
}

TEST_F(TrueTypeFontTest, ColourFromTableRow) {
  EXPECT_EQ(TrueTypeFont::colour_from_table(COLOUR_RED, 1.0f), gcn::Color(255, 0, 0, 255));
  EXPECT_EQ(TrueTypeFont::colour_from_table(COLOUR_GREY, 0.5f), gcn::Color(127, 127, 127, 127));
  // dark_blue (0.16, 0.66, 0.86): truncated, not rounded.
  EXPECT_EQ(TrueTypeFont::colour_from_table(COLOUR_DARK_BLUE, 0.3f), gcn::Color(40, 168, 219, 76));
  // A row below the table falls back to row 0.
  EXPECT_EQ(TrueTypeFont::colour_from_table(-1, 1.0f), TrueTypeFont::colour_from_table(0, 1.0f));
}

// The clip area's corner is added to the widget's coordinates: 100 + 7 and 50 + 3 for the int
// call. The float call keeps its fractions, 100 + 2.5 and 50 + 1.25.
TEST_F(TrueTypeFontTest, WidgetCoordinatesOffsetByTheClipArea) {
  TrueTypeFont font(FONT_SMALL);
  graphics_->_beginDraw();
  graphics_->pushClipArea(gcn::Rectangle(100, 50, 200, 100));
  font.drawString(graphics_.get(), "k", 7, 3);
  font.drawStringf(graphics_.get(), "k", 2.5f, 1.25f);
  graphics_->popClipArea();
  graphics_->_endDraw();
  ASSERT_EQ(glyph_log().size(), 2u);
  EXPECT_EQ(glyph_log()[0].x, 107.0f);
  EXPECT_EQ(glyph_log()[0].y, 53.0f);
  EXPECT_EQ(glyph_log()[1].x, 102.5f);
  EXPECT_EQ(glyph_log()[1].y, 51.25f);
}

TEST_F(TrueTypeFontTest, MenuCaptionMeasuresWithoutItsColourCodes) {
  char caption[64];
  snprintf(caption, sizeof caption, "~%i^%02i> ~%i^%02i%s", 3, 7, 2, 1, "Kelm");
  ASSERT_STREQ(caption, "~3^07> ~2^01Kelm");
  TrueTypeFont font(FONT_MEDIUM);
  // Measuring drops the caret with its two digits but keeps the tilde and its digit, whatever the
  // drawing does with them. The wider string in the next check is what would be measured if only
  // the caret were dropped.
  EXPECT_EQ(font.getWidth(caption), static_cast<int>(text_width(FONT_MEDIUM, "~3> ~2Kelm")));
  EXPECT_LT(font.getWidth(caption), static_cast<int>(text_width(FONT_MEDIUM, "~307> ~201Kelm")));

  // Drawn with font markup the two parts come in slots 3 and 2 and their colour rows;
  // without it the tildes and digits are plain glyphs of the font's own slot.
  const struct {
    bool markup_fonts;
    // Codes and slots run in step, one entry per glyph drawn. The space between the two parts
    // still belongs to the first one, hence two 3s before the four 2s.
    std::string codes;
    std::vector<int> slots;
  } cases[] = {
      {true, "> Kelm", {3, 3, 2, 2, 2, 2}},
      {false, "~3> ~2Kelm", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.markup_fonts);
    font.setMarkupFonts(c.markup_fonts);
    glyph_log().clear();
    graphics_->_beginDraw();
    font.drawString(graphics_.get(), caption, 0, 0);
    graphics_->_endDraw();
    std::string codes;
    std::vector<int> slots;
    for (const GlyphDraw &d : glyph_log()) {
      codes += static_cast<char>(d.code);
      slots.push_back(d.slot);
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(slots, c.slots);
    // The colour codes work in both cases, so these checks do not depend on the markup setting: 07
    // puts '>' in the black row and 01 puts 'K' in the white one.
    for (const GlyphDraw &d : glyph_log()) {
      if (d.code == '>') {
        EXPECT_EQ(d.colour_row, COLOUR_BLACK);
      }
      if (d.code == 'K') {
        EXPECT_EQ(d.colour_row, COLOUR_WHITE);
      }
    }
  }
}

// A widget that draws one caption right-aligned 15 pixels from the window's edge.
class RightAlignedCaption : public gcn::Widget {
 public:
  explicit RightAlignedCaption(TrueTypeFont *font) : font_(font) {}
  // The final 2 is Guichan's right alignment, which makes the 15 a distance from the window's
  // right edge instead of an x inside the widget.
  void draw(gcn::Graphics *graphics) override { font_->drawString(graphics, "kelm", 15, 4, 2); }

 private:
  TrueTypeFont *font_;
};

TEST_F(TrueTypeFontTest, RightAlignedTextEndsBeforeTheWindowEdgeWhereverTheWidgetSits) {
  TrueTypeFont font(FONT_SMALL);
  font.setColor(gcn::Color(255, 255, 255, 255));
  RightAlignedCaption caption(&font);
  caption.setSize(1000, 40);
  gcn::ScrollArea list(&caption, gcn::ScrollArea::SHOW_NEVER, gcn::ScrollArea::SHOW_NEVER);
  // With no frame and no background, the list itself lights no pixels and the scan below finds
  // only the text.
  list.setFrameSize(0);
  list.setOpaque(false);
  list.setDimension(gcn::Rectangle(kWidth - 400, 200, 400, 40));
  top_->add(&list);
  // The caption is 1000 wide in a 400 wide view, so 0 to 600 is the whole scroll range. The
  // widget's left edge moves from W - 400 to W - 1000 while the text must stay put.
  for (int scroll : {0, 300, 600}) {
    SCOPED_TRACE(scroll);
    list.setHorizontalScrollAmount(scroll);
    frame();
    const std::vector<unsigned char> frame_pixels = read_frame();
    int rightmost = -1;
    int lit_outside = 0;
    for (int y = 0; y < kHeight; y++) {
      for (int x = 0; x < kWidth; x++) {
        const unsigned char *p = pixel(frame_pixels, x, y);
        if (p[0] < 64 && p[1] < 64 && p[2] < 64) continue;
        // The list covers rows 200 to 239, and a lit pixel in any other row means the text was
        // drawn outside it.
        if (y < 200 || y >= 240) lit_outside++;
        rightmost = std::max(rightmost, x);
      }
    }
    EXPECT_EQ(lit_outside, 0);
    // The last glyph's advance ends at W - 15, so its ink ends at column W - 16 or
    // a little before; never at the widget's own place in the list.
    EXPECT_LE(rightmost, kWidth - 16);
    // The lower bound allows a few blank columns after the last glyph's ink. It also fails when
    // nothing was drawn, as rightmost is then still -1.
    EXPECT_GE(rightmost, kWidth - 15 - 8);
  }
  // The list and its caption are locals, while top_ belongs to the fixture, so the list is taken
  // out before it goes out of scope.
  top_->remove(&list);
}

// Draws nothing; only the OpenGL graphics can draw the game's text.
class PlainGraphics : public gcn::Graphics {
 public:
  void drawImage(const gcn::Image *, int, int, int, int, int, int) override {}
  void drawPoint(int, int) override {}
  void drawLine(int, int, int, int) override {}
  void drawRectangle(const gcn::Rectangle &) override {}
  void fillRectangle(const gcn::Rectangle &) override {}
  void setColor(const gcn::Color &colour) override { colour_ = colour; }
  const gcn::Color &getColor() const override { return colour_; }

 private:
  gcn::Color colour_;
};

TEST_F(TrueTypeFontTest, OtherGraphicsObjectReportsAndThrows) {
  const std::string message =
      "TrueTypeFont::drawString. Graphics object not an OpenGL graphics object!";
  TrueTypeFont font(FONT_SMALL);
  PlainGraphics plain;
  // A clip area is in place as in a normal draw, leaving the type of the graphics object as the
  // only thing wrong.
  plain.pushClipArea(gcn::Rectangle(0, 0, 100, 100));
  for (const char *function : {"drawString", "drawStringf"}) {
    SCOPED_TRACE(function);
    testing::internal::CaptureStderr();
    try {
      if (std::string(function) == "drawString") {
        font.drawString(&plain, "kelm", 1, 2);
      } else {
        font.drawStringf(&plain, "kelm", 1.0f, 2.0f);
      }
      // This failure does not end the test, so the stderr capture is still closed below before the
      // next round opens another.
      ADD_FAILURE() << "no exception";
    } catch (const gcn::Exception &e) {
      EXPECT_EQ(e.getMessage(), message);
      // Both calls report the same message, which names drawString; only the exception's function
      // tells them apart.
      EXPECT_EQ(e.getFunction(), function);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message + "\n");
  }
  EXPECT_TRUE(glyph_log().empty());
  plain.popClipArea();
}

}  // namespace
