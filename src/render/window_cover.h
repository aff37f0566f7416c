// The window pixels a drawing can cover: points of a space taken through a 4 x 4
// matrix into clip space and onto a viewport as GL takes them, cut at the near
// plane (GL draws nothing nearer) and to the window. Every figure is an upper
// bound of the pixels GL fills. What a drawing asks of the driver is counted by
// these (draw_count.h), and so is a body-part model's every triangle
// (model_fill.h). No GL: the view is handed over.
#pragma once

// Where points of a space land: the matrix from the space to clip space
// (column-major, as GL keeps its matrices) and the viewport in window pixels.
struct WindowView {
  double m[16];
  double x, y, width, height;
};

// The viewport's pixels.
double window_view_pixels(const WindowView &v);

// A point in clip space: x, y, w and how far it lies past the near plane, z + w
// (GL clips away what lies nearer: -w <= z). Depth plays no other part: what lies
// past the far plane is counted as drawn.
struct WindowClip {
  double x, y, w, near;
};
WindowClip window_clip(const WindowView &v, const double p[3]);

// A point in window pixels.
struct WindowPoint {
  double x, y;
};

// The most points a hull is taken over, and the most corners its part past the
// near plane can have: the points, and where the segments between them cross it.
constexpr int WINDOW_COVER_POINTS = 32;
constexpr int WINDOW_MOST_CUT = WINDOW_COVER_POINTS + WINDOW_COVER_POINTS * (WINDOW_COVER_POINTS - 1) / 2;

// The window points of the corners of the points' hull cut at the near plane: the
// points past it and the places where the hull's edges (given, or null for every
// pair, among which they are) cross it, into out (room for WINDOW_MOST_CUT); as
// many as it wrote. -1 when the window counts whole: a coordinate past the float
// range, or a corner at or behind the eye (a projection whose near plane is not in
// front of the eye). Points past WINDOW_COVER_POINTS are left out.
int window_cut_and_project(const WindowView &v, const double (*points)[3], int count, const int (*edges)[2],
                           int edge_count, WindowPoint *out);

// The window pixels a convex polygon (window pixels, n corners in order, at most
// WINDOW_MOST_CUT; room for n + 4, cut in place) can touch once cut to the window.
double window_touched_pixels(const WindowView &v, WindowPoint *poly, int n);

// The window pixels the hull of the points can touch: the hull cut at the near
// plane, projected (a convex polygon: the projection keeps lines straight in front
// of the eye), cut to the window; the whole window for a hull reaching behind the
// eye.
double window_hull_pixels(const WindowView &v, const double (*points)[3], int count);
