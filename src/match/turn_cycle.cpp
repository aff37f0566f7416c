#include "match/turn_cycle.h"

#include <climits>

#include "audio/sound.h"
#include "net/services.h"
#include "script/lua/lua_budget.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/joints.h"
#include "sim/last_moves.h"
#include "match/game_starts.h"
#include "match/online_commit.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/turns.h"

// A turn of L frames sets turn_frame to L + 1, so L stays below INT_MAX.
static int usable_turn_length(int frames) {
  if (frames < 1) return 1;
  return frames > INT_MAX - 1 ? INT_MAX - 1 : frames;
}

// The list entry for match_turn. The count is held to 1..32 so that zeroed rules
// neither divide by zero nor read past the list.
static int listed_turn_length(const RuleSet *rules, int turn) {
  int count = rules->turnframes_count;
  if (count < 1) count = 1;
  if (count > RULE_TURNFRAMES_MAX) count = RULE_TURNFRAMES_MAX;
  int i = turn % count;
  if (i < 0) i += count;
  return usable_turn_length(rules->turnframes[i]);
}

// The length of a turn that starts without an explicit length.
static int rules_turn_length() {
  GameState *gs = get_game_state();
  const RuleSet *rules = get_rules();
  if (get_local_state()->game_type == GAME_TYPE_ONLINE && gs->match_frame < rules->opening_frames) {
    return usable_turn_length(rules->opening_turnframes);
  }
  const int length = listed_turn_length(rules, gs->match_turn);
  gs->match_turn++;
  return length;
}

void start_turn(int frames) {
  GameState *gs = get_game_state();
  if (gs->game_paused == GAME_PAUSED) return;
  const int length = frames > 0 ? usable_turn_length(frames) : rules_turn_length();
  gs->turn_frame = length + 1;
  // Ending the preview freezes the game, never pauses it (a paused game returned
  // above): the turn runs.
  end_ghost_preview();
  gs->game_paused = GAME_RUNNING;
  note_frames_started();
}

// Asked where the frames start rather than where the match ends: a script's call
// returns at once and the frames it started run in the display passes after it,
// outside any script. The player's own keys commit turns outside any script too
// (their hooks have returned by then), so the player's turns never count.
void note_frames_started() {
  if (lua_script_running()) get_local_state()->script_match = 1;
}

int next_turn_frames() {
  GameState *gs = get_game_state();
  const int length = listed_turn_length(get_rules(), gs->match_turn);
  gs->match_turn++;
  return length + 1;
}

int start_reaction_timer() {
  LocalState *ls = get_local_state();
  // Both values may come from outside (a rule line); the sum must not overflow.
  long long deadline = static_cast<long long>(ls->frame_tick) +
                       static_cast<long long>(get_rules()->reactiontime) * 1000;
  if (deadline > INT_MAX) deadline = INT_MAX;
  if (deadline < INT_MIN) deadline = INT_MIN;
  ls->turn_timeout = static_cast<int>(deadline);
  return ls->turn_timeout;
}

// Online end of a turn: the server's state replaces the local one only when it
// arrived whole; partial data are dropped either way.
static void take_over_server_state() {
  const int n = fighter_count();
  bool complete = true;
  for (int i = 0; i < n; i++) {
    if (!has_complete_states(&players[i])) complete = false;
  }
  if (complete) {
    for (int i = 0; i < n; i++) apply_staged_state(i);
    apply_staged_objects();
  }
  for (int i = 0; i < n; i++) players[i].staged_flags = 0;
  get_game_state()->received = 0;
}

void end_turn() {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  ghost_track_complete = 0;

  if (ls->game_type == GAME_TYPE_ONLINE) {
    take_over_server_state();
    if (ls->own_fighter == -1) {
      gs->game_paused = GAME_FROZEN;
      if (ghost_option == GHOST_OPTION_ALL) {
        toggle_ghost_all();
      } else if (ghost_option == GHOST_OPTION_OWN) {
        toggle_ghost_self();
      }
    } else {
      start_ghost_preview_for(ls->selected_player);
      if (ghost_option == GHOST_OPTION_ALL) toggle_ghost_all();
    }
    if (ls->record_mode == RECORD_NORMAL || ls->own_fighter == -1) {
      start_reaction_timer();
    } else if (ls->record_mode == RECORD_BATCH_COMMITTED) {
      // The committed batch turn has run: plan the next one from here.
      ls->record_mode = RECORD_BATCH_OPEN;
      start_reaction_timer();
      gs->batch_frame = gs->match_frame;
    }
    turn_alert_clear();
  } else if (ghost_option == GHOST_OPTION_ALL || ls->selected_player == -1) {
    start_ghost_preview_all();
  } else {
    start_ghost_preview_for(ls->selected_player);
  }

  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    players[i].move_count = 0;
    players[i].states_sent = 0;
  }
  lua_hook_enter_freeze(get_lua_host());
}

void check_ready_timeout() {
  LocalState *ls = get_local_state();
  if (ls->turn_timeout == 0 || ls->game_type != GAME_TYPE_ONLINE || ls->num_bouts < get_game_state()->num_players) {
    return;
  }
  // A client without a selected fighter has nothing to plan; its commit sends nothing.
  if (ls->selected_player == -1) commit_turn(0);
  if (ls->turn_timeout < ls->frame_tick) {
    commit_turn(0);
    ls->turn_timeout = 0;
  }
}

void sync_online_turn() {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  turn_started = 0;

  // A game the client left after a physics failure runs no more turns: it waits,
  // still in the room, for the server's next game.
  if (ls->game_type == GAME_TYPE_ONLINE && net_is_connected() && !gs->ended_by_failure && all_states_received()) {
    const int n = fighter_count();
    for (int i = 0; i < n; i++) {
      players[i].turn_ready = 0;
      players[i].ready = 0;
    }
    if (gs->game_paused != GAME_PAUSED) {
      gs->turn_frame = rules_turn_length() + 1;
      end_ghost_preview();  // freezes, never pauses: the turn runs
      gs->game_paused = GAME_RUNNING;
    }
    turn_started = 1;
  }

  if (ls->replay_mode != 0) return;
  if (ls->game_type == GAME_TYPE_LOCAL) {
    if (gs->game_over == 1) return;
  } else if (ls->game_type == GAME_TYPE_ONLINE) {
    if (get_match_result()->win_pending) return;
  } else {
    return;
  }

  if (gs->turn_frame != 0) {
    gs->turn_frame--;
    if (gs->turn_frame == 0) {
      end_turn();
      play_pending_event_sounds();
    }
    return;
  }
  check_ready_timeout();
}

namespace {

void commit_turn_by(int step, bool by_player) {
  if (get_local_state()->game_type == GAME_TYPE_ONLINE) {
    commit_turn_online(step, by_player);
    return;
  }
  const int n = fighter_count();
  for (int i = 0; i < n && i < built_fighter_count; i++) {
    for (int j = 0; j < NUM_JOINTS; j++) last_moves[i][j] = get_joint_state(i, j);
  }
  play_freeze_exit_sound();
  lua_hook_exit_freeze(get_lua_host());
  start_turn(step);
}

}  // namespace

void commit_turn(int step) { commit_turn_by(step, false); }

void commit_player_turn(int step) { commit_turn_by(step, true); }
