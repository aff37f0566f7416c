// Text drawing and measuring over the font slots' glyph caches, for 8-bit texts
// (ASCII, or UTF-8 where said) and 16-bit texts (UCS-2), with the in-line markup
// every HUD and GUI text obeys:
//   "^NN"  sets the drawing colour to colour_table row NN (it outlasts the text);
//   "!NNN" draws glyph NNN;
//   "~N"   switches to font slot N (1..3) where the caller allows it.
// Positions are window pixels, (x, y) the top-left of the first glyph; the drawers
// need a current GL context and an active renderer (colours go through the facade)
// and leave the texture binding cleared. Main thread only.
#pragma once

#include <cstdint>

struct Glyph;

// ---- glyph quads (codes 1200 and above draw '?'; code 10 draws nothing) ----

// A 2D quad of the glyph's texture size at (x, y): texturing on, depth test and
// lighting off, alpha blending; afterwards lighting and depth test on, texturing off.
void font_draw_glyph(int slot, int code, float x, float y);
// As font_draw_glyph, with blending off for the quad when blend is 0.
void font_draw_glyph_blend(int slot, int code, int blend, float x, float y);
// Only binds the glyph's texture and draws the quad (the caller sets the state);
// returns the glyph (its width is the advance).
const Glyph *font_draw_glyph_plain(int slot, int code, float x, float y);
// A camera-facing quad at (x, y, z) in the scene, scale world units per pixel.
void font_draw_glyph_3d(int slot, int code, float x, float y, float z, float scale);

// ---- texts ----
// Colour and glyph codes. Characters below 32 are skipped (and the byte-order marks
// in 16-bit texts, and bytes 128..255 in 8-bit texts). After "^NN" the next character
// is drawn plainly whatever it is; a text ending right after the code stops there.
// The 8-bit drawers advance by SDL_ttf's width of each character ("!NNN" by that of
// character NNN mod 256); the 16-bit ones by the glyph's width.

void font_draw_text(int slot, const char *text, float x, float y);
void font_draw_text_w(int slot, const uint16_t *text, float x, float y);
// As font_draw_text_w with each quad drawn by font_draw_glyph_blend (chat lines).
void font_draw_text_w_blend(int slot, const uint16_t *text, int blend, float x, float y);
// The 8-bit text decoded as UTF-8, with font codes when allow_font is non-zero ("~"
// and a digit: 1..3 switch the slot, other digits are consumed and change nothing),
// then colour and glyph codes. Advances by glyph widths.
void font_draw_markup(int slot, const char *text, int allow_font, float x, float y);
// font_draw_markup at x = window width - margin - text_width.
void font_draw_markup_right(int slot, const char *text, int allow_font, float margin, float y);
// font_draw_text at x = window width / 2 - text_width / 2 + dx.
void font_draw_text_centered(int slot, const char *text, float y, float dx);
// font_draw_text at x = window width - margin - text_width.
void font_draw_text_right(int slot, const char *text, float margin, float y);
void font_draw_text_w_centered(int slot, const uint16_t *text, float y, float dx);
void font_draw_text_w_right(int slot, const uint16_t *text, float margin, float y);
// Every byte one max_width apart (bytes 128..255 draw '?'), no markup, the row
// centred on the window.
void font_draw_fixed_centered(int slot, const char *text, float y);
// In the scene: centred on (x, y, z), running along (ax, ay, az), size / 128 world
// units per pixel; same markup as font_draw_text.
void font_draw_text_3d(int slot, const char *text, float x, float y, float z, float ax, float ay,
                       float az, float size);

// ---- measuring (pixels; a null text, a closed or an unknown slot measure 0) ----

// Glyph widths of the bytes 32..127; "^NN" counts nothing, "!NNN" counts as its last
// digit (the drawers and the GUI's widths agree on this).
float text_width(int slot, const char *text);
// Glyph widths of every unit, no markup.
float text_width_w_font(int slot, const uint16_t *text);
// The first length bytes (at most up to the terminator) decoded as UTF-8: glyph
// widths of the units above 31, with colour and glyph codes as in text_width.
float text_width_markup(int slot, const char *text, int length);
// The number of leading bytes whose glyph widths add up to at most max_width (bytes
// 128..255 measure as '?').
int text_fit_count(int slot, const char *text, float max_width);
// window width / 2 - width / 2.
float text_centre_x_font(int slot, const char *text);

// ---- 2D projection ----

// Saves both matrices and loads the window in pixels, origin top left, identity
// model-view; turns lighting and blending on.
void push_ortho_2d();
// Restores both matrices.
void pop_ortho_2d();

// ---- thin wrappers of the HUD and the scripts ----

int text_width_w(int slot, const uint16_t *text);
int text_width_int(int slot, const char *text);
void draw_string_w(int slot, const uint16_t *text, float x, float y);
void draw_string(int slot, const char *text, float x, float y);
void draw_string_right(int slot, const char *text, float margin, float y);
void draw_string_w_right(int slot, const uint16_t *text, float margin, float y);
// font_draw_text when left is non-zero, else font_draw_text_right with x as the margin.
void draw_string_aligned(int slot, int left, const char *text, float x, float y);
void draw_string_fixed_centered(int slot, const char *text, float y);
void draw_string_centered_at(const char *text, int y, int slot, int dx);
void draw_string_w_centered(const uint16_t *text, int slot, float y);
void draw_string_centered(const char *text, int slot, float y);
// A chat line's text in the chat font.
void draw_chat_string(const uint16_t *line, int blend, float x, float y);
// The chat font; when bold, drawn a second time one pixel to the right.
void draw_small_string(const char *text, int bold, float x, float y);
// window width / 2 - the 16-bit text's width / 2.
float text_centre_x_w(int slot, const uint16_t *text);
float text_centre_x(int slot, const char *text);

// Each issues one texture coordinate, in the corner order of the glyph quads:
// (0,0), (0,1), (1,1), (1,0).
extern void (*const texcoord_callbacks[4])();

// ---- seams for tests ----

// The colour_table row the last colour code selected; -1 until one does.
extern int markup_colour_row;
// Called for every glyph quad requested (code already mapped to its cache entry; z 0
// for 2D quads), with markup_colour_row; null in the game.
extern void (*glyph_draw_observer)(int slot, int code, float x, float y, float z, int colour_row);

// What a caller asked of the thin wrappers above and of font_draw_text_3d, before
// it is drawn: the kind of call ('l' at x, 'r' right-aligned with x the margin,
// 'c' centred, 'a' centred shifted by x, 's' small (bold in z), 'b' a chat line
// (16-bit, the blend flag in z), 'w' 16-bit at x,
// 'W' 16-bit right-aligned, 'C' 16-bit centred, '3' in the scene at (x, y, z)
// along `along`, `size`), the slot and the text (8-bit or 16-bit, the other null).
struct TextDrawCall {
  char kind;
  int slot;
  const char *text;
  const uint16_t *text_w;
  float x, y, z;
  float along[3];
  float size;
};
// Called with each such request; null in the game, filled by tests that check what
// a caller drew with the real fonts.
extern void (*text_draw_observer)(const TextDrawCall &call);
// Called by push_ortho_2d (1) and pop_ortho_2d (0); null in the game.
extern void (*ortho_2d_observer)(int push);
