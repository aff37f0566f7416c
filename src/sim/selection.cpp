/*
 * Changes the selection and the ready flags, each setter passing its index through is_game_fighter
 * before it writes or plays anything.
 */
#include "sim/selection.h"

#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/hooks.h"
#include "sim/records.h"

// Indices come from the console, scripts and server lines: only a built fighter of
// the running game may become the selection.
static bool is_game_fighter(int fighter) {
  // Every bound must hold: with num_players 4 but built_fighter_count 2, index 2 is refused.
  return fighter >= 0 && fighter < get_game_state()->num_players && fighter < MAX_FIGHTERS &&
         fighter < built_fighter_count;
}

int select_player_silent(int fighter) {
  if (!is_game_fighter(fighter)) return 1;
  get_local_state()->selected_player = fighter;
  players[fighter].selected_body = 0;
  return 0;
}

int select_player_with_sound(int fighter) {
  if (!is_game_fighter(fighter)) return 1;
  get_local_state()->selected_player = fighter;
  SIM_HOOK(play_select_player_sound);
  players[fighter].selected_body = 0;
  // Runs last, when the selection already names this fighter.
  start_ghost_preview(fighter);
  return 0;
}

int set_player_ready_flag(int fighter, int flag) {
  if (!is_game_fighter(fighter)) return 1;
  players[fighter].turn_ready = flag;
  // Only the value 1 counts as ready: clearing one fighter to 0 still sounds while another holds
  // 1.
  bool any_ready = flag == 1;
  for (int i = 0; i < get_game_state()->num_players && i < MAX_FIGHTERS; i++) {
    if (players[i].turn_ready == 1) any_ready = true;
  }
  if (any_ready) SIM_HOOK(play_select_player_sound);
  return 0;
}
