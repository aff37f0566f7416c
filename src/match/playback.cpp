#include "match/playback.h"

#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>

#include "cosmetics/belts.h"
#include "cosmetics/cosmetics.h"
#include "files/replay_cache.h"
#include "audio/sound.h"
#include "files/replay_tracks.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/shader/shader.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "keyframes/keyframes.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "script/chat/chat.h"
#include "sim/match_end.h"
#include "match/new_game.h"
#include "sim/message_types.h"
#include "sim/recording.h"
#include "sim/records.h"
#include "sim/util.h"

namespace {

constexpr int RESULT_SECONDS = 3;
constexpr int UPGRADE_SECONDS = 100;  // a new belt stays up for 100 s
constexpr int DRAW_COLOUR_ROW = 16;
// Below this the replay speed counts as a held picture.
constexpr double SPEED_EPSILON = 0.001;
// Winner names and their joiners: two names of 32 bytes and the tail fit easily.
constexpr int RESULT_TEXT_SIZE = 160;

enum KeyframeState { KEYFRAMES_NONE = 0, KEYFRAMES_ARMED = 1, KEYFRAMES_RECORDING = 2, KEYFRAMES_DONE = 3 };

bool is_online() { return get_local_state()->game_type == GAME_TYPE_ONLINE; }
double replay_speed() { return current_replay_speed(); }
double fraction() { return replay_frame_fraction(); }
int last_cached() { return last_cached_frame(); }
LuaHost *host() { return get_lua_host(); }

// The result texts: the large font in the text colour, no freeze, no shadow.
void center(int seconds, const char *a, const char *b, const char *c) {
  set_center_message(0, text_colour_row, seconds, a, b, c, 0);
}

void select_for_result(int fighter) {
  get_local_state()->selected_player = fighter;
  players[fighter].selected_body = 0;
}

void move_keyframe_state() {
  const int state = free_cam_state;
  if (state == KEYFRAMES_ARMED) {
    free_cam_state = KEYFRAMES_RECORDING;
    chat_print("recording has started", MSGTYPE_INGAME);
  } else if (state == KEYFRAMES_RECORDING) {
    build_camera_track();
    free_cam_state = KEYFRAMES_DONE;
    select_playback_camera();
    chat_print("recording is complete", MSGTYPE_INGAME);
  } else if (!has_camera_keyframes()) {
    free_cam_state = KEYFRAMES_NONE;
  } else {
    build_camera_track();
    if (state == KEYFRAMES_NONE) {
      free_cam_state = KEYFRAMES_DONE;
      select_playback_camera();
      chat_print("viewing with keyframes", MSGTYPE_INGAME);
    }
  }
}


// The result's winner text: the winners' names joined by " & ", or the minimum-turns text.
void winner_text(char *out, const int *winners, int count, int result_kind) {
  if (result_kind == 2) {
    n_strncpyz(out, "Match won below minimum turns.", RESULT_TEXT_SIZE);
    return;
  }
  int used = snprintf(out, RESULT_TEXT_SIZE, "%s", players[winners[0]].name);
  for (int i = 1; i < count && used < RESULT_TEXT_SIZE; i++) {
    used += snprintf(out + used, RESULT_TEXT_SIZE - used, " & %s", players[winners[i]].name);
  }
  if (used < RESULT_TEXT_SIZE) snprintf(out + used, RESULT_TEXT_SIZE - used, "  WINS !");
}

// Online streak line when a winner is on a streak above 2 and others wait their
// turn; false when it does not apply.
bool streak_text(char *out, const int *winners, int count) {
  if (!is_online() || count == 0) return false;
  if (get_local_state()->num_bouts <= get_game_state()->num_players) return false;
  const MatchResult *mr = get_match_result();
  bool streaking = false;
  for (int i = 0; i < count; i++) {
    if (mr->bouts[winners[i]].member.streak > 2) streaking = true;
  }
  if (!streaking) return false;
  int used = snprintf(out, RESULT_TEXT_SIZE, "STREAK %i", mr->bouts[winners[0]].member.streak);
  for (int i = 1; i < count && used < RESULT_TEXT_SIZE; i++) {
    used += snprintf(out + used, RESULT_TEXT_SIZE - used, ", %i", mr->bouts[winners[i]].member.streak);
  }
  return true;
}

// The belt upgrade text: "%s - %s BELT" for each fighter whose next qi reaches a
// new belt name, later ones after a comma; false when nobody moved up.
bool upgrade_text(char *out, int slots) {
    const MatchResult *mr = get_match_result();
  int used = 0;
  out[0] = '\0';
  for (int i = 0; i < slots && used < RESULT_TEXT_SIZE; i++) {
    const int qi = mr->bouts[i].member.qi;
    const char *now = belt_name_for_qi(qi);
    // qi + 1 with int overflow kept out: a qi at INT_MAX has nowhere to go.
    if (qi == INT_MAX) continue;
    const char *next = belt_name_for_qi(qi + 1);
    if (strcmp(now, next) == 0) continue;
    used += snprintf(out + used, RESULT_TEXT_SIZE - used, used == 0 ? "%s - %s BELT" : ",%s - %s BELT",
                     players[i].name, next);
  }
  return used > 0;
}

// The result's third line: online, one winner, a real win: the winner's reward and the
// way to its next belt. Empty otherwise.
void reward_text(char *out, const int *winners, int count, int result_kind) {
  out[0] = '\0';
  if (!is_online() || count != 1 || result_kind == 2) return;
  const int qi = get_match_result()->bouts[winners[0]].member.qi;
  const int step = qi_to_next_belt(qi);
  // The next belt is the one reached one past the missing step; a sum past INT_MAX
  // names no belt beyond the top one.
  const long long next_qi = static_cast<long long>(qi) + step + 1;
  const char *next = belt_name_for_qi(next_qi > INT_MAX ? INT_MAX : static_cast<int>(next_qi));
  snprintf(out, RESULT_TEXT_SIZE, "+%i KC, %i games to %s Belt", players[winners[0]].customs.match_reward,
           step, next);
}

}  // namespace

void restart_replay(int keep_placement) {
  peak_trackers_clear_game();
  get_local_state()->selected_player = -1;
  end_ghost_preview();
  restart_match(keep_placement);
  move_keyframe_state();
  LocalState *ls = get_local_state();
  if (ls->replay_mode == 0) ls->replay_mode = 1;
  replay_apply_frame(0, 0);
  reset_all_hair();
  get_game_state()->game_paused = GAME_RUNNING;
}

void end_replay_playback(int keep_placement) {
  if (!is_online()) lua_hook_leave_game(host());
  if (get_game_state()->gameover_timelimit != -1) restart_replay(keep_placement);
}

void end_replay_playback_and_clear() {
  end_replay_playback(0);
  clear_floor_stains();
}

void advance_replay_playback() {
  GameState *gs = get_game_state();
  const double s = replay_speed();
  double f = fraction();
  if (s > -SPEED_EPSILON && s < SPEED_EPSILON) {
    restore_cached_frame_ahead(gs->match_frame, f);
    return;
  }
  if (s > 0 && gs->match_frame + f >= last_cached()) {
    end_replay_playback(0);
    return;
  }
  const int k = static_cast<int>(s > 0 ? std::ceil(s) : std::floor(s));
  if (s > 0 && s < 1) {
    restore_cached_frame_ahead(gs->match_frame, f);
    f += s;
    const bool step = f > k;
    if (step) f -= k;
    set_replay_frame_fraction(f);
    if (step) step_cached_frames(k);
  } else if (s < 0 && s > -1) {
    restore_cached_frame_behind(gs->match_frame, f);
    f += s;
    const bool step = f < k;
    if (step) f -= k;
    set_replay_frame_fraction(f);
    if (step) step_cached_frames(k);
  } else if (s <= -1) {
    restore_cached_frame_behind(gs->match_frame, f);
    step_cached_frames(k);
  } else {
    restore_cached_frame_ahead(gs->match_frame, f);
    step_cached_frames(k);
  }
}

void step_cached_frames(int n) {
  GameState *gs = get_game_state();
  play_cached_events(gs->match_frame);
  update_trails();
  gs->match_frame += n;
  if (gs->match_frame < 0 && replay_speed() < 0) {
    gs->match_frame = last_cached();
    restore_cached_frame_behind(gs->match_frame, fraction());
    reset_all_hair();
  }
  if (is_online()) {
    if (gs->game_over == 0) {
      apply_server_result();
      if (gs->game_over != 0) show_match_result();
    }
  } else if (replay_cache_ready()) {
    restore_cached_game_state(gs);
    if (gs->game_over != 0) show_match_result();
  }
  if (!replay_cache_has_frame(gs->match_frame)) end_replay_playback(0);
}

bool post_match_replay_tick() {
  if (!is_match_over() || !option_value(OPTION_REPLAYCACHE)) return false;
  if (option_value(OPTION_REPLAYSPEED)) {
    advance_replay_playback();
  } else {
    // Without the speed control the cached playback is not shown: the replay
    // starts again from the recorded frames at once.
    set_match_over(0);
    end_replay_playback(0);
  }
  return true;
}

void enter_replay_mode() {
  LocalState *ls = get_local_state();
  if (ls->replay_mode == 0) ls->replay_mode = 1;
}

void announce_match_result() {
  play_match_result_sound();
  show_match_result();
}

void show_match_result() {
  const GameState *gs = get_game_state();
  int winners[2];
  int losers[2];
  int num_winners = 0;
  int num_losers = 0;
  const int slots = gs->num_players < 2 ? gs->num_players : 2;
  // Server lines fill these: only fighters of the game count.
  for (int i = 0; i < 2; i++) {
    if (gs->winners[i] != -1 && i < slots) winners[num_winners++] = i;
    if (gs->losers[i] != -1 && i < slots) losers[num_losers++] = i;
  }
  if (option_value(OPTION_BENCHMARK)) {
    const double seconds = (get_local_state()->frame_tick - gs->benchmark_start) / 1000.0;
    if (seconds > 0) {
      chat_print(format_message("framerate %.2f time %.2f", gs->match_frame / seconds, seconds),
               0);
    }
  }
  if (gs->result_kind == 1) {
    char upgraded[RESULT_TEXT_SIZE];
    if (num_winners > 0) select_for_result(winners[0]);
    if (upgrade_text(upgraded, slots)) {
      center(UPGRADE_SECONDS, "UPGRADED!", upgraded, "");
      return;
    }
  }
  char reward[RESULT_TEXT_SIZE];
  reward_text(reward, winners, num_winners, gs->result_kind);
  if (gs->result_type == 1) {
    set_center_message(0, DRAW_COLOUR_ROW, RESULT_SECONDS, "DRAW!", "", "", 0);
    return;
  }
  if (gs->result_type == 2 && num_winners == 0) {
    if (num_losers > 0) select_for_result(losers[0]);
    center(RESULT_SECONDS, "DISQUALIFIED!", "DRAW !", reward);
    return;
  }
  if (gs->result_type != 0 && gs->result_type != 2 && gs->result_type != 3) return;
  // A win without a winner (a hand-made replay or a bad server line) has nothing
  // to announce and nobody to select.
  if (num_winners == 0) return;
  char text[RESULT_TEXT_SIZE];
  winner_text(text, winners, num_winners, gs->result_kind);
  char streak[RESULT_TEXT_SIZE];
  const bool has_streak = streak_text(streak, winners, num_winners);
  if (gs->result_type == 2) {
    if (num_losers > 0) select_for_result(losers[0]);
    center(RESULT_SECONDS, "DISQUALIFIED!", text, has_streak ? streak : reward);
    return;
  }
  select_for_result(winners[0]);
  if (has_streak) {
    center(RESULT_SECONDS, text, streak, reward);
  } else {
    center(RESULT_SECONDS, text, reward, "");
  }
}

void clear_floor_stains() {
  if (active_renderer) render_clear_stains();
}

void play_cached_events(int frame) {
  replay_speech(frame);
  play_sound_events(frame);
}
