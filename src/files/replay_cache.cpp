/*
 * Keeps a per-frame record of a match so that playback can jump, rewind and show moments between
 * two frames without simulating again. While the match runs, direct calls and the installed event
 * listeners fill the frame of the current match time, all through store_target. Playback copies
 * one frame back into the players, geoms, blood drops and triggers, or blends two neighbouring
 * frames. The cache is one shared block, and frames are prepared when first touched. The used mark
 * of frame 0 also answers for the whole cache: clearing it makes the cache count as not ready.
 */
#include "files/replay_cache.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "options/options.h"
#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/breaks.h"
#include "sim/colour.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/mem.h"
#include "sim/number_lists.h"
#include "sim/recording.h"
#include "sim/vecmath.h"

// The hooks into hair and floor stains. Any of them may be null, and each is tested before it is
// called.
ReplayCacheEvents replay_cache_events;

namespace {

// Mapping and unmapping must name the same size, so both take it from here.
constexpr size_t CACHE_BYTES = sizeof(ReplayCacheFrame) * REPLAY_CACHE_FRAMES;
constexpr int LAST_FRAME = REPLAY_CACHE_FRAMES - 1;
constexpr int FIRST_HAND = 11;  // r_hand, then l_hand
constexpr int TRIGGER_SOUNDS = 7;

// Null while there is no cache; the public calls test this before they touch a frame.
ReplayCacheFrame *cache;

// The block is fresh zeroed memory when allocated, and a clear zeroes only the
// frames reached since the last one: a frame gets its cleared state (the non-zero
// "no ground impact" marks) when it is first reached, so that a short match costs
// only the frames it used, never the whole block of 4198.
bool reached[REPLAY_CACHE_FRAMES];
int reached_end;  // every reached frame is below this

void set_no_ground_impacts(ReplayCacheFrame *f) {
  // Zeroed memory would read as an impact at frame 0, which is a real frame, so -1 has to be
  // written explicitly.
  for (GroundImpact &g : f->ground_impacts) {
    g.frame = -1;
    g.fade = -1.0f;
  }
}

// For a frame that stays reached: it needs its marks back at once, because frame_at will not set
// them a second time.
void clear_frame(ReplayCacheFrame *f) {
  memset(f, 0, sizeof *f);
  set_no_ground_impacts(f);
}

// Frame n (0..LAST_FRAME) of an allocated cache, in its cleared state when it is
// reached for the first time. Every access to a frame goes through here.
ReplayCacheFrame &frame_at(int n) {
  if (!reached[n]) {
    // Only the marks are written, since the rest of an unreached frame is known to be zero. This
    // holds because the block starts zeroed and forget_reached_frames zeroes whatever was used.
    set_no_ground_impacts(&cache[n]);
    reached[n] = true;
    // Frames may be reached out of order: touching frame 10 first makes this 11 while 0 to 9 are
    // still unreached. Loops up to reached_end must therefore test reached as well.
    if (n >= reached_end) reached_end = n + 1;
  }
  return cache[n];
}

// Back to fresh zeroed memory: the reached frames zeroed, none reached.
void forget_reached_frames() {
  for (int n = 0; n < reached_end; n++) {
    // Skipping these also avoids touching memory pages that have not been used yet.
    if (!reached[n]) continue;
    memset(static_cast<void *>(&cache[n]), 0, sizeof cache[n]);
    reached[n] = false;
  }
  reached_end = 0;
}

// The frame a store writes, after the common entry checks.
ReplayCacheFrame *store_target(int n) {
  if (!cache || n < 0) return nullptr;
  if (n > LAST_FRAME) {
    // A match that outgrows the cache cannot be replayed from it in full, so the cache is declared
    // not ready as a whole by way of frame 0.
    frame_at(0).used = 0;
    return nullptr;
  }
  return &frame_at(n);
}

// Body parts held in a geom transform are cached at the held geom's world pose;
// joints keep their own geom's pose.
void store_pose(CachedPose *pose, dGeomID geom, bool through_transform) {
  // A missing geom leaves the pose as the frame had it, all zeros in a fresh one; is_degenerate
  // later catches that matrix.
  if (!geom) return;
  if (through_transform && dGeomGetClass(geom) == dGeomTransformClass) {
    dVector3 pos;
    dMatrix3 rot;
    // If the held geom gives no pose, the code falls through to the pose of the transform geom
    // itself.
    if (transformed_geom_pose(geom, pos, rot)) {
      set_cached_pose(pose, pos, rot);
      return;
    }
  }
  set_cached_pose(pose, dGeomGetPosition(geom), dGeomGetRotation(geom));
}

// The colour mark is overwritten on each call, but sound_event is only ever set, so storing the
// same frame again does not lose the sound.
void store_trigger(CachedTrigger *c, TriggerDef *t) {
  c->color_active = t->colour_shown;
  // The second byte marks a played sound as already reported, so each trigger
  // sound lands in exactly one cached frame.
  if (t->sound_played && !t->spare) {
    c->sound_event = 1;
    t->spare = 1;
  }
}

// Null when there is no definition or the fighter has no rows. f and j are not checked, so they
// must be in range.
TriggerDef *body_trigger(int f, int j) {
  WorldDef *def = get_world_def();
  return def && def->bodies[f] ? &def->bodies[f][j].trigger : nullptr;
}

TriggerDef *joint_trigger(int f, int j) {
  WorldDef *def = get_world_def();
  return def && def->joints[f] ? &def->joints[f][j].trigger : nullptr;
}

TriggerDef *object_trigger(int k) {
  WorldDef *def = get_world_def();
  return def ? &def->objects[k].trigger : nullptr;
}

dGeomID object_geom(int k) {
  EnvObject *o = get_env_object(k);
  return o ? o->geom : nullptr;
}

// Blending passes false for sounds: a frame shown in several fractional steps would otherwise play
// its sound at every step.
void restore_trigger(TriggerDef *t, const CachedTrigger &c, bool sounds) {
  if (!t) return;
  t->colour_shown = c.color_active;
  // Only 1..7 are trigger sounds; another number would reach an unrelated row.
  if (sounds && c.sound_event && t->trig_sound >= 1 && t->trig_sound <= TRIGGER_SOUNDS) {
    SIM_EVENT(play_trigger_sound, t->trig_sound);
  }
}

// The physics engine orthonormalises a body's matrix and aborts on one it cannot
// (all zeros in a frame stored without poses, or a blend between opposed
// rotations): such a matrix is not handed over.
bool is_degenerate(const double r[12]) {
  // The matrix is three rows of four with an unused fourth column, so the rows start at 0, 4 and
  // 8. The engine can derive the third row, hence only two are tested.
  const double r0[3] = {r[0], r[1], r[2]};
  const double r1[3] = {r[4], r[5], r[6]};
  const double len0 = r0[0] * r0[0] + r0[1] * r0[1] + r0[2] * r0[2];
  const double c[3] = {r0[1] * r1[2] - r0[2] * r1[1], r0[2] * r1[0] - r0[0] * r1[2],
                       r0[0] * r1[1] - r0[1] * r1[0]};
  const double cross = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  // The first two rows must have length and must not be parallel. A proper rotation gives len0 = 1
  // and cross = 1; all zeros give len0 = 0 and are refused. The tests are negated so that a NaN,
  // which fails every comparison, is refused too.
  return !(len0 > 1e-12) || !(cross > 1e-12 * len0);
}

// The position is applied even when the matrix is refused; the geom then moves but keeps its
// current rotation.
void set_geom_pose(dGeomID geom, const double pos[3], const double rot[12]) {
  if (!geom) return;
  dGeomSetPosition(geom, pos[0], pos[1], pos[2]);
  if (is_degenerate(rot)) return;
  dMatrix3 m;
  for (int i = 0; i < 12; i++) m[i] = rot[i];
  dGeomSetRotation(geom, m);
}

void restore_pose(dGeomID geom, const CachedPose &p) {
  const double pos[3] = {p.position[0], p.position[1], p.position[2]};
  set_geom_pose(geom, pos, p.rotation);
}

double lerp(double a, double b, double w) { return a + (b - a) * w; }
// Truncates toward zero: halfway between 2 and 5 is 3.5, which becomes 3.
int lerp_int(int a, int b, double w) { return static_cast<int>(lerp(a, b, w)); }
float lerp_float(float a, float b, double w) { return static_cast<float>(lerp(a, b, w)); }

void blend_pose(dGeomID geom, const CachedPose &a, const CachedPose &b, double w) {
  double pos[3], rot[12];
  for (int i = 0; i < 3; i++) pos[i] = lerp(a.position[i], b.position[i], w);
  // Handed over as blended: a halfway matrix is not re-orthonormalised.
  for (int i = 0; i < 12; i++) rot[i] = lerp(a.rotation[i], b.rotation[i], w);
  set_geom_pose(geom, pos, rot);
}

bool is_box(dGeomID geom) { return geom && dGeomGetClass(geom) == dBoxClass; }

// A frame stored while the hand was not a box holds zero sides; the hand then keeps its present
// size.
void set_hand_sides(dGeomID geom, const double sides[3]) {
  if (is_box(geom) && sides[0] > 0 && sides[1] > 0 && sides[2] > 0) {
    dGeomBoxSetLengths(geom, sides[0], sides[1], sides[2]);
  }
}

// Reads the head from the geom as it stands now, so it must run after the body poses have been
// restored.
void set_hair_head(int f) {
  if (!replay_cache_events.set_hair_head || !players[f].geom[0]) return;
  const dReal *p = dGeomGetPosition(players[f].geom[0]);
  const double head[3] = {p[0], p[1], p[2]};
  replay_cache_events.set_hair_head(f, head);
}

// Life and sizes are set even for a drop without a physics body; only position and velocity need
// one.
void place_blood_slot(int k, const float pos[3], const float vel[3], int life, float radius,
                      float base) {
  BloodDrop &d = blood_drops[k];
  d.life = life;
  d.radius = radius;
  d.base_size = base;
  if (!d.body) return;
  dBodySetPosition(d.body, pos[0], pos[1], pos[2]);
  dBodySetLinearVel(d.body, vel[0], vel[1], vel[2]);
}

void replay_blood_events(const ReplayCacheFrame &f) {
  // Bounds the count by the array size before it serves as an index; the slot numbers read below
  // are checked one by one as well.
  const int count = f.blood_event_count < CACHE_BLOOD_SLOTS ? f.blood_event_count : CACHE_BLOOD_SLOTS;
  for (int k = 0; k < count; k++) {
    const int slot = f.blood_event_drops[k];
    if (slot < 0 || slot >= CACHE_BLOOD_SLOTS) continue;
    const CachedBloodDrop &d = f.blood_slots[slot];
    SIM_EVENT(stain_landed, d.position, d.velocity, d.colour, d.stain_shape, d.radius);
    // The amount belongs to the landing just replayed, so after the loop the value of the last
    // event stands.
    set_blood_amount(f.blood_event_amounts[k]);
  }
}

// The two flags work as a pair: stains shown are not shown again until a rewind takes them away or
// playback restarts at frame 0.
void show_stains(ReplayCacheFrame &f) {
  f.stains_shown = true;
  f.stains_removed = false;
  replay_blood_events(f);
}

// Rewinding past frame n: only the stains made before it stay.
void remove_stains_from(int n) {
  ReplayCacheFrame &f = frame_at(n);
  f.stains_shown = false;
  f.stains_removed = true;
  // Stains are not taken off singly. The floor is wiped and the events of all earlier frames are
  // landed again in order: for n = 3 those of frames 0, 1 and 2. The cost therefore grows with n.
  if (replay_cache_events.clear_floor_stains) replay_cache_events.clear_floor_stains();
  set_blood_amount(0);
  for (int k = 0; k < n; k++) replay_blood_events(frame_at(k));
}

}  // namespace

void alloc_replay_cache() {
  if (cache) return;
  // Zeroed by the system as its pages are first touched: nothing is written here.
  // The frames hold plain numbers only, so the block is mapped outside the heap.
  cache = static_cast<ReplayCacheFrame *>(mem_try_map_zeroed(CACHE_BYTES, ALLOC_REPLAY_CACHE));
  // The game plays on without cached replays: every cache call is then a no-op.
  if (!cache) {
    fprintf(stderr, "Replay cache disabled: cannot allocate %zu bytes\n", CACHE_BYTES);
    return;
  }
  // The new block is all zero, so no frame may count as reached, or its ground impact marks would
  // be missing.
  memset(reached, 0, sizeof reached);
  reached_end = 0;
}

// Pointers handed out by replay_cache_frame are dead after this. The marks are reset along with
// the block, since they describe its contents.
void free_replay_cache() {
  mem_unmap(cache, CACHE_BYTES, ALLOC_REPLAY_CACHE);
  cache = nullptr;
  memset(reached, 0, sizeof reached);
  reached_end = 0;
}

// Even a caller that only reads makes the frame reached, so it sees a properly cleared frame and
// never raw zeros.
ReplayCacheFrame *replay_cache_frame(int n) {
  return cache && n >= 0 && n <= LAST_FRAME ? &frame_at(n) : nullptr;
}

// Keeps the block mapped for the next match, and takes back the match-over state too.
void clear_replay_cache() {
  if (!cache) return;
  forget_reached_frames();
  set_match_over(0);
}

void truncate_replay_cache(int from) {
  if (!cache) return;
  if (from < 0) from = 0;
  const int last = last_cached_frame();
  // A frame not reached yet is in its cleared state already.
  for (; from < last; from++) {
    if (reached[from]) clear_frame(&cache[from]);
  }
  // Makes replay_cache_ready answer 0 until a store marks frame 0 as used again.
  frame_at(0).used = 0;
  set_match_over(0);
}

// The rotation keeps double precision while the position is narrowed to float.
void set_cached_pose(CachedPose *pose, const double position[3], const double rotation[12]) {
  for (int i = 0; i < 12; i++) pose->rotation[i] = rotation[i];
  for (int i = 0; i < 3; i++) pose->position[i] = static_cast<float>(position[i]);
}

// Stores what can be seen of a frame: poses, damage, triggers, blood and objects. Forces and
// velocities of the joints come from cache_joint_states, a separate call for the same frame.
// Values whose source is missing keep what the frame already held.
void cache_world_frame(int n) {
  ReplayCacheFrame *f = store_target(n);
  if (!f) return;
  f->used = 1;
  for (int i = 0; i < 2; i++) {
    Player &p = players[i];
    f->injury[i] = p.injury;
    f->dq_contact_start[i] = p.dq_state[0];
    f->dq_contact_last[i] = p.dq_state[1];
    f->dq_contact_frames[i] = p.dq_state[2];
    if (const GroundImpact *g = get_ground_impact(i)) f->ground_impacts[i] = *g;
    for (int j = 0; j < NUM_JOINTS; j++) {
      store_pose(&f->joint_poses[i][j], p.joint_geom[j], false);
      f->break_states[i][j] = p.joint_state[j].break_state;
      // One row holds both kinds of damage: body parts at 0 to NUM_BODIES - 1, joints from
      // NUM_BODIES on. The restoring code relies on the same split.
      f->bruises[i][NUM_BODIES + j] = p.joint_damage[j];
      if (TriggerDef *t = joint_trigger(i, j)) store_trigger(&f->joint_triggers[i][j], t);
    }
    for (int j = 0; j < NUM_BODIES; j++) {
      store_pose(&f->body_poses[i][j], p.geom[j], true);
      f->bruises[i][j] = p.bruise[j];
      if (TriggerDef *t = body_trigger(i, j)) store_trigger(&f->body_triggers[i][j], t);
      // Everything below is for hands that are boxes; any other part goes on to the next one here.
      if ((j != FIRST_HAND && j != FIRST_HAND + 1) || !is_box(p.geom[j])) continue;
      const int h = j - FIRST_HAND;
      dVector3 sides;
      dGeomBoxGetLengths(p.geom[j], sides);
      for (int a = 0; a < 3; a++) f->hand_sides[i][h][a] = sides[a];
      if (p.grab_joint[j]) {
        dVector3 anchor;
        dJointGetHingeAnchor(p.grab_joint[j], anchor);
        for (int a = 0; a < 3; a++) f->grips[i][h].anchor[a] = anchor[a];
        // Only ever set: the scene draws the marker of every frame the hand held.
        f->grips[i][h].gripping = true;
      }
    }
  }
  const float *blood_rgb = get_colour(COLOUR_BLOOD);
  for (int k = 0; k < CACHE_BLOOD_SLOTS; k++) {
    const BloodDrop &d = blood_drops[k];
    CachedBloodDrop &c = f->blood_slots[k];
    if (d.body) {
      const dReal *pos = dBodyGetPosition(d.body);
      const dReal *vel = dBodyGetLinearVel(d.body);
      for (int a = 0; a < 3; a++) {
        c.position[a] = static_cast<float>(pos[a]);
        c.velocity[a] = static_cast<float>(vel[a]);
      }
    }
    // A drop without its own colour index gets the general blood colour as it is now, so the frame
    // holds a finished colour.
    for (int a = 0; a < 3; a++) c.colour[a] = d.colour_index ? d.colour[a] : blood_rgb[a];
    c.base_radius = d.base_size;
    c.radius = d.radius;
    c.life = d.life;
  }
  for (int k = 0; k < CACHE_OBJECTS; k++) {
    if (dGeomID g = object_geom(k)) store_pose(&f->object_poses[k], g, false);
    if (TriggerDef *t = object_trigger(k)) store_trigger(&f->object_triggers[k], t);
  }
  // Remembers how far the replay had been read, so that a restore can set replay_index back to
  // match the frame.
  f->replay_cursor = get_game_state()->replay_index;
}

// Marks the frame used just as cache_world_frame does, so a used frame may hold joint states but
// no poses yet.
void cache_joint_states(int n) {
  ReplayCacheFrame *f = store_target(n);
  if (!f) return;
  f->used = 1;
  for (int i = 0; i < 2; i++) {
    const Player &p = players[i];
    for (int j = 0; j < NUM_JOINTS; j++) {
      CachedJointState &c = f->joint_states[i][j];
      joint_feedback_force(i, j, c.feedback);
      // A missing joint counts as being at angle 0, and its thresholds are still worked out from
      // that.
      const double angle = p.joint[j] ? dJointGetHingeAngle(p.joint[j]) : 0.0;
      c.dismember_threshold = joint_dismember_threshold(i, j, angle);
      c.fracture_threshold = joint_fracture_threshold(i, j, angle);
      dBodyID body = p.joint_geom[j] ? dGeomGetBody(p.joint_geom[j]) : nullptr;
      if (!body) continue;
      const dReal *lin = dBodyGetLinearVel(body);
      const dReal *ang = dBodyGetAngularVel(body);
      for (int a = 0; a < 3; a++) {
        c.linear_velocity[a] = lin[a];
        c.angular_velocity[a] = ang[a];
      }
    }
  }
}

// Damage adds up over the hits of a frame while impact keeps the latest: hits of 10 and 5 with
// impacts 3 and 2 leave damage 15 and impact 2.
void cache_contact_damage(int n, int fighter, int part, float damage, float impact) {
  if (fighter < 0 || fighter > 1 || part < 0 || part >= CACHE_PARTS) return;
  ReplayCacheFrame *f = store_target(n);
  if (!f) return;
  f->used = 1;
  f->frame_damage[fighter][part] += damage;
  f->frame_impact[fighter][part] = impact;
}

// Does not mark the frame used; the world, joint-state and damage stores do that.
void cache_blood_stain(int n, const float shape[16], int slot) {
  if (slot < 0 || slot >= CACHE_BLOOD_SLOTS || !shape) return;
  ReplayCacheFrame *f = store_target(n);
  if (!f) return;
  memcpy(f->blood_slots[slot].stain_shape, shape, sizeof f->blood_slots[slot].stain_shape);
}

void cache_blood_event(int n, int slot) {
  if (slot < 0 || slot >= CACHE_BLOOD_SLOTS) return;
  ReplayCacheFrame *f = store_target(n);
  if (!f) return;
  // Once the hit count is over its limit or the list is full, the landing is left out and not put
  // in place of another, so the list stays in landing order for replay_blood_events.
  if (get_blood_hit_count() > CACHE_BLOOD_HITS || f->blood_event_count >= CACHE_BLOOD_SLOTS) return;
  const int k = f->blood_event_count;
  f->blood_event_drops[k] = slot;
  // The amount adds up every landing since the sounds last read it, and a frame of
  // hard landings takes it past the int range.
  f->blood_event_amounts[k] = truncate_to_int(get_blood_amount());
  f->blood_event_count = k + 1;
  f->has_blood_events = true;
}

// stride is the number of floats from one node to the next: with stride 4, node 2 is read from
// nodes[8] to nodes[10]. The array must hold CACHE_HAIR_NODES nodes.
void cache_hair_points(int n, int fighter, const float *nodes, int stride) {
  if (fighter < 0 || fighter > 1 || !nodes || stride < 3) return;
  ReplayCacheFrame *f = store_target(n);
  if (!f) return;
  for (int m = 0; m < CACHE_HAIR_NODES; m++) {
    for (int a = 0; a < 3; a++) f->hair_nodes[fighter][m][a] = nodes[m * stride + a];
  }
}

// Files the result under the state's own match_frame. Only the first two players have marks, even
// in a match with more.
void cache_game_state(const GameState *gs) {
  if (!gs) return;
  ReplayCacheFrame *f = store_target(gs->match_frame);
  if (!f) return;
  f->winner = gs->result_type;
  f->game_over = gs->game_over;
  f->end_frame = gs->result_frame;
  for (int k = 0; k < gs->num_players && k < 2; k++) {
    f->winner_marks[k] = gs->winners[k];
    f->dq_marks[k] = gs->losers[k];
  }
}

// Turning the option off hides the cache without emptying it. Otherwise frame 0 decides, whose
// mark is taken away by an overlong match or a truncation.
int replay_cache_ready() {
  if (!cache || !option_value(OPTION_REPLAYCACHE)) return 0;
  return frame_at(0).used;
}

// Because it goes through store_target, a question about a frame past the end also clears the used
// mark of frame 0.
int replay_cache_has_frame(int n) {
  ReplayCacheFrame *f = store_target(n);
  return f ? f->used : 0;
}

// Searches downward and stops at 2: a cache with only frames 0 and 1 used gives 0, the same as an
// empty one.
int last_cached_frame() {
  if (!cache) return 0;
  // Frames not reached are unused.
  for (int n = reached_end - 1; n >= 2; n--) {
    if (reached[n] && cache[n].used) return n;
  }
  return 0;
}

// The first frame whose stored state says the game was over, or -1 if there is none. Unlike
// last_cached_frame it does not return 0 for "none", since 0 is a possible answer.
int replay_cache_end_frame() {
  if (!cache) return -1;
  for (int n = 0; n < reached_end; n++) {
    if (reached[n] && cache[n].game_over) return n;
  }
  return -1;
}

// Applies one frame exactly as stored, trigger sounds included. A frame never stored comes out in
// its cleared state, with positions at the origin and rotations left alone.
void restore_cached_frame(int n) {
  if (!cache || n < 0 || n > LAST_FRAME) return;
  if (n == 0) {
    if (replay_cache_events.clear_floor_stains) replay_cache_events.clear_floor_stains();
    const int last = last_cached_frame();
    for (int k = 0; k < last; k++) {
      // Back at the start the floor is bare, so the flags are reset to let forward play land these
      // stains anew.
      frame_at(k).stains_shown = false;
      frame_at(k).stains_removed = false;
    }
    set_blood_amount(0);
  }
  ReplayCacheFrame &f = frame_at(n);
  replay_apply_joint_states(n);
  get_game_state()->replay_index = f.replay_cursor;
  for (int i = 0; i < 2; i++) {
    Player &p = players[i];
    p.injury = f.injury[i];
    p.dq_state[0] = f.dq_contact_start[i];
    p.dq_state[1] = f.dq_contact_last[i];
    p.dq_state[2] = f.dq_contact_frames[i];
    if (GroundImpact *g = get_ground_impact(i)) *g = f.ground_impacts[i];
    for (int j = 0; j < NUM_JOINTS; j++) {
      restore_pose(p.joint_geom[j], f.joint_poses[i][j]);
      p.joint_state[j].break_state = f.break_states[i][j];
      p.joint_damage[j] = f.bruises[i][NUM_BODIES + j];
      restore_trigger(joint_trigger(i, j), f.joint_triggers[i][j], true);
    }
    for (int j = 0; j < NUM_BODIES; j++) {
      restore_pose(p.geom[j], f.body_poses[i][j]);
      p.bruise[j] = f.bruises[i][j];
      if (j == FIRST_HAND || j == FIRST_HAND + 1) set_hand_sides(p.geom[j], f.hand_sides[i][j - FIRST_HAND]);
      restore_trigger(body_trigger(i, j), f.body_triggers[i][j], true);
    }
    if (replay_cache_events.set_hair_node) {
      for (int m = 0; m < CACHE_HAIR_NODES; m++) replay_cache_events.set_hair_node(i, m, f.hair_nodes[i][m]);
    }
    set_hair_head(i);
  }
  for (int k = 0; k < CACHE_BLOOD_SLOTS; k++) {
    const CachedBloodDrop &d = f.blood_slots[k];
    static const float zero[3] = {0, 0, 0};
    if (d.life > 0) {
      place_blood_slot(k, d.position, d.velocity, d.life, d.radius, d.base_radius);
    } else {
      // A dead drop is parked at rest at the origin with no size, so nothing of the previously
      // shown frame lingers.
      place_blood_slot(k, zero, zero, 0, 0, 0);
    }
  }
  // The playback speed the match flow sets (sim/game_state): forward shows a frame's
  // stains, backward takes them away.
  const double s = current_replay_speed();
  // At a speed of 0 neither branch acts and the stains stay as they are.
  if (!f.stains_shown && s > 0) {
    show_stains(f);
  } else if (f.has_blood_events && option_value(OPTION_BLOODSTAINREMOVE) &&
             !f.stains_removed && s < 0) {
    remove_stains_from(n);
  }
  for (int k = 0; k < CACHE_OBJECTS; k++) {
    if (dGeomID g = object_geom(k)) restore_pose(g, f.object_poses[k]);
    restore_trigger(object_trigger(k), f.object_triggers[k], true);
  }
}

namespace {

// Shows frame a blended toward frame b by weight w; `ahead` picks the stain rule.
void blend_frames(int n, int b_index, double w, bool ahead) {
  // Not const, unlike the second frame: the stain functions change the flags of the frame being
  // shown.
  ReplayCacheFrame &A = frame_at(n);
  const ReplayCacheFrame &B = frame_at(b_index);
  for (int i = 0; i < 2; i++) {
    Player &p = players[i];
    p.injury = lerp_float(A.injury[i], B.injury[i], w);
    p.dq_state[0] = lerp_int(A.dq_contact_start[i], B.dq_contact_start[i], w);
    p.dq_state[1] = lerp_int(A.dq_contact_last[i], B.dq_contact_last[i], w);
    p.dq_state[2] = lerp_int(A.dq_contact_frames[i], B.dq_contact_frames[i], w);
    if (GroundImpact *g = get_ground_impact(i)) {
      const GroundImpact &ga = A.ground_impacts[i], &gb = B.ground_impacts[i];
      g->frame = lerp_int(ga.frame, gb.frame, w);
      for (int a = 0; a < 3; a++) g->position[a] = lerp(ga.position[a], gb.position[a], w);
      g->fade = lerp_float(ga.fade, gb.fade, w);
      // The colour is taken whole from the second frame and not blended.
      g->colour = gb.colour;
    }
    for (int j = 0; j < NUM_JOINTS; j++) {
      blend_pose(p.joint_geom[j], A.joint_poses[i][j], B.joint_poses[i][j], w);
      p.joint_state[j].break_state = lerp_int(A.break_states[i][j], B.break_states[i][j], w);
      p.joint_damage[j] = lerp_float(A.bruises[i][NUM_BODIES + j], B.bruises[i][NUM_BODIES + j], w);
      // The colour mark is yes or no, so it comes from the second frame as it is.
      restore_trigger(joint_trigger(i, j), B.joint_triggers[i][j], false);
    }
    for (int j = 0; j < NUM_BODIES; j++) {
      blend_pose(p.geom[j], A.body_poses[i][j], B.body_poses[i][j], w);
      p.bruise[j] = lerp_float(A.bruises[i][j], B.bruises[i][j], w);
      if (j == FIRST_HAND || j == FIRST_HAND + 1) {
        const int h = j - FIRST_HAND;
        double sides[3];
        for (int a = 0; a < 3; a++) sides[a] = lerp(A.hand_sides[i][h][a], B.hand_sides[i][h][a], w);
        set_hand_sides(p.geom[j], sides);
      }
      restore_trigger(body_trigger(i, j), B.body_triggers[i][j], false);
    }
    if (replay_cache_events.set_hair_node) {
      for (int m = 0; m < CACHE_HAIR_NODES; m++) {
        float node[3];
        for (int a = 0; a < 3; a++) node[a] = lerp_float(A.hair_nodes[i][m][a], B.hair_nodes[i][m][a], w);
        replay_cache_events.set_hair_node(i, m, node);
      }
    }
    set_hair_head(i);
  }
  for (int k = 0; k < CACHE_BLOOD_SLOTS; k++) {
    const CachedBloodDrop &a = A.blood_slots[k], &b = B.blood_slots[k];
    // Only a drop alive in both frames is blended. With life 0 in the first and 5 in the second it
    // appears at the second frame's place, instead of sliding in from a dead slot's values.
    if (a.life > 0 && b.life > 0) {
      float pos[3], vel[3];
      for (int c = 0; c < 3; c++) {
        pos[c] = lerp_float(a.position[c], b.position[c], w);
        vel[c] = lerp_float(a.velocity[c], b.velocity[c], w);
      }
      place_blood_slot(k, pos, vel, lerp_int(a.life, b.life, w), lerp_float(a.radius, b.radius, w),
                       lerp_float(a.base_radius, b.base_radius, w));
    } else {
      const CachedBloodDrop &d = a.life > 0 ? a : b;
      place_blood_slot(k, d.position, d.velocity, d.life, d.radius, d.base_radius);
    }
  }
  if (ahead) {
    if (!A.stains_shown) show_stains(A);
  } else if (A.has_blood_events && option_value(OPTION_BLOODSTAINREMOVE) &&
             !A.stains_removed) {
    remove_stains_from(n);
  }
  for (int k = 0; k < CACHE_OBJECTS; k++) {
    // Only the first CACHE_BLENDED_OBJECTS objects are moved between frames; triggers are still
    // restored for all of them.
    dGeomID g = k < CACHE_BLENDED_OBJECTS ? object_geom(k) : nullptr;
    if (g) blend_pose(g, A.object_poses[k], B.object_poses[k], w);
    restore_trigger(object_trigger(k), B.object_triggers[k], false);
  }
  // Joint states and the replay position are taken from frame n unblended.
  replay_apply_joint_states(n);
  get_game_state()->replay_index = A.replay_cursor;
}

}  // namespace

namespace {

// Fractions come from the replay speed, which the console sets to any number; one
// beyond the cache (or not a number) must not overflow the frame step.
double bounded_fraction(double t) {
  // NaN is the only value unequal to itself. As 0 it leads to a plain restore of frame n.
  if (t != t) return 0.0;
  const double limit = REPLAY_CACHE_FRAMES;
  return t > limit ? limit : t < -limit ? -limit : t;
}

}  // namespace

void restore_cached_frame_ahead(int n, double t) {
  if (!cache) return;
  t = bounded_fraction(t);
  // How many whole frames away the partner frame is: t = 0.25 gives 1, so frame n is blended a
  // quarter of the way to n + 1.
  const int step = t <= 0 ? 0 : t <= 1 ? 1 : static_cast<int>(std::ceil(t));
  if (t == 0) {
    restore_cached_frame(n);
    return;
  }
  // The highest used frame may lack its poses (its joint states come first).
  int complete = last_cached_frame() - 1;
  if (complete < 0) complete = 0;
  if (n < 0) return;
  // If the highest used frame is 100, complete is 99. Then n = 99 with t = 0.5 would need frame
  // 100, so frame 99 is shown whole instead.
  if (n > complete || n + step > complete) {
    restore_cached_frame(complete);
    return;
  }
  blend_frames(n, n + step, t, true);
}

void restore_cached_frame_behind(int n, double t) {
  if (!cache) return;
  t = bounded_fraction(t);
  // floor rounds away from zero for negative values: t = -0.25 gives -1, so the partner is the
  // frame before.
  const int step = t >= 0 ? 0 : static_cast<int>(std::floor(t));
  // From n = 1 with t = -0.5 the partner would be frame 0; the start is then restored whole, which
  // also clears the floor stains.
  if (n + step <= 0 || n <= 0) {
    restore_cached_frame(0);
    return;
  }
  // blend_frames and frame_at do not check their index, so this must be tested before going on.
  if (n > LAST_FRAME) return;
  if (t == 0) {
    restore_cached_frame(n);
    return;
  }
  // The weight counts from frame n toward the earlier frame, hence without its sign.
  blend_frames(n, n + step, std::fabs(t), false);
}

// The reverse of cache_game_state, with match_frame choosing the frame. A frame without a stored
// result gives zeros, so stepping back before the end also takes back game_over.
void restore_cached_game_state(GameState *gs) {
  if (!cache || !gs || gs->match_frame < 0 || gs->match_frame > LAST_FRAME) return;
  const ReplayCacheFrame &f = frame_at(gs->match_frame);
  gs->result_type = f.winner;
  gs->game_over = f.game_over;
  gs->result_frame = f.end_frame;
  for (int k = 0; k < gs->num_players && k < 2; k++) {
    gs->winners[k] = f.winner_marks[k];
    gs->losers[k] = f.dq_marks[k];
  }
}

// Connects the stores that depend on single events in the simulation. The world, joint-state and
// hair stores are not installed here. The listeners cope with a missing cache, so installing them
// before alloc_replay_cache is fine.
void install_replay_cache_listeners() {
  sim_events.stain_shaped = cache_blood_stain;
  sim_events.drop_landed = cache_blood_event;
  sim_events.part_struck = cache_contact_damage;
  sim_events.result_decided = cache_game_state;
}
