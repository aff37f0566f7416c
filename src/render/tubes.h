// Tube extrusion: a 2D contour swept along a polyline, the way the hair strands are
// drawn. Neighbouring segments are cut by the plane that bisects their bend (an
// angle join), both ends get flat caps, and one of 13 texture-generation contexts
// gives every facet vertex its texture coordinates.
//
// The same sweep has two outputs: tube_extrude_gl draws at once through the GL
// matrix stack (facets as triangles, caps through the GLU tessellator) and
// tube_extrude_mesh writes a triangle list of TubeVertex records in world
// coordinates for the shader renderers. The GL output goes through a TubeSink,
// GL itself unless a test installs a recording one.
//
// The tube runs from point 1 to point npoints - 2; points 0 and npoints - 1 only
// steer the first and last cut. Main thread only: the selected context and its
// texture state are global.
#pragma once

// One vertex of the mesh output: position, normal, texture s and t.
struct TubeVertex {
  float position[3];
  float normal[3];
  float s, t;
};

// Texture-generation modes, the hair parameter texture_mode (default 10). Each is
// the index of its own extrusion context.
enum TubeTexMode {
  TUBE_TEX_NONE = 0,
  TUBE_TEX_POS_PLANAR = 1,
  TUBE_TEX_NORMAL_PLANAR = 2,
  TUBE_TEX_POS_CYLINDER = 3,
  TUBE_TEX_NORMAL_CYLINDER = 4,
  TUBE_TEX_POS_SPHERE = 5,
  TUBE_TEX_NORMAL_SPHERE = 6,
  TUBE_TEX_CONTOUR_PLANAR = 7,
  TUBE_TEX_CONTOUR_NORMAL_PLANAR = 8,
  TUBE_TEX_CONTOUR_CYLINDER = 9,
  TUBE_TEX_CONTOUR_NORMAL_CYLINDER = 10,
  TUBE_TEX_CONTOUR_SPHERE = 11,
  TUBE_TEX_CONTOUR_NORMAL_SPHERE = 12,
};
constexpr int TUBE_CONTEXTS = 13;

// Makes context (mode & 0xff) current for every following extrusion; a low byte of
// 13..255 names no context and selects context 0 (no texture coordinates). The
// contexts keep their tube length and seam state between calls.
void tube_select_context(int mode);
// The index of the current context (0..12).
int tube_current_context();

// What one extrusion call was given, as handed to TubeSink::sweep.
struct TubeSweep {
  bool mesh;        // tube_extrude_mesh rather than tube_extrude_gl
  int context;      // the current context
  int contour_points;
  const double (*contour)[2];
  const double (*normals)[2];  // may be null
  const double *up;            // may be null
  int points;
  const double (*polyline)[3];
  const double (*transforms)[2][3];  // may be null
};

// Where the sweep's drawing goes. The default sink is GL: push_frame pushes the
// modelview matrix and multiplies it by m (16 doubles, column order), begin/end
// are glBegin/glEnd (GL_TRIANGLES for facets, whatever the tessellator chooses for
// caps), normal, texcoord and vertex the double-precision GL calls. The mesh
// output calls only sweep and texcoord (the texture generators keep GL's current
// texture coordinate up to date there too).
class TubeSink {
 public:
  virtual ~TubeSink() = default;
  virtual void sweep(const TubeSweep &) {}
  virtual void push_frame(const double m[16]) = 0;
  virtual void pop_frame() = 0;
  virtual void begin(unsigned mode) = 0;
  virtual void end() = 0;
  virtual void normal(const double n[3]) = 0;
  virtual void texcoord(double s, double t) = 0;
  virtual void vertex(const double p[3]) = 0;
};
// Installs sink for every following call (null: GL again); returns the sink it
// replaces (null for GL).
TubeSink *tube_set_sink(TubeSink *sink);

// Draws the tube with the current GL state (the caller sets colour, lighting,
// texture and blending). contour and normals hold contour_points points in the
// plane across the tube; up orients the first section (null: (0, 1, 0));
// transforms, when given, scale each point's contour (x' = m00 x + m01 y + m02,
// y' = m10 x + m11 y + m12). Without normals the facets get the zero normal.
void tube_extrude_gl(int contour_points, const double contour[][2], const double normals[][2],
                     const double up[3], int points, const double polyline[][3],
                     const double transforms[][2][3]);

// The same sweep written as a triangle list into out, from index 0, never past
// capacity records: six per facet, three per cap triangle. A closed convex contour
// (last point repeating the first) needs 6 ncp (points - 3) + 6 (ncp - 2) records,
// any contour at most 6 ncp (points - 3) + 6 (ncp - 1). When the room runs out the
// sweep stops there and says so on standard error. Returns the records written;
// records past them keep the caller's contents, and so do s and t of every facet
// record under context 0.
int tube_extrude_mesh(int contour_points, const double contour[][2], const double normals[][2],
                      const double up[3], int points, const double polyline[][3],
                      const double transforms[][2][3], TubeVertex *out, int capacity);

// ---- sweep geometry, in double precision ----
// The relative tolerance of the sweep: lengths within 2e-6 of another length (or
// squared lengths within (2e-6)^2 of a product) count as equal.
constexpr double TUBE_TOLERANCE = 2e-6;

// up made perpendicular to the first non-zero direction P[i] - P[i-1] (i up to
// points - 2), not normalised; when that leaves nothing, a warning on standard
// error and up becomes the direction. No non-zero direction: up unchanged.
void tube_up_sanity_check(double up[3], int points, const double polyline[][3]);
// From index k: the next point clearly apart from its predecessor (or points - 1),
// with the length and difference vector of the last pair examined.
int tube_skip_degenerate(int k, int points, const double polyline[][3], double *length,
                         double diff[3]);
// Unit normal of the plane that bisects the bend at l between k -> l and l -> m; a
// straight line or a reversal gives the incoming direction.
void tube_bisecting_plane(const double k[3], const double l[3], const double m[3],
                          double normal[3]);
// The frame of the segment from s to e: local -z along e - s, local y the part of
// up across it, x = y cross z; translation s. 16 doubles in column order.
void tube_segment_frame(const double s[3], const double e[3], const double up[3], double m[16]);
// Where the line through a and b meets the plane through p with normal n; a line
// parallel to the plane gives a.
void tube_intersect_line_plane(const double p[3], const double n[3], const double a[3],
                               const double b[3], double out[3]);
// True when a, b and c lie on one line within the tolerance (a point that
// coincides with a neighbour always counts).
bool tube_colinear(const double a[3], const double b[3], const double c[3]);
