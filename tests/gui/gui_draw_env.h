// The fixture of the GUI drawing tests: the font fixture's window with the game's
// real font slots (app/font_test_env.h), and the widget library's own OpenGL
// graphics, a GUI and a generic input over a transparent top container the size of
// the window. Every glyph quad the text
// drawers request is logged (glyph_draw_observer), and the frame is read back.
#pragma once

#include <GL/glew.h>
#include <guichan/genericinput.hpp>
#include <guichan/gui.hpp>
#include <guichan/opengl/openglgraphics.hpp>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/font_test_env.h"
#include "render/text.h"
#include "support/hook_tables.h"

struct GlyphDraw {
  int slot;
  int code;
  float x;
  float y;
  int colour_row;
};

inline std::vector<GlyphDraw> &glyph_log() {
  static std::vector<GlyphDraw> log;
  return log;
}

inline void log_glyph(int slot, int code, float x, float y, float, int colour_row) {
  glyph_log().push_back({slot, code, x, y, colour_row});
}

class GuiDrawTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    graphics_ = std::make_unique<gcn::OpenGLGraphics>(kWidth, kHeight);
    top_ = std::make_unique<gcn::Container>();
    top_->setDimension(gcn::Rectangle(0, 0, kWidth, kHeight));
    top_->setOpaque(false);
    gui_ = std::make_unique<gcn::Gui>();
    gui_->setGraphics(graphics_.get());
    gui_->setInput(&input_);
    gui_->setTop(top_.get());
    glyph_log().clear();
    glyph_draw_observer = log_glyph;
    markup_colour_row = -1;
  }
  void TearDown() override {
    glyph_draw_observer = nullptr;
    // The GUI first: it takes its focus handler back from every widget still added.
    gui_.reset();
    top_.reset();
    graphics_.reset();
    kept_.restore();
    FontTest::TearDown();
  }

  // One frame of the game's GUI step: the logic (queued input), then the drawing
  // over a cleared black frame.
  void frame() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gui_->logic();
    gui_->draw();
  }

  // The frame's RGBA pixels, row 0 at the top.
  static std::vector<unsigned char> read_frame() {
    std::vector<unsigned char> flipped(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    std::vector<unsigned char> rows(flipped.size());
    const size_t row = static_cast<size_t>(kWidth) * 4;
    for (int y = 0; y < kHeight; y++) {
      std::copy_n(&flipped[static_cast<size_t>(kHeight - 1 - y) * row], row, &rows[y * row]);
    }
    return rows;
  }
  static const unsigned char *pixel(const std::vector<unsigned char> &frame, int x, int y) {
    return &frame[(static_cast<size_t>(y) * kWidth + x) * 4];
  }

  HookTables kept_;
  gcn::GenericInput input_;
  std::unique_ptr<gcn::OpenGLGraphics> graphics_;
  std::unique_ptr<gcn::Container> top_;
  std::unique_ptr<gcn::Gui> gui_;
};
