// Tube extrusion: texture-generation contexts, sweep geometry and the two outputs.
// See tubes.h.
#include "render/tubes.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <new>

#include "render_math/matrix.h"

namespace {

// ---- sinks ----

class GlTubeSink final : public TubeSink {
 public:
  void push_frame(const double m[16]) override {
    glPushMatrix();
    // The frame multiplies the caller's modelview matrix and does not replace it, so every push
    // needs its pop before the next segment; otherwise the frames would compound.
    glMultMatrixd(m);
  }
  void pop_frame() override { glPopMatrix(); }
  void begin(unsigned mode) override { glBegin(mode); }
  void end() override { glEnd(); }
  void normal(const double n[3]) override { glNormal3dv(n); }
  void texcoord(double s, double t) override { glTexCoord2d(s, t); }
  void vertex(const double p[3]) override { glVertex3dv(p); }
};

GlTubeSink gl_sink;
TubeSink *installed_sink = nullptr;

// Looked up on each use, so a texture coordinate goes to whichever sink is installed at that
// moment, while GlOutput holds the reference it was built with for the whole call.
TubeSink &sink() { return installed_sink ? *installed_sink : gl_sink; }

// ---- texture-generation contexts ----

enum { TUBE_END_FRONT = 1, TUBE_END_BACK = 2 };

// One context per texture mode. Only the callbacks are preset; the rest starts at
// zero and carries over from call to call.
struct TubeContext {
  // sweep calls this once per segment, after the caps and before the facets; next is the index of
  // the point the segment ends at.
  void (*begin_segment)(TubeContext &, int next, double length);
  void (*gen_vertex)(TubeContext &, const double p[3], int index, int end, TubeVertex *out);
  // Must run before gen_vertex for the same facet, because the normal-based modes read the normal
  // it stores.
  void (*gen_normal)(TubeContext &, const double n[3]);
  // Zero until the first vertex of a segment has been generated; prev_s and prev_t mean nothing
  // before that, so the first vertex is taken without unwrapping.
  int seam_started;
  int segment_number;
  double segment_length;
  double accumulated_length;
  double prev_s;
  double prev_t;
  double saved_normal[3];
  // Borrowed from the caller and set by start_call. They keep their old values after an extrusion
  // returns, so nothing may read them between calls.
  const double (*contour)[2];
  const double (*contour_normals)[2];
};

void begin_none(TubeContext &, int, double) {}
void vertex_none(TubeContext &, const double *, int, int, TubeVertex *) {}
void normal_none(TubeContext &, const double *) {}

// The tube's length so far runs on from segment to segment; a segment ending at
// point 2 or earlier starts a new tube.
void begin_length(TubeContext &c, int next, double length) {
  // Adds the segment before this one, whose length is still stored, so the order of these two
  // lines matters. With segments of length 2 and then 3, the first has t from 0 to 2 and the
  // second gets accumulated_length 2 and t from 2 to 5.
  c.accumulated_length += c.segment_length;
  c.segment_length = length;
  c.segment_number = next - 1;
  // Comes after the addition so that the last segment length of an earlier tube is discarded with
  // the rest.
  if (c.segment_number <= 1) c.accumulated_length = 0.0;
  c.seam_started = 0;
}

void begin_sphere(TubeContext &c, int next, double length) {
  c.segment_number = next - 1;
  c.segment_length = length;
  c.seam_started = 0;
}

void save_normal(TubeContext &c, const double n[3]) {
  for (int i = 0; i < 3; i++) c.saved_normal[i] = n[i];
}

// A generated pair becomes GL's current texture coordinate and the record's s, t.
void put_pair(TubeVertex *out, double s, double t) {
  sink().texcoord(s, t);
  out->s = static_cast<float>(s);
  out->t = static_cast<float>(t);
}

// t along the tube: the front loop at the length so far, the back loop one
// segment further.
bool length_t(const TubeContext &c, int end, double *t) {
  // The caller writes no coordinate when this returns false, so t is set only for the two known
  // ends.
  if (end == TUBE_END_FRONT) {
    *t = c.accumulated_length;
    return true;
  }
  if (end == TUBE_END_BACK) {
    *t = c.accumulated_length + c.segment_length;
    return true;
  }
  return false;
}

// Texture coordinates may run past 0..1 but never jump by almost 1 between
// neighbouring vertices: a step of more than 0.6 is taken the short way round.
double unwrap(double value, double prev) {
  // For example, prev 0.95 and value 0.05 differ by 0.9, giving 1.05; prev 0.05 and value 0.95
  // give -0.05. Callers store the unwrapped result as the next prev, so a run of vertices can
  // carry on past the seam.
  if (prev - value > 0.6) return value + 1.0;
  if (prev - value < -0.6) return value - 1.0;
  return value;
}

void planar(TubeContext &c, double x, int end, TubeVertex *out) {
  double t;
  if (length_t(c, end, &t)) put_pair(out, x, t);
}

void cylinder(TubeContext &c, double x, double y, int end, TubeVertex *out) {
  // The angle is measured from +y towards +x: +y gives 0.5, +x gives 0.75, -x gives 0.25, and the
  // seam lies at -y. The zero vector gives 0.5.
  double s = 0.5 + std::atan2(x, y) * 0.5 / M_PI;
  if (c.seam_started == 0) {
    c.seam_started = 1;
  } else {
    s = unwrap(s, c.prev_s);
  }
  // Stored even when no pair is put out, and after unwrapping, so the next vertex is compared with
  // the value actually used.
  c.prev_s = s;
  double t;
  if (length_t(c, end, &t)) put_pair(out, s, t);
}

// (x, y, z) a unit vector, or the zero vector (the equator). z is held to -1..1 so
// that rounding never takes acos out of its range.
void sphere(TubeContext &c, double x, double y, double z, TubeVertex *out) {
  const double zc = z > 1.0 ? 1.0 : z < -1.0 ? -1.0 : z;
  // Runs from 0 at z = -1 through 0.5 on the equator to 1 at z = +1.
  double t = 1.0 - std::acos(zc) / M_PI;
  double s = 0.5 + std::atan2(x, y) * 0.5 / M_PI;
  if (c.seam_started == 0) {
    c.seam_started = 1;
  } else {
    t = unwrap(t, c.prev_t);
    s = unwrap(s, c.prev_s);
  }
  c.prev_t = t;
  c.prev_s = s;
  put_pair(out, s, t);
}

// v over its length; the zero vector stays zero.
void unit(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0)
    for (int i = 0; i < 3; i++) v[i] /= l;
}

// Positions arrive in the segment's own frame, so p[0] is the offset across the tube and not a
// world coordinate.
void vertex_pos_planar(TubeContext &c, const double p[3], int, int end, TubeVertex *out) {
  planar(c, p[0], end, out);
}
void vertex_normal_planar(TubeContext &c, const double *, int, int end, TubeVertex *out) {
  // Reads what save_normal stored for the current facet, so all six vertices of a facet share one
  // s.
  planar(c, c.saved_normal[0], end, out);
}
void vertex_pos_cylinder(TubeContext &c, const double p[3], int, int end, TubeVertex *out) {
  // Dropping z leaves only the direction around the tube's axis, so the slant of a cut does not
  // change s.
  double v[3] = {p[0], p[1], 0.0};
  unit(v);
  cylinder(c, v[0], v[1], end, out);
}
void vertex_normal_cylinder(TubeContext &c, const double *, int, int end, TubeVertex *out) {
  cylinder(c, c.saved_normal[0], c.saved_normal[1], end, out);
}
void vertex_pos_sphere(TubeContext &c, const double p[3], int, int, TubeVertex *out) {
  // The local origin is the segment's start point, so the direction is taken from there and t
  // depends on how far down the segment the vertex lies.
  double v[3] = {p[0], p[1], p[2]};
  unit(v);
  sphere(c, v[0], v[1], v[2], out);
}
void vertex_normal_sphere(TubeContext &c, const double *, int, int, TubeVertex *out) {
  sphere(c, c.saved_normal[0], c.saved_normal[1], c.saved_normal[2], out);
}
void vertex_contour_planar(TubeContext &c, const double *, int index, int end, TubeVertex *out) {
  // Uses the contour as the caller gave it, before any transform or cut, so s for a contour point
  // stays the same along the whole tube.
  planar(c, c.contour[index][0], end, out);
}
void vertex_contour_normal_planar(TubeContext &c, const double *, int index, int end,
                                  TubeVertex *out) {
  // Without contour normals nothing is put out: the sink's current coordinate and the record's s
  // and t stay as they were.
  if (c.contour_normals) planar(c, c.contour_normals[index][0], end, out);
}
void vertex_contour_cylinder(TubeContext &c, const double *, int index, int end,
                             TubeVertex *out) {
  double v[3] = {c.contour[index][0], c.contour[index][1], 0.0};
  unit(v);
  cylinder(c, v[0], v[1], end, out);
}
void vertex_contour_normal_cylinder(TubeContext &c, const double *, int index, int end,
                                    TubeVertex *out) {
  if (c.contour_normals)
    cylinder(c, c.contour_normals[index][0], c.contour_normals[index][1], end, out);
}
void vertex_contour_sphere(TubeContext &c, const double p[3], int index, int, TubeVertex *out) {
  // Mixes the untransformed contour x and y with the z of the cut vertex, so transforms reach this
  // mode only through z.
  double v[3] = {c.contour[index][0], c.contour[index][1], p[2]};
  unit(v);
  sphere(c, v[0], v[1], v[2], out);
}
// The contour normal on the sphere's equator: t stays 0.5 unless the previous t
// was already past the seam.
void vertex_contour_normal_sphere(TubeContext &c, const double *, int index, int,
                                  TubeVertex *out) {
  if (!c.contour_normals) return;
  const double nx = c.contour_normals[index][0], ny = c.contour_normals[index][1];
  // atan2 depends only on the ratio of the two components, so the contour normal need not have
  // unit length here.
  double s = std::atan2(nx, ny) * 0.5 / M_PI + 0.5;
  double t = 0.5;
  if (c.seam_started == 0) {
    c.seam_started = 1;
    c.prev_t = 0.5;
  } else {
    if (c.prev_t - 0.5 > 0.6)
      t = 1.5;
    else if (c.prev_t - 0.5 < -0.6)
      t = -0.5;
    c.prev_t = t;
    s = unwrap(s, c.prev_s);
  }
  c.prev_s = s;
  put_pair(out, s, t);
}

// Indexed directly by TubeTexMode, so the rows must stay in the order of that enum. A row whose
// vertex callback reads saved_normal needs save_normal; planar and cylinder rows need begin_length
// because their t is a length, while sphere rows take t from a direction.
TubeContext contexts[TUBE_CONTEXTS] = {
    {begin_none, vertex_none, normal_none, 0, 0, 0, 0, 0, 0, {}, nullptr, nullptr},
    {begin_length, vertex_pos_planar, normal_none, 0, 0, 0, 0, 0, 0, {}, nullptr, nullptr},
    {begin_length, vertex_normal_planar, save_normal, 0, 0, 0, 0, 0, 0, {}, nullptr, nullptr},
    {begin_length, vertex_pos_cylinder, normal_none, 0, 0, 0, 0, 0, 0, {}, nullptr, nullptr},
    {begin_length, vertex_normal_cylinder, save_normal, 0, 0, 0, 0, 0, 0, {}, nullptr, nullptr},
    {begin_sphere, vertex_pos_sphere, normal_none, 0, 0, 0, 0, 0, 0, {}, nullptr, nullptr},
    {begin_sphere, vertex_normal_sphere, save_normal, 0, 0, 0, 0, 0, 0, {}, nullptr, nullptr},
    {begin_length, vertex_contour_planar, normal_none, 0, 0, 0, 0, 0, 0, {}, nullptr, nullptr},
    {begin_length, vertex_contour_normal_planar, normal_none, 0, 0, 0, 0, 0, 0, {}, nullptr,
     nullptr},
    {begin_length, vertex_contour_cylinder, normal_none, 0, 0, 0, 0, 0, 0, {}, nullptr, nullptr},
    {begin_length, vertex_contour_normal_cylinder, normal_none, 0, 0, 0, 0, 0, 0, {}, nullptr,
     nullptr},
    {begin_sphere, vertex_contour_sphere, normal_none, 0, 0, 0, 0, 0, 0, {}, nullptr, nullptr},
    {begin_sphere, vertex_contour_normal_sphere, normal_none, 0, 0, 0, 0, 0, 0, {}, nullptr,
     nullptr},
};
// Kept within 0..12 by tube_select_context, which is why the table is indexed without a check.
int current_context = 0;

// ---- small vector helpers ----

double dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double length(const double a[3]) { return std::sqrt(dot(a, a)); }
void sub(const double a[3], const double b[3], double out[3]) {
  for (int i = 0; i < 3; i++) out[i] = a[i] - b[i];
}
// u reflected in the plane through the origin with unit normal n.
void reflect(double u[3], const double n[3]) {
  // Relies on n having unit length; the sign of n makes no difference, and a zero n leaves u
  // unchanged.
  const double d = 2.0 * dot(u, n);
  for (int i = 0; i < 3; i++) u[i] -= d * n[i];
}

// A contour point through a point's transform.
void transform_point(const double xf[2][3], const double c[2], double out[2]) {
  out[0] = xf[0][0] * c[0] + xf[0][1] * c[1] + xf[0][2];
  out[1] = xf[1][0] * c[0] + xf[1][1] * c[1] + xf[1][2];
}

// A contour normal through a point's transform: unchanged under no rotation or
// shear and equal scaling, otherwise through the inverse-transpose and renormalised
// (a transform that flattens it leaves the zero normal).
void transform_normal(const double xf[2][3], const double n[2], double out[3]) {
  out[2] = 0.0;
  // In this case the normal is copied without being renormalised, so its length remains the
  // caller's.
  if (xf[0][1] == 0.0 && xf[1][0] == 0.0 && xf[0][0] == xf[1][1]) {
    out[0] = n[0];
    out[1] = n[1];
    return;
  }
  // This is the inverse-transpose without the division by the determinant, so a flattening
  // transform causes no division by zero. Scaling x by 2 and y by 1 turns (0.6, 0.8) into (0.6,
  // 1.6), then about (0.35, 0.94) once normalised.
  out[0] = xf[1][1] * n[0] - xf[1][0] * n[1];
  out[1] = -xf[0][1] * n[0] + xf[0][0] * n[1];
  const double l = std::sqrt(out[0] * out[0] + out[1] * out[1]);
  if (l > 0.0) out[0] /= l, out[1] /= l;
}

// The facet normals of a segment: those of its front loop's contour (the
// transform of point `at`), or the contour normals as given; none gives zero.
void facet_normals(int ncp, const double normals[][2], const double transforms[][2][3], int at,
                   double out[]) {
  // Normal j belongs to the facet between contour points j and j + 1, and one normal serves both
  // ends of that facet.
  for (int j = 0; j < ncp; j++) {
    double *n = out + 3 * j;
    if (!normals) {
      n[0] = n[1] = n[2] = 0.0;
    } else if (transforms) {
      transform_normal(transforms[at], normals[j], n);
    } else {
      n[0] = normals[j][0], n[1] = normals[j][1], n[2] = 0.0;
    }
  }
}

// ---- the two outputs ----

// Which loop a facet vertex comes from, and its contour index.
struct FacetCorner {
  bool back;
  bool upper;  // contour point b of the facet rather than a
};
// Both tables list the same two triangles with the same winding; the first triangle merely starts
// at a different corner. The order also decides which vertex anchors the seam: GL starts a segment
// at point a of the front loop, the mesh at point b.
constexpr FacetCorner GL_FACET_ORDER[6] = {{false, false}, {true, false}, {false, true},
                                           {true, false},  {true, true},  {false, true}};
constexpr FacetCorner MESH_FACET_ORDER[6] = {{false, true}, {false, false}, {true, false},
                                             {true, false}, {true, true},   {false, true}};

// The cap normal faces away from the tube: +z (local) at the front, -z at the back.
void cap_normal(const double plane[3], bool front, double n[3]) {
  // The bisecting normal can come with either sign. On a straight tube it is (0, 0, -1) in the
  // local frame, so it is flipped at the front and kept at the back.
  const bool flip = front ? plane[2] < 0.0 : plane[2] > 0.0;
  for (int i = 0; i < 3; i++) n[i] = flip ? -plane[i] : plane[i];
}

// The data argument of these callbacks is the pointer given to gluTessBeginPolygon, which is the
// sink.
void GLAPIENTRY tess_begin(GLenum type, void *data) { static_cast<TubeSink *>(data)->begin(type); }
void GLAPIENTRY tess_vertex(void *vertex, void *data) {
  static_cast<TubeSink *>(data)->vertex(static_cast<const double *>(vertex));
}
void GLAPIENTRY tess_end(void *data) { static_cast<TubeSink *>(data)->end(); }

class GlOutput {
 public:
  GlOutput(TubeSink &s, TubeContext &c, int *order) : sink_(s), ctx_(c), order_(order) {}

  void push_frame(const double m[16]) { sink_.push_frame(m); }
  void pop_frame() { sink_.pop_frame(); }
  // Drawing has no capacity limit, so sweep never stops early for this output.
  bool full() const { return false; }

  // The front loop as one polygon, skipping every point colinear with the one
  // passed before it and the one after it.
  void front_cap(const double plane[3], double *loop, int ncp) {
    const int k = ncp - 1;
    int count = 0;
    // Starting from the last point lets a closed contour drop its repeated point: point 0
    // coincides with it and is skipped. A closed square of five points yields the order 1, 2, 3,
    // 4.
    const double *prev = loop + 3 * k;
    for (int j = 0; j < k; j++) {
      // A skipped point does not become prev, so the next one is tested against the last point
      // kept.
      if (tube_colinear(prev, loop + 3 * j, loop + 3 * (j + 1))) continue;
      order_[count++] = j;
      prev = loop + 3 * j;
    }
    // Point k is tested outside the loop because its successor is the first point kept, which is
    // known only now.
    const double *first = loop + 3 * (count > 0 ? order_[0] : 0);
    if (!tube_colinear(prev, loop + 3 * k, first)) order_[count++] = k;
    cap(plane, true, loop, count);
  }

  // The back loop likewise, walked the other way round.
  void back_cap(const double plane[3], double *loop, int ncp) {
    const int k = ncp - 1;
    int count = 0;
    // Here point 0 is the reference and the repeated point k is the one skipped, so the closed
    // square of five points yields 3, 2, 1, 0. The reversed walk matches a cap facing the other
    // way.
    const double *prev = loop;
    for (int j = k; j >= 1; j--) {
      if (tube_colinear(prev, loop + 3 * j, loop + 3 * (j - 1))) continue;
      order_[count++] = j;
      prev = loop + 3 * j;
    }
    const double *first = loop + 3 * (count > 0 ? order_[0] : k);
    if (!tube_colinear(prev, loop, first)) order_[count++] = 0;
    cap(plane, false, loop, count);
  }

  // One triangle batch for the segment: two triangles per facet.
  void facets(const double *front, const double *back, const double *normals, int ncp) {
    const int k = ncp - 1;
    sink_.begin(GL_TRIANGLES);
    for (int j = 0; j < ncp; j++) {
      // The last facet joins the last contour point back to the first. When the contour already
      // repeats its first point, that facet has no width but is still put out.
      const int a = j < k ? j : k, b = j < k ? j + 1 : 0;
      const double *n = normals + 3 * a;
      ctx_.gen_normal(ctx_, n);
      sink_.normal(n);
      for (const FacetCorner &c : GL_FACET_ORDER) {
        const int index = c.upper ? b : a;
        const double *p = (c.back ? back : front) + 3 * index;
        // The texture coordinate has to be set before the vertex call, since GL attaches the
        // current one to each vertex. scratch_ only takes the record's s and t, which this output
        // does not read.
        ctx_.gen_vertex(ctx_, p, index, c.back ? TUBE_END_BACK : TUBE_END_FRONT, &scratch_);
        sink_.vertex(p);
      }
    }
    sink_.end();
  }

 private:
  // Cap vertices carry no texture coordinate of their own.
  void cap(const double plane[3], bool front, double *loop, int count) {
    double n[3];
    cap_normal(plane, front, n);
    // The normal goes out even when too few points remain for a polygon.
    ctx_.gen_normal(ctx_, n);
    sink_.normal(n);
    if (count < 3) return;
    GLUtesselator *tess = gluNewTess();
    if (!tess) return;
    // The _DATA variants are used because they pass the polygon's data pointer along, which lets
    // plain functions reach the sink.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(tess_begin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(tess_vertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(tess_end));
    gluTessBeginPolygon(tess, &sink_);
    gluTessBeginContour(tess);
    for (int i = 0; i < count; i++) {
      double *p = loop + 3 * order_[i];
      // GLU keeps this pointer and hands it back to tess_vertex, possibly not before
      // gluTessEndPolygon, so the loop must stay unchanged in the work storage until then.
      gluTessVertex(tess, p, p);
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
  }

  TubeSink &sink_;
  TubeContext &ctx_;
  int *order_;  // room for ncp indices: the cap's polygon
  TubeVertex scratch_{};
};

class MeshOutput {
 public:
  // A null array or a capacity below 1 is treated as no room at all, so the first record asked for
  // ends the sweep.
  MeshOutput(TubeContext &c, TubeVertex *out, int capacity)
      : ctx_(c), out_(out), capacity_(out && capacity > 0 ? capacity : 0) {}

  void push_frame(const double m[16]) {
    mat4_from_values(&frame_, static_cast<float>(m[0]), static_cast<float>(m[1]),
                     static_cast<float>(m[2]), static_cast<float>(m[3]), static_cast<float>(m[4]),
                     static_cast<float>(m[5]), static_cast<float>(m[6]), static_cast<float>(m[7]),
                     static_cast<float>(m[8]), static_cast<float>(m[9]), static_cast<float>(m[10]),
                     static_cast<float>(m[11]), static_cast<float>(m[12]),
                     static_cast<float>(m[13]), static_cast<float>(m[14]),
                     static_cast<float>(m[15]));
  }
  // Nothing to restore: push_frame overwrites the one stored frame for each segment.
  void pop_frame() {}
  bool full() const { return full_; }
  int written() const { return written_; }

  // A fan from the last loop point, one triangle per point that is not colinear
  // with the last one used and the next.
  void front_cap(const double plane[3], const double *loop, int ncp) {
    double n[3];
    cap_normal(plane, true, n);
    ctx_.gen_normal(ctx_, n);
    const int k = ncp - 1;
    // With last starting at the apex, the first triangle has two equal corners and no area, yet
    // takes three records. A closed square of five points gives (4, 4, 1), (4, 1, 2) and (4, 2,
    // 3), the ncp - 2 triangles that the record count in tubes.h relies on.
    const double *apex = loop + 3 * k, *last = apex;
    for (int j = 0; j < k && !full_; j++) {
      const double *p = loop + 3 * j;
      if (tube_colinear(last, p, loop + 3 * (j + 1))) continue;
      triangle(apex, last, p, n);
      last = p;
    }
  }

  void back_cap(const double plane[3], const double *loop, int ncp) {
    double n[3];
    cap_normal(plane, false, n);
    ctx_.gen_normal(ctx_, n);
    const int k = ncp - 1;
    // The mirror of the front cap, fanning from point 0: the closed square gives (0, 0, 3), (0, 3,
    // 2) and (0, 2, 1).
    const double *apex = loop, *last = apex;
    for (int j = k; j >= 1 && !full_; j--) {
      const double *p = loop + 3 * j;
      if (tube_colinear(last, p, loop + 3 * (j - 1))) continue;
      triangle(apex, last, p, n);
      last = p;
    }
  }

  void facets(const double *front, const double *back, const double *normals, int ncp) {
    const int k = ncp - 1;
    for (int j = 0; j < ncp && !full_; j++) {
      const int a = j < k ? j : k, b = j < k ? j + 1 : 0;
      const double *n = normals + 3 * a;
      ctx_.gen_normal(ctx_, n);
      for (const FacetCorner &c : MESH_FACET_ORDER) {
        // The record is claimed before any texture coordinate is generated, so a vertex without
        // room changes neither the context nor the sink.
        TubeVertex *v = take();
        if (!v) return;
        const int index = c.upper ? b : a;
        const double *p = (c.back ? back : front) + 3 * index;
        // Writes only s and t, and place writes only position and normal, so neither overwrites
        // the other. A mode that generates nothing leaves the caller's s and t in the record.
        ctx_.gen_vertex(ctx_, p, index, c.back ? TUBE_END_BACK : TUBE_END_FRONT, v);
        place(v, p, n);
      }
    }
  }

 private:
  TubeVertex *take() {
    // Room is counted in single records, so the output can end inside a triangle: when it fills
    // up, written_ equals the capacity, which need not be a multiple of three.
    if (written_ < capacity_) return &out_[written_++];
    if (!full_)
      fprintf(stderr, "Extrusion: Warning: vertex array full after %d vertices, tube cut short\n",
              written_);
    // Set after the message so that it is printed once per call; the loops and sweep test it to
    // stop.
    full_ = true;
    return nullptr;
  }

  // Cap corners carry no texture: s = t = 0.
  void triangle(const double *a, const double *b, const double *c, const double n[3]) {
    for (const double *p : {a, b, c}) {
      TubeVertex *v = take();
      if (!v) return;
      place(v, p, n);
      v->s = v->t = 0.0f;
    }
  }

  // Local point and normal into the world, in single precision.
  void place(TubeVertex *v, const double p[3], const double n[3]) {
    const Vec3f lp = {static_cast<float>(p[0]), static_cast<float>(p[1]),
                      static_cast<float>(p[2])};
    const Vec3f ln = {static_cast<float>(n[0]), static_cast<float>(n[1]),
                      static_cast<float>(n[2])};
    Vec3f wp, wn;
    mat4_transform_point(&wp, frame_, lp);
    // The frame's axes are perpendicular unit vectors, so the rotation that serves directions
    // serves normals too, with no inverse-transpose.
    mat4_rotate_vector(&wn, frame_, ln);
    v->position[0] = wp.x, v->position[1] = wp.y, v->position[2] = wp.z;
    v->normal[0] = wn.x, v->normal[1] = wn.y, v->normal[2] = wn.z;
  }

  TubeContext &ctx_;
  TubeVertex *out_;
  int capacity_;
  int written_ = 0;
  bool full_ = false;
  Matrix4 frame_{};
};

// The work storage of one call: front and back loop, facet normals (3 doubles per
// contour point each) and the cap polygon's indices. Hair contours fit on the stack.
class WorkStorage {
 public:
  explicit WorkStorage(int ncp) {
    // start_call has already refused counts below 1, so the conversion to an unsigned size cannot
    // wrap.
    const size_t n = static_cast<size_t>(ncp);
    if (n <= STACK_POINTS) {
      doubles_ = stack_doubles_;
      ints_ = stack_ints_;
    } else {
      heap_doubles_ = new (std::nothrow) double[9 * n];
      heap_ints_ = new (std::nothrow) int[n];
      doubles_ = heap_doubles_;
      ints_ = heap_ints_;
    }
    // If either allocation fails, the public pointers all stay null. Callers test front alone, and
    // the destructor frees whichever block was obtained.
    if (doubles_ && ints_) {
      front = doubles_;
      back = doubles_ + 3 * n;
      normals = doubles_ + 6 * n;
      order = ints_;
    }
  }
  ~WorkStorage() {
    delete[] heap_doubles_;
    delete[] heap_ints_;
  }
  // A copy would point into the other object's stack arrays, or free the same heap blocks twice.
  WorkStorage(const WorkStorage &) = delete;
  WorkStorage &operator=(const WorkStorage &) = delete;

  double *front = nullptr, *back = nullptr, *normals = nullptr;
  int *order = nullptr;

 private:
  static constexpr size_t STACK_POINTS = 80;
  double stack_doubles_[9 * STACK_POINTS];
  int stack_ints_[STACK_POINTS];
  double *heap_doubles_ = nullptr;
  int *heap_ints_ = nullptr;
  double *doubles_ = nullptr;
  int *ints_ = nullptr;
};

// The sweep common to both outputs: segment by segment from point 1 to point
// npoints - 2, each cut at both ends by the plane bisecting its bend.
template <class Output>
void sweep(Output &out, const WorkStorage &work, TubeContext &ctx, int ncp,
           const double contour[][2], const double normals[][2], const double up_in[3],
           int npoints, const double points[][3], const double transforms[][2][3]) {
  double up[3] = {0.0, 1.0, 0.0};
  if (up_in)
    for (int i = 0; i < 3; i++) up[i] = up_in[i];
  tube_up_sanity_check(up, npoints, points);

  double len, diff[3];
  // From here on, len is the length of the segment about to be drawn and next the index of its end
  // point.
  int next = tube_skip_degenerate(1, npoints, points, &len, diff);
  int i = 1;
  double bi0[3], bi1[3];
  tube_bisecting_plane(points[0], points[1], points[next], bi0);
  // Reflection in the bisecting plane turns the incoming direction into the reverse of the
  // outgoing one, so an up across the old segment lands across the new one without added twist.
  // Turning from +x to +y takes up (0, 1, 0) to (-1, 0, 0).
  reflect(up, bi0);
  // Every point from 1 to npoints - 2 coincides with its neighbour, so there is no segment to
  // draw.
  if (next >= npoints - 1) return;

  bool first = true;
  do {
    double next_len;
    // Looks one segment ahead because the far cut needs the direction after the bend; next_len is
    // kept as the length for the next pass.
    const int after = tube_skip_degenerate(next, npoints, points, &next_len, diff);
    tube_bisecting_plane(points[i], points[next], points[after], bi1);
    double m[16];
    tube_segment_frame(points[i], points[next], up, m);
    out.push_frame(m);

    // The two cutting planes in the segment's frame (transposed rotation).
    double b0[3], b1[3];
    // The columns of m are the local axes, so each dot product is one local component. Plane
    // normals are directions, hence no translation.
    for (int a = 0; a < 3; a++) {
      b0[a] = dot(bi0, m + 4 * a);
      b1[a] = dot(bi1, m + 4 * a);
    }
    // Uses next - 1 and not i, because the two differ when coinciding points were skipped: if
    // points 1 and 2 coincide, the segment from 1 to 3 starts with the transform of point 2.
    facet_normals(ncp, normals, transforms, next - 1, work.normals);

    const double origin[3] = {0.0, 0.0, 0.0}, end[3] = {0.0, 0.0, -len};
    for (int j = 0; j < ncp; j++) {
      double e0[3] = {contour[j][0], contour[j][1], 0.0};
      double e1[3] = {contour[j][0], contour[j][1], -len};
      if (transforms) {
        transform_point(transforms[next - 1], contour[j], e0);
        transform_point(transforms[next], contour[j], e1);
      }
      // Extends or shortens the contour line to the cut, so a slanted plane moves each vertex
      // along the tube by its own amount.
      tube_intersect_line_plane(origin, b0, e0, e1, work.front + 3 * j);
      // With transforms, the near cut follows the line joining the two transformed sections, while
      // the far cut follows a line parallel to the axis at the far section.
      if (transforms) e0[0] = e1[0], e0[1] = e1[1];
      // Take len 10, a far cut with normal (1, 0, -1) over its length and contour point (1, 0): t
      // is 0.1 and the vertex lies at z = -9. Contour point (-1, 0) lands at z = -11.
      tube_intersect_line_plane(end, b1, e0, e1, work.back + 3 * j);
    }

    if (first) out.front_cap(b0, work.front, ncp);
    // The back cap is put out before the last segment's facets, so in a mesh that runs out of room
    // there, it is the facets that get cut short.
    if (next == npoints - 2) out.back_cap(b1, work.back, ncp);
    // Must come before the facets, since it sets the lengths for t and clears the seam state their
    // first vertex checks.
    ctx.begin_segment(ctx, next, len);
    out.facets(work.front, work.back, work.normals, ncp);
    out.pop_frame();
    // Tested after the pop so that pushes and pops stay balanced.
    if (out.full()) return;

    i = next;
    next = after;
    len = next_len;
    // The far cut becomes the near cut of the next segment. Sharing one plane is what makes
    // neighbouring segments meet at the bend.
    for (int a = 0; a < 3; a++) bi0[a] = bi1[a];
    reflect(up, bi1);
    first = false;
  } while (next < npoints - 1);
}

// What both outputs do before sweeping: tell the sink, point the current context at
// the contour, and refuse input that holds no segment.
bool start_call(bool mesh, int ncp, const double contour[][2], const double normals[][2],
                const double up[3], int npoints, const double points[][3],
                const double transforms[][2][3]) {
  TubeContext &ctx = contexts[current_context];
  // The sink hears of the call even when it is refused below. It receives the caller's raw
  // pointers, which are not copied here.
  sink().sweep(TubeSweep{mesh, current_context, ncp, contour, normals, up, npoints, points,
                         transforms});
  ctx.contour = contour;
  ctx.contour_normals = normals;
  // Four points are the least that leave a segment, from point 1 to point 2, once the two steering
  // points are set aside.
  return ncp >= 1 && contour && npoints >= 4 && points;
}

}  // namespace

// ---- contexts and sinks ----

void tube_select_context(int mode) {
  // Only the low byte counts: 266 selects context 10, and -1 gives 255 and so context 0.
  const int index = mode & 0xff;
  current_context = index < TUBE_CONTEXTS ? index : 0;
}

int tube_current_context() { return current_context; }

TubeSink *tube_set_sink(TubeSink *s) {
  TubeSink *old = installed_sink;
  // Ownership stays with the caller, who must keep the sink alive while it is installed; passing
  // the returned pointer back later restores the previous state.
  installed_sink = s;
  return old;
}

// ---- geometry ----

void tube_up_sanity_check(double up[3], int npoints, const double points[][3]) {
  if (npoints < 2) return;
  double d[3] = {0.0, 0.0, 0.0};
  double l = 0.0;
  // The extra test on i lets the first pair be examined even when npoints is 2.
  for (int i = 1; i <= npoints - 2 || i == 1; i++) {
    sub(points[i], points[i - 1], d);
    l = length(d);
    if (l != 0.0) break;
  }
  if (l == 0.0) return;
  for (int i = 0; i < 3; i++) d[i] /= l;
  const double along = dot(up, d);
  for (int i = 0; i < 3; i++) up[i] -= along * d[i];
  if (length(up) == 0.0) {
    fprintf(stderr, "Extrusion: Warning: contour up vector parallel to tubing direction \n");
    // An up along the tube leaves tube_segment_frame nothing to project, and it then picks an axis
    // across the segment itself.
    for (int i = 0; i < 3; i++) up[i] = d[i];
  }
}

int tube_skip_degenerate(int k, int npoints, const double points[][3], double *len,
                         double diff[3]) {
  *len = 0.0;
  diff[0] = diff[1] = diff[2] = 0.0;
  if (k < 0 || k >= npoints - 1) return npoints > 0 ? npoints - 1 : 0;
  double sum_length;
  do {
    double sum[3];
    sub(points[k + 1], points[k], diff);
    for (int i = 0; i < 3; i++) sum[i] = points[k + 1][i] + points[k][i];
    *len = length(diff);
    sum_length = length(sum);
    // The tolerance is relative to the sum of the two position vectors, so it grows with distance
    // from the origin: near x = 1000 the sum is about 2000 and points closer than about 0.004 are
    // skipped. Only neighbours are compared, not each point with the starting one.
    k++;
  } while (*len <= TUBE_TOLERANCE * sum_length && k < npoints - 1);
  return k;
}

void tube_bisecting_plane(const double k[3], const double l[3], const double m[3],
                          double normal[3]) {
  double a[3], b[3];
  sub(l, k, a);
  sub(m, l, b);
  const double la = length(a), lb = length(b);
  if (la <= TUBE_TOLERANCE * lb) {
    // With no usable incoming direction, the outgoing one sets the plane; if all three points
    // coincide, the normal is zero.
    for (int i = 0; i < 3; i++) normal[i] = lb == 0.0 ? 0.0 : b[i] / lb;
    return;
  }
  if (lb <= TUBE_TOLERANCE * la) {
    for (int i = 0; i < 3; i++) normal[i] = a[i] / la;
    return;
  }
  for (int i = 0; i < 3; i++) a[i] /= la, b[i] /= lb;
  const double c = dot(a, b);
  // On a straight line the formula below shrinks towards zero because c - 1 does, and on a
  // reversal because a + b does, so neither could be normalised reliably.
  if (c >= 1.0 - TUBE_TOLERANCE || c <= -(1.0 - TUBE_TOLERANCE)) {
    for (int i = 0; i < 3; i++) normal[i] = a[i];
    return;
  }
  // Equals (c - 1)(a + b), which lies along the sum of the two directions but points backwards.
  // The sign does not matter to the reflection or the intersection, and cap_normal chooses its
  // own.
  for (int i = 0; i < 3; i++) normal[i] = c * (a[i] + b[i]) - a[i] - b[i];
  unit(normal);
}

void tube_segment_frame(const double s[3], const double e[3], const double up[3], double m[16]) {
  double d[3];
  sub(e, s, d);
  unit(d);
  const double z[3] = {-d[0], -d[1], -d[2]};
  const double along = dot(up, d);
  double y[3] = {up[0] - along * d[0], up[1] - along * d[1], up[2] - along * d[2]};
  const double ly = length(y);
  if (ly != 0.0) {
    for (int i = 0; i < 3; i++) y[i] /= ly;
  } else {
    const double h = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (h != 0.0) {
      // Up has no part across the segment, so y becomes the horizontal perpendicular of d, or
      // world y when d runs along world z.
      y[0] = -d[1] / h, y[1] = d[0] / h, y[2] = 0.0;
    } else {
      y[0] = 0.0, y[1] = 1.0, y[2] = 0.0;
    }
  }
  // For d = (0, 0, -1) and up = (0, 1, 0) the axes come out as the identity, a right-handed frame.
  const double x[3] = {y[1] * z[2] - y[2] * z[1], y[2] * z[0] - y[0] * z[2],
                       y[0] * z[1] - y[1] * z[0]};
  for (int i = 0; i < 3; i++) {
    m[i] = x[i];
    m[4 + i] = y[i];
    m[8 + i] = z[i];
    m[12 + i] = s[i];
  }
  m[3] = m[7] = m[11] = 0.0;
  m[15] = 1.0;
}

void tube_intersect_line_plane(const double p[3], const double n[3], const double a[3],
                               const double b[3], double out[3]) {
  double ab[3], pb[3];
  sub(a, b, ab);
  sub(p, b, pb);
  const double den = dot(ab, n);
  if (den == 0.0) {
    for (int i = 0; i < 3; i++) out[i] = a[i];
    return;
  }
  // t is 1 at a and 0 at b, and is not clamped, so the cut may lie beyond either point, as it does
  // on the outer side of a bend.
  const double t = dot(pb, n) / den;
  for (int i = 0; i < 3; i++) out[i] = t * a[i] + (1.0 - t) * b[i];
}

bool tube_colinear(const double a[3], const double b[3], const double c[3]) {
  double e[3], f[3];
  sub(b, a, e);
  sub(c, b, f);
  const double le = dot(e, e), lf = dot(f, f);
  // These are squared lengths, so an edge shorter than about 0.0014 of its neighbour counts as
  // coinciding.
  if (le <= TUBE_TOLERANCE * lf || lf <= TUBE_TOLERANCE * le) return true;
  const double ef = dot(e, f);
  // The left side is the squared cross product, so the test passes when the sine of the angle is
  // at most 2e-6. A path that doubles straight back passes too.
  return le * lf - ef * ef <= TUBE_TOLERANCE * TUBE_TOLERANCE * le * lf;
}

// ---- the outputs ----

void tube_extrude_gl(int ncp, const double contour[][2], const double normals[][2],
                     const double up[3], int npoints, const double points[][3],
                     const double transforms[][2][3]) {
  if (!start_call(false, ncp, contour, normals, up, npoints, points, transforms)) return;
  WorkStorage work(ncp);
  // Without work storage the call draws nothing, although the sink has already been told of the
  // sweep.
  if (!work.front) return;
  GlOutput out(sink(), contexts[current_context], work.order);
  sweep(out, work, contexts[current_context], ncp, contour, normals, up, npoints, points,
        transforms);
}

int tube_extrude_mesh(int ncp, const double contour[][2], const double normals[][2],
                      const double up[3], int npoints, const double points[][3],
                      const double transforms[][2][3], TubeVertex *out, int capacity) {
  if (!start_call(true, ncp, contour, normals, up, npoints, points, transforms)) return 0;
  WorkStorage work(ncp);
  if (!work.front) return 0;
  MeshOutput mesh(contexts[current_context], out, capacity);
  sweep(mesh, work, contexts[current_context], ncp, contour, normals, up, npoints, points,
        transforms);
  // Also correct when the sweep stopped early, since records are counted as they are claimed.
  return mesh.written();
}
