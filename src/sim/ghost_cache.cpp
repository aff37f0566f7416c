/*
 * Keeps the ghost preview's poses in one static array, a GhostFrame per simulated step, and turns
 * them back into drawable positions and rotations. The preview's step_ghost writes frame 0 before
 * its first step and the next frame after each later one, through store_ghost_frame. A drawer goes
 * the other way: ghost_draw_position turns the running counter into a frame position, and
 * ghost_geom_pose blends the two frames around it. Both sides share ghost_last_frame, which limits
 * reading to the current track, as old frames are overwritten in place and not cleared.
 */
#include "sim/ghost_cache.h"

#include <cmath>
#include <cstring>

#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/vecmath.h"

// Static, so the preview allocates nothing while it runs.
static GhostFrame ghost_cache[GHOST_STORE_FRAMES];
// The newest write, not the highest ever: storing frame 0 of a new track moves it back to 0, which
// hides the older track's later frames from the readers.
static int ghost_last_frame;

static constexpr float kHalfPi = 1.57079632679f;

void snapshot_geom(GeomSnapshot *out, dGeomID geom) {
  memset(out, 0, sizeof *out);
  if (!geom) return;
  const dReal *pos = dGeomGetPosition(geom);
  dQuaternion q;
  dGeomGetQuaternion(geom, q);
  for (int i = 0; i < 3; i++) out->position[i] = static_cast<float>(pos[i]);
  for (int i = 0; i < 4; i++) out->quaternion[i] = static_cast<float>(q[i]);
  double sizes[3];
  geom_sizes(geom, sizes);
  for (int i = 0; i < 3; i++) out->sizes[i] = static_cast<float>(sizes[i]);
}

void set_geom_snapshot(GeomSnapshot *out, const double position[3], const double quaternion[4],
                       const double sizes[3]) {
  memset(out, 0, sizeof *out);
  for (int i = 0; i < 3 && position; i++) out->position[i] = static_cast<float>(position[i]);
  for (int i = 0; i < 4 && quaternion; i++) out->quaternion[i] = static_cast<float>(quaternion[i]);
  for (int i = 0; i < 3 && sizes; i++) out->sizes[i] = static_cast<float>(sizes[i]);
}

void store_ghost_frame(int n) {
  if (n < 0 || n >= GHOST_STORE_FRAMES) return;
  // Set only after the range check, so a refused frame 100 of a long track leaves it at 99.
  ghost_last_frame = n;
  GhostFrame &f = ghost_cache[n];
  // The clamped count also locates the ghosts: with two fighters their copies are records 2 and 3,
  // with one it is record 1.
  int fighters = get_game_state()->num_players;
  if (fighters < 0) fighters = 0;
  if (fighters > GHOST_STORE_FIGHTERS) fighters = GHOST_STORE_FIGHTERS;
  for (int i = 0; i < fighters; i++) {
    // players[fighters + i] is the ghost copy of fighter i; a rule line may name
    // more fighters than the world built.
    const int ghost = fighters + i;
    if (ghost >= built_fighter_count) continue;
    const Player &p = players[ghost];
    for (int j = 0; j < NUM_JOINTS; j++) snapshot_geom(&f.joints[i][j], p.joint_geom[j]);
    for (int j = 0; j < NUM_BODIES; j++) snapshot_geom(&f.bodies[i][j], p.geom[j]);
  }
  for (int k = 0; k < GHOST_STORE_OBJECTS; k++) {
    const EnvObject *ghost = get_ghost_env_object(k);
    if (ghost && ghost->geom) snapshot_geom(&f.objects[k], ghost->geom);
  }
}

GhostFrame *ghost_frame(int n) {
  if (n < 0 || n >= GHOST_STORE_FRAMES) return nullptr;
  // Points into the live array, so the contents change when frame n is stored again.
  return &ghost_cache[n];
}

int ghost_cache_frame() { return ghost_last_frame; }

void interpolate_ghost_geom(const GeomSnapshot *a, const GeomSnapshot *b, float position_out[3],
                            float rotation_out[12], float t) {
  lerp_vec3f(a->position, b->position, position_out, t);
  float q[4];
  lerp_vec4f(a->quaternion, b->quaternion, q, t);
  float m[12];
  quat_to_matrix_f(q, m);
  for (int row = 0; row < 3; row++) {
    for (int col = 0; col < 3; col++) rotation_out[4 * row + col] = m[4 * row + col];
  }
}

float ghost_fade_alpha(float counter) {
  // Written as a negated test because every comparison with NaN is false, which sends NaN here
  // along with the negative counters.
  if (!(counter >= 0.0f)) return 0.5f;
  const float q = counter / GHOST_FADE_FRAMES;
  if (q > 1.0f) return 0.0f;
  // The fade is quick at first and flattens out: counter 33 gives q = 1/3, a sine of 0.5 and so
  // alpha 0.25, half the starting value after a third of the frames.
  const float a = 0.5f - 0.5f * sinf(kHalfPi * q);
  return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
}

float ghost_draw_position(float counter) {
  if (!(counter >= 0.0f)) return 0.0f;
  const float last = static_cast<float>(ghost_cache_frame());
  return counter > last ? last : counter;
}

// The snapshot of one geom in a frame; null for an index outside its range.
static const GeomSnapshot *frame_snapshot(const GhostFrame &f, int kind, int fighter, int index) {
  // A failed range check breaks out to the same null return as an unknown kind.
  switch (kind) {
    case GHOST_GEOM_BODY:
      if (fighter < 0 || fighter >= GHOST_STORE_FIGHTERS || index < 0 || index >= NUM_BODIES) break;
      return &f.bodies[fighter][index];
    case GHOST_GEOM_JOINT:
      if (fighter < 0 || fighter >= GHOST_STORE_FIGHTERS || index < 0 || index >= NUM_JOINTS) break;
      return &f.joints[fighter][index];
    case GHOST_GEOM_OBJECT:
      if (index < 0 || index >= GHOST_STORE_OBJECTS) break;
      return &f.objects[index];
    default:
      break;
  }
  return nullptr;
}

bool ghost_geom_pose(int kind, int fighter, int index, float p, float position_out[3],
                     float rotation_out[12], float sizes_out[3]) {
  const int last = ghost_cache_frame();
  // Held to the stored frames: a caller's position may be stale by one store, and
  // frames above the last one belong to an older, longer track.
  int n = 0;
  float t = 0.0f;
  if (p >= static_cast<float>(last)) {
    n = last;
  } else if (p > 0.0f) {
    n = static_cast<int>(p);
    // With last = 99, p = 12.25 gives n = 12 and t = 0.25, a quarter of the way to frame 13. At p
    // = 99 the branch above keeps t at 0. A NaN fails both tests and draws frame 0.
    t = p - static_cast<float>(n);
  }
  const int next = n < last ? n + 1 : n;
  const GeomSnapshot *a = frame_snapshot(ghost_cache[n], kind, fighter, index);
  const GeomSnapshot *b = frame_snapshot(ghost_cache[next], kind, fighter, index);
  // Tested before anything is written, which keeps the caller's outputs untouched on failure.
  if (!a || !b) return false;
  interpolate_ghost_geom(a, b, position_out, rotation_out, t);
  if (sizes_out) memcpy(sizes_out, a->sizes, sizeof a->sizes);
  return true;
}
