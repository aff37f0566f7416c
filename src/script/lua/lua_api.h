// What the parts of the scripts' interface share: the usage error of an API
// function and the registration of each group of functions into a Lua state.
#pragma once

#include "script/lua/lua_budget.h"

// Sends text to the chat (type 4, past the scripts' console hook), then raises it
// as a Lua error with the calling position in front. Never returns.
int lua_usage_error(lua_State *L, const char *text);

// The 30 drawing and text functions (draw_quad … get_window_size) as globals.
void lua_register_draw_api(lua_State *L);

// set_event_hook, the scripts' way to fill the 53 hook slots (lua_hooks.cpp).
void lua_register_hook_api(lua_State *L);

// The 22 game-control functions (start_new_game … open_menu; lua_game_api.cpp).
void lua_register_game_api(lua_State *L);
// The 24 environment-object and blood functions (lua_world_api.cpp).
void lua_register_world_api(lua_State *L);
// The 11 camera functions (lua_camera_api.cpp).
void lua_register_camera_api(lua_State *L);
// The 33 chat, console, network, option, file and sound functions
// (lua_system_api.cpp).
void lua_register_system_api(lua_State *L);
// The game clock's millisecond at which a script's tutorial ends (end_tutorial).
int lua_tutorial_end_ms();
// The 65 fighter functions: queries (get_score … get_rpg_info), changes (set_score
// … load_player) and appearance (get_customs … set_body_texture).
void lua_register_fighter_api(lua_State *L);
