#include "sim/placement.h"

#include <cmath>
#include <cstring>

#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/rules.h"

#include "sim/util.h"
#include "sim/vecmath.h"
#include "sim/world_bound.h"

Stance stance_slots[STANCE_SLOT_COUNT];

namespace {

// Degrees to radians with the single-precision pi the rest of the maths uses.
constexpr double PI_F = 3.1415927410125732;

// A stance held softly: the hinges keep the pose without driving it anywhere.
constexpr float STANCE_HINGE_FMAX = 5.0f;

// Every fighter starts a hair above the ground it would otherwise touch.
constexpr float ENGAGE_LIFT = 0.01f;
constexpr int DEFAULT_ENGAGE_DISTANCE = 100;

constexpr double DOJO_CENTRE_X = 1.0f;
constexpr double DOJO_CENTRE_Y = -0.1f;
constexpr double SQUARE_DOJO_HALF_SIDE = 0.005f;  // per unit of dojosize
constexpr double ROUND_DOJO_RADIUS = 0.01f;       // per unit of dojosize


double radians(double degrees) { return degrees * PI_F / 180.0; }

bool is_valid_fighter(int fighter) { return fighter >= 0 && fighter < built_fighter_count; }

Vec3 head_position(int fighter) {
  const dReal *h = dBodyGetPosition(players[fighter].body[BODY_HEAD]);
  return Vec3{h[0], h[1], h[2]};
}

// Orientation of a turn by exactly half a revolution about z, without the
// rounding of a computed pi: it matches the exact (-x, -y) of the positions.
void half_turn_about_z(dBodyID body) {
  const dMatrix3 half = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0};
  dMatrix3 rotation;
  mat3x4_mul(half, dBodyGetRotation(body), rotation);
  dBodySetRotation(body, rotation);
}

// One fighter's start offset and turn as the engage rules give them.
struct Engage {
  float x, y, z;
  float rx, ry, rz;
};

struct EngagePlan {
  Engage fighter[MAX_FIGHTERS];
  int count;
  bool turning;  // turn_player_around rather than a plain spin
};

// The computed placement shared by both conventions: the fighters stand
// engagedistance / 200 either side of y 0, the second one turned to face the first.
void plan_computed(EngagePlan *plan) {
  RuleSet *rules = get_rules();
  if (rules->engagedistance == 0) rules->engagedistance = DEFAULT_ENGAGE_DISTANCE;
  if (rules->engagespace < 0) rules->engagespace = 0;
  const float d = static_cast<float>(rules->engagedistance) / 200.0f;
  const float z = static_cast<float>(rules->engageheight) / 100.0f - ENGAGE_LIFT;

  if (plan->count == 2) {
    plan->fighter[0] = Engage{0, d, z, 0, 0, 0};
    plan->fighter[1] = Engage{0, -d, z, 0, 0, 180};
  } else {
    plan->fighter[0] = Engage{0, d, z, 0, 0, 0};
  }
  if (rules->engagerotation != 0) {
    plan->fighter[0].rz += static_cast<float>(rules->engagerotation);
    plan->fighter[1].rz += static_cast<float>(rules->engagerotation);
  }
  plan->turning =
      plan->count == 2 && plan->fighter[0].rz == 0.0f && plan->fighter[1].rz == 180.0f;
}

// The offset comes from the rules (engage distance, height and positions, any
// number a rule holds): it is held to the world bound, so the fighter stands at the
// edge of the world rather than far beyond it.
void apply_engage_stance(int fighter, const Engage &e) {
  const int slot = players[fighter].stance_index;
  if (slot < 0 || slot > MAX_APPLIED_STANCE || stance_slots[slot].name[0] == '\0') return;
  float at[3] = {e.x, e.y, e.z};
  cut_position(at);
  apply_stance(slot, fighter, at[0], at[1], at[2]);
}

void rotate_bodies_through_head(int fighter, float rx, float ry, float rz) {
  const Vec3 head = head_position(fighter);
  for (dBodyID body : players[fighter].body) {
    rotate_body_about_z(body, head, radians(rz));
    rotate_body_about_y(body, head, radians(ry));
    rotate_body_about_x(body, head, radians(rx));
  }
}

// Each fighter of the plan takes its stance at its offset, then its turn: a plain
// turn about z while the plan turns, else `rotate` (the convention's own); a
// fighter without a turn stays as placed. The old convention has only turns
// about z.
void place_engaged(const EngagePlan &plan, void (*rotate)(int fighter, const Engage &e)) {
  for (int i = 0; i < plan.count; i++) {
    if (!is_valid_fighter(i)) continue;
    const Engage &e = plan.fighter[i];
    apply_engage_stance(i, e);
    if (e.rx == 0.0f && e.ry == 0.0f && e.rz == 0.0f) continue;
    if (e.rx == 0.0f && e.ry == 0.0f && plan.turning) {
      turn_player_around(i, e.rz);
    } else {
      rotate(i, e);
    }
  }
}

}  // namespace

// ---- stances ----

void clear_stance_names() {
  for (Stance &s : stance_slots) s.name[0] = '\0';
}

int save_stance(int fighter, const char *name) {
  if (!is_valid_fighter(fighter) || name == nullptr || name[0] == '\0') return 1;

  // Names are compared as they would be stored, so a name longer than a slot
  // holds finds its own slot again instead of taking a new one on every save.
  constexpr size_t kept = STANCE_NAME_SIZE - 1;
  int slot = -1;
  for (int i = STANCE_SLOT_COUNT - 1; i >= 0; i--) {
    if (stance_slots[i].name[0] != '\0' && strncmp(stance_slots[i].name, name, kept) == 0) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    for (int i = 0; i < STANCE_SLOT_COUNT; i++) {
      if (stance_slots[i].name[0] == '\0') {
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) slot = 0;

  Stance &s = stance_slots[slot];
  const Player &p = players[fighter];
  for (int b = 0; b < NUM_BODIES; b++) {
    const dReal *pos = dBodyGetPosition(p.body[b]);
    const dReal *q = dBodyGetQuaternion(p.body[b]);
    for (int k = 0; k < 3; k++) s.pos[b][k] = pos[k];
    for (int k = 0; k < 4; k++) s.quat[b][k] = q[k];
  }
  n_strncpyz(s.name, name, STANCE_NAME_SIZE);
  return 0;
}

int apply_stance(int slot, int fighter, float x, float y, float z) {
  // A free slot holds no pose (its quaternions may be all zero), so it is refused
  // like a slot outside the range.
  if (!is_valid_fighter(fighter) || slot < 0 || slot > MAX_APPLIED_STANCE ||
      stance_slots[slot].name[0] == '\0') {
    return 1;
  }
  const Stance &s = stance_slots[slot];
  Player &p = players[fighter];
  for (dJointID hinge : p.joint) {
    dJointSetHingeParam(hinge, dParamVel, 0);
    dJointSetHingeParam(hinge, dParamFMax, STANCE_HINGE_FMAX);
  }
  // A stance comes from a file and the offset from the rules: both are held to the
  // world bound (sim/world_bound.h).
  const double stomach_y = s.pos[BODY_STOMACH][1];
  for (int b = 0; b < NUM_BODIES; b++) {
    dBodyID body = p.body[b];
    const double at[3] = {s.pos[b][0] + x, s.pos[b][1] + y - stomach_y, s.pos[b][2] + z};
    set_body_position_within_bound(body, at);
    set_body_quaternion_within_bound(body, s.quat[b]);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
  }
  p.stance_index = slot;
  return 0;
}

// ---- turning and moving whole fighters ----

int turn_player_around(int fighter, float degrees) {
  if (!is_valid_fighter(fighter)) return 1;
  const Vec3 head = head_position(fighter);
  Player &p = players[fighter];
  if (degrees == 180.0f) {
    // Mirror every body through the head's vertical: position (-x, -y, z), then
    // moved back so that the head stands where it stood.
    for (dBodyID body : p.body) {
      const dReal *pos = dBodyGetPosition(body);
      dBodySetPosition(body, -pos[0], -pos[1], pos[2]);
      half_turn_about_z(body);
    }
    const Vec3 moved = head_position(fighter);
    const double dx = head.x - moved.x, dy = head.y - moved.y, dz = head.z - moved.z;
    for (dBodyID body : p.body) {
      const dReal *pos = dBodyGetPosition(body);
      dBodySetPosition(body, pos[0] + dx, pos[1] + dy, pos[2] + dz);
    }
    return 0;
  }
  // Any other angle (only explicit start rotations of old mods ask for one): the
  // positions turn with the orientations, about the same vertical through the
  // head, so the fighter stays whole and faces the asked direction. Placing the
  // positions as for 180 while turning the orientations by the angle would tear
  // the fighter apart.
  for (dBodyID body : p.body) rotate_body_about_z(body, head, radians(degrees));
  return 0;
}

int turn_fighter_if_valid(int fighter, double degrees) {
  if (!is_valid_fighter(fighter)) return 1;
  return turn_player_around(fighter, static_cast<float>(degrees));
}

int move_fighter_to(int fighter, double x, double y, double z) {
  if (!is_valid_fighter(fighter)) return 1;
  const Vec3 head = head_position(fighter);
  const double dx = x - head.x, dy = y - head.y, dz = z - head.z;
  for (dBodyID body : players[fighter].body) {
    const dReal *pos = dBodyGetPosition(body);
    dBodySetPosition(body, pos[0] + dx, pos[1] + dy, pos[2] + dz);
  }
  return 0;
}

int spin_fighter(int fighter, float degrees) {
  if (!is_valid_fighter(fighter)) return 1;
  const Vec3 head = head_position(fighter);
  for (dBodyID body : players[fighter].body) spin_body_about_z(body, head, radians(degrees));
  return 0;
}

int rotate_fighter(int fighter, float rx, float ry, float rz) {
  if (!is_valid_fighter(fighter)) return 1;
  rotate_bodies_through_head(fighter, rx, ry, rz);
  return 0;
}

// ---- engage placement ----

void engage_placement_old() {
  EngagePlan plan{};
  plan.count = fighter_count();
  const RuleSet *rules = get_rules();
  if (rules->engage_explicit == 1) {
    for (int i = 0; i < plan.count; i++) {
      const float *pos = rules->engageplayerpos[i];
      plan.fighter[i] = Engage{pos[0], pos[1], pos[2], 0, 0,
                               static_cast<float>(rules->engageplayerrot[i][2])};
    }
    plan.turning = true;
  } else {
    plan_computed(&plan);
  }

  place_engaged(plan, [](int fighter, const Engage &e) { spin_fighter(fighter, e.rz); });
}

void engage_placement_new() {
  EngagePlan plan{};
  plan.count = fighter_count();
  const RuleSet *rules = get_rules();
  if (rules->engage_explicit == 1) {
    for (int i = 0; i < plan.count; i++) {
      const float *pos = rules->engageplayerpos[i];
      const int *rot = rules->engageplayerrot[i];
      plan.fighter[i] = Engage{pos[0], pos[1], pos[2] - ENGAGE_LIFT, static_cast<float>(rot[0]),
                               static_cast<float>(rot[1]), static_cast<float>(rot[2])};
    }
    plan.turning = false;
  } else {
    plan_computed(&plan);
  }

  place_engaged(plan, [](int fighter, const Engage &e) { rotate_bodies_through_head(fighter, e.rx, e.ry, e.rz); });
}

void engage_placement() {
  if (get_local_state()->mod_version < 11) {
    engage_placement_old();
  } else {
    engage_placement_new();
  }
}

void set_mod_version(int version) { get_local_state()->mod_version = version; }


// ---- dojo and ground rules ----

int outside_dojo(double x, double y) {
  const RuleSet *rules = get_rules();
  if (rules->dojosize == 0) return 0;
  const double dx = x - DOJO_CENTRE_X;
  const double dy = y - DOJO_CENTRE_Y;
  switch (rules->dojotype) {
    case 0: {
      const double half = SQUARE_DOJO_HALF_SIDE * rules->dojosize;
      return std::fabs(dx) > half || std::fabs(dy) > half;
    }
    case 1:
      return std::sqrt(dx * dx + dy * dy) > ROUND_DOJO_RADIUS * rules->dojosize;
    default:
      return 0;
  }
}

int may_touch_ground(int part) {
  const int sumo = get_rules()->sumo;
  if (sumo != 0 && sumo != 1) return 0;
  switch (part) {
    case BODY_R_HAND:
    case BODY_L_HAND:
    case BODY_R_FOOT:
    case BODY_L_FOOT:
      return 1;
    case NUM_BODIES + JOINT_R_WRIST:
    case NUM_BODIES + JOINT_L_WRIST:
    case NUM_BODIES + JOINT_R_ANKLE:
    case NUM_BODIES + JOINT_L_ANKLE:
      return sumo == 1;
    default:
      return 0;
  }
}
