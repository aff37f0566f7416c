#include "match/game_starts.h"

#include <cstring>

#include "audio/sound.h"
#include "cosmetics/cosmetics.h"
#include "cosmetics/effects.h"
#include "customs/customs_lines.h"
#include "files/replay_cache.h"
#include "net/account.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "keyframes/keyframes.h"
#include "script/chat/chat.h"
#include "script/script.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "sim/events.h"
#include "match/step_frame.h"
#include "sim/joints.h"
#include "sim/match_end.h"
#include "sim/last_moves.h"
#include "match/new_game.h"
#include "match/playback.h"
#include "match/turn_cycle.h"
#include "sim/recording.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/util.h"

namespace {

// The take-over refuses the last 99 cached frames: too close to the end to play on.
constexpr int EDIT_END_MARGIN = 99;

bool is_online() { return get_local_state()->game_type == GAME_TYPE_ONLINE; }
bool match_over() { return is_match_over() != 0; }
bool ghost_preview_shown() { return get_game_state()->ghost_mode != 0; }

double replay_speed() { return current_replay_speed(); }
double remembered_speed() { return remembered_replay_speed(); }
void set_replay_speed(double speed) { store_replay_speed(speed); }
void set_remembered_speed(double speed) { set_remembered_replay_speed(speed); }
LuaHost *host() { return get_lua_host(); }

void set_name(int fighter, const char *name) {
  Player &p = players[fighter];
  n_strncpyz(p.name, name, NAME_SIZE);
  n_strncpyz(p.custom_name, name, NAME_SIZE);
}

// The fighters other than the player's hold every joint, so that a fresh local
// game does not start with limp opponents.
void hold_further_fighters(const RuleSet *rules) {
  for (int i = 1; i < rules->numplayers && i < MAX_FIGHTERS; i++) set_all_joint_states(i, MOTOR_HOLD);
}

// What every local start does before the new game itself: out of any replay, the
// teams assigned, the last game's customs and bout counts cleared.
void prepare_local_start(bool clear_stains_and_moves) {
  LocalState *ls = get_local_state();
  ls->replay_mode = 0;
  lua_hook_leave_game(host());
  RuleSet *rules = get_local_rules();
  if (rules->teams > 1) assign_teams(rules);
  if (clear_stains_and_moves) clear_floor_stains();
  clear_customs();
  ls->num_bouts = 0;
  ls->num_spectators = 0;
  if (clear_stains_and_moves) clear_last_moves();
  ls->games_started = 0;
  set_player_name(0, local_player_name());
  reset_default_fighter_names();
}

}  // namespace

void leave_room_game() {
  clear_customs();
  init_new_game(GAME_TYPE_ONLINE, 0, get_online_rules(), 0);
}

void start_online_game() {
  lua_hook_leave_game(host());
  clear_floor_stains();
  clear_customs();
  clear_bouts();
  get_local_state()->games_started = 0;
  clear_last_moves();
  GameState *gs = get_game_state();
  gs->wins[0] = gs->wins[1] = 0;
  set_name(0, "kelm");
  set_name(1, "ziz");
  init_new_game(GAME_TYPE_ONLINE, 0, get_online_rules(), 0);
  get_local_state()->names_shown = 0;
  lua_hook_new_mp_game(host());
  clear_camera_keyframes();
}

void start_local_game() {
  prepare_local_start(true);
  init_new_game(GAME_TYPE_LOCAL, 0, get_local_rules(), 0);
  hold_further_fighters(get_local_rules());
  lua_hook_new_game(host());
  clear_camera_keyframes();
}

void start_editor_game() {
  prepare_local_start(false);
  restart_game_with_rules(GAME_TYPE_LOCAL, 0, get_local_rules(), 0);
  hold_further_fighters(get_local_rules());
  lua_hook_new_game(host());
  clear_camera_keyframes();
}

int start_script_game(const char *script) {
  // A lesson whose script is not there would be a plain game with no word: the
  // chat says what is missing and the game on show stays.
  if (script != nullptr && lua_check_script(host(), script) != 0) return 1;
  // Out of any replay first, as every local start: a lesson opened over the
  // demonstration is the player's game, which plays the local rules and the current
  // mod version, not a start the demonstration's replay mode would take for its own
  // (the new game clears the mode only once its rules and world are made).
  get_local_state()->replay_mode = 0;
  lua_hook_leave_game(host());
  lua_hook_new_game(host());
  if (script != nullptr) lua_load_script(host(), script);
  chat_clear_all();
  clear_customs();
  clear_floor_stains();
  init_new_game(GAME_TYPE_LOCAL, 0, get_local_rules(), 0);
  hold_further_fighters(get_local_rules());
  set_rule_both("matchframes", "100", get_rules());
  // The lesson's length is what it started with, as /set lists it.
  get_game_start_rules()->matchframes = get_rules()->matchframes;
  lua_hook_new_game(host());
  return 0;
}

void start_replay_game(RuleSet *rules) {
  clear_floor_stains();
  init_new_game(GAME_TYPE_LOCAL, 1, rules, 1);
}

void cancel_autosave() { get_local_state()->autosave_enabled = 0; }

void pause_game() {
  if (get_local_state()->replay_mode != 0) return;
  if (ghost_preview_shown()) end_ghost_preview();
  get_game_state()->game_paused = GAME_PAUSED;
  toggle_ghost_self();
  play_freeze_enter_sound();
  lua_hook_enter_freeze(host());
}

void unpause_game() {
  if (get_local_state()->replay_mode != 0) return;
  get_game_state()->game_paused = GAME_RUNNING;
  play_freeze_exit_sound();
  lua_hook_exit_freeze(host());
}

void reset_finished_games() { finished_games = 0; }

void toggle_freeze(int step) {
  GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  if (is_online() && ls->replay_mode == 0) return;
  if (ghost_preview_shown()) end_ghost_preview();
  if (step == 0) {
    gs->game_paused ^= 1;
  } else if (match_over() && option_value(OPTION_REPLAYCACHE)) {
    if (replay_speed() == 0) set_replay_speed(remembered_speed());
    post_match_replay_tick();
    set_remembered_speed(replay_speed());
    set_replay_speed(0);
    return;
  } else {
    gs->game_paused = GAME_RUNNING;
    note_frames_started();
    const bool stepped = step_frame();
    gs->game_paused = GAME_FROZEN;
    // The physics failed in the step: the frame step has ended what was played
    // (step_frame.h) and left it frozen where it stood. No frozen step follows it:
    // no replay frame over the scene it put back, no freeze hook or sound.
    if (!stepped) return;
  }
  for (int i = 0; i < gs->num_players && i < MAX_FIGHTERS; i++) clear_move_counters(i);
  if (gs->game_paused != GAME_RUNNING) {
    if (ls->replay_mode != 0) {
      if (match_over()) {
        set_remembered_speed(replay_speed());
        set_replay_speed(0);
      }
      replay_step(gs->match_frame);
      play_pending_event_sounds();
    }
    toggle_ghost_self();
    play_freeze_enter_sound();
    lua_hook_enter_freeze(host());
  } else {
    note_frames_started();
    if (match_over()) set_replay_speed(remembered_speed());
    play_freeze_exit_sound();
    lua_hook_exit_freeze(host());
  }
}

void edit_game_from_replay() {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  if (ghost_preview_shown() || gs->game_over != 0) return;
  const int entry_index = gs->replay_index;
  if (match_over()) {
    const int last = last_cached_frame();
    if (gs->match_frame >= last - EDIT_END_MARGIN) return;
    // Replays the match up to the current frame, silently, so that live play goes
    // on from the same world.
    ls->replay_mode = 1;
    const int volume = get_effects_volume();
    set_effects_volume(0);
    const int frames = gs->match_frame;
    set_match_over(0);
    end_replay_playback_and_clear();
    bool stepped = true;
    for (int i = 0; i < frames && stepped; i++) {
      stepped = step_frame();
      fade_bruises(gs);
      update_hair_objects();
    }
    set_effects_volume(volume);
    // The physics failed on the way: the replay stopped where it failed
    // (step_frame.h), and there is no world left to play on from.
    if (!stepped) return;
  }
  gs->post_match_frame = 0;
  if (gs->game_paused == GAME_RUNNING) toggle_freeze(0);
  replay_step(gs->match_frame);
  apply_grip_shapes();
  play_pending_event_sounds();
  play_freeze_enter_sound();
  if (entry_index > RECORDED_FRAME_COUNT - 1) return;
  ls->game_type = GAME_TYPE_LOCAL;
  if (entry_index > 0) {
    const RecordedFrame *prev = &recorded_frames[entry_index - 1];
    clear_recorded_frames(prev->frame == gs->match_frame ? entry_index - 1 : entry_index);
  }
  ls->replay_mode = 0;
  // The match plays on from here: the result it had is not its result any more,
  // and whoever runs its frames from here on makes it a script's or the player's.
  forget_kept_result(gs);
  // Nor does the frame a physics failure ended it at hold it any more.
  gs->ended_by_failure = 0;
  ls->script_match = 0;
  set_ghost_mode(0);
  clear_replay_cache();
  set_replay_speed(1.0);
  set_remembered_speed(1.0);
  reset_finished_games();
}

void turn_alert() {
  if (!option_value(OPTION_TURNALERT)) return;
  // Only a room with others waiting their turn needs the alert; the window's
  // attention request has nothing to call on this system.
  if (get_local_state()->num_bouts > 2) play_fight_alert_sound();
}

// The alert leaves no flag behind on this system: nothing to clear.
void turn_alert_clear() {}
