// The font slots and their glyph caches.
#include "render/fonts.h"

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>

#include "render/surfaces.h"
#include "sim/number_lists.h"

// The sizes fit the windows' fixed layouts to the fonts the game ships
// (cmake/game_fonts.cmake): a text field of the small slot (its line and 4) stands
// in a row of 20 pixels, and a menu item, as high as the small slot's line and 8,
// holds its label in the medium slot and its marker in the fourth.
// clang-format off
GlyphCache font_slots[FONT_SLOTS] = {
  {0, "data/fonts/kelmorad.ttf", 58, 1.0f, 0, 0, 1, nullptr, {}},
  {1, "data/fonts/ascii.ttf",    15, 1.0f, 0, 0, 0, nullptr, {}},
  {2, "data/fonts/kelmorad.ttf", 20, 1.0f, 0, 0, 0, nullptr, {}},
  {3, "data/fonts/misc.ttf",     19, 1.0f, 0, 0, 1, nullptr, {}},
};
// clang-format on

namespace {

// What a closed or unknown slot hands out: measures 0, draws nothing.
const Glyph kEmptyGlyph = {};

// Bottom-row opacity of the fading slots, relative to the top row.
constexpr float kFadeDepth = 0.5f;

GlyphCache *open_slot(int slot) {
  if (slot < 0 || slot >= FONT_SLOTS || !font_slots[slot].font) return nullptr;
  return &font_slots[slot];
}

void free_glyphs(GlyphCache &cache) {
  for (Glyph &g : cache.glyphs) {
    if (g.surface) SDL_FreeSurface(g.surface);
    if (g.texture) {
      GLuint name = g.texture;
      glDeleteTextures(1, &name);
    }
  }
  memset(cache.glyphs, 0, sizeof cache.glyphs);
}

void close_slot(GlyphCache &cache) {
  if (!cache.font) return;
  TTF_CloseFont(cache.font);
  cache.font = nullptr;
  cache.max_width = 0;
  free_glyphs(cache);
}

// The glyph image padded to its texture size, RGBA in bytes 0..3 as GL reads it;
// null when SDL cannot make or fill it.
SDL_Surface *pad_glyph(SDL_Surface *image, int tex_width, int tex_height) {
  SDL_Surface *padded =
      SDL_CreateRGBSurfaceWithFormat(0, tex_width, tex_height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!padded) return nullptr;
  // A plain copy with the alpha scaled down, not a blend over the empty padding.
  SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
  SDL_SetSurfaceAlphaMod(image, GLYPH_ALPHA_MOD);
  SDL_Rect at = {0, 0, image->w, image->h};
  if (SDL_BlitSurface(image, nullptr, padded, &at) != 0) {
    SDL_FreeSurface(padded);
    return nullptr;
  }
  return padded;
}

unsigned upload_glyph(const SDL_Surface *padded) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, padded->w, padded->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               padded->pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

}  // namespace

int init_font_ttf() {
  for (GlyphCache &slot : font_slots) {
    if (!slot.path) continue;
    // A renderer built while another's fonts are still open must not leak them.
    close_slot(slot);
    slot.font = TTF_OpenFont(slot.path, slot.point_size);
    if (!slot.font) {
      fprintf(stderr, "init_font_ttf: Error with loading font %i\n", slot.index);
      return 1;
    }
    TTF_SetFontStyle(slot.font, TTF_STYLE_NORMAL);
    TTF_SetFontHinting(slot.font, TTF_HINTING_LIGHT);
    slot.height = TTF_FontHeight(slot.font);
  }
  return 0;
}

int init_fonts() { return init_font_ttf(); }

void free_fonts() {
  for (GlyphCache &slot : font_slots) close_slot(slot);
}

void font_reset_style(int slot) {
  GlyphCache *cache = open_slot(slot);
  if (!cache) return;
  TTF_SetFontStyle(cache->font, TTF_STYLE_NORMAL);
  TTF_SetFontHinting(cache->font, TTF_HINTING_LIGHT);
}

void font_render_glyph(int slot, int code) {
  GlyphCache *cache = open_slot(slot);
  if (!cache || code < 0 || code >= GLYPH_CODES) return;
  Glyph &g = cache->glyphs[code];
  if (g.surface) SDL_FreeSurface(g.surface);
  if (g.texture) {
    GLuint name = g.texture;
    glDeleteTextures(1, &name);
  }
  g = Glyph{};
  g.code = code;

  const Uint16 text[2] = {static_cast<Uint16>(code), 0};
  SDL_Surface *image = TTF_RenderUNICODE_Blended(cache->font, text, SDL_Color{255, 255, 255, 255});
  if (!image) {
    fprintf(stderr, "%s\n", SDL_GetError());
    return;
  }
  g.surface = image;
  g.width = image->w;
  g.height = image->h;
  g.tex_width = next_power_of_two(image->w);
  g.tex_height = next_power_of_two(image->h);
  if (g.width > cache->max_width) cache->max_width = g.width;

  // The fade runs over the glyph's own rows (not the padded texture's), so that
  // the glyph's bottom row keeps half of its opacity whatever the padding.
  if (cache->fade) surface_fade_alpha(image, kFadeDepth);
  // A glyph whose texture cannot be made keeps its size, so that text around it is
  // laid out as usual; it draws nothing. The font stays open for every other glyph.
  SDL_Surface *padded = pad_glyph(image, g.tex_width, g.tex_height);
  if (!padded) {
    fprintf(stderr, "%s\n", SDL_GetError());
    return;
  }
  g.texture = upload_glyph(padded);
  SDL_FreeSurface(padded);
}

const Glyph *get_glyph(int slot, int code) {
  GlyphCache *cache = open_slot(slot);
  if (!cache) return &kEmptyGlyph;
  if (code < 0 || code >= GLYPH_CODES) code = GLYPH_FALLBACK;
  Glyph &g = cache->glyphs[code];
  // Entry 0 reads as rendered while the cache is zeroed; code 0 is never drawn and
  // measures 0 like the empty glyph.
  if (g.code != code) font_render_glyph(slot, code);
  return &g;
}

float font_scale(int slot) {
  if (slot < 0 || slot >= FONT_SLOTS) return 1.0f;
  return font_slots[slot].scale;
}

int font_char_size(int slot) {
  // SDL_ttf measures a line of text as high as the font: the height kept at opening,
  // so that the widgets that ask on every frame allocate nothing.
  const GlyphCache *cache = open_slot(slot);
  return cache ? cache->height : 0;
}

int font_text_width(int slot, const char *text) {
  GlyphCache *cache = open_slot(slot);
  int w = 0;
  int h = 0;
  if (!cache || !text || TTF_SizeText(cache->font, text, &w, &h) != 0) return 0;
  return w;
}
