/*
 * Gates a turn on the arrival of its states, then overwrites the local simulation with them. The
 * readiness check only reads flags; the two apply functions write fighters and environment objects
 * through the world-bound setters and then clear their pending marks. The fighter one does not
 * test completeness itself, so the check has to come first.
 */
#include "sim/turns.h"

#include <climits>
#include <cmath>

#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/events.h"
#include "sim/joints.h"
#include "sim/last_moves.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world_bound.h"

bool has_complete_states(const Player *p) {
  // Every bit of the mask must be set; a partly received state does not count.
  return (p->staged_flags & TURN_STATES_COMPLETE) == TURN_STATES_COMPLETE;
}

int all_states_received() {
  if (get_game_state()->num_players <= 0) return 1;
  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    if (players[i].turn_ready != 1) return 0;
  }
  // The game-wide mask can stand in for the fighters' own flags, but never for turn_ready, already
  // required of each above.
  if ((get_game_state()->received & TURN_STATES_COMPLETE) == TURN_STATES_COMPLETE) return 1;
  for (int i = 0; i < n; i++) {
    if (!has_complete_states(&players[i])) return 0;
  }
  return 1;
}

void apply_staged_state(int fighter) {
  if (fighter < 0 || fighter >= MAX_FIGHTERS || fighter >= built_fighter_count) return;
  GameState *gs = get_game_state();
  const MatchResult *mr = get_match_result();
  // Match-wide values, rewritten identically for each fighter, so the order of fighters does not
  // matter.
  gs->match_frame = mr->frame;
  gs->game_over = mr->win_pending;

  Player *p = &players[fighter];
  p->injury = static_cast<float>(mr->injury[fighter]);
  p->score = static_cast<float>(mr->score[fighter]);
  for (int b = 0; b < NUM_BODIES; b++) {
    dBodyID body = p->body[b];
    if (!body) continue;
    set_body_quaternion_within_bound(body, p->staged_qat[b]);
    set_body_position_within_bound(body, p->staged_pos[b]);
    set_body_linear_vel_within_bound(body, p->staged_linvel[b]);
    set_body_angular_vel_within_bound(body, p->staged_angvel[b]);
  }
  // From here has_complete_states fails for this fighter until new flags are staged.
  p->staged_flags = 0;
}

void apply_staged_objects() {
  WorldDef *def = get_world_def();
  // Without received states the definitions hold nothing to apply: the objects keep
  // the locally simulated motion rather than jumping to zeroed values.
  if (def->env_states_pending) {
    for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
      const EnvObjectDef &od = def->objects[i];
      // Undefined and static objects keep their place even when states are pending.
      if (!od.defined || (od.flag & FLAG_STATIC)) continue;
      EnvObject *obj = get_env_object(i);
      if (!obj || !obj->body) continue;
      set_body_position_within_bound(obj->body, od.recv_pos);
      set_body_quaternion_within_bound(obj->body, od.recv_quat);
      set_body_angular_vel_within_bound(obj->body, od.recv_angvel);
      set_body_linear_vel_within_bound(obj->body, od.recv_linvel);
    }
  }
  def->env_states_pending = 0;
}

