#include "sim/step.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/break_states.h"
#include "sim/breaks.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/ground_impacts.h"
#include "sim/events.h"
#include "sim/joints.h"
#include "sim/ode_setup.h"
#include "sim/match_end.h"
#include "sim/recording.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world_bound.h"
#include "sim/world.h"
#include "sim/world_options.h"

static constexpr float MARKER_FADE_HELD = 100.0f;

// One hand: a pending grip comes into force, the hand takes its gripping size for a
// grab and its open size otherwise, and an opened hand lets go.
static void apply_pending_grip(int record, int slot, int hand) {
  Player *p = &players[record];
  const int g = p->grip_pending[slot];
  if (g == 0) return;
  p->grip[slot] = g;
  set_body_shape_size(record, hand, g == GRIP_GRAB);
  if (g != GRIP_GRAB) destroy_grab_joint(record, hand);
}

void apply_pending_controls() {
  for (int r = 0; r < built_fighter_count; r++) {
    Player *p = &players[r];
    if (p->is_ghost) continue;
    for (int j = 0; j < NUM_JOINTS; j++) {
      if (p->joint_move[j] == 0) continue;
      apply_joint_state(r, j, p->joint_move[j]);
      p->joint_move[j] = 0;
    }
    apply_pending_grip(r, 0, BODY_L_HAND);
    apply_pending_grip(r, 1, BODY_R_HAND);
    p->grip_pending[0] = 0;
    p->grip_pending[1] = 0;
  }
}

// A marker fades by one per live frame. It stays while its fighter commits a ground
// fault in this very frame under a timed disqualification, and a full marker (100)
// is held until the frame it was set for.
void fade_ground_markers() {
  const GameState *gs = get_game_state();
  const int dqtimeout = get_rules()->dqtimeout;
  const int n = built_fighters();
  for (int i = 0; i < n; i++) {
    GroundImpact *marker = get_ground_impact(i);
    if (!marker) continue;
    const Player *p = &players[i];
    if (dqtimeout != 0 && p->dq_state[2] != 0 && p->dq_state[1] == gs->match_frame) continue;
    if (!(marker->fade > 0)) continue;
    if (marker->fade == MARKER_FADE_HELD && marker->frame != gs->match_frame) continue;
    marker->fade -= 1.0f;
  }
}

StepCost last_step_cost;
StepCost busiest_step_cost;

// Rows of a hinge in a step: none when neither body moves, else five that hold it
// and one for its motor or stop (counted whether or not they act).
constexpr int HINGE_ROWS = 6;
constexpr int CONTACT_ROWS = 3;  // the normal and two friction directions

static int hinge_rows(dJointID joint) {
  if (!joint) return 0;
  for (int k = 0; k < 2; k++) {
    dBodyID body = dJointGetBody(joint, k);
    if (body && dBodyIsEnabled(body)) return HINGE_ROWS;
  }
  return 0;
}

// Every hinge in the world belongs to a fighter record (its joints and grabs) or
// joins environment objects, so this walk finds them all.
static int world_hinge_rows() {
  int rows = 0;
  for (int r = 0; r < built_fighter_count; r++) {
    for (dJointID j : players[r].joint) rows += hinge_rows(j);
    for (dJointID j : players[r].grab_joint) rows += hinge_rows(j);
  }
  for (int i = 0; i < MAX_ENV_JOINTS; i++) {
    if (env_joints[i]) rows += hinge_rows(env_joints[i]->joint);
    if (ghost_env_joints[i]) rows += hinge_rows(ghost_env_joints[i]->joint);
  }
  return rows;
}

// The iterative solver's passes over the rows: ODE's default, named here so that a
// new ODE cannot change what a hostile step costs.
constexpr int QUICK_STEP_ITERATIONS = 20;
// It visits the rows in an order drawn from ODE's random generator; the seed is
// fixed for the step and given back after it, so that a replay of such a state
// plays the same wherever it is played.
constexpr unsigned long QUICK_STEP_SEED = 0;

namespace {

// The space being collided: set while dSpaceCollide runs, so that a failure that
// leaves it there names the space ODE left locked.
dSpaceID colliding_space;

// ODE's random seed as it was before the iterative step, given back when the step
// ends, however it ends.
struct KeptSeed {
  unsigned long seed = dRandGetSeed();
  ~KeptSeed() { dRandSetSeed(seed); }
};

}  // namespace

void collide_and_solve(dSpaceID space) {
  empty_contact_group();
  colliding_space = space;
  dSpaceCollide(space, nullptr, collide_callback);
  colliding_space = nullptr;
  StepCost &cost = last_step_cost;
  cost.contacts = contact_joint_count;
  cost.rows = CONTACT_ROWS * contact_joint_count + world_hinge_rows();
  cost.overlap = contact_overlap;
  cost.iterative = cost.rows > DENSE_STEP_ROWS || cost.overlap > DENSE_STEP_OVERLAP;
  const double stepsize = static_cast<double>(world_options.world_stepsize);
  if (cost.iterative) {
    const KeptSeed kept;
    dRandSetSeed(QUICK_STEP_SEED);
    dWorldSetQuickStepNumIterations(get_world(), QUICK_STEP_ITERATIONS);
    dWorldQuickStep(get_world(), stepsize);
  } else {
    dWorldStep(get_world(), stepsize);
  }
  empty_contact_group();
}

namespace {

void guarded_step(void *space) {
  collide_and_solve(static_cast<dSpaceID>(space));
  // The world bound holds after the step: what the step made is brought back before
  // anything reads it or the next step takes it. What comes in between steps is
  // cut where it enters (sim/world_bound.h), so one pass a step is enough.
  keep_world_in_bound();
}

// Where the bodies of the match stood as a step began: the fighters' parts and the
// objects that move. A failed step leaves them where ODE stopped (a step integrates
// island after island), so the fresh world takes this state instead: the match's
// last good frame, as the scene showed it. Copied before every step, main or
// preview (a preview's step moves none of them): a few kilobytes, well under a
// hundredth of the step.
struct BodyState {
  dReal position[3];
  dReal quaternion[4];
  dReal linear_vel[3];
  dReal angular_vel[3];
};
struct StepStart {
  BodyState parts[MAX_FIGHTERS][NUM_BODIES];
  BodyState objects[MAX_ENV_OBJECTS];
  int fighters;
};
StepStart step_start;

void copy_body_state(dBodyID body, BodyState *state) {
  memcpy(state->position, dBodyGetPosition(body), sizeof state->position);
  memcpy(state->quaternion, dBodyGetQuaternion(body), sizeof state->quaternion);
  memcpy(state->linear_vel, dBodyGetLinearVel(body), sizeof state->linear_vel);
  memcpy(state->angular_vel, dBodyGetAngularVel(body), sizeof state->angular_vel);
}

// Through the world bound's setters: the state came from a step that failed.
void put_body_state(dBodyID body, const BodyState &state) {
  const double position[3] = {state.position[0], state.position[1], state.position[2]};
  const double quaternion[4] = {state.quaternion[0], state.quaternion[1], state.quaternion[2], state.quaternion[3]};
  const double linear_vel[3] = {state.linear_vel[0], state.linear_vel[1], state.linear_vel[2]};
  const double angular_vel[3] = {state.angular_vel[0], state.angular_vel[1], state.angular_vel[2]};
  set_body_position_within_bound(body, position);
  set_body_quaternion_within_bound(body, quaternion);
  set_body_linear_vel_within_bound(body, linear_vel);
  set_body_angular_vel_within_bound(body, angular_vel);
}

void note_step_start() {
  const int n = std::min(fighter_count(), std::min(built_fighter_count, MAX_FIGHTERS));
  step_start.fighters = n;
  for (int f = 0; f < n; f++) {
    for (int b = 0; b < NUM_BODIES; b++) copy_body_state(players[f].body[b], &step_start.parts[f][b]);
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    const EnvObject *o = get_env_object(i);
    if (o && o->body) copy_body_state(o->body, &step_start.objects[i]);
  }
}

// Into the fresh world, built from the same definition: the same fighters and
// objects, one for one.
void put_back_step_start() {
  const int n = std::min(step_start.fighters, built_fighter_count);
  for (int f = 0; f < n; f++) {
    for (int b = 0; b < NUM_BODIES; b++) put_body_state(players[f].body[b], step_start.parts[f][b]);
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    const EnvObject *o = get_env_object(i);
    if (o && o->body) put_body_state(o->body, step_start.objects[i]);
  }
}

}  // namespace

bool collide_and_step(dSpaceID space) {
  note_step_start();
  if (!run_physics_guarded(guarded_step, space)) {
    const dSpaceID locked = colliding_space;
    colliding_space = nullptr;
    replace_failed_world(locked);
    put_back_step_start();
    return false;
  }
  const StepCost &cost = last_step_cost;
  StepCost &busiest = busiest_step_cost;
  busiest.contacts = std::max(busiest.contacts, cost.contacts);
  busiest.rows = std::max(busiest.rows, cost.rows);
  busiest.overlap = std::max(busiest.overlap, cost.overlap);
  busiest.iterative = std::max(busiest.iterative, cost.iterative);
  return true;
}

bool step_world(int frame) {
  clear_triggered_actions();
  if (!collide_and_step(get_main_space())) return false;
  // The values set since the last step went through it.
  forget_world_setter();
  if (impact_count != 0) process_impacts(frame);
  return true;
}

static bool breaks_enabled() {
  return (get_rules()->flags & (RULE_FLAG_DISMEMBERMENT | RULE_FLAG_FRACTURE)) != 0;
}

void test_all_joint_breaks() {
  if (!breaks_enabled()) return;
  const int n = built_fighters();
  for (int i = 0; i < n; i++) test_joint_breaks(i);
}

void bleed_dismembered_joints() {
  const int n = built_fighters();
  for (int i = 0; i < n; i++) bleed_broken_joints(i);
}

void relax_losers() {
  const GameState *gs = get_game_state();
  const int n = built_fighters();
  for (int i = 0; i < n; i++) {
    if (gs->losers[i] != -1) relax_joints(i);
  }
}

static void relax_losers_and_record_end() {
  relax_losers();
  record_next_frame(1);
}

bool step_frames(int n) {
  GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  if (gs->match_frame == 0 && ls->replay_mode == 0) update_opener_texts();

  for (int k = 0; k < n; k++) {
    record_next_frame(k == 0 ? 1 : 0);
    if (k == 0 || get_rules()->batch_frames != 0) apply_pending_controls();
    apply_body_thrust(gs->match_frame);
    gs->match_frame++;

    limit_velocities();
    if (!step_world(gs->match_frame)) return false;

    test_all_joint_breaks();
    bleed_dismembered_joints();

    if (gs->game_over == 0 && check_match_end_after_triggers()) {
      relax_losers_and_record_end();
      return true;
    }
  }
  return true;
}

void accumulate_impact(int fighter, dBodyID body) {
  if (fighter < 0 || fighter >= built_fighter_count || !body) return;
  const dReal *v = dBodyGetLinearVel(body);
  players[fighter].impact += static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

void advance_match_frame() { get_game_state()->match_frame++; }
