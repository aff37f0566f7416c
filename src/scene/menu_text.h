// Small 2D text services of the menu screens and the scripts: titles, footers,
// menu line lists, the word-wrapping text box, the dispatch of a screen's overlay
// drawing and the choice of the mouse cursor. Window pixels of push_ortho_2d
// (origin top left, y down); fonts 0 large, 1 small, 2 medium. Texts are drawn and
// measured by render/text. Main thread only, with an active renderer.
#pragma once

#include <cstdint>

// The text colour set: colour_table rows of the background, selected and
// disabled texts beside the text colour itself (text_colour_row, scene/scene.h).
// Game rows 78, 79, 80; the menu colour switch sets 82, 83, 84.
extern int text_bg_colour;
extern int text_sel_colour;
extern int text_disabled_colour;

// Capacity of the text box's copy of its text, in 16-bit units.
constexpr int TEXT_BOX_CHARS = 255;
// A word is cut inside only more than this many characters into it.
constexpr int TEXT_BOX_WORD_CUT = 20;

// A centred title in the large font with a shadow in text_sel_colour (alpha 0.6)
// two pixels right and down: shadow at y 32, text at y 30.
void draw_title(const char *text);
void draw_title_w(const uint16_t *text);
// As draw_title in the medium font: shadow at y 3, text at y 1.
void draw_small_title(const char *text);
// A centred line in the medium font 30 pixels above the window's bottom edge.
void draw_footer_text(const char *text);
void draw_footer_text_w(const uint16_t *text);
// Lines ended by a null entry, centred in the medium font: all of them in
// text_bg_colour at 152 + 40 i, then in the text colour at 150 + 40 i. A null
// list draws nothing.
void draw_menu_lines(const char *const *lines);
// The text word-wrapped into the box at (x, y), box_width wide and box_height
// high, one line every line_height pixels; only its first 255 characters are
// used. Draws nothing for a null or empty text or a box lower than one line;
// never draws a line below the box, and always ends.
void draw_text_in_box(const uint16_t *text, int font, int x, int y, int box_width, int box_height,
                      int line_height);
// The current screen's overlay drawing in the 2D projection, then the cursor;
// nothing for a screen without one.
void draw_screen_overlay();
// Pointer cursor over a joint or hand the player may change now, or over a chat
// link (which also closes the chat input screen); else the normal cursor.
void update_mouse_cursor();
