/*
 * Flips the shared pause flag; the other calls do nothing.
 */
#include "sim/preview_placeholders.h"

#include "sim/game_state.h"

void toggle_freeze(int) {
  GameState *gs = get_game_state();
  // Any nonzero value, say 2, becomes 0.
  gs->game_paused = gs->game_paused == 0 ? 1 : 0;
}

void turn_alert_clear() {}
void announce_match_result() {}
void end_replay_playback(int) {}
