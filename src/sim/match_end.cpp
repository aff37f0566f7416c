#include "sim/match_end.h"

#include "sim/game_state.h"
#include "sim/hooks.h"
#include "sim/records.h"

static bool is_fighter_slot(int i) { return i >= 0 && i < MAX_FIGHTERS; }

void set_match_result(int type, const int *winners, const int *losers) {
  GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  int fighters = gs->num_players;
  if (fighters < 0) fighters = 0;
  if (fighters > MAX_FIGHTERS) fighters = MAX_FIGHTERS;

  for (int i = 0; i < MAX_FIGHTERS; i++) {
    gs->winners[i] = -1;
    gs->losers[i] = -1;
  }
  for (int i = 0; i < fighters; i++) {
    players[i].dq_state[0] = 0;
    players[i].dq_state[2] = 0;
  }
  for (int i = 0; winners && i < MAX_FIGHTERS; i++) {
    const int w = winners[i];
    if (!is_fighter_slot(w)) continue;
    gs->winners[w] = w;
    // Only matches played here count; replays and online results are someone else's.
    if (ls->game_type == 0 && ls->replay_mode == 0) gs->wins[w]++;
  }
  for (int i = 0; losers && i < MAX_FIGHTERS; i++) {
    const int l = losers[i];
    if (is_fighter_slot(l)) gs->losers[l] = l;
  }
  gs->result_type = type;
  gs->game_over = 1;
  gs->result_frame = gs->match_frame;
  SIM_HOOK(cache_game_state, gs);
}
