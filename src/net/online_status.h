// What the HUD asks of the online services: whether the local player fights in
// the room's current match, and how busy the downloads are.
#pragma once

struct Bout;
struct GameState;
struct LocalState;

// True when the local player's client id (LocalState::own_client_id) is among the
// client ids of the first fighter-count (GameState::num_players, held to 0..32)
// entries of bouts: the local player fights rather than waits or watches. False
// for a null argument.
bool is_self_in_bout_list(const Bout *bouts, const GameState *gs, const LocalState *ls);
// The transfers running plus the number of queued jobs.
int downloads_busy_count();
