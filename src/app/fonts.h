// The four TrueType font slots that all HUD, chat and GUI text is drawn with. For
// now only their opening and closing: the glyph cache, the text drawers and the
// measurers come with the text drawing itself.
#pragma once

struct _TTF_Font;

constexpr int FONT_SLOTS = 4;
constexpr int FONT_BIG = 0;     // "data/fonts/kelmorad.ttf", 58 points
constexpr int FONT_SMALL = 1;   // "data/fonts/ascii.ttf", 15 points: the chat font
constexpr int FONT_MEDIUM = 2;  // "data/fonts/kelmorad.ttf", 24 points
constexpr int FONT_MISC = 3;    // "data/fonts/misc.ttf", 36 points

// One font slot. The index is also the scripts' font number.
struct GlyphCache {
  int index;
  const char *path;
  int point_size;
  float scale;     // 1 in every slot
  int max_width;   // widest glyph rendered so far; 0 after closing
  int height;      // the font's height as SDL_ttf reports it
  int fade;        // 1: glyphs fade to half opacity toward their bottom row
  _TTF_Font *font;  // null while closed
};

extern GlyphCache font_slots[FONT_SLOTS];

// Opens slots 0..3 in order at their paths and sizes, with normal style and light
// hinting. Returns 0, or 1 at the first font that does not open ("init_font_ttf:
// Error with loading font N" on stderr; the later slots stay closed). Needs SDL_ttf
// started (create_window does that).
int init_font_ttf();
int init_fonts();
// Closes every open slot; safe to call twice.
void free_fonts();
