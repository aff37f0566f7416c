// The replay frame cache: a copy of every frame of a match (poses, injuries, breaks,
// bruises, triggers, blood, hair, result words) so that a finished match can be
// shown again, paused, slowed and rewound without simulating it, plus the restore
// and blend that write cached frames back into the physics world. Fighters 0 and 1
// only; frames 0..REPLAY_CACHE_FRAMES - 1, indexed by the match frame.
#pragma once

#include <cstdint>

#include "sim/game_state.h"
#include "sim/ground_impacts.h"
#include "sim/records.h"

constexpr int REPLAY_CACHE_FRAMES = 4198;
constexpr int CACHE_PARTS = NUM_BODIES + NUM_JOINTS;  // part index: joint j is 21 + j
constexpr int CACHE_BLOOD_SLOTS = 256;
constexpr int CACHE_OBJECTS = 128;
constexpr int CACHE_BLENDED_OBJECTS = 16;  // only these move in a blend
constexpr int CACHE_HAIR_NODES = 512;
constexpr int CACHE_BLOOD_HITS = 255;  // hits since the blood amount was set

struct CachedPose {
  double rotation[12];  // 3x4 row-major, the fourth column unused
  float position[3];
};

struct CachedGrip {
  double anchor[3];
  bool gripping;
};

struct CachedBloodDrop {
  float stain_shape[16];  // zero unless the slot hit in this frame
  float position[3];
  float velocity[3];
  float colour[3];
  float base_radius;
  float radius;
  int life;
};

struct CachedJointState {
  double linear_velocity[3];
  double angular_velocity[3];
  float feedback[3];
  float dismember_threshold;
  float fracture_threshold;
};

struct CachedTrigger {
  uint8_t color_active;
  uint8_t sound_event;  // the trigger's sound first played in this frame
};

struct ReplayCacheFrame {
  int used;
  float injury[2];
  GroundImpact ground_impacts[2];
  int dq_contact_start[2];
  int dq_contact_last[2];
  int dq_contact_frames[2];
  double hand_sides[2][2][3];
  CachedGrip grips[2][2];
  CachedPose body_poses[2][NUM_BODIES];
  CachedPose joint_poses[2][NUM_JOINTS];
  CachedPose object_poses[CACHE_OBJECTS];
  CachedBloodDrop blood_slots[CACHE_BLOOD_SLOTS];
  float bruises[2][CACHE_PARTS];
  float frame_damage[2][CACHE_PARTS];
  float frame_impact[2][CACHE_PARTS];
  int break_states[2][NUM_JOINTS];
  CachedJointState joint_states[2][NUM_JOINTS];
  CachedTrigger object_triggers[CACHE_OBJECTS];
  CachedTrigger body_triggers[2][NUM_BODIES];
  CachedTrigger joint_triggers[2][NUM_JOINTS];
  int winner_marks[2];
  int dq_marks[2];
  int game_over;
  int end_frame;
  int winner;
  int blood_event_drops[CACHE_BLOOD_SLOTS];
  int blood_event_amounts[CACHE_BLOOD_SLOTS];
  float hair_nodes[2][CACHE_HAIR_NODES][3];
  int blood_event_count;
  bool stains_shown;
  bool has_blood_events;
  bool stains_removed;
  int replay_cursor;
};

// Upward calls of the cache: the match flow clears the stains
// (install_match_listeners), cosmetics puts the hair back
// (install_cosmetics_listeners); null = nothing. (The
// options "replaycache" and "bloodstainremove" are read from the option table.)
struct ReplayCacheEvents {
  // Every floor stain the renderer holds removed (the match flow's
  // clear_floor_stains).
  void (*clear_floor_stains)();
  // Cosmetics: fighter's hair node m to position; the hair's head position.
  void (*set_hair_node)(int fighter, int m, const float position[3]);
  void (*set_hair_head)(int fighter, const double position[3]);
};
extern ReplayCacheEvents replay_cache_events;

// Allocates the block once (call only with "replaycache" on). When the memory is
// not there it says so on stderr once and the game runs without the cache.
void alloc_replay_cache();
// Releases the block and nulls the pointer.
void free_replay_cache();
// Frame n of the block; null outside 0..4197 or while not allocated.
ReplayCacheFrame *replay_cache_frame(int n);

// Every frame to the cleared state; the match-over flag to 0.
void clear_replay_cache();
// Clears frames from `from` up to (not including) the last cached frame; frame 0's
// `used` and the match-over flag to 0.
void truncate_replay_cache(int from);

// The stores: each does nothing without a cache or for a negative frame; a frame
// above 4197 only marks the cache unusable (frame 0 unused) until the next clear.
void cache_world_frame(int n);
void cache_joint_states(int n);
void cache_contact_damage(int n, int fighter, int part, float damage, float impact);
void cache_blood_stain(int n, const float shape[16], int slot);
// A blood drop hit at frame n; kept while the hit count stays within 255 and the
// frame holds fewer than 256 events.
void cache_blood_event(int n, int slot);
// Node positions of a fighter's hair: node m's first three floats at
// nodes[m * stride], m = 0..511.
void cache_hair_points(int n, int fighter, const float *nodes, int stride);
void cache_game_state(const GameState *gs);
// The simulation step's records for the cache (sim_events: a stain's shape, a drop
// landing, an impact's damage, the game state at a result), installed at start-up.
void install_replay_cache_listeners();

// 1 when "replaycache" is on, the cache exists and frame 0 is stored.
int replay_cache_ready();
int replay_cache_has_frame(int n);
// The highest used frame from 4197 down to 2; 0 when none.
int last_cached_frame();
// The frame the cached match ended at: the first frame holding the result words of
// its end (cache_game_state); -1 without a cache or an end in it.
int replay_cache_end_frame();
void set_cached_pose(CachedPose *pose, const double position[3], const double rotation[12]);

// Writes frame n back into the world; n = 0 also resets the stains and the blood
// amount. Trigger sounds play here only. The playback speed (current_replay_speed)
// decides the stains: played forward the frame's are added once, played backward
// with "bloodstainremove" on only those of the frames before n stay.
void restore_cached_frame(int n);
// Frame n blended toward n + ceil(t) by t (plain restore for t = 0 and past the
// last complete frame).
void restore_cached_frame_ahead(int n, double t);
// Frame n blended toward n + floor(t) by |t| (frame 0 at or below the start).
void restore_cached_frame_behind(int n, double t);
// The cached result words of gs's current frame back into gs.
void restore_cached_game_state(GameState *gs);
