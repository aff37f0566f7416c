#include "sim/step.h"

#include <cmath>

#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/breaks.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/ground_impacts.h"
#include "sim/hooks.h"
#include "sim/joints.h"
#include "sim/match_end.h"
#include "sim/preview_placeholders.h"
#include "sim/recording.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world_options.h"

static constexpr int BREAK_DISMEMBERED = 1;
static constexpr float MARKER_FADE_HELD = 100.0f;

// Fighters of the game whose records exist: num_players held to the built records.
static int fighter_count() {
  int n = get_game_state()->num_players;
  if (n > MAX_FIGHTERS) n = MAX_FIGHTERS;
  if (n > built_fighter_count) n = built_fighter_count;
  return n < 0 ? 0 : n;
}

static int match_over() { return sim_hooks.is_match_over ? sim_hooks.is_match_over() : 0; }
static int cache_ready() { return sim_hooks.replay_cache_ready ? sim_hooks.replay_cache_ready() : 0; }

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
static void fade_ground_markers() {
  const GameState *gs = get_game_state();
  const int dqtimeout = get_rules()->dqtimeout;
  const int n = fighter_count();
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

// Stage 1: recording or playback, the frame hook, forces and choices, the frame count.
// Returns with game_paused possibly changed by the script.
static void frame_work() {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();

  if (gs->match_frame == 0 && ls->replay_mode == 0) update_opener_texts();

  if (ls->replay_mode != 0) {
    if (replay_apply_frame(gs->match_frame, gs->replay_index) == 0) gs->replay_index++;
  } else if (gs->ghost_mode == 0) {
    if (ls->record_mode == 0 || ls->record_mode == 2) {
      record_next_frame(turn_started);
    } else if (ls->record_mode == 1 && gs->match_frame == gs->batch_frame) {
      record_frame(1, &turn_snapshot);
    }
  }

  if (gs->game_over == 0 && (ls->replay_mode != 0 || gs->ghost_mode == 0)) {
    SIM_HOOK(lua_hook_enter_frame);
  }

  int thrust_frame = gs->match_frame;
  if (gs->ghost_mode != 0) {
    thrust_frame = static_cast<int>(static_cast<float>(gs->match_frame) + gs->ghost_counter);
  }
  apply_body_thrust(thrust_frame);
  apply_pending_controls();

  if (gs->ghost_mode == 0) {
    SIM_HOOK(cache_world_frame, gs->match_frame);
    SIM_HOOK(record_speech, gs->match_frame);
    fade_ground_markers();
    gs->match_frame++;
  }
}

// Collision, the world step and its impacts; the contacts live for this step only.
static void world_step(int frame) {
  clear_triggered_actions();
  dSpaceCollide(get_main_space(), nullptr, collide_callback);
  dWorldStep(get_world(), static_cast<double>(world_options.world_stepsize));
  dJointGroupEmpty(get_contact_group());
  if (impact_count != 0) process_impacts(frame);
}

// Stage 2: the physics of the frame.
static void physics() {
  const GameState *gs = get_game_state();
  limit_velocities();
  SIM_HOOK(play_impact_sounds);
  if (gs->ghost_mode == 0) {
    world_step(gs->match_frame);
    SIM_HOOK(update_trails);
  }
}

static bool breaks_enabled() {
  return (get_rules()->flags & (RULE_FLAG_DISMEMBERMENT | RULE_FLAG_FRACTURE)) != 0;
}

static void bleed_dismembered_joints() {
  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < NUM_JOINTS; j++) {
      if (players[i].joint_state[j].break_state == BREAK_DISMEMBERED) bleed(i, j);
    }
  }
}

static void relax_losers() {
  const GameState *gs = get_game_state();
  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    if (gs->losers[i] != -1) relax_joints(i);
  }
}

// The frame in which the match ended: script hook, announcement, losers go limp,
// final record, autosave, and online the ready request every fourth match.
static void handle_match_end() {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  if (ls->replay_mode == 0) {
    SIM_HOOK(lua_hook_end_game, gs->result_type);
    if (gs->game_over == 0) return;  // the script took the result back
  }
  if (gs->gameover_timelimit == -1) return;
  announce_match_result();
  relax_losers();
  if (ls->replay_mode != 0) {
    gs->post_match_frame = gs->match_frame;
    return;
  }
  if (ls->game_type == 1) record_next_frame(1);
  SIM_HOOK(autosave_replay);  // the replay layer asks the "autosave" option
  gs->post_match_frame = gs->match_frame;
  if (ls->game_type == 1) {
    if (finished_games > 2) {
      SIM_HOOK(net_ready_or_reset);
      finished_games = 0;
    } else {
      finished_games++;
    }
  }
}

// More than POST_MATCH_FRAMES after the end: the next demonstration replay, or the
// cached replay of the match and the end of playback.
static void post_match_phase() {
  GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  if (gs->post_match_frame == 0 || gs->match_frame <= gs->post_match_frame + POST_MATCH_FRAMES) return;
  if (ls->replay_mode == 2) {
    SIM_HOOK(next_replay);
  } else {
    if (ls->game_type == 1) {
      if (cache_ready() && ls->games_started > 1) SIM_HOOK(set_match_over, 1);
    } else if (cache_ready()) {
      SIM_HOOK(set_match_over, 1);
    }
    end_replay_playback(0);
  }
  gs->post_match_frame = 0;
}

// Stage 3, every call: replay turn countdown, break tests, bleeding, the end of the
// match and the idle demonstration.
static void checks() {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();

  if (ls->game_type == 0 && ls->replay_mode != 0 && !match_over() && gs->turn_frame != 0) {
    gs->turn_frame--;
    if (gs->turn_frame == 0) toggle_freeze(0);
  }

  if (ls->replay_mode == 0 && gs->ghost_mode == 0 && gs->game_paused == 0 && gs->game_over == 0) {
    SIM_HOOK(cache_joint_states, gs->match_frame);
    if (ls->game_type == 1) {
      apply_staged_breaks(gs->match_frame);
    } else if (breaks_enabled()) {
      const int n = fighter_count();
      for (int i = 0; i < n; i++) test_joint_breaks(i);
    }
  }

  const bool previewing_live = gs->game_paused == 0 && ls->replay_mode == 0 && gs->ghost_mode != 0;
  if (!previewing_live) bleed_dismembered_joints();

  if (gs->game_over == 0) {
    bool decided = true;
    if (ls->game_type == 1) {
      apply_server_result();
    } else if (check_triggers()) {
      if (gs->game_over) {
        gs->turn_frame = 0;
      } else {
        decided = false;  // a trigger that fired without ending the match
      }
    } else {
      check_match_end();
    }
    if (decided && gs->game_over) handle_match_end();
  } else {
    post_match_phase();
  }

  if (gs->idle_deadline != 0 && gs->idle_deadline < ls->frame_tick && ls->replay_mode == 0 &&
      ls->game_type == 0) {
    ls->replay_mode = 2;
    SIM_HOOK(next_replay);
  }
}

void step_frame() {
  if (get_game_state()->game_paused == 0) {
    frame_work();
    // The script's frame hook may have paused the game.
    if (get_game_state()->game_paused == 0) physics();
  }
  checks();
}

static void relax_losers_and_record_end() {
  relax_losers();
  record_next_frame(1);
}

void step_frames(int n) {
  GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  if (gs->match_frame == 0 && ls->replay_mode == 0) update_opener_texts();

  for (int k = 0; k < n; k++) {
    record_next_frame(k == 0 ? 1 : 0);
    if (k == 0 || get_rules()->batch_frames != 0) apply_pending_controls();
    apply_body_thrust(gs->match_frame);
    gs->match_frame++;

    limit_velocities();
    world_step(gs->match_frame);

    if (breaks_enabled()) {
      const int fighters = fighter_count();
      for (int i = 0; i < fighters; i++) test_joint_breaks(i);
    }
    bleed_dismembered_joints();

    if (gs->game_over == 0) {
      if (check_triggers()) {
        if (gs->game_over) gs->turn_frame = 0;
      } else {
        check_match_end();
      }
      if (gs->game_over) {
        relax_losers_and_record_end();
        return;
      }
    }
  }
}

void accumulate_impact(int fighter, dBodyID body) {
  if (fighter < 0 || fighter >= built_fighter_count || !body) return;
  const dReal *v = dBodyGetLinearVel(body);
  players[fighter].impact += static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

void advance_match_frame() { get_game_state()->match_frame++; }
