#include "sim/ghosts.h"

#include <cmath>
#include <cstring>

#include "sim/break_states.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/records.h"

static bool valid_fighter(int fighter) { return fighter >= 0 && fighter < built_fighter_count; }

int is_muscle_frame_due(int fighter) {
  if (!valid_fighter(fighter)) return 0;
  const bool watching = get_local_state()->own_fighter == -1;
  return watching && players[fighter].rtghost_frame == get_game_state()->match_frame ? 1 : 0;
}

int set_rtghost_grip(int fighter, int hand, int value) {
  const int slot = hand_grip_index(hand);
  if (!valid_fighter(fighter) || slot < 0) return -1;
  players[fighter].rtghost_grip[slot] = value;
  return 0;
}

static void copy_body_motion(dBodyID from, dBodyID to) {
  const dReal *v = dBodyGetForce(from);
  dBodySetForce(to, v[0], v[1], v[2]);
  v = dBodyGetPosition(from);
  dBodySetPosition(to, v[0], v[1], v[2]);
  v = dBodyGetTorque(from);
  dBodySetTorque(to, v[0], v[1], v[2]);
  v = dBodyGetLinearVel(from);
  dBodySetLinearVel(to, v[0], v[1], v[2]);
  v = dBodyGetAngularVel(from);
  dBodySetAngularVel(to, v[0], v[1], v[2]);
  // ODE normalises every quaternion it is given, so the copy's orientation may
  // differ from the original in the last bit; everything else copies exactly.
  dBodySetQuaternion(to, dBodyGetQuaternion(from));
}

static dGeomID joint_sphere(const Player *p, int joint) {
  dGeomID sphere = dGeomTransformGetGeom(p->joint_geom[joint]);
  return sphere && dGeomGetClass(sphere) == dSphereClass ? sphere : nullptr;
}

static void copy_joint(const Player *src, Player *dst, int i, bool rtghost) {
  const JointState &from = src->joint_state[i];
  JointState &to = dst->joint_state[i];
  to.break_state = from.break_state;
  to.cut_mark = from.cut_mark;

  dJointID hinge = dst->joint[i];
  if (from.break_state == BREAK_DISMEMBERED) {
    const JointDef &builtin = joint_definition_table[i];
    dGeomSetCollideBits(dst->geom[builtin.body_a], MASK_DETACHED);
    dGeomSetCollideBits(dst->geom[builtin.body_b], MASK_DETACHED);
    dGeomSetCollideBits(dst->joint_geom[i], MASK_DETACHED);
    dJointAttach(hinge, nullptr, nullptr);
  } else if (from.break_state == BREAK_FRACTURED) {
    dJointSetHingeParam(hinge, dParamLoStop, to.fracture_low);
    dJointSetHingeParam(hinge, dParamHiStop, to.fracture_high);
    // The limp motor and the sphere's radius are overwritten from the fighter's
    // own hinge and sphere just below, which hold the same after a fracture.
  }

  const dJointID own = src->joint[i];
  dJointSetHingeParam(hinge, dParamFMax, dJointGetHingeParam(own, dParamFMax));
  dJointSetHingeParam(hinge, dParamVel, dJointGetHingeParam(own, dParamVel));
  dGeomID own_sphere = joint_sphere(src, i);
  dGeomID sphere = joint_sphere(dst, i);
  if (own_sphere && sphere) {
    const dReal radius = dGeomSphereGetRadius(own_sphere);
    // A resize marks the geom's bounds dirty; the radius rarely changes.
    if (dGeomSphereGetRadius(sphere) != radius) dGeomSphereSetRadius(sphere, radius);
  }
  dst->joint_feedback[i] = src->joint_feedback[i];
  dst->joint_move[i] = rtghost ? src->rtghost_move[i] : src->joint_move[i];
}

int copy_fighter_to_ghost(int fighter, int ghost) {
  if (!valid_fighter(fighter) || !valid_fighter(ghost) || fighter == ghost) return 1;
  const Player *src = &players[fighter];
  Player *dst = &players[ghost];
  const bool rtghost = is_muscle_frame_due(fighter) != 0;

  for (int hand : {BODY_L_HAND, BODY_R_HAND}) {
    const int slot = hand_grip_index(hand);
    dst->grip[slot] = src->grip[slot];
    int value;
    if (rtghost) {
      value = src->rtghost_grip[slot];
    } else {
      // Without a choice the ghost's pending grip is the grip in force, so its hand
      // shows the shape the fighter has now.
      value = src->grip_pending[slot] != GRIP_NONE ? src->grip_pending[slot] : src->grip[slot];
    }
    set_grip(ghost, hand, value);
  }

  memcpy(dst->swoosh_sum, src->swoosh_sum, sizeof dst->swoosh_sum);
  memcpy(dst->swoosh_prev, src->swoosh_prev, sizeof dst->swoosh_prev);

  for (int b = 0; b < NUM_BODIES; b++) copy_body_motion(src->body[b], dst->body[b]);
  for (int j = 0; j < NUM_JOINTS; j++) copy_joint(src, dst, j, rtghost);
  return 0;
}

void copy_env_to_ghost() {
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    const EnvObject *obj = get_env_object(i);
    const EnvObject *ghost = get_ghost_env_object(i);
    if (obj && obj->body && ghost && ghost->body) copy_body_motion(obj->body, ghost->body);
  }
}

// The ghost-world counterpart of a body a grab joint holds, by the body's GeomInfo:
// body b of fighter k becomes body b of record k + n, object o the body of ghost
// object o, and no body stays no body. False for a body without a counterpart.
static bool ghost_body_of(dBodyID body, dBodyID *out) {
  *out = nullptr;
  if (!body) return true;
  const GeomInfo *info = static_cast<const GeomInfo *>(dBodyGetData(body));
  if (!info) return false;
  if (info->kind == GEOM_BODY) {
    const int n = get_game_state()->num_players;
    const int record = info->fighter + n;
    if (info->fighter < 0 || info->fighter >= n || !valid_fighter(record)) return false;
    if (info->index < 0 || info->index >= NUM_BODIES) return false;
    *out = players[record].body[info->index];
  } else if (info->kind == GEOM_ENV_OBJECT) {
    if (info->index < 0 || info->index >= MAX_ENV_OBJECTS) return false;
    const EnvObject *ghost = get_ghost_env_object(info->index);
    if (ghost) *out = ghost->body;
  }
  return *out != nullptr;
}

static bool usable_axis(const dVector3 axis) {
  for (int k = 0; k < 3; k++) {
    if (!std::isfinite(axis[k])) return false;
  }
  return axis[0] != 0 || axis[1] != 0 || axis[2] != 0;
}

int copy_grab_joint_to_ghost(int fighter, int ghost, int hand) {
  if (!valid_fighter(fighter) || !valid_fighter(ghost) || fighter == ghost) return 1;
  if (hand_grip_index(hand) < 0) return 1;
  const dJointID grab = players[fighter].grab_joint[hand];
  if (!grab) return 0;

  const dBodyID a = dJointGetBody(grab, 0);
  const dBodyID b = dJointGetBody(grab, 1);
  dBodyID ghost_a, ghost_b;
  // Without its bodies (an object destroyed under it) the grab holds nothing; a body
  // without a ghost would leave the ghost hand fixed to the world instead.
  if (!a && !b) return 0;
  if (!ghost_body_of(a, &ghost_a) || !ghost_body_of(b, &ghost_b)) return 0;
  // ODE aborts on a joint that joins a body to itself.
  if (ghost_a == ghost_b) return 0;

  // ODE leaves these untouched for a hinge whose first body is gone.
  dVector3 anchor = {0, 0, 0, 0};
  dVector3 axis = {0, 0, 0, 0};
  dJointGetHingeAnchor(grab, anchor);
  dJointGetHingeAxis(grab, axis);

  Player *dst = &players[ghost];
  // A grab left from an earlier copy would otherwise stay in the world, holding on.
  destroy_grab_joint(ghost, hand);
  dst->grab_object[hand] = players[fighter].grab_object[hand];
  dJointID copy = dJointCreateHinge(get_world(), nullptr);
  dst->grab_joint[hand] = copy;
  dJointAttach(copy, ghost_a, ghost_b);
  dJointSetHingeAnchor(copy, anchor[0], anchor[1], anchor[2]);
  // ODE would abort on normalising a zero axis.
  if (usable_axis(axis)) dJointSetHingeAxis(copy, axis[0], axis[1], axis[2]);
  dJointSetHingeParam(copy, dParamFMax, dJointGetHingeParam(grab, dParamFMax));
  dJointSetHingeParam(copy, dParamVel, dJointGetHingeParam(grab, dParamVel));
  return 0;
}

int copy_grab_joints_to_ghost(int fighter, int ghost) {
  if (!valid_fighter(fighter) || !valid_fighter(ghost) || fighter == ghost) return 1;
  copy_grab_joint_to_ghost(fighter, ghost, BODY_L_HAND);
  copy_grab_joint_to_ghost(fighter, ghost, BODY_R_HAND);
  return 0;
}
