#include "sim/game_starts.h"

#include "sim/game_state.h"
#include "sim/new_game.h"
#include "sim/rules.h"

void start_local_game() {
  // Leaving a replay first: the new game then counts as live play (mod version,
  // names, keep flags).
  get_local_state()->replay_mode = 0;
  init_new_game(0, 0, get_local_rules(), 0);
}

void turn_alert() {}
