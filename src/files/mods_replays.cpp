// Placeholder of the replay frame cache and the sound and speech tracks, and the
// ghost-track store: see mods_replays.h.
#include "files/mods_replays.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "sim/env_objects.h"
#include "sim/util.h"

void alloc_sound_events() {}
void alloc_replay_cache() {}
void alloc_speech_track() {}
void free_sound_events() {}
void free_replay_cache() {}
void free_speech_track() {}
void clear_replay_cache() {}
void clear_speech_track() {}

// The sound track keeps the events of the latest frame only, until the replay
// writer takes them frame by frame.
static SoundEvent frame_sound_events[SOUND_EVENTS_PER_FRAME];
static int frame_sound_event_count;

void clear_sound_events() { frame_sound_event_count = 0; }

void record_sound_event(int frame, int set, int channel, int sound, int interrupt, float volume) {
  if (frame_sound_event_count > 0 && frame_sound_events[0].frame != frame) {
    frame_sound_event_count = 0;
  }
  if (frame_sound_event_count >= SOUND_EVENTS_PER_FRAME) return;
  frame_sound_events[frame_sound_event_count++] =
      SoundEvent{frame, set, channel, sound, interrupt, volume};
}

int sound_event_count() { return frame_sound_event_count; }

const SoundEvent *sound_event_at(int i) {
  return i >= 0 && i < frame_sound_event_count ? &frame_sound_events[i] : nullptr;
}

void cache_blood_stain(int, const float *, int) {}
void cache_contact_event(int, int) {}
void cache_contact_damage(int, int, int, float, float) {}
void cache_joint_states(int) {}
void cache_game_state(GameState *) {}
void cache_world_frame(int) {}
void restore_cached_game_state(GameState *) {}
void restore_cached_frame_ahead(int, double) {}
void restore_cached_frame_behind(int, double) {}
void record_speech(int) {}
void replay_speech(int) {}
void play_sound_events(int) {}
int replay_cache_ready() { return 0; }
int replay_cache_has_frame(int) { return 0; }
int last_cached_frame() { return 0; }

// ---- ghost track ----

// Static, so the preview allocates nothing while it runs.
static GhostFrame ghost_store[GHOST_STORE_FRAMES];
static int ghost_last_frame;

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
  ghost_last_frame = frame;
  GhostFrame &f = ghost_store[frame];
  int n = get_game_state()->num_players;
  if (n < 0) n = 0;
  if (n > MAX_FIGHTERS) n = MAX_FIGHTERS;
  for (int i = 0; i < n; i++) {
    const int ghost = n + i;
    if (ghost >= built_fighter_count) continue;
    const Player &p = players[ghost];
    for (int b = 0; b < NUM_BODIES; b++) snapshot_geom(&f.bodies[i][b], p.geom[b]);
    for (int j = 0; j < NUM_JOINTS; j++) snapshot_geom(&f.joints[i][j], p.joint_geom[j]);
  }
  for (int k = 0; k < GHOST_STORE_OBJECTS; k++) {
    const EnvObject *ghost = get_ghost_env_object(k);
    if (ghost && ghost->geom) snapshot_geom(&f.objects[k], ghost->geom);
  }
}

GhostFrame *ghost_frame(int n) {
  if (n < 0 || n >= GHOST_STORE_FRAMES) return nullptr;
  return &ghost_store[n];
}

int ghost_cache_frame() { return ghost_last_frame; }
