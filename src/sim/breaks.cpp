#include "sim/breaks.h"

#include <cmath>

#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/break_states.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/sound_ids.h"

static constexpr float NECK_LIMIT = 100.0f;
static constexpr float JOINT_LIMIT = 220.0f;
// A bent elbow or knee holds up to this much more than a straight one.
static constexpr float BENT_LIMIT_GAIN = 200.0f;
static constexpr float ANKLE_LIMIT = 350.0f;
// How much of a joint's limit a fully hit joint sphere takes away.
static constexpr float DAMAGE_WEAKENING = 0.75f;
// A joint definition's dm_threshold that defers to the rules.
static constexpr int THRESHOLD_FROM_RULES = -1;

static bool valid_fighter(int fighter) { return fighter >= 0 && fighter < built_fighter_count; }
static bool valid_joint(int joint) { return joint >= 0 && joint < NUM_JOINTS; }
static bool valid_pair(int fighter, int joint) { return valid_fighter(fighter) && valid_joint(joint); }

static const JointDef &joint_def_of(int fighter, int joint) {
  const JointDef *table = get_world_def()->joints[fighter];
  return table ? table[joint] : joint_definition_table[joint];
}

static bool is_bending_joint(int joint) {
  return joint == JOINT_R_ELBOW || joint == JOINT_L_ELBOW || joint == JOINT_R_KNEE ||
         joint == JOINT_L_KNEE;
}

// The limit before any threshold: elbows and knees are stronger the further they
// are bent, the ankles never weaken, hits on the joint's sphere weaken the rest.
static float base_limit(int fighter, int joint, double angle) {
  const Player *p = &players[fighter];
  if (joint == JOINT_R_ANKLE || joint == JOINT_L_ANKLE) return ANKLE_LIMIT;
  float base = JOINT_LIMIT;
  if (joint == JOINT_NECK) {
    base = NECK_LIMIT;
  } else if (is_bending_joint(joint)) {
    const JointState &js = p->joint_state[joint];
    const double span = js.high_stop - js.low_stop;
    if (span != 0) {
      const double bend = (std::fmin(angle, js.high_stop) - js.low_stop) / span;
      base = static_cast<float>(JOINT_LIMIT + BENT_LIMIT_GAIN * bend);
    }
  }
  const float h = p->joint_damage[joint];
  return base - h * base * DAMAGE_WEAKENING;
}

// A percentage of 0 or 100 leaves the limit as it is.
static float scale_limit(float limit, int percent) {
  if (percent == 0 || percent == 100) return limit;
  return limit * static_cast<float>(percent) / 100.0f;
}

float joint_dismember_threshold(int fighter, int joint, double angle) {
  if (!valid_pair(fighter, joint)) return 0;
  int percent = joint_def_of(fighter, joint).dm_threshold;
  if (percent == THRESHOLD_FROM_RULES) percent = get_rules()->dismemberthreshold;
  return scale_limit(base_limit(fighter, joint, angle), percent);
}

float joint_fracture_threshold(int fighter, int joint, double angle) {
  if (!valid_pair(fighter, joint)) return 0;
  return scale_limit(base_limit(fighter, joint, angle), get_rules()->fracturethreshold);
}

// The points and the sound of a fracture; the points stand still once the match
// has a result.
static void charge_fracture(int fighter, int joint) {
  Player *p = &players[fighter];
  if (get_game_state()->game_over != 1) {
    const float points = static_cast<float>(joint_def_of(fighter, joint).point_dm);
    p->injury += points;
    p->score -= points;
  }
  p->event_sound = joint == JOINT_NECK ? SOUND_NECK_FRACTURE : SOUND_DISMEMBER1;
}

int break_joint(int fighter, int joint, int type) {
  if (!valid_pair(fighter, joint)) return 1;
  Player *p = &players[fighter];
  JointState &js = p->joint_state[joint];
  // The state is set before the primitive runs: fracture_joint then knows that the
  // joint's choice is already settled and does not count a relax of its own.
  js.break_state = type;
  js.break_event = type;
  js.bleed = BREAK_BLEED;
  js.cut_mark = 0;
  p->event_count++;
  if (type == BREAK_DISMEMBERED) {
    dismember_joint(fighter, joint);
  } else if (type == BREAK_FRACTURED) {
    fracture_joint(fighter, joint);
    charge_fracture(fighter, joint);
  }
  return 0;
}

int dismember_joint_now(int fighter, int joint) { return break_joint(fighter, joint, BREAK_DISMEMBERED); }

// The break a load calls for on one joint, 0 for none. An axis the hinge turns about
// carries load only while the joint is pressed against a stop; between the stops
// the hinge simply gives way.
static int break_for_load(int fighter, int joint, int flags) {
  const Player *p = &players[fighter];
  const JointState &js = p->joint_state[joint];
  const double angle = dJointGetHingeAngle(p->joint[joint]);
  float load[3];
  joint_feedback_force(fighter, joint, load);
  const float dismember_limit = joint_dismember_threshold(fighter, joint, angle);
  const float fracture_limit = joint_fracture_threshold(fighter, joint, angle);
  const bool at_stop = angle <= js.low_stop || angle >= js.high_stop;
  const float *axis = joint_definition_table[joint].axis;
  for (int k = 0; k < 3; k++) {
    if (axis[k] != 0 && !at_stop) continue;
    if (load[k] > dismember_limit && (flags & RULE_FLAG_DISMEMBERMENT)) return BREAK_DISMEMBERED;
    if (load[k] > fracture_limit && (flags & RULE_FLAG_FRACTURE)) return BREAK_FRACTURED;
  }
  return 0;
}

void test_joint_breaks(int fighter) {
  if (!valid_fighter(fighter)) return;
  const int flags = get_rules()->flags;
  for (int j = 0; j < NUM_JOINTS; j++) {
    const JointState &js = players[fighter].joint_state[j];
    if (js.break_state != 0) continue;
    // A cutting strike takes the joint whatever the load.
    if (js.cut_mark != 0) {
      break_joint(fighter, j, js.cut_mark);
      continue;
    }
    const int type = break_for_load(fighter, j, flags);
    if (type != 0) break_joint(fighter, j, type);
  }
}

void apply_staged_breaks(int frame) {
  const int n = built_fighters();
  for (int f = 0; f < n; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) {
      if (players[f].joint_state[j].break_state != 0) continue;
      // The staged entry stays as the server sent it; the break state set here keeps
      // it from being applied again. Its break_value is the frame it is due at.
      const JointState &staged = players[f].staged_joint_state[j];
      if (staged.break_state != 0 && staged.break_value <= frame) break_joint(f, j, staged.break_state);
    }
  }
}

void bleed_broken_joints(int fighter) {
  if (!valid_fighter(fighter)) return;
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (players[fighter].joint_state[j].break_state == BREAK_DISMEMBERED) bleed(fighter, j);
  }
}

void fracture_joint_checked(int fighter, int joint) {
  if (fighter == -1 || joint == -1) return;
  fracture_joint(fighter, joint);
}

int joint_point_dm(int fighter, int joint) {
  return valid_pair(fighter, joint) ? joint_def_of(fighter, joint).point_dm : 0;
}

void detach_joint(int fighter, int joint) {
  if (!valid_pair(fighter, joint)) return;
  Player *p = &players[fighter];
  const JointDef &builtin = joint_definition_table[joint];
  dGeomSetCollideBits(p->geom[builtin.body_a], MASK_DETACHED);
  dGeomSetCollideBits(p->geom[builtin.body_b], MASK_DETACHED);
  dGeomSetCollideBits(p->joint_geom[joint], MASK_DETACHED);
  dJointAttach(p->joint[joint], nullptr, nullptr);
}

void restore_body_collide_mask(int fighter, int body) {
  if (!valid_fighter(fighter) || body < 0 || body >= NUM_BODIES) return;
  const Player *p = &players[fighter];
  const uint64_t ground = body_definition_table[body].ground ? uint64_t{CAT_GROUND} : uint64_t{0};
  dGeomSetCollideBits(p->geom[body], p->collide_mask | ground);
}

void restore_joint_geom_collide_mask(int fighter, int joint) {
  if (!valid_pair(fighter, joint)) return;
  const Player *p = &players[fighter];
  dGeomSetCollideBits(p->joint_geom[joint], p->collide_mask | CAT_GROUND);
}

float joint_def_strength(int fighter, int joint) {
  return valid_pair(fighter, joint) ? joint_def_of(fighter, joint).strength : 0;
}

float joint_def_velocity(int fighter, int joint) {
  return valid_pair(fighter, joint) ? joint_def_of(fighter, joint).velocity : 0;
}

float joint_def_strength_third(int fighter, int joint) {
  return std::fabs(joint_def_strength(fighter, joint) / 3.0f);
}
