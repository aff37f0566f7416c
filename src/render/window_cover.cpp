// The window pixels a drawing can cover (window_cover.h).
#include "render/window_cover.h"

#include <algorithm>
#include <cmath>

namespace {

// In front of the eye: a point's clip w past this (w is the distance before the
// eye in a perspective, 1 in an orthographic projection).
constexpr double kFront = 1e-6;

bool finite(const WindowClip &c) {
  return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.w) && std::isfinite(c.near);
}

// Twice the signed area of the triangle o a b (positive counter-clockwise).
double turn(const WindowPoint &o, const WindowPoint &a, const WindowPoint &b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull of the points, counter-clockwise into hull (room for 2 n);
// returns its corner count. Andrew's monotone chain.
int convex_hull(WindowPoint *p, int n, WindowPoint *hull) {
  std::sort(p, p + n, [](const WindowPoint &a, const WindowPoint &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (n < 3) {
    std::copy(p, p + n, hull);
    return n;
  }
  int k = 0;
  auto push = [&](const WindowPoint &q, int floor) {
    while (k >= floor && turn(hull[k - 2], hull[k - 1], q) <= 0) k--;
    hull[k++] = q;
  };
  for (int i = 0; i < n; i++) push(p[i], 2);
  const int lower = k + 1;
  for (int i = n - 2; i >= 0; i--) push(p[i], lower);
  return k - 1;
}

// The convex polygon (n corners, at most WINDOW_MOST_CUT; room for n + 4) cut to
// the window's rectangle, in place; returns its corner count.
int clip_to_window(const WindowView &v, WindowPoint *poly, int n) {
  WindowPoint in[WINDOW_MOST_CUT + 4];
  const double edge[4] = {v.x, v.y, v.x + v.width, v.y + v.height};
  for (int side = 0; side < 4 && n > 0; side++) {
    const bool along_x = side % 2 == 0;
    const bool below = side >= 2;  // keep what is at most the edge
    auto at = [&](const WindowPoint &q) { return along_x ? q.x : q.y; };
    auto inside = [&](const WindowPoint &q) { return below ? at(q) <= edge[side] : at(q) >= edge[side]; };
    std::copy(poly, poly + n, in);
    const int count = n;
    n = 0;
    for (int i = 0; i < count; i++) {
      const WindowPoint &a = in[i], &b = in[(i + 1) % count];
      if (inside(a)) poly[n++] = a;
      if (inside(a) != inside(b)) {
        const double t = (edge[side] - at(a)) / (at(b) - at(a));
        poly[n++] = along_x ? WindowPoint{edge[side], a.y + t * (b.y - a.y)} : WindowPoint{a.x + t * (b.x - a.x), edge[side]};
      }
    }
  }
  return n;
}

}  // namespace

double window_view_pixels(const WindowView &v) { return v.width * v.height; }

WindowClip window_clip(const WindowView &v, const double p[3]) {
  const double *m = v.m;
  const double w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13], w,
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14] + w};
}

int window_cut_and_project(const WindowView &v, const double (*points)[3], int count, const int (*edges)[2],
                           int edge_count, WindowPoint *out) {
  WindowClip clip[WINDOW_COVER_POINTS];
  count = std::min(count, WINDOW_COVER_POINTS);
  for (int i = 0; i < count; i++) {
    clip[i] = window_clip(v, points[i]);
    if (!finite(clip[i])) return -1;
  }
  int n = 0;
  bool behind = false;
  auto take = [&](double x, double y, double w) {
    if (!(w > kFront)) {
      behind = true;
      return;
    }
    out[n] = {v.x + (x / w + 1.0) * 0.5 * v.width, v.y + (y / w + 1.0) * 0.5 * v.height};
    if (!std::isfinite(out[n].x) || !std::isfinite(out[n].y)) behind = true;
    n++;
  };
  for (int i = 0; i < count; i++) {
    if (clip[i].near >= 0) take(clip[i].x, clip[i].y, clip[i].w);
  }
  auto cross = [&](const WindowClip &a, const WindowClip &b) {
    if ((a.near >= 0) == (b.near >= 0)) return;
    const double t = a.near / (a.near - b.near);
    take(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.w + t * (b.w - a.w));
  };
  for (int e = 0; e < edge_count; e++) cross(clip[edges[e][0]], clip[edges[e][1]]);
  if (!edges) {
    for (int i = 0; i < count; i++)
      for (int j = i + 1; j < count; j++) cross(clip[i], clip[j]);
  }
  return behind ? -1 : n;
}

// A pixel touched has its centre within the polygon grown by a pixel's half
// square, a convex set of area at most A + P / sqrt 2 + 1 and perimeter P + 4 for
// the polygon's area A and perimeter P; a convex set holds at most its area, half
// its perimeter and one lattice points: A + (1 / sqrt 2 + 1 / 2) P + 4 in all,
// counted as A + 1.25 P + 4 and capped at the window.
double window_touched_pixels(const WindowView &v, WindowPoint *poly, int n) {
  const int corners = clip_to_window(v, poly, n);
  if (corners == 0) return 0;
  double area = 0, perimeter = 0;
  for (int i = 0; i < corners; i++) {
    const WindowPoint &a = poly[i], &b = poly[(i + 1) % corners];
    area += a.x * b.y - a.y * b.x;
    perimeter += std::hypot(b.x - a.x, b.y - a.y);
  }
  return std::min(window_view_pixels(v), 0.5 * std::fabs(area) + 1.25 * perimeter + 4.0);
}

double window_hull_pixels(const WindowView &v, const double (*points)[3], int count) {
  WindowPoint cut[WINDOW_MOST_CUT];
  const int n = window_cut_and_project(v, points, count, nullptr, 0, cut);
  if (n < 0) return window_view_pixels(v);
  WindowPoint poly[2 * WINDOW_MOST_CUT + 4];
  return window_touched_pixels(v, poly, convex_hull(cut, n, poly));
}
