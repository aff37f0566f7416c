// Setting the renderer's current colour from colour_table rows and colour arrays.
// They go through the facade, so a renderer must be active. A row outside 0..129
// reads as row 0, as every reader of the table does.
#pragma once

// render_set_color with row n's red, green, blue and alpha 1.
void set_draw_colour(int n);
// render_set_color with row n's red, green, blue and the given alpha.
void set_draw_colour_alpha(int n, float alpha);
// render_set_color_keep_alpha with row n's red, green and blue.
void set_draw_colour_rgb(int n);
// set_draw_colour of n, or of fallback when n is 0.
void set_draw_colour_or(int n, int fallback);
// set_draw_colour_alpha of n, or of fallback when n is 0.
void set_draw_colour_or_alpha(int n, int fallback, float alpha);
// render_set_color with the triple and alpha 1; nothing for a null pointer.
void apply_rgb_colour(const float rgb[3]);
// render_set_color with the four floats; nothing for a null pointer.
void set_draw_rgba(const float rgba[4]);
