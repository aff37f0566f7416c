// The fixture of the tests that draw or measure text for real: the window fixture's
// copy of the game directory (with its fonts), a 1280 x 720 window with its GL
// context, and a renderer whose construction opened the four font slots.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "render/fonts.h"
#include "app/window.h"
#include "render/facade.h"
#include "render/render.h"
#include "support/hook_tables.h"
#include "window_test_env.h"

class FontTest : public WindowTest {
 protected:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 720;

  void SetUp() override {
    WindowTest::SetUp();
    open_shared_window(kWidth, kHeight);
    ASSERT_NE(get_window(), nullptr);
    renderer_opens_fonts(true);
    create_renderer();
    render_init_gl();
    ASSERT_NE(font_slots[FONT_SMALL].font, nullptr);
  }
  void TearDown() override {
    destroy_renderer();  // closes the fonts while the GL context still exists
    renderer_opens_fonts(false);
    kept_.restore();
    TTF_Quit();
    WindowTest::TearDown();
  }

  HookTables kept_;
};
