// What a primitive asks of the GL driver (draw_count.h): boxes and lines projected
// through the current matrices as the driver will, and the frame's allowance.
#include "render/draw_count.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "render/facade.h"
#include "render/render.h"

namespace {

// In front of the eye: a point's clip w past this (w is the distance before the
// eye in a perspective, 1 in an orthographic projection).
constexpr double kFront = 1e-6;

// Where points of the space land: projection x modelview (or the projection alone),
// and the viewport.
struct View {
  double m[16];  // column-major, as GL keeps its matrices
  double x, y, width, height;
};

View current_view(RenderCountSpace space) {
  GLdouble projection[16], modelview[16];
  GLint viewport[4];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 16; i++) modelview[i] = i % 5 == 0 ? 1.0 : 0.0;
  if (space == RENDER_COUNT_MODELVIEW) glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  View v;
  for (int col = 0; col < 4; col++) {
    for (int row = 0; row < 4; row++) {
      double sum = 0;
      for (int k = 0; k < 4; k++) sum += projection[k * 4 + row] * modelview[col * 4 + k];
      v.m[col * 4 + row] = sum;
    }
  }
  v.x = viewport[0];
  v.y = viewport[1];
  v.width = std::max(0, viewport[2]);
  v.height = std::max(0, viewport[3]);
  return v;
}

double window_area(const View &v) { return v.width * v.height; }

// A point in clip space: x, y and w (depth plays no part: what lies past the far
// plane is counted as drawn).
struct Clip {
  double x, y, w;
};

Clip to_clip(const View &v, const double p[3]) {
  const double *m = v.m;
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15]};
}

bool finite(const Clip &c) { return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.w); }

// The window rectangle (in window pixels) the points' hull shows in front of the
// eye, its corners in lo and hi, before any clipping to the window. The hull's
// part in front of the eye has for corners the points in front and the places
// where the edges cross the eye's plane. False when nothing lies in front; *whole
// when a coordinate is past the float range (the window then counts whole).
bool window_rect(const View &v, const double (*points)[3], int count, const int (*edges)[2], int edge_count,
                 double lo[2], double hi[2], bool *whole) {
  Clip clip[SHAPE_COVER_POINTS];
  count = std::min(count, SHAPE_COVER_POINTS);
  *whole = false;
  for (int i = 0; i < count; i++) {
    clip[i] = to_clip(v, points[i]);
    if (!finite(clip[i])) {
      *whole = true;
      return true;
    }
  }
  lo[0] = lo[1] = HUGE_VAL;
  hi[0] = hi[1] = -HUGE_VAL;
  bool any = false;
  auto take = [&](double x, double y, double w) {
    const double wx = v.x + (x / w + 1.0) * 0.5 * v.width;
    const double wy = v.y + (y / w + 1.0) * 0.5 * v.height;
    lo[0] = std::min(lo[0], wx);
    lo[1] = std::min(lo[1], wy);
    hi[0] = std::max(hi[0], wx);
    hi[1] = std::max(hi[1], wy);
    any = true;
  };
  for (int i = 0; i < count; i++) {
    if (clip[i].w > kFront) take(clip[i].x, clip[i].y, clip[i].w);
  }
  auto cross = [&](const Clip &a, const Clip &b) {
    if ((a.w > kFront) == (b.w > kFront)) return;
    const double t = (kFront - a.w) / (b.w - a.w);
    take(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), kFront);
  };
  for (int e = 0; e < edge_count; e++) cross(clip[edges[e][0]], clip[edges[e][1]]);
  // No edges given: the points' hull, whose edges are among every pair.
  if (!edges) {
    for (int i = 0; i < count; i++)
      for (int j = i + 1; j < count; j++) cross(clip[i], clip[j]);
  }
  // Past the eye's plane a crossing lands at 1e6 times the window: whole enough.
  if (!std::isfinite(lo[0]) || !std::isfinite(lo[1]) || !std::isfinite(hi[0]) || !std::isfinite(hi[1])) *whole = true;
  return any;
}

// A box's twelve edges (corners one bit apart, as Render::box_corners numbers them).
const int kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The pixels on the window (clipped to it) of the points' hull (edges: the hull's,
// or null for every pair).
double hull_area(const View &v, const double (*points)[3], int count, const int (*edges)[2], int edge_count) {
  double a[2], b[2];
  bool whole = false;
  if (!window_rect(v, points, count, edges, edge_count, a, b, &whole)) return 0;
  // A hull reaching behind the eye shows as far as the window's edge at least.
  if (whole) return window_area(v);
  const double w = std::min(b[0], v.x + v.width) - std::max(a[0], v.x);
  const double h = std::min(b[1], v.y + v.height) - std::max(a[1], v.y);
  return w > 0 && h > 0 ? w * h : 0;
}

double box_area(const View &v, const double lo[3], const double hi[3]) {
  double corners[8][3];
  Render::box_corners(lo, hi, corners);
  return hull_area(v, corners, 8, kBoxEdges, 12);
}

// Whole pixels, rounded up past what the rounding of GL's float matrices leaves over.
long long whole_pixels(double pixels) {
  if (!(pixels > 0)) return 0;
  if (pixels >= 9e18) return 9000000000000000000LL;
  return static_cast<long long>(std::ceil(pixels * (1 - 1e-6)));
}

// The count while it is on: what is left, what was asked, and whether a primitive
// was refused.
struct Count {
  bool on = false;
  bool refused = false;
  RenderDrawn left;
  RenderDrawn asked;
};
Count count;

long long saturated_sum(long long a, long long b) { return b > LLONG_MAX - a ? LLONG_MAX : a + b; }

// Counts one primitive's ask: true when it fits what is left (and is taken from it).
// A primitive is drawn whole or not at all; once one is refused, so is every one
// after it, so that no smaller one slips in behind it (a text stops at the glyph
// that would pass, a figure at the shape).
bool admit(long long calls, long long vertices, long long pixels) {
  const long long ask[3] = {std::max(0LL, calls), std::max(0LL, vertices), std::max(0LL, pixels)};
  long long *left[3] = {&count.left.calls, &count.left.vertices, &count.left.pixels};
  long long *asked[3] = {&count.asked.calls, &count.asked.vertices, &count.asked.pixels};
  if (count.refused) return false;
  for (int i = 0; i < 3; i++) *asked[i] = saturated_sum(*asked[i], ask[i]);
  for (int i = 0; i < 3; i++) {
    if (ask[i] > *left[i]) {
      count.refused = true;
      return false;
    }
  }
  for (int i = 0; i < 3; i++) *left[i] -= ask[i];
  return true;
}

// How far the rotation matrix can stretch a shape. The square of its largest
// stretch is the largest eigenvalue of R^T R, which no row sum of |R^T R| is below
// (1 for a true rotation).
double stretch_of(const float r[12]) {
  double most = 0;
  for (int i = 0; i < 3; i++) {
    double row = 0;
    for (int j = 0; j < 3; j++) {
      double g = 0;
      for (int k = 0; k < 3; k++) g += static_cast<double>(r[k * 4 + i]) * r[k * 4 + j];
      row += std::fabs(g);
    }
    most = std::max(most, row);
  }
  return std::sqrt(most);
}

}  // namespace

void render_count_begin(const RenderDrawn &allowance) {
  count = Count{};
  count.on = true;
  count.left = {std::max(0LL, allowance.calls), std::max(0LL, allowance.vertices), std::max(0LL, allowance.pixels)};
}

RenderDrawn render_count_end() {
  const RenderDrawn asked = count.on ? count.asked : RenderDrawn{};
  count = Count{};
  return asked;
}

bool render_counting() { return count.on; }

bool render_count_box(long long calls, long long vertices, int weight, const double lo[3], const double hi[3],
                      RenderCountSpace space) {
  if (!count.on) return true;
  if (count.refused) return false;
  const long long pixels = whole_pixels(box_area(current_view(space), lo, hi));
  return admit(calls, vertices, pixels > LLONG_MAX / weight ? LLONG_MAX : weight * pixels);
}

bool render_count_line(const double a[3], const double b[3], double width, RenderCountSpace space) {
  if (!count.on) return true;
  if (count.refused) return false;
  const View v = current_view(space);
  const double ends[2][3] = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}};
  const int edge[1][2] = {{0, 1}};
  double lo[2], hi[2];
  bool whole = false;
  if (!window_rect(v, ends, 2, edge, 1, lo, hi, &whole)) return admit(1, 2, 0);
  // The GL draws a line at least a pixel wide; a width it cannot take draws at its
  // own widest, which the window's area bounds.
  const double w = width > 1 ? width : 1;
  if (whole) return admit(1, 2, whole_pixels(window_area(v)));
  // The length that lies on the window (the box the segment spans, clipped, has a
  // diagonal no shorter), with the line's width on either side.
  const double dx = std::min(hi[0], v.x + v.width + w) - std::max(lo[0], v.x - w);
  const double dy = std::min(hi[1], v.y + v.height + w) - std::max(lo[1], v.y - w);
  if (dx < 0 || dy < 0) return admit(1, 2, 0);
  return admit(1, 2, whole_pixels(std::min((std::sqrt(dx * dx + dy * dy) + w) * w, window_area(v))));
}

bool render_count_shape(const float pos[3], const float rot[12], double reach) {
  if (!count.on) return true;
  if (count.refused) return false;
  const double r = std::fabs(reach) * stretch_of(rot);
  const double lo[3] = {pos[0] - r, pos[1] - r, pos[2] - r};
  const double hi[3] = {pos[0] + r, pos[1] + r, pos[2] + r};
  double points[SHAPE_COVER_POINTS][3];
  const int n = render_shape_cover(lo, hi, points);
  const double area = hull_area(current_view(RENDER_COUNT_MODELVIEW), points, n, nullptr, 0);
  const long long pixels = whole_pixels(area);
  return admit(1, RENDER_COUNT_SHAPE_VERTICES,
               pixels > LLONG_MAX / RENDER_COUNT_SHAPE_WEIGHT ? LLONG_MAX : RENDER_COUNT_SHAPE_WEIGHT * pixels);
}
