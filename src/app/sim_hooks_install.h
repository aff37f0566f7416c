// Fills the simulation core's table of upward calls (sim_hooks) with the
// application's, the scene's, the files', the network's, the scripts' and the
// cosmetics' functions, once at start-up.
#pragma once

// Every entry that something in the program implements is set; the others stay
// null (see SIM_HOOKS_LEFT_NULL). Entries set before are overwritten. Calling it
// again changes nothing.
void install_sim_hooks();

// The entries install_sim_hooks leaves null because nothing implements them yet:
// the network's turn commit and READY, the scene's per-game values. Each is set
// here once its implementation exists.
inline constexpr const char *SIM_HOOKS_LEFT_NULL[] = {
    "commit_turn_online",
    "net_ready_or_reset",
    "reset_scene_values",
    "clear_floor_stains",
    "account_name",
    "get_keyframe_state",
    "set_keyframe_state",
    "reset_keyframe_cursor",
    "clear_speed_records",
    "update_hair",
    "lua_hook_camera",
};
inline constexpr int SIM_HOOKS_LEFT_NULL_COUNT =
    static_cast<int>(sizeof SIM_HOOKS_LEFT_NULL / sizeof SIM_HOOKS_LEFT_NULL[0]);
