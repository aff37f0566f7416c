// The four TrueType font slots that all HUD, chat and GUI text is drawn with, and
// their glyph caches: each slot renders a character once into an OpenGL texture and
// keeps it until the fonts are closed. The renderer opens the fonts when it is built
// and closes them when it is released, so glyph textures live exactly as long as a
// GL context. Main thread only.
#pragma once

#include "render/glyph.h"

struct _TTF_Font;
struct SDL_Surface;

// The slot numbers FONT_BIG .. FONT_MISC and the Glyph record: render/glyph.h.

// Character codes with a cache entry; every code from here on uses the question mark.
constexpr int GLYPH_CODES = 1200;
constexpr int GLYPH_FALLBACK = 63;  // '?'
// Glyph images reach at most this alpha, so that text never fully hides what is behind.
constexpr int GLYPH_ALPHA_MOD = 230;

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
  Glyph glyphs[GLYPH_CODES];
};

extern GlyphCache font_slots[FONT_SLOTS];

// Opens slots 0..3 in order at their paths and sizes, with normal style and light
// hinting. Returns 0, or 1 at the first font that does not open ("init_font_ttf:
// Error with loading font N" on stderr; the later slots stay closed). Needs SDL_ttf
// started (create_window does that).
int init_font_ttf();
int init_fonts();
// Closes every open slot and frees its glyphs (surfaces and textures, so a GL context
// must be current when any glyph was rendered); every code renders again after the
// next opening. Safe to call twice.
void free_fonts();
// Style normal and light hinting again; nothing for a closed or unknown slot.
void font_reset_style(int slot);

// The glyph of code in slot (codes outside 0..1199 use '?'), rendered first when
// needed. A closed or unknown slot gives an empty glyph that measures 0 and draws
// nothing, and caches nothing: text measured before the fonts open must not stay
// empty once they are.
const Glyph *get_glyph(int slot, int code);
// Renders code (0..1199) into its entry of an open slot. A glyph SDL_ttf cannot
// render keeps its code with no texture and zero size ("%s\n" of SDL's error on
// stderr), so it is not tried again every frame.
void font_render_glyph(int slot, int code);

// The slot's scale (1 in every slot; 1 for an unknown slot).
float font_scale(int slot);
// The height SDL_ttf reports for the text "A", which is the font's height it
// reports for any one line (kept at opening); 0 for a closed or unknown slot.
int font_char_size(int slot);
// The width SDL_ttf reports for the 8-bit text, no markup handling; 0 for a null
// text or a closed or unknown slot.
int font_text_width(int slot, const char *text);
