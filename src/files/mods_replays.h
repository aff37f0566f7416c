// Mods and replays: the ghost-track store, and the headers of the replay frame
// cache, the sound and speech tracks (replay_cache.h, replay_tracks.h). The replay
// writer and reader live in replay_file.h, choosing replays in replay_select.h, the
// mod reader in mod_reader.h.
#pragma once

#include "sim/game_state.h"
#include "sim/records.h"

// The mod reader's entry points (contracts in mod_reader.h).
int open_mod(const char *name);
int open_rpg_mod(int fighter, const char *base_name);
void reset_world_definition();
WorldDef *finish_world_definition();

// Replay files and choosing replays (init_replay_list is the application's `init`
// callback; next_replay, previous_replay and autosave_replay serve the core's hooks).
#include "files/replay_file.h"
#include "files/replay_select.h"

// The replay frame cache with its restore and blend, and the sound and speech
// tracks of cached playback.
#include "files/replay_cache.h"
#include "files/replay_tracks.h"

// ---- ghost track ----

// The pose of one geom as the ghost drawing needs it, in floats: position,
// quaternion (w, x, y, z) and sizes (sphere radius, box sides, capsule radius and
// length; zeros for other geoms).
struct GeomSnapshot {
  float position[3];
  float quaternion[4];
  float sizes[3];
};

constexpr int GHOST_STORE_FRAMES = 100;
constexpr int GHOST_STORE_OBJECTS = 16;

// One stored frame of the ghost track: the ghost copies of fighters 0 and 1 and of
// environment objects 0..15.
struct GhostFrame {
  GeomSnapshot bodies[MAX_FIGHTERS][NUM_BODIES];
  GeomSnapshot joints[MAX_FIGHTERS][NUM_JOINTS];
  GeomSnapshot objects[GHOST_STORE_OBJECTS];
};
static_assert(sizeof(GhostFrame) == 3920, "a ghost frame is 3920 bytes");

// Snapshot of a geom; all zeros for a null geom.
void snapshot_geom(GeomSnapshot *out, dGeomID geom);
// Stores the ghost copies' poses as ghost track frame `frame`. The store holds
// frames 0..99 only: a longer track keeps its first 100 frames, and a frame outside
// the store changes nothing (not even the last stored frame). Objects whose ghost
// copy is not built keep what the slot held.
void store_ghost_frame(int frame);
// Frame n of the store; null outside 0..99.
GhostFrame *ghost_frame(int n);
// The frame stored last (0 before any).
int ghost_cache_frame();
