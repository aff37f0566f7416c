// The table of 130 named colours that customisations, chat types, the HUD and the
// renderers refer to by row number.
#pragma once

#include <cstdint>

constexpr int COLOUR_TABLE_ROWS = 130;

// The rows the code names, by their row name.
enum ColourRowId : int {
  COLOUR_NONE = 0,
  COLOUR_WHITE = 1,
  COLOUR_RED = 2,
  COLOUR_DARK_RED = 3,
  COLOUR_BLUE = 4,
  COLOUR_DARK_BLUE = 5,
  COLOUR_BLACK = 7,
  COLOUR_GREY = 8,
  COLOUR_GREEN = 10,
  COLOUR_BLOOD = 20,
  COLOUR_RELAX = 21,
  COLOUR_HOLD = 23,
  COLOUR_FRACTURE = 25,
};
// Room for the longest row name and its terminator.
constexpr int COLOUR_NAME_SIZE = 32;

struct ColourRow {
  const char *name;
  float rgba[4];  // a dozen rows go above 1 in some channel; the fourth value is 0
};

// Every reader sees the table through this read-only view; rows 77..94, the text and
// chat colours ("text" to "msg_urlsel"), change their red, green and blue at run
// time through set_gui_colour_rgb (the world-shader settings and their presets).
extern const ColourRow (&colour_table)[COLOUR_TABLE_ROWS];

// The writable text and chat colour rows.
constexpr int COLOUR_GUI_FIRST = 77;
constexpr int COLOUR_GUI_LAST = 94;
// Sets red, green and blue of row n, leaving its fourth value; false (nothing
// changed) for a row outside COLOUR_GUI_FIRST..COLOUR_GUI_LAST.
bool set_gui_colour_rgb(int n, float r, float g, float b);
// Puts rows COLOUR_GUI_FIRST..COLOUR_GUI_LAST back to their built-in values.
void reset_gui_colours();

// Row numbers come from customisation files, scripts and peers, so a row outside
// 0..129 reads as row 0 rather than past the table.
int colour_row_or_zero(int n);
// The red, green, blue (and fourth) floats of row n.
const float *get_colour(int n);
// Copies red, green and blue of row n.
void get_colour_rgb(int n, float out[3]);
// As get_colour_rgb, each component above 1 cut to 1.
void get_colour_rgb_clamped(int n, float out[3]);
// get_colour_rgb of n, or of fallback when n is 0 (or outside the table).
void get_colour_rgb_or(int n, int fallback, float out[3]);
// Copies the row's name.
void get_colour_name(int n, char out[COLOUR_NAME_SIZE]);
// n, or fallback when n is 0; a row outside the table counts as 0, so the result is
// always a row of the table.
int colour_or(int n, int fallback);

// rgb = colour * t + rgb * (1 - t), with row 0 blending as red (1, 0, 0).
void blend_colour_into(int n, float rgb[3], float t);
// out = a * t + b * (1 - t); a copy of a when t is above 1.
void rgb_blend(const float a[3], const float b[3], float out[3], float t);
// Each component times 255.99, truncated, its low 8 bits stored: red, green, blue, alpha.
void rgba_to_bytes(const float rgba[4], unsigned char out[4]);
// red + green * 256 + blue * 65536 of components times 255, truncated; a component
// above 1 gives 255, one below 0 gives 0.
int pack_rgb_clamped(float r, float g, float b);
// As pack_rgb_clamped without clamping (components overflow into their neighbours).
int pack_rgb(const float rgb[3]);
// pack_rgb plus alpha * 16777216: red in the lowest byte.
int pack_rgba(const float rgba[4]);
// Red from bits 24..31, green 16..23, blue 8..15, alpha 0..7, each divided by 255.
// Not the inverse of pack_rgba: the two layouts put red at opposite ends.
void unpack_rgba(uint32_t value, float out[4]);
