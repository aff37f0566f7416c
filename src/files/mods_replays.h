// Mods and replays, placeholder. The real subsystem (the mod language and its
// reader, the replay writer and reader, the replay and ghost frame caches, replay
// sound and speech events) replaces this file. Until then no mod or replay file is
// read: opening a mod reports failure with the game's own message, the world
// definition is the compiled-in default, and the caches hold nothing.
#pragma once

#include "sim/game_state.h"
#include "sim/records.h"

constexpr int REPLAY_CACHE_FRAMES = 4198;

// Reads mod `name` under "data/mod". Returns 0 on success, 1 with "Unable to open
// mod data/mod/<name>" on stderr when it cannot be read; a name that is not a safe
// relative path (no "..", no absolute path) is refused the same way.
int open_mod(const char *name);
// Reads the fighter's own "custom/<base_name>/rpg.kmm". Returns 0 on success, 1 with
// "Unable to open mod custom/<base_name>/rpg.kmm" on stderr; an unsafe base name is
// refused the same way.
int open_rpg_mod(int fighter, const char *base_name);
// Resets the reader's world definition to its defaults.
void reset_world_definition();
// Completes the reader's world definition and returns it, ready for init_world.
WorldDef *finish_world_definition();

// The `init` callback of the application: opens the replay named on the command
// line, else the first replay of "replay/" ("No replays found in replay/" on
// stderr when there is none).
void init_replay_list();
void next_replay();
void previous_replay();
void autosave_replay();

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
void store_ghost_frame(int frame);
void record_speech(int frame);
void replay_speech(int frame);
void play_sound_events(int frame);
void record_sound_event(int frame, int set, int channel, int sound, int interrupt, float volume);
// 1 when the cache holds a replay to play from; never here.
int replay_cache_ready();
int replay_cache_has_frame(int frame);
int last_cached_frame();
