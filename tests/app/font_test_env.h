// The fixture of the tests that draw or measure text for real: the window fixture's
// copy of the game directory (with its fonts), a 1280 x 720 window with its GL
// context, and a renderer whose construction opened the four font slots.
#pragma once

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "app/fonts.h"
#include "app/window.h"
#include "render/facade.h"
#include "render/render.h"
#include "options/options.h"
#include "support/gl_fresh_state.h"
#include "window_test_env.h"

class FontTest : public WindowTest {
 protected:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 720;

  void SetUp() override {
    WindowTest::SetUp();
    open_shared_window();
    ASSERT_NE(get_window(), nullptr);
    saved_hooks_ = render_hooks;
    render_hooks.init_fonts = init_fonts;
    render_hooks.free_fonts = free_fonts;
    create_renderer();
    render_init_gl();
    ASSERT_NE(font_slots[FONT_SMALL].font, nullptr);
  }
  void TearDown() override {
    destroy_renderer();  // closes the fonts while the GL context still exists
    render_hooks = saved_hooks_;
    TTF_Quit();
    WindowTest::TearDown();
  }

  // The game's window, made once per process and kept open between tests (see
  // support/gl_fresh_state.h): each test finds it as create_window leaves a new one,
  // its context in the state it was made in and cleared white, no event queued.
  // A fixture of another kind that closed the video in between makes it anew.
  void open_shared_window() {
    static SDL_Window *shared = nullptr;
    static GlFreshState fresh{};
    if (shared && SDL_WasInit(SDL_INIT_VIDEO) && get_window() == shared &&
        SDL_GL_GetCurrentWindow() == shared) {
      option_table[OPTION_WIDTH].value = kWidth;
      option_table[OPTION_HEIGHT].value = kHeight;
      ASSERT_EQ(TTF_WasInit() ? 0 : TTF_Init(), 0) << SDL_GetError();
      gl_restore_fresh_state(fresh);
      present_window();
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      return;
    }
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    create_window(kWidth, kHeight);
    shared = get_window();
    gl_keep_fresh_state(&fresh, 1, 1, 1, 1);
  }

  RenderHooks saved_hooks_{};
};
