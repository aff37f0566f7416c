// The ray-traced renderer's per-frame store of analytic objects in world
// coordinates (spheres, cylinders and boxes), filled by its opaque primitives and
// read by the traced passes, with the choice of the objects near one record and the
// batches they are traced in; every object also enters the store's bounding spheres.
// GL-free, fixed capacities.
#pragma once

#include <cstdint>

#include "render/shader/sphere_store.h"
#include "render/vertex_buffer.h"

struct SceneQueues;

constexpr int RAYTRACE_OBJECTS = 512;
// The most objects of one type traced against one record.
constexpr int RAYTRACE_CANDIDATES = 256;

enum RaytraceType : int32_t {
  RAYTRACE_SPHERE = 0,
  RAYTRACE_CYLINDER = 1,
  RAYTRACE_BOX = 2,
};
constexpr int RAYTRACE_TYPES = 3;
// Objects per traced batch, by type: one program variant per count.
constexpr int RAYTRACE_BATCH[RAYTRACE_TYPES] = {6, 4, 2};

// shape_data: sphere (centre, radius); cylinder (centre, radius, unit axis or zero,
// half-length of the straight part); box (centre, bound_radius, then six planes
// (normal, d) in the order +u, -u, +v, -v, +w, -w with normal . p <= d inside).
struct RaytraceObject {
  int32_t type;
  int32_t float_count;  // 4, 8 or 28
  float shape_data[28];
  float color[4];  // the current colour, alpha always 1
  float centre[3];
  float bound_radius;
};

struct RaytraceStore {
  RaytraceObject objects[RAYTRACE_OBJECTS];
  int count;
  // One bounding sphere per object (its centre and bound_radius), referring back
  // to the object.
  SphereStore spheres;
};

// No objects and no spheres.
void raytrace_store_reset(RaytraceStore *store);

// Appends one object and its bounding sphere; m is a row-major 3x3 whose columns
// are the local axes scaled by the half-extents, half_length is the cylinders'.
// Spheres store 0.99 x |column 2|. Past RAYTRACE_OBJECTS in one frame the object is
// dropped: false.
bool raytrace_add_object(RaytraceStore *store, int type, const float centre[3], const float m[9],
                         float half_length, const float colour[4]);
// The objects of one opaque primitive. rot is the physics library's 3x4 rotation
// (for half spheres the record's turned basis divided by nothing: pass the scaled
// basis with radius 1).
// Capsule: a cylinder of half-length length - radius, then the spheres at its +end
// and -end along the rotation's third column.
void raytrace_add_capsule(RaytraceStore *store, const float pos[3], const float rot[12],
                          float length, float radius, const float colour[4]);
void raytrace_add_box(RaytraceStore *store, const float pos[3], const float rot[12],
                      const float sides[3], const float colour[4]);
void raytrace_add_sphere(RaytraceStore *store, const float pos[3], const float rot[12],
                         float radius, const float colour[4]);
// A sphere from an already scaled row-major basis (the half spheres' turned one).
void raytrace_add_sphere_basis(RaytraceStore *store, const float pos[3], const float basis[9],
                               const float colour[4]);

// The indices, in store order, of the objects of `type` whose centre lies at d from
// pos with 0.001 < d < bound_radius + 2 x record_radius; at most `capacity`.
int raytrace_candidates(const RaytraceStore &store, int type, const float pos[3],
                        float record_radius, int *out, int capacity);
// The most batches of each type traced over one record: more than the fighters'
// own records take (measured: at most 12 spheres, 2 cylinders and 8 boxes near one
// record; 13 spheres still make three batches, 11 boxes six), so that what crowds
// about one record (a script's boxes, a mod's objects) adds a few draws of it at
// most.
constexpr int RAYTRACE_RECORD_BATCHES[RAYTRACE_TYPES] = {3, 2, 6};
// Keeps of the candidates (indices into the store, at most RAYTRACE_CANDIDATES) the
// `keep` whose surfaces come nearest pos (the centre's distance less the bound
// radius; the earlier on a tie), still in store order: what fills most of a mirror
// is what is traced. Returns the count kept; allocates nothing.
int raytrace_nearest(const RaytraceStore &store, const float pos[3], int *candidates, int count,
                     int keep);
// The batch sizes a count of candidates is traced in (13 spheres: 6, 6, 1).
int raytrace_batches(int type, int count, int *sizes, int capacity);

// ---- the traced work of a frame ----
//
// The ray tracer's own passes over a body record cost what the driver is given:
// - a mirror (a reflective sphere or capsule) draws the whole scene mesh but its own
//   triangles, each vertex placed on the mirror by a costly search, and the images
//   land within the mirror's pixels, one layer for each record whose image it holds;
// - each traced batch draws the record again with a tracing program over its pixels.
// They follow what stands near a record and what the scene mesh holds, fighters, a
// mod's objects and a script's shapes alike, and nothing else bounded them: 240 tiny
// boxes by the chest traced it 120 times over, a mod's 128 objects at their largest
// lay within reach of every record, joints of radius 5 made forty mirrors that fill
// the window, each holding every record's image (no frame in minutes), and a mirror
// of a few pixels, far off or tiny, still drew the scene mesh's tens of thousands of
// triangles (the fighters alone all but fill it: their 50 mirrors give the driver a
// million triangles a frame, some 40% of the close frame's time). Bounds hold them, whoever put the
// work there:
// - a record traces at most RAYTRACE_RECORD_BATCHES of each type, the candidates
//   whose surfaces come nearest (what fills most of the mirror), so that what
//   crowds about one record adds a few draws of it at most;
// - each pass has allowances a frame. A traced batch takes the pixels its record's
//   hull can cover (raytrace_pass.cpp). A mirror takes from two at once, both or
//   neither: the triangles it gives the driver (exact: the scene mesh's count less
//   its own), and its hull's pixels times its layers (an estimate, see
//   raytrace_reflected_share). What the driver counts as shaded stays within a few
//   times of the pixels (llvmpipe shades the edge blocks of a small record and of
//   each small reflected triangle whole) and under them for records that fill the
//   window. A draw that would pass what is left is left out, its record showing
//   untraced (its own reflected sky and floor under its shiny layer), and the draws
//   after it that still fit go on.
// The allowances hold what the fighters make with the camera a metre from the chest
// (about 11 windows reflected, 17 traced at 1280 x 720, 50 mirrors of a scene mesh
// all but full), so that the game's own scenes look the same but for the camera
// right against a fighter, and keep a frame of window-filling mirrors to about what
// such a close frame costs twice over.
constexpr double RAYTRACE_REFLECTED_WINDOWS = 16.0;
constexpr double RAYTRACE_TRACED_WINDOWS = 24.0;
// The reflected triangles of a frame, in full scene meshes (SCENE_MESH_INDICES / 3
// triangles each): the fighters' 50 mirrors with room to spare (a mod's fighters of
// rounder parts, a figure's preview, a ghost drawn opaque), past which a mirror's
// few pixels no longer buy it the whole scene.
constexpr double RAYTRACE_REFLECTED_MESHES = 64.0;

// What a pass may still fill this frame (window pixels, or triangles given to the
// driver), and what it left out.
struct RaytraceAllowance {
  double left = 0;
  double used = 0;
  int refused = 0;  // draws left out
  // Whether an amount fits what is left (a number that is not one never does).
  bool fits(double amount) const;
  // Takes an amount when it fits what is left; false (counted as refused) when not.
  bool take(double amount);
};
// An allowance of count x each (windows of pixels, scene meshes of triangles); a
// size that is not positive allows nothing.
RaytraceAllowance raytrace_allowance(double count, double each);
// A draw that costs from two allowances (a mirror's pixels and its triangles) takes
// from both when it fits both, else from neither, counted as refused by each it
// did not fit.
bool raytrace_take_both(RaytraceAllowance *first, double from_first, RaytraceAllowance *second,
                        double from_second);

// The share of a mirror's pixels the image of a record takes: the solid angle of
// the record's bounding sphere seen from the mirror's centre over the whole sphere
// of directions, or all of it when that sphere holds the mirror's centre. It is an
// estimate, not a bound. For a sphere seen from afar and a record far from it, it is
// the image's share: the silhouette disc reflects the whole sphere of directions at
// an even density (four steradians to the disc's unit area at every point of it),
// and the hull a mirror is charged (its cube's) holds the disc. A record close to the
// mirror subtends more from the mirror's near side than from its centre, an eye close
// to it sees less than the whole disc's directions, and a capsule's straight part
// spreads directions along one axis only: each can take more than this share. What
// stays bounded whatever the estimate misses is the triangles, counted exactly.
double raytrace_reflected_share(const float mirror[3], const float record[3], float record_radius);

// ---- the scene mesh: the queued shapes' triangles in world space ----

constexpr int SCENE_MESH_VERTICES = 65536;
constexpr int SCENE_MESH_INDICES = 65536;

struct SceneVertex {
  float position[3];
  float normal[3];
  uint8_t colour[4];
};
static_assert(sizeof(SceneVertex) == VERTEX_STRIDE_PNC, "the position-normal-colour layout");

constexpr int SCENE_MESH_RECORDS = 1024;  // both opaque queues

struct SceneMeshBuffer {
  // Where each record's triangles lie, by its place across the body and then the
  // environment queue: the first index and the count (0 when not gathered).
  int record_first[SCENE_MESH_RECORDS];
  int record_count[SCENE_MESH_RECORDS];
  int index_count;
  uint16_t indices[SCENE_MESH_INDICES];
  int vertex_count;
  SceneVertex vertices[SCENE_MESH_VERTICES];
  VertexBuffer buffer;
};

// The main-memory copies of every record's mesh of the body queue, then the
// environment queue, placed by the record's basis, position and cap stretch and
// coloured by its colour. Stops at the first record whose mesh does not fit whole,
// so no index wraps. Returns the records gathered.
int gather_scene_mesh(const SceneQueues &queues, SceneMeshBuffer *out);
