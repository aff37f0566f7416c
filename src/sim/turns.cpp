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
#include "sim/vecmath.h"

bool has_complete_states(const Player *p) {
  return (p->staged_flags & TURN_STATES_COMPLETE) == TURN_STATES_COMPLETE;
}

int all_states_received() {
  if (get_game_state()->num_players <= 0) return 1;
  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    if (players[i].turn_ready != 1) return 0;
  }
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
  gs->match_frame = mr->frame;
  gs->game_over = mr->win_pending;

  Player *p = &players[fighter];
  p->injury = static_cast<float>(mr->injury[fighter]);
  p->score = static_cast<float>(mr->score[fighter]);
  for (int b = 0; b < NUM_BODIES; b++) {
    dBodyID body = p->body[b];
    if (!body) continue;
    if (usable_quaternion(p->staged_qat[b])) dBodySetQuaternion(body, p->staged_qat[b]);
    const double *v = p->staged_pos[b];
    if (all_finite(v, 3)) dBodySetPosition(body, v[0], v[1], v[2]);
    v = p->staged_linvel[b];
    if (all_finite(v, 3)) dBodySetLinearVel(body, v[0], v[1], v[2]);
    v = p->staged_angvel[b];
    if (all_finite(v, 3)) dBodySetAngularVel(body, v[0], v[1], v[2]);
  }
  p->staged_flags = 0;
}

void apply_staged_objects() {
  WorldDef *def = get_world_def();
  // Without received states the definitions hold nothing to apply: the objects keep
  // the locally simulated motion rather than jumping to zeroed values.
  if (def->env_states_pending) {
    for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
      const EnvObjectDef &od = def->objects[i];
      if (!od.defined || (od.flag & FLAG_STATIC)) continue;
      EnvObject *obj = get_env_object(i);
      if (!obj || !obj->body) continue;
      if (all_finite(od.recv_pos, 3)) {
        dBodySetPosition(obj->body, od.recv_pos[0], od.recv_pos[1], od.recv_pos[2]);
      }
      if (usable_quaternion(od.recv_quat)) dBodySetQuaternion(obj->body, od.recv_quat);
      if (all_finite(od.recv_angvel, 3)) {
        dBodySetAngularVel(obj->body, od.recv_angvel[0], od.recv_angvel[1], od.recv_angvel[2]);
      }
      if (all_finite(od.recv_linvel, 3)) {
        dBodySetLinearVel(obj->body, od.recv_linvel[0], od.recv_linvel[1], od.recv_linvel[2]);
      }
    }
  }
  def->env_states_pending = 0;
}

