/*
 * Holds the compiled-in fighter, the global records of the running world and the code that
 * finishes a fighter's joints. The constant tables give body, hinge and colour data, indexed by
 * the numbers the headers' enums name. The accessors read the mutable globals, which start zeroed,
 * so handles and definition pointers are null until a world has been built. Building a fighter
 * hangs a sphere geom for each joint on an existing body and gives it a GeomInfo record from a
 * shared pool. Bodies, the joint transforms and the live world definition must therefore be in
 * place before the spheres are attached.
 */
#include "sim/records.h"

#include <cstdio>
#include <cstdlib>

#include "sim/game_state.h"
#include "sim/vecmath.h"

// clang-format off
#define BODY(i, name, shape, px, py, pz, s0, s1, s2, a0, a1, a2, flag, ground, r, g, b, hit) \
  {i, name, shape, MATERIAL_FLESH, {px, py, pz}, {0, 0, 0}, {s0, s1, s2}, {a0, a1, a2},     \
   flag, ground, {r, g, b}, {0, 0, 0}, 0.25f, 0, {0, 0, 0}, {}, hit, GUEST_MARK_NONE}

const BodyDef body_definition_table[BODY_TABLE_ROWS] = {
  BODY( 0, "head",      SHAPE_SPHERE,  1.0f,   0.85f, 2.65f, 0.2f,  0,     0,     0,    0,    0,     0, 1, 1,     1,    1,    100),
  BODY( 1, "breast",    SHAPE_BOX,     1.0f,   0.9f,  2.2f,  0.2f,  0.1f,  0.3f,  0,    0,    0,     0, 0, 1,     1,    1,    70),
  BODY( 2, "chest",     SHAPE_BOX,     1.0f,   0.9f,  1.95f, 0.5f,  0.15f, 0.2f,  0,    0,    0,     0, 0, 1,     1,    1,    50),
  BODY( 3, "stomach",   SHAPE_BOX,     1.0f,   0.95f, 1.75f, 0.35f, 0.15f, 0.2f,  0,    0,    0,     0, 0, 1,     1,    1,    50),
  BODY( 4, "groin",     SHAPE_BOX,     1.0f,   1.0f,  1.55f, 0.2f,  0.15f, 0.2f,  0,    0,    0,     0, 0, 1,     1,    1,    90),
  BODY( 5, "r_pecs",    SHAPE_BOX,     0.75f,  0.9f,  2.15f, 0.2f,  0.15f, 0.2f,  0,    0,    0,     0, 0, 1,     1,    1,    15),
  BODY( 6, "r_biceps",  SHAPE_BOX,     0.45f,  0.9f,  2.3f,  0.4f,  0.2f,  0.2f,  0,    0,    0,     0, 0, 1,     1,    1,    20),
  BODY( 7, "r_triceps", SHAPE_BOX,     0.05f,  0.9f,  2.3f,  0.4f,  0.1f,  0.1f,  0,    0,    0,     0, 0, 1,     1,    1,    20),
  BODY( 8, "l_pecs",    SHAPE_BOX,     1.25f,  0.9f,  2.15f, 0.2f,  0.15f, 0.2f,  0,    0,    0,     0, 0, 1,     1,    1,    15),
  BODY( 9, "l_biceps",  SHAPE_BOX,     1.55f,  0.9f,  2.3f,  0.4f,  0.2f,  0.2f,  0,    0,    0,     0, 0, 1,     1,    1,    20),
  BODY(10, "l_triceps", SHAPE_BOX,     1.95f,  0.9f,  2.3f,  0.4f,  0.1f,  0.1f,  0,    0,    0,     0, 0, 1,     1,    1,    20),
  BODY(11, "r_hand",    SHAPE_BOX,    -0.35f,  0.85f, 2.3f,  0.22f, 0.22f, 0.22f, 0.3f, 0.1f, 0.15f, 1, 1, 0.95f, 0.8f, 0.8f, 0),
  BODY(12, "l_hand",    SHAPE_BOX,     2.35f,  0.85f, 2.3f,  0.22f, 0.22f, 0.22f, 0.3f, 0.1f, 0.15f, 1, 1, 0.95f, 0.8f, 0.8f, 0),
  BODY(13, "r_butt",    SHAPE_BOX,     0.8f,   1.0f,  1.45f, 0.1f,  0.1f,  0.1f,  0,    0,    0,     0, 0, 1,     1,    1,    15),
  BODY(14, "l_butt",    SHAPE_BOX,     1.2f,   1.0f,  1.45f, 0.1f,  0.1f,  0.1f,  0,    0,    0,     0, 0, 1,     1,    1,    15),
  BODY(15, "r_thigh",   SHAPE_CAPSULE, 0.8f,   1.0f,  1.1f,  0.12f, 0.3f,  0,     0,    0,    0,     0, 0, 1,     1,    1,    20),
  BODY(16, "l_thigh",   SHAPE_CAPSULE, 1.2f,   1.0f,  1.1f,  0.12f, 0.3f,  0,     0,    0,    0,     0, 0, 1,     1,    1,    20),
  BODY(17, "l_leg",     SHAPE_CAPSULE, 1.2f,   1.0f,  0.5f,  0.13f, 0.3f,  0,     0,    0,    0,     0, 0, 1,     1,    1,    20),
  BODY(18, "r_leg",     SHAPE_CAPSULE, 0.8f,   1.0f,  0.5f,  0.13f, 0.3f,  0,     0,    0,    0,     0, 0, 1,     1,    1,    20),
  BODY(19, "r_foot",    SHAPE_BOX,     0.8f,   0.9f,  0.1f,  0.2f,  0.5f,  0.08f, 0,    0,    0,     0, 1, 0.95f, 0.8f, 0.8f, 0),
  BODY(20, "l_foot",    SHAPE_BOX,     1.2f,   0.9f,  0.1f,  0.2f,  0.5f,  0.08f, 0,    0,    0,     0, 1, 0.95f, 0.8f, 0.8f, 0),
  BODY(21, nullptr,     -1,            0,      0,     0,     0,     0,     0,     0,    0,    0,     0, 0, 1,     1,    1,    0),
};
#undef BODY

// The values are positional and must follow the field order of JointDef. The last argument, dm,
// lands in point_dm; dm_threshold is the fixed -1, and density is 0.25 for each row.
#define JOINT(i, name, a, b, px, py, pz, ax, ay, az, radius, hi, lo, strength, velocity, fhi, flo, spare, hit, dm) \
  {i, name, {px, py, pz}, radius, {ax, ay, az}, a, b, hi, lo, strength, velocity, fhi, flo, spare,                \
   MATERIAL_FLESH, {1, 1, 1}, 0, 0.25f, -1, {}, hit, dm, GUEST_MARK_NONE}

// In every row the range lies within the fracture limits or touches them: the chest moves in
// -1.0..1.0 and fractures at -1.3 and 1.3. Hinges about y or z swap body_a and body_b between the
// sides (r_elbow 7, 6 but l_elbow 9, 10), which lets both sides share one axis and one range.
// Hips, knees and ankles turn about x, where mirroring does not reverse the angle, so they keep
// the same order. The null name ends the table.
const JointDef joint_definition_table[JOINT_TABLE_ROWS] = {
  JOINT( 0, "neck",       1,  0, 1.0f,  0.9f,  2.5f,  1, 0, 0, 0.11f, 0.5f, -0.5f,  1, 50, 2.4f, -1.0f, 0, 40, 15000),
  JOINT( 1, "chest",      1,  2, 1.0f,  0.9f,  2.05f, 0, 0, 1, 0.18f, 1.0f, -1.0f,  4, 20, 1.3f, -1.3f, 1, 40, 5000),
  JOINT( 2, "lumbar",     2,  3, 1.0f,  0.95f, 1.85f, 0, 1, 0, 0.16f, 0.5f, -0.5f,  3, 5,  1.8f, -1.8f, 1, 40, 5000),
  JOINT( 3, "abs",        4,  3, 1.0f,  1.0f,  1.65f, 1, 0, 0, 0.14f, 0.4f, -0.6f,  3, 5,  1.8f, -0.8f, 0, 40, 5000),
  JOINT( 4, "r_pecs",     5,  1, 0.85f, 0.85f, 2.2f,  0, 0, 1, 0.18f, 1.5f, -0.7f,  3, 15, 1.5f, -1.3f, 0, 40, 5000),
  JOINT( 5, "r_shoulder", 6,  5, 0.65f, 0.9f,  2.3f,  0, 1, 0, 0.18f, 1.2f, -1.2f,  4, 20, 1.5f, -1.3f, 0, 40, 5000),
  JOINT( 6, "r_elbow",    7,  6, 0.25f, 0.9f,  2.3f,  0, 0, 1, 0.16f, 2.3f, 0.05f,  2, 40, 2.3f, -1.5f, 1, 0,  5000),
  JOINT( 7, "l_pecs",     1,  8, 1.15f, 0.85f, 2.2f,  0, 0, 1, 0.18f, 1.5f, -0.7f,  3, 15, 1.5f, -1.3f, 0, 40, 5000),
  JOINT( 8, "l_shoulder", 8,  9, 1.35f, 0.9f,  2.3f,  0, 1, 0, 0.18f, 1.2f, -1.2f,  4, 20, 1.5f, -1.3f, 0, 40, 5000),
  JOINT( 9, "l_elbow",    9, 10, 1.75f, 0.9f,  2.3f,  0, 0, 1, 0.16f, 2.3f, 0.05f,  2, 40, 2.3f, -1.5f, 1, 0,  5000),
  JOINT(10, "r_wrist",   11,  7, -0.2f, 0.9f,  2.3f,  0, 0, 1, 0.11f, 2.0f, -0.3f,  2, 60, 2.0f, -2.0f, 0, 40, 2000),
  JOINT(11, "l_wrist",   10, 12, 2.2f,  0.9f,  2.3f,  0, 0, 1, 0.11f, 2.0f, -0.3f,  2, 60, 2.0f, -2.0f, 0, 40, 2000),
  JOINT(12, "r_glute",   13,  4, 0.9f,  1.1f,  1.51f, 0, 1, 0, 0.16f, 1.2f, -0.2f,  4, 10, 1.9f, -0.2f, 1, 40, 5000),
  JOINT(13, "l_glute",    4, 14, 1.1f,  1.1f,  1.51f, 0, 1, 0, 0.16f, 1.2f, -0.2f,  4, 10, 1.9f, -0.2f, 1, 40, 5000),
  JOINT(14, "r_hip",     15, 13, 0.79f, 1.0f,  1.4f,  1, 0, 0, 0.16f, 1.0f, -1.8f,  2, 12, 1.8f, -1.8f, 0, 40, 5000),
  JOINT(15, "l_hip",     16, 14, 1.21f, 1.0f,  1.4f,  1, 0, 0, 0.16f, 1.0f, -1.8f,  2, 12, 1.8f, -1.8f, 0, 40, 5000),
  JOINT(16, "r_knee",    18, 15, 0.8f,  1.0f,  0.8f,  1, 0, 0, 0.14f, 2.3f, 0.0f,   4, 40, 2.3f, -1.8f, 1, 0,  5000),
  JOINT(17, "l_knee",    17, 16, 1.2f,  1.0f,  0.8f,  1, 0, 0, 0.14f, 2.3f, 0.0f,   4, 40, 2.3f, -1.8f, 1, 0,  5000),
  JOINT(18, "r_ankle",   19, 18, 0.8f,  1.05f, 0.25f, 1, 0, 0, 0.11f, 1.1f, -0.3f,  1, 8,  2.5f, -0.7f, 0, 10, 5000),
  JOINT(19, "l_ankle",   20, 17, 1.2f,  1.05f, 0.25f, 1, 0, 0, 0.11f, 1.1f, -0.3f,  1, 8,  2.5f, -0.7f, 0, 10, 5000),
  JOINT(20, nullptr,      0,  0, 0,     0,     0,     0, 0, 0, 0,     0,    0,      0, 0,  0,    0,     0, 0,  0),
};
#undef JOINT

// Each joint appears once, and its body is one of the two its hinge connects. The thighs carry two
// spheres each, hip and knee, while the groin and the feet carry none. The order also decides
// which GeomInfo slots the spheres receive.
const JointSpherePair joint_sphere_pairs[NUM_JOINTS] = {
  {JOINT_NECK,       BODY_HEAD},      {JOINT_CHEST,      BODY_BREAST},
  {JOINT_LUMBAR,     BODY_CHEST},     {JOINT_ABS,        BODY_STOMACH},
  {JOINT_L_GLUTE,    BODY_L_BUTT},    {JOINT_R_GLUTE,    BODY_R_BUTT},
  {JOINT_L_HIP,      BODY_L_THIGH},   {JOINT_R_HIP,      BODY_R_THIGH},
  {JOINT_R_ANKLE,    BODY_R_LEG},     {JOINT_L_ANKLE,    BODY_L_LEG},
  {JOINT_R_KNEE,     BODY_R_THIGH},   {JOINT_L_KNEE,     BODY_L_THIGH},
  {JOINT_L_PECS,     BODY_L_PECS},    {JOINT_R_PECS,     BODY_R_PECS},
  {JOINT_L_SHOULDER, BODY_L_BICEPS},  {JOINT_R_SHOULDER, BODY_R_BICEPS},
  {JOINT_L_ELBOW,    BODY_L_TRICEPS}, {JOINT_R_ELBOW,    BODY_R_TRICEPS},
  {JOINT_L_WRIST,    BODY_L_HAND},    {JOINT_R_WRIST,    BODY_R_HAND},
};

// The part a body's hits and breaks belong to.
static const int body_joint_table[NUM_BODIES] = {
  0, 0, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 16, 18, 19,
};
// clang-format on

static constexpr float scheme_rgb(int i) {
  // joint colours, blood, hold, active hold, relax, active relax, body colours
  struct Run { int start, count; float r, g, b; };
  // The runs lie end to end without gaps: 60 floats of joint colours fill 0..59, blood 60..62,
  // hold starts at 63, and the body run of 63 floats from 303 ends at 365, the last index of the
  // scheme.
  constexpr Run runs[] = {
    {SCHEME_JOINT, 20, 1.0f, 1.0f, 1.0f},          {SCHEME_BLOOD, 1, 0.65f, 0.02f, 0.14f},
    {SCHEME_HOLD, 20, 0.85f, 0.28f, 0.0f},         {SCHEME_ACTIVE_HOLD, 20, 0.93f, 0.75f, 0.65f},
    {SCHEME_RELAX, 20, 0.88f, 0.52f, 0.32f},       {SCHEME_ACTIVE_RELAX, 20, 0.96f, 0.89f, 0.97f},
    {SCHEME_BODY, 21, 1.0f, 1.0f, 1.0f},
  };
  for (const Run &run : runs) {
    // count is in colours, hence the factor 3. For i = 64 the hold run matches (63..122), c is 1,
    // and the result is its green, 0.28.
    if (i >= run.start && i < run.start + run.count * 3) {
      int c = (i - run.start) % 3;
      return c == 0 ? run.r : c == 1 ? run.g : run.b;
    }
  }
  // Reached only for an index outside 0..365, since the runs cover the whole scheme.
  return 0.0f;
}

// The array is value-initialised before the loop because older constexpr rules reject an
// uninitialised local.
static constexpr std::array<float, COLOUR_SCHEME_SIZE> make_scheme() {
  std::array<float, COLOUR_SCHEME_SIZE> s{};
  for (int i = 0; i < COLOUR_SCHEME_SIZE; i++) s[i] = scheme_rgb(i);
  return s;
}

// constexpr alone would give this internal linkage; the extern declaration in the header is what
// makes it visible to other sources. It is computed at compile time, so start-up code can read it
// in any order.
constexpr std::array<float, COLOUR_SCHEME_SIZE> default_colour_scheme = make_scheme();

Player players[MAX_PLAYERS];
int built_fighter_count;
// The low slots are environment objects by index, read by get_env_object; the WT_ slots from 130
// up hold the physics handles. The entries are untyped, so an accessor's cast must match what was
// stored in its slot.
void *world_table[WORLD_TABLE_SIZE];
GeomInfo geom_info_pool[GEOM_INFO_POOL_SIZE];
// The next free slot of the pool. Setting it back to 0 makes next_geom_info overwrite records from
// the start, so no geom still in use may point at them by then.
int geom_info_count;
uint64_t category_bits[14];
uint64_t fighter_masks[2];
uint64_t ghost_masks[2];

static WorldDef live_world_def;
static WorldDef default_world_def;
EnvObject *ghost_env_objects[MAX_ENV_OBJECTS];  // filled by create_env_objects

// Hands out records in order and never takes one back singly. The pointer goes into geom user data
// and stays valid because the pool is a fixed array.
GeomInfo *next_geom_info() {
  if (geom_info_count >= GEOM_INFO_POOL_SIZE) {
    // Every geom of a world has a record; running out means the world outgrew its
    // capacities, which is the program's own mistake.
    fprintf(stderr, "next_geom_info: pool of %d records exhausted\n", GEOM_INFO_POOL_SIZE);
    abort();
  }
  GeomInfo *info = &geom_info_pool[geom_info_count];
  *info = GeomInfo{};
  // slot is the record's own position in the pool: the first record handed out gets 0 and the
  // count becomes 1.
  info->slot = geom_info_count++;
  return info;
}

// Only -1 is turned into null; any other index must be within 0..3.
Player *get_player(int i) { return i == -1 ? nullptr : &players[i]; }
Player *get_players() { return players; }
// The ghosts follow directly after the fighters in the same array, so their start depends on
// num_players: with 2 fighters the first ghost is players[2].
Player *get_ghosts() { return &players[get_game_state()->num_players]; }
dGeomID get_pick_ray() { return static_cast<dGeomID>(world_table[WT_PICK_RAY]); }
dWorldID get_world() { return static_cast<dWorldID>(world_table[WT_WORLD]); }
dSpaceID get_main_space() { return static_cast<dSpaceID>(world_table[WT_MAIN_SPACE]); }
dSpaceID get_ghost_space() { return static_cast<dSpaceID>(world_table[WT_GHOST_SPACE]); }
dJointGroupID get_contact_group() { return static_cast<dJointGroupID>(world_table[WT_CONTACT_GROUP]); }
EnvObject *get_env_object(int i) { return static_cast<EnvObject *>(world_table[i]); }
EnvObject *get_ghost_env_object(int i) { return ghost_env_objects[i]; }
WorldDef *get_world_def() { return &live_world_def; }
WorldDef *get_default_world_def() { return &default_world_def; }
// joints[fighter] must already point at a table, because the pointer is null until a world
// definition has been filled and is not checked here.
const JointDef *get_joint_def(int fighter, int joint) { return &live_world_def.joints[fighter][joint]; }
int get_replay_index() { return get_game_state()->replay_index; }
// This and freeze_game_state write the same field, so the later call wins; calls do not nest.
void clear_turn_lock() { get_game_state()->game_paused = GAME_RUNNING; }
void freeze_game_state() { get_game_state()->game_paused = GAME_FROZEN; }

// The result is not always the body's own number: body 17 (left leg) gives joint 17, body 18
// (right leg) gives 16, and head and breast share the neck, 0. An invalid body gives -1, which the
// caller must check before using it as an index.
int joint_for_body(int body) {
  if (body < 0 || body >= NUM_BODIES) {
    fprintf(stderr, "selected_body missing joint for body nr %i\n", body);
    return -1;
  }
  return body_joint_table[body];
}

void rotate_body_at_joint_sphere(int fighter, int body, int joint, const float angles[3]) {
  // Three zero angles mean "no turn given": the body keeps the rotation it has and is not reset to
  // upright.
  if (angles[0] == 0 && angles[1] == 0 && angles[2] == 0) return;
  dMatrix3 rotation;
  dRFromEulerAngles(rotation, angles[0], angles[1], angles[2]);
  // The joint's sphere is passed along as the geom to hold in place, so it must already exist and
  // be attached.
  set_body_rotation_keep_geom(players[fighter].body[body], players[fighter].joint_geom[joint], rotation);
}

// joints is the table to take places and radii from, and x, y, z shift them to where the fighter
// stands, so the bodies must have been placed with the same shift. Rotations come from the live
// world definition instead, and are skipped when it has no bodies for this fighter.
void attach_joint_spheres(int fighter, const JointDef *joints, float x, float y, float z) {
  Player *p = &players[fighter];
  const BodyDef *bodies = live_world_def.bodies[fighter];
  for (const JointSpherePair &pair : joint_sphere_pairs) {
    const int j = pair.joint;
    const int b = pair.body;
    const JointDef &def = joints[j];
    const float anchor[3] = {def.pos[0] + x, def.pos[1] + y, def.pos[2] + z};
    dGeomID transform = p->joint_geom[j];
    // With cleanup on, destroying the transform destroys the sphere inside it as well.
    dGeomTransformSetCleanup(transform, 1);
    // Info mode 1 makes contacts name the transform rather than the sphere it wraps.
    dGeomTransformSetInfo(transform, 1);

    // The sphere is created in no space because ODE requires that of a geom put inside a
    // transform.
    dGeomID sphere = dCreateSphere(nullptr, def.radius);
    const dReal *body_pos = dBodyGetPosition(p->body[b]);
    // The sphere's place is relative to its body. For the neck, anchor (1.0, 0.9, 2.5) and head
    // (1.0, 0.85, 2.65) give (0, 0.05, -0.15); the shift cancels out.
    const dReal offset[3] = {anchor[0] - body_pos[0], anchor[1] - body_pos[1], anchor[2] - body_pos[2]};
    dGeomSetPosition(sphere, offset[0], offset[1], offset[2]);
    dGeomTransformSetGeom(transform, sphere);
    // The sphere's mass is added to its body here; set_fighter_masses later sets
    // each body's own mass over it (see there). ODE insists on a centred mass, so
    // the sum is moved back to the body's centre before it is set.
    dMass sphere_mass, body_mass;
    dMassSetSphere(&sphere_mass, def.density, def.radius);
    // Moving the sphere's mass to its offset before adding makes its distance from the body's
    // centre count in the inertia.
    dMassTranslate(&sphere_mass, offset[0], offset[1], offset[2]);
    dBodyGetMass(p->body[b], &body_mass);
    dMassAdd(&body_mass, &sphere_mass);
    dMassTranslate(&body_mass, -body_mass.c[0], -body_mass.c[1], -body_mass.c[2]);
    dBodySetMass(p->body[b], &body_mass);
    // The transform takes its position from the body from here on, so this has to come before the
    // turn below, which works with the sphere's place.
    dGeomSetBody(transform, p->body[b]);

    // The thighs come through here twice, first with the hip and later with the knee, each time
    // with the same angles.
    if (bodies) rotate_body_at_joint_sphere(fighter, b, j, bodies[b].rot);

    GeomInfo *info = next_geom_info();
    info->owner = p;
    info->fighter = fighter;
    info->kind = GEOM_JOINT;
    // index holds the carrying body and joint the joint itself. part continues after the bodies,
    // so the neck is 21 and the left ankle 40, matching Player's hit values.
    info->index = b;
    info->joint = j;
    info->part = NUM_BODIES + j;
    info->friction = 0.3f;
    info->bounce = 0.1f;
    // Both geoms share one record, so a lookup gives the same answer whichever of the two it
    // starts from.
    dGeomSetData(transform, info);
    dGeomSetData(sphere, info);
  }
  // The feet turn about the ankle spheres, which ride on the legs: the feet keep
  // their place and turn about their own centres. The groin's rot is not applied.
  if (bodies) {
    rotate_body_at_joint_sphere(fighter, BODY_L_FOOT, JOINT_L_ANKLE, bodies[BODY_L_FOOT].rot);
    rotate_body_at_joint_sphere(fighter, BODY_R_FOOT, JOINT_R_ANKLE, bodies[BODY_R_FOOT].rot);
  }
}

// Connects all 20 hinges to their bodies again. The joints and bodies must exist; dJointAttach
// first releases a joint from whatever it was attached to.
void reattach_hinges(int fighter) {
  Player *p = &players[fighter];
  for (int j = 0; j < NUM_JOINTS; j++) {
    // The body pairs come from the compiled-in table, not the live world definition, so a changed
    // body_a or body_b there has no effect here.
    const JointDef &def = joint_definition_table[j];
    dJointAttach(p->joint[j], p->body[def.body_a], p->body[def.body_b]);
  }
}
