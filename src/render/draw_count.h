// What a drawing asks of the GL driver, counted by the drawing primitive itself
// just before it draws: the draw calls (one a batch the driver begins and ends: a
// shape, a glyph, a ring of a disc), the vertices sent, and the window pixels the
// drawing can cover, weighted by what one costs to fill. Whoever hands the
// renderer drawing it must bound (a script's drawing function) switches the count
// on with an allowance around its call, and so does the scene around what a script
// changed of the world (script/lua/lua_guest_shapes.h); each primitive a script
// reaches (the 2D quad, textured quad, disc and line, the 3D ring, triangle and
// line, the shapes and half spheres by their draw type, a body-part model, the 2D
// and 3D glyphs, a trail's quads) then measures what it is about to draw, with the very corners,
// matrices and viewport it draws with, and draws nothing once the allowance is
// used up.
//
// The pixels come from the drawing's box in the space its vertices are given in,
// as the current projection and viewport show it: every figure is an upper bound,
// never a guess below what the driver does. A box counts each pixel of the window
// one of whose sample points its rectangle on the window reaches, so that one
// thinner than a pixel counts the pixels it crosses. A line counts what the
// rectangle reaching half its width and half a pixel more from it on every side
// can touch, with the width the driver is told (render_line_width, facade.h). A
// box or line that reaches behind the eye counts what lies past the near plane (to
// the window's edge), and one with a coordinate past the float range counts as the
// whole window. A shape counts each pass of the renderer (Render::shape_cover: its
// own place, its mirror image, its shadow volume) over the pixels that pass's hull
// can touch: the hull cut at the near plane, projected and cut to the window,
// however far the volume reaches.
//
// Main thread, with the renderer's GL context current. Counting off (the game's
// own drawing), a primitive pays one test of a flag.
#pragma once

#include "render/model_fill.h"

// What drawing asks of the GL driver: one call's, a frame's so far, or what is
// left of a figure.
struct RenderDrawn {
  long long calls = 0;
  long long vertices = 0;
  long long pixels = 0;
};

// What one filled pixel costs, in the units of the pixel count: a flat blended
// fill is 1 (a 3D shape counts it once in each pass that draws it); a textured
// quad or a glyph samples a texture for each pixel.
constexpr int RENDER_COUNT_TEXTURED_WEIGHT = 2;
// The vertices of one 3D shape as a renderer draws it in all: the fixed-function
// renderer's textured sphere of some 1200 corners, or the shader renderer's welded
// sphere of some 300 vertices in its lit pass and its coarser ones in the mirror
// and shadow passes.
constexpr int RENDER_COUNT_SHAPE_VERTICES = 1024;

// Where a primitive's vertices go: straight into the projection (the 2D shapes
// load the identity first), or through the current modelview (the texts, the 3D
// drawing).
enum RenderCountSpace { RENDER_COUNT_WINDOW, RENDER_COUNT_MODELVIEW };

// Counting on, with what may still be drawn. Counting is not nested: a second
// begin starts afresh.
void render_count_begin(const RenderDrawn &allowance);
// Counting off: what the primitives asked since render_count_begin. When one would
// have passed the allowance, it and every primitive after it drew nothing, and its
// ask is in the sum, which then passes the allowance.
RenderDrawn render_count_end();
bool render_counting();

// For the primitives: each counts what it is about to draw and returns whether it
// may draw it (always, with counting off). The window pixels of the box lo..hi
// (its corners in either order) in the space, times weight:
bool render_count_box(long long calls, long long vertices, int weight, const double lo[3], const double hi[3],
                      RenderCountSpace space);
// A line from a to b, width pixels wide: one call of two vertices. width is what
// the driver is told (render_line_width): at least 1, within the driver's range.
bool render_count_line(const double a[3], const double b[3], double width, RenderCountSpace space);
// The window pixels the hull of the points (in the modelview's space) can touch
// under the current matrices and viewport, as render_count_shape counts one pass
// over them (an upper bound, the whole window for a hull reaching behind the eye),
// counting on or off: for a renderer that bounds its own passes by what they fill.
double render_hull_pixels(const double (*points)[3], int count);
// The window's pixels under the current viewport.
double render_viewport_pixels();
// A 3D shape every point of which lies within reach of pos before the rotation
// (a 3 x 4 matrix by rows: an _m function's table need not hold a rotation, so
// its largest stretch counts), in the modelview's space: one call of
// RENDER_COUNT_SHAPE_VERTICES, and the pixels of every pass of the renderer. The
// shape's draw type as the renderer takes it: 0 (a script's) plain, 1 its shadow
// (over Render::shadow_cover), 2 textured (each pixel RENDER_COUNT_TEXTURED_WEIGHT).
bool render_count_shape(const float pos[3], const float rot[12], double reach, int type = 0);
// What a surface of many flat pieces drawn as one call asks (a strand of hair's
// tube, a body-part model), plain, within the box lo..hi of the modelview's space:
// each pass of the renderer over the box's hull as render_count_shape counts one,
// times the layers of the surface that can lie over one pixel (at most facets, and
// at most what its area can cover of the box's sphere seen from where the eye
// stands), and its vertices and a call in each pass. A surface every_pass false is
// drawn by the fixed-function calls in whichever renderer (the plain hair tubes):
// the base renderer's passes over its own place, not the renderer's mirror image
// and shadows. Measured counting on or off: the primitives take it
// (render_count_take), and the scene measures the same surface as the player had
// it under the same matrices, to charge a script only what its change adds to what
// the game draws anyway.
RenderDrawn render_surface_ask(const double lo[3], const double hi[3], double area, long long facets,
                               long long vertices, bool every_pass = true);
// A body-part model: the surface within reach of pos before the rotation, its area
// in those units (the rotation's stretch applied to both).
RenderDrawn render_model_ask(const float pos[3], const float rot[12], double reach, double area, long long facets,
                             long long vertices);
// What a body-part model built as fill (model_fill.h) can fill in the passes, drawn
// at pos, rot and scale in the modelview's space, under the current matrices and
// viewport: whole pixels, an upper bound. Counting on or off. The asks of a frame
// open MODEL_FILL_FRAME_OPENED boxes at most together; render_frame gives a new
// frame its own (render_model_fill_new_frame).
long long render_model_fill_pixels(const ModelFill &fill, const ModelPasses &passes, const float pos[3],
                                   const float rot[12], const float scale[3]);
// What it can fill at scale beyond was_scale, both counted alike
// (ModelFill::change_pixels), from the same frame's boxes.
long long render_model_fill_change(const ModelFill &fill, const ModelPasses &passes, const float pos[3],
                                   const float rot[12], const float scale[3], const float was_scale[3]);
// A frame's boxes (fewer in tests that stand past them).
void render_model_fill_new_frame(int boxes = MODEL_FILL_FRAME_OPENED);
// Counts an ask measured so, as a primitive counts its own (true with counting off).
bool render_count_take(const RenderDrawn &ask);
