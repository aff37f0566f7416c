// The scripts' functions whose work is the match flow's: starting, stepping and
// running the game, leaving or editing a replay, ending a tutorial, selecting a
// fighter and disqualifying one. They join the game API's groups of the same name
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
#include "sim/game_state.h"

using namespace lua_checks;

namespace {

constexpr int kTutorialEndDelayMs = 3000;

using lua_args::fighter_count;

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
  if (get_local_state()->game_type != 0) return 0;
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
  } else if (below(player, fighter_count())) {
    select_player_with_sound(player);
  }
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
  {"select_player",  l_select_player},
  {nullptr,          nullptr},
};
// clang-format on

}  // namespace

void install_match_lua() {
  lua_api_add_group("game_control", match_game_rows);
  lua_api_add_group("fighter_changes", match_fighter_rows);
}
