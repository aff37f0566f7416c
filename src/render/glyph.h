// The font slots every text is drawn with, as the renderer knows them: the slot
// numbers and the record of one cached character. The slots themselves (opening
// the fonts, rendering and caching glyphs) are render/fonts.h.
#pragma once

struct SDL_Surface;

constexpr int FONT_SLOTS = 4;
constexpr int FONT_BIG = 0;     // "data/fonts/kelmorad.ttf", 58 points
constexpr int FONT_SMALL = 1;   // "data/fonts/ascii.ttf", 15 points: the chat font
constexpr int FONT_MEDIUM = 2;  // "data/fonts/kelmorad.ttf", 20 points
constexpr int FONT_MISC = 3;    // "data/fonts/misc.ttf", 19 points

// One cached character. An entry whose code differs from its index is not rendered yet.
struct Glyph {
  int code;
  SDL_Surface *surface;  // the rendered image, kept while cached
  unsigned texture;      // GL texture name; 0 when the glyph has none
  int tex_width;         // the image size rounded up to powers of two
  int tex_height;
  int width;   // the rendered size in pixels; width is the advance in every measurement
  int height;
};
