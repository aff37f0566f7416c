// What a script's drawing function asks of the GL driver, counted before it draws
// (lua_budget_draw holds the frame's drawing to its LUA_FRAME_DRAW_* figures): the
// draw calls (one a batch the driver begins and ends: a shape, a glyph, a ring of a
// disc), the vertices sent, and the window pixels the drawing can cover, weighted by
// what one costs to fill. The pixels come from the shape's box in the space its
// vertices are given in, as the current projection and viewport show it: every
// figure is an upper bound, never a guess below what the driver does. A box that
// reaches behind the eye counts as far as it shows in front (to the window's edge),
// and one with a coordinate past the float range counts as the whole window.
// Main thread, with the renderer's GL context current (the caller draws next).
#pragma once

#include <cstdint>

struct lua_State;

// What one filled pixel costs, in the units of LUA_FRAME_DRAW_PIXELS: a flat blended
// fill is 1. A 3D shape is drawn in eight passes of the shader renderer (the mirror
// image, two shadow volumes and their two mirror images, sunlight and its mirror
// image, the lit pass), each within the hull render_shape_cover gives; a textured
// quad or a glyph samples a texture for each pixel.
constexpr int LUA_DRAW_SHAPE_WEIGHT = 8;
constexpr int LUA_DRAW_TEXTURED_WEIGHT = 2;
// The vertices of one 3D shape as a renderer draws it in all: the fixed-function
// renderer's textured sphere of some 1200 corners, or the shader renderer's welded
// sphere of some 300 vertices in its lit pass and its coarser ones in the mirror
// and shadow passes.
constexpr int LUA_DRAW_SHAPE_VERTICES = 1024;

// Where a drawing function's vertices go: straight into the projection (the 2D
// shapes load the identity first), or through the current modelview (the texts,
// the 3D shapes).
enum LuaDrawSpace { LUA_DRAW_WINDOW, LUA_DRAW_MODELVIEW };

// The window pixels the box lo..hi covers, at most the viewport's (0 when all of it
// lies behind the eye or off the window).
long long lua_draw_box_pixels(const double lo[3], const double hi[3], LuaDrawSpace space);
// The weighted pixels of a 3D shape whose every point lies in the box lo..hi (in
// the modelview's space), in every pass the renderer draws it in: the hull of
// where render_shape_cover says those passes draw it (its shadow volume and
// mirror image too), LUA_DRAW_SHAPE_WEIGHT times.
long long lua_draw_shape_pixels(const double lo[3], const double hi[3]);
// The pixels of a line from a to b, width pixels wide.
long long lua_draw_line_pixels(const double a[3], const double b[3], double width, LuaDrawSpace space);
// The widest a glyph's picture of font can be, in pixels: a glyph is drawn as its
// rendered size rounded up to powers of two, as high as the font and no wider than
// twice that. 0 for a font that is not open (its glyphs draw nothing).
double lua_draw_glyph_cell(int font);
// The pixels of glyphs glyphs of font, each at most one cell (as wide as
// lua_draw_glyph_cell, half that high) times scale in the space's units; a glyph's
// pen lies anywhere in the box lo..hi, and each counts as the largest cell there (at
// a corner of the box: the picture of a fixed size moved about in front of the
// eye is largest at a corner; the whole window where the cells reach from in front
// of the eye to behind it, as a pen may then stand at the eye). A glyph's cell lies right and down of its pen (2D texts), or anywhere
// within a cell's width around it (3D texts, which turn to face the camera).
long long lua_draw_glyph_pixels(int font, long long glyphs, const double lo[3], const double hi[3], double scale,
                                bool around, LuaDrawSpace space);
// The glyphs a 16-bit text can draw: its units from the space on (colour codes
// counted too).
long long lua_draw_glyph_count(const uint16_t *text);

// Counts the drawing into the frame's (lua_budget_draw): raises the script's stop,
// drawing nothing, when it would pass a figure.
void lua_draw_charge(lua_State *L, long long calls, long long vertices, long long pixels);
