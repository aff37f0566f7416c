#include "match/step_frame.h"

#include <cstdio>

#include "audio/sound.h"
#include "cosmetics/cosmetics.h"
#include "files/replay_cache.h"
#include "files/replay_file.h"
#include "files/replay_tracks.h"
#include "options/options.h"
#include "script/chat/chat.h"
#include "script/script.h"
#include "sim/body_forces.h"
#include "sim/breaks.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/joints.h"
#include "match/game_starts.h"
#include "match/online_commit.h"
#include "match/playback.h"
#include "match/replay_select.h"
#include "sim/match_end.h"
#include "sim/message_types.h"
#include "sim/ode_setup.h"
#include "sim/recording.h"
#include "sim/records.h"
#include "sim/step.h"
#include "sim/util.h"

// The frame's own work before any physics: record it (or play the recorded one
// back), run the scripts' frame hook, apply the fighters' forces and choices, and
// count the frame. Returns with game_paused possibly changed by the script.
static void frame_work() {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();

  if (gs->match_frame == 0 && ls->replay_mode == 0) update_opener_texts();

  if (ls->replay_mode != 0) {
    if (replay_apply_frame(gs->match_frame, gs->replay_index) == 0) gs->replay_index++;
  } else if (gs->ghost_mode == 0) {
    if (ls->record_mode == RECORD_NORMAL || ls->record_mode == RECORD_BATCH_COMMITTED) {
      record_next_frame(turn_started);
    } else if (ls->record_mode == RECORD_BATCH_OPEN && gs->match_frame == gs->batch_frame) {
      record_frame(1, &turn_snapshot);
    }
  }

  if (gs->game_over == 0 && (ls->replay_mode != 0 || gs->ghost_mode == 0)) {
    lua_hook_enter_frame(get_lua_host());
  }

  int thrust_frame = gs->match_frame;
  if (gs->ghost_mode != 0) {
    thrust_frame = static_cast<int>(static_cast<float>(gs->match_frame) + gs->ghost_counter);
  }
  apply_body_thrust(thrust_frame);
  apply_pending_controls();

  if (gs->ghost_mode == 0) {
    cache_world_frame(gs->match_frame);
    record_speech(gs->match_frame);
    fade_ground_markers();
    gs->match_frame++;
  }
}

// The physics of the frame: runs only when the frame work left the game unpaused.
// False after a physics failure in the step.
static bool physics() {
  const GameState *gs = get_game_state();
  limit_velocities();
  play_impact_sounds();
  if (gs->ghost_mode == 0) {
    if (!step_world(gs->match_frame)) return false;
    update_trails();
  }
  return true;
}

// What a physics failure ended, as the chat and stderr say it.
static const char *ended_text() {
  const LocalState *ls = get_local_state();
  if (ls->replay_mode != 0) return "the replay stopped";
  if (ls->game_type == GAME_TYPE_ONLINE) return "the game was left (the room stays)";
  return "the match ended";
}

// Display passes a match a physics failure ended has stood at its last good frame
// (at its own end, or its replay's): its after-match replay comes round after as
// many as a match's own end counts frames (post_match_due).
static int passes_at_failed_frame;

// Stands the match a physics failure ended at its last good frame, ended and
// frozen, its after-match replay counted from here.
static void hold_at_failed_frame() {
  GameState *gs = get_game_state();
  gs->match_frame = gs->failure_frame;
  gs->game_over = 1;
  gs->game_paused = GAME_FROZEN;
  gs->turn_frame = 0;
  passes_at_failed_frame = 0;
}

// The world was thrown away and built afresh by the step (sim/world.h), with the
// fighters' records as they were and their bodies where the failed step began; what
// was played ends here, at its last good frame: offline the match ends, a replay
// stops, online the client leaves the game as after a lost server but stays in the
// room. It ends as any match does but for a result, which it has none of: its
// scores and its recording up to that frame are kept for the replay files (F, the
// Save Replay window, /sr, and the autosave, written here as at any end), it stays
// on show, and its after-match replay follows (post_match_phase), never past that
// frame. The chat and stderr say what failed; a script that set values since the
// last step is named and unloaded, so that it cannot make the next match fail at
// once. live_step: the failed step was the match's own (its frame already
// counted), not the preview's.
static void end_after_physics_failure(bool live_step) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  const PhysicsFailure &failure = last_physics_failure();

  const int last_good = live_step ? gs->match_frame - 1 : gs->match_frame;
  gs->ended_by_failure = 1;
  gs->failure_frame = last_good >= 0 ? last_good : 0;
  hold_at_failed_frame();
  gs->post_match_frame = 0;
  ghost_track_complete = 0;
  // Online nothing more of this game goes to the server, nor comes from it.
  ls->server_game = 0;
  if (ls->replay_mode == 0) keep_match_scores(gs);

  // Names from outside (a replay's file, a server's address, a script's file) keep
  // their control bytes off the terminal and the chat.
  char route[4 * PLAY_ROUTE_SIZE];
  char setter[4 * PLAY_ROUTE_SIZE];
  char report[4 * ODE_REPORT_SIZE];
  escape_control_text(failure.route[0] ? failure.route : "nothing", route, sizeof route);
  escape_control_text(failure.setter, setter, sizeof setter);
  escape_control_text(failure.report, report, sizeof report);
  const char *ended = ended_text();
  const bool by_script = failure.setter[0] != '\0';
  fprintf(stderr, "kelmorad: the physics engine failed while playing %s%s%s%s: %s at frame %d%s\n", route,
          by_script ? ", after " : "", setter, by_script ? " set values in the world" : "", ended, gs->match_frame,
          by_script ? "; the script was unloaded" : "");
  // A chat message holds 299 characters: what ended, who set values and ODE's own
  // report each get one, so that a long name cuts none of the others short.
  char line[sizeof route + 128];
  snprintf(line, sizeof line, "The physics engine failed while playing %s: %s at frame %d", route, ended,
           gs->match_frame);
  chat_print_ex(line, MSGTYPE_INGAME, 1);
  if (by_script) {
    snprintf(line, sizeof line, "It failed after %s set values in the world; the script was unloaded", setter);
    chat_print_ex(line, MSGTYPE_INGAME, 1);
  }
  chat_print_ex(report, MSGTYPE_INGAME, 1);
  // The scripts' setters are the only ones that note themselves.
  if (failure.setter[0]) lua_unload_script(get_lua_host());
  if (ls->replay_mode == 0 && gs->gameover_timelimit != -1 && option_value(OPTION_AUTOSAVE)) autosave_replay();
}

// The frame in which the match ended: script hook, announcement, losers go limp,
// final record, autosave, and online the ready request every fourth match.
static void handle_match_end() {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  if (ls->replay_mode == 0) {
    lua_hook_end_game(get_lua_host(), gs->result_type);
    if (gs->game_over == 0) {  // the script took the result back: none to save
      forget_kept_result(gs);
      return;
    }
    // The hook may have set the scores: the match ends with those, as its
    // announcement and its autosave show them.
    keep_match_scores(gs);
  }
  if (gs->gameover_timelimit == -1) return;
  announce_match_result();
  relax_losers();
  if (ls->replay_mode != 0) {
    gs->post_match_frame = gs->match_frame;
    return;
  }
  if (ls->game_type == GAME_TYPE_ONLINE) record_next_frame(1);
  if (option_value(OPTION_AUTOSAVE)) autosave_replay();
  gs->post_match_frame = gs->match_frame;
  if (ls->game_type == GAME_TYPE_ONLINE) {
    if (finished_games > 2) {
      net_ready_or_reset();
      finished_games = 0;
    } else {
      finished_games++;
    }
  }
}

// Whether the post-match phase is due: more than POST_MATCH_FRAMES frames after the
// end, or, for a match a physics failure ended, which has no frames past its last
// good one, more than as many passes of the frame step standing there.
static bool post_match_due() {
  const GameState *gs = get_game_state();
  // A time limit of -1 keeps every ended match as it stands, as handle_match_end does.
  if (gs->ended_by_failure) return gs->gameover_timelimit != -1 && ++passes_at_failed_frame > POST_MATCH_FRAMES;
  return gs->post_match_frame != 0 && gs->match_frame > gs->post_match_frame + POST_MATCH_FRAMES;
}

// When due: the next demonstration replay, or the cached replay of the match and
// the end of playback, which plays the match again from its start. After a physics
// failure as after any end: the cached replay restores the frames the match cached,
// up to its last good one, and steps nothing; a replay from the recording stands
// still at that frame (step_frame) and comes round again from here.
static void post_match_phase() {
  GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  if (!post_match_due()) return;
  if (ls->replay_mode == 2) {
    next_replay();
  } else {
    if (ls->game_type == GAME_TYPE_ONLINE) {
      if (replay_cache_ready() && ls->games_started > 1) set_match_over(1);
    } else if (replay_cache_ready()) {
      set_match_over(1);
    }
    end_replay_playback(0);
  }
  gs->post_match_frame = 0;
  passes_at_failed_frame = 0;
}

// Whether the match ends this frame. Offline a contact trigger may end it first,
// else the frame count and the disqualifications decide; online only the server's
// result does, so every client ends the match where the server ended it. An
// ended match then runs its end once: the script hook, the winner's
// announcement and the autosave.
static void decide_match_end() {
  if (get_local_state()->game_type == GAME_TYPE_ONLINE) {
    apply_server_result();
  } else {
    check_match_end_after_triggers();
  }
  if (get_game_state()->game_over) handle_match_end();
}

// Runs on every call, paused or not, since a match can end and a replay turn count
// down while the world stands still: replay turn countdown, break tests, bleeding, the end
// of the match and the idle demonstration.
static void checks() {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();

  if (ls->game_type == GAME_TYPE_LOCAL && ls->replay_mode != 0 && !is_match_over() && gs->turn_frame != 0) {
    gs->turn_frame--;
    if (gs->turn_frame == 0) toggle_freeze(0);
  }

  if (ls->replay_mode == 0 && gs->ghost_mode == 0 && gs->game_paused == GAME_RUNNING && gs->game_over == 0) {
    cache_joint_states(gs->match_frame);
    if (ls->game_type == GAME_TYPE_ONLINE) {
      apply_staged_breaks(gs->match_frame);
    } else {
      test_all_joint_breaks();
    }
  }

  const bool previewing_live = gs->game_paused == GAME_RUNNING && ls->replay_mode == 0 && gs->ghost_mode != 0;
  if (!previewing_live) bleed_dismembered_joints();

  if (gs->game_over == 0) {
    // A scene (the shop's) is no match of the player's: nothing decides it while
    // it shows, so no result, winner text, replay prompt or post-match replay comes
    // over it, and its free play goes on past the scene's match frames until the
    // next game ends the scene. Longer match frames in the scene's replay would
    // only put the same end further off, and any shop replay (a player's own among
    // them) would bring it back.
    if (ls->scene_game == 0) decide_match_end();
  } else {
    post_match_phase();
  }

  if (gs->idle_deadline != 0 && gs->idle_deadline < ls->frame_tick && ls->replay_mode == 0 &&
      ls->game_type == GAME_TYPE_LOCAL) {
    ls->replay_mode = 2;
    next_replay();
  }
}

bool step_frame() {
  const GameState *gs = get_game_state();
  // The step that would leave the last good frame of a match a physics failure
  // ended is the one that failed: neither the match (a key may unfreeze it) nor its
  // replay from the recording takes it.
  if (gs->game_paused == GAME_RUNNING && gs->ended_by_failure && gs->match_frame >= gs->failure_frame) {
    hold_at_failed_frame();
  }
  if (gs->game_paused == GAME_RUNNING) {
    frame_work();
    // The script's frame hook may have paused the game.
    if (get_game_state()->game_paused == GAME_RUNNING && !physics()) {
      end_after_physics_failure(true);
      return false;
    }
  }
  // The frame that reaches the last good one of a match the physics ended (its
  // replay, or a file of it, whose match length ends there too) ends it as the
  // failure did: standing, with no result, which the match never had. The frame is
  // cached as the match cached it, for the cached replay that follows.
  if (gs->ended_by_failure && gs->game_over == 0 && gs->match_frame >= gs->failure_frame) {
    if (gs->ghost_mode == 0) cache_world_frame(gs->match_frame);
    hold_at_failed_frame();
  }
  checks();
  return true;
}

bool step_live_or_preview() {
  if (get_game_state()->ghost_mode == 0) return step_frame();
  if (ghost_track_complete) {
    advance_ghost_counter();
  } else if (!step_ghost()) {
    end_after_physics_failure(false);
    return false;
  }
  return true;
}

void fade_bruises(GameState *state) {
  if (!state || !option_value(OPTION_BRUISE)) return;
  if (state->game_paused != GAME_RUNNING || state->ghost_mode != 0) return;
  const int n = fighter_count();
  for (int f = 0; f < n; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      // Compared in single precision: a bruise stored as 0.001f stays.
      float &bruise = players[f].bruise[b];
      if (bruise > BRUISE_FADE_FLOOR) bruise *= BRUISE_FADE_FACTOR;
    }
  }
}
