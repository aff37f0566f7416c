#include "gui/truetypefont.h"

#include <GL/gl.h>
#include <guichan/cliprectangle.hpp>
#include <guichan/exception.hpp>
#include <guichan/graphics.hpp>
#include <guichan/opengl/openglgraphics.hpp>

#include <algorithm>
#include <cstdio>

#include "render/facade.h"
#include "render/fonts.h"
#include "render/text.h"
#include "sim/colour.h"
#include "sim/util.h"

namespace {

// A password measures as at most this many stars; mask_text draws up to 127.
constexpr size_t kPasswordMeasureStars = 20;
constexpr char kPasswordStar = '*';
constexpr int kAlignRight = 2;

const char *const kNotOpenGL =
    "TrueTypeFont::drawString. Graphics object not an OpenGL graphics object!";

// Our fonts draw only through the library's OpenGL back end; anything else is a
// programming error, reported before the throw as every throw of ours is.
void require_opengl(gcn::Graphics *graphics, const char *function) {
  if (dynamic_cast<gcn::OpenGLGraphics *>(graphics)) return;
  fprintf(stderr, "%s\n", kNotOpenGL);
  throw gcn::Exception(kNotOpenGL, function, __FILE__, __LINE__);
}

// The game's text drawers leave texturing and blending switched on for the HUD that
// follows them; the library's own drawing after a caption expects its state back.
class KeepGlEnables {
 public:
  KeepGlEnables() { glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT); }
  ~KeepGlEnables() { glPopAttrib(); }
  KeepGlEnables(const KeepGlEnables &) = delete;
  KeepGlEnables &operator=(const KeepGlEnables &) = delete;
};

// Left-aligned at window pixels (x, y), or with right set ending x pixels before the
// window's right edge.
void draw_text(int slot, const char *text, bool markup_fonts, bool right, float x, float y) {
  KeepGlEnables keep;
  if (right) {
    font_draw_markup_right(slot, text, markup_fonts ? 1 : 0, x, y);
  } else {
    font_draw_markup(slot, text, markup_fonts ? 1 : 0, x, y);
  }
}

}  // namespace

TrueTypeFont::TrueTypeFont(int slot) : slot_(slot), colour_(0, 0, 0, 255) {}

int TrueTypeFont::getHeight() const {
  return font_char_size(slot_);
}

int TrueTypeFont::getWidth(const std::string &text) const {
  if (password_) {
    const std::string stars(std::min(text.size(), kPasswordMeasureStars), kPasswordStar);
    return static_cast<int>(text_width(slot_, stars.c_str()));
  }
  return static_cast<int>(text_width_markup(slot_, text.c_str(), static_cast<int>(text.size())));
}

void TrueTypeFont::drawString(gcn::Graphics *graphics, const std::string &text, int x, int y) {
  drawString(graphics, text, x, y, 0);
}

void TrueTypeFont::drawString(gcn::Graphics *graphics, const std::string &text, int x, int y,
                              int alignment) {
  if (text.empty()) return;
  render_set_color(static_cast<float>(colour_.r) / 255.0f, static_cast<float>(colour_.g) / 255.0f,
                   static_cast<float>(colour_.b) / 255.0f, static_cast<float>(colour_.a) / 255.0f);
  require_opengl(graphics, "drawString");
  // The clip area's offsets turn the widget's coordinates into the window's.
  const gcn::ClipRectangle &clip = graphics->getCurrentClipArea();
  const float left = static_cast<float>(x + clip.xOffset);
  const float top = static_cast<float>(y + clip.yOffset);
  if (password_) {
    draw_text(slot_, mask_text(text.c_str(), kPasswordStar), markup_fonts_, false, left, top);
  } else if (alignment == kAlignRight) {
    draw_text(slot_, text.c_str(), markup_fonts_, true, static_cast<float>(x), top);
  } else {
    draw_text(slot_, text.c_str(), markup_fonts_, false, left, top);
  }
}

void TrueTypeFont::drawStringf(gcn::Graphics *graphics, const std::string &text, float x,
                               float y) {
  if (text.empty()) return;
  render_set_color(static_cast<float>(colour_.r) / 255.0f, static_cast<float>(colour_.g) / 255.0f,
                   static_cast<float>(colour_.b) / 255.0f, 1.0f);
  require_opengl(graphics, "drawStringf");
  const gcn::ClipRectangle &clip = graphics->getCurrentClipArea();
  draw_text(slot_, text.c_str(), markup_fonts_, false, static_cast<float>(clip.xOffset) + x,
            static_cast<float>(clip.yOffset) + y);
}

gcn::Color TrueTypeFont::colour_from_table(int row, float alpha) {
  const float *rgb = get_colour(row);
  return gcn::Color(static_cast<int>(rgb[0] * 255.0f), static_cast<int>(rgb[1] * 255.0f),
                    static_cast<int>(rgb[2] * 255.0f), static_cast<int>(alpha * 255.0f));
}
