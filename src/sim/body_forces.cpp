/*
 * Puts gravity, constant forces, periodic thrust and drag on the ODE bodies, switches fighters on
 * and off, and answers lookups on joints, parts and stance slots. The functions share the players
 * array and the world definition, whose tables may differ for each record. Constant forces and
 * thrust replace a body's accumulated force while drag is added to it, so thrust applied after
 * limit_velocities in the same step would wipe out the drag. Switching a fighter off also marks it
 * as a ghost, which limit_velocities then passes over.
 */
#include "sim/body_forces.h"

#include <cstdio>
#include <cstring>

#include "sim/blood.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world_bound.h"

static constexpr float MAX_SPIN = 150.0f;
// A body faster than this is dragged as if it moved at DRAGGED_SPEED: full drag on a
// flying limb would brake it far harder than the air could.
static constexpr float FAST_SPEED = 100.0f;
static constexpr float DRAGGED_SPEED = 10.0f;
// Both factors are multiplied by the body's mass, so linear drag slows light and heavy bodies
// alike: at speed 10 the deceleration is 0.01.
static constexpr float LINEAR_DRAG = 0.001f;
static constexpr float ANGULAR_DRAG = 0.00001f;
static constexpr int MAY_TOUCH_GROUND = FLAG_RULE_20;

// clang-format off
static const int joint_body_table[NUM_JOINTS] = {
  0, 3, 4, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 17, 19, 20,
};
static const int joint_kind_table[NUM_JOINTS] = {
  2, 0, 1, 2, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 2, 2, 2, 2, 2, 2,
};
// Indexed by body: 5 and 8 weigh 50, 6, 7, 9 and 10 weigh 30, 19 and 20 weigh 20. A list shorter
// than NUM_BODIES would be filled up with zeros and still compile.
static const float body_factor_table[NUM_BODIES] = {
  0, 0, 0, 0, 0, 50, 30, 30, 50, 30, 30, 0, 0, 0, 0, 0, 0, 0, 0, 20, 20,
};
// Upper-case joint names of the tweak output; row 20 names the whole set.
static const char *const tweak_joint_names[NUM_JOINTS + 1] = {
  "NECK", "SPLEX", "LUMBAR", "ABS", "R_AXILLA", "R_SHOULDER", "R_ELBOW", "L_AXILLA",
  "L_SHOULDER", "L_ELBOW", "R_WRIST", "L_WRIST", "R_GLUTE", "L_GLUTE", "R_HIP", "L_HIP",
  "R_KNEE", "L_KNEE", "R_ANCHOR", "L_ANCHOR", "JOINTS",
};
// clang-format on

static bool valid_fighter(int fighter) { return fighter >= 0 && fighter < built_fighter_count; }
static bool valid_body(int body) { return body >= 0 && body < NUM_BODIES; }
static bool valid_joint(int joint) { return joint >= 0 && joint < NUM_JOINTS; }
static bool valid_part(int part) { return part >= 0 && part < NUM_PARTS; }

// The fighter's own definitions (a mod may give each record its own tables), or the
// compiled-in rows for a record without a table.
static const BodyDef &body_def_of(int record, int body) {
  // Neither index is checked here; callers validate them or loop within the bounds.
  const BodyDef *table = get_world_def()->bodies[record];
  return table ? table[body] : body_definition_table[body];
}
static const JointDef &joint_def_of(int record, int joint) {
  const JointDef *table = get_world_def()->joints[record];
  return table ? table[joint] : joint_definition_table[joint];
}

// ---- physics adjustments ----

void apply_world_forces() {
  dWorldID world = get_world();
  if (!world) return;
  const float *g = get_rules()->gravity;
  set_gravity_within_bound(world, g[0], g[1], g[2]);

  // The fighters face each other across the y axis, so a force a mod gives "forward"
  // pushes the even records the other way.
  int records = 2 * get_game_state()->num_players;
  // Two records for each player, because apply_body_thrust finds the ghost copy of fighter i at i
  // + num_players. The cap keeps the loop to records that were built.
  if (records > built_fighter_count) records = built_fighter_count;
  for (int r = 0; r < records; r++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      float f[3];
      memcpy(f, body_def_of(r, b).force, sizeof f);
      if (f[0] == 0 && f[1] == 0 && f[2] == 0) continue;
      // The cut works on the local copy, so the definition keeps its full value. A y force of 5
      // within the limit becomes -5 on record 0 and stays 5 on record 1.
      cut_components(f, MAX_ENV_FORCE);
      const float y = r % 2 == 0 ? -f[1] : f[1];
      dBodySetForce(players[r].body[b], f[0], y, f[2]);
    }
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    EnvObject *obj = get_env_object(i);
    if (obj && obj->body) obj->apply_force();
  }
}

void apply_body_thrust(int frame) {
  if (!get_world()) return;
  const GameState *gs = get_game_state();
  const int n = built_fighters();
  for (int i = 0; i < n; i++) {
    // In ghost mode the thrust goes to the copy, but the definition is still read from record i,
    // so a ghost is pushed exactly as its fighter would be.
    const int record = gs->ghost_mode ? i + gs->num_players : i;
    if (!valid_fighter(record)) continue;
    for (int b = 0; b < NUM_BODIES; b++) {
      const BodyDef &def = body_def_of(i, b);
      // A period of 10 fires at frames 0, 10, 20 and so on. Testing for a period of 0 or less
      // first also keeps the modulo from dividing by zero.
      if (def.thrust_frames <= 0 || frame % def.thrust_frames != 0) continue;
      float t[3];
      memcpy(t, def.thrust, sizeof t);
      cut_components(t, MAX_ENV_FORCE);
      dBodySetForce(players[record].body[b], t[0], t[1], t[2]);
    }
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    EnvObject *obj = gs->ghost_mode ? get_ghost_env_object(i) : get_env_object(i);
    if (obj) obj->apply_thrust(frame);
  }
}

static void drag_body(dBodyID body, const dReal v[3], const dReal w[3]) {
  dMass mass;
  dBodyGetMass(body, &mass);
  const double f = -LINEAR_DRAG * mass.mass;
  const double t = -ANGULAR_DRAG * mass.mass;
  dBodyAddForce(body, f * v[0], f * v[1], f * v[2]);
  dBodyAddTorque(body, t * w[0] * w[0] * w[0], t * w[1] * w[1] * w[1], t * w[2] * w[2] * w[2]);
}

// Works on one axis at a time: a spin of (200, -10, 0) becomes (150, -10, 0), so the direction of
// the spin can change too.
static dReal clamp_spin(dReal w) {
  if (w > MAX_SPIN) return MAX_SPIN;
  if (w < -MAX_SPIN) return -MAX_SPIN;
  return w;
}

static dReal dragged_speed(dReal v) {
  if (v > FAST_SPEED) return DRAGGED_SPEED;
  if (v < -FAST_SPEED) return -DRAGGED_SPEED;
  return v;
}

// In one call a fighter's body gets either the spin cap or drag. The comparisons are strict, so a
// body capped to exactly 150 is dragged again on the next call unless something has spun it up
// further.
void limit_velocities() {
  apply_blood_drag();
  for (int r = 0; r < built_fighter_count; r++) {
    const Player *p = &players[r];
    if (p->is_ghost) continue;
    for (dBodyID body : p->body) {
      const dReal *v = dBodyGetLinearVel(body);
      const dReal *w = dBodyGetAngularVel(body);
      const bool spinning = w[0] < -MAX_SPIN || w[0] > MAX_SPIN || w[1] < -MAX_SPIN ||
                            w[1] > MAX_SPIN || w[2] < -MAX_SPIN || w[2] > MAX_SPIN;
      if (spinning) {
        // Capping the spin is all this body gets: drag on top of a spin this fast
        // (it grows with the cube) would throw the body the other way.
        dBodySetTorque(body, 0, 0, 0);
        dBodySetAngularVel(body, clamp_spin(w[0]), clamp_spin(w[1]), clamp_spin(w[2]));
        continue;
      }
      const dReal slow[3] = {dragged_speed(v[0]), dragged_speed(v[1]), dragged_speed(v[2])};
      const dReal spin[3] = {w[0], w[1], w[2]};
      drag_body(body, slow, spin);
    }
  }
}

// Bodies and geoms must change together: a geom left on could still make contacts, and ODE wakes a
// disabled body that is joined to an enabled one.
static void switch_fighter(int fighter, bool on) {
  if (!valid_fighter(fighter)) return;
  Player *p = &players[fighter];
  for (int b = 0; b < NUM_BODIES; b++) {
    if (on) {
      dBodyEnable(p->body[b]);
      dGeomEnable(p->geom[b]);
    } else {
      dBodyDisable(p->body[b]);
      dGeomDisable(p->geom[b]);
    }
  }
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (on) {
      dGeomEnable(p->joint_geom[j]);
    } else {
      dGeomDisable(p->joint_geom[j]);
    }
  }
  p->is_ghost = on ? 0 : 1;
}

void enable_fighter(int fighter) { switch_fighter(fighter, true); }
void disable_fighter(int fighter) { switch_fighter(fighter, false); }

int stop_fighter(int fighter) {
  if (!valid_fighter(fighter)) return 1;
  Player *p = &players[fighter];
  for (dBodyID body : p->body) {
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
  }
  // The motors keep their maximum force, so with a target velocity of 0 they hold the joints
  // still; relax_joints takes that force away as well.
  for (dJointID hinge : p->joint) dJointSetHingeParam(hinge, dParamVel, 0);
  return 0;
}

int relax_joints(int fighter) {
  if (!valid_fighter(fighter)) return 1;
  for (dJointID hinge : players[fighter].joint) {
    dJointSetHingeParam(hinge, dParamVel, 0);
    dJointSetHingeParam(hinge, dParamFMax, 0);
  }
  return 0;
}

// ---- queries ----

int get_current_frame() { return get_game_state()->match_frame; }

int read_joint_state(int fighter, int joint) { return get_joint_state(fighter, joint); }

static int hand_grip(int fighter, int hand) {
  if (!valid_fighter(fighter)) return 0;
  const Player *p = &players[fighter];
  if (p->grip_pending[hand] == 1) return 1;
  // Any pending value other than 0 or 1 reads as not gripping, even while the hand still holds.
  return p->grip_pending[hand] == 0 && p->grip[hand] == 1 ? 1 : 0;
}

int get_hand0_grip(int fighter) { return hand_grip(fighter, 0); }
int get_hand1_grip(int fighter) { return hand_grip(fighter, 1); }

// The table does not run in step with the joints: 16 gives body 18, 17 gives body 17, and no joint
// gives body 1.
int joint_to_body(int joint) { return valid_joint(joint) ? joint_body_table[joint] : -1; }
int joint_kind(int joint) { return valid_joint(joint) ? joint_kind_table[joint] : 0; }
float body_part_factor(int body) { return valid_body(body) ? body_factor_table[body] : 0; }

float part_point_hit(int fighter, int part) {
  if (!valid_fighter(fighter) || !valid_part(part)) return 0;
  if (part < NUM_BODIES) return static_cast<float>(body_def_of(fighter, part).point_hit);
  // Parts from NUM_BODIES up are joint spheres: part 25 is joint 4.
  return static_cast<float>(joint_def_of(fighter, part - NUM_BODIES).point_hit);
}

float body_point_hit(int fighter, int body) {
  return valid_body(body) ? part_point_hit(fighter, body) : 0;
}

float joint_point_hit(int fighter, int joint) {
  // The joint is checked before the offset is added, since joint -1 would otherwise become part
  // 20, a valid body.
  return valid_joint(joint) ? part_point_hit(fighter, NUM_BODIES + joint) : 0;
}

int part_material(int fighter, int part) {
  if (!valid_fighter(fighter) || !valid_part(part)) return 0;
  if (part < NUM_BODIES) return body_def_of(fighter, part).material;
  return joint_def_of(fighter, part - NUM_BODIES).material;
}

int part_ground_forbidden(int fighter, int part) {
  if (!valid_fighter(fighter) || !valid_part(part)) return 0;
  const int flag = part < NUM_BODIES ? body_def_of(fighter, part).flag
                                     : joint_def_of(fighter, part - NUM_BODIES).flag;
  return (flag & MAY_TOUCH_GROUND) ? 0 : 1;
}

float joint_feedback_force(int fighter, int joint, float out[3]) {
  // Cleared before the index check, so a caller can read out even after an invalid index;
  // joint_feedback_magnitude_sq relies on this.
  out[0] = out[1] = out[2] = 0;
  if (!valid_fighter(fighter) || !valid_joint(joint)) return 0;
  const dJointFeedback &fb = players[fighter].joint_feedback[joint];
  // The loads are kept in single precision: the break limits they are compared
  // with are single-precision values.
  for (int k = 0; k < 3; k++) {
    const float f = static_cast<float>(fb.f1[k]);
    const float t = static_cast<float>(fb.t1[k]);
    // A force of 3 and a torque of 4 on one axis give 25; limits compared with this must be on the
    // squared scale.
    out[k] = f * f + t * t;
  }
  return out[2];
}

float joint_feedback_magnitude_sq(int fighter, int joint) {
  float load[3];
  joint_feedback_force(fighter, joint, load);
  return load[0] + load[1] + load[2];
}

int set_body_selection(int fighter, int body) {
  if (!valid_fighter(fighter) || !valid_body(body)) return 1;
  players[fighter].selected_body = body;
  players[fighter].selected_body_2 = body;
  return 0;
}

void tweak_joint_param(int fighter, int joint, int param, float delta) {
  if (!valid_fighter(fighter) || !valid_joint(joint)) return;
  dJointID hinge = players[fighter].joint[joint];
  const dReal value = dJointGetHingeParam(hinge, param) + delta;
  if (value <= 0) printf("new value less than 0");
  dJointSetHingeParam(hinge, param, value);
  const int selected = get_local_state()->selected_joint;
  // NUM_JOINTS itself is allowed because the table has one extra row for the whole set. The name
  // follows the local selection, not the joint argument.
  const char *name = selected >= 0 && selected <= NUM_JOINTS ? tweak_joint_names[selected] : "NONE";
  printf(" set %f %s\n", static_cast<double>(value), name);
}

// ---- stance slots ----

int apply_stance_slot(int slot, int fighter, float x, float y, float z) {
  // The range test must come first, as it guards the array access after it.
  if (slot < 0 || slot > MAX_APPLIED_STANCE || stance_slots[slot].name[0] == '\0') return 1;
  return apply_stance(slot, fighter, x, y, z);
}

// A result of 0 means either that slot 0 is free or that none is; the name of slot 0 tells which.
// A free slot above MAX_APPLIED_STANCE can be returned, though apply_stance_slot refuses it.
int first_free_stance_slot() {
  for (int i = 0; i < STANCE_SLOT_COUNT; i++) {
    if (stance_slots[i].name[0] == '\0') return i;
  }
  return 0;
}
