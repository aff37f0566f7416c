// Mods and replays: the headers of the ghost cache (ghost_cache.h), the replay frame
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

// The ghost cache of the ghost preview.
#include "files/ghost_cache.h"
