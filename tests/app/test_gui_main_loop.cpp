// The GUI inside the real main loop under Xvfb: the manager the program keeps,
// rebuilt for a new video mode; hideDisplay's message for an id without a window,
// reached the way the replay loader reaches it; typed and composed characters
// arriving once in a focused field of the real top container; a hovered text
// button wobbling and settling.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/sdl_app.h"
#include "app/text.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "gui/kmbutton.h"
#include "gui/textinput/text_fields.h"
#include "gui/truetypefont.h"
#include "gui/utf8textfield.h"
#include "main_loop_script.h"
#include "options/options.h"
#include "sim/match/match_hooks.h"

namespace {

class GuiMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"800\"\nheight \"600\"\nshaders \"0\"\nautosave \"0\"\n");
  }
  void TearDown() override {
    gui_set_text_focus(false);  // a stage that stopped early may have left it set
    MainLoopTest::TearDown();
  }
};

TEST_F(GuiMainLoopTest, HidingADisplayWithoutAWindowSaysSoAndANewModeGetsANewGui) {
  GuiManager *first = nullptr;
  script.stages = {
      {"the program keeps one GUI sized for its window",
       [&](int) {
         first = get_gui_manager();
         EXPECT_NE(first, nullptr);
         EXPECT_EQ(first->getTop()->getWidth(), 800);
         EXPECT_EQ(first->getTop()->getHeight(), 600);
         match_hooks.hide_display(13);
         return true;
       }},
      {"a new video mode rebuilds it for the new size",
       [&](int f) {
         if (f == 0) {
           request_video_mode(640, 480);
           return false;
         }
         GuiManager *now = get_gui_manager();
         EXPECT_NE(now, nullptr);
         return now && now->getTop()->getWidth() == 640 && now->getTop()->getHeight() == 480;
       }},
  };
  run_script();
  EXPECT_NE(program_stderr_.find("no such display 13\n"), std::string::npos) << program_stderr_;
}

// Typed text reaches a focused field of the real top container once, as text events
// only: Shift+K's key and its text give one "K", composed characters arrive when
// they are committed, and the caret moves by the bytes of each character; Left
// steps one byte in the project's field and one code point in the UTF-8 field.
TEST_F(GuiMainLoopTest, TypedAndComposedCharactersArriveOnceInAFocusedField) {
  TextInputField field;
  gcn::UTF8TextField utf8_field;
  auto top = [] { return get_gui_manager()->getTop(); };
  script.stages = {
      {"a field of the top container takes the keyboard",
       [&](int) {
         field.setWidth(300);
         top()->add(&field, 20, 20);
         field.requestFocus();
         // A focused field keeps the game's keys away, as its focus listener does.
         gui_set_text_focus(true);
         return field.isFocused();
       }},
      {"Shift+K and its text give one K",
       [&](int f) {
         if (f == 0) {
           push_key(SDLK_k, KMOD_LSHIFT);
           push_text("K");
           return false;
         }
         if (f < 3) return false;  // a late second copy would show by now
         EXPECT_EQ(field.getText(), "K");
         return true;
       }},
      {"a composed two-byte character moves the caret by 2",
       [&](int f) {
         if (f == 0) {
           push_text_editing("e");
           push_text("\xc3\xa9");  // é
           return false;
         }
         if (f < 2) return false;
         EXPECT_EQ(field.getText(), "K\xc3\xa9");
         EXPECT_EQ(field.getCaretPosition(), 3u);
         return true;
       }},
      {"a three-byte character moves it by 3",
       [&](int f) {
         if (f == 0) {
           push_text("\xe2\x82\xac");  // €
           return false;
         }
         if (f < 2) return false;
         EXPECT_EQ(field.getText(), "K\xc3\xa9\xe2\x82\xac");
         EXPECT_EQ(field.getCaretPosition(), 6u);
         return true;
       }},
      {"Left steps one byte in the project's field",
       [&](int f) {
         if (f == 0) {
           push_key(SDLK_LEFT);
           return false;
         }
         return field.getCaretPosition() == 5u;
       }},
      {"and one code point in the UTF-8 field",
       [&](int f) {
         if (f == 0) {
           utf8_field.setWidth(300);
           utf8_field.setText("K\xc3\xa9\xe2\x82\xac");
           utf8_field.setCaretPosition(6);
           top()->add(&utf8_field, 20, 60);
           utf8_field.requestFocus();
           push_key(SDLK_LEFT);
           return false;
         }
         if (utf8_field.getCaretPosition() != 3u) return false;
         EXPECT_EQ(utf8_field.getText(), "K\xc3\xa9\xe2\x82\xac");
         EXPECT_EQ(field.getText(), "K\xc3\xa9\xe2\x82\xac");  // the other field heard nothing
         gui_set_text_focus(false);
         return true;
       }},
  };
  run_script();
}

// A KMButton of the real top container under the pointer takes the focus and draws
// its hover caption swinging sideways: 4 pixels out in its first frame, then dying
// away to rest.
TEST_F(GuiMainLoopTest, AHoveredButtonWobblesAndSettles) {
  TrueTypeFont font(2);
  font.setColor(gcn::Color(255, 255, 255, 255));
  KMButton button("kelmko");
  button.setFont(&font);
  button.setHoverCaption("^02kelmko");
  button.setSize(200, 40);
  constexpr int kLeft = 300, kTop = 200;
  // The leftmost glyph of the hover caption (slot 2, colour row 2) in a frame; the
  // screen behind may draw text of its own elsewhere.
  static std::vector<float> xs;
  static float frame_min;
  bool hovered = false;
  xs.clear();
  frame_min = NAN;
  glyph_draw_observer = [](int slot, int, float x, float y, float, int colour_row) {
    if (slot != 2 || colour_row != 2 || y < kTop - 10 || y > kTop + 40) return;
    if (x < kLeft - 10 || x > kLeft + 40) return;
    frame_min = std::isnan(frame_min) ? x : std::min(frame_min, x);
  };
  script.stages = {
      {"the pointer rests on the button for 90 frames",
       [&](int f) {
         if (f == 0) {
           get_gui_manager()->getTop()->add(&button, kLeft, kTop);
           push_motion(kLeft + 100, kTop + 20);
           return false;
         }
         hovered = hovered || button.isHovered();
         if (!std::isnan(frame_min)) xs.push_back(frame_min - kLeft);
         frame_min = NAN;
         if (f < 90) return false;
         // The X server may report the real pointer leaving the window meanwhile;
         // the focus stays, and with it the hover caption.
         EXPECT_TRUE(hovered);
         EXPECT_TRUE(button.isFocused());
         return true;
       }},
  };
  run_script();
  glyph_draw_observer = nullptr;
  ASSERT_GE(xs.size(), 20u);
  const float rest = xs.back();
  EXPECT_NEAR(xs.front() - rest, 4.0f, 0.5f);  // phase 0: the limit of sin(p) * 4 / p
  for (size_t i = xs.size() - 10; i < xs.size(); i++) EXPECT_NEAR(xs[i], rest, 0.5f) << i;
}

}  // namespace
