/*
 * Edits the joint states and grips of a fighter while a turn is planned. The key actions follow
 * one path: ask can_change_selected_joint, derive the new value from the current state, write it
 * through set_joint_state or set_grip, then refresh preview, room and sound. applyOpener takes its
 * fighter as an argument instead of from the selection, so it makes its own range check. The
 * selection and the players records are shared state, read afresh on each call.
 */
#include "match/joint_actions.h"

#include "audio/sound.h"
#include "net/turn_commit.h"
#include "sim/body_forces.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "sim/events.h"
#include "sim/joints.h"
#include "sim/last_moves.h"
#include "sim/records.h"
#include "sim/rules.h"

namespace {

// Hands are body numbers and wrists are joint numbers, so 11 is both the right hand and the left
// wrist. Compare each constant only with an index of its own kind.
constexpr int L_HAND = 12;
constexpr int R_HAND = 11;
constexpr int L_WRIST = 11;
constexpr int R_WRIST = 10;

// A fighter must be in the game and also have a built record, since the caller's number goes on to
// index per-fighter data.
bool is_game_fighter(int fighter) {
  return fighter >= 0 && fighter < get_game_state()->num_players && fighter < built_fighter_count &&
         fighter < MAX_FIGHTERS;
}

bool gripping_forbidden() { return (get_rules()->flags & RULE_FLAG_NO_GRIP) != 0; }

void refresh_with(void (*play_click)()) {
  restart_ghost_preview(1);
  // Online the room sees the plan as a real-time ghost (throttled by the sender).
  net_send_rtghost();
  play_click();
}

int selected_fighter() { return get_local_state()->selected_player; }
int selected_joint() { return get_local_state()->selected_joint; }

// Writes a state into the selected joint and refreshes.
void set_selected_and_refresh(int state) {
  set_joint_state(selected_fighter(), selected_joint(), state);
  refresh_after_change();
}

void set_both_grips(int fighter, int value) {
  set_grip(fighter, L_HAND, value);
  set_grip(fighter, R_HAND, value);
}

// 0 means the letter names no state; applyOpener then leaves that joint as it is.
int opener_state(char c) {
  switch (c) {
    case 'f': return MOTOR_FWD;
    case 'b': return MOTOR_BACK;
    case 'h': return MOTOR_HOLD;
    case 'r': return MOTOR_RELAX;
    default: return 0;
  }
}

int opener_grip(char c) { return c == '+' ? GRIP_GRAB : c == '-' ? GRIP_RELEASE : GRIP_NONE; }

}  // namespace

void refresh_after_change() { refresh_with(play_joint_change_sound); }
void refresh_after_hold() { refresh_with(play_joint_hold_sound); }

void joint_set_forward() {
  if (!can_change_selected_joint(false, false)) return;
  if (set_joint_state(selected_fighter(), selected_joint(), MOTOR_FWD) == 0) refresh_after_change();
}

void joint_set_backward() {
  if (!can_change_selected_joint(false, false)) return;
  if (set_joint_state(selected_fighter(), selected_joint(), MOTOR_BACK) == 0) refresh_after_change();
}

// From forward (1) the subtraction gives 0, which wraps to relax (4); a joint with no state yet
// (0) also lands on relax.
void joint_cycle_prev() {
  if (!can_change_selected_joint(false, false)) return;
  const int state = get_joint_state(selected_fighter(), selected_joint()) - 1;
  set_selected_and_refresh(state <= 0 ? MOTOR_RELAX : state);
}

void joint_cycle_next() {
  if (!can_change_selected_joint(false, false)) return;
  const int state = get_joint_state(selected_fighter(), selected_joint()) + 1;
  set_selected_and_refresh(state >= 5 ? MOTOR_FWD : state);
}

void joint_toggle_fwd_back() {
  if (!can_change_selected_joint(false, false)) return;
  const int state = get_joint_state(selected_fighter(), selected_joint());
  set_selected_and_refresh(state == MOTOR_FWD ? MOTOR_BACK : MOTOR_FWD);
}

void joint_toggle_hold_relax() {
  if (!can_change_selected_joint(false, false)) return;
  const int state = get_joint_state(selected_fighter(), selected_joint());
  set_selected_and_refresh(state == MOTOR_HOLD ? MOTOR_RELAX : MOTOR_HOLD);
}

void joints_repeat_last_move() {
  if (!can_change_selected_joint(true, true)) return;
  const int fighter = selected_fighter();
  bool changed = false;
  for (int j = 0; j < NUM_JOINTS; j++) {
    // Broken joints are skipped, so they neither take a state nor count as a change.
    if (players[fighter].joint_state[j].break_state != 0) continue;
    if (set_joint_state(fighter, j, last_moves[fighter][j]) == 0) changed = true;
  }
  // One refresh covers the whole batch: a single preview rebuild and sound, however many joints
  // changed.
  if (changed) refresh_after_change();
}

void joints_toggle_all_hold_relax() {
  if (!can_change_selected_joint(true, true)) return;
  const int fighter = selected_fighter();
  bool any_holds = false;
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (get_joint_state(fighter, j) == MOTOR_HOLD) any_holds = true;
  }
  set_all_joint_states(fighter, any_holds ? MOTOR_RELAX : MOTOR_HOLD);
  refresh_after_hold();
}

// A pending grip outranks the current one, so a second press in the same turn undoes the first.
// One grabbing hand is enough to release both: pending grab and release gives release for both.
void toggle_both_grips() {
  if (!can_change_selected_joint(true, false)) return;
  if (gripping_forbidden()) return;
  const int fighter = selected_fighter();
  const Player &p = players[fighter];
  int value = GRIP_GRAB;
  if (p.grip_pending[0] == GRIP_GRAB || p.grip_pending[1] == GRIP_GRAB) {
    value = GRIP_RELEASE;
  } else if (p.grip_pending[0] == GRIP_RELEASE || p.grip_pending[1] == GRIP_RELEASE) {
    value = GRIP_GRAB;
  } else if (p.grip[0] == GRIP_GRAB || p.grip[1] == GRIP_GRAB) {
    value = GRIP_RELEASE;
  }
  set_both_grips(fighter, value);
  refresh_after_change();
}

int toggle_selected_grip() {
  if (!can_change_selected_joint(true, false)) return 0;
  if (gripping_forbidden()) return 0;
  const int joint = selected_joint();
  const int body = get_local_state()->selected_body;
  int hand;
  // The left hand is tested first, so a selected left wrist wins over whatever body is selected.
  if (joint == L_WRIST || body == L_HAND) {
    hand = L_HAND;
  } else if (joint == R_WRIST || body == R_HAND) {
    hand = R_HAND;
  } else {
    return 0;
  }
  const int fighter = selected_fighter();
  const int slot = hand_grip_index(hand);
  const Player &p = players[fighter];
  int value;
  if (p.grip_pending[slot] == GRIP_GRAB) {
    value = GRIP_RELEASE;
  } else if (p.grip_pending[slot] == GRIP_RELEASE) {
    value = GRIP_GRAB;
  } else if (p.grip[slot] == GRIP_GRAB) {
    value = GRIP_RELEASE;
  } else if (p.grip[slot] == GRIP_NONE || p.grip[slot] == GRIP_RELEASE) {
    value = GRIP_GRAB;
  } else {
    // A current grip with any other value is cleared to no grip instead of being toggled.
    value = GRIP_NONE;
  }
  set_grip(fighter, hand, value);
  refresh_after_change();
  return 1;
}

int applyOpener(int fighter, const char *text) {
  if (text == nullptr || !is_game_fighter(fighter)) return 1;
  // The text may be shorter than an opener: nothing is read past its terminator.
  int i = 0;
  // An unknown letter still uses up its position, so later letters keep their joints.
  for (; i < NUM_JOINTS && text[i] != '\0'; i++) {
    const int state = opener_state(text[i]);
    if (state != 0) set_joint_state(fighter, i, state);
  }
  if (!gripping_forbidden()) {
    // Grip letters count only after all 22 joint letters. With 10 letters i stops at 10 and both
    // grips become none; with 23 the left is read, and the right reads the terminator.
    const char left = i == NUM_JOINTS ? text[NUM_JOINTS] : '\0';
    const char right = left != '\0' ? text[NUM_JOINTS + 1] : '\0';
    set_grip(fighter, L_HAND, opener_grip(left));
    set_grip(fighter, R_HAND, opener_grip(right));
  }
  refresh_after_change();
  return 0;
}
