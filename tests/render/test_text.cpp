// Text drawing and measuring with the game directory's real fonts: the markup read
// from a log of the glyph quads each drawer requests, the widths against SDL_ttf's
// own, glyph textures read back from GL, drawn text read back from the frame, and
// the font slots' opening, closing and failures.
#include <GL/glew.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/fonts.h"
#include "options/options.h"
#include "render/text.h"
#include "app/font_test_env.h"
#include "render/facade.h"
#include "sim/number_lists.h"

namespace {

struct Draw {
  int slot;
  int code;
  float x;
  float y;
  float z;
  int row;
  bool operator==(const Draw &) const = default;
};

std::vector<Draw> draws;

void record_draw(int slot, int code, float x, float y, float z, int row) {
  draws.push_back({slot, code, x, y, z, row});
}

std::string codes_of(const std::vector<Draw> &log) {
  std::string s;
  for (const Draw &d : log) s += d.code < 128 ? static_cast<char>(d.code) : '#';
  return s;
}

class TextTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    draws.clear();
    markup_colour_row = -1;
    glyph_draw_observer = record_draw;
    render_set_color(1.0f, 1.0f, 1.0f, 1.0f);
  }
  void TearDown() override {
    glyph_draw_observer = nullptr;
    FontTest::TearDown();
  }
  // SDL_ttf's width of one 8-bit character, which the 8-bit drawers advance by.
  static int ttf_width(int slot, char c) {
    const char text[2] = {c, 0};
    int w = 0, h = 0;
    TTF_SizeText(font_slots[slot].font, text, &w, &h);
    return w;
  }
  static int glyph_w(int slot, int code) { return get_glyph(slot, code)->width; }
};

// ---- markup ----

TEST_F(TextTest, EightBitMarkupInTheLogOfGlyphDraws) {
  const float a = static_cast<float>(ttf_width(1, 'a'));
  const struct {
    const char *text;
    std::string codes;
    int row_of_first;  // colour row in force at the first glyph
    int row_after;     // colour row after the text
  } cases[] = {
      {"^12ab", "ab", 12, 12},
      {"^1a", "^1a", -1, -1},          // one digit: literal
      {"ab^12", "ab", -1, 12},         // ends after the code: nothing more, colour set
      {"^12^34", "^34", 12, 12},       // the character after a code is plain, whatever it is
      {"!065x", "Ax", -1, -1},
      {"!06", "!06", -1, -1},          // two digits: literal
      {"a\x01\nb", "ab", -1, -1},      // control characters skipped
      {"\xC3\xA9t\xC3\xA9", "t", -1, -1},  // bytes above 127 never drawn
      {"^10\xC3\xA9z", "z", 10, 10},   // not even right after a code
      {"", "", -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    draws.clear();
    markup_colour_row = -1;
    font_draw_text(1, c.text, 100.0f, 50.0f);
    EXPECT_EQ(codes_of(draws), c.codes);
    if (!draws.empty()) {
      EXPECT_EQ(draws[0].row, c.row_of_first);
    }
    EXPECT_EQ(markup_colour_row, c.row_after);
    for (const Draw &d : draws) {
      EXPECT_EQ(d.slot, 1);
      EXPECT_EQ(d.y, 50.0f);
    }
  }

  // The pen: "^12ab" puts b one SDL_ttf width of 'a' after a; "!065" advances by the
  // width of 'A' (65 mod 256).
  draws.clear();
  font_draw_text(1, "^12ab", 100.0f, 50.0f);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0], (Draw{1, 'a', 100.0f, 50.0f, 0.0f, 12}));
  EXPECT_EQ(draws[1], (Draw{1, 'b', 100.0f + a, 50.0f, 0.0f, 12}));
  draws.clear();
  font_draw_text(1, "!065x", 0.0f, 0.0f);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].x, static_cast<float>(ttf_width(1, 'A')));
  // The colour outlasts the text: the next text starts in it.
  draws.clear();
  font_draw_text(1, "^07", 0.0f, 0.0f);
  font_draw_text(1, "z", 0.0f, 0.0f);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].row, 7);
}

TEST_F(TextTest, SixteenBitMarkupAdvancesByGlyphWidths) {
  const uint16_t text[] = {'^', '1', '2', 'a', '!', '0', '6', '5', 5000, 0xFEFF, 9, 'b', 0};
  font_draw_text_w(1, text, 10.0f, 20.0f);
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0], (Draw{1, 'a', 10.0f, 20.0f, 0.0f, 12}));
  float x = 10.0f + static_cast<float>(glyph_w(1, 'a'));
  EXPECT_EQ(draws[1], (Draw{1, 'A', x, 20.0f, 0.0f, 12}));
  x += static_cast<float>(glyph_w(1, 'A'));
  EXPECT_EQ(draws[2], (Draw{1, GLYPH_FALLBACK, x, 20.0f, 0.0f, 12}));  // 5000 -> '?'
  x += static_cast<float>(glyph_w(1, GLYPH_FALLBACK));
  EXPECT_EQ(draws[3], (Draw{1, 'b', x, 20.0f, 0.0f, 12}));  // byte-order mark and tab skipped

  // After a code any unit is drawn plainly, even a code's first character.
  draws.clear();
  const uint16_t plain[] = {'^', '0', '3', '!', '0', '6', '5', 0};
  font_draw_text_w_blend(1, plain, 0, 0.0f, 0.0f);
  EXPECT_EQ(codes_of(draws), "!065");
}

TEST_F(TextTest, FullMarkupSwitchesFontsOnlyWhenAllowed) {
  const struct {
    const char *text;
    int allow_font;
    std::vector<std::pair<int, int>> slot_code;
  } cases[] = {
      {"~2w", 1, {{2, 'w'}}},
      {"~0w", 1, {{1, 'w'}}},  // other digits are consumed and change nothing
      {"~7w", 1, {{1, 'w'}}},
      {"~3", 1, {}},
      {"~2w", 0, {{1, '~'}, {1, '2'}, {1, 'w'}}},
      {"~x", 1, {{1, '~'}, {1, 'x'}}},
      {"~2^10!065", 1, {{2, 'A'}}},  // font, then colour, then glyph
      {"^10~2w", 1, {{1, '~'}, {1, '2'}, {1, 'w'}}},  // the order is fixed
      {"ab^12", 1, {{1, 'a'}, {1, 'b'}}},
      {"\xC3\xA9", 1, {{1, 0xE9}}},  // UTF-8 decoded: drawn
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    draws.clear();
    font_draw_markup(1, c.text, c.allow_font, 0.0f, 0.0f);
    std::vector<std::pair<int, int>> got;
    for (const Draw &d : draws) got.push_back({d.slot, d.code});
    EXPECT_EQ(got, c.slot_code);
  }
  // Advances by glyph widths, in the slot switched to.
  draws.clear();
  font_draw_markup(1, "a~2bc", 1, 5.0f, 0.0f);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[1].x, 5.0f + static_cast<float>(glyph_w(1, 'a')));
  EXPECT_EQ(draws[2].x, draws[1].x + static_cast<float>(glyph_w(2, 'b')));

  // The same UTF-8 text through the 8-bit drawer shows only its ASCII letters.
  draws.clear();
  font_draw_text(1, "d\xC3\xA9j\xC3\xA0", 0.0f, 0.0f);
  EXPECT_EQ(codes_of(draws), "dj");
  draws.clear();
  font_draw_markup(1, "d\xC3\xA9j\xC3\xA0", 0, 0.0f, 0.0f);
  EXPECT_EQ(codes_of(draws), "d#j#");
}

TEST_F(TextTest, NewlineAndHighCodesInTheGlyphDrawers) {
  font_draw_glyph(1, 10, 0.0f, 0.0f);
  font_draw_glyph_blend(1, 10, 0, 0.0f, 0.0f);
  EXPECT_TRUE(draws.empty());
  font_draw_glyph(1, 5000, 0.0f, 0.0f);
  font_draw_glyph(1, 1200, 0.0f, 0.0f);
  font_draw_glyph(1, 1199, 0.0f, 0.0f);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].code, GLYPH_FALLBACK);
  EXPECT_EQ(draws[1].code, GLYPH_FALLBACK);
  EXPECT_EQ(draws[2].code, 1199);
  EXPECT_EQ(get_glyph(1, 5000), get_glyph(1, GLYPH_FALLBACK));
  EXPECT_EQ(get_glyph(1, -3), get_glyph(1, GLYPH_FALLBACK));
}

TEST_F(TextTest, PlacedDrawersAndWrappers) {
  const float w = text_width(1, "abc");
  font_draw_text_centered(1, "abc", 30.0f, 4.0f);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws[0].x, kWidth / 2.0f - w / 2.0f + 4.0f);
  draws.clear();
  draw_string_aligned(1, 0, "abc", 20.0f, 30.0f);  // right-aligned, x as the margin
  EXPECT_EQ(draws[0].x, kWidth - 20.0f - w);
  draws.clear();
  font_draw_markup_right(1, "abc", 0, 20.0f, 30.0f);
  EXPECT_EQ(draws[0].x, kWidth - 20.0f - w);
  draws.clear();
  const uint16_t abc[] = {'a', 'b', 'c', 0};
  font_draw_text_w_right(1, abc, 6.0f, 0.0f);
  EXPECT_EQ(draws[0].x, kWidth - 6.0f - text_width_w_font(1, abc));
  draws.clear();
  draw_small_string("a", 1, 7.0f, 8.0f);  // bold: once more one pixel to the right
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].x, 7.0f);
  EXPECT_EQ(draws[1].x, 8.0f);
  EXPECT_EQ(draws[1].slot, FONT_SMALL);

  // The fixed row: one max_width per byte, centred, no markup, bytes above 127 as '?'.
  draws.clear();
  get_glyph(1, 'W');  // some glyph has been rendered, so max_width is set
  const float step = static_cast<float>(font_slots[1].max_width);
  ASSERT_GT(step, 0.0f);
  font_draw_fixed_centered(1, "^1\xFF", 40.0f);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(codes_of(draws), std::string("^1") + char(GLYPH_FALLBACK));
  EXPECT_EQ(draws[0].x, kWidth / 2.0f - 3.0f * step / 2.0f);
  EXPECT_EQ(draws[2].x, draws[0].x + 2.0f * step);
}

TEST_F(TextTest, ThreeDimensionalTextRunsAlongItsDirection) {
  font_draw_text_3d(1, "ab", 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 1.0f, 64.0f);
  ASSERT_EQ(draws.size(), 2u);
  const float s = 64.0f / 128.0f;
  // Centred: the start is half the length back along the direction.
  EXPECT_EQ(draws[0], (Draw{1, 'a', 1.0f, 2.0f, 3.0f - 1.0f * s, -1}));
  EXPECT_FLOAT_EQ(draws[1].z, 3.0f - s + s * static_cast<float>(ttf_width(1, 'a')));
  EXPECT_EQ(draws[1].x, 1.0f);
  EXPECT_EQ(draws[1].y, 2.0f);
}

// ---- measuring ----

TEST_F(TextTest, WidthsCountWhatTheDrawersShow) {
  const float a = static_cast<float>(glyph_w(1, 'a'));
  const float b = static_cast<float>(glyph_w(1, 'b'));
  EXPECT_EQ(text_width(1, "ab"), a + b);
  EXPECT_EQ(text_width(1, "^12ab"), a + b);
  EXPECT_EQ(text_width(1, "!065"), static_cast<float>(glyph_w(1, '5')));  // its last digit
  EXPECT_EQ(text_width(1, "\xC3\xA9" "a\x01"), a);
  EXPECT_EQ(text_width(1, nullptr), 0.0f);
  EXPECT_EQ(text_width_int(1, "ab"), static_cast<int>(a + b));
  // The GUI's width agrees on the glyph code and counts what UTF-8 decodes to.
  EXPECT_EQ(text_width_markup(1, "!065", 4), static_cast<float>(glyph_w(1, '5')));
  EXPECT_EQ(text_width_markup(1, "^12ab", 5), a + b);
  EXPECT_EQ(text_width_markup(1, "\xC3\xA9", 2), static_cast<float>(glyph_w(1, 0xE9)));
  EXPECT_EQ(text_width_markup(1, "ab", 1), a);
  EXPECT_EQ(text_width_markup(1, "ab", 100), a + b);  // never past the terminator
  // No markup and every unit counted in the 16-bit width.
  const uint16_t w16[] = {'^', '1', '2', 5000, 0};
  EXPECT_EQ(text_width_w_font(1, w16),
            static_cast<float>(glyph_w(1, '^') + glyph_w(1, '1') + glyph_w(1, '2') +
                               glyph_w(1, GLYPH_FALLBACK)));
  EXPECT_EQ(text_centre_x_font(1, "ab"), kWidth / 2.0f - (a + b) / 2.0f);

  // Fit count: the byte that crosses the width is not counted.
  EXPECT_EQ(text_fit_count(1, "abc", a + b), 2);
  EXPECT_EQ(text_fit_count(1, "abc", a + b - 1.0f), 1);
  EXPECT_EQ(text_fit_count(1, "abc", 1000.0f), 3);
  const float q = static_cast<float>(glyph_w(1, GLYPH_FALLBACK));
  EXPECT_EQ(text_fit_count(1, "\xE9", q), 1);
  EXPECT_EQ(text_fit_count(1, "\xE9", q - 1.0f), 0);

  EXPECT_GT(font_char_size(1), 0);
  EXPECT_EQ(font_text_width(1, "ab"), ttf_width(1, 'a') + ttf_width(1, 'b'));
  for (int slot : {-1, FONT_SLOTS}) {
    EXPECT_EQ(text_width(slot, "ab"), 0.0f);
    EXPECT_EQ(font_text_width(slot, "ab"), 0);
    EXPECT_EQ(font_scale(slot), 1.0f);
  }
}

// The pen of the 8-bit drawers moves by the glyph cache's widths and the GUI asks the
// slot's kept height, so that no frame asks SDL_ttf: both are what SDL_ttf itself
// measures, for every byte in every slot of the shipped fonts.
TEST_F(TextTest, CachedMeasuresAreSdlTtfsOwn) {
  for (int slot = 0; slot < FONT_SLOTS; slot++) {
    SCOPED_TRACE(slot);
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeText(font_slots[slot].font, "A", &w, &h), 0);
    EXPECT_EQ(font_char_size(slot), h);
    for (int c = 1; c < 256; c++) {
      if (c == '\n') continue;  // a newline's glyph code draws nothing
      char text[8];
      snprintf(text, sizeof text, "!%03dx", c);
      draws.clear();
      font_draw_text(slot, text, 0.0f, 0.0f);
      ASSERT_EQ(draws.size(), 2u) << c;
      EXPECT_EQ(draws[1].x, static_cast<float>(ttf_width(slot, static_cast<char>(c)))) << c;
    }
  }
}

TEST_F(TextTest, AClosedSlotMeasuresZeroAndCachesNothing) {
  free_fonts();
  EXPECT_EQ(text_width(1, "abc"), 0.0f);
  EXPECT_EQ(get_glyph(1, 'a')->width, 0);
  EXPECT_NE(font_slots[1].glyphs[int{'a'}].code, 'a');  // nothing was cached
  ASSERT_EQ(init_font_ttf(), 0);
  EXPECT_GT(text_width(1, "abc"), 0.0f);
  EXPECT_EQ(font_slots[1].glyphs[int{'a'}].code, 'a');
}

TEST(PowerOfTwo, SmallestNotBelow) {
  const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {63, 64}, {64, 64}, {65, 128}};
  for (const auto &c : cases) EXPECT_EQ(next_power_of_two(c[0]), c[1]) << c[0];
}

// ---- glyph textures ----

std::vector<unsigned char> texture_rgba(unsigned id, int w, int h) {
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

// The most opaque texel of each row of a glyph (within the glyph's own size).
std::vector<int> row_alphas(const Glyph *g) {
  const std::vector<unsigned char> px = texture_rgba(g->texture, g->tex_width, g->tex_height);
  std::vector<int> rows(static_cast<size_t>(g->height), 0);
  for (int y = 0; y < g->height; y++) {
    for (int x = 0; x < g->width; x++) {
      const int a = px[(static_cast<size_t>(y) * g->tex_width + x) * 4 + 3];
      if (a > rows[y]) rows[y] = a;
    }
  }
  return rows;
}

TEST_F(TextTest, GlyphTexturesAreWhiteAndNeverFullyOpaque) {
  const Glyph *g = get_glyph(1, 'A');
  ASSERT_NE(g->texture, 0u);
  EXPECT_EQ(g->code, 'A');
  EXPECT_EQ(g->tex_width, next_power_of_two(g->width));
  EXPECT_EQ(g->tex_height, next_power_of_two(g->height));
  GLint w = 0, h = 0, filter = 0;
  glBindTexture(GL_TEXTURE_2D, g->texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
  EXPECT_EQ(w, g->tex_width);
  EXPECT_EQ(h, g->tex_height);
  EXPECT_EQ(filter, GL_NEAREST);
  const std::vector<unsigned char> px = texture_rgba(g->texture, w, h);
  int top = 0;
  for (size_t i = 0; i < px.size(); i += 4) {
    top = std::max<int>(top, px[i + 3]);
    if (px[i + 3] > 0) {
      EXPECT_EQ(px[i], 255);
      EXPECT_EQ(px[i + 1], 255);
      EXPECT_EQ(px[i + 2], 255);
    }
  }
  EXPECT_EQ(top, GLYPH_ALPHA_MOD);  // full ink reaches 230 and no more
  // The padding right of and below the glyph stays clear.
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      if (x >= g->width || y >= g->height) {
        ASSERT_EQ(px[(static_cast<size_t>(y) * w + x) * 4 + 3], 0) << x << "," << y;
      }
    }
  }
  EXPECT_GE(font_slots[1].max_width, g->width);
}

TEST_F(TextTest, BigAndFourthSlotsFadeTowardTheBottomRow) {
  // The bar runs from the ascender down into the descender: ink in almost every row.
  for (int slot : {0, 2, 3}) {
    SCOPED_TRACE(slot);
    const Glyph *g = get_glyph(slot, '|');
    ASSERT_NE(g->texture, 0u);
    const std::vector<int> rows = row_alphas(g);
    int first = -1, last = -1;
    for (int y = 0; y < g->height; y++) {
      if (rows[y] > 0) {
        if (first < 0) first = y;
        last = y;
      }
    }
    ASSERT_GT(last - first, g->height / 2);
    // Inner rows are fully inked: their alpha shows the fade alone.
    const int top = rows[first + 1];
    const int bottom = rows[last - 1];
    if (slot == 2) {
      EXPECT_EQ(top, GLYPH_ALPHA_MOD);
      EXPECT_EQ(bottom, GLYPH_ALPHA_MOD);
      continue;
    }
    for (int y = first + 1; y < last; y++) {
      const double expected = GLYPH_ALPHA_MOD * (1.0 - 0.5 * y / g->height);
      EXPECT_NEAR(rows[y], expected, 3.0) << "row " << y;
    }
    // The bar reaches near the glyph's bottom: about half as opaque there.
    EXPECT_GT(last, g->height * 3 / 4);
    EXPECT_LT(bottom, top * 0.7);
    EXPECT_GT(bottom, top * 0.45);
  }
}

TEST_F(TextTest, ReopenedFontsRenderEveryGlyphAgain) {
  const Glyph *g = get_glyph(1, 'A');
  const int width = g->width;
  ASSERT_GT(font_slots[1].max_width, 0);
  free_fonts();
  for (const GlyphCache &slot : font_slots) {
    EXPECT_EQ(slot.font, nullptr);
    EXPECT_EQ(slot.max_width, 0);
    EXPECT_EQ(slot.glyphs[int{'A'}].texture, 0u);
    EXPECT_EQ(slot.glyphs[int{'A'}].surface, nullptr);
  }
  ASSERT_EQ(init_font_ttf(), 0);
  EXPECT_EQ(font_slots[1].max_width, 0);
  EXPECT_NE(font_slots[1].glyphs[int{'A'}].code, 'A');
  g = get_glyph(1, 'A');
  EXPECT_EQ(g->code, 'A');
  EXPECT_NE(g->texture, 0u);
  EXPECT_EQ(g->width, width);
  EXPECT_EQ(font_slots[1].max_width, width);
  const std::vector<int> rows = row_alphas(g);
  EXPECT_EQ(*std::max_element(rows.begin(), rows.end()), GLYPH_ALPHA_MOD);
}

TEST_F(TextTest, AMissingFourthFontIsNamedAndFails) {
  free_fonts();
  std::filesystem::remove("data/fonts/misc.ttf");
  testing::internal::CaptureStderr();
  EXPECT_EQ(init_font_ttf(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "init_font_ttf: Error with loading font 3\n");
  for (int i = 0; i < 3; i++) EXPECT_NE(font_slots[i].font, nullptr) << i;
  EXPECT_EQ(font_slots[3].font, nullptr);
  // The closed slot draws and measures nothing; the others work as before.
  EXPECT_EQ(text_width(3, "abc"), 0.0f);
  EXPECT_GT(text_width(2, "abc"), 0.0f);
}

TEST_F(TextTest, StyleResetKeepsNormalStyleAndLightHinting) {
  TTF_SetFontHinting(font_slots[2].font, TTF_HINTING_MONO);
  TTF_SetFontStyle(font_slots[2].font, TTF_STYLE_ITALIC);
  font_reset_style(2);
  EXPECT_EQ(TTF_GetFontHinting(font_slots[2].font), TTF_HINTING_LIGHT);
  EXPECT_EQ(TTF_GetFontStyle(font_slots[2].font) & TTF_STYLE_ITALIC, 0);
  font_reset_style(7);  // an unknown slot is left alone
}

// ---- drawn for real ----

TEST_F(TextTest, TextDrawnInItsColourRowAtItsPlace) {
  glyph_draw_observer = nullptr;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  push_ortho_2d();
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  EXPECT_FLOAT_EQ(projection[0], 2.0f / kWidth);
  EXPECT_FLOAT_EQ(projection[5], -2.0f / kHeight);  // y runs down
  font_draw_text(2, "^10W", 200.0f, 100.0f);       // row 10: pure green
  pop_ortho_2d();
  glFinish();

  const Glyph *g = get_glyph(2, 'W');
  std::vector<unsigned char> px(static_cast<size_t>(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int inked = 0, outside = 0, brightest = 0;
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      const unsigned char *p = &px[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      const bool inside = x >= 200 && x < 200 + g->width && y >= 100 && y < 100 + g->height;
      inside ? inked++ : outside++;
      EXPECT_EQ(p[0], 0);
      EXPECT_EQ(p[2], 0);
      brightest = std::max<int>(brightest, p[1]);
    }
  }
  EXPECT_GT(inked, 100);
  EXPECT_EQ(outside, 0);
  EXPECT_NEAR(brightest, GLYPH_ALPHA_MOD, 2);  // green at the glyph's top opacity
  EXPECT_EQ(markup_colour_row, 10);
}

TEST_F(TextTest, TexcoordCallbacksGoAroundTheQuad) {
  const float expected[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; i++) {
    texcoord_callbacks[i]();
    GLfloat tc[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, tc);
    EXPECT_EQ(tc[0], expected[i][0]) << i;
    EXPECT_EQ(tc[1], expected[i][1]) << i;
  }
}

}  // namespace
