/*
 * Keeps one ground impact marker per fighter index below MAX_FIGHTERS. Marking stamps frame,
 * position, colour and fade from the match state, while the position setter only moves and
 * recolours. Readers get a pointer into the same array, so later calls change what they see.
 */
#include "sim/ground_impacts.h"

#include <cstring>

static GroundImpact ground_impacts[MAX_FIGHTERS];

static bool is_marker_index(int fighter) { return fighter >= 0 && fighter < MAX_FIGHTERS; }

static int impact_colour_of(const Player *player) {
  // A custom colour of 0 counts as unset, so colour_index applies.
  return player->customs.impact_colour != 0 ? player->customs.impact_colour : player->colour_index;
}

GroundImpact *get_ground_impact(int fighter) {
  return is_marker_index(fighter) ? &ground_impacts[fighter] : nullptr;
}

void mark_ground_impact(const GameState *state, int fighter, const Player *player) {
  if (!is_marker_index(fighter) || !state || !player) return;
  GroundImpact *marker = &ground_impacts[fighter];
  marker->frame = state->match_frame;
  memcpy(marker->position, state->dq_position[fighter], sizeof marker->position);
  marker->colour = impact_colour_of(player);
  marker->fade = GROUND_IMPACT_FADE_SET;
}

// Leaves frame and fade as they were.
void set_ground_impact_position(int fighter, const double position[3]) {
  if (!is_marker_index(fighter) || !position) return;
  GroundImpact *marker = &ground_impacts[fighter];
  memcpy(marker->position, position, sizeof marker->position);
  marker->colour = impact_colour_of(&players[fighter]);
}

void clear_ground_impacts() {
  memset(ground_impacts, 0, sizeof ground_impacts);
  int n = get_game_state()->num_players;
  // Must follow the memset, which would wipe the -1; with one player, slot 1 keeps frame 0.
  for (int i = 0; i < n && i < MAX_FIGHTERS; i++) ground_impacts[i].frame = -1;
}

void clear_ground_impact(int fighter) {
  if (!is_marker_index(fighter)) return;
  memset(&ground_impacts[fighter], 0, sizeof ground_impacts[fighter]);
}

void set_ground_impact_fade_full() {
  // Touches every slot, with or without a fighter.
  for (GroundImpact &marker : ground_impacts) marker.fade = 100.0f;
}
