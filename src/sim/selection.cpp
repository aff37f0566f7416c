#include "sim/selection.h"

#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/hooks.h"
#include "sim/records.h"

void select_player_with_sound(int fighter) {
  const int n = get_game_state()->num_players;
  if (fighter < 0 || fighter >= n || fighter >= MAX_FIGHTERS || fighter >= built_fighter_count) return;
  get_local_state()->selected_player = fighter;
  SIM_HOOK(play_select_player_sound);
  players[fighter].selected_body = 0;
  start_ghost_preview(fighter);
}
