/*
 * Judges whether the player may alter the selected joint, reads or sets that joint's planned
 * state, and turns states into opener letters and captions. The selection comes from the shared
 * local state, and its fighter number is checked against the game before a fighter record is used.
 * Planned states go through get_joint_state and set_joint_state; no motor is driven here. The
 * setter does not ask can_change_selected_joint, so that question is the caller's.
 */
#include "sim/joint_choice.h"

#include <cstdio>

#include "sim/body_forces.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/joints.h"
#include "sim/records.h"

namespace {

// clang-format off
const char *const joint_names[NUM_JOINTS] = {
  "NECK", "CHEST", "LUMBAR", "ABS", "RIGHT PECS", "RIGHT SHOULDER", "RIGHT ELBOW",
  "LEFT PECS", "LEFT SHOULDER", "LEFT ELBOW", "RIGHT WRIST", "LEFT WRIST", "RIGHT GLUTE",
  "LEFT GLUTE", "RIGHT HIP", "LEFT HIP", "RIGHT KNEE", "LEFT KNEE", "RIGHT ANKLE", "LEFT ANKLE",
};

// Captions of forward (column 0) and back (column 1) by the kind of joint.
enum CaptionKind { CAPTION_CHEST, CAPTION_LUMBAR, CAPTION_BENDER, CAPTION_SHOULDER, CAPTION_OTHER };
// Rows stand in CaptionKind order because the kind is the row index: a shoulder (joint 5) going
// forward reads row 3, column 0, "LOWERING".
const char *const motion_captions[5][2] = {
  {"RIGHT ROTATING", "LEFT ROTATING"},
  {"RIGHT BENDING",  "LEFT BENDING"},
  {"CONTRACTING",    "EXTENDING"},
  {"LOWERING",       "RAISING"},
  {"EXTENDING",      "CONTRACTING"},
};
// clang-format on

CaptionKind caption_kind(int joint) {
  switch (joint) {
    case 1: return CAPTION_CHEST;
    case 2: return CAPTION_LUMBAR;
    case 3: case 12: case 13: case 14: case 15: case 18: case 19: return CAPTION_BENDER;
    case 5: case 8: return CAPTION_SHOULDER;
    default: return CAPTION_OTHER;
  }
}

bool is_online() { return get_local_state()->game_type == GAME_TYPE_ONLINE; }

// The player count alone is not enough: the fighter must also be built and lie within the players
// array before its record is indexed.
bool is_game_fighter(int fighter) {
  return fighter >= 0 && fighter < get_game_state()->num_players && fighter < built_fighter_count &&
         fighter < MAX_FIGHTERS;
}

int selected_fighter() { return get_local_state()->selected_player; }
int selected_joint() { return get_local_state()->selected_joint; }

char opener_letter(int state) {
  switch (state) {
    case MOTOR_FWD: return 'f';
    case MOTOR_BACK: return 'b';
    case MOTOR_HOLD: return 'h';
    case MOTOR_RELAX: return 'r';
    default: return 'x';
  }
}

}  // namespace

int can_change_selected_joint(bool no_joint_ok, bool ignore_break) {
  const GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  if (ls->replay_mode != 0) return 0;
  if (ls->selected_joint == -1 && !no_joint_ok) return 0;
  if (ls->selected_player == -1) return 0;
  if (is_online() && ls->own_fighter == -1) return 0;
  if (is_turn_running() == 1) return 0;
  if (gs->game_over != 0) return 0;
  // A console or script may have left any number here.
  if (!is_game_fighter(ls->selected_player)) return 0;
  const Player &p = players[ls->selected_player];
  // With no_joint_ok the selection may be -1, so the range is checked before break_state is read;
  // without a joint there is no break to test.
  if (!ignore_break && ls->selected_joint >= 0 && ls->selected_joint < NUM_JOINTS &&
      p.joint_state[ls->selected_joint].break_state != 0) {
    return 0;
  }
  // clear_move_counters sets this back to 0, which opens the choice again.
  if (p.states_sent != 0) return 0;
  if (is_online() && enough_bouts() == 0) return 0;
  return p.disqualified == 0 ? 1 : 0;
}

int get_selected_joint_state() {
  if (!is_game_fighter(selected_fighter())) return -1;
  // A selected joint of -1 needs no test here: get_joint_state's own range check turns it into -1.
  return get_joint_state(selected_fighter(), selected_joint());
}

int set_selected_joint_state(int state) {
  if (!is_game_fighter(selected_fighter())) return -1;
  return set_joint_state(selected_fighter(), selected_joint(), state);
}

int format_opener(int fighter, char *out) {
  if (out == nullptr) return 1;
  out[0] = '\0';
  if (fighter < 0 || fighter >= built_fighter_count) return 1;
  // A letter shows the pending choice where there is one, otherwise the motor's present state;
  // twenty holds without grips give twenty times h, then "--".
  for (int j = 0; j < NUM_JOINTS; j++) out[j] = opener_letter(get_joint_state(fighter, j));
  out[NUM_JOINTS] = get_hand0_grip(fighter) ? '+' : '-';
  out[NUM_JOINTS + 1] = get_hand1_grip(fighter) ? '+' : '-';
  out[OPENER_LENGTH] = '\0';
  return 0;
}

void printOpener(int fighter) {
  char letters[OPENER_LENGTH + 1];
  if (format_opener(fighter, letters) != 0) return;
  printf("/runopener %s %i\n", letters, fighter);
}

const char *joint_display_name(int joint) {
  return joint >= 0 && joint < NUM_JOINTS ? joint_names[joint] : "XXX";
}

const char *joint_state_caption(int state, int joint) {
  switch (state) {
    case MOTOR_FWD: return motion_captions[caption_kind(joint)][0];
    case MOTOR_BACK: return motion_captions[caption_kind(joint)][1];
    case MOTOR_HOLD: return "HOLDING";
    case MOTOR_RELAX: return "RELAXING";
    default: return "???";
  }
}
