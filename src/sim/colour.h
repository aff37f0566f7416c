// The table of 130 named colours that customisations, chat types, the HUD and the
// renderers refer to by row number.
#pragma once

constexpr int COLOUR_TABLE_ROWS = 130;
constexpr int COLOUR_BLOOD = 20;

struct ColourRow {
  const char *name;
  float rgba[4];  // a dozen rows go above 1 in some channel; the fourth value is 0
};

extern const ColourRow colour_table[COLOUR_TABLE_ROWS];

// Row numbers come from customisation files, scripts and peers, so a row outside
// 0..129 reads as row 0 rather than past the table.
int colour_row_or_zero(int n);
// The red, green, blue (and fourth) floats of row n.
const float *get_colour(int n);
// Copies red, green and blue of row n.
void get_colour_rgb(int n, float out[3]);
// As get_colour_rgb, each component above 1 cut to 1.
void get_colour_rgb_clamped(int n, float out[3]);
