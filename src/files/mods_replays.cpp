// The ghost-track store: see mods_replays.h.
#include "files/mods_replays.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "sim/env_objects.h"
#include "sim/util.h"

// ---- ghost track ----

// Static, so the preview allocates nothing while it runs.
static GhostFrame ghost_store[GHOST_STORE_FRAMES];
// The frame stored most recently, not the highest one. It is also 0 before anything has been
// stored.
static int ghost_last_frame;

// Clears the snapshot first, so a null geom or another class leaves sizes of zero. What sizes
// holds depends on the class: the radius of a sphere, three lengths of a box, radius and length of
// a capsule.
void snapshot_geom(GeomSnapshot *out, dGeomID geom) {
  memset(out, 0, sizeof *out);
  if (!geom) return;
  const dReal *pos = dGeomGetPosition(geom);
  dQuaternion q;
  dGeomGetQuaternion(geom, q);
  for (int i = 0; i < 3; i++) out->position[i] = static_cast<float>(pos[i]);
  for (int i = 0; i < 4; i++) out->quaternion[i] = static_cast<float>(q[i]);
  switch (dGeomGetClass(geom)) {
    case dSphereClass:
      out->sizes[0] = static_cast<float>(dGeomSphereGetRadius(geom));
      break;
    case dBoxClass: {
      dVector3 sides;
      dGeomBoxGetLengths(geom, sides);
      for (int i = 0; i < 3; i++) out->sizes[i] = static_cast<float>(sides[i]);
      break;
    }
    case dCapsuleClass: {
      dReal radius, length;
      dGeomCapsuleGetParams(geom, &radius, &length);
      out->sizes[0] = static_cast<float>(radius);
      out->sizes[1] = static_cast<float>(length);
      break;
    }
    default:
      break;
  }
}

void store_ghost_frame(int frame) {
  // Tracks run up to 400 frames or the first turn length, unclamped; only the first
  // frames have room.
  if (frame < 0 || frame >= GHOST_STORE_FRAMES) return;
  // Set only after the range check, so a frame that was not stored leaves the last number
  // standing.
  ghost_last_frame = frame;
  GhostFrame &f = ghost_store[frame];
  int n = get_game_state()->num_players;
  if (n < 0) n = 0;
  if (n > MAX_FIGHTERS) n = MAX_FIGHTERS;
  for (int i = 0; i < n; i++) {
    // The ghosts follow the real fighters in players: with two fighters they are 2 and 3, stored
    // in rows 0 and 1.
    const int ghost = n + i;
    if (ghost >= built_fighter_count) continue;
    const Player &p = players[ghost];
    for (int b = 0; b < NUM_BODIES; b++) snapshot_geom(&f.bodies[i][b], p.geom[b]);
    for (int j = 0; j < NUM_JOINTS; j++) snapshot_geom(&f.joints[i][j], p.joint_geom[j]);
  }
  for (int k = 0; k < GHOST_STORE_OBJECTS; k++) {
    const EnvObject *ghost = get_ghost_env_object(k);
    // An object without a ghost is skipped, so its entry keeps what an earlier track stored there.
    if (ghost && ghost->geom) snapshot_geom(&f.objects[k], ghost->geom);
  }
}

// Hands out the store itself, which the next store_ghost_frame for that number overwrites.
GhostFrame *ghost_frame(int n) {
  if (n < 0 || n >= GHOST_STORE_FRAMES) return nullptr;
  return &ghost_store[n];
}

int ghost_cache_frame() { return ghost_last_frame; }
