// What the parts of the scripts' interface share: the usage error of an API
// function, and the game API's groups of functions with their registration into a
// Lua state.
//
// Every API function is a row {name, function} of a luaL_Reg table ended by a null
// name, and every table is a group. The script library's own groups are listed in
// lua_api.cpp; a library above the scripts whose work a function does adds its group
// at start-up (lua_api_add_group, from its install function) before the Lua host is
// made. The host registers every group into its state in a fixed order: the script
// library's own, then the added ones in the order they were added.
#pragma once

#include "script/lua/lua_budget.h"

extern "C" {
#include <lauxlib.h>
}

// Sends text to the chat (type 4, past the scripts' console hook), then raises it
// as a Lua error with the calling position in front. Never returns.
int lua_usage_error(lua_State *L, const char *text);

// Called by every setter that changes the physics world, once it has: notes the
// script its state's host last loaded (sim/ode_setup.h), so that a physics failure
// in the next step names it.
void note_script_setter(lua_State *L);

// A group of the game API: its name (the list of every name, lua/api_names.txt,
// goes group by group) and its rows.
struct LuaApiGroup {
  const char *name;
  const luaL_Reg *rows;
};

// The groups the libraries above add at start-up: the match flow's two
// (game_control, fighter_changes), the scene's two (drawing, camera) and the GUI's
// one (game_control). The start-up check compares: a library whose install was
// lost shows as a group missing. A function added to a group changes no count;
// the list of names (lua/api_names.txt, compiled in) says which functions there
// are.
constexpr int LUA_API_ADDED_GROUPS = 5;
// The groups the host keeps: the script library's own and the added ones.
constexpr int LUA_API_GROUP_CAPACITY = 16;

// Adds a group whose functions live in a library above the scripts. Adding the same
// rows again changes nothing, so a second start-up adds as the first did. True when
// the group is there; false for a null name or rows, or when the groups are full.
bool lua_api_add_group(const char *name, const luaL_Reg *rows);
// Takes an added group out again; false when those rows were not added.
bool lua_api_remove_group(const luaL_Reg *rows);
// The groups in the order the host registers them: index 0 up to
// lua_api_group_count() - 1; null outside.
int lua_api_group_count();
const LuaApiGroup *lua_api_group(int index);
// The functions of every group.
int lua_api_function_count();
// The groups added by the libraries above (LUA_API_ADDED_GROUPS once all are).
int lua_api_added_group_count();
// The rows of every group that have a name but no function, the first capacity
// of their names into out (out may be null with capacity 0); returns how many
// there are. Such a row is never registered (a script would call a null function);
// the start-up check names it.
int lua_api_rows_without_function(const char **out, int capacity);

// The names lua/api_names.txt lists, every group's.
int lua_api_listed_name_count();
// The listed names that no group of their listed group's name has a row for (a
// row lost with its name), the first capacity of them into out (out may be null
// with capacity 0); returns how many there are. The start-up check names them.
int lua_api_missing_rows(const char **out, int capacity);

// Registers rows {name, function}, ended by a null name, as globals of L, each as a
// game API function (lua_register_api: its time is not the script's).
void lua_register_rows(lua_State *L, const luaL_Reg *rows);
// Registers every group, in the order above: the host's state gets them at its
// construction.
void lua_register_api_groups(lua_State *L);

// The script library's own groups, one table a file.
extern const luaL_Reg lua_hook_rows[];           // set_event_hook (lua_hooks.cpp)
extern const luaL_Reg lua_draw_rows[];           // 28: draw_quad … get_window_size (draw_kelm, draw_boxed_text: the scene's)
extern const luaL_Reg lua_game_rows[];           // 15: run_tutorial … open_menu (the match flow and the GUI add the rest)
extern const luaL_Reg lua_world_rows[];          // 24: environment objects and blood
extern const luaL_Reg lua_system_rows[];         // 33: chat, console, network, options, files, sound
extern const luaL_Reg lua_fighter_query_rows[];  // 17: get_score … get_rpg_info
extern const luaL_Reg lua_fighter_change_rows[]; // 17: set_score … load_player (select_player: the match flow's)
extern const luaL_Reg lua_fighter_look_rows[];   // 30: get_customs … set_body_texture

// The game clock's millisecond at which a script's tutorial ends (end_tutorial).
int lua_tutorial_end_ms();
// Set by end_tutorial, which the match flow registers.
void lua_set_tutorial_end_ms(int ms);
