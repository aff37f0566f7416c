#include "sim/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/world_options.h"
#include "sim/blood.h"
#include "sim/contacts.h"
#include "sim/body_forces.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/mem.h"
#include "sim/events.h"
#include "sim/grips.h"
#include "sim/ode_setup.h"
#include "sim/placement.h"
#include "sim/util.h"
#include "sim/world_bound.h"
#include "sim/world_writes.h"

// clang-format off
const FighterSlot fighter_slots[MAX_PLAYERS] = {
  {"kelm",   {0, 0, -0.05f}, 3},
  {"ziz",    {0, 0, -0.05f}, 5},  // (0, -1, 0) for mods older than version 11
  {"kelmko", {0, 0, 0},      10},
  {"divir",  {0, 0, 0},      6},
};
// clang-format on

// The offset of slot 1 for the world being built; see init_world.
static float slot_offset[MAX_PLAYERS][3];

// Each world steps on a self-threaded implementation of its own, of the kind ODE
// would lend it (so every step is the same): a step that ODE left mid-way keeps its
// work queued there, and the shared one would fail ODE's checks at its close, so a
// failed world's is left behind with it (replace_failed_world).
static dThreadingImplementationID world_threading;

namespace {

// ---- what failed worlds keep ----
// ODE's memory (its allocator's count) when the standing world began to be built:
// what it held for itself and for the failed worlds before, so that what a failed
// world leaves behind is the count after it went less this.
long world_base_bytes;
// What the failed worlds of this run keep, summed.
long failed_worlds_bytes;

long ode_bytes() { return mem_stats(ALLOC_ODE)->bytes; }

// The step's working memory (the exact solver's grows with the square of its rows:
// megabytes) comes in blocks ODE takes for the step and gives back after it; a step
// ODE left mid-way never gives them back, and its world's destruction does not free
// them. Each block carries this header, which keeps it on the list of blocks out, so
// that the fresh world frees what a failed step kept (replace_failed_world).
struct alignas(16) StepBlock {
  StepBlock *prev;
  StepBlock *next;
  size_t size;  // of the whole block, header included
};
StepBlock step_blocks_out = {&step_blocks_out, &step_blocks_out, 0};

void *list_step_block(void *memory, size_t size) {
  auto *b = static_cast<StepBlock *>(memory);
  *b = StepBlock{&step_blocks_out, step_blocks_out.next, size};
  b->next->prev = b;
  step_blocks_out.next = b;
  return b + 1;
}

StepBlock *unlist_step_block(void *block) {
  StepBlock *b = static_cast<StepBlock *>(block) - 1;
  b->prev->next = b->next;
  b->next->prev = b->prev;
  return b;
}

void *alloc_step_block(dsizeint size) {
  const size_t whole = sizeof(StepBlock) + size;
  return list_step_block(ode_alloc(whole), whole);
}

void *shrink_step_block(void *block, dsizeint, dsizeint smaller) {
  StepBlock *b = unlist_step_block(block);
  const size_t whole = sizeof(StepBlock) + smaller;
  return list_step_block(ode_realloc(b, b->size, whole), whole);
}

void free_step_block(void *block, dsizeint) {
  StepBlock *b = unlist_step_block(block);
  ode_free(b, b->size);
}

const dWorldStepMemoryFunctionsInfo step_memory = {sizeof(dWorldStepMemoryFunctionsInfo), alloc_step_block,
                                                   shrink_step_block, free_step_block};

// After its world was destroyed: frees every block still out, what a failed step
// kept. After its world was left to ODE: leaves them to it, off the list.
void free_kept_step_blocks() {
  while (step_blocks_out.next != &step_blocks_out) free_step_block(step_blocks_out.next + 1, 0);
}
void leave_step_blocks() { step_blocks_out.next = step_blocks_out.prev = &step_blocks_out; }

}  // namespace

// ---- the collision order of a fresh world ----
// ODE keeps a space's geoms in a list and collides their pairs in its order. A geom
// that moves for the first time since the space was last collided goes to the
// front of that list, so the order a step sees is what moved since, and in which
// order: the islands of the last step of the match before, what a restart placed
// first. Which contacts a crowded step keeps within its bound, and in which order
// the solver takes them, follow that order; so a match started in a world that had
// played would play another match than the same start in a fresh world. The order
// a world is built with is kept, and every match starts from it.
static dGeomID fresh_collision_order[MAIN_SPACE_GEOMS];
static int fresh_collision_order_count;  // 0 while no order is kept

// The main space's order as the world was built: every geom created after the ones
// before it and never collided yet. A space holding more than the world can build
// keeps no order (its matches start from whatever order it has).
static void keep_fresh_collision_order() {
  dSpaceID space = get_main_space();
  const int n = dSpaceGetNumGeoms(space);
  fresh_collision_order_count = 0;
  if (n > MAIN_SPACE_GEOMS) {
    fprintf(stderr, "kelmorad: the world holds %d geoms, past the %d it can build; its collision order is not kept\n",
            n, MAIN_SPACE_GEOMS);
    return;
  }
  for (int i = 0; i < n; i++) fresh_collision_order[i] = dSpaceGetGeom(space, i);
  fresh_collision_order_count = n;
}

// Marks geom moved without moving it: a clean geom goes to the front of its space.
static void mark_geom_moved(dGeomID geom) {
  if (dBodyID body = dGeomGetBody(geom)) {
    dGeomSetBody(geom, body);
  } else if (dGeomGetClass(geom) == dPlaneClass) {
    dVector4 plane;
    dGeomPlaneGetParams(geom, plane);
    dGeomPlaneSetParams(geom, plane[0], plane[1], plane[2], plane[3]);
  } else {
    const dReal *pos = dGeomGetPosition(geom);
    dGeomSetPosition(geom, pos[0], pos[1], pos[2]);
  }
}

void reset_collision_order() {
  if (!world_exists() || fresh_collision_order_count == 0) return;
  dSpaceID space = get_main_space();
  // Every geom clean first, so that each one marked goes to the front: marked last
  // to first, they stand in the fresh order, and every one is marked moved as in a
  // fresh world, so that nothing the match start moves next changes the order.
  dSpaceClean(space);
  for (int i = fresh_collision_order_count - 1; i >= 0; i--) mark_geom_moved(fresh_collision_order[i]);
}

static bool is_hand_or_foot(int b) {
  return b == BODY_R_HAND || b == BODY_L_HAND || b == BODY_R_FOOT || b == BODY_L_FOOT;
}

static uint64_t body_collide_mask(const Player *p, int b) {
  return p->collide_mask | (body_definition_table[b].ground ? uint64_t{CAT_GROUND} : uint64_t{0});
}

static dGeomID create_shape_geom(dSpaceID space, const BodyDef &def) {
  switch (def.shape) {
    case SHAPE_SPHERE:
      return dCreateSphere(space, def.sides[0]);
    case SHAPE_CAPSULE:
      return dCreateCapsule(space, def.sides[0], def.sides[1]);
    default:
      // The mod reader only hands out the three shapes; anything else is built as a
      // box rather than leaving the body without a geom that contacts rely on.
      return dCreateBox(space, def.sides[0], def.sides[1], def.sides[2]);
  }
}

// ---- usable masses ----
// ODE aborts the whole game when a body is given a mass that is not positive or
// whose inertia is not positive definite, and when a geom gets a negative size, and
// a size or mass past the world bound (sim/world_bound.h) takes it there later. A
// body's shape, sides and density come from a mod (a NEWGAME line can name any mod),
// so a body whose values give no usable mass takes the built-in body's values
// instead, with one line on stderr. The check is made here, where the world is
// built, because only here are the shape, the sides and the density final: a mod
// may set them in any order, and the RPG sizes change them after the mod.

// A mass ODE takes and its step can turn: no heavier than the bound of a fighter's
// part, no lighter than its floors of mass and of inertia about each axis, alone
// and against its largest (sim/world_bound.h); a value that is no number is not
// usable. A part's inertia is diagonal in its own frame (a box, a capsule or a
// sphere about its centre), so the diagonal holds its axes.
static bool usable_mass(const dMass &m) {
  const double least_inertia = std::min({m.I[0], m.I[5], m.I[10]});
  const double largest_inertia = std::max({m.I[0], m.I[5], m.I[10]});
  return m.mass >= MIN_PART_MASS && m.mass <= MAX_ENV_MASS && least_inertia >= MIN_PART_INERTIA &&
         least_inertia >= MIN_PART_INERTIA_RATIO * largest_inertia && dMassCheck(&m) != 0;
}

// usable_mass for fighter part b: a hand also no lighter than MIN_HAND_MASS.
static bool usable_part_mass(const dMass &m, int b) {
  return usable_mass(m) && ((b != BODY_R_HAND && b != BODY_L_HAND) || m.mass >= MIN_HAND_MASS);
}

static int sides_of_shape(int shape) { return shape == SHAPE_SPHERE ? 1 : shape == SHAPE_CAPSULE ? 2 : 3; }

// True when the body can be built as defined: its geom takes the sides and its
// mass is one ODE accepts. Any shape code but sphere and cylinder builds a box.
static bool body_is_buildable(int shape, const float sides[3], float density, int b) {
  for (int i = 0; i < sides_of_shape(shape); i++) {
    if (!(sides[i] >= 0 && sides[i] <= MAX_ENV_SIZE)) return false;
  }
  dMass mass;
  switch (shape) {
    case SHAPE_SPHERE: dMassSetSphere(&mass, density, sides[0]); break;
    case SHAPE_CAPSULE: dMassSetCappedCylinder(&mass, density, 2, sides[0], sides[1]); break;
    default: dMassSetBox(&mass, density, sides[0], sides[1], sides[2]); break;
  }
  return usable_part_mass(mass, b);
}

// Puts the built-in body b, its shape, sides, grip size and density whole, in place
// of a definition that is not buildable, with one line on stderr naming what was
// refused: the density when it fails on the built-in sides, the sides when they
// fail at the built-in density, else the two together. The refused body plays as
// the built-in one, never as a mix of the two: a mod's hands of sides 0.01 and
// density 99.9, refused as too light, would weigh 1.06 on the built-in sides, 400
// times the built-in hand, and a refused needle's density on the built-in chest
// 4500; a refused hand gripping at the mod's alt_sides would close to another
// hand's size than the one it was built at.
static void settle_body_definition(BodyDef *def, int b) {
  if (body_is_buildable(def->shape, def->sides, def->density, b)) return;
  const BodyDef &base = body_definition_table[b];
  const bool sides_usable = body_is_buildable(def->shape, def->sides, base.density, b);
  const bool density_usable = body_is_buildable(base.shape, base.sides, def->density, b);

  const double d = def->density;
  const double s0 = def->sides[0], s1 = def->sides[1], s2 = def->sides[2];
  char why[128];
  if (sides_usable && !density_usable) {
    snprintf(why, sizeof why, "density %g is not usable", d);
  } else if (density_usable && !sides_usable) {
    snprintf(why, sizeof why, "sides %g %g %g are not usable for its shape", s0, s1, s2);
  } else {
    snprintf(why, sizeof why, "density %g with sides %g %g %g gives no usable mass", d, s0, s1, s2);
  }
  fprintf(stderr, "body %s: %s; built-in value kept\n", base.name, why);
  def->shape = base.shape;
  DefinitionWriter::set(def, def->sides, base.sides.get());
  memcpy(def->alt_sides, base.alt_sides, sizeof def->alt_sides);
  def->density = base.density;
}

void build_fighter(BodyDef *bodies, const JointDef *joints, int record, const char *name,
                   dSpaceID space, uint64_t category, float x, float y, float z,
                   uint64_t collide_mask) {
  Player *p = &players[record];
  SIM_EVENT(release_customs, &p->customs);
  ModelSlotWriter::clear_holder(p);
  p->fighter_index = record;
  p->collide_mask = collide_mask;
  if (strcmp(p->name, name) != 0) {
    char clan[NAME_SIZE];
    n_strncpyz(p->name, name, NAME_SIZE);
    split_player_name(p->name, NAME_SIZE, clan, p->custom_name);
  }

  dWorldID world = get_world();
  for (int b = 0; b < NUM_BODIES; b++) {
    settle_body_definition(&bodies[b], b);
    const BodyDef &def = bodies[b];
    dBodyID body = dBodyCreate(world);
    GeomInfo *info = next_geom_info();
    info->owner = p;
    info->fighter = record;
    info->kind = GEOM_BODY;
    info->index = b;
    info->part = b;
    info->joint = joint_for_body(b);
    info->friction = world_options.player_mu;
    info->bounce = world_options.player_bounce;
    dBodySetData(body, info);
    dBodySetPosition(body, def.pos[0] + x, def.pos[1] + y, def.pos[2] + z);

    dGeomID geom = create_shape_geom(space, def);
    dGeomSetCollideBits(geom, body_collide_mask(p, b));
    dGeomSetCategoryBits(geom, is_hand_or_foot(b) ? (category | collide_mask) : category);
    dGeomSetBody(geom, body);
    dGeomSetData(geom, info);
    p->body[b] = body;
    p->geom[b] = geom;
  }

  for (int j = 0; j < NUM_JOINTS; j++) {
    dGeomID transform = dCreateGeomTransform(space);
    dGeomSetCollideBits(transform, collide_mask | CAT_GROUND);
    dGeomSetCategoryBits(transform, category);
    p->joint_geom[j] = transform;
    dJointID hinge = dJointCreateHinge(world, nullptr);
    dJointSetFeedback(hinge, &p->joint_feedback[j]);
    dJointSetHingeParam(hinge, dParamFudgeFactor, 0.05f);
    dJointSetHingeParam(hinge, dParamStopERP, 0.1f);
    dJointSetHingeParam(hinge, dParamCFM, 0.5f);
    dJointSetHingeParam(hinge, dParamStopCFM, 0.5f);
    p->joint[j] = hinge;
  }

  // Where the anchors stand: each within reach of the bodies its hinge joins and
  // of the one carrying its sphere (sim/joints.h), wherever a mod or a script put
  // the joint; the sphere and the hinge take the same point. Bodies put too far
  // apart for any point keep the point near the sphere's body, and the hinge short
  // levers to both.
  JointDef built[JOINT_TABLE_ROWS];
  {
    // The anchors go into this copy alone: the game's own, whoever built the world.
    GuestGameWork game_work;
    DefinitionWriter::copy_rows(built, joints, JOINT_TABLE_ROWS);
    for (const JointSpherePair &pair : joint_sphere_pairs) {
      JointDef &def = built[pair.joint];
      const JointDef &row = joint_definition_table[pair.joint];
      const double asked[3] = {def.pos[0] + x, def.pos[1] + y, def.pos[2] + z};
      double anchor[3] = {asked[0], asked[1], asked[2]};
      const dBodyID near[3] = {p->body[row.body_a], p->body[row.body_b], p->body[pair.body]};
      keep_anchor_within_reach(near, 3, anchor);
      if (anchor[0] == asked[0] && anchor[1] == asked[1] && anchor[2] == asked[2]) continue;
      const float at[3] = {static_cast<float>(anchor[0] - x), static_cast<float>(anchor[1] - y),
                           static_cast<float>(anchor[2] - z)};
      DefinitionWriter::set(&def, def.pos, at);
    }
  }
  attach_joint_spheres(record, built, x, y, z);
  reattach_hinges(record);

  for (const JointDef *def = built; def->name; def++) {
    dJointID hinge = p->joint[def->index];
    // A mod's axis of length 0 has no direction, and ODE's normaliser aborts on it:
    // the joint keeps its built-in axis.
    const float *axis = def->axis;
    if (axis[0] == 0 && axis[1] == 0 && axis[2] == 0) axis = joint_definition_table[def->index].axis;
    dJointSetHingeAxis(hinge, axis[0], axis[1], axis[2]);
    dJointSetHingeParam(hinge, dParamHiStop, def->range_high);
    dJointSetHingeParam(hinge, dParamLoStop, def->range_low);
    const double anchor[3] = {def->pos[0] + x, def->pos[1] + y, def->pos[2] + z};
    set_hinge_anchor_within_reach(hinge, anchor);
    JointState &js = p->joint_state[def->index];
    js.high_stop = def->range_high;
    js.low_stop = def->range_low;
    js.fracture_high = def->fracture_high;
    js.fracture_low = def->fracture_low;
    js.break_state = 0;
    js.cut_mark = 0;
  }

  set_fighter_masses(record);
  built_fighter_count++;
}

int set_fighter_masses(int record) {
  Player *p = &players[record];
  const BodyDef *bodies = get_world_def()->bodies[record];
  double total = 0;
  for (int b = 0; b < NUM_BODIES; b++) {
    dMass mass;
    dMassSetZero(&mass);
    dGeomID geom = p->geom[b];
    dReal density = bodies[b].density;
    switch (dGeomGetClass(geom)) {
      case dBoxClass: {
        dVector3 sides;
        dGeomBoxGetLengths(geom, sides);
        dMassSetBox(&mass, density, sides[0], sides[1], sides[2]);
        break;
      }
      case dCapsuleClass: {
        dReal radius, length;
        dGeomCapsuleGetParams(geom, &radius, &length);
        // Direction 2 is the y axis, not the capsule's own z axis. Stored replays
        // were played with this inertia, so it stays.
        dMassSetCappedCylinder(&mass, density, 2, radius, length);
        break;
      }
      case dSphereClass:
        dMassSetSphere(&mass, density, dGeomSphereGetRadius(geom));
        break;
      default:
        return 1;
    }
    // This overwrites the joint-sphere masses attach_joint_spheres added: the
    // fighters have always moved with these masses, and replays depend on them.
    // A definition changed since the build that gives no usable mass leaves the
    // body the mass it has.
    if (usable_part_mass(mass, b)) {
      dBodySetMass(p->body[b], &mass);
    } else {
      fprintf(stderr, "body %s: mass %g is not usable; mass kept\n", body_definition_table[b].name,
              static_cast<double>(mass.mass));
      dBodyGetMass(p->body[b], &mass);
    }
    total += mass.mass;
  }
  p->total_mass = total;
  return 0;
}

static void disable_ghost(int record) {
  disable_fighter(record);
}

void reset_world_def_tail(WorldDef *def) {
  memcpy(def->colour_scheme, default_colour_scheme.data(), sizeof def->colour_scheme);
  def->ground_friction = 10000.0f;
}

int world_exists() { return get_world() != nullptr; }

void init_world(const WorldDef *def) {
  // The world built from a definition is the game's own work, whoever asked for it
  // (a script's new game too): what it copies carries its original's mark.
  const GuestGameWork game_work;
  WorldDef *live = get_world_def();
  DefinitionWriter::copy(live, *def);

  GameState *gs = get_game_state();
  // Four records hold the fighters and their ghost copies, so at most two fighters.
  if (gs->num_players < 0) gs->num_players = 0;
  if (gs->num_players > MAX_FIGHTERS) gs->num_players = MAX_FIGHTERS;
  const int n = gs->num_players;

  // A ghost mirrors its fighter, so it is built from its fighter's tables. The mod
  // reader points record n + j at fighter j's set anyway; pointing the live
  // definition the same way keeps every later lookup by record index consistent
  // even for a definition that was filled some other way.
  for (int j = 0; j < n; j++) {
    live->bodies[n + j] = live->bodies[j];
    live->joints[n + j] = live->joints[j];
  }

  install_ode_allocator();
  world_base_bytes = ode_bytes();
  world_table[WT_WORLD] = dWorldCreate();
  world_threading = dThreadingAllocateSelfThreadedImplementation();
  dWorldSetStepThreadingImplementation(get_world(), dThreadingImplementationGetFunctions(world_threading),
                                       world_threading);
  dWorldSetStepMemoryManager(get_world(), &step_memory);
  world_table[WT_MAIN_SPACE] = dHashSpaceCreate(nullptr);
  world_table[WT_GHOST_SPACE] = dHashSpaceCreate(nullptr);
  world_table[WT_CONTACT_GROUP] = dJointGroupCreate(0);
  dWorldSetCFM(get_world(), 0.2f);
  dWorldSetERP(get_world(), 0.1f);

  create_ground_planes();

  for (int s = 0; s < MAX_PLAYERS; s++) memcpy(slot_offset[s], fighter_slots[s].offset, sizeof slot_offset[s]);
  if (get_local_state()->mod_version < 11) {
    slot_offset[1][0] = 0;
    slot_offset[1][1] = -1.0f;
    slot_offset[1][2] = 0;
  }

  for (int i = 0; i < n; i++) {
    const float *o = slot_offset[i];
    build_fighter(live->bodies[i], live->joints[i], i, fighter_slots[i].name, get_main_space(),
                  CAT_FIGHTER_0 << i, o[0], o[1], o[2], fighter_masks[i]);
    players[i].colour_index = players[i].hud_colour_index = fighter_slots[i].colour_index;
  }
  for (int j = 0; j < n; j++) {
    const int r = n + j;
    const float *o = slot_offset[j];
    build_fighter(live->bodies[r], live->joints[r], r, fighter_slots[j].name, get_ghost_space(),
                  CAT_GHOST_0 << j, o[0], o[1], o[2], ghost_masks[j]);
    players[r].colour_index = players[r].hud_colour_index = fighter_slots[j].colour_index;
    players[r].not_recorded = 1;
    disable_ghost(r);
  }

  clear_stance_names();
  if (n > 0) {
    if (live->bodies[0] == live->bodies[1] || n < 2) {
      save_stance(0, "INIT");
    } else {
      for (int i = 0; i < n; i++) {
        char name[16];
        snprintf(name, sizeof name, "INIT%d", i);
        save_stance(i, name);
        players[i].stance_index = i;
      }
    }
  }

  create_env_objects();
  create_blood_drops();
  create_pick_ray();
  keep_fresh_collision_order();
}

void init_default_world() { init_world(get_default_world_def()); }

// The handles a fighter record holds into the world.
static void clear_fighter_handles(Player *p) {
  memset(p->body, 0, sizeof p->body);
  memset(p->geom, 0, sizeof p->geom);
  memset(p->joint_geom, 0, sizeof p->joint_geom);
  memset(p->joint, 0, sizeof p->joint);
  memset(p->grab_joint, 0, sizeof p->grab_joint);
}

// Every record of the world emptied, without a call into ODE.
static void forget_world() {
  forget_env_objects();
  forget_blood_drops();
  memset(world_table, 0, sizeof world_table);
  world_threading = nullptr;
  ground_geom = nullptr;
  ghost_ground_geom = nullptr;
  built_fighter_count = 0;
  fresh_collision_order_count = 0;
  geom_info_count = 0;
  contact_joint_count = 0;
  clear_impact_records();
  clear_triggered_actions();
  for (int r = 0; r < 2; r++) SIM_EVENT(release_customs, &players[r].customs);
  for (int r = 0; r < 2; r++) ModelSlotWriter::clear_holder(&players[r]);
  for (Player &p : players) clear_fighter_handles(&p);
}

// What ODE holds of the world destroyed: the objects, drops and fighters' bodies
// first, the spaces and the world after them.
static void destroy_world_objects(void *) {
  destroy_env_objects();
  destroy_blood_drops();
  for (int r = 0; r < built_fighter_count; r++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      if (players[r].body[b]) dBodyDestroy(players[r].body[b]);
    }
  }
  dJointGroupDestroy(get_contact_group());
  dSpaceDestroy(get_main_space());
  dSpaceDestroy(get_ghost_space());
  dWorldDestroy(get_world());
  world_table[WT_CONTACT_GROUP] = world_table[WT_MAIN_SPACE] = world_table[WT_GHOST_SPACE] = nullptr;
  world_table[WT_WORLD] = nullptr;
}

void destroy_world() {
  if (!world_exists()) return;
  // The game's own work, whoever asked (a script's new world too): the fighter
  // records it empties are nobody's.
  const GuestGameWork game_work;
  destroy_world_objects(nullptr);
  if (world_threading) dThreadingFreeImplementation(world_threading);
  forget_world();
}

namespace {

// What ODE was left of failed worlds. Never used again: kept so that what the
// library holds of them stays reachable rather than lost (a leak checker's view).
// One a failure, so the list grows only with the memory it keeps.
struct AbandonedWorld {
  void *handles[5];  // world, main space, ghost space, contact group, threading
  AbandonedWorld *next;
};
AbandonedWorld *abandoned_worlds;

void abandon(void *world, void *main_space, void *ghost_space, void *group, void *threading) {
  auto *a = static_cast<AbandonedWorld *>(mem_alloc(sizeof(AbandonedWorld), ALLOC_ODE));
  *a = AbandonedWorld{{world, main_space, ghost_space, group, threading}, abandoned_worlds};
  abandoned_worlds = a;
}

// Every body a world's records hold: the fighters and their ghosts, the objects
// and their ghost copies and joint markers, the blood drops.
template <typename Visit>
void each_world_body(Visit visit) {
  for (int r = 0; r < built_fighter_count; r++) {
    for (dBodyID body : players[r].body) {
      if (body) visit(body);
    }
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (const EnvObject *o = get_env_object(i); o && o->body) visit(o->body);
    if (const EnvObject *g = ghost_env_objects[i]; g && g->body) visit(g->body);
  }
  for (const EnvObject *marker : env_joint_markers) {
    if (marker && marker->body) visit(marker->body);
  }
  for (const BloodDrop &d : blood_drops) {
    if (d.body) visit(d.body);
  }
}

// A world whose collision failed: the space ODE left locked fails its checks at
// any change, to itself, to a geom in it or to a body such a geom rides on, so
// those stay. Everything else goes, largest first: the step's working memory
// (megabytes for the exact solver; no step was under way), the contacts, every
// joint, the other space with its geoms and the bodies left without one. Run
// guarded: should ODE refuse any of it, the rest stays with the world.
void release_around_locked_space(void *locked) {
  dWorldCleanupWorkingMemory(get_world());
  dJointGroupDestroy(get_contact_group());
  world_table[WT_CONTACT_GROUP] = nullptr;
  // Counted down, not until none is left: ODE leaves a joint a group holds.
  each_world_body([](dBodyID body) {
    for (int n = dBodyGetNumJoints(body); n > 0; n--) dJointDestroy(dBodyGetJoint(body, 0));
  });
  const dSpaceID other = locked == get_main_space() ? get_ghost_space() : get_main_space();
  dSpaceDestroy(other);
  world_table[other == get_main_space() ? WT_MAIN_SPACE : WT_GHOST_SPACE] = nullptr;
  each_world_body([](dBodyID body) {
    if (!dBodyGetFirstGeom(body)) dBodyDestroy(body);
  });
}

// Every fighter record as the failure found it: the fresh world gives each back
// whole (the match it stood in is not over for the scores, injuries, breaks, grips
// and looks it shows), with only what belongs to the world its own.
Player kept_records[MAX_PLAYERS];

// The customisation moves into the keeping and out of the record, so that the
// world's rebuild, which releases each record's, has none of it to release.
void keep_fighter_records() {
  for (int r = 0; r < MAX_PLAYERS; r++) {
    ModelSlotWriter::copy_holder(&kept_records[r], players[r]);
    ModelSlotWriter::clear_record(&players[r].customs);
  }
}

// Each record back, with the fresh world's handles, the feedback ODE writes through
// them, and whether its bodies are switched off; its hands take their grips' size.
void give_back_fighter_records() {
  for (int r = 0; r < MAX_PLAYERS; r++) {
    Player &kept = kept_records[r];
    const Player &fresh = players[r];
    memcpy(kept.body, fresh.body, sizeof kept.body);
    memcpy(kept.geom, fresh.geom, sizeof kept.geom);
    memcpy(kept.joint_geom, fresh.joint_geom, sizeof kept.joint_geom);
    memcpy(kept.joint, fresh.joint, sizeof kept.joint);
    memcpy(kept.joint_feedback, fresh.joint_feedback, sizeof kept.joint_feedback);
    memcpy(kept.grab_joint, fresh.grab_joint, sizeof kept.grab_joint);
    memcpy(kept.grab_feedback, fresh.grab_feedback, sizeof kept.grab_feedback);
    kept.is_ghost = fresh.is_ghost;
    kept.not_recorded = fresh.not_recorded;
    SIM_EVENT(release_customs, &players[r].customs);
    ModelSlotWriter::copy_holder(&players[r], kept);
    ModelSlotWriter::clear_holder(&kept);
  }
  apply_grip_shapes();
}

}  // namespace

void replace_failed_world(dSpaceID locked_space) {
  // The game's own work, in whichever call the physics failed (a script's too).
  const GuestGameWork game_work;
  keep_fighter_records();
  // A locked space fails ODE's checks at its destruction, and so does every body
  // whose geoms it holds: those stay with the world, the rest is released. Otherwise
  // the world goes as it always does, and should that fail too, what is left stays
  // with ODE. The step's threading stays with ODE either way (its work may still be
  // queued).
  if (!locked_space && run_physics_guarded(destroy_world_objects, nullptr)) {
    abandon(nullptr, nullptr, nullptr, nullptr, world_threading);
    free_kept_step_blocks();
  } else {
    if (locked_space && !run_physics_guarded(release_around_locked_space, locked_space)) {
      // ODE's message is on stderr already; what it refused to release stays with
      // the abandoned world and counts below against what failed worlds may keep.
      fputs("kelmorad: part of a failed physics world could not be released; it stays with ODE\n", stderr);
    }
    abandon(world_table[WT_WORLD], world_table[WT_MAIN_SPACE], world_table[WT_GHOST_SPACE],
            world_table[WT_CONTACT_GROUP], world_threading);
    leave_step_blocks();
  }
  failed_worlds_bytes += ode_bytes() - world_base_bytes;
  forget_world();
  if (failed_worlds_bytes > FAILED_WORLDS_MEMORY_LIMIT) {
    fprintf(stderr, "kelmorad: the failed physics worlds of this run keep %ld bytes, past the %ld they may keep\n",
            failed_worlds_bytes, static_cast<long>(FAILED_WORLDS_MEMORY_LIMIT));
    end_after_ode_failure();
  }
  set_building_fresh_world(true);
  init_world(get_world_def());
  reset_env_objects();
  set_building_fresh_world(false);
  give_back_fighter_records();
}

static void restore_hand_shape(Player *p, const BodyDef *bodies, int b) {
  const BodyDef &def = bodies[b];
  dGeomID geom = p->geom[b];
  switch (dGeomGetClass(geom)) {
    case dBoxClass:
      dGeomBoxSetLengths(geom, def.sides[0], def.sides[1], def.sides[2]);
      break;
    case dCapsuleClass:
      dGeomCapsuleSetParams(geom, def.sides[0], def.sides[1]);
      break;
    case dSphereClass:
      dGeomSphereSetRadius(geom, def.sides[0]);
      break;
    default:
      break;
  }
}

static void clear_trigger_state(TriggerDef *t) {
  t->sound_played = 0;
  t->spare = 0;
  t->colour_set = 0;
  t->colour_shown = 0;
}

void reset_fighters() {
  WorldDef *live = get_world_def();
  for (int r = 0; r < built_fighter_count; r++) {
    Player *p = &players[r];
    p->turn_ready = 0;
    p->move_count = 0;
    p->states_sent = 0;
    p->ready = 0;
    p->staged_flags = 0;
    memset(p->bruise, 0, sizeof p->bruise);
    memset(p->joint_damage, 0, sizeof p->joint_damage);
    p->impact = p->impact_prev = 0;
    p->head_hit_sum = p->head_hit_prev = 0;
    p->second_hit[0] = p->second_hit[1] = 0;
    p->injury = 0;
    p->pain_prev_injury = p->hit_prev_injury = 0;
    p->score = 0;
    p->event_count = 0;
    p->event_played = 0;
    p->disqualified = 0;
    p->dq_state[0] = 0;
    p->dq_state[2] = 0;
    memset(p->swoosh_sum, 0, sizeof p->swoosh_sum);
    memset(p->swoosh_prev, 0, sizeof p->swoosh_prev);
    p->rtghost_frame = -1;

    BodyDef *bodies = live->bodies[r];
    JointDef *joints = live->joints[r];
    for (int b = 0; b < NUM_BODIES; b++) {
      dGeomSetCollideBits(p->geom[b], body_collide_mask(p, b));
      if (bodies) {
        clear_trigger_state(&bodies[b].trigger);
        settle_body_definition(&bodies[b], b);
      }
    }
    if (joints) {
      for (int j = 0; j < NUM_JOINTS; j++) clear_trigger_state(&joints[j].trigger);
    }

    reattach_hinges(r);

    for (int j = 0; j < NUM_JOINTS; j++) {
      JointState &js = p->joint_state[j];
      js.break_state = 0;
      js.break_event = 0;
      js.cut_mark = 0;
      p->staged_joint_state[j].break_state = 0;
      p->joint_move[j] = 0;
      dJointSetHingeParam(p->joint[j], dParamLoStop, js.low_stop);
      dJointSetHingeParam(p->joint[j], dParamHiStop, js.high_stop);
      dGeomID sphere = dGeomTransformGetGeom(p->joint_geom[j]);
      if (sphere && joints) dGeomSphereSetRadius(sphere, joints[j].radius);
      dGeomSetCollideBits(p->joint_geom[j], p->collide_mask | CAT_GROUND);
      memset(&p->joint_feedback[j], 0, sizeof p->joint_feedback[j]);
    }

    p->grip[0] = p->grip[1] = 0;
    p->grip_pending[0] = p->grip_pending[1] = 0;
    if (bodies) {
      restore_hand_shape(p, bodies, BODY_L_HAND);
      restore_hand_shape(p, bodies, BODY_R_HAND);
    }
    for (int b : {BODY_L_HAND, BODY_R_HAND}) {
      if (p->grab_joint[b]) {
        dJointDestroy(p->grab_joint[b]);
        p->grab_joint[b] = nullptr;
      }
    }

    set_fighter_masses(r);
  }
}

void reset_fighters_if_any() {
  if (built_fighter_count > 0) reset_fighters();
}
