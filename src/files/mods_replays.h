// Mods and replays: the replay frame cache and the replay sound and speech events
// (placeholders that cache nothing yet), and the ghost-track store. The replay
// writer and reader live in replay_file.h, choosing replays in replay_select.h, the
// mod reader in mod_reader.h.
#pragma once

#include "sim/game_state.h"
#include "sim/records.h"

constexpr int REPLAY_CACHE_FRAMES = 4198;

// The mod reader's entry points (contracts in mod_reader.h).
int open_mod(const char *name);
int open_rpg_mod(int fighter, const char *base_name);
void reset_world_definition();
WorldDef *finish_world_definition();

// Replay files and choosing replays (init_replay_list is the application's `init`
// callback; next_replay, previous_replay and autosave_replay serve the core's hooks).
#include "files/replay_file.h"
#include "files/replay_select.h"

// ---- replay frame cache, ghost track, speech and sound events ----

void alloc_sound_events();
void alloc_replay_cache();
void alloc_speech_track();
void free_sound_events();
void free_replay_cache();
void free_speech_track();
void clear_replay_cache();
void clear_speech_track();
void clear_sound_events();
void cache_blood_stain(int frame, const float stain[16], int drop);
void cache_contact_event(int frame, int drop);
void cache_contact_damage(int frame, int fighter, int part, float points, float force_sq);
void cache_joint_states(int frame);
void cache_game_state(GameState *state);
void cache_world_frame(int frame);
void restore_cached_game_state(GameState *state);
void restore_cached_frame_ahead(int frame, double fraction);
void restore_cached_frame_behind(int frame, double fraction);
void record_speech(int frame);
void replay_speech(int frame);
void play_sound_events(int frame);
// Records an effect of the match as a sound event of the frame; the events of the
// frame recorded last are kept, at most SOUND_EVENTS_PER_FRAME of them (the rest of
// that frame is dropped), until clear_sound_events.
void record_sound_event(int frame, int set, int channel, int sound, int interrupt, float volume);

struct SoundEvent {
  int frame;
  int set;
  int channel;
  int sound;
  int interrupt;
  float volume;
};
constexpr int SOUND_EVENTS_PER_FRAME = 64;
// The events held (all of one frame) and event i of them; null outside.
int sound_event_count();
const SoundEvent *sound_event_at(int i);
// 1 when the cache holds a replay to play from; never here.
int replay_cache_ready();
int replay_cache_has_frame(int frame);
int last_cached_frame();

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
