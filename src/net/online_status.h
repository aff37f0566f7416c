// What the HUD asks of the online services, placeholder: the client stays offline
// until the real connection and download queue exist.
#pragma once

struct Bout;
struct GameState;
struct LocalState;

// True when the local player's id is among the room's current bout entries. The
// placeholder has no room, so never.
bool is_self_in_bout_list(const Bout *bouts, const GameState *gs, const LocalState *ls);
// 1 while a transfer runs plus the number of queued jobs; nothing is ever queued here.
int downloads_busy_count();
