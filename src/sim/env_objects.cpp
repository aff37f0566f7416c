#include "sim/env_objects.h"

#include <cmath>
#include <cstdio>

#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/joints.h"
#include "sim/match_end.h"
#include "sim/vecmath.h"

dGeomID ground_geom;
dGeomID ghost_ground_geom;
EnvJoint *env_joints[MAX_ENV_JOINTS];
EnvJoint *ghost_env_joints[MAX_ENV_JOINTS];
EnvObject *env_joint_markers[MAX_ENV_JOINTS];
int triggered_actions;

// The records behind the registry. A world never holds more objects or joints than
// a mod can define, so they live here and the registry points into them.
static EnvObject main_objects[MAX_ENV_OBJECTS];
static EnvObject ghost_objects[MAX_ENV_OBJECTS];
static EnvObject marker_objects[MAX_ENV_JOINTS];
static EnvJoint main_joints[MAX_ENV_JOINTS];
static EnvJoint ghost_joints[MAX_ENV_JOINTS];
// Bit k: hinge j's body k has been said to be held at the bound since the world
// was built (say_held_at_bound).
static int said_at_bound[MAX_ENV_JOINTS];

constexpr double MARKER_RADIUS = 0.1;
// Every reset parks a marker's geom off its body, so the body never moves; the mass
// only has to be one ODE accepts. This is a mod's default object mass.
constexpr double MARKER_MASS = 0.1;
constexpr int TRIGGER_SOUND_COUNT = 7;

// ---- ground planes and pick ray ----

static dGeomID create_ground_plane(dSpaceID space) {
  dGeomID plane = dCreatePlane(space, 0, 0, 1, 0);
  GeomInfo *info = next_geom_info();
  info->kind = GEOM_GROUND;
  info->fighter = -1;
  info->index = -1;
  info->joint = -1;
  info->part = -1;
  info->bounce = 0.1f;
  info->friction = get_world_def()->ground_friction;
  dGeomSetData(plane, info);
  dGeomSetCategoryBits(plane, CAT_GROUND);
  dGeomSetCollideBits(plane, 0);
  return plane;
}

void create_ground_planes() {
  ground_geom = create_ground_plane(get_main_space());
  ghost_ground_geom = create_ground_plane(get_ghost_space());
}

void create_pick_ray() {
  dGeomID ray = dCreateRay(get_main_space(), 100);
  dGeomRaySet(ray, 3.0f, 0.2f, 2.0f, 1, 1, 1);
  dGeomSetCategoryBits(ray, 0);
  dGeomSetCollideBits(ray, 0);
  world_table[WT_PICK_RAY] = ray;
}

// ---- one object ----

static void shape_mass(dMass *m, int shape, double total, const double *sides) {
  switch (shape) {
    case SHAPE_SPHERE:
      dMassSetSphereTotal(m, total, sides[0]);
      break;
    case SHAPE_BOX:
      dMassSetBoxTotal(m, total, sides[0], sides[1], sides[2]);
      break;
    case SHAPE_CAPSULE:
      // Direction 2 is the y axis, not the capsule's own z axis, as for the
      // fighters' capsules: stored replays were played with this inertia.
      dMassSetCapsuleTotal(m, total, 2, sides[0], sides[1]);
      break;
    default:
      dMassSetZero(m);
      break;
  }
}

bool env_mass_usable(int shape, double total, const double *sides) {
  dMass m;
  shape_mass(&m, shape, total, sides);
  return total > 0 && dMassCheck(&m);
}

static void set_geom_rotation(dGeomID geom, const double *rot) {
  dMatrix3 r;
  dRFromEulerAngles(r, rot[0], rot[1], rot[2]);
  dGeomSetRotation(geom, r);
}

EnvObject::EnvObject(const EnvObjectParams &block)
    : EnvObjectParams(block), geom(nullptr), body(nullptr) {
  dMassSetZero(&body_mass);
  if (!(flag & FLAG_STATIC)) body = dBodyCreate(world);
  switch (shape) {
    case SHAPE_SPHERE:
      geom = dCreateSphere(space, sides[0]);
      break;
    case SHAPE_CAPSULE:
      geom = dCreateCapsule(space, sides[0], sides[1]);
      break;
    default:
      geom = dCreateBox(space, sides[0], sides[1], sides[2]);
      break;
  }
  set_mass(mass);
  set_geom_rotation(geom, rot);
  if (body) {
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
  }
  dGeomSetCategoryBits(geom, category);
  dGeomSetCollideBits(geom, collide);
  dGeomSetData(geom, info);
  if (body) {
    dBodySetData(body, info);
    dGeomSetBody(geom, body);
    dBodySetMass(body, &body_mass);
    dBodyDisable(body);
  } else {
    dGeomSetBody(geom, nullptr);
  }
  dGeomEnable(geom);
}

void EnvObject::destroy() {
  if (geom) dGeomDestroy(geom);
  if (body) dBodyDestroy(body);
  *this = EnvObject();
}

void EnvObject::set_mass(double total) {
  mass = total;
  shape_mass(&body_mass, shape, total, sides);
}

void EnvObject::reset_pose() {
  // Back on the body before the pose is set, so that body and geom move together
  // even when park took the geom off it.
  if (body) {
    dGeomSetBody(geom, body);
    dBodySetMass(body, &body_mass);
  } else {
    dGeomSetBody(geom, nullptr);
  }
  dGeomSetPosition(geom, pos[0], pos[1], pos[2]);
  set_geom_rotation(geom, rot);
  if (body) {
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    dBodyEnable(body);
  }
  dGeomEnable(geom);
}

void EnvObject::clear_force() {
  force[0] = force[1] = force[2] = 0;
  if (body) dBodySetForce(body, 0, 0, 0);
}

void EnvObject::apply_force() {
  if (body) dBodySetForce(body, force[0], force[1], force[2]);
}

void EnvObject::apply_thrust(int frame) {
  if (body && thrust_frames > 0 && frame % thrust_frames == 0) {
    dBodySetForce(body, thrust[0], thrust[1], thrust[2]);
  }
}

void EnvObject::park() {
  dGeomSetBody(geom, nullptr);
  dGeomSetPosition(geom, pos[0], pos[1], pos[2]);
  dGeomDisable(geom);
}

// ---- one hinge ----

EnvJoint::EnvJoint(const EnvJointParams &block, const EnvObject *a, const EnvObject *b)
    : EnvJointParams(block), joint(nullptr) {
  joint = dJointCreateHinge(world, nullptr);
  dJointAttach(joint, a ? a->body : nullptr, b ? b->body : nullptr);
  reset_anchor();
  dJointSetHingeAxis(joint, axis[0], axis[1], axis[2]);
  dJointSetHingeParam(joint, dParamLoStop, range_low);
  dJointSetHingeParam(joint, dParamHiStop, range_high);
  set_hinge_motor_within_bound(joint, strength, velocity);
  dJointSetHingeParam(joint, dParamFudgeFactor, 0.05f);
  dJointSetHingeParam(joint, dParamStopERP, 0.1f);
  dJointSetHingeParam(joint, dParamCFM, 0.9f);
  dJointSetHingeParam(joint, dParamStopCFM, 0.9f);
}

void EnvJoint::destroy() {
  if (joint) dJointDestroy(joint);
  *this = EnvJoint();
}

int EnvJoint::reset_anchor() { return set_hinge_anchor_within(joint, anchor, MAX_ENV_HINGE_LEVER); }

// ---- checks of the definitions ----
// ODE keeps its assertions in this build: a bad shape, side or mass, a zero or
// non-finite axis, or a hinge joining a body to itself aborts the whole game, and so
// does a size, position or push past the world bound a few steps later. A mod is
// outside input, so what ODE would refuse is refused here first (the mod reader
// already cuts what it reads to the bound).

static bool within_arena(const double *v) {
  for (int i = 0; i < 3; i++) {
    if (std::fabs(v[i]) > MAX_ENV_COORD) return false;
  }
  return true;
}

static int sides_used(int shape) { return shape == SHAPE_SPHERE ? 1 : shape == SHAPE_CAPSULE ? 2 : 3; }

// True when ODE can build the object; otherwise why not, in why.
static bool object_is_buildable(const EnvObjectParams &b, char *why, size_t size) {
  if (b.shape != SHAPE_SPHERE && b.shape != SHAPE_BOX && b.shape != SHAPE_CAPSULE) {
    snprintf(why, size, "shape %d is not a sphere, box or cylinder", b.shape);
    return false;
  }
  const int n = sides_used(b.shape);
  if (!all_finite(b.sides, n) || !all_finite(b.pos, 3) || !all_finite(b.rot, 3) ||
      !std::isfinite(b.mass) || !all_finite(b.force, 3) || !all_finite(b.thrust, 3) ||
      !std::isfinite(b.friction) || !std::isfinite(b.bounce)) {
    snprintf(why, size, "a value is not a finite number");
    return false;
  }
  for (int i = 0; i < n; i++) {
    if (b.sides[i] < 0) {
      snprintf(why, size, "side %g is negative", b.sides[i]);
      return false;
    }
    if (b.sides[i] > MAX_ENV_SIZE) {
      snprintf(why, size, "side %g is beyond %g", b.sides[i], MAX_ENV_SIZE);
      return false;
    }
  }
  if (!within_arena(b.pos)) {
    snprintf(why, size, "position is beyond %g", MAX_ENV_COORD);
    return false;
  }
  for (int k = 0; k < 3; k++) {
    if (std::fabs(b.force[k]) > MAX_ENV_FORCE || std::fabs(b.thrust[k]) > MAX_ENV_FORCE) {
      snprintf(why, size, "force or thrust is beyond %g", MAX_ENV_FORCE);
      return false;
    }
  }
  if (!(b.flag & FLAG_STATIC)) {
    if (!(b.mass >= MIN_ENV_MASS && b.mass <= MAX_ENV_MASS) || !env_mass_usable(b.shape, b.mass, b.sides)) {
      snprintf(why, size, "mass %g is not usable for its shape and sides", b.mass);
      return false;
    }
  }
  return true;
}

static bool joint_is_buildable(const EnvJointDef &d, char *why, size_t size) {
  for (int obj : {d.obj_a, d.obj_b}) {
    if (obj < 0 || obj >= MAX_ENV_OBJECTS) {
      snprintf(why, size, "env_obj %d is not one of 1..%d", obj + 1, MAX_ENV_OBJECTS);
      return false;
    }
    if (!get_env_object(obj)) {
      snprintf(why, size, "env_obj %d is not defined", obj + 1);
      return false;
    }
  }
  if (d.obj_a == d.obj_b && get_env_object(d.obj_a)->body) {
    snprintf(why, size, "it joins env_obj %d to itself", d.obj_a + 1);
    return false;
  }
  const float values[4] = {d.range_high, d.range_low, d.strength, d.velocity};
  if (!all_finite(d.pos, 3) || !all_finite(d.axis, 3) || !all_finite(values, 4)) {
    snprintf(why, size, "a value is not a finite number");
    return false;
  }
  const double anchor[3] = {d.pos[0], d.pos[1], d.pos[2]};
  if (!within_arena(anchor)) {
    snprintf(why, size, "anchor is beyond %g", MAX_ENV_COORD);
    return false;
  }
  return true;
}

// ---- building the set ----

static EnvObjectParams object_block(const EnvObjectDef &d) {
  EnvObjectParams b{};
  for (int k = 0; k < 3; k++) {
    b.pos[k] = d.pos[k];
    b.sides[k] = d.sides[k];
    b.rot[k] = d.rot[k];
    b.force[k] = d.force[k];
    b.thrust[k] = d.thrust[k];
  }
  for (int k = 0; k < 4; k++) b.colour[k] = d.color[k];
  b.shape = d.shape;
  b.mass = d.mass;
  b.visible = d.visible;
  b.material = d.material;
  b.flag = d.flag;
  b.thrust_frames = d.thrust_frames;
  b.friction = d.friction;
  b.bounce = d.bounce;
  return b;
}

static void build_object(int i, const EnvObjectDef &d) {
  EnvObjectParams block = object_block(d);
  char why[96];
  if (!object_is_buildable(block, why, sizeof why)) {
    fprintf(stderr, "env_obj %d: %s; object skipped\n", i + 1, why);
    return;
  }
  GeomInfo *info = next_geom_info();
  info->kind = GEOM_ENV_OBJECT;
  info->fighter = -1;
  info->part = -1;
  info->joint = -1;
  info->index = i;
  info->friction = d.friction;
  info->bounce = d.bounce;

  const bool is_static = (d.flag & FLAG_STATIC) != 0;
  block.info = info;
  block.world = get_world();
  block.space = get_main_space();
  block.category = is_static ? CAT_STATIC_OBJECT : CAT_DYNAMIC_OBJECT;
  block.collide = is_static ? MASK_STATIC : MASK_DYNAMIC_OBJECT;
  main_objects[i] = EnvObject(block);
  world_table[i] = &main_objects[i];

  block.space = get_ghost_space();
  block.category = is_static ? CAT_STATIC_OBJECT : CAT_GHOST_OBJECT;
  block.collide = is_static ? MASK_STATIC : MASK_GHOST_OBJECT;
  ghost_objects[i] = EnvObject(block);
  ghost_env_objects[i] = &ghost_objects[i];
}

static void build_joint(int j, const EnvJointDef &d) {
  char why[96];
  if (!joint_is_buildable(d, why, sizeof why)) {
    fprintf(stderr, "env_obj_joint %d: %s; joint skipped\n", j + 1, why);
    return;
  }
  GeomInfo *info = next_geom_info();
  info->kind = GEOM_ENV_JOINT;
  info->fighter = -1;
  info->part = -1;
  info->joint = -1;
  info->index = j;

  EnvObjectParams marker{};
  marker.space = get_main_space();
  marker.world = get_world();
  for (int k = 0; k < 3; k++) marker.pos[k] = d.pos[k];
  marker.shape = SHAPE_SPHERE;
  marker.sides[0] = MARKER_RADIUS;
  marker.info = info;
  marker.mass = MARKER_MASS;
  marker.visible = d.visible;
  marker_objects[j] = EnvObject(marker);
  env_joint_markers[j] = &marker_objects[j];

  EnvJointParams block{};
  block.space = get_main_space();
  block.world = get_world();
  for (int k = 0; k < 3; k++) {
    block.anchor[k] = d.pos[k];
    block.axis[k] = d.axis[k];
  }
  // A mod without an "axis" line leaves (0, 0, 0), and written mods leave a zero
  // axis out. ODE falls back to the x axis for a zero vector, but its assertions
  // abort first; take the x axis here so such mods load as they always did.
  if (block.axis[0] == 0 && block.axis[1] == 0 && block.axis[2] == 0) block.axis[0] = 1;
  block.range_high = d.range_high;
  block.range_low = d.range_low;
  block.strength = d.strength;
  block.velocity = d.velocity;
  block.visible = d.visible;
  main_joints[j] = EnvJoint(block, get_env_object(d.obj_a), get_env_object(d.obj_b));
  env_joints[j] = &main_joints[j];

  block.space = get_ghost_space();
  ghost_joints[j] = EnvJoint(block, ghost_env_objects[d.obj_a], ghost_env_objects[d.obj_b]);
  ghost_env_joints[j] = &ghost_joints[j];
}

void create_env_objects() {
  destroy_env_objects();
  if (!get_world()) return;
  const WorldDef *def = get_world_def();
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (def->objects[i].defined) build_object(i, def->objects[i]);
  }
  for (int j = 0; j < MAX_ENV_JOINTS; j++) {
    if (def->env_joints[j].active) build_joint(j, def->env_joints[j]);
  }
}

void destroy_env_objects() {
  // Hinges first: each still names the bodies it joins.
  for (int j = 0; j < MAX_ENV_JOINTS; j++) {
    if (env_joints[j]) env_joints[j]->destroy();
    if (ghost_env_joints[j]) ghost_env_joints[j]->destroy();
    if (env_joint_markers[j]) env_joint_markers[j]->destroy();
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (EnvObject *obj = get_env_object(i)) obj->destroy();
    if (ghost_env_objects[i]) ghost_env_objects[i]->destroy();
  }
  forget_env_objects();
}

void forget_env_objects() {
  for (int j = 0; j < MAX_ENV_JOINTS; j++) {
    if (env_joints[j]) *env_joints[j] = EnvJoint();
    if (ghost_env_joints[j]) *ghost_env_joints[j] = EnvJoint();
    if (env_joint_markers[j]) *env_joint_markers[j] = EnvObject();
    env_joints[j] = nullptr;
    ghost_env_joints[j] = nullptr;
    env_joint_markers[j] = nullptr;
    said_at_bound[j] = 0;
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (EnvObject *obj = get_env_object(i)) *obj = EnvObject();
    if (ghost_env_objects[i]) *ghost_env_objects[i] = EnvObject();
    world_table[i] = nullptr;
    ghost_env_objects[i] = nullptr;
  }
}

// Each object hinge j holds by a lever of the bound (held: bit k for the hinge's
// body k), said once a world. A game's start anchors the hinges where the objects
// stand (a built world's objects stand at the origin until then).
static void say_held_at_bound(int j, int held) {
  const EnvJoint *hinge = env_joints[j];
  for (int k = 0; k < 2; k++) {
    const int bit = 1 << k;
    if (!(held & bit) || (said_at_bound[j] & bit)) continue;
    said_at_bound[j] |= bit;
    const dBodyID body = dJointGetBody(hinge->joint, k);
    const GeomInfo *object = static_cast<const GeomInfo *>(dBodyGetData(body));
    const dReal *at = dBodyGetPosition(body);
    const dReal lever[3] = {at[0] - hinge->anchor[0], at[1] - hinge->anchor[1], at[2] - hinge->anchor[2]};
    fprintf(stderr,
            "env_obj_joint %d: env_obj %d lies %g from its anchor, past the lever bound %g; held at the bound\n",
            j + 1, object->index + 1, vec3_length(lever), MAX_ENV_HINGE_LEVER);
  }
}

void reset_env_objects() {
  WorldDef *def = get_world_def();
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    EnvObject *obj = get_env_object(i);
    if (!obj) continue;
    obj->reset_pose();
    obj->clear_force();
    TriggerDef &t = def->objects[i].trigger;
    t.sound_played = 0;
    t.spare = 0;
    t.colour_shown = 0;
    if (EnvObject *ghost = ghost_env_objects[i]) {
      ghost->reset_pose();
      ghost->clear_force();
    }
  }
  for (int j = 0; j < MAX_ENV_JOINTS; j++) {
    if (!env_joints[j]) continue;
    env_joint_markers[j]->park();
    say_held_at_bound(j, env_joints[j]->reset_anchor());
    ghost_env_joints[j]->reset_anchor();
  }
  def->env_states_pending = 0;
}

// ---- switching bodies ----

static void switch_body(EnvObject *obj, bool on) {
  if (!obj || !obj->body) return;
  if (on) {
    dBodyEnable(obj->body);
  } else {
    dBodyDisable(obj->body);
  }
}

static void switch_set(bool ghosts, bool on) {
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    switch_body(ghosts ? ghost_env_objects[i] : get_env_object(i), on);
  }
}

void disable_env_objects() { switch_set(false, false); }
void enable_env_objects() { switch_set(false, true); }
void disable_ghost_env_objects() { switch_set(true, false); }
void enable_ghost_env_objects() { switch_set(true, true); }

void disable_env_object(int i) {
  if (i >= 0 && i < MAX_ENV_OBJECTS) switch_body(get_env_object(i), false);
}

void enable_env_object(int i) {
  if (i >= 0 && i < MAX_ENV_OBJECTS) switch_body(get_env_object(i), true);
}

// ---- contact triggers ----

TriggerDef *get_trigger(const GeomInfo *info) {
  if (!info) return nullptr;
  WorldDef *def = get_world_def();
  const int f = info->fighter;
  switch (info->kind) {
    case GEOM_BODY:
      if (f < 0 || f >= MAX_PLAYERS || !def->bodies[f]) return nullptr;
      if (info->index < 0 || info->index >= NUM_BODIES) return nullptr;
      return &def->bodies[f][info->index].trigger;
    case GEOM_JOINT:
      if (f < 0 || f >= MAX_PLAYERS || !def->joints[f]) return nullptr;
      if (info->joint < 0 || info->joint >= NUM_JOINTS) return nullptr;
      return &def->joints[f][info->joint].trigger;
    case GEOM_ENV_OBJECT:
      if (info->index < 0 || info->index >= MAX_ENV_OBJECTS) return nullptr;
      return &def->objects[info->index].trigger;
    default:
      return nullptr;
  }
}

static void play_trigger_sound_once(TriggerDef *t) {
  if (t->sound_played) return;
  // Only sounds 1..7 are trigger sounds; another number would reach an unrelated
  // row of the sound table.
  if (t->trig_sound >= 1 && t->trig_sound <= TRIGGER_SOUND_COUNT) {
    SIM_EVENT(play_trigger_sound, t->trig_sound);
  }
  t->sound_played = 1;
}

void trigger_contact(const GeomInfo *a, const GeomInfo *b) {
  TriggerDef *p = get_trigger(a);
  TriggerDef *q = get_trigger(b);
  if (!p || !q) return;
  if (!(q->trig_mask & p->trig_id) || !(p->trig_mask & q->trig_id)) return;
  triggered_actions |= q->trig_action | p->trig_action;
  p->colour_shown = p->colour_set;
  q->colour_shown = q->colour_set;
  play_trigger_sound_once(p);
  play_trigger_sound_once(q);
}

// Every hinge of the fighter without motor: it goes limp. Stands in for the
// fighters' relax-all operation until the body-force code provides one.
static void make_fighter_limp(int fighter) {
  const int n = get_game_state()->num_players;
  if (fighter < 0 || fighter >= n || fighter >= MAX_FIGHTERS || fighter >= built_fighter_count) return;
  for (int j = 0; j < NUM_JOINTS; j++) {
    dJointID hinge = players[fighter].joint[j];
    if (!hinge) continue;
    dJointSetHingeParam(hinge, dParamVel, 0);
    dJointSetHingeParam(hinge, dParamFMax, 0);
  }
}

int check_triggers() {
  switch (triggered_actions) {
    case 0:
      return 0;
    case 1: {
      make_fighter_limp(1);
      const int winners[MAX_FIGHTERS] = {0, -1};
      set_match_result(RESULT_TRIGGER, winners, nullptr);
      return 1;
    }
    case 2: {
      make_fighter_limp(0);
      const int winners[MAX_FIGHTERS] = {1, -1};
      set_match_result(RESULT_TRIGGER, winners, nullptr);
      return 1;
    }
    case 3:
      set_match_result(RESULT_DRAW, nullptr, nullptr);
      return 1;
    default:
      printf("unknown trigger %i\n", triggered_actions);
      return 0;
  }
}

void clear_triggered_actions() { triggered_actions = 0; }

double collide_distance_sq(dGeomID a, dGeomID b, double x, double y, double z) {
  if (!a || !b) return -1;
  dContactGeom contact;
  if (dCollide(a, b, 1, &contact, sizeof contact) < 1) return -1;
  const double dx = contact.pos[0] - x;
  const double dy = contact.pos[1] - y;
  const double dz = contact.pos[2] - z;
  return dx * dx + dy * dy + dz * dz;
}
