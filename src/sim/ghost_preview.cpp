#include "sim/ghost_preview.h"

#include <cstdio>
#include <cstdlib>

#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_cache.h"
#include "sim/ghosts.h"
#include "sim/grips.h"
#include "sim/events.h"
#include "sim/joints.h"
#include "sim/number_lists.h"
#include "sim/records.h"
#include "sim/step.h"
#include "sim/turns.h"
#include "sim/world.h"

// clang-format off
const GhostModeRow ghost_mode_table[GHOST_MODE_COUNT] = {
  {"",          1.0f, 100, 0xb},
  {"long",      1.0f, 400, 0x3},
  {"turnframe", 0.5f,  -1, 0x6},
  {"stats",     1.0f, 100, 0x1b},
  {"console",   1.0f, 100, 0xb},
  {"slow",      0.5f, 100, 0x3},
};
// clang-format on

int ghost_track_complete;
int ghost_option;
int ghost_reload_pending;

// Fighter records and their ghost copies that exist: below 2n and built.
static int record_count() {
  const int r = 2 * fighter_count();
  return r < built_fighter_count ? r : built_fighter_count;
}

// A fighter of the game whose ghost copy was built.
static bool is_game_fighter(int fighter) {
  const int n = fighter_count();
  return fighter >= 0 && fighter < n && n + fighter < built_fighter_count;
}

static bool match_finished() { return get_game_state()->game_over != 0; }

static void store_frame(int frame) {
  // The store holds GHOST_TRACK_STORE_FRAMES frames; "long" tracks (400) and the
  // unclamped turnframes length reach far beyond it.
  if (frame < 0 || frame >= GHOST_TRACK_STORE_FRAMES) return;
  store_ghost_frame(frame);
}

// Leaving: the ghost copies off, the fighters, the main objects and the live blood
// drops back on.
static void leave_preview() {
  GameState *gs = get_game_state();
  gs->ghost_mode = 0;
  gs->ghost_counter = 0;
  const int records = record_count();
  for (int r = 0; r < records; r++) {
    if (players[r].not_recorded) {
      disable_fighter(r);
    } else {
      enable_fighter(r);
    }
  }
  enable_live_blood_drops();
  enable_env_objects();
  disable_ghost_env_objects();
}

// Every start: everything of the main world rests, and the ghosts let go of what
// they held in the last preview.
static void prepare_start() {
  const int records = record_count();
  for (int r = 0; r < records; r++) disable_fighter(r);
  disable_blood_drops();
  disable_env_objects();
  const int n = fighter_count();
  for (int r = n; r < records; r++) destroy_fighter_grab_joints(r);
  get_game_state()->ghost_speed = 1.0f;
}

int start_ghost_preview(int fighter) {
  if (fighter != -1 && !is_game_fighter(fighter)) return 1;
  GameState *gs = get_game_state();
  const int ghost = fighter_count() + fighter;
  prepare_start();
  if (fighter != -1) enable_fighter(ghost);
  enable_ghost_env_objects();
  gs->ghost_counter = 0;
  gs->ghost_mode = 1;
  if (fighter != -1) copy_fighter_to_ghost(fighter, ghost);
  copy_env_to_ghost();
  if (fighter != -1) copy_grab_joints_to_ghost(fighter, ghost);
  gs->game_paused = GAME_RUNNING;
  return 0;
}

int start_ghost_preview_for(int fighter) { return start_ghost_preview(fighter); }

void start_ghost_preview_all() {
  GameState *gs = get_game_state();
  ghost_track_complete = 0;
  prepare_start();
  const int n = fighter_count();
  const int records = record_count();
  for (int r = n; r < records; r++) enable_fighter(r);
  enable_ghost_env_objects();
  gs->ghost_counter = 0;
  gs->ghost_mode = 2;
  for (int i = 0; n + i < records; i++) copy_fighter_to_ghost(i, n + i);
  copy_env_to_ghost();
  for (int i = 0; n + i < records; i++) copy_grab_joints_to_ghost(i, n + i);
  gs->game_paused = GAME_RUNNING;
}

void end_ghost_preview() {
  leave_preview();
  freeze_game_state();
}

void restart_ghost_preview(int clear_complete) {
  if (clear_complete) ghost_track_complete = 0;
  const GameState *gs = get_game_state();
  const int selected = get_local_state()->selected_player;
  if (gs->ghost_mode == 2) {
    end_ghost_preview();
    start_ghost_preview_all();
  } else if (gs->ghost_mode == 1) {
    // A selection that is no fighter of the game would end the preview without a
    // new one; the running preview is kept instead.
    if (selected != -1 && !is_game_fighter(selected)) return;
    end_ghost_preview();
    start_ghost_preview(selected);
  }
}

// trunc(match_frame + ghost_counter), held to the int range: match_frame may come
// from a server line.
static int thrust_frame() {
  const GameState *gs = get_game_state();
  const float sum = static_cast<float>(gs->match_frame) + gs->ghost_counter;
  if (!(sum < 2147483648.0f)) return 2147483647;
  if (sum < -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(sum);
}

// The blood drops rest while the ghosts run, but limit_velocities still gives every
// live drop its drag. ODE clears the force of stepped bodies only, so the drag would
// pile up over the preview and jolt the drops when the turn starts, making the
// match depend on how long the player watched.
static void clear_resting_drop_forces() {
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    const BloodDrop &d = blood_drops[i];
    if (d.life == 0 || !d.body || dBodyIsEnabled(d.body)) continue;
    dBodySetForce(d.body, 0, 0, 0);
    dBodySetTorque(d.body, 0, 0, 0);
  }
}

bool step_ghost() {
  GameState *gs = get_game_state();
  if (gs->ghost_mode == 0 || !world_exists()) return true;

  if (gs->ghost_counter == 0.0f) store_frame(0);
  apply_body_thrust(thrust_frame());
  apply_pending_controls();
  limit_velocities();
  clear_resting_drop_forces();

  // Only the ghost space collides; the real fighters, objects and drops are
  // disabled, so only the ghost bodies move.
  if (!collide_and_step(get_ghost_space())) {
    // The fresh world holds no preview: its ghosts are built at rest.
    gs->ghost_mode = 0;
    gs->ghost_counter = 0;
    ghost_track_complete = 0;
    return false;
  }

  gs->ghost_counter += 1.0f;
  if (gs->ghost_counter < static_cast<float>(gs->ghost_length)) {
    store_frame(static_cast<int>(gs->ghost_counter));
  } else if (gs->ghost_restart) {
    restart_ghost_preview(0);
    gs->ghost_restart = 0;
  } else {
    ghost_track_complete = 1;
    gs->ghost_counter = 0;
  }
  return true;
}

void advance_ghost_counter() {
  GameState *gs = get_game_state();
  gs->ghost_counter += 1.0f;
  // In double: ghost_length - 2 must not overflow for a length from a rule line.
  if (static_cast<double>(gs->ghost_counter) < static_cast<double>(gs->ghost_length) - 2.0) return;
  if (gs->ghost_restart) {
    ghost_track_complete = 0;
    restart_rt_ghost();
  } else {
    gs->ghost_counter = 1.0f;
  }
}

int advance_ghost_by_step() {
  GameState *gs = get_game_state();
  const float before = gs->ghost_counter;
  gs->ghost_counter += gs->ghost_step;
  if (static_cast<long long>(gs->ghost_counter) == static_cast<long long>(before)) return 1;
  if (gs->ghost_counter < static_cast<float>(gs->ghost_length)) return 0;
  if (gs->ghost_flags & GHOST_FLAG_RELOAD) {
    ghost_reload_pending = 1;
    return 0;
  }
  return 1;
}

void set_ghost_step_and_length(float step, int length) {
  GameState *gs = get_game_state();
  gs->ghost_step = step;
  gs->ghost_length = length;
  restart_ghost_preview(0);
}

int set_ghost_mode(int index) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  if (index < 0 || index >= GHOST_MODE_COUNT) return 1;
  if (is_turn_running() || match_finished() || ls->replay_mode == 1) return 1;
  // Consoles and scripts may have left any number in selected_player.
  const int selected = ls->selected_player;
  if (selected != -1 && !is_game_fighter(selected)) return 1;
  if (gs->ghost_mode == 0 && selected == -1 && !is_game_fighter(0)) return 1;

  const GhostModeRow &row = ghost_mode_table[index];
  gs->ghost_step = row.step;
  gs->ghost_flags = row.flags;
  gs->ghost_length = (row.flags & GHOST_FLAG_TURNFRAMES) ? gs->first_turnframes : row.length;

  if (gs->ghost_mode == 0) {
    int fighter = selected;
    if (fighter == -1) {
      fighter = 0;
      if (ls->game_type == GAME_TYPE_LOCAL) ls->selected_player = 0;
    }
    start_ghost_preview(fighter);
  } else if ((row.flags & GHOST_FLAG_TOGGLES) && index == gs->ghost_mode_index) {
    end_ghost_preview();
  } else {
    restart_ghost_preview(0);
  }
  gs->ghost_mode_index = index;
  return 0;
}

void toggle_ghost_self() {
  const GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  if (match_finished()) return;
  if (ls->replay_mode == 0) {
    if (ls->selected_player == -1) {
      if (is_game_fighter(0)) {
        ls->selected_player = 0;
        start_ghost_preview(0);
        ghost_option = GHOST_OPTION_OWN;
      }
    } else if (gs->ghost_mode == 1) {
      end_ghost_preview();
      ghost_option = GHOST_OPTION_OFF;
    } else if (start_ghost_preview(ls->selected_player) == 0) {
      ghost_option = GHOST_OPTION_OWN;
    }
  }
  ghost_track_complete = 0;
}

void toggle_ghost_all() {
  if (is_turn_running()) return;
  if (get_game_state()->ghost_mode == 2) {
    end_ghost_preview();
    ghost_option = GHOST_OPTION_OFF;
  } else {
    start_ghost_preview_all();
    ghost_option = GHOST_OPTION_ALL;
  }
  ghost_track_complete = 0;
}

void cycle_ghost_for(int fighter) {
  const GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  if (!is_game_fighter(fighter)) return;
  if (match_finished() || ls->replay_mode != 0 || is_turn_running()) return;
  if (gs->ghost_mode == 0) {
    ls->selected_player = fighter;
    start_ghost_preview(fighter);
    ghost_option = GHOST_OPTION_OWN;
  } else if (gs->ghost_mode == 1) {
    if (fighter == ls->selected_player) {
      end_ghost_preview();
      ghost_option = GHOST_OPTION_OFF;
    } else {
      start_ghost_preview_all();
      ghost_option = GHOST_OPTION_ALL;
    }
    ls->selected_player = -1;
  } else if (gs->ghost_mode == 2 && fighter_count() == 2) {
    end_ghost_preview();
    ls->selected_player = 1 - fighter;
    start_ghost_preview(1 - fighter);
  }
  ghost_track_complete = 0;
}

void mark_rt_ghost_dirty() {
  GameState *gs = get_game_state();
  gs->ghost_restart = 1;
  gs->rt_ghost = 1;
}

void restart_rt_ghost() {
  get_game_state()->rt_ghost = 1;
  restart_ghost_preview(1);
}

int apply_rtghost_line(int fighter, const char *text) {
  if (fighter < 0 || fighter >= fighter_count() || fighter >= built_fighter_count || !text) return 1;
  int values[RTGHOST_VALUES];
  // Without its 23rd number a payload lacks the frame its moves belong to: a part
  // of it would mix two moments of the sender's plan, so it is dropped whole. (A
  // payload that ends in a blank reads as zeros up to the 23rd, as every list does.)
  if (parse_int_list(text, RTGHOST_VALUES, values) < RTGHOST_VALUES) return 1;
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (values[j] < MOTOR_NONE || values[j] > MOTOR_RELAX) return 1;
  }
  for (int j = 0; j < NUM_JOINTS; j++) set_rtghost_move(fighter, j, values[j]);
  set_rtghost_grip(fighter, BODY_L_HAND, values[20] != 0 ? GRIP_GRAB : GRIP_RELEASE);
  set_rtghost_grip(fighter, BODY_R_HAND, values[21] != 0 ? GRIP_GRAB : GRIP_RELEASE);
  set_rtghost_frame(fighter, values[22]);
  return 0;
}

int format_rtghost_line(char *out, int size, int fighter, const int states[20], int left_grip,
                        int right_grip, int frame) {
  if (!out || size < 1) return -1;
  int length = snprintf(out, static_cast<size_t>(size), "RTGHOST %i;", fighter);
  for (int j = 0; j < NUM_JOINTS && length >= 0 && length < size; j++) {
    length += snprintf(out + length, static_cast<size_t>(size - length), "%i ", states[j]);
  }
  if (length >= 0 && length < size) {
    length += snprintf(out + length, static_cast<size_t>(size - length), "%i %i %i\n", left_grip,
                       right_grip, frame);
  }
  if (length < 0 || length >= size) {
    out[0] = '\0';
    return -1;
  }
  return length;
}

int format_test_rtghost_line(int fighter, char *out) {
  int states[NUM_JOINTS];
  for (int &s : states) s = rand() % 4;
  return format_rtghost_line(out, RTGHOST_LINE_SIZE, fighter, states, 1, 2, get_game_state()->match_frame);
}
