/*
 * Keeps each joint's chosen state apart from what its hinge motor is doing. A choice is stored in
 * joint_move with a time stamp and moves nothing by itself; apply_joint_state turns a state into a
 * motor force limit and velocity. Fractures and dismemberments act on the hinge at once, and a
 * fractured joint refuses new choices. The functions at the end bound how far a hinge's anchor may
 * stand from the bodies it joins.
 */
#include "sim/joints.h"

#include <cmath>

#include "sim/blood.h"
#include "sim/break_states.h"
#include "sim/breaks.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/sound_ids.h"
#include "sim/world_bound.h"

static bool valid_fighter(int fighter) { return fighter >= 0 && fighter < built_fighter_count; }
static bool valid_joint(int joint) { return joint >= 0 && joint < NUM_JOINTS; }
static bool valid_pair(int fighter, int joint) { return valid_fighter(fighter) && valid_joint(joint); }

static int clock_now() { return get_local_state()->frame_tick; }

static bool is_fractured(const Player *p, int joint) {
  return p->joint_state[joint].break_state == BREAK_FRACTURED;
}

// The fighter's own definition of the joint: a mod or the RPG values may give each
// fighter different joints. Falls back to the compiled-in row for a slot without a
// table, so a motor is never driven from a missing definition.
static const JointDef &joint_def_of(int fighter, int joint) {
  const JointDef *table = get_world_def()->joints[fighter];
  return table ? table[joint] : joint_definition_table[joint];
}

static void restore_sphere_radius(int fighter, int joint) {
  dGeomID sphere = dGeomTransformGetGeom(players[fighter].joint_geom[joint]);
  if (sphere && dGeomGetClass(sphere) == dSphereClass) {
    dGeomSphereSetRadius(sphere, joint_def_of(fighter, joint).radius);
  }
}

// A joint's strength and speed come from mods and RPG values: held to the world
// bound (sim/world_bound.h).
static void set_motor(dJointID hinge, dReal fmax, dReal velocity) {
  set_hinge_motor_within_bound(hinge, fmax, velocity);
}

// Stores a changed choice with its stamp; 1 when it was already the choice.
static int store_move(int *move, int *stamp, int state) {
  // A repeated choice keeps its old stamp, so the stamp tells when the state last changed, not
  // when it was last asked for.
  if (*move == state) return 1;
  *move = state;
  *stamp = clock_now();
  return 0;
}

int get_joint_state(int fighter, int joint) {
  if (!valid_pair(fighter, joint)) return -1;
  const Player *p = &players[fighter];
  // 0 means no choice is pending, and only then is the motor read. The signs mirror
  // apply_joint_state: forward runs at negative velocity, back at positive. A hold has zero
  // velocity but a force limit, so velocity has to be tested before the limit.
  if (p->joint_move[joint] != 0) return p->joint_move[joint];
  const dReal velocity = dJointGetHingeParam(p->joint[joint], dParamVel);
  if (velocity < 0) return MOTOR_FWD;
  if (velocity > 0) return MOTOR_BACK;
  if (dJointGetHingeParam(p->joint[joint], dParamFMax) != 0) return MOTOR_HOLD;
  return MOTOR_RELAX;
}

int get_joint_move(int fighter, int joint) {
  if (!valid_pair(fighter, joint)) return -1;
  return players[fighter].joint_move[joint];
}

// Gives 0 for a changed choice, 1 when the joint already had it, -1 for a bad number or a
// fractured joint. move_count rises for a repeated choice too, so it counts accepted requests, not
// changes.
int set_joint_state(int fighter, int joint, int state) {
  if (!valid_pair(fighter, joint)) return -1;
  Player *p = &players[fighter];
  if (is_fractured(p, joint)) return -1;
  p->move_count++;
  return store_move(&p->joint_move[joint], &p->joint_move_time[joint], state);
}

int set_all_joint_states(int fighter, int state) {
  if (!valid_fighter(fighter)) return -1;
  Player *p = &players[fighter];
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (is_fractured(p, j)) continue;
    p->move_count++;
    store_move(&p->joint_move[j], &p->joint_move_time[j], state);
  }
  return 0;
}

int clear_move_counters(int fighter) {
  if (!valid_fighter(fighter)) return 1;
  players[fighter].move_count = 0;
  players[fighter].states_sent = 0;
  return 0;
}

// Drives the motor and leaves joint_move alone, so get_joint_state goes on reporting a pending
// choice. With strength 30 and velocity 5, forward asks for limit 30 at -5, back for 30 at 5 and
// hold for 10 at 0, before the world bound is applied. An unknown state leaves the motor as it was
// and still gives 0.
int apply_joint_state(int fighter, int joint, int state) {
  if (!valid_pair(fighter, joint)) return 1;
  dJointID hinge = players[fighter].joint[joint];
  const JointDef &def = joint_def_of(fighter, joint);
  switch (state) {
    case MOTOR_FWD:
      set_motor(hinge, def.strength, -def.velocity);
      break;
    case MOTOR_BACK:
      set_motor(hinge, def.strength, def.velocity);
      break;
    case MOTOR_HOLD:
      // A hold resists with a third of the joint's strength; a mod may give a
      // negative strength, and a negative force limit would mean no limit at all.
      set_motor(hinge, std::fabs(def.strength / 3.0f), 0);
      break;
    case MOTOR_RELAX:
      set_motor(hinge, 0, 0);
      restore_sphere_radius(fighter, joint);
      break;
    default:
      break;
  }
  return 0;
}

int hold_joint(int fighter, int joint) { return apply_joint_state(fighter, joint, MOTOR_HOLD); }
int relax_joint(int fighter, int joint) { return apply_joint_state(fighter, joint, MOTOR_RELAX); }

int can_change_joint(int fighter, int joint) {
  if (!valid_pair(fighter, joint)) return 0;
  if (players[fighter].joint_state[joint].break_state != 0) return 0;
  const GameState *gs = get_game_state();
  // Any one of these opens the choice. This is looser than can_change_selected_joint, which
  // refuses during a replay and after the match.
  const bool changeable = gs->game_paused != GAME_RUNNING || gs->ghost_mode != 0 || gs->game_over != 0 ||
                          get_local_state()->replay_mode != 0;
  return changeable ? 1 : 0;
}

int flip_joint(int fighter, int joint) {
  if (!can_change_joint(fighter, joint)) return 1;
  const int next = get_joint_state(fighter, joint) == MOTOR_FWD ? MOTOR_BACK : MOTOR_FWD;
  return set_joint_state(fighter, joint, next);
}

int swap_joint_pair(int fighter, int a, int b) {
  if (!valid_fighter(fighter) || !valid_joint(a) || !valid_joint(b)) return 1;
  const int sa = get_joint_state(fighter, a);
  const int sb = get_joint_state(fighter, b);
  const bool opposite = (sa == MOTOR_FWD && sb == MOTOR_BACK) || (sa == MOTOR_BACK && sb == MOTOR_FWD);
  // Only a forward and back pair trades states; two joints both going forward, or one of them
  // holding, stay as they are, and that is no error.
  if (!opposite) return 0;
  Player *p = &players[fighter];
  store_move(&p->joint_move[a], &p->joint_move_time[a], sb);
  store_move(&p->joint_move[b], &p->joint_move_time[b], sa);
  return 0;
}

double joint_fraction(int fighter, int joint, double angle) {
  if (!valid_pair(fighter, joint)) return 0;
  const JointState &js = players[fighter].joint_state[joint];
  const double span = js.high_stop - js.low_stop;
  if (span == 0) return 0;
  // With stops at -1 and 3, angle 1 gives 2 / 4 = 0.5, and angle 5 is cut to 3 and gives 1. Only
  // the upper side is clamped: -2 gives -0.25.
  return (std::fmin(angle, js.high_stop) - js.low_stop) / span;
}

int set_rtghost_move(int fighter, int joint, int state) {
  if (!valid_pair(fighter, joint)) return -1;
  Player *p = &players[fighter];
  return store_move(&p->rtghost_move[joint], &p->rtghost_move_time[joint], state);
}

int set_rtghost_frame(int fighter, int frame) {
  if (!valid_fighter(fighter)) return -1;
  players[fighter].rtghost_frame = frame;
  return 0;
}

int get_rtghost_frame(int fighter) {
  if (!valid_fighter(fighter)) return -1;
  return players[fighter].rtghost_frame;
}

void update_opener_texts() {
  const int n = built_fighters();
  static_assert(sizeof(Opener::text) >= JOINT_TEXT_SIZE, "the opener text holds the joint-state text");
  for (int i = 0; i < n; i++) {
    Player *p = &players[i];
    // Built from the stored choices, not from the motors as get_joint_state may do.
    joint_states_to_text(p->joint_move, p->grip_pending[0], p->grip_pending[1], p->opener.text);
  }
}

// Puts the hinge's stops at the fracture limits and cuts the motor. break_state is left as found;
// while it does not say fractured, relax is also stored as the choice.
void fracture_joint(int fighter, int joint) {
  if (!valid_pair(fighter, joint)) return;
  Player *p = &players[fighter];
  JointState &js = p->joint_state[joint];
  dJointID hinge = p->joint[joint];
  dJointSetHingeParam(hinge, dParamLoStop, js.fracture_low);
  dJointSetHingeParam(hinge, dParamHiStop, js.fracture_high);
  restore_sphere_radius(fighter, joint);
  set_motor(hinge, 0, 0);
  // A caller that marked the fracture first has already settled the choice.
  if (js.break_state != BREAK_FRACTURED) {
    p->move_count++;
    store_move(&p->joint_move[joint], &p->joint_move_time[joint], MOTOR_RELAX);
  }
}

void dismember_joint(int fighter, int joint) {
  if (!valid_pair(fighter, joint)) return;
  Player *p = &players[fighter];
  dJointID hinge = p->joint[joint];
  dBodyID carrier = dJointGetBody(hinge, 0);
  if (!carrier) carrier = dJointGetBody(hinge, 1);
  // A hinge that joins nothing was dismembered before (a break repeated by a replay
  // or a server line): there is no limb left to drop blood from or to pay for.
  if (!carrier) return;

  // The anchor has to be read before detach_joint takes the hinge off its bodies.
  dVector3 anchor;
  dJointGetHingeAnchor(hinge, anchor);
  const dReal *r = dBodyGetRotation(carrier);
  const double direction[3] = {-r[0], -r[1], -r[2]};
  spawn_blood_drop_at(fighter, NUM_BODIES + joint, direction, anchor[0], anchor[1], anchor[2]);

  detach_joint(fighter, joint);

  // Once the match is over, injury and score stay as they are; before that, a point_dm of 100 adds
  // 100 to injury and takes 100 from score.
  if (!get_game_state()->game_over) {
    const float points = static_cast<float>(joint_def_of(fighter, joint).point_dm);
    p->injury += points;
    p->score -= points;
  }
  // The whole fighter goes limp, not just the lost joint.
  for (int j = 0; j < NUM_JOINTS; j++) set_motor(p->joint[j], 0, 0);
  p->event_sound = SOUND_DISMEMBER1;
}

int repeat_joint_break(int fighter, int joint, int value) {
  if (value != BREAK_DISMEMBERED && value != BREAK_FRACTURED) return 1;
  return break_joint(fighter, joint, value);
}

// ---- where a hinge's anchor may stand ----

// p pulled onto the sphere of `reach` around centre when it lies outside.
static bool pull_within(const dReal *centre, double reach, double p[3]) {
  const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // The negated comparison also leaves p alone when the length is not a number. With centre 0,
  // reach 2 and p at (3, 0, 4), the length is 5, the scale 0.4 and p becomes (1.2, 0, 1.6).
  if (!(length > reach)) return false;
  const double scale = reach / length;
  for (int k = 0; k < 3; k++) p[k] = centre[k] + d[k] * scale;
  return true;
}

static bool within(const dReal *centre, double reach, const double p[3]) {
  const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
  // The small allowance accepts a point that pull_within has just put on the sphere and rounding
  // left slightly outside.
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= reach * reach * (1 + 1e-9);
}

bool keep_anchor_within_reach(const dBodyID bodies[], int count, double p[3]) {
  for (int i = 0; i < count; i++) {
    if (bodies[i]) pull_within(dBodyGetPosition(bodies[i]), JOINT_ANCHOR_REACH, p);
  }
  // A later pull can take p out of reach of an earlier body, so each is checked again. On false p
  // has possibly been moved already; two bodies more than two reaches apart can never both be
  // satisfied.
  for (int i = 0; i < count; i++) {
    if (bodies[i] && !within(dBodyGetPosition(bodies[i]), JOINT_ANCHOR_REACH, p)) return false;
  }
  return true;
}

// ODE stores the anchor relative to where each body stands at the call. A body farther than reach
// from p is therefore moved in for the call and put back afterwards, which keeps its stored offset
// within reach. With reach 3 and a body 10 away, the offset is 3 and that body's anchor point ends
// 7 short of p. Bits 0 and 1 of the result tell which bodies were held this way.
int set_hinge_anchor_within(dJointID hinge, const double p[3], double reach) {
  dBodyID moved[2] = {nullptr, nullptr};
  dVector3 kept[2];
  for (int k = 0; k < 2; k++) {
    dBodyID body = dJointGetBody(hinge, k);
    if (!body || within(dBodyGetPosition(body), reach, p)) continue;
    const dReal *at = dBodyGetPosition(body);
    double near[3] = {at[0], at[1], at[2]};
    for (int c = 0; c < 3; c++) kept[k][c] = at[c];
    // near pulled onto the sphere of the reach around p.
    const dReal centre[3] = {p[0], p[1], p[2]};
    pull_within(centre, reach, near);
    moved[k] = body;
    dBodySetPosition(body, near[0], near[1], near[2]);
  }
  dJointSetHingeAnchor(hinge, p[0], p[1], p[2]);
  int held = 0;
  for (int k = 0; k < 2; k++) {
    if (!moved[k]) continue;
    dBodySetPosition(moved[k], kept[k][0], kept[k][1], kept[k][2]);
    held |= 1 << k;
  }
  return held;
}

void set_hinge_anchor_within_reach(dJointID hinge, const double p[3]) {
  set_hinge_anchor_within(hinge, p, JOINT_ANCHOR_REACH);
}
