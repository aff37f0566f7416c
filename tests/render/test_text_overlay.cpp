// The text overlay read back from its SDL surface (coded printing against plain
// glyph prints), the upload of surfaces, the screen copies and the chat cache
// framebuffer under the real GL context, and the GL state check's report.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/fonts.h"
#include "app/font_test_env.h"
#include "options/options.h"
#include "render/surfaces.h"
#include "render/draw_colour.h"
#include "render/text_overlay.h"
#include "sim/colour.h"

namespace {

class TextOverlayTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    ASSERT_NE(text_overlay_surface, nullptr);
  }

  std::vector<uint8_t> pixels() const {
    const SDL_Surface *s = text_overlay_surface;
    const auto *p = static_cast<const uint8_t *>(s->pixels);
    return std::vector<uint8_t>(p, p + static_cast<size_t>(s->pitch) * s->h);
  }

  // The overlay after a coded print at window (x, y), starting in white.
  std::vector<uint8_t> print_coded(const std::u16string &text, float x, float y) {
    text_overlay_clear();
    set_draw_colour(1);
    text_overlay_print_coded(FONT_SMALL, reinterpret_cast<const uint16_t *>(text.c_str()), x, y);
    return pixels();
  }

  // The overlay after printing each code plainly in colour row `row`, at overlay
  // (x, yo), advancing by each glyph's width.
  std::vector<uint8_t> print_plain(int row, const std::vector<int> &codes, float x, float yo) {
    text_overlay_clear();
    set_draw_colour(row);
    for (int code : codes) {
      text_overlay_print(FONT_SMALL, code, x, yo);
      x += static_cast<float>(get_glyph(FONT_SMALL, code)->width);
    }
    return pixels();
  }
};

// Window y whose overlay row is 100.
constexpr float kOverlayRow = 100.0f;
float window_y_of_row(float row) {
  return static_cast<float>(option_value(OPTION_HEIGHT) - TEXT_OVERLAY_VISIBLE) + row;
}

TEST_F(TextOverlayTest, CodedPrintingMatchesThePlainGlyphsItStandsFor) {
  struct Case {
    std::u16string text;
    int row;  // colour row the plain print uses
    std::vector<int> codes;
  };
  // clang-format off
  const Case cases[] = {
      {u"^02A",                     2, {'A'}},
      {u"!066",                     1, {'B'}},
      {u"^5x",                      1, {'^', '5', 'x'}},
      {u"!06x",                     1, {'!', '0', '6', 'x'}},
      {u"A\uFEFFB\uFFFE\u0001\u001FC", 1, {'A', 'B', 'C'}},
      {u"^07",                      7, {}},
      {u"^07!065z",                 7, {'A', 'z'}},   // the escape still works after a colour
      {u"^07\uFEFF",                7, {0xFEFF}},     // drawn unchecked right after a colour
      {u"^99Q",                    99, {'Q'}},
      {u"^0",                       1, {'^', '0'}},
      {u"!",                        1, {'!'}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const std::vector<uint8_t> coded = print_coded(c.text, 10.0f, window_y_of_row(kOverlayRow));
    const std::vector<uint8_t> plain = print_plain(c.row, c.codes, 10.0f, kOverlayRow);
    EXPECT_TRUE(coded == plain);
  }
}

TEST_F(TextOverlayTest, ColourCodeTintsTheGlyphAndPrintingTwiceGivesTheSameBytes) {
  const std::vector<uint8_t> once = print_coded(u"^02A", 10.0f, window_y_of_row(kOverlayRow));
  // The most opaque pixel of the glyph is red, at most blended with the white below.
  const SDL_Surface *s = text_overlay_surface;
  int best = -1;
  for (int y = 0; y < s->h; y++) {
    for (int x = 0; x < s->w; x++) {
      const int i = y * s->pitch + x * 4;
      if (best < 0 || once[i + 3] > once[best + 3]) best = i;
      if (once[i + 3] != 0) {
        // Only rows from 100 down to the glyph's height are touched.
        EXPECT_GE(y, 100);
        EXPECT_LT(y, 100 + get_glyph(FONT_SMALL, 'A')->height);
      }
    }
  }
  ASSERT_GT(once[best + 3], 100);
  const float a = once[best + 3] / 255.0f;
  const float *red = colour_table[2].rgba;
  for (int ch = 0; ch < 3; ch++) {
    const float lowest = red[ch] * 255.0f * a;
    const float highest = red[ch] * 255.0f * a + 255.0f * (1.0f - a);
    EXPECT_GE(once[best + ch] + 3.0f, std::min(lowest, red[ch] * 255.0f)) << "channel " << ch;
    EXPECT_LE(once[best + ch], std::max(highest, red[ch] * 255.0f) + 3.0f) << "channel " << ch;
  }

  const std::vector<uint8_t> twice = print_coded(u"^02A", 10.0f, window_y_of_row(kOverlayRow));
  EXPECT_TRUE(once == twice);

  // Cleared: transparent white everywhere; a null text prints nothing.
  text_overlay_clear();
  text_overlay_print_coded(FONT_SMALL, nullptr, 0.0f, 0.0f);
  const std::vector<uint8_t> cleared = pixels();
  for (size_t i = 0; i < cleared.size(); i += 4) {
    ASSERT_EQ(cleared[i] & cleared[i + 1] & cleared[i + 2], 255);
    ASSERT_EQ(cleared[i + 3], 0);
  }
}

TEST_F(TextOverlayTest, UploadKeepsTheSurfacesChannelOrder) {
  // A 32-bit surface with red in its lowest byte arrives as RGBA, one with blue
  // there as BGRA; 24-bit the same; other sizes upload nothing.
  struct Case {
    int depth;
    uint32_t rmask, gmask, bmask, amask;
  };
  const Case cases[] = {
      {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {24, 0xFF, 0xFF00, 0xFF0000, 0},
      {24, 0xFF0000, 0xFF00, 0xFF, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.depth * 1000 + (c.rmask == 0xFF));
    SDL_Surface *s = SDL_CreateRGBSurface(0, 3, 2, c.depth, c.rmask, c.gmask, c.bmask, c.amask);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 20, 30, 40));
    GLuint tex = 0;
    glGenTextures(1, &tex);
    EXPECT_EQ(upload_surface_texture(s, tex), tex);
    uint8_t back[3 * 2 * 4] = {};
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(back[4 * i], 10);
      EXPECT_EQ(back[4 * i + 1], 20);
      EXPECT_EQ(back[4 * i + 2], 30);
      EXPECT_EQ(back[4 * i + 3], c.depth == 32 ? 40 : 255);
    }
    glDeleteTextures(1, &tex);
    SDL_FreeSurface(s);
  }
  SDL_Surface *small = SDL_CreateRGBSurface(0, 2, 2, 16, 0xF800, 0x7E0, 0x1F, 0);
  EXPECT_EQ(upload_surface_texture(small, 77u), 77u);
  EXPECT_EQ(upload_surface_texture(nullptr, 5u), 5u);
  SDL_FreeSurface(small);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextOverlayTest, RendererMakesAndFreesEveryCache) {
  EXPECT_NE(text_overlay_texture, 0u);
  for (unsigned id : screen_copy_textures) EXPECT_NE(id, 0u);
  EXPECT_NE(chat_cache_texture, 0u);
  EXPECT_NE(chat_cache_depth, 0u);
  EXPECT_NE(chat_cache_framebuffer, 0u);
  // Complete on this driver: "chatcache" untouched.
  EXPECT_EQ(option_value(OPTION_CHATCACHE), 1);
  GLint w = 0;
  glBindTexture(GL_TEXTURE_2D, screen_copy_textures[0]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 512);
  glBindTexture(GL_TEXTURE_2D, screen_copy_textures[2]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 256);

  destroy_renderer();
  EXPECT_EQ(text_overlay_texture, 0u);
  EXPECT_EQ(text_overlay_surface, nullptr);
  for (unsigned id : screen_copy_textures) EXPECT_EQ(id, 0u);
  EXPECT_EQ(chat_cache_texture, 0u);
  EXPECT_EQ(chat_cache_framebuffer, 0u);
  // A second release is harmless (the fixture destroys again).
  text_overlay_destroy();
  destroy_chat_cache();
  destroy_screen_textures();
  create_renderer();
}

// The copies hold blue, then the window turns red and is copied again at the given
// "width": copies 1 and 2 follow only above 768, and are shown only then too.
TEST_F(TextOverlayTest, SideCopiesRefreshAndShowOnlyAboveWidth768) {
  const auto fill_and_copy = [](float r, float b, int width) {
    set_option(OPTION_WIDTH, width);
    glClearColor(r, 0.0f, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    copy_screen_textures();
  };
  // First texel of a copy, as (r, b).
  const auto texel = [](int copy, int size) {
    std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
    glBindTexture(GL_TEXTURE_2D, screen_copy_textures[copy]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return std::pair<int, int>(px[0], px[2]);
  };
  // Window pixel (x, row from the bottom) as (r, b).
  const auto window_pixel = [](int x, int row) {
    uint8_t p[4] = {};
    glReadPixels(x, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return std::pair<int, int>(p[0], p[2]);
  };
  // Copies and chat cache show texels as they are: no filtering.
  for (unsigned id : {screen_copy_textures[0], screen_copy_textures[1], screen_copy_textures[2],
                      chat_cache_texture}) {
    GLint min = 0, mag = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(min, GL_NEAREST) << id;
    EXPECT_EQ(mag, GL_NEAREST) << id;
  }
  const std::pair<int, int> red{255, 0}, blue{0, 255}, black{0, 0};
  for (int width : {640, 768, 769, 1280}) {
    SCOPED_TRACE(width);
    fill_and_copy(0.0f, 1.0f, kWidth);
    fill_and_copy(1.0f, 0.0f, width);
    const bool side = width > SCREEN_COPY_SIDE_MIN_WIDTH;
    EXPECT_EQ(texel(0, SCREEN_COPY_MAIN), red);
    EXPECT_EQ(texel(1, SCREEN_COPY_SIDE), side ? red : blue);
    EXPECT_EQ(texel(2, SCREEN_COPY_SIDE), side ? red : blue);

    // Shown over a black window in its own top-left projection of the real size.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    draw_screen_textures();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glFinish();
    EXPECT_EQ(window_pixel(100, 100), red);                 // copy 0
    EXPECT_EQ(window_pixel(640, 128), side ? red : black);  // copy 1
    EXPECT_EQ(window_pixel(640, 384), side ? red : black);  // copy 2
    EXPECT_EQ(window_pixel(900, 128), black);               // nothing beyond 768
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextOverlayTest, StateCheckReportsEachChangedRowOnce) {
  glEnable(GL_BLEND);
  glDisable(GL_FOG);
  gl_state_snapshot_pre();
  testing::internal::CaptureStdout();
  EXPECT_EQ(gl_state_check("quiet"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  glDisable(GL_BLEND);
  glEnable(GL_FOG);
  testing::internal::CaptureStdout();
  EXPECT_EQ(gl_state_check("hud"), 2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("GL state changed: hud GL_BLEND pre=1 != post=0\n"), std::string::npos);
  EXPECT_NE(out.find("GL state changed: hud GL_FOG pre=0 != post=1\n"), std::string::npos);
  EXPECT_NE(out.find("GL_BLEND 0 default 1\n"), std::string::npos);
  EXPECT_NE(out.find("\n\nchecking hud die 2\n"), std::string::npos);
  glEnable(GL_BLEND);
  glDisable(GL_FOG);

  // Defaults: one line per row away from its default, counted.
  unsigned char now[GL_BOOL_STATE_ROWS];
  gl_state_snapshot(now);
  int away = 0;
  for (int i = 0; i < GL_BOOL_STATE_ROWS; i++) away += now[i] != gl_bool_state_table[i].expected;
  testing::internal::CaptureStdout();
  EXPECT_EQ(gl_state_check_defaults("d"), away);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("d GL_BLEND is not"), std::string::npos);

  // The integer dump: one line per row and the sum, and no GL error left behind.
  testing::internal::CaptureStdout();
  gl_state_dump_ints();
  const std::string ints = testing::internal::GetCapturedStdout();
  int lines = 0;
  for (char c : ints) lines += c == '\n';
  EXPECT_EQ(lines, GL_INT_STATE_ROWS + 1);
  EXPECT_EQ(ints.rfind("======= ", std::string::npos) != std::string::npos, true);
  EXPECT_NE(ints.find("0 GL_ACCUM_ALPHA_BITS "), std::string::npos);
  EXPECT_NE(ints.find("276 GL_ZOOM_Y "), std::string::npos);
  // Every row filled, in alphabetical order.
  for (int i = 1; i < GL_INT_STATE_ROWS; i++) {
    ASSERT_NE(gl_int_state_table[i].label, nullptr) << i;
    EXPECT_LT(strcmp(gl_int_state_table[i - 1].label, gl_int_state_table[i].label), 0) << i;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
