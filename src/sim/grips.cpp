#include "sim/grips.h"

#include <cmath>

#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/records.h"

static constexpr dReal GRAB_FMAX = 100.0f;
static constexpr double OVERLOAD_FORCE_SQ = 100000.0;

static bool valid_fighter(int fighter) { return fighter >= 0 && fighter < built_fighter_count; }
static bool valid_body(int body) { return body >= 0 && body < NUM_BODIES; }

int hand_grip_index(int hand) {
  if (hand == BODY_L_HAND) return 0;
  if (hand == BODY_R_HAND) return 1;
  return -1;
}

// The fighter's own row: a mod may give each fighter different bodies. A slot
// without a table falls back to the compiled-in row.
static const BodyDef &body_def_of(int fighter, int body) {
  const BodyDef *table = get_world_def()->bodies[fighter];
  return table ? table[body] : body_definition_table[body];
}

// ODE aborts on a negative or NaN size, and the sizes come from a mod.
static bool usable_sizes(const float *sizes, int count) {
  for (int i = 0; i < count; i++) {
    if (!std::isfinite(sizes[i]) || sizes[i] < 0) return false;
  }
  return true;
}

int set_body_shape_size(int fighter, int body, int alt) {
  if (!valid_fighter(fighter) || !valid_body(body)) return 1;
  const BodyDef &def = body_def_of(fighter, body);
  const float *s = alt ? def.alt_sides : def.sides;
  dGeomID geom = players[fighter].geom[body];
  // The geom's class, not the definition's shape code, picks the setter: the geom
  // was built from that code, and a definition edited since cannot then make ODE
  // abort on a setter of the wrong class.
  switch (dGeomGetClass(geom)) {
    case dSphereClass:
      if (!usable_sizes(s, 1)) return 1;
      dGeomSphereSetRadius(geom, s[0]);
      return 0;
    case dBoxClass:
      if (!usable_sizes(s, 3)) return 1;
      dGeomBoxSetLengths(geom, s[0], s[1], s[2]);
      return 0;
    case dCapsuleClass:
      if (!usable_sizes(s, 2)) return 1;
      dGeomCapsuleSetParams(geom, s[0], s[1]);
      return 0;
    default:
      return 1;
  }
}

int reset_body_shape(int fighter, int body) { return set_body_shape_size(fighter, body, 0); }

int set_grip(int fighter, int hand, int value) {
  const int slot = hand_grip_index(hand);
  if (!valid_fighter(fighter) || slot < 0) return 1;
  players[fighter].grip_pending[slot] = value;
  set_body_shape_size(fighter, hand, value == GRIP_GRAB);
  return 0;
}

void apply_grip_shapes() {
  for (int f = 0; f < built_fighter_count; f++) {
    const Player *p = &players[f];
    for (int hand : {BODY_L_HAND, BODY_R_HAND}) {
      const int slot = hand_grip_index(hand);
      const int effective = p->grip_pending[slot] != GRIP_NONE ? p->grip_pending[slot] : p->grip[slot];
      set_body_shape_size(f, hand, effective == GRIP_GRAB);
    }
  }
}

int toggle_hand_shape(int fighter, int hand) {
  const int slot = hand_grip_index(hand);
  if (!valid_fighter(fighter) || slot < 0) return 1;
  const GameState *gs = get_game_state();
  const bool editable = get_local_state()->replay_mode != 0 || gs->ghost_mode != 0 ||
                        gs->game_paused != GAME_RUNNING || gs->game_over != 0;
  if (!editable) return 0;
  set_grip(fighter, hand, players[fighter].grip_pending[slot] == GRIP_GRAB ? GRIP_RELEASE : GRIP_GRAB);
  return 0;
}

int create_grab_joint(int fighter, int other, int hand, int target, const double pos[3]) {
  if (!valid_fighter(fighter) || hand_grip_index(hand) < 0 || !pos) return 1;
  Player *p = &players[fighter];
  if (p->grab_joint[hand]) return (other < 0 && target == p->grab_object[hand]) ? 1 : 0;

  const bool object = other < 0;
  dBodyID held;
  if (object) {
    if (target < 0 || target >= MAX_ENV_OBJECTS) return 1;
    // The preview's ghost hands live in the ghost space, among the ghost objects.
    const bool previewing = get_game_state()->ghost_mode != 0;
    const EnvObject *obj = previewing ? get_ghost_env_object(target) : get_env_object(target);
    if (!obj) return 1;
    if (obj->flag & FLAG_NO_GRAB) return 0;
    held = obj->body;  // null for a static object: the hand is then held in place
  } else {
    if (!valid_fighter(other) || !valid_body(target)) return 1;
    if (body_def_of(other, target).flag & FLAG_NO_GRAB) return 0;
    held = players[other].body[target];
  }
  dBodyID hand_body = p->body[hand];
  // ODE aborts on a joint that joins a body to itself.
  if (held == hand_body) return 0;

  dJointID joint = dJointCreateHinge(get_world(), nullptr);
  p->grab_joint[hand] = joint;
  dJointAttach(joint, hand_body, held);
  if (object) {
    p->grab_object[hand] = target;
    dJointSetHingeAnchor(joint, pos[0], pos[1], pos[2]);
    const dReal *r = dBodyGetRotation(hand_body);
    dJointSetHingeAxis(joint, r[0], r[1], r[2]);
  } else {
    p->grab_object[hand] = -1;
    const dReal *a = dBodyGetPosition(hand_body);
    const dReal *b = dBodyGetPosition(held);
    dJointSetHingeAnchor(joint, (a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5, (a[2] + b[2]) * 0.5);
    // The axis stays ODE's default for a new hinge: the x axis of each body's own
    // frame. Grabs between fighters have always been made so, and recorded replays
    // replay them that way; an axis chosen here would change how they play back.
  }
  dJointSetHingeParam(joint, dParamFMax, GRAB_FMAX);
  dJointSetHingeParam(joint, dParamVel, 0);
  dJointSetFeedback(joint, &p->grab_feedback[hand]);
  // The sound belongs to a fighter's own set and is recorded into the replay, so a
  // ghost copy grabbing during the preview stays silent even when its record index
  // is 1 (a game with one fighter).
  if (fighter < MAX_FIGHTERS && !p->not_recorded) SIM_EVENT(play_grip_sound, fighter);
  return object ? 1 : 0;
}

int destroy_grab_joint(int fighter, int body) {
  if (!valid_fighter(fighter) || !valid_body(body)) return 1;
  Player *p = &players[fighter];
  if (p->grab_joint[body]) {
    dJointDestroy(p->grab_joint[body]);
    p->grab_joint[body] = nullptr;
  }
  return 0;
}

int destroy_fighter_grab_joints(int fighter) {
  if (!valid_fighter(fighter)) return 1;
  for (int b = 0; b < NUM_BODIES; b++) destroy_grab_joint(fighter, b);
  return 0;
}

void destroy_all_grab_joints() {
  for (int f = 0; f < built_fighter_count; f++) destroy_fighter_grab_joints(f);
}

int release_overloaded_grip(int fighter, int hand) {
  const int slot = hand_grip_index(hand);
  if (!valid_fighter(fighter) || slot < 0) return 1;
  Player *p = &players[fighter];
  if (!p->grab_joint[hand]) return 0;
  // Only a joint with a feedback record has a measured force; a ghost's copy has none.
  const dJointFeedback *fb = dJointGetFeedback(p->grab_joint[hand]);
  if (!fb) return 0;
  const double force_sq = fb->f1[0] * fb->f1[0] + fb->f1[1] * fb->f1[1] + fb->f1[2] * fb->f1[2];
  if (!(force_sq > OVERLOAD_FORCE_SQ)) return 0;
  p->grip_pending[slot] = GRIP_RELEASE;
  set_body_shape_size(fighter, hand, 0);
  destroy_grab_joint(fighter, hand);
  return 0;
}
