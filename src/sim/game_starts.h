// The game starts of the menus, keys and console, and the turn alert of a new game.
// For now only what the new game and the frame driver need: the local game start
// and a turn alert that alerts nobody. Both are replaced in place by the full game
// starts (names, hooks, held joints of the other fighters; the alert sound).
#pragma once

// Leaves any replay and starts a local game with the local rules.
void start_local_game();
// The fight alert of a new game in which this client plays fighter 1; nothing yet.
void turn_alert();
