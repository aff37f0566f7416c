// Placeholder of mods and replays: see mods_replays.h for what replaces it.
#include "files/mods_replays.h"

#include <cstdio>

#include "files/command_line.h"
#include "sim/util.h"

// The mod reader comes with the mods subsystem; until then a safe name fails like
// a missing file, so callers already take their fallback path.
constexpr bool mod_files_readable = false;

int open_mod(const char *name) {
  if (!name) name = "";
  reset_world_definition();
  // Mod names come from the command line, the network and replays.
  if (!is_safe_path_with_dirs(name) || !mod_files_readable) {
    fprintf(stderr, "Unable to open mod data/mod/%s\n", name);
    return 1;
  }
  return 0;
}

int open_rpg_mod(int, const char *base_name) {
  if (!base_name) base_name = "";
  // The base name is a player name: one path component.
  if (!is_safe_path(base_name, 0) || !mod_files_readable) {
    fprintf(stderr, "Unable to open mod custom/%s/rpg.kmm\n", base_name);
    return 1;
  }
  return 0;
}

void reset_world_definition() {}

WorldDef *finish_world_definition() { return get_default_world_def(); }

void init_replay_list() {
  if (command_line_replay[0] == '\0') fputs("No replays found in replay/\n", stderr);
}

void next_replay() {}
void previous_replay() {}
void autosave_replay() {}

void alloc_sound_events() {}
void alloc_replay_cache() {}
void alloc_speech_track() {}
void free_sound_events() {}
void free_replay_cache() {}
void free_speech_track() {}
void clear_replay_cache() {}
void clear_speech_track() {}
void clear_sound_events() {}
void cache_blood_stain(int, const float *, int) {}
void cache_contact_event(int, int) {}
void cache_contact_damage(int, int, int, float, float) {}
void cache_joint_states(int) {}
void cache_game_state(GameState *) {}
void cache_world_frame(int) {}
void restore_cached_game_state(GameState *) {}
void restore_cached_frame_ahead(int, double) {}
void restore_cached_frame_behind(int, double) {}
void store_ghost_frame(int) {}
void record_speech(int) {}
void replay_speech(int) {}
void play_sound_events(int) {}
void record_sound_event(int, int, int, int, int, float) {}
int replay_cache_ready() { return 0; }
int replay_cache_has_frame(int) { return 0; }
int last_cached_frame() { return 0; }
