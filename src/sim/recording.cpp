#include "sim/recording.h"

#include <cstdio>
#include <cstring>

#include "sim/break_states.h"
#include "sim/breaks.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/events.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "sim/util.h"
#include "sim/world_bound.h"

static constexpr int SHOUT_DISPLAY_MS = 5000;
static constexpr int BODY_FLAGS = REC_QAT | REC_LINVEL | REC_ANGVEL | REC_POS;

// Each notice is given once per game: a long game or a big mod would otherwise
// repeat it every frame. Both are re-armed when a game's first frame is recorded.
static bool store_full_noticed;
static bool env_overflow_noticed;

static void rearm_notices_at_game_start() {
  if (get_game_state()->match_frame != 0) return;
  store_full_noticed = false;
  env_overflow_noticed = false;
}

// Fighter records a frame covers: the records must be built, and a frame has room
// for two fighters only.
static int recorded_fighter_limit() {
  return built_fighter_count < MAX_FIGHTERS ? built_fighter_count : MAX_FIGHTERS;
}

static bool takes_part(int i) { return i >= 0 && i < recorded_fighter_limit() && !players[i].not_recorded; }

static bool valid_index(int index) { return index >= 0 && index < RECORDED_FRAME_COUNT; }

// A record may come from a replay file: values outside the known range mean
// "none" rather than indexing a table or reaching a motor.
static int sane_joint_state(int v) { return v >= MOTOR_NONE && v <= MOTOR_RELAX ? v : MOTOR_NONE; }
static int sane_grip(int v) { return v >= GRIP_NONE && v <= GRIP_RELEASE ? v : GRIP_NONE; }
static int sane_break(int v) { return v >= 0 && v <= BREAK_FRACTURED ? v : 0; }

static bool is_movable_object(const WorldDef *def, int i) {
  return def->objects[i].defined && (def->objects[i].flag & FLAG_STATIC) == 0;
}

static void copy3(double *dst, const dReal *src) {
  for (int k = 0; k < 3; k++) dst[k] = src[k];
}

static void copy4(double *dst, const dReal *src) {
  for (int k = 0; k < 4; k++) dst[k] = src[k];
}

static void store_body(dBodyID body, double quat[4], double pos[3], double angvel[3], double linvel[3]) {
  copy3(pos, dBodyGetPosition(body));
  copy4(quat, dBodyGetQuaternion(body));
  copy3(linvel, dBodyGetLinearVel(body));
  copy3(angvel, dBodyGetAngularVel(body));
}

// The per-fighter choice fields start empty on every call: a reused record (the
// turn snapshot) must not carry an earlier frame's shout, grips or breaks.
static void clear_fighter_items(RecordedFrame *rec, int i) {
  rec->count[i] = 0;
  rec->flags[i] = 0;
  rec->grip_l[i] = 0;
  rec->grip_r[i] = 0;
  memset(rec->emote[i], 0, sizeof rec->emote[i]);
  memset(rec->joint_state[i], 0, sizeof rec->joint_state[i]);
  memset(rec->break_event[i], 0, sizeof rec->break_event[i]);
}

static int record_fighter(RecordedFrame *rec, int i) {
  Player *p = &players[i];
  int items = 0;
  if (p->grip_pending[0] != 0) {
    rec->grip_l[i] = p->grip_pending[0];
    items++;
  }
  if (p->grip_pending[1] != 0) {
    rec->grip_r[i] = p->grip_pending[1];
    items++;
  }
  if (p->emote.pending) {
    n_strncpyz(rec->emote[i], p->emote.text, sizeof p->emote.text);
    rec->flags[i] |= REC_EMOTE;
    p->emote.pending = 0;
    items++;
  }
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (p->joint_move[j] != 0) {
      rec->joint_state[i][j] = p->joint_move[j];
      items++;
    }
    JointState &js = p->joint_state[j];
    if (js.break_event != 0) {
      rec->break_event[i][j] = js.break_event;
      if (js.break_event == BREAK_DISMEMBERED) rec->flags[i] |= REC_CRUSH;
      if (js.break_event == BREAK_FRACTURED) rec->flags[i] |= REC_FRACT;
      js.break_event = 0;
      items++;
    }
  }
  for (int b = 0; b < NUM_BODIES; b++) {
    store_body(p->body[b], rec->quat[i][b], rec->pos[i][b], rec->angvel[i][b], rec->linvel[i][b]);
  }
  rec->flags[i] |= BODY_FLAGS;
  rec->count[i] += items;
  return items;
}

// A mod may define up to 128 objects, but a record holds the motion of 16: the
// first 16 movable ones are recorded and the rest are left to the physics, with
// one notice per game so a mod author learns why a replay drifts.
static void record_env_objects(RecordedFrame *rec) {
  memset(rec->env_pos, 0, sizeof rec->env_pos);
  memset(rec->env_quat, 0, sizeof rec->env_quat);
  memset(rec->env_angvel, 0, sizeof rec->env_angvel);
  memset(rec->env_linvel, 0, sizeof rec->env_linvel);
  const WorldDef *def = get_world_def();
  int slot = 0;
  int left_out = 0;
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (!is_movable_object(def, i)) continue;
    if (slot >= RECORDED_ENV_OBJECTS) {
      left_out++;
      continue;
    }
    const EnvObject *obj = get_env_object(i);
    // An object that could not be built keeps its slot, so the numbering still
    // matches the world definition on playback.
    if (obj && obj->body) {
      store_body(obj->body, rec->env_quat[slot], rec->env_pos[slot], rec->env_angvel[slot],
                 rec->env_linvel[slot]);
    }
    slot++;
  }
  rec->env_present = 1;
  if (left_out > 0 && !env_overflow_noticed) {
    env_overflow_noticed = true;
    fprintf(stderr, "recording: %d movable objects, only the first %d are recorded\n",
            RECORDED_ENV_OBJECTS + left_out, RECORDED_ENV_OBJECTS);
  }
}

int record_frame(int keyframe, RecordedFrame *rec) {
  if (!rec) return 0;
  rearm_notices_at_game_start();
  int items = 0;
  for (int i = 0; i < MAX_FIGHTERS; i++) clear_fighter_items(rec, i);
  rec->env_present = 0;
  if (keyframe != 0) {
    for (int i = 0; i < MAX_FIGHTERS; i++) rec->count[i] = 1;
    items = 1;
  }
  for (int i = 0; i < MAX_FIGHTERS; i++) {
    if (takes_part(i)) items += record_fighter(rec, i);
  }
  if (items == 0) return 0;

  record_env_objects(rec);
  for (int i = 0; i < MAX_FIGHTERS; i++) {
    rec->injury[i] = players[i].injury;
    rec->score[i] = players[i].score;
  }
  rec->frame = get_game_state()->match_frame;
  return items;
}

int record_next_frame(int keyframe) {
  GameState *gs = get_game_state();
  rearm_notices_at_game_start();
  if (!recorded_frames) return 1;
  // A game longer than the store keeps its first 4096 records; say so once
  // rather than dropping the rest silently.
  if (!valid_index(gs->record_index)) {
    if (!store_full_noticed) {
      store_full_noticed = true;
      fprintf(stderr, "recording: all %d recorded frames are used; later frames are not recorded\n",
              RECORDED_FRAME_COUNT);
    }
    return 1;
  }
  if (record_frame(keyframe, get_recorded_frame(gs->record_index)) != 0) gs->record_index++;
  return 0;
}

// ---- playback ----

// A recorded frame comes from a replay file: a value that is nan or inf, or a
// rotation a short line left at zero, would make ODE abort the game, so such a slot
// is skipped and the body keeps what it has; a value past the world bound is cut to
// it (sim/world_bound.h).
static void apply_body(dBodyID body, int flags, const double quat[4], const double pos[3],
                       const double angvel[3], const double linvel[3]) {
  if (!body) return;
  if (flags & REC_POS) set_body_position_within_bound(body, pos);
  if (flags & REC_QAT) set_body_quaternion_within_bound(body, quat);
  if (flags & REC_ANGVEL) set_body_angular_vel_within_bound(body, angvel);
  if (flags & REC_LINVEL) set_body_linear_vel_within_bound(body, linvel);
}

static void apply_grips(Player *p, const RecordedFrame *rec, int i) {
  p->grip_pending[0] = sane_grip(rec->grip_l[i]);
  p->grip_pending[1] = sane_grip(rec->grip_r[i]);
}

static void apply_shout(Player *p, const RecordedFrame *rec, int i) {
  const LocalState *ls = get_local_state();
  n_strncpyz(p->emote.text, rec->emote[i], sizeof p->emote.text);
  p->emote.display_ms = SHOUT_DISPLAY_MS;
  p->emote.deadline = ls->frame_tick + SHOUT_DISPLAY_MS;
  p->emote.colour = p->colour_index;
  p->emote.frame = get_game_state()->match_frame;
  p->emote.pending = 1;
  if (sim_events.play_shout_sound) sim_events.play_shout_sound();
}

// One fighter's part of a record: grips, choices, breaks with their bookkeeping,
// then the bodies.
static void apply_fighter_part(int i, const RecordedFrame *rec, bool with_shout) {
  Player *p = &players[i];
  apply_grips(p, rec, i);
  if (with_shout && (rec->flags[i] & REC_EMOTE)) apply_shout(p, rec, i);
  for (int j = 0; j < NUM_JOINTS; j++) {
    p->joint_move[j] = sane_joint_state(rec->joint_state[i][j]);
    const int event = sane_break(rec->break_event[i][j]);
    if (event != 0 && p->joint_state[j].break_state == 0) repeat_joint_break(i, j, event);
  }
  for (int b = 0; b < NUM_BODIES; b++) {
    apply_body(p->body[b], rec->flags[i], rec->quat[i][b], rec->pos[i][b], rec->angvel[i][b],
               rec->linvel[i][b]);
  }
}

static void apply_env_objects(const RecordedFrame *rec) {
  const WorldDef *def = get_world_def();
  int slot = 0;
  for (int i = 0; i < MAX_ENV_OBJECTS && slot < RECORDED_ENV_OBJECTS; i++) {
    if (!is_movable_object(def, i)) continue;
    const EnvObject *obj = get_env_object(i);
    if (obj && obj->body) {
      apply_body(obj->body, BODY_FLAGS, rec->env_quat[slot], rec->env_pos[slot], rec->env_angvel[slot],
                 rec->env_linvel[slot]);
    }
    slot++;
  }
}

int replay_apply_frame(int frame, int index) {
  // The play index walks one past the last record of a full store; that slot
  // does not exist and is never due.
  if (!recorded_frames || !valid_index(index)) return 1;
  const RecordedFrame *rec = &recorded_frames[index];
  if (rec->frame != frame) return 1;
  for (int i = 0; i < MAX_FIGHTERS; i++) {
    if (takes_part(i)) apply_fighter_part(i, rec, true);
  }
  if (rec->env_present) apply_env_objects(rec);
  return 0;
}

int replay_step(int frame) {
  GameState *gs = get_game_state();
  if (replay_apply_frame(frame, gs->replay_index) != 0) return 1;
  gs->replay_index++;
  return 0;
}

// A dismemberment repeated while rewinding: the limb lets go as it did, but the
// blood, the points and the sound already happened the first time.
static void detach_joint_quietly(int fighter, int joint) {
  detach_joint(fighter, joint);
  const Player *p = &players[fighter];
  for (int j = 0; j < NUM_JOINTS; j++) {
    dJointSetHingeParam(p->joint[j], dParamFMax, 0);
    dJointSetHingeParam(p->joint[j], dParamVel, 0);
  }
}

void replay_apply_joint_states(int frame) {
  const GameState *gs = get_game_state();
  if (!recorded_frames || !valid_index(gs->replay_index)) return;
  const RecordedFrame *rec = &recorded_frames[gs->replay_index];
  if (rec->frame != frame) return;
  for (int i = 0; i < MAX_FIGHTERS; i++) {
    if (!takes_part(i)) continue;
    Player *p = &players[i];
    apply_grips(p, rec, i);
    for (int j = 0; j < NUM_JOINTS; j++) {
      p->joint_move[j] = sane_joint_state(rec->joint_state[i][j]);
      const int event = sane_break(rec->break_event[i][j]);
      JointState &js = p->joint_state[j];
      if (event == 0 || js.break_state != 0) continue;
      js.break_state = event;
      js.break_event = event;
      js.bleed = BREAK_BLEED;
      js.cut_mark = 0;
      if (event == BREAK_DISMEMBERED) {
        detach_joint_quietly(i, j);
      } else {
        fracture_joint(i, j);
      }
    }
  }
}

int apply_record_to_fighter(int fighter, const RecordedFrame *rec) {
  if (!rec || !takes_part(fighter)) return 1;
  apply_fighter_part(fighter, rec, false);
  return 0;
}

void set_frame(int frame) {
  GameState *gs = get_game_state();
  gs->match_frame = frame;
  gs->replay_index = frame;
  if (turn_snapshot.frame != frame) return;
  destroy_all_grab_joints();
  for (int i = 0; i < MAX_FIGHTERS; i++) apply_record_to_fighter(i, &turn_snapshot);
}

void reset_recording() {
  clear_recorded_frames(0);
  GameState *gs = get_game_state();
  get_local_state()->replay_mode = 0;
  gs->match_frame = 0;
  store_full_noticed = false;
  env_overflow_noticed = false;
}

int frame_is_empty() {
  const int index = get_game_state()->replay_index;
  if (!recorded_frames || !valid_index(index)) return 1;
  const RecordedFrame *rec = &recorded_frames[index];
  for (int i = 0; i < MAX_FIGHTERS; i++) {
    if (rec->count[i] != 0) return 0;
  }
  return 1;
}
