// What a body-part model can fill of the window, counted over its triangles
// (model_fill.h).
#include "render/model_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// The most triangles in a box the tree does not divide.
constexpr uint32_t kLeafTriangles = 4;
constexpr double kRightAngle = M_PI / 2;
// How far from a right angle a normal's turn to the light must lie for the side
// of the light it takes to be certain: the shaders compute in floats.
constexpr double kSideMargin = 1e-3;
// A vertex this near the floor may take either side of it: its slide is as short.
constexpr double kNearFloor = 1e-5;
// A box is opened while it counts more than this share of the window, each
// pass's draws together.
constexpr double kOpenShare = 1.0 / 512;

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// A cone of unit directions: its axis and half angle; none holds no direction
// yet, and a half angle past a right angle holds directions on both sides of any
// plane through the apex.
struct Cone {
  double axis[3] = {0, 0, 0};
  double half = 0;
  bool none = true;
};

constexpr double kWide = M_PI;

// A cone holding both.
Cone cone_union(const Cone &a, const Cone &b) {
  if (a.none) return b;
  if (b.none) return a;
  if (a.half >= kRightAngle || b.half >= kRightAngle) return {{a.axis[0], a.axis[1], a.axis[2]}, kWide, false};
  const double phi = std::acos(std::clamp(dot3(a.axis, b.axis), -1.0, 1.0));
  if (phi + b.half <= a.half) return a;
  if (phi + a.half <= b.half) return b;
  const double half = 0.5 * (phi + a.half + b.half);
  const double s = std::sin(phi);
  if (half >= kRightAngle || !(s > 1e-9)) return {{a.axis[0], a.axis[1], a.axis[2]}, kWide, false};
  // The axis turned from a's toward b's by what a's half angle leaves of half.
  const double t = half - a.half;
  Cone c;
  c.none = false;
  c.half = half;
  double length = 0;
  for (int k = 0; k < 3; k++) {
    c.axis[k] = (std::sin(phi - t) * a.axis[k] + std::sin(t) * b.axis[k]) / s;
    length += c.axis[k] * c.axis[k];
  }
  length = std::sqrt(length);
  if (!(length > 0) || !std::isfinite(length)) return {{a.axis[0], a.axis[1], a.axis[2]}, kWide, false};
  for (double &x : c.axis) x /= length;
  // Rounding may leave the union a hair short of either cone.
  c.half += 1e-9;
  return c;
}

// A cone holding both, taken as cones of lines: b turned round where its axis
// points away from a's.
Cone line_cone_union(const Cone &a, Cone b) {
  if (!a.none && !b.none && dot3(a.axis, b.axis) < 0)
    for (double &x : b.axis) x = -x;
  return cone_union(a, b);
}

// The area and perimeter of the triangle of three points, and the cone of its
// face's line (none for a triangle of no area).
void triangle_measure(const double a[3], const double b[3], const double c[3], double *area, double *perimeter,
                      Cone *face) {
  double e1[3], e2[3], n[3];
  for (int k = 0; k < 3; k++) {
    e1[k] = b[k] - a[k];
    e2[k] = c[k] - a[k];
  }
  cross3(e1, e2, n);
  const double twice = std::sqrt(dot3(n, n));
  *area = 0.5 * twice;
  *perimeter = std::sqrt(dot3(e1, e1)) + std::sqrt(dot3(e2, e2)) +
               std::sqrt((c[0] - b[0]) * (c[0] - b[0]) + (c[1] - b[1]) * (c[1] - b[1]) + (c[2] - b[2]) * (c[2] - b[2]));
  *face = Cone{};
  if (twice > 0 && std::isfinite(twice)) {
    *face = {{n[0] / twice, n[1] / twice, n[2] / twice}, 0, false};
  } else if (!std::isfinite(twice)) {
    *face = {{0, 0, 1}, kWide, false};
  }
}

// The largest |cos| over the angles lo..hi.
double most_cosine(double lo, double hi) {
  if (lo <= 0 || hi >= M_PI) return 1;
  return std::max(std::fabs(std::cos(lo)), std::fabs(std::cos(hi)));
}

// A bound of the largest stretch of the 3 x 3 matrix m (rows): the square root of
// the largest row sum of |m^T m|, which its largest eigenvalue is not above.
double stretch_bound(const double m[3][3]) {
  double most = 0;
  for (int i = 0; i < 3; i++) {
    double row = 0;
    for (int j = 0; j < 3; j++) {
      double g = 0;
      for (int k = 0; k < 3; k++) g += m[k][i] * m[k][j];
      row += std::fabs(g);
    }
    most = std::max(most, row);
  }
  return std::sqrt(most);
}

// The passes' draws, one figure each.
enum Pass { OWN, MIRROR, FLOOR, VOLUME, VOLUME_MIRROR, PASSES };

}  // namespace

// What one ask holds: the placing of the model in the world, the view, the light
// as the shadow passes take it on either side of the floor, and for the two passes
// that project the model as it is (OWN, MIRROR) the rows of the projection from
// the model's own space into clip space.
struct ModelFill::Ask {
  const WindowView *view = nullptr;
  int draws[PASSES] = {};
  double basis[3][3] = {};  // world = basis x model + pos
  double pos[3] = {};
  bool flat = true;
  double light[3] = {};
  // The light in the model's own space (basis^T light), on the floor's upper (0)
  // and lower (1) side, of unit length; ok false where it has none.
  double model_light[2][3] = {};
  bool model_light_ok[2] = {};
  // For OWN and MIRROR, of the projection's linear part from the model's space
  // (its clip rows x, y and w): how far a step moves across the window at w = 1
  // (the stretch of rows x and y scaled to the window, in pixels), the length of
  // row w, and its cofactor matrix (by rows) with a bound of its stretch, which
  // multiplies areas.
  struct Image {
    double across = 0, w = 0, cofactor = 0;
    double cof[3][3] = {};
    bool ok = false;
  } image[2];
  double window = 0;
  double open_above = 0;

  void world(const float model[3], double out[3]) const {
    for (int i = 0; i < 3; i++)
      out[i] = basis[i][0] * model[0] + basis[i][1] * model[1] + basis[i][2] * model[2] + pos[i];
  }
  // Slid onto the floor along the light, as the shadow passes slide a vertex.
  void slide(const double w[3], double out[3]) const {
    if (flat) {
      std::copy(w, w + 3, out);
      return;
    }
    const double height = w[2] < 0 ? -light[2] : light[2];
    const double t = w[2] / height;
    out[0] = w[0] - light[0] * t;
    out[1] = w[1] - light[1] * t;
    out[2] = 0;
  }
};

// A box's or a triangle's count in each pass, once (before its draws).
struct ModelFill::Figure {
  double pass[PASSES] = {};

  double score(const Ask &ask) const {
    double sum = 0;
    for (int p = 0; p < PASSES; p++) sum += ask.draws[p] * pass[p];
    return sum;
  }
};

void ModelFill::clear() {
  drawn_ = FillMesh{};
  shadow_ = FillMesh{};
  order_.clear();
  nodes_.clear();
  serial_ = 0;
}

bool ModelFill::drawn_corners(uint32_t triangle, const float *corners[3]) const {
  if (3 * static_cast<size_t>(triangle) + 2 >= drawn_.corners.size()) return false;
  const size_t vertices = drawn_.positions.size() / 3;
  for (int k = 0; k < 3; k++) {
    const uint32_t v = drawn_.corners[3 * static_cast<size_t>(triangle) + k];
    if (v >= vertices) return false;
    corners[k] = &drawn_.positions[3 * static_cast<size_t>(v)];
  }
  return true;
}

bool ModelFill::shadow_corners(uint32_t triangle, uint32_t vertices[3]) const {
  if (3 * static_cast<size_t>(triangle) + 2 >= shadow_.corners.size()) return false;
  const size_t count = shadow_.positions.size() / 3;
  for (int k = 0; k < 3; k++) {
    vertices[k] = shadow_.corners[3 * static_cast<size_t>(triangle) + k];
    if (vertices[k] >= count) return false;
  }
  return true;
}

// The build's asks of its go_on: one each time its work passes another
// MODEL_FILL_BUILD_STEP, and none after one said to stop.
struct ModelFill::Steps {
  bool (*go_on)(void *with);
  void *with;
  size_t work = 0;
  bool stopped = false;

  // Counts units of work about to be done; false once go_on said to stop.
  bool did(size_t units) {
    work += units;
    if (work >= MODEL_FILL_BUILD_STEP && !stopped && go_on) {
      work = 0;
      stopped = !go_on(with);
    }
    return !stopped;
  }
};

bool ModelFill::build(FillMesh drawn, FillMesh shadow, long long serial, bool (*go_on)(void *with),
                      void *go_on_with) {
  clear();
  drawn_ = std::move(drawn);
  shadow_ = std::move(shadow);
  serial_ = serial;
  const size_t triangles = std::max(drawn_.corners.size(), shadow_.corners.size()) / 3;
  if (triangles >= UINT32_MAX / 4) {
    // No renderer's mesh holds this many; nothing is known of it.
    clear();
    return true;
  }
  Steps steps{go_on, go_on_with};
  std::vector<float> centre_of;
  if (place_triangles(static_cast<uint32_t>(triangles), &centre_of, &steps) &&
      (order_.empty() || (split_boxes(centre_of, &steps) && measure_boxes(&steps))))
    return true;
  clear();
  return false;
}

bool ModelFill::place_triangles(uint32_t triangles, std::vector<float> *centre_of, Steps *steps) {
  // Where each triangle lies, by its drawn corners or else its shadow's; a
  // triangle with neither is left out of the tree (its centre 0). Room is made
  // first and filled in order: a large model's pages are first touched a step at a
  // time, never all in one step.
  centre_of->clear();
  centre_of->reserve(3 * static_cast<size_t>(triangles));
  order_.reserve(triangles);
  for (uint32_t t = 0; t < triangles; t++) {
    if (!steps->did(1)) return false;
    const float *c[3];
    uint32_t v[3];
    double at[3] = {0, 0, 0};
    bool placed = true;
    if (drawn_corners(t, c)) {
      for (int k = 0; k < 3; k++) at[k] = (static_cast<double>(c[0][k]) + c[1][k] + c[2][k]) / 3;
    } else if (shadow_corners(t, v)) {
      for (int k = 0; k < 3; k++)
        at[k] = (static_cast<double>(shadow_.positions[3 * v[0] + k]) + shadow_.positions[3 * v[1] + k] +
                 shadow_.positions[3 * v[2] + k]) / 3;
    } else {
      placed = false;
    }
    if (placed) order_.push_back(t);
    for (int k = 0; k < 3; k++) centre_of->push_back(std::isfinite(at[k]) ? static_cast<float>(at[k]) : 0.0f);
  }
  return true;
}

bool ModelFill::split_boxes(const std::vector<float> &centre_of, Steps *steps) {
  // Top down: each box's triangles split at the middle one along the longest side
  // of their centres' box. A box's children come after it.
  struct Span {
    uint32_t node, begin, end;
  };
  nodes_.reserve(2 * (order_.size() / kLeafTriangles + 1));
  nodes_.push_back(Node{});
  std::vector<Span> spans = {{0, 0, static_cast<uint32_t>(order_.size())}};
  while (!spans.empty()) {
    const Span s = spans.back();
    spans.pop_back();
    if (!steps->did(s.end - s.begin)) return false;
    nodes_[s.node].count = s.end - s.begin;
    if (s.end - s.begin <= kLeafTriangles) {
      nodes_[s.node].leaf = true;
      nodes_[s.node].first = s.begin;
      continue;
    }
    float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (uint32_t i = s.begin; i < s.end; i++) {
      for (int k = 0; k < 3; k++) {
        const float x = centre_of[3 * static_cast<size_t>(order_[i]) + k];
        lo[k] = std::min(lo[k], x);
        hi[k] = std::max(hi[k], x);
      }
    }
    int axis = 0;
    for (int k = 1; k < 3; k++)
      if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
    const uint32_t middle = s.begin + (s.end - s.begin) / 2;
    std::nth_element(order_.begin() + s.begin, order_.begin() + middle, order_.begin() + s.end,
                     [&](uint32_t a, uint32_t b) {
                       return centre_of[3 * static_cast<size_t>(a) + axis] <
                              centre_of[3 * static_cast<size_t>(b) + axis];
                     });
    const uint32_t child = static_cast<uint32_t>(nodes_.size());
    nodes_[s.node].leaf = false;
    nodes_[s.node].first = child;
    nodes_.push_back(Node{});
    nodes_.push_back(Node{});
    spans.push_back({child, s.begin, middle});
    spans.push_back({child + 1, middle, s.end});
  }
  return true;
}

namespace {

// Grows the box lo..hi to hold p; a coordinate that is no number makes it hold
// everything along that axis.
void hold_point(float lo[3], float hi[3], const float *p) {
  for (int k = 0; k < 3; k++) {
    lo[k] = std::isnan(p[k]) ? -HUGE_VALF : std::min(lo[k], p[k]);
    hi[k] = std::isnan(p[k]) ? HUGE_VALF : std::max(hi[k], p[k]);
  }
}

// The cone of one shadow normal (null: the mesh has none, any direction), and
// whether it has a length (normal) or none (zero).
Cone normal_cone(const float *m, bool *normal, bool *zero) {
  if (!m) return {{0, 0, 1}, kWide, false};
  const double d[3] = {m[0], m[1], m[2]};
  const double length = std::sqrt(dot3(d, d));
  if (length == 0) {
    *zero = true;
    return Cone{};
  }
  *normal = true;
  if (!std::isfinite(length)) return {{0, 0, 1}, kWide, false};
  return {{d[0] / length, d[1] / length, d[2] / length}, 0, false};
}

}  // namespace

// A box's cones as they gather, before they are kept in floats.
struct ModelFill::Gather {
  Cone normals;  // its shadow normals' directions
  Cone faces;    // its faces' lines
};

bool ModelFill::measure_boxes(Steps *steps) {
  // Bottom up (a box's children come after it): boxes, areas, edges and cones.
  // Each box's cones as they gather, made as the box is measured, the last box's
  // first (at nodes_.size() - 1 - its place): the pages are first touched a step at
  // a time, as in place_triangles.
  std::vector<Gather> gathered;
  gathered.reserve(nodes_.size());
  const size_t last = nodes_.size() - 1;
  for (size_t i = nodes_.size(); i-- > 0;) {
    Node &n = nodes_[i];
    if (!steps->did(n.leaf ? n.count : 1)) return false;
    gathered.emplace_back();
    for (int k = 0; k < 3; k++) {
      n.lo[k] = HUGE_VALF;
      n.hi[k] = -HUGE_VALF;
    }
    n.area = n.edges = 0;
    n.zero_normal = n.normal = false;
    n.flat = true;
    Gather &g = gathered.back();
    if (n.leaf) {
      for (uint32_t at = n.first; at < n.first + n.count; at++) measure_triangle(order_[at], &n, &g);
    } else {
      for (uint32_t c = n.first; c < n.first + 2; c++) {
        const Node &child = nodes_[c];
        hold_point(n.lo, n.hi, child.lo);
        hold_point(n.lo, n.hi, child.hi);
        n.area += child.area;
        n.edges += child.edges;
        n.zero_normal = n.zero_normal || child.zero_normal;
        n.normal = n.normal || child.normal;
        n.flat = n.flat && child.flat;
        g.normals = cone_union(g.normals, gathered[last - c].normals);
        g.faces = line_cone_union(g.faces, gathered[last - c].faces);
      }
    }
    const Cone &cone = g.normals, &face = g.faces;
    // Kept in floats: the half angles grow by what rounding the axes can turn them.
    for (int k = 0; k < 3; k++) {
      n.axis[k] = static_cast<float>(cone.axis[k]);
      n.face_axis[k] = static_cast<float>(face.axis[k]);
    }
    n.half = cone.none ? 0.0f : static_cast<float>(cone.half + 1e-6);
    n.face_half = face.none ? static_cast<float>(kWide) : static_cast<float>(face.half + 1e-6);
  }
  return true;
}

void ModelFill::measure_triangle(uint32_t t, Node *node, Gather *gather) const {
  Node &n = *node;
  const bool normals = shadow_.normals.size() >= shadow_.positions.size();
  double area[2] = {0, 0}, perimeter[2] = {0, 0};
  Cone faced[2];
  const float *c[3];
  if (drawn_corners(t, c)) {
    double p[3][3];
    for (int k = 0; k < 3; k++) {
      hold_point(n.lo, n.hi, c[k]);
      for (int j = 0; j < 3; j++) p[k][j] = c[k][j];
    }
    triangle_measure(p[0], p[1], p[2], &area[0], &perimeter[0], &faced[0]);
  }
  uint32_t v[3];
  if (shadow_corners(t, v)) {
    if (normals) {
      const float *m0 = &shadow_.normals[3 * static_cast<size_t>(v[0])];
      for (int k = 1; k < 3; k++)
        n.flat = n.flat && std::equal(m0, m0 + 3, &shadow_.normals[3 * static_cast<size_t>(v[k])]);
    } else {
      n.flat = false;
    }
    double p[3][3];
    for (int k = 0; k < 3; k++) {
      const float *q = &shadow_.positions[3 * static_cast<size_t>(v[k])];
      hold_point(n.lo, n.hi, q);
      for (int j = 0; j < 3; j++) p[k][j] = q[j];
      const float *normal = normals ? &shadow_.normals[3 * static_cast<size_t>(v[k])] : nullptr;
      gather->normals = cone_union(gather->normals, normal_cone(normal, &n.normal, &n.zero_normal));
    }
    triangle_measure(p[0], p[1], p[2], &area[1], &perimeter[1], &faced[1]);
  }
  gather->faces = line_cone_union(line_cone_union(gather->faces, faced[0]), faced[1]);
  // An area past the float range counts as no bound at all.
  n.area += std::isfinite(area[0] + area[1]) ? std::max(area[0], area[1]) : HUGE_VAL;
  n.edges += std::isfinite(perimeter[0] + perimeter[1]) ? std::max(perimeter[0], perimeter[1]) : HUGE_VAL;
}

// Where a shadow vertex stands in the world, and whether the volume slides it:
// 0 no, 1 yes, 2 either (its normal's turn toward the light, or its side of the
// floor, too near to tell).
void ModelFill::shadow_corner(const Ask &ask, uint32_t vertex, double world[3], int *state) const {
  ask.world(&shadow_.positions[3 * static_cast<size_t>(vertex)], world);
  if (ask.flat) {
    *state = 0;
    return;
  }
  if (shadow_.normals.size() < shadow_.positions.size()) {
    *state = 2;
    return;
  }
  const float *m = &shadow_.normals[3 * static_cast<size_t>(vertex)];
  double n[3];
  for (int i = 0; i < 3; i++) n[i] = ask.basis[i][0] * m[0] + ask.basis[i][1] * m[1] + ask.basis[i][2] * m[2];
  const double length = std::sqrt(dot3(n, n));
  if (length == 0) {
    *state = 0;
    return;
  }
  const double l[3] = {ask.light[0], ask.light[1], world[2] < 0 ? -ask.light[2] : ask.light[2]};
  const double d = dot3(n, l);
  const double margin = kSideMargin * length * std::sqrt(dot3(l, l));
  if (!std::isfinite(d) || !std::isfinite(margin) || std::fabs(world[2]) < kNearFloor) {
    *state = 2;
    return;
  }
  *state = d > margin ? 1 : d < -margin ? 0 : 2;
}

ModelFill::Figure ModelFill::leaf_triangle(const Ask &ask, uint32_t triangle) const {
  Figure f;
  const WindowView &v = *ask.view;
  const float *c[3];
  if (drawn_corners(triangle, c)) {
    double own[3][3];
    for (int k = 0; k < 3; k++) ask.world(c[k], own[k]);
    if (ask.draws[OWN] > 0) f.pass[OWN] = window_hull_pixels(v, own, 3);
    if (ask.draws[MIRROR] > 0) {
      for (auto &p : own) p[2] = -p[2];
      f.pass[MIRROR] = window_hull_pixels(v, own, 3);
    }
  }
  uint32_t vertex[3];
  const bool shadows = ask.draws[FLOOR] > 0 || ask.draws[VOLUME] > 0 || ask.draws[VOLUME_MIRROR] > 0;
  if (!shadows || !shadow_corners(triangle, vertex)) return f;
  double w[3][3], slid[3][3];
  int state[3];
  for (int k = 0; k < 3; k++) {
    shadow_corner(ask, vertex[k], w[k], &state[k]);
    ask.slide(w[k], slid[k]);
  }
  if (ask.draws[FLOOR] > 0) f.pass[FLOOR] = window_hull_pixels(v, slid, 3);
  // The volume's triangle: each corner where it stands or slid, or both where
  // either may be. Corners of one normal on one side of the floor go together:
  // the triangle where it stands or flattened.
  double points[6][3];
  int n = 0;
  for (int k = 0; k < 3; k++) {
    if (state[k] != 1) std::copy(w[k], w[k] + 3, points[n++]);
    if (state[k] != 0) std::copy(slid[k], slid[k] + 3, points[n++]);
  }
  bool together = n > 3 && shadow_.normals.size() >= shadow_.positions.size();
  for (int k = 1; k < 3 && together; k++) {
    const float *m0 = &shadow_.normals[3 * static_cast<size_t>(vertex[0])];
    together = std::equal(m0, m0 + 3, &shadow_.normals[3 * static_cast<size_t>(vertex[k])]) &&
               (w[k][2] < 0) == (w[0][2] < 0) && std::fabs(w[k][2]) >= kNearFloor;
  }
  together = together && std::fabs(w[0][2]) >= kNearFloor;
  auto volume = [&] {
    double figure = window_hull_pixels(v, points, n);
    if (together) figure = std::min(figure, window_hull_pixels(v, w, 3) + window_hull_pixels(v, slid, 3));
    return figure;
  };
  if (ask.draws[VOLUME] > 0) f.pass[VOLUME] = volume();
  if (ask.draws[VOLUME_MIRROR] > 0) {
    // The floor's points are their own images.
    for (int i = 0; i < n; i++) points[i][2] = -points[i][2];
    for (auto &p : w) p[2] = -p[2];
    f.pass[VOLUME_MIRROR] = volume();
  }
  return f;
}

ModelFill::Figure ModelFill::node_figure(const Ask &ask, const Node &node) const {
  Figure f;
  const WindowView &v = *ask.view;
  const double k = node.count;
  double w[8][3], slid[8][3], lowest = HUGE_VAL, highest = -HUGE_VAL;
  for (int i = 0; i < 8; i++) {
    const float corner[3] = {(i & 1) ? node.hi[0] : node.lo[0], (i & 2) ? node.hi[1] : node.lo[1],
                             (i & 4) ? node.hi[2] : node.lo[2]};
    ask.world(corner, w[i]);
    ask.slide(w[i], slid[i]);
    lowest = std::min(lowest, w[i][2]);
    highest = std::max(highest, w[i][2]);
  }
  // The box as it stands (mirror 0) or mirrored (1): its triangles times its hull,
  // or the window pixels their areas can show, their edges likewise and four
  // pixels a triangle. A triangle of area a shows a |g . n| / (w0 w1 w2) of the
  // window's square of side 2 (n its face's unit normal, w its corners' clip w,
  // g = cof(A)^T (x, y, w) of a corner with A the projection's linear part, which
  // takes the model's (u x v) to the clip space's (A u x A v)); g is linear over
  // the box, so its largest length and its directions are its corners', and
  // |g| <= |cof(A)| |(x, y, w)|. The cone of the faces' lines and that of g's
  // directions bound how far the faces can turn toward the eye.
  auto image = [&](int mirror) {
    double points[8][3], g[8][3], g_sum[3] = {0, 0, 0};
    double x = 0, y = 0, near_w = HUGE_VAL, g_most = 0;
    bool finite = true;
    const Ask::Image &m = ask.image[mirror];
    for (int i = 0; i < 8; i++) {
      std::copy(w[i], w[i] + 3, points[i]);
      if (mirror) points[i][2] = -points[i][2];
      const WindowClip c = window_clip(v, points[i]);
      finite = finite && std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.w);
      near_w = std::min(near_w, c.w);
      x = std::max(x, std::fabs(c.x / c.w));
      y = std::max(y, std::fabs(c.y / c.w));
      const double clip[3] = {c.x, c.y, c.w};
      for (int j = 0; j < 3; j++) {
        g[i][j] = m.cof[0][j] * clip[0] + m.cof[1][j] * clip[1] + m.cof[2][j] * clip[2];
        g_sum[j] += g[i][j];
      }
      g_most = std::max(g_most, std::sqrt(dot3(g[i], g[i])));
    }
    double figure = k * window_hull_pixels(v, points, 8);
    if (!m.ok || !finite || !(near_w > 1e-9) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(g_most))
      return figure;
    double facing = 1;
    const double sum_length = std::sqrt(dot3(g_sum, g_sum));
    if (node.face_half < kRightAngle && sum_length > 0) {
      double spread = 0;
      for (const auto &gi : g) {
        const double length = std::sqrt(dot3(gi, gi));
        spread = length > 0 ? std::max(spread, std::acos(std::clamp(dot3(gi, g_sum) / (length * sum_length), -1.0, 1.0)))
                            : kWide;
      }
      if (spread < kRightAngle) {
        const double face[3] = {node.face_axis[0], node.face_axis[1], node.face_axis[2]};
        const double psi = std::acos(std::clamp(dot3(face, g_sum) / sum_length, -1.0, 1.0));
        facing = most_cosine(psi - spread - node.face_half, psi + spread + node.face_half);
      }
    }
    const double quarter = 0.25 * v.width * v.height;
    const double shown = std::min(m.cofactor * std::sqrt(1 + x * x + y * y) / (near_w * near_w),
                                  g_most / (near_w * near_w * near_w));
    // A step e moves the window point by (half width (a_x - ndc_x a_w), half height
    // (a_y - ndc_y a_w)) . e / w: at most the fixed rows' stretch and the rank-one
    // rest's, over the nearest w.
    const double length = (m.across + m.w * std::hypot(0.5 * v.width * x, 0.5 * v.height * y)) / near_w;
    const double bound = quarter * shown * facing * node.area + 1.25 * length * node.edges + 4 * k;
    if (std::isfinite(bound)) figure = std::min(figure, bound);
    return figure;
  };
  // Flattened onto the floor: the slid corners, and where the box's edges cross the
  // floor (the slides meet there), which hold the slid box.
  auto floor = [&] {
    double points[20][3];
    int n = 0;
    for (const auto &p : slid) std::copy(p, p + 3, points[n++]);
    if (lowest < 0 && highest > 0) {
      for (int a = 0; a < 8; a++) {
        for (int bit = 1; bit < 8; bit <<= 1) {
          const int b = a | bit;
          if (b == a || (w[a][2] < 0) == (w[b][2] < 0)) continue;
          const double t = w[a][2] / (w[a][2] - w[b][2]);
          for (int j = 0; j < 3; j++) points[n][j] = w[a][j] + t * (w[b][j] - w[a][j]);
          points[n++][2] = 0;
        }
      }
    }
    return k * window_hull_pixels(v, points, n);
  };
  // The hull of the box (mirrored or not) and its slides: what a volume whose
  // vertices may slide or stand draws within.
  auto swept = [&](int mirror) {
    double points[16][3];
    for (int i = 0; i < 8; i++) {
      std::copy(w[i], w[i] + 3, points[i]);
      if (mirror) points[i][2] = -points[i][2];
      std::copy(slid[i], slid[i] + 3, points[8 + i]);
    }
    return k * window_hull_pixels(v, points, 16);
  };

  const bool volumes = ask.draws[VOLUME] > 0 || ask.draws[VOLUME_MIRROR] > 0;
  // Whether the box's shadow vertices all stand (0), all slide (1) or may do
  // either (2) in the volume.
  int state = 2;
  if (volumes) {
    const int side = lowest >= 0 ? 0 : highest < 0 ? 1 : -1;
    if (ask.flat || !node.normal) {
      state = 0;
    } else if (side >= 0 && ask.model_light_ok[side] && node.half < kRightAngle) {
      const double *l = ask.model_light[side];
      const double axis[3] = {node.axis[0], node.axis[1], node.axis[2]};
      const double phi = std::acos(std::clamp(dot3(axis, l), -1.0, 1.0));
      if (phi - node.half > kRightAngle + kSideMargin) state = 0;
      if (!node.zero_normal && phi + node.half < kRightAngle - kSideMargin) state = 1;
    }
  }
  if (ask.draws[OWN] > 0 || (volumes && state == 0)) f.pass[OWN] = image(0);
  if (ask.draws[MIRROR] > 0 || (ask.draws[VOLUME_MIRROR] > 0 && state == 0)) f.pass[MIRROR] = image(1);
  if (ask.draws[FLOOR] > 0 || (volumes && state == 1)) f.pass[FLOOR] = floor();
  // A box all on one side of the floor whose triangles each stand or slide whole
  // draws each either where it stands or flattened: at most both counts.
  const bool whole = node.flat && (lowest >= 0 || highest < 0);
  if (volumes && state == 2 && whole) {
    if (ask.draws[VOLUME] > 0 && f.pass[OWN] == 0) f.pass[OWN] = image(0);
    if (ask.draws[VOLUME_MIRROR] > 0 && f.pass[MIRROR] == 0) f.pass[MIRROR] = image(1);
    if (f.pass[FLOOR] == 0) f.pass[FLOOR] = floor();
  }
  auto volume = [&](int mirror) {
    const double stands = f.pass[mirror ? MIRROR : OWN];
    if (state == 0) return stands;
    if (state == 1) return f.pass[FLOOR];
    return whole ? stands + f.pass[FLOOR] : swept(mirror);
  };
  if (ask.draws[VOLUME] > 0) f.pass[VOLUME] = volume(0);
  if (ask.draws[VOLUME_MIRROR] > 0) f.pass[VOLUME_MIRROR] = volume(1);
  return f;
}

bool ModelFill::prepare(const WindowView &view, const ModelPasses &passes, const float pos[3], const float rot[12],
                        const float scale[3], Ask *out) {
  Ask &ask = *out;
  ask.view = &view;
  const int draws[PASSES] = {passes.own, passes.mirror, passes.floor, passes.volume, passes.volume_mirror};
  int all = 0;
  for (int p = 0; p < PASSES; p++) {
    ask.draws[p] = std::clamp(draws[p], 0, 1000);
    all += ask.draws[p];
  }
  if (all == 0) return false;
  for (int i = 0; i < 3; i++) {
    ask.pos[i] = pos[i];
    for (int j = 0; j < 3; j++) ask.basis[i][j] = static_cast<double>(rot[4 * i + j]) * scale[j];
  }
  for (int i = 0; i < 3; i++) ask.light[i] = passes.light[i];
  ask.flat = !(std::fabs(ask.light[2]) > MODEL_FILL_FLAT_LIGHT);
  for (int side = 0; side < 2; side++) {
    const double l[3] = {ask.light[0], ask.light[1], side ? -ask.light[2] : ask.light[2]};
    double *m = ask.model_light[side];
    for (int j = 0; j < 3; j++) m[j] = ask.basis[0][j] * l[0] + ask.basis[1][j] * l[1] + ask.basis[2][j] * l[2];
    const double length = std::sqrt(dot3(m, m));
    ask.model_light_ok[side] = length > 1e-12 && std::isfinite(length);
    if (ask.model_light_ok[side])
      for (int j = 0; j < 3; j++) m[j] /= length;
  }
  // The clip rows x, y and w from the model's space: the view's rows times the
  // basis (its third row turned round in the mirror).
  for (int mirror = 0; mirror < 2; mirror++) {
    double rows[3][3];
    const int clip_row[3] = {0, 1, 3};
    for (int r = 0; r < 3; r++) {
      for (int j = 0; j < 3; j++) {
        double sum = 0;
        for (int k = 0; k < 3; k++) sum += view.m[4 * k + clip_row[r]] * ask.basis[k][j] * (mirror && k == 2 ? -1 : 1);
        rows[r][j] = sum;
      }
    }
    double cofactor[3][3];
    cross3(rows[1], rows[2], cofactor[0]);
    cross3(rows[2], rows[0], cofactor[1]);
    cross3(rows[0], rows[1], cofactor[2]);
    Ask::Image &m = ask.image[mirror];
    // The 2 x 3 matrix of the window rows: its stretch is the root of the larger
    // eigenvalue of its 2 x 2 Gram matrix.
    const double hw = 0.5 * view.width, hh = 0.5 * view.height;
    const double p = hw * hw * dot3(rows[0], rows[0]), r = hh * hh * dot3(rows[1], rows[1]);
    const double q = hw * hh * dot3(rows[0], rows[1]);
    m.across = std::sqrt(0.5 * (p + r) + std::sqrt(0.25 * (p - r) * (p - r) + q * q));
    m.w = std::sqrt(dot3(rows[2], rows[2]));
    m.cofactor = stretch_bound(cofactor);
    for (int r = 0; r < 3; r++)
      for (int j = 0; j < 3; j++) m.cof[r][j] = cofactor[r][j];
    m.ok = std::isfinite(m.across + m.w + m.cofactor);
  }
  ask.window = window_view_pixels(view);
  ask.open_above = ask.window * all * kOpenShare;
  return true;
}

double ModelFill::triangle_pixels(const WindowView &view, const ModelPasses &passes, const float pos[3],
                                  const float rot[12], const float scale[3]) const {
  Ask ask;
  if (!prepare(view, passes, pos, rot, scale, &ask)) return 0;
  double sum = 0;
  for (uint32_t t : order_) sum += leaf_triangle(ask, t).score(ask);
  return sum;
}

// Where a walk ends: the least count of the first pose over every cut it passed
// (each an upper bound), and the first pose's count less the second's over the
// last cut, whose boxes are the same in both.
struct ModelFill::Walked {
  double least = 0;
  double change = 0;
  int opened = 0;
};

ModelFill::Walked ModelFill::walk(const Ask *asks, int poses, int most) const {
  // The boxes that count the most in either pose opened first: every set of boxes
  // that holds each triangle once is a bound of each pose. What the first pose
  // adds over the second is counted over the same set: a leaf's triangles each
  // alone, a box left whole as a whole. A figure is a bound whose overcount
  // differs from pose to pose (a triangle's by its edges, a box's by how near its
  // nearest corner stands), so one that counts less in the first pose says nothing
  // of what its own drawing adds there: it adds nothing, never takes away what
  // the others add.
  struct Open {
    double key;
    double score[2];
    double adds;
    uint32_t node;
    bool operator<(const Open &o) const { return key < o.key; }
  };
  auto open_of = [&](uint32_t node) {
    const Node &n = nodes_[node];
    Open o{0, {0, 0}, 0, node};
    if (n.leaf) {
      for (uint32_t i = n.first; i < n.first + n.count; i++) {
        double one[2] = {0, 0};
        for (int p = 0; p < poses; p++) one[p] = leaf_triangle(asks[p], order_[i]).score(asks[p]);
        for (int p = 0; p < poses; p++) o.score[p] += one[p];
        o.adds += std::max(0.0, one[0] - one[1]);
      }
    } else {
      for (int p = 0; p < poses; p++) o.score[p] = node_figure(asks[p], n).score(asks[p]);
      o.adds = std::max(0.0, o.score[0] - o.score[1]);
    }
    o.key = poses > 1 ? std::max(o.score[0], o.score[1]) : o.score[0];
    return o;
  };
  std::array<Open, MODEL_FILL_OPENED + 2> heap;
  size_t size = 0;
  // The cut's count in each pose, and what its leaves add.
  double total[2] = {0, 0}, leaves_add = 0;
  auto take = [&](const Open &o) {
    for (int p = 0; p < poses; p++) total[p] += o.score[p];
    if (nodes_[o.node].leaf) {
      leaves_add += o.adds;
    } else {
      heap[size++] = o;
      std::push_heap(heap.begin(), heap.begin() + size);
    }
  };
  take(open_of(0));
  Walked walked;
  walked.least = total[0];
  const double open_above = asks[0].open_above;
  for (; size > 0 && walked.opened < most && heap[0].key > open_above; walked.opened++) {
    std::pop_heap(heap.begin(), heap.begin() + size);
    const Open top = heap[--size];
    for (int p = 0; p < poses; p++) total[p] -= top.score[p];
    const Node &n = nodes_[top.node];
    for (uint32_t c = n.first; c < n.first + 2; c++) take(open_of(c));
    walked.least = std::min(walked.least, total[0]);
  }
  walked.change = leaves_add;
  for (size_t i = 0; i < size; i++) walked.change += heap[i].adds;
  return walked;
}

double ModelFill::pixels(const WindowView &view, const ModelPasses &passes, const float pos[3], const float rot[12],
                         const float scale[3], int *open_left) const {
  Ask ask;
  if (nodes_.empty() || !prepare(view, passes, pos, rot, scale, &ask)) return 0;
  const int most = std::min(MODEL_FILL_OPENED, open_left ? std::max(0, *open_left) : MODEL_FILL_OPENED);
  const Walked walked = walk(&ask, 1, most);
  if (open_left) *open_left -= walked.opened;
  return std::max(0.0, walked.least);
}

double ModelFill::change_pixels(const WindowView &view, const ModelPasses &passes, const float pos[3],
                                const float rot[12], const float scale[3], const float was_scale[3],
                                int *open_left) const {
  Ask asks[2];
  if (nodes_.empty() || !prepare(view, passes, pos, rot, scale, &asks[0])) return 0;
  prepare(view, passes, pos, rot, was_scale, &asks[1]);
  // Each box opened is figured in both poses: it takes two from the frame's boxes,
  // as two asks of the one pose would. Past them it still opens its least, so that
  // a change asked late in a frame is charged about what it adds, not the
  // difference of two whole boxes' overcounts.
  const int left = open_left ? std::max(0, *open_left) / 2 : MODEL_FILL_OPENED;
  const int most = std::min(MODEL_FILL_OPENED, std::max(MODEL_FILL_CHANGE_OPENED, left));
  const Walked walked = walk(asks, 2, most);
  if (open_left) *open_left = std::max(0, *open_left - 2 * walked.opened);
  // What the change adds is no more than what the model fills at scale.
  return std::clamp(walked.change, 0.0, std::max(0.0, walked.least));
}
