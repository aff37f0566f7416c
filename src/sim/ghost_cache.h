// The ghost cache: while the ghost preview simulates the next turn, every ghost
// step stores the pose of each ghost geom here; once the track is complete
// (ghost_track_complete, sim/ghost_preview.h) the preview is animated from these
// frames and the scene draws the ghosts between two of them.
//
// Tracks longer than the cache ("long" runs 400 frames, "turnframe" the first
// turn length) keep only their first frames: the store refuses every frame outside
// 0..99. The ghosts have faded out completely by frame 99 (ghost_fade_alpha), so a
// longer cache would only hold frames nobody sees; a static 392 KB array also keeps
// the preview free of allocations.
//
// Main thread only.
#pragma once

#include <ode/ode.h>

#include "sim/ghost_preview.h"
#include "sim/records.h"

// The pose of one geom as the ghost drawing needs it, in floats: position,
// quaternion (w, x, y, z, as ODE gives it) and sizes (sphere radius, 0, 0; box
// sides; capsule radius, length, 0; zeros for any other geom class).
struct GeomSnapshot {
  float position[3];
  float quaternion[4];
  float sizes[3];
};

constexpr int GHOST_STORE_FRAMES = GHOST_TRACK_STORE_FRAMES;  // frames 0..99
constexpr int GHOST_STORE_FIGHTERS = 2;  // the ghosts of fighters 0 and 1
constexpr int GHOST_STORE_OBJECTS = 16;  // the ghosts of environment objects 0..15
// The frame at which the ghosts have faded out: alpha 0 from here on.
constexpr float GHOST_FADE_FRAMES = 99.0f;

// One cached frame of the ghost track.
struct GhostFrame {
  GeomSnapshot bodies[GHOST_STORE_FIGHTERS][NUM_BODIES];
  GeomSnapshot joints[GHOST_STORE_FIGHTERS][NUM_JOINTS];
  GeomSnapshot objects[GHOST_STORE_OBJECTS];
};
static_assert(sizeof(GhostFrame) == 3920, "a ghost frame is 98 snapshots of ten floats");

// ---- the store (called by the ghost preview through sim_events) ----

// Snapshot of a geom; all zeros for a null geom.
void snapshot_geom(GeomSnapshot *out, dGeomID geom);
// The three double arrays converted to floats; a null array leaves its part zero.
void set_geom_snapshot(GeomSnapshot *out, const double position[3], const double quaternion[4],
                       const double sizes[3]);
// Stores the ghost copies' poses as frame n: the bodies and joints of the ghosts
// of fighters 0 and 1 (fighters beyond two are not stored) and the ghost copies of
// objects 0..15 that exist; an object without a built ghost keeps the snapshot its
// slot held. A frame outside 0..99 changes nothing, not even ghost_cache_frame.
void store_ghost_frame(int n);

// ---- reading (the ghost drawing of the scene) ----

// Frame n of the cache; null outside 0..99.
GhostFrame *ghost_frame(int n);
// The frame stored last (0 before any store): always a frame of the cache, and
// the highest one the running track has filled.
int ghost_cache_frame();

// Pose between two snapshots at t (0 = a, 1 = b): position and quaternion lerped
// per component, the quaternion not renormalised, then turned into ODE's 3x4
// row-major rotation (the fourth entry of each row is left unwritten).
void interpolate_ghost_geom(const GeomSnapshot *a, const GeomSnapshot *b, float position_out[3],
                            float rotation_out[12], float t);

// The ghosts' alpha at ghost counter c: 0.5 before the start (c < 0, or not a
// number), 0 once c passes 99, else 0.5 - 0.5 sin(pi/2 x c/99).
float ghost_fade_alpha(float counter);
// The cached position drawn at ghost counter c: 0 below 0 (or not a number), the
// last stored frame (ghost_cache_frame) above it, else c itself.
float ghost_draw_position(float counter);

enum GhostGeomKind : int {
  GHOST_GEOM_BODY = 0,    // index 0..20 of fighter 0..1
  GHOST_GEOM_JOINT = 1,   // index 0..19 of fighter 0..1
  GHOST_GEOM_OBJECT = 2,  // index 0..15; the fighter is not read
};

// The pose of one cached geom at drawn position p (as ghost_draw_position gives
// it): frame n = int(p) and frame n + 1 interpolated by p - n, where frame n
// itself stands in for n + 1 when n is the last stored frame; p is held to
// 0..ghost_cache_frame first, so no unstored frame is ever read. sizes_out (may be
// null) gets frame n's sizes. false, outputs untouched, for an index or fighter
// outside its range.
bool ghost_geom_pose(int kind, int fighter, int index, float p, float position_out[3],
                     float rotation_out[12], float sizes_out[3]);
