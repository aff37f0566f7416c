// The ground-impact markers: one per fighter, where it touched the ground when it
// was disqualified. The match-end and disqualification checks set them, the frame
// step fades them, every new game clears them, and the scene draws them.
#pragma once

#include "sim/game_state.h"
#include "sim/records.h"

constexpr float GROUND_IMPACT_FADE_SET = 99.0f;

struct GroundImpact {
  int frame;  // match frame it was set; -1 = no marker
  double position[3];
  int colour;  // colour_table row
  float fade;
};

// The marker of fighter 0 or 1; null for any other index.
GroundImpact *get_ground_impact(int fighter);
// Sets fighter's marker at the game state's dq_position of that fighter, frame :=
// match_frame, colour := the player's custom impact colour, or its own colour when
// that is 0; fade := 99. A fighter other than 0 or 1, or a null state or player,
// changes nothing.
void mark_ground_impact(const GameState *state, int fighter, const Player *player);
// Moves fighter's marker to position and recolours it as mark_ground_impact does
// (from the fighter's record); frame and fade stay. Out of range: no change.
void set_ground_impact_position(int fighter, const double position[3]);
// Zeroes both markers, then marks "none" (frame -1) for each fighter below the
// game state's num_players.
void clear_ground_impacts();
// Zeroes one marker; out of range: no change.
void clear_ground_impact(int fighter);
// Sets every marker's fade to 100.
void set_ground_impact_fade_full();
