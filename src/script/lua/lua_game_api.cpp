// The scripts' game-control functions: starting, freezing, stepping and running
// the game, the ghost preview, the rules, the built-in world rebuilt from
// data/mod/classic.kmm, replay playback, tutorials and menus, exporting the world,
// and the world state and the rules as tables. The match flow, the screens and
// the camera register their own functions (match/lua_match_api,
// gui/lua_gui_api, scene/lua_camera_api).
//
// Errors leave these functions by the library's long jump: nothing here holds an
// object with a destructor while a Lua function may raise.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "files/mod_reader.h"
#include "render/facade.h"
#include "script/console/console.h"
#include "script/console/rule_commands.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_checks.h"
#include "script/lua/lua_fighter_args.h"
#include "sim/body_forces.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world.h"

using namespace lua_checks;


namespace {

// The millisecond time at which a script's tutorial ends: end_tutorial sets it.
int tutorial_end_ms = 0;

// Frames a replay may move in one displayed frame, either way.
constexpr double kMaxReplaySpeed = 1e6;

using lua_args::record_fighter_count;

// ---- game flow ----

int l_freeze_game(lua_State *) {
  freeze_game_state();
  return 0;
}

// The frames that run now are the script's doing: its match is autosaved in the
// scripts' share (LocalState::script_match).
int l_unfreeze_game(lua_State *) {
  clear_turn_lock();
  get_local_state()->script_match = 1;
  return 0;
}

int l_is_game_frozen(lua_State *L) {
  lua_pushinteger(L, is_turn_running() ? 0 : 1);
  return 1;
}

int l_set_ghost(lua_State *L) {
  need_args(L, 1, "Usage: set_ghost(number ghost_mode[0|1|2])");
  switch (loose_int(L, 1)) {
    case 0:
      end_ghost_preview();
      break;
    case 1:
      start_ghost_preview_for(0);
      break;
    case 2:
      start_ghost_preview_all();
      break;
    default:
      break;
  }
  return 0;
}

int l_get_ghost(lua_State *L) {
  lua_pushinteger(L, get_game_state()->ghost_mode);
  return 1;
}

int l_set_default_rules(lua_State *) {
  apply_rule_preset(0, get_local_rules());
  return 0;
}

int l_set_gameover_timelimit(lua_State *L) {
  need_args(L, 1, "Usage: set_gameover_timelimit(number gameover_timelimit)");
  get_game_state()->gameover_timelimit = loose_int(L, 1);
  return 0;
}

// The built-in world again, from data/mod/classic.kmm. The file is opened before
// the world goes: a missing or unreadable file leaves the compiled-in definition,
// never no world at all.
int l_init_mod_world(lua_State *) {
  if (get_local_state()->replay_mode != 0) return 0;
  WorldDef *def = open_mod("classic.kmm") == 0 ? finish_world_definition() : nullptr;
  destroy_world();
  init_world(def ? def : get_default_world_def());
  engage_placement();
  apply_world_forces();
  // The new definition's colours are every fighter's.
  const WorldDef *live = get_world_def();
  for (Player &p : players) {
    memcpy(p.colour_scheme, live->colour_scheme, sizeof p.colour_scheme);
  }
  return 0;
}

int l_get_replay_speed(lua_State *L) {
  lua_pushnumber(L, current_replay_speed());
  return 1;
}

int l_set_replay_speed(lua_State *L) {
  need_args(L, 1, "Usage: set_replay_speed(speed)");
  const double speed = luaL_checknumber(L, 1);
  // The playback steps whole frames by the speed: a NaN, an infinity or a speed
  // beyond the integers would never come back.
  if (!(std::fabs(speed) <= kMaxReplaySpeed)) return lua_usage_error(L, "Usage: set_replay_speed(speed)");
  store_replay_speed(speed);
  return 0;
}

int l_export_mod(lua_State *L) {
  need_args(L, 1, "Usage: export_mod(string name)");
  // The console's worker checks the name before it becomes a path.
  console_exportworld(luaL_checkstring(L, 1));
  return 0;
}

// ---- tables ----

int winner() {
  const GameState *gs = get_game_state();
  for (int w : gs->winners) {
    if (w == 0) return 0;
  }
  for (int w : gs->winners) {
    if (w == 1) return 1;
  }
  return -1;
}

int l_get_world_state(lua_State *L) {
  const GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  const RuleSet *rules = get_rules();
  lua_newtable(L);
  set_integer(L, "game_type", ls->game_type);
  set_integer(L, "game_paused", gs->game_paused);
  set_integer(L, "replay_mode", ls->replay_mode);
  set_integer(L, "match_frame", gs->match_frame);
  set_integer(L, "turn_frame", gs->turn_frame);
  set_integer(L, "turn_timeout", ls->turn_timeout);
  set_integer(L, "turn_timelimit", rules->reactiontime);
  set_integer(L, "reaction_time", rules->reactiontime);
  set_integer(L, "game_frame", rules->matchframes);
  set_integer(L, "frame_tick", ls->frame_tick);
  set_integer(L, "num_players", record_fighter_count());
  set_integer(L, "num_bouts", ls->num_bouts);
  set_integer(L, "selected_player", ls->selected_player);
  set_integer(L, "selected_joint", ls->selected_joint);
  set_integer(L, "selected_body", ls->selected_body);
  set_integer(L, "match_turn", gs->match_turn);
  set_integer(L, "match_turn_frame", lua_args::listed_turnframes(gs->match_turn));
  set_integer(L, "winner", winner());
  return 1;
}

int l_get_game_rules(lua_State *L) {
  need_exactly(L, 0, "Usage: rules = get_game_rules()\n");
  const RuleSet *rules = get_rules();
  lua_newtable(L);
  for (const RuleRow &row : rule_table) {
    if (row.id < 0) break;
    const char *text = format_rule_value(row.id, rules);
    if (row.kind == RULE_KIND_INT) {
      set_integer(L, row.name, static_cast<int>(strtol(text, nullptr, 10)));
    } else {
      set_string(L, row.name, text);
    }
  }
  return 1;
}

}  // namespace

const luaL_Reg lua_game_rows[] = {
    {"freeze_game", l_freeze_game},
    {"unfreeze_game", l_unfreeze_game},
    {"is_game_frozen", l_is_game_frozen},
    {"set_ghost", l_set_ghost},
    {"get_ghost", l_get_ghost},
    {"set_default_rules", l_set_default_rules},
    {"get_world_state", l_get_world_state},
    {"get_game_rules", l_get_game_rules},
    {"set_gameover_timelimit", l_set_gameover_timelimit},
    {"init_mod_world", l_init_mod_world},
    {"get_replay_speed", l_get_replay_speed},
    {"set_replay_speed", l_set_replay_speed},
    {"export_mod", l_export_mod},
    {nullptr, nullptr},
};

int lua_tutorial_end_ms() { return tutorial_end_ms; }
void lua_set_tutorial_end_ms(int ms) { tutorial_end_ms = ms; }
