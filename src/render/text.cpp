// Text drawing and measuring with markup.
#include "render/text.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "render/fonts.h"
#include "options/options.h"
#include "render/draw_colour.h"
#include "render/draw_count.h"
#include "render/facade.h"
#include "render/render.h"
#include "sim/text16.h"

int markup_colour_row = -1;
void (*glyph_draw_observer)(int slot, int code, float x, float y, float z,
                            int colour_row) = nullptr;
void (*text_draw_observer)(const TextDrawCall &call) = nullptr;
void (*ortho_2d_observer)(int push) = nullptr;

namespace {

// Tells text_draw_observer of a 2D request.
void observe_text(char kind, int slot, const char *text, const uint16_t *text_w, float x,
                  float y, float z = 0.0f) {
  if (!text_draw_observer) return;
  text_draw_observer({kind, slot, text, text_w, x, y, z, {0.0f, 0.0f, 0.0f}, 0.0f});
}

constexpr int kNewline = 10;
constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr uint16_t kSwappedByteOrderMark = 0xFFFE;
// Fragments of a 3D glyph at most this transparent are dropped, so that the quad's
// clear corners do not hide what lies behind them in the depth buffer.
constexpr float kGlyphAlphaCutoff = 0.14f;
// The 3D text's size is given for a glyph of this many pixels.
constexpr float kTextSizeUnit = 128.0f;

void texcoord_top_left() { glTexCoord2f(0.0f, 0.0f); }
void texcoord_bottom_left() { glTexCoord2f(0.0f, 1.0f); }
void texcoord_bottom_right() { glTexCoord2f(1.0f, 1.0f); }
void texcoord_top_right() { glTexCoord2f(1.0f, 0.0f); }

template <class Unit>
bool is_digit(Unit c) {
  return c >= '0' && c <= '9';
}

template <class Unit>
int digits_value(const Unit *p, int n) {
  int v = 0;
  for (int i = 0; i < n; i++) v = v * 10 + (p[i] - '0');
  return v;
}

// "^" and two digits at p (the terminator stops the test before reading past it).
template <class Unit>
bool is_colour_code(const Unit *p) {
  return p[0] == '^' && is_digit(p[1]) && is_digit(p[2]);
}

template <class Unit>
bool is_glyph_code(const Unit *p) {
  return p[0] == '!' && is_digit(p[1]) && is_digit(p[2]) && is_digit(p[3]);
}

void set_markup_colour(int row) {
  markup_colour_row = row;
  set_draw_colour_rgb(row);
}

float window_width() { return static_cast<float>(option_value(OPTION_WIDTH)); }

float glyph_width(int slot, int code) { return static_cast<float>(get_glyph(slot, code)->width); }

// SDL_ttf's width of one 8-bit character (read as Latin-1, as SDL_ttf reads 8-bit
// text); 0 for the terminator or a closed slot. SDL_ttf renders a glyph exactly as
// wide as it measures the one-character text, so the cached glyph's width is that
// width: asking SDL_ttf on every drawn character would build and free a shaping
// buffer each time, and the HUD draws its texts every frame.
int char_width_8(int slot, int c) { return static_cast<int>(glyph_width(slot, c & 0xFF)); }

int resolved_code(int code) { return code < 0 || code >= GLYPH_CODES ? GLYPH_FALLBACK : code; }

void observe(int slot, int code, float x, float y, float z) {
  if (glyph_draw_observer) {
    glyph_draw_observer(slot, resolved_code(code), x, y, z, markup_colour_row);
  }
}

// A glyph's quad in the current space, right and down of its pen: a texture's
// sampled pixels, counted before it is drawn.
void quad_2d(const Glyph *g, float x, float y) {
  const float w = static_cast<float>(g->tex_width);
  const float h = static_cast<float>(g->tex_height);
  const double lo[3] = {x, y, 0}, hi[3] = {static_cast<double>(x) + w, static_cast<double>(y) + h, 0};
  if (!render_count_box(1, 4, RENDER_COUNT_TEXTURED_WEIGHT, lo, hi, RENDER_COUNT_MODELVIEW)) return;
  const float corners[4][2] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    texcoord_callbacks[i]();
    glVertex2f(corners[i][0], corners[i][1]);
  }
  glEnd();
}

void begin_glyph_state(int blend) {
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (!blend) glDisable(GL_BLEND);
}

void end_glyph_state(int blend) {
  if (!blend) glEnable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
}

// Walks an 8-bit text with colour and glyph codes: emit(code, width_char) draws
// glyph code at the pen and advances it by SDL_ttf's width of width_char.
template <class Emit>
void walk_text_8(const char *text, Emit &&emit) {
  if (!text) return;
  const auto *t = reinterpret_cast<const unsigned char *>(text);
  size_t i = 0;
  while (t[i]) {
    const int c = t[i];
    if (c < 32 || c >= 128) {
      i++;
    } else if (is_glyph_code(t + i)) {
      const int code = digits_value(t + i + 1, 3);
      emit(code, code % 256);
      i += 4;
    } else if (is_colour_code(t + i)) {
      set_markup_colour(digits_value(t + i + 1, 2));
      i += 3;
      const int next = t[i];
      if (!next) return;
      // Drawn whatever it is, except that a byte above 127 never picks a glyph by
      // its value: it is skipped as everywhere else.
      if (next < 128) emit(next, next);
      i++;
    } else {
      emit(c, c);
      i++;
    }
  }
}

// The same for 16-bit texts: emit(code) draws code at the pen and advances it by
// the glyph's width.
template <class Emit>
void walk_text_16(const uint16_t *text, Emit &&emit) {
  if (!text) return;
  size_t i = 0;
  while (text[i]) {
    const uint16_t c = text[i];
    if (c < 32 || c == kByteOrderMark || c == kSwappedByteOrderMark) {
      i++;
    } else if (is_glyph_code(text + i)) {
      emit(digits_value(text + i + 1, 3));
      i += 4;
    } else if (is_colour_code(text + i)) {
      set_markup_colour(digits_value(text + i + 1, 2));
      i += 3;
      if (!text[i]) return;
      emit(text[i]);
      i++;
    } else {
      emit(c);
      i++;
    }
  }
}

void draw_text_w(int slot, const uint16_t *text, int blend, float x, float y) {
  float pen = x;
  walk_text_16(text, [&](int code) {
    font_draw_glyph_blend(slot, code, blend, pen, y);
    pen += static_cast<float>(static_cast<int>(glyph_width(slot, code)));
  });
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Width of a marked-up text: colour and glyph codes (three units each) count nothing,
// a unit counts its glyph's width when `counts` takes it. One walk for the 8-bit and
// the 16-bit texts.
template <typename Unit, typename Counts>
float marked_up_width(int slot, const Unit *t, Counts counts) {
  float w = 0.0f;
  size_t i = 0;
  while (t[i]) {
    if (is_colour_code(t + i) || is_glyph_code(t + i)) {
      i += 3;
      continue;
    }
    if (counts(t[i])) w += glyph_width(slot, t[i]);
    i++;
  }
  return w;
}

// Width of units decoded from UTF-8 or given as 16-bit text, skipping units below 32.
float markup_width_16(int slot, const uint16_t *t) {
  return marked_up_width(slot, t, [](uint16_t u) { return u > 31; });
}

}  // namespace

void (*const texcoord_callbacks[4])() = {texcoord_top_left, texcoord_bottom_left,
                                         texcoord_bottom_right, texcoord_top_right};

// ---- glyph quads ----

void font_draw_glyph(int slot, int code, float x, float y) { font_draw_glyph_blend(slot, code, 1, x, y); }

void font_draw_glyph_blend(int slot, int code, int blend, float x, float y) {
  if (code == kNewline) return;
  observe(slot, code, x, y, 0.0f);
  const Glyph *g = get_glyph(slot, code);
  if (!g->texture) return;
  begin_glyph_state(blend);
  glBindTexture(GL_TEXTURE_2D, g->texture);
  quad_2d(g, x, y);
  end_glyph_state(blend);
}

const Glyph *font_draw_glyph_plain(int slot, int code, float x, float y) {
  const Glyph *g = get_glyph(slot, code);
  if (code == kNewline) return g;
  observe(slot, code, x, y, 0.0f);
  if (!g->texture) return g;
  glBindTexture(GL_TEXTURE_2D, g->texture);
  quad_2d(g, x, y);
  return g;
}

void font_draw_glyph_3d(int slot, int code, float x, float y, float z, float scale) {
  if (code == kNewline) return;
  observe(slot, code, x, y, z);
  const Glyph *g = get_glyph(slot, code);
  if (!g->texture) return;
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, kGlyphAlphaCutoff);
  // The view's rotation read as rows is its transpose: the quad turns to face the
  // camera wherever it stands.
  GLfloat view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  const float pos[3] = {x, y, z};
  const float rot[12] = {view[0], view[1], view[2],  0.0f, view[4], view[5],
                         view[6], 0.0f,    view[8], view[9], view[10], 0.0f};
  render_push_transform(pos, rot);
  const float w = static_cast<float>(g->tex_width) * scale;
  const float h = static_cast<float>(g->tex_height) * scale;
  // Counted with the matrix it is drawn with (turned to the camera, a negative
  // scale turning it back past the pen).
  const double lo[3] = {std::min(0.0f, w), std::min(0.0f, h), 0}, hi[3] = {std::max(0.0f, w), std::max(0.0f, h), 0};
  if (render_count_box(1, 4, RENDER_COUNT_TEXTURED_WEIGHT, lo, hi, RENDER_COUNT_MODELVIEW)) {
    glBindTexture(GL_TEXTURE_2D, g->texture);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(w, 0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(w, h, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(0.0f, h, 0.0f);
    glEnd();
  }
  glPopMatrix();
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_LIGHTING);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
}

// ---- texts ----

void font_draw_text(int slot, const char *text, float x, float y) {
  float pen = x;
  walk_text_8(text, [&](int code, int width_char) {
    font_draw_glyph(slot, code, pen, y);
    pen += static_cast<float>(char_width_8(slot, width_char));
  });
  glBindTexture(GL_TEXTURE_2D, 0);
}

void font_draw_text_w(int slot, const uint16_t *text, float x, float y) {
  draw_text_w(slot, text, 1, x, y);
}

void font_draw_text_w_blend(int slot, const uint16_t *text, int blend, float x, float y) {
  draw_text_w(slot, text, blend, x, y);
}

void font_draw_markup(int slot, const char *text, int allow_font, float x, float y) {
  if (!text) return;
  uint16_t units[TEXT16_WORK_UNITS];
  utf8_to_utf16(units, text, static_cast<int>(strnlen(text, TEXT16_MAX_UNITS * 4)));
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  int current = slot;
  float pen = x;
  size_t i = 0;
  while (units[i]) {
    if (units[i] <= 31) {
      i++;
      continue;
    }
    if (allow_font && units[i] == '~' && is_digit(units[i + 1])) {
      const int n = units[i + 1] - '0';
      if (n >= 1 && n <= 3) current = n;
      i += 2;
      if (!units[i]) break;
    }
    if (is_colour_code(units + i)) {
      set_markup_colour(digits_value(units + i + 1, 2));
      i += 3;
      if (!units[i]) break;
    }
    int code = units[i];
    if (is_glyph_code(units + i)) {
      code = digits_value(units + i + 1, 3);
      i += 4;
    } else {
      i++;
    }
    pen += static_cast<float>(font_draw_glyph_plain(current, code, pen, y)->width);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void font_draw_markup_right(int slot, const char *text, int allow_font, float margin, float y) {
  font_draw_markup(slot, text, allow_font, window_width() - margin - text_width(slot, text), y);
}

void font_draw_text_centered(int slot, const char *text, float y, float dx) {
  font_draw_text(slot, text, window_width() / 2.0f - text_width(slot, text) / 2.0f + dx, y);
}

void font_draw_text_right(int slot, const char *text, float margin, float y) {
  font_draw_text(slot, text, window_width() - margin - text_width(slot, text), y);
}

void font_draw_text_w_centered(int slot, const uint16_t *text, float y, float dx) {
  font_draw_text_w(slot, text, window_width() / 2.0f - text_width_w_font(slot, text) / 2.0f + dx,
                   y);
}

void font_draw_text_w_right(int slot, const uint16_t *text, float margin, float y) {
  font_draw_text_w(slot, text, window_width() - margin - text_width_w_font(slot, text), y);
}

void font_draw_fixed_centered(int slot, const char *text, float y) {
  if (!text || slot < 0 || slot >= FONT_SLOTS) return;
  const auto *t = reinterpret_cast<const unsigned char *>(text);
  const float step = static_cast<float>(font_slots[slot].max_width);
  const float length = static_cast<float>(strlen(text));
  const float x = window_width() / 2.0f - length * step / 2.0f;
  for (size_t i = 0; t[i]; i++) {
    font_draw_glyph(slot, t[i] >= 128 ? GLYPH_FALLBACK : t[i], x + static_cast<float>(i) * step, y);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void font_draw_text_3d(int slot, const char *text, float x, float y, float z, float ax, float ay,
                       float az, float size) {
  if (!text) return;
  if (text_draw_observer) text_draw_observer({'3', slot, text, nullptr, x, y, z, {ax, ay, az}, size});
  const float s = size / kTextSizeUnit;
  const float half = static_cast<float>(strlen(text)) / 2.0f;
  float pen[3] = {x - half * ax * s, y - half * ay * s, z - half * az * s};
  walk_text_8(text, [&](int code, int width_char) {
    font_draw_glyph_3d(slot, code, pen[0], pen[1], pen[2], s);
    const float w = static_cast<float>(char_width_8(slot, width_char));
    pen[0] += ax * s * w;
    pen[1] += ay * s * w;
    pen[2] += az * s * w;
  });
  glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- measuring ----

float text_width(int slot, const char *text) {
  if (!text) return 0.0f;
  return marked_up_width(slot, reinterpret_cast<const unsigned char *>(text),
                         [](unsigned char c) { return c >= 32 && c < 128; });
}

float text_width_w_font(int slot, const uint16_t *text) {
  if (!text) return 0.0f;
  float w = 0.0f;
  for (size_t i = 0; text[i]; i++) w += glyph_width(slot, text[i]);
  return w;
}

float text_width_markup(int slot, const char *text, int length) {
  if (!text || length < 1) return 0.0f;
  uint16_t units[TEXT16_WORK_UNITS];
  utf8_to_utf16(units, text, static_cast<int>(strnlen(text, static_cast<size_t>(length))));
  return markup_width_16(slot, units);
}

int text_fit_count(int slot, const char *text, float max_width) {
  if (!text) return 0;
  const auto *t = reinterpret_cast<const unsigned char *>(text);
  float sum = 0.0f;
  int n = 0;
  for (; t[n]; n++) {
    sum += glyph_width(slot, t[n] >= 128 ? GLYPH_FALLBACK : t[n]);
    if (sum > max_width) break;
  }
  return n;
}

float text_centre_x_font(int slot, const char *text) {
  return window_width() / 2.0f - text_width(slot, text) / 2.0f;
}


// ---- 2D projection ----

void push_ortho_2d() {
  if (ortho_2d_observer) ortho_2d_observer(1);
  // Points of the world are still projected through the scene's view.
  render_keep_scene_view();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, static_cast<double>(option_value(OPTION_WIDTH)),
          static_cast<double>(option_value(OPTION_HEIGHT)), 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
}

void pop_ortho_2d() {
  if (ortho_2d_observer) ortho_2d_observer(0);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  render_release_scene_view();
}

// ---- wrappers ----

int text_width_w(int slot, const uint16_t *text) {
  return static_cast<int>(text_width_w_font(slot, text));
}
int text_width_int(int slot, const char *text) { return static_cast<int>(text_width(slot, text)); }
void draw_string_w(int slot, const uint16_t *text, float x, float y) {
  observe_text('w', slot, nullptr, text, x, y);
  font_draw_text_w(slot, text, x, y);
}
void draw_string(int slot, const char *text, float x, float y) {
  observe_text('l', slot, text, nullptr, x, y);
  font_draw_text(slot, text, x, y);
}
void draw_string_right(int slot, const char *text, float margin, float y) {
  observe_text('r', slot, text, nullptr, margin, y);
  font_draw_text_right(slot, text, margin, y);
}
void draw_string_w_right(int slot, const uint16_t *text, float margin, float y) {
  observe_text('W', slot, nullptr, text, margin, y);
  font_draw_text_w_right(slot, text, margin, y);
}
void draw_string_aligned(int slot, int left, const char *text, float x, float y) {
  if (left) {
    draw_string(slot, text, x, y);
  } else {
    draw_string_right(slot, text, x, y);
  }
}
void draw_string_fixed_centered(int slot, const char *text, float y) {
  font_draw_fixed_centered(slot, text, y);
}
void draw_string_centered_at(const char *text, int y, int slot, int dx) {
  observe_text('a', slot, text, nullptr, static_cast<float>(dx), static_cast<float>(y));
  font_draw_text_centered(slot, text, static_cast<float>(y), static_cast<float>(dx));
}
void draw_string_w_centered(const uint16_t *text, int slot, float y) {
  observe_text('C', slot, nullptr, text, 0.0f, y);
  font_draw_text_w_centered(slot, text, y, 0.0f);
}
void draw_string_centered(const char *text, int slot, float y) {
  observe_text('c', slot, text, nullptr, 0.0f, y);
  font_draw_text_centered(slot, text, y, 0.0f);
}
void draw_chat_string(const uint16_t *line, int blend, float x, float y) {
  observe_text('b', FONT_SMALL, nullptr, line, x, y, static_cast<float>(blend));
  font_draw_text_w_blend(FONT_SMALL, line, blend, x, y);
}
void draw_small_string(const char *text, int bold, float x, float y) {
  observe_text('s', FONT_SMALL, text, nullptr, x, y, static_cast<float>(bold));
  font_draw_text(FONT_SMALL, text, x, y);
  if (bold) font_draw_text(FONT_SMALL, text, x + 1.0f, y);
}
float text_centre_x_w(int slot, const uint16_t *text) {
  return window_width() / 2.0f - text_width_w_font(slot, text) / 2.0f;
}
float text_centre_x(int slot, const char *text) { return text_centre_x_font(slot, text); }
