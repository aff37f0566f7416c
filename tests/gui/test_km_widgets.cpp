// The game's text button and label in a real GUI: pointer motion and presses
// through the library's generic input, frames drawn by its OpenGL graphics with the
// frame delta pinned, the wobble read from the glyph quads' x and the hover colour
// from the frame.
#include <cmath>
#include <string>
#include <vector>

#include <guichan/mouseinput.hpp>

#include "gui/kmbutton.h"
#include "gui/kmlabel.h"
#include "gui/truetypefont.h"
#include "gui_draw_env.h"
#include "sim/colour.h"
#include "sim/game_state.h"

namespace {

class KMButtonTest : public GuiDrawTest {
 protected:
  void SetUp() override {
    GuiDrawTest::SetUp();
    saved_delta_ = get_game_state()->frame_delta;
    get_game_state()->frame_delta = 20;  // 1 of phase a frame
    font_.setColor(gcn::Color(255, 255, 255, 255));
    button_.setFont(&font_);
    button_.setHoverCaption("^02kelmko");
    button_.setSize(200, 40);
    top_->add(&button_, kLeft, kTop);
  }
  void TearDown() override {
    top_->remove(&button_);
    get_game_state()->frame_delta = saved_delta_;
    GuiDrawTest::TearDown();
  }

  // The frame's first glyph, relative to the button: the caption's offset.
  struct Drawn {
    float x;
    int colour_row;
  };
  Drawn frame_with(int pointer_x, int pointer_y) {
    input_.pushMouseMoved(pointer_x, pointer_y);
    glyph_log().clear();
    frame();
    if (glyph_log().empty()) return {NAN, -2};
    return {glyph_log().front().x - kLeft, glyph_log().front().colour_row};
  }
  // Pixels of the frame inside the button that are mostly red, and mostly blue.
  void count_colours(int *red, int *blue) {
    const std::vector<unsigned char> pixels = read_frame();
    *red = *blue = 0;
    for (int y = kTop; y < kTop + 40; y++) {
      for (int x = kLeft; x < kLeft + 200; x++) {
        const unsigned char *p = pixel(pixels, x, y);
        if (p[0] > 100 && p[1] < 40 && p[2] < 40) ++*red;
        if (p[2] > 100 && p[0] < 40 && p[1] < 40) ++*blue;
      }
    }
  }

  static constexpr int kLeft = 300;
  static constexpr int kTop = 200;
  TrueTypeFont font_{FONT_MEDIUM};
  KMButton button_{"^04kelmko"};
  int saved_delta_ = 0;
};

TEST_F(KMButtonTest, HoverFocusesAndWobblesUntilFocusAndPointerLeave) {
  EXPECT_TRUE(button_.isFocusable());
  EXPECT_EQ(button_.getFrameSize(), 0u);

  // At rest: the caption at 0 in its own colour (blue), no focus.
  Drawn d = frame_with(10, 10);
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.colour_row, COLOUR_BLUE);
  int red = 0, blue = 0;
  count_colours(&red, &blue);
  EXPECT_GT(blue, 20);
  EXPECT_EQ(red, 0);
  EXPECT_FALSE(button_.isFocused());

  // The pointer enters: focus, the hover caption (red) at sin(p) * 4 / p with p = 0,
  // 1, 2, ... (20 ms a frame); the first frame at the limit 4.
  d = frame_with(kLeft + 50, kTop + 10);
  EXPECT_TRUE(button_.isHovered());
  EXPECT_TRUE(button_.isFocused());
  EXPECT_EQ(d.colour_row, COLOUR_RED);
  EXPECT_FLOAT_EQ(d.x, 4.0f);
  count_colours(&red, &blue);
  EXPECT_GT(red, 20);
  EXPECT_EQ(blue, 0);
  EXPECT_NEAR(frame_with(kLeft + 51, kTop + 10).x, 4.0f * std::sin(1.0f), 1e-4);
  EXPECT_NEAR(frame_with(kLeft + 52, kTop + 10).x, 2.0f * std::sin(2.0f), 1e-4);

  // Out again: still focused, so the hover caption goes on settling.
  d = frame_with(10, 10);
  EXPECT_FALSE(button_.isHovered());
  EXPECT_TRUE(button_.isFocused());
  EXPECT_EQ(d.colour_row, COLOUR_RED);
  EXPECT_NEAR(d.x, 4.0f / 3.0f * std::sin(3.0f), 1e-4);

  // Back in: the wobble starts over.
  EXPECT_FLOAT_EQ(frame_with(kLeft + 50, kTop + 10).x, 4.0f);
  EXPECT_NEAR(frame_with(kLeft + 50, kTop + 10).x, 4.0f * std::sin(1.0f), 1e-4);

  // Focus gone and the pointer away: the caption at rest again, and a later hover
  // restarts from the limit.
  frame_with(10, 10);
  gui_->focusNone();
  d = frame_with(10, 10);
  EXPECT_FALSE(button_.isFocused());
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.colour_row, COLOUR_BLUE);
  EXPECT_FLOAT_EQ(frame_with(kLeft + 50, kTop + 10).x, 4.0f);
}

TEST_F(KMButtonTest, WithoutHoverCaptionTheHoverDrawsNothing) {
  button_.setHoverCaption("");
  EXPECT_EQ(frame_with(10, 10).colour_row, COLOUR_BLUE);
  frame_with(kLeft + 50, kTop + 10);
  EXPECT_TRUE(button_.isFocused());
  EXPECT_TRUE(glyph_log().empty());
}

using KMLabelTest = GuiDrawTest;

TEST_F(KMLabelTest, SizedToItsCaptionAndDrawnCentredAtTheLeft) {
  TrueTypeFont font(FONT_MEDIUM);
  KMLabel label("divir");
  EXPECT_EQ(label.getAlignment(), 0);
  label.setFont(&font);
  label.adjustSize();
  EXPECT_EQ(label.getWidth(), font.getWidth("divir"));
  EXPECT_EQ(label.getHeight(), font.getHeight());
  ASSERT_GT(label.getHeight(), 0);

  label.setHeight(61);
  top_->add(&label, 40, 50);
  frame();
  top_->remove(&label);
  ASSERT_EQ(glyph_log().size(), 5u);
  EXPECT_EQ(glyph_log()[0].x, 40.0f);
  EXPECT_EQ(glyph_log()[0].y, static_cast<float>(50 + 61 / 2 - font.getHeight() / 2));
}

}  // namespace
