// What a primitive asks of the GL driver (draw_count.h): boxes and lines projected
// through the current matrices as the driver will, and the frame's allowance.
#include "render/draw_count.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "render/facade.h"
#include "render/model_fill.h"
#include "render/render.h"
#include "render/window_cover.h"

namespace {

static_assert(SHAPE_COVER_POINTS <= WINDOW_COVER_POINTS, "a shape's cover is a hull window_cover.h takes");

using View = WindowView;
using Pt = WindowPoint;
constexpr int kMostCut = WINDOW_MOST_CUT;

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

double window_area(const View &v) { return window_view_pixels(v); }

// The window rectangle (in window pixels) the points' hull shows past the near
// plane, its corners in lo and hi, before any clipping to the window. False when
// nothing lies past it; *whole when the window counts whole (window_cut_and_project).
bool window_rect(const View &v, const double (*points)[3], int count, const int (*edges)[2], int edge_count,
                 double lo[2], double hi[2], bool *whole) {
  Pt cut[kMostCut];
  const int n = window_cut_and_project(v, points, count, edges, edge_count, cut);
  *whole = n < 0;
  if (n < 0) return true;
  lo[0] = lo[1] = HUGE_VAL;
  hi[0] = hi[1] = -HUGE_VAL;
  for (int i = 0; i < n; i++) {
    lo[0] = std::min(lo[0], cut[i].x);
    lo[1] = std::min(lo[1], cut[i].y);
    hi[0] = std::max(hi[0], cut[i].x);
    hi[1] = std::max(hi[1], cut[i].y);
  }
  return n > 0;
}

// A box's twelve edges (corners one bit apart, as Render::box_corners numbers them).
const int kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// How far inside its pixel GL's sample points lie at least (its centre, or with
// multisampling the pattern's points, an eighth of a pixel in and more), less what
// snapping a corner to the driver's sub-pixel grid can move an edge (a 256th of a
// pixel and finer): a drawing whose edge stops short of this inside a pixel draws
// nothing there.
constexpr double kSampleInside = 1.0 / 32;

// The pixels from..to - 1 of a window row or column a drawing that spans lo..hi
// along it can fill: each pixel one of whose samples the span reaches, however
// small the span (a drawing thinner than a pixel still fills the pixels it
// crosses the samples of).
double span_pixels(double lo, double hi, double from, double to) {
  const double first = std::max(std::ceil(lo - 1 + kSampleInside), from);
  const double last = std::min(std::floor(hi - kSampleInside), to - 1);
  return last >= first ? last - first + 1 : 0;
}

// The pixels on the window of the rectangle around the points' hull (edges: the
// hull's, or null for every pair): every pixel one of whose samples lies within
// it, which holds every pixel GL fills for the hull.
double hull_area(const View &v, const double (*points)[3], int count, const int (*edges)[2], int edge_count) {
  double a[2], b[2];
  bool whole = false;
  if (!window_rect(v, points, count, edges, edge_count, a, b, &whole)) return 0;
  if (whole) return window_area(v);
  return span_pixels(a[0], b[0], v.x, v.x + v.width) * span_pixels(a[1], b[1], v.y, v.y + v.height);
}

// The window pixels the points' hull can touch (window_cover.h).
double polygon_pixels(const View &v, const double (*points)[3], int count) {
  return window_hull_pixels(v, points, count);
}

// The window pixels a line from a to b can touch, width pixels wide as the driver
// is told (at least 1). GL draws the part past the near plane, projected: a
// smoothed line as the rectangle (width + 1) wide around it, half a pixel past its
// ends; an aliased one as the parallelogram its width rounded (at most width + 0.5)
// spans across its major axis, at most half a pixel past its ends. Each lies
// within the rectangle that reaches (width + 1) / 2 from the segment on every side
// and past either end, plus the snapping of its corners; the count is what that
// rectangle can touch.
double line_pixels(const View &v, const double a[3], const double b[3], double width) {
  const double ends[2][3] = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}};
  const int edge[1][2] = {{0, 1}};
  Pt cut[kMostCut];
  const int n = window_cut_and_project(v, ends, 2, edge, 1, cut);
  if (n < 0) return window_area(v);
  if (n == 0) return 0;
  const Pt &p = cut[0], &q = cut[n - 1];
  const double reach = 0.5 * (std::max(width, 1.0) + 1.0) + kSampleInside;
  const double dx = q.x - p.x, dy = q.y - p.y, length = std::hypot(dx, dy);
  if (!std::isfinite(length) || !std::isfinite(reach)) return window_area(v);
  // Along the segment and across it, each reach long (any way along for no length).
  const double ux = length > 0 ? dx / length * reach : reach, uy = length > 0 ? dy / length * reach : 0;
  Pt poly[4 + 4] = {{p.x - ux + uy, p.y - uy - ux},
                    {q.x + ux + uy, q.y + uy - ux},
                    {q.x + ux - uy, q.y + uy + ux},
                    {p.x - ux - uy, p.y - uy + ux}};
  return window_touched_pixels(v, poly, 4);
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
  return admit(1, 2, whole_pixels(line_pixels(current_view(space), a, b, width)));
}

namespace {

// Every pass of the renderer over a shape within the box lo..hi, by its draw type
// (render_count_shape): the pixels of each pass's hull as often as it draws, and the
// draws in all (at least one). A shape the fixed-function calls draw in any renderer
// (every_pass false) takes the base renderer's passes over its own place.
double cover_pixels(const double lo[3], const double hi[3], int type, long long *draws, bool every_pass = true) {
  ShapeCover cover;
  if (!every_pass) {
    Render::box_cover(lo, hi, &cover);
  } else if (type == 1) {
    render_shadow_cover(lo, hi, &cover);
  } else {
    render_shape_cover(lo, hi, &cover);
  }
  const int weight = type == 2 ? RENDER_COUNT_TEXTURED_WEIGHT : 1;
  const View v = current_view(RENDER_COUNT_MODELVIEW);
  double pixels = 0;
  long long all = 0;
  for (int p = 0; p < cover.pass_count; p++) {
    double points[SHAPE_COVER_POINTS][3];
    int n = 0;
    for (int i = 0; i < cover.point_count; i++) {
      if (!(cover.passes[p].points >> i & 1u)) continue;
      for (int k = 0; k < 3; k++) points[n][k] = cover.points[i][k];
      n++;
    }
    const int times = std::max(0, cover.passes[p].draws);
    all += times;
    pixels += weight * times * static_cast<double>(whole_pixels(polygon_pixels(v, points, n)));
  }
  *draws = std::max(1LL, all);
  return pixels;
}

long long pixels_of(double pixels) { return pixels >= 9e18 ? 9000000000000000000LL : static_cast<long long>(pixels); }

// How many layers of a surface of `facets` flat pieces and `area` in all, every
// point within r of pos (the modelview's space), can lie over one pixel of the hull
// its passes count. Each facet covers at most the hull, so never more than facets.
// Seen from d away, the hull holds at least the disc of radius r seen at d, and a
// facet at depth d - r or more shows at most its area magnified by (d / (d - r))^2
// against that disc, and by at most 4 again off the view's axis and for the hull's
// box within a field of view up to 100 degrees: area / (pi r^2) times those. An
// eye within the surface's reach (or a measure past the float range) takes every
// facet as a layer.
double surface_layers(const double pos[3], double r, double area, long long facets) {
  const double most = static_cast<double>(std::max(1LL, facets));
  if (!(r > 0) || !std::isfinite(r) || !(area >= 0) || !std::isfinite(area)) return most;
  GLdouble m[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  double eye[3];
  for (int k = 0; k < 3; k++) eye[k] = m[k] * pos[0] + m[4 + k] * pos[1] + m[8 + k] * pos[2] + m[12 + k];
  const double d = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
  if (!std::isfinite(d) || !(d > 1.05 * r)) return most;
  const double magnified = (d / (d - r)) * (d / (d - r));
  const double layers = std::ceil(4.0 * area / (M_PI * r * r) * magnified);
  return std::clamp(layers, 1.0, most);
}

}  // namespace

bool render_count_shape(const float pos[3], const float rot[12], double reach, int type) {
  if (!count.on) return true;
  if (count.refused) return false;
  const double r = std::fabs(reach) * stretch_of(rot);
  const double lo[3] = {pos[0] - r, pos[1] - r, pos[2] - r};
  const double hi[3] = {pos[0] + r, pos[1] + r, pos[2] + r};
  long long draws = 0;
  const double pixels = cover_pixels(lo, hi, type, &draws);
  return admit(1, RENDER_COUNT_SHAPE_VERTICES, pixels_of(pixels));
}

RenderDrawn render_surface_ask(const double lo[3], const double hi[3], double area, long long facets,
                               long long vertices, bool every_pass) {
  const double centre[3] = {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
  const double r = 0.5 * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                   (hi[2] - lo[2]) * (hi[2] - lo[2]));
  long long draws = 0;
  const double pixels = cover_pixels(lo, hi, 0, &draws, every_pass) * surface_layers(centre, r, area, facets);
  const long long each = std::max(0LL, vertices);
  return {draws, each > LLONG_MAX / draws ? LLONG_MAX : each * draws, pixels_of(pixels)};
}

RenderDrawn render_model_ask(const float pos[3], const float rot[12], double reach, double area, long long facets,
                             long long vertices) {
  const double stretch = stretch_of(rot);
  const double r = std::fabs(reach) * stretch;
  const double lo[3] = {pos[0] - r, pos[1] - r, pos[2] - r};
  const double hi[3] = {pos[0] + r, pos[1] + r, pos[2] + r};
  return render_surface_ask(lo, hi, area * stretch * stretch, facets, vertices);
}

namespace {
// The boxes this frame's asks of a model's fill may still open.
int fill_open_left = MODEL_FILL_FRAME_OPENED;
}  // namespace

long long render_model_fill_pixels(const ModelFill &fill, const ModelPasses &passes, const float pos[3],
                                   const float rot[12], const float scale[3]) {
  return whole_pixels(fill.pixels(current_view(RENDER_COUNT_MODELVIEW), passes, pos, rot, scale, &fill_open_left));
}

long long render_model_fill_change(const ModelFill &fill, const ModelPasses &passes, const float pos[3],
                                   const float rot[12], const float scale[3], const float was_scale[3]) {
  return whole_pixels(fill.change_pixels(current_view(RENDER_COUNT_MODELVIEW), passes, pos, rot, scale, was_scale,
                                         &fill_open_left));
}

void render_model_fill_new_frame(int boxes) { fill_open_left = boxes; }

bool render_count_take(const RenderDrawn &ask) {
  if (!count.on) return true;
  if (count.refused) return false;
  return admit(ask.calls, ask.vertices, ask.pixels);
}

double render_hull_pixels(const double (*points)[3], int count) {
  return polygon_pixels(current_view(RENDER_COUNT_MODELVIEW), points, count);
}

double render_viewport_pixels() { return window_area(current_view(RENDER_COUNT_WINDOW)); }
