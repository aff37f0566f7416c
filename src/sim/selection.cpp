#include "sim/selection.h"

#include "sim/game_state.h"

void select_player_with_sound(int fighter) { get_local_state()->selected_player = fighter; }
