// The world rebuild every online game pays, and the bare physics step of the
// default two-fighter world that the game's frame step is measured against.
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "frame_step_bench.h"
#include "scripted_match.h"
#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/ghosts.h"
#include "sim/grips.h"
#include "sim/joints.h"
#include "audio/sound.h"
#include "match/new_game.h"
#include "sim/ode_setup.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/step_frame.h"
#include "sim/step.h"
#include "sim/world.h"
#include "sim/world_bound.h"
#include "sim/world_options.h"
#include "sim/world_writes.h"

static void near_callback(void *, dGeomID a, dGeomID b) {
  dContact contacts[8];
  int n = dCollide(a, b, 8, &contacts[0].geom, sizeof(dContact));
  for (int i = 0; i < n; i++) {
    contacts[i].surface.mode = dContactBounce;
    contacts[i].surface.mu = 0.3;
    contacts[i].surface.bounce = 0.1;
    dJointID c = dJointCreateContact(get_world(), get_contact_group(), &contacts[i]);
    dJointAttach(c, dGeomGetBody(a), dGeomGetBody(b));
  }
}

static void BM_WorldRebuild(benchmark::State &state) {
  for (auto _ : state) {
    destroy_world();
    init_default_world();
  }
}
BENCHMARK(BM_WorldRebuild)->Unit(benchmark::kMicrosecond);

// Both fighters are built on the same spot; until the engage placement stands them
// apart, the bench moves fighter 1 two units along y so they do not start inside
// each other.
static void separate_fighters() {
  for (int b = 0; b < NUM_BODIES; b++) {
    const dReal *p = dBodyGetPosition(players[1].body[b]);
    dBodySetPosition(players[1].body[b], p[0], p[1] - 2.0, p[2]);
  }
}

static void BM_BarePhysicsStep(benchmark::State &state) {
  destroy_world();
  init_default_world();
  separate_fighters();
  dWorldSetGravity(get_world(), 0, 0, -9.82);
  for (auto _ : state) {
    dSpaceCollide(get_main_space(), nullptr, near_callback);
    dWorldStep(get_world(), 0.006);
    empty_contact_group();
  }
}
BENCHMARK(BM_BarePhysicsStep)->Unit(benchmark::kMicrosecond);

// The ghost-preview restart that every joint or grip key pays while a turn is
// planned: two fighters, 128 movable objects and two grabs copied into the ghost
// world. Measured against the bare ODE calls that set the position, quaternion and
// both velocities of the same 170 bodies.
static void build_preview_world() {
  destroy_world();
  static WorldDef def;
  DefinitionWriter::copy(&def, *get_default_world_def());
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    EnvObjectDef &o = def.objects[i];
    DefinitionWriter::copy(&o, EnvObjectDef{});
    o.defined = 1;
    o.shape = SHAPE_BOX;
    const double at[3] = {4 + (i % 16) * 0.5, -4 + (i / 16) * 0.5, 0.5}, sides[3] = {0.3, 0.3, 0.3};
    DefinitionWriter::set(&o, o.pos, at);
    DefinitionWriter::set(&o, o.sides, sides);
    DefinitionWriter::set(&o, o.mass, 1.0);
    DefinitionWriter::set(&o, o.visible, 1);
    DefinitionWriter::set(&o, o.bounce, 0.1);
  }
  init_world(&def);
  separate_fighters();
  enable_env_objects();
  const double contact[3] = {4, -4, 0.5};
  create_grab_joint(0, -1, BODY_L_HAND, 0, contact);
  create_grab_joint(1, 0, BODY_R_HAND, BODY_CHEST, contact);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) dBodySetAngularVel(players[f].body[b], 1.0 + b, 0.5, -f);
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) dBodySetAngularVel(get_env_object(i)->body, 0.5, i * 0.01, 1);
  for (int s = 0; s < 3; s++) dWorldStep(get_world(), 0.006);
}

static void restart_ghost_copies() {
  const int n = get_game_state()->num_players;
  for (int i = 0; i < n; i++) destroy_fighter_grab_joints(n + i);
  for (int i = 0; i < n; i++) enable_fighter(n + i);
  enable_ghost_env_objects();
  for (int i = 0; i < n; i++) copy_fighter_to_ghost(i, n + i);
  copy_env_to_ghost();
  for (int i = 0; i < n; i++) copy_grab_joints_to_ghost(i, n + i);
}

static void BM_GhostPreviewRestart(benchmark::State &state) {
  build_preview_world();
  for (auto _ : state) restart_ghost_copies();
}
BENCHMARK(BM_GhostPreviewRestart)
    ->Unit(benchmark::kMicrosecond)->Apply(with_spread);

static void BM_BareGhostBodySets(benchmark::State &state) {
  build_preview_world();
  std::vector<std::pair<dBodyID, dBodyID>> pairs;
  const int n = get_game_state()->num_players;
  for (int i = 0; i < n; i++) {
    for (int b = 0; b < NUM_BODIES; b++) pairs.emplace_back(players[i].body[b], players[n + i].body[b]);
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) pairs.emplace_back(get_env_object(i)->body, get_ghost_env_object(i)->body);
  for (auto _ : state) {
    for (const auto &[from, to] : pairs) {
      const dReal *v = dBodyGetPosition(from);
      dBodySetPosition(to, v[0], v[1], v[2]);
      dBodySetQuaternion(to, dBodyGetQuaternion(from));
      v = dBodyGetLinearVel(from);
      dBodySetLinearVel(to, v[0], v[1], v[2]);
      v = dBodyGetAngularVel(from);
      dBodySetAngularVel(to, v[0], v[1], v[2]);
    }
  }
  state.counters["bodies"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_BareGhostBodySets)
    ->Unit(benchmark::kMicrosecond)->Apply(with_spread);

// The game's frame step against the bare physics step on one world in which the two
// fighters are locked in contact: placed as a match places them, moved by one plan
// of joint states and run until they strike each other. Every iteration puts that
// moment back (outside the timing) and runs 200 frames; the match is long enough
// and no turn ends, so only the per-frame work is measured.
constexpr int BENCH_FRAMES = 200;
constexpr int CONTACT_FRAME = 40;

struct SavedBody {
  dReal pos[3], quat[4], linvel[3], angvel[3];
};
static SavedBody contact_bodies[MAX_FIGHTERS][NUM_BODIES];

static int contact_move(int fighter, int joint) { return 1 + (joint * 3 + fighter * 5) % 4; }

static void apply_contact_moves() {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) apply_joint_state(f, j, contact_move(f, j));
  }
}

static void reset_contact_match(int maxcontacts) {
  reset_fighters();
  destroy_all_grab_joints();
  reset_blood_drops();
  clear_impact_records();
  RuleSet *rules = get_rules();
  rules->maxcontacts = maxcontacts;
  rules->matchframes = 1000000;
  GameState *gs = get_game_state();
  gs->game_over = 0;
  gs->game_paused = 0;
  gs->ghost_mode = 0;
  gs->turn_frame = 0;
  gs->record_index = 0;
  gs->post_match_frame = 0;
  LocalState *ls = get_local_state();
  ls->replay_mode = 0;
  ls->game_type = 0;
  apply_contact_moves();
}

static void save_fighter_bodies() {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      SavedBody &s = contact_bodies[f][b];
      dBodyID body = players[f].body[b];
      std::copy_n(dBodyGetPosition(body), 3, s.pos);
      std::copy_n(dBodyGetQuaternion(body), 4, s.quat);
      std::copy_n(dBodyGetLinearVel(body), 3, s.linvel);
      std::copy_n(dBodyGetAngularVel(body), 3, s.angvel);
    }
  }
}

static void restore_fighter_bodies() {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      const SavedBody &s = contact_bodies[f][b];
      dBodyID body = players[f].body[b];
      dBodySetPosition(body, s.pos[0], s.pos[1], s.pos[2]);
      dBodySetQuaternion(body, s.quat);
      dBodySetLinearVel(body, s.linvel[0], s.linvel[1], s.linvel[2]);
      dBodySetAngularVel(body, s.angvel[0], s.angvel[1], s.angvel[2]);
    }
  }
}

static void build_contact_world() {
  destroy_world();
  init_default_world();
  apply_rule_preset(0, get_rules());
  reset_contact_match(MIN_CONTACTS);
  engage_placement();
  apply_world_forces();
  get_game_state()->match_frame = 0;
  // A failed step would leave another world to measure: the bench stops instead.
  while (get_game_state()->match_frame < CONTACT_FRAME) {
    if (!step_frame()) abort();
  }
  save_fighter_bodies();
}

static void restore_contact_state(int maxcontacts) {
  reset_contact_match(maxcontacts);
  get_game_state()->match_frame = CONTACT_FRAME;
  for (int f = 0; f < MAX_FIGHTERS; f++) players[f].score = players[f].injury = 0;
  restore_fighter_bodies();
}

static void set_frame_counter(benchmark::State &state) {
  // Seconds per frame (shown with an SI prefix): the time per iteration over its frames.
  state.counters["per_frame"] = benchmark::Counter(
      BENCH_FRAMES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_FrameStepInContact(benchmark::State &state) {
  const int maxcontacts = static_cast<int>(state.range(0));
  build_contact_world();
  for (auto _ : state) {
    state.PauseTiming();
    restore_contact_state(maxcontacts);
    state.ResumeTiming();
    for (int i = 0; i < BENCH_FRAMES; i++) {
      if (!step_frame()) abort();
    }
  }
  set_frame_counter(state);
  state.counters["game_over"] = get_game_state()->game_over;
  state.counters["fighter_contacts"] = static_cast<double>(players[0].injury + players[1].injury > 0);
}
BENCHMARK(BM_FrameStepInContact)
    ->Arg(8)
    ->Arg(128)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<15>);

static void BM_BareStepInContact(benchmark::State &state) {
  build_contact_world();
  for (auto _ : state) {
    state.PauseTiming();
    restore_contact_state(MIN_CONTACTS);
    state.ResumeTiming();
    for (int i = 0; i < BENCH_FRAMES; i++) {
      dSpaceCollide(get_main_space(), nullptr, near_callback);
      dWorldStep(get_world(), 0.006);
      empty_contact_group();
    }
  }
  set_frame_counter(state);
}
BENCHMARK(BM_BareStepInContact)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<15>);

// One frame step of a state no match reaches, every body of both fighters on one
// point (each value finite and in range, as a replay's or a game server's POS lines
// may put them), against one frame step of the fighters in contact above, in the
// same run. Each iteration puts the moment back outside the timing and times one
// frame. The counters give the contacts and rows of the timed step and whether the
// iterative solver took it; the goal is at most 10 times the in-contact frame.
static void stack_fighters_on_one_point() {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (dBodyID body : players[f].body) dBodySetPosition(body, 1.0, 0.0, 1.0);
  }
}

static void BM_OneFrameStep(benchmark::State &state) {
  const bool one_point = state.range(0) != 0;
  build_contact_world();
  for (auto _ : state) {
    state.PauseTiming();
    restore_contact_state(MIN_CONTACTS);
    if (one_point) stack_fighters_on_one_point();
    state.ResumeTiming();
    if (!step_frame()) abort();
  }
  state.counters["contacts"] = last_step_cost.contacts;
  state.counters["rows"] = last_step_cost.rows;
  state.counters["overlap"] = last_step_cost.overlap;
  state.counters["iterative"] = last_step_cost.iterative;
}
BENCHMARK(BM_OneFrameStep)
    ->ArgName("one_point")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<15>);

// The world bound's pass (sim/world_bound.h) over every body the step moves or the
// collision sees, in the contact world above (both fighters, their ghost copies,
// the blood drops). Every world step runs it once, after the step: against one step
// of BM_BareStepGameContacts (its time divided by BENCH_FRAMES) it must cost next to
// nothing. BM_WorldBoundRuleInPlayedMatch measures it in a played match.
static void BM_KeepWorldInBound(benchmark::State &state) {
  build_contact_world();
  restore_contact_state(MIN_CONTACTS);
  for (auto _ : state) benchmark::DoNotOptimize(keep_world_in_bound());
}
BENCHMARK(BM_KeepWorldInBound)->Unit(benchmark::kNanosecond)->Apply(repeated<15>);

// The main world's physics step with the game's collision callback.
static void step_with_game_contacts() {
  if (!collide_and_step(get_main_space())) abort();
  impact_count = 0;  // nothing scores here; the records are reused each frame
}

// The game's own collision and world step (collide_and_step): the world
// step the frame step wraps, so that the ratio shows what the frame's own work
// (impacts, breaks, bleeding, forces, checks) adds. The plain near callback above
// also lets hinged neighbours collide, which makes its step the heavier one.
static void BM_BareStepGameContacts(benchmark::State &state) {
  build_contact_world();
  for (auto _ : state) {
    state.PauseTiming();
    restore_contact_state(MIN_CONTACTS);
    state.ResumeTiming();
    for (int i = 0; i < BENCH_FRAMES; i++) step_with_game_contacts();
  }
  set_frame_counter(state);
}
BENCHMARK(BM_BareStepGameContacts)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<15>);

// The ghost preview's step against the bare physics step on the ghost space, in the
// same run: both ghosts copied from the fighters at the moment above and pressed into
// each other, then 200 frames of one track. The store hook is not installed, so the
// frames cost nothing to store: the ratio is the ghost step's own work.
static int ghost_pair_contacts;

static void count_ghost_pair_contacts(void *, dGeomID a, dGeomID b) {
  const GeomInfo *ia = static_cast<const GeomInfo *>(dGeomGetData(a));
  const GeomInfo *ib = static_cast<const GeomInfo *>(dGeomGetData(b));
  if (!ia || !ib || !ia->owner || !ib->owner || ia->owner == ib->owner) return;
  dContactGeom found[8];
  ghost_pair_contacts += dCollide(a, b, 8, found, sizeof(dContactGeom));
}

// Ghost 1 moved whole until its breast is 0.4 from ghost 0's: the two stay pressed
// into each other for the whole run (they touch in all 200 frames).
static void press_ghosts_together() {
  const int n = get_game_state()->num_players;
  const dReal *a = dBodyGetPosition(players[n].body[BODY_BREAST]);
  const dReal *b = dBodyGetPosition(players[n + 1].body[BODY_BREAST]);
  const double d[3] = {a[0] - b[0], a[1] - b[1] + 0.4, a[2] - b[2]};
  for (int i = 0; i < NUM_BODIES; i++) {
    const dReal *p = dBodyGetPosition(players[n + 1].body[i]);
    dBodySetPosition(players[n + 1].body[i], p[0] + d[0], p[1] + d[1], p[2] + d[2]);
  }
}

static void restore_ghost_contact_state() {
  restore_contact_state(MIN_CONTACTS);
  start_ghost_preview_all();
  press_ghosts_together();
  get_game_state()->ghost_length = BENCH_FRAMES + 1;  // the track runs through the whole iteration
}

// Frames of one untimed run in which the two ghosts touch each other.
static int ghost_contact_frames() {
  restore_ghost_contact_state();
  int frames = 0;
  for (int i = 0; i < BENCH_FRAMES; i++) {
    ghost_pair_contacts = 0;
    dSpaceCollide(get_ghost_space(), nullptr, count_ghost_pair_contacts);
    if (ghost_pair_contacts > 0) frames++;
    if (!step_ghost()) abort();
  }
  return frames;
}

static void BM_GhostStepInContact(benchmark::State &state) {
  build_contact_world();
  for (auto _ : state) {
    state.PauseTiming();
    restore_ghost_contact_state();
    state.ResumeTiming();
    for (int i = 0; i < BENCH_FRAMES; i++) {
      if (!step_ghost()) abort();
    }
  }
  set_frame_counter(state);
  state.counters["ghost_contact_frames"] = ghost_contact_frames();
  end_ghost_preview();
}
BENCHMARK(BM_GhostStepInContact)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<15>);

// The three bare physics calls on the ghost space, from the same touching start each
// iteration; the benches below differ only in the collision callback and step size.
static void run_bare_ghost_steps(benchmark::State &state, dNearCallback *callback, double stepsize) {
  build_contact_world();
  for (auto _ : state) {
    state.PauseTiming();
    restore_ghost_contact_state();
    state.ResumeTiming();
    for (int i = 0; i < BENCH_FRAMES; i++) {
      dSpaceCollide(get_ghost_space(), nullptr, callback);
      dWorldStep(get_world(), stepsize);
      empty_contact_group();
    }
  }
  set_frame_counter(state);
  end_ghost_preview();
}

static void BM_BareGhostStepInContact(benchmark::State &state) {
  run_bare_ghost_steps(state, near_callback, 0.006);
}
BENCHMARK(BM_BareGhostStepInContact)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<15>);

// The same three calls with the game's collision callback: what step_ghost adds to
// the physics it wraps (thrust, pending moves, velocity limits, the frame counter).
static void BM_BareGhostStepGameContacts(benchmark::State &state) {
  run_bare_ghost_steps(state, collide_callback, static_cast<double>(world_options.world_stepsize));
}
BENCHMARK(BM_BareGhostStepGameContacts)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<15>);

// A played match against the bare physics steps it contains. The match is an offline
// game of the preset rules played to its end through the turn cycle as the frame
// driver runs it, the ghost preview of every planning phase included; the fighters
// strike each other, so blood flies and limbs may come off. The bare steps are the
// game's three physics calls (its collision callback, the world step, the contact
// group emptied) run from every live frame's own state just before its physics: the
// state of every body, geom and fighter hinge, taken in an untimed run of the same
// match. Each iteration times the match and then its bare steps, in processor time of
// the thread; the counters give the medians and their ratio, whose goal is at most
// 1.05. Under callgrind the same split reads as the inclusive costs of
// played_match_run and bare_match_step.
namespace {

struct BodySnapshot {
  dBodyID body;
  dReal pos[3], quat[4], linvel[3], angvel[3], force[3], torque[3];
  int enabled;
};

struct GeomSnapshot {
  dGeomID geom;
  int enabled;
};

struct HingeSnapshot {
  dJointID hinge;
  dBodyID body[2];
  dReal fmax, vel, lo, hi;
};

struct FrameSnapshot {
  std::vector<BodySnapshot> bodies;
  std::vector<GeomSnapshot> geoms;
  std::vector<HingeSnapshot> hinges;
  int blood_life[NUM_BLOOD_DROPS];  // which drops fly (the world bound's pass reads it)
};

std::vector<FrameSnapshot> match_frames;
bool match_frames_taken;
int snapshot_grabs;  // frames whose state held a grab joint (the script grabs nothing)

void plan_match_turn(int turn) {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(f, j, 1 + (turn * 7 + j * 3 + f * 5) % 4);
  }
}

void add_body(FrameSnapshot &s, dBodyID body) {
  if (!body) return;
  BodySnapshot b{};
  b.body = body;
  std::copy_n(dBodyGetPosition(body), 3, b.pos);
  std::copy_n(dBodyGetQuaternion(body), 4, b.quat);
  std::copy_n(dBodyGetLinearVel(body), 3, b.linvel);
  std::copy_n(dBodyGetAngularVel(body), 3, b.angvel);
  std::copy_n(dBodyGetForce(body), 3, b.force);
  std::copy_n(dBodyGetTorque(body), 3, b.torque);
  b.enabled = dBodyIsEnabled(body);
  s.bodies.push_back(b);
}

void add_space_geoms(FrameSnapshot &s, dSpaceID space) {
  const int n = dSpaceGetNumGeoms(space);
  for (int i = 0; i < n; i++) {
    dGeomID g = dSpaceGetGeom(space, i);
    s.geoms.push_back({g, dGeomIsEnabled(g)});
  }
}

// The play_impact_sounds hook runs just before the frame's physics: the state the
// physics step of a live frame starts from.
void take_frame_snapshot() {
  if (get_game_state()->ghost_mode != 0) return;
  FrameSnapshot &s = match_frames.emplace_back();
  for (int r = 0; r < built_fighter_count; r++) {
    for (int b = 0; b < NUM_BODIES; b++) add_body(s, players[r].body[b]);
    for (int j = 0; j < NUM_JOINTS; j++) {
      dJointID h = players[r].joint[j];
      if (!h) continue;
      s.hinges.push_back({h, {dJointGetBody(h, 0), dJointGetBody(h, 1)}, dJointGetHingeParam(h, dParamFMax),
                          dJointGetHingeParam(h, dParamVel), dJointGetHingeParam(h, dParamLoStop),
                          dJointGetHingeParam(h, dParamHiStop)});
    }
    for (int b = 0; b < NUM_BODIES; b++) snapshot_grabs += players[r].grab_joint[b] != nullptr;
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    for (const EnvObject *o : {get_env_object(i), get_ghost_env_object(i)}) {
      if (o) add_body(s, o->body);
    }
  }
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    add_body(s, get_blood_drop(i)->body);
    s.blood_life[i] = get_blood_drop(i)->life;
  }
  add_space_geoms(s, get_main_space());
  add_space_geoms(s, get_ghost_space());
}

void restore_frame_snapshot(const FrameSnapshot &s) {
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) get_blood_drop(i)->life = s.blood_life[i];
  for (const BodySnapshot &b : s.bodies) {
    dBodySetPosition(b.body, b.pos[0], b.pos[1], b.pos[2]);
    dBodySetQuaternion(b.body, b.quat);
    dBodySetLinearVel(b.body, b.linvel[0], b.linvel[1], b.linvel[2]);
    dBodySetAngularVel(b.body, b.angvel[0], b.angvel[1], b.angvel[2]);
    dBodySetForce(b.body, b.force[0], b.force[1], b.force[2]);
    dBodySetTorque(b.body, b.torque[0], b.torque[1], b.torque[2]);
    if (b.enabled) {
      dBodyEnable(b.body);
    } else {
      dBodyDisable(b.body);
    }
  }
  for (const GeomSnapshot &g : s.geoms) {
    if (g.enabled) {
      dGeomEnable(g.geom);
    } else {
      dGeomDisable(g.geom);
    }
  }
  for (const HingeSnapshot &h : s.hinges) {
    // Attached again only where a break changed it: attaching reorders the bodies'
    // joint lists.
    if (dJointGetBody(h.hinge, 0) != h.body[0] || dJointGetBody(h.hinge, 1) != h.body[1]) {
      dJointAttach(h.hinge, h.body[0], h.body[1]);
    }
    dJointSetHingeParam(h.hinge, dParamLoStop, h.lo);
    dJointSetHingeParam(h.hinge, dParamHiStop, h.hi);
    dJointSetHingeParam(h.hinge, dParamFMax, h.fmax);
    dJointSetHingeParam(h.hinge, dParamVel, h.vel);
  }
}

struct MatchOutcome {
  int frame;
  float score[MAX_FIGHTERS];
  bool operator==(const MatchOutcome &o) const {
    return frame == o.frame && std::equal(score, score + MAX_FIGHTERS, o.score);
  }
};

MatchOutcome match_outcome() {
  MatchOutcome m{get_game_state()->match_frame, {}};
  for (int f = 0; f < MAX_FIGHTERS; f++) m.score[f] = players[f].score;
  return m;
}

MatchOutcome recorded_outcome;
dWorldID recorded_world;

int play_bench_match() {
  const MatchScript script = {"", nullptr, plan_match_turn, nullptr};
  return play_scripted_match(script, 200000);
}

// The untimed run that takes the states with the hook, and the timed ones: apart
// in a profile.
[[gnu::noinline]] int recorded_match_run() {
  // Each live frame asks audio for its impact cues: the state is taken there.
  audio_call_observer = [](const AudioCallRecord &call) {
    if (call.call == AudioCall::ImpactSounds) take_frame_snapshot();
  };
  const int turns = play_bench_match();
  audio_call_observer = nullptr;
  return turns;
}
[[gnu::noinline]] int played_match_run() { return play_bench_match(); }

[[gnu::noinline]] void bare_match_step() { step_with_game_contacts(); }

// Once per run: the match played with the hook taking every live frame's state.
bool take_match_frames() {
  if (match_frames_taken) return true;
  match_frames.reserve(1024);
  const int turns = recorded_match_run();
  recorded_outcome = match_outcome();
  recorded_world = get_world();
  match_frames_taken = turns > 0;
  return match_frames_taken;
}

// The bare steps of the match, each from its frame's state; processor milliseconds
// of the steps alone.
double bare_match_steps_ms() {
  // The collision callback sees what it saw in the match's live frames.
  GameState *gs = get_game_state();
  gs->game_paused = 0;
  gs->ghost_mode = 0;
  double ms = 0;
  for (const FrameSnapshot &s : match_frames) {
    restore_frame_snapshot(s);
    const double start = thread_cpu_ms();
    bare_match_step();
    ms += thread_cpu_ms() - start;
  }
  return ms;
}

void BM_PlayedMatchAgainstBareSteps(benchmark::State &state) {
  if (!take_match_frames()) {
    state.SkipWithError("the match did not end");
    return;
  }
  std::vector<double> match_ms, bare_ms, ratios;
  bool same_match = true;
  for (auto _ : state) {
    const double start = thread_cpu_ms();
    played_match_run();
    match_ms.push_back(thread_cpu_ms() - start);
    // A new game of the same rules resets the world it stands on, so the states
    // taken point at the bodies of this very match.
    if (get_world() != recorded_world) {
      state.SkipWithError("the match rebuilt its world");
      break;
    }
    same_match = same_match && match_outcome() == recorded_outcome;
    bare_ms.push_back(bare_match_steps_ms());
    ratios.push_back(match_ms.back() / bare_ms.back());
  }
  if (!same_match) state.SkipWithError("a timed match differs from the one whose states were taken");
  if (ratios.empty()) return;
  state.counters["frames"] = static_cast<double>(match_frames.size());
  state.counters["grab_frames"] = snapshot_grabs;
  state.counters["match_ms"] = median_of(match_ms);
  state.counters["bare_ms"] = median_of(bare_ms);
  // Each match against its own bare steps, run back to back: a machine busy with
  // other work slows both of a pair alike.
  state.counters["ratio"] = median_of(ratios);
  state.counters["ratio_min"] = min_of(ratios);
}
BENCHMARK(BM_PlayedMatchAgainstBareSteps)->Iterations(15)->Unit(benchmark::kMillisecond);

// The world bound's rule in the same played match: every live frame's physics step
// from its own state, with the rule (the game's collide_and_step) and without it
// (collide_and_solve: the same collision and solver alone), and the rule's pass by
// itself over the bodies it visits (the fighters, their ghost copies while they run,
// the blood drops in flight). The counters give the bodies a pass visits (median and
// largest of the frames), the processor time of the match's steps with and without
// the rule and their ratio, the pass's own time and its share of the steps with it,
// in percent; the goal is at most 0.5. The pass is timed PASS_REPEATS times a frame:
// on a state within the bound it changes nothing, and once is too short for the
// clock.
constexpr int PASS_REPEATS = 20;

// A body the pass visits: moved by the step or seen by the collision.
bool visited_by_pass(dBodyID body, dGeomID geom) {
  return body && (dBodyIsEnabled(body) || (geom && dGeomIsEnabled(geom)));
}

int bodies_the_pass_visits() {
  int n = 0;
  for (int r = 0; r < built_fighter_count; r++) {
    for (int b = 0; b < NUM_BODIES; b++) n += visited_by_pass(players[r].body[b], players[r].geom[b]);
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    for (const EnvObject *o : {get_env_object(i), get_ghost_env_object(i)}) n += o && visited_by_pass(o->body, o->geom);
  }
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    const BloodDrop *d = get_blood_drop(i);
    n += d->life > 0 && visited_by_pass(d->body, d->geom);
  }
  return n;
}

[[gnu::noinline]] void step_without_rule() {
  collide_and_solve(get_main_space());
  impact_count = 0;
}

void BM_WorldBoundRuleInPlayedMatch(benchmark::State &state) {
  if (!take_match_frames()) {
    state.SkipWithError("the match did not end");
    return;
  }
  GameState *gs = get_game_state();
  std::vector<double> with_ms, without_ms, pass_ms, ratios, shares, bodies;
  for (auto _ : state) {
    gs->game_paused = 0;
    gs->ghost_mode = 0;
    double with = 0, without = 0, pass = 0;
    bodies.clear();
    for (const FrameSnapshot &s : match_frames) {
      restore_frame_snapshot(s);
      bodies.push_back(bodies_the_pass_visits());
      double start = thread_cpu_ms();
      for (int i = 0; i < PASS_REPEATS; i++) benchmark::DoNotOptimize(keep_world_in_bound());
      pass += (thread_cpu_ms() - start) / PASS_REPEATS;

      // The two steps take turns at going first: the second finds the solver's
      // memory warm from the first.
      const bool with_first = (&s - match_frames.data()) % 2 == 0;
      for (int k = 0; k < 2; k++) {
        restore_frame_snapshot(s);
        const bool with_rule = (k == 0) == with_first;
        start = thread_cpu_ms();
        if (with_rule) {
          bare_match_step();
        } else {
          step_without_rule();
        }
        (with_rule ? with : without) += thread_cpu_ms() - start;
      }
    }
    with_ms.push_back(with);
    without_ms.push_back(without);
    pass_ms.push_back(pass);
    ratios.push_back(with / without);
    shares.push_back(100 * pass / with);
  }
  state.counters["frames"] = static_cast<double>(match_frames.size());
  state.counters["bodies"] = median_of(bodies);
  state.counters["bodies_max"] = max_of(bodies);
  state.counters["with_ms"] = median_of(with_ms);
  state.counters["without_ms"] = median_of(without_ms);
  state.counters["ratio"] = median_of(ratios);
  state.counters["pass_ms"] = median_of(pass_ms);
  state.counters["share_pct"] = median_of(shares);
}
BENCHMARK(BM_WorldBoundRuleInPlayedMatch)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

// A new game with the rules already in force resets the standing world; one whose
// rules differ in a byte rebuilds it. Both include what every local game start
// pays besides: the recorded frames of the last game zeroed and fighter 0's
// preview started.
static int new_game_world_tag;

static void prepare_new_games() {
  destroy_world();
  init_default_world();
  apply_rule_preset(0, get_local_rules());
  get_local_state()->replay_mode = 0;
  init_new_game(0, 0, get_local_rules(), 0);
}

static void run_new_games(benchmark::State &state, bool change_rules) {
  prepare_new_games();
  RuleSet *rules = get_local_rules();
  int rebuilt = 0;
  for (auto _ : state) {
    dWorldSetData(get_world(), &new_game_world_tag);
    if (change_rules) rules->matchframes ^= 1;
    init_new_game(0, 0, rules, 0);
    rebuilt += dWorldGetData(get_world()) != &new_game_world_tag;
  }
  state.counters["rebuilt"] = benchmark::Counter(rebuilt, benchmark::Counter::kAvgIterations);
  end_ghost_preview();
}

static void BM_NewGameIdenticalOfflineRules(benchmark::State &state) { run_new_games(state, false); }
BENCHMARK(BM_NewGameIdenticalOfflineRules)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<15>);

static void BM_NewGameForcedRebuild(benchmark::State &state) { run_new_games(state, true); }
BENCHMARK(BM_NewGameForcedRebuild)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<15>);

// The game's physics step (its collision callback, the world step) of the two
// fighters standing just after a new game, in a world the game rebuilt (1) or
// reset (0): a rebuilt world must step as cheaply as a reset one, its 256 blood
// drops out of the collision pass until one is thrown.
static void BM_StepAfterNewGame(benchmark::State &state) {
  const bool rebuild = state.range(0) != 0;
  prepare_new_games();
  end_ghost_preview();
  RuleSet *rules = get_local_rules();
  if (rebuild) rules->matchframes ^= 1;
  dWorldSetData(get_world(), &new_game_world_tag);
  init_new_game(0, 0, rules, 0);
  const bool rebuilt = dWorldGetData(get_world()) != &new_game_world_tag;
  end_ghost_preview();
  save_fighter_bodies();
  for (auto _ : state) {
    state.PauseTiming();
    restore_fighter_bodies();
    state.ResumeTiming();
    for (int i = 0; i < BENCH_FRAMES; i++) step_with_game_contacts();
  }
  set_frame_counter(state);
  int colliding_drops = 0;
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) colliding_drops += dGeomIsEnabled(get_blood_drop(i)->geom) != 0;
  state.counters["rebuilt"] = rebuilt;
  state.counters["colliding_drops"] = colliding_drops;
}
BENCHMARK(BM_StepAfterNewGame)
    ->ArgName("rebuild")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

int main(int argc, char **argv) { return run_headless_benchmarks(argc, argv); }
