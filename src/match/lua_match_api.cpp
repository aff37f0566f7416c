// The scripts' functions whose work is the match flow's: starting, stepping and
// running the game, leaving or editing a replay, ending a tutorial, selecting a
// fighter, locking one against mouse picking and disqualifying one. They join the game API's groups of the same name
// at start-up (install_match_lua); the host, the sandbox and the budgets stay the
// script library's.
//
// Errors leave these functions by the library's long jump: nothing here holds an
// object with a destructor while a Lua function may raise.
#include "match/lua_match_api.h"

#include "match/game_starts.h"
#include "match/playback.h"
#include "match/selection.h"
#include "match/turn_cycle.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_checks.h"
#include "script/lua/lua_fighter_args.h"
#include "sim/body_forces.h"
#include "sim/game_state.h"
#include "sim/ground_impacts.h"
#include "sim/match_end.h"
#include "sim/rules.h"

using namespace lua_checks;

namespace {

constexpr int kTutorialEndDelayMs = 3000;
// Points a disqualification costs under normal scoring.
constexpr float kDqPenalty = 3000.0f;

using lua_args::record_fighter_count;

// ---- game flow ----

int l_start_new_game(lua_State *) {
  start_local_game();
  return 0;
}

int l_step_game(lua_State *) {
  commit_turn(0);
  return 0;
}

int l_step_to_end(lua_State *) {
  toggle_freeze(0);
  return 0;
}

int l_run_frames(lua_State *L) {
  need_args(L, 1, "Usage: run_frames(integer frames)");
  const int frames = check_int(L, 1);
  if (frames < 0) return lua_usage_error(L, "frames out of range");
  if (frames > 0) start_turn(frames);
  return 0;
}

int l_edit_game(lua_State *) {
  edit_game_from_replay();
  return 0;
}

int l_rewind_replay(lua_State *) {
  if (get_local_state()->game_type != GAME_TYPE_LOCAL) return 0;
  end_replay_playback(0);
  return 0;
}

int l_end_tutorial(lua_State *) {
  end_replay_playback(0);
  lua_set_tutorial_end_ms(get_local_state()->frame_tick + kTutorialEndDelayMs);
  return 0;
}

// ---- fighters ----

int l_select_player(lua_State *L) {
  if (lua_gettop(L) < 1) return lua_usage_error(L, "Usage: select_player(integer player)");
  const int player = check_int(L, 1);
  if (player == -1) {
    LocalState *ls = get_local_state();
    ls->selected_player = -1;
    ls->selected_joint = -1;
  } else if (below(player, record_fighter_count())) {
    select_player_with_sound(player);
  }
  return 0;
}

int l_set_dq(lua_State *L) {
  const int player = lua_args::read_player(L, "Usage: set_dq(integer player_index)");
  GameState *gs = get_game_state();
  Player *p = &players[player];
  mark_ground_impact(gs, player, p);
  relax_joints(player);
  // The opponent of a two-fighter game wins; fighters 2 and 3 have no such
  // opponent, so their disqualification names no winner.
  const int winners[MAX_FIGHTERS] = {player < MAX_FIGHTERS ? 1 - player : -1, -1};
  const int losers[MAX_FIGHTERS] = {player, -1};
  // The penalty first: the result keeps the scores the match ends with.
  if (get_rules()->pointthreshold < 1) {
    p->injury += kDqPenalty;
    p->score -= kDqPenalty;
  }
  set_match_result(RESULT_DISQUALIFIED, winners, losers);
  p->disqualified = 1;
  if (player < MAX_FIGHTERS) gs->losers[player] = player;
  announce_match_result();
  return 0;
}

int l_disable_player_select(lua_State *L) {
  if (lua_gettop(L) != 1) return lua_usage_error(L, "Usage: disable_player_pick(number whichplayer)");
  // Read without a type check: anything but a number counts as 0.
  const int player = loose_int(L, 1);
  set_player_select_lock(player);
  return 0;
}

// The rows, by the group the list of names puts them in.
// clang-format off
const luaL_Reg match_game_rows[] = {
  {"end_tutorial",   l_end_tutorial},
  {"run_frames",     l_run_frames},
  {"start_new_game", l_start_new_game},
  {"step_game",      l_step_game},
  {"step_to_end",    l_step_to_end},
  {"edit_game",      l_edit_game},
  {"rewind_replay",  l_rewind_replay},
  {nullptr,          nullptr},
};
const luaL_Reg match_fighter_rows[] = {
  {"select_player",         l_select_player},
  {"set_dq",                l_set_dq},
  {"disable_player_select", l_disable_player_select},
  {nullptr,                 nullptr},
};
// clang-format on

}  // namespace

void install_match_lua() {
  lua_api_add_group("game_control", match_game_rows);
  lua_api_add_group("fighter_changes", match_fighter_rows);
}
