/*
 * Fetches a table row as three floats and passes them to the facade. Row setters that fix the
 * alpha all end in set_draw_colour_alpha; the array setters bypass the table.
 */
#include "render/draw_colour.h"

#include "render/facade.h"
#include "sim/colour.h"

void set_draw_colour(int n) { set_draw_colour_alpha(n, 1.0f); }

void set_draw_colour_alpha(int n, float alpha) {
  float rgb[3];
  get_colour_rgb(n, rgb);
  render_set_color(rgb[0], rgb[1], rgb[2], alpha);
}

// The alpha set earlier stays in force, so call order matters here.
void set_draw_colour_rgb(int n) {
  float rgb[3];
  get_colour_rgb(n, rgb);
  render_set_color_keep_alpha(rgb[0], rgb[1], rgb[2]);
}

void set_draw_colour_or(int n, int fallback) { set_draw_colour(colour_or(n, fallback)); }

void set_draw_colour_or_alpha(int n, int fallback, float alpha) {
  set_draw_colour_alpha(colour_or(n, fallback), alpha);
}

void apply_rgb_colour(const float rgb[3]) {
  if (rgb) render_set_color(rgb[0], rgb[1], rgb[2], 1.0f);
}

void set_draw_rgba(const float rgba[4]) {
  if (rgba) render_set_color(rgba[0], rgba[1], rgba[2], rgba[3]);
}
