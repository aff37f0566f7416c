// Mods and replays: the headers of the ghost cache (ghost_cache.h), the replay frame
// cache, the sound and speech tracks (replay_cache.h, replay_tracks.h). The replay
// writer and reader live in replay_file.h, choosing replays in replay_select.h, the
// mod reader in mod_reader.h.
#pragma once

#include "sim/game_state.h"
#include "sim/records.h"

// The mod reader's entry points.
#include "files/mod_reader.h"

// Replay files; choosing replays is the match flow's (match/replay_select.h).
#include "files/replay_file.h"

// The replay frame cache with its restore and blend, and the sound and speech
// tracks of cached playback.
#include "files/replay_cache.h"
#include "files/replay_tracks.h"

// The ghost cache of the ghost preview.
#include "sim/ghost_cache.h"
