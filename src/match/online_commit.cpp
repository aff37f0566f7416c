#include "match/online_commit.h"

#include <cstdio>

#include "net/services.h"
#include "net/turn_commit.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/joints.h"
#include "sim/last_moves.h"
#include "match/game_starts.h"
#include "match/turn_cycle.h"
#include "sim/recording.h"
#include "sim/records.h"
#include "sim/rules.h"

namespace {

// One planning step of a batch turn is sent; either the next step is simulated or
// the whole batch move is closed at the network frame.
void commit_batch_step(int own, int step, bool by_player) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  Player &p = players[own];
  if (net_send_buf(own, 1) == 0 && by_player) net_turn_played();
  // Two frames short of the turn's end there is no room for another step.
  if (step == 1 && static_cast<long long>(gs->match_frame) - gs->batch_frame <
                       static_cast<long long>(next_turn_frames()) - 2) {
    p.states_sent = 0;
    start_turn(get_rules()->batch_frames);
    return;
  }
  if (gs->match_frame != gs->batch_frame) set_frame(gs->batch_frame);
  char line[32];
  snprintf(line, sizeof line, "BATCH %i;-1\n", own);
  if (net_send_line(line) < 0) net_lost_contact();
  p.states_sent = 1;
  ls->record_mode = RECORD_BATCH_COMMITTED;
}

}  // namespace

void commit_turn_online(int step, bool by_player) {
  LocalState *ls = get_local_state();
  const int own = ls->own_fighter;
  if (own < 0 || own >= fighter_count()) return;
  // Only into a game the server started and that has not ended, and only as the
  // fighter the bout list names this client: the placeholder game of a join, the
  // time after a result and a stale fighter index all send nothing.
  if (!ls->server_game || get_game_state()->game_over != 0 || is_match_over() || !is_own_bout(own)) return;
  if (is_turn_running() || !enough_bouts()) return;
  Player &p = players[own];
  if (p.turn_ready == 1 || p.states_sent) return;
  // The loss was reported when it happened; a commit has nowhere to go.
  if (!net_is_connected()) return;

  if (get_rules()->batch_frames != 0 && ls->record_mode == RECORD_BATCH_OPEN) {
    commit_batch_step(own, step, by_player);
    return;
  }

  if (net_send_buf(own, 0) == 0 && by_player) net_turn_played();
  end_ghost_preview();
  // The move just sent is what the repeat key gives back next turn, as offline.
  // Waiting for every fighter's confirmation first would never store it: the
  // commit only gets here while our own move is still unconfirmed.
  for (int j = 0; j < NUM_JOINTS; j++) last_moves[own][j] = get_joint_state(own, j);
}

void net_ready_or_reset() {
  if (current_replay_speed() == 0.0) {
    store_replay_speed(1.0);
    set_remembered_replay_speed(1.0);
  }
  reset_finished_games();
  if (is_online_connected()) {
    net_send_ready();
  } else {
    start_local_game();
  }
}
