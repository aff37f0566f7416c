#include "sim/preview_placeholders.h"

#include "sim/game_state.h"
#include "sim/records.h"

int ghost_track_complete;
int ghost_option;

void end_ghost_preview() { freeze_game_state(); }
void start_ghost_preview_for(int) { freeze_game_state(); }
void start_ghost_preview_all() { freeze_game_state(); }
void toggle_ghost_all() { freeze_game_state(); }
void toggle_ghost_self() { freeze_game_state(); }

void toggle_freeze(int) {
  GameState *gs = get_game_state();
  gs->game_paused = gs->game_paused == 0 ? 1 : 0;
}

void turn_alert_clear() {}
void announce_match_result() {}
void end_replay_playback(int) {}
