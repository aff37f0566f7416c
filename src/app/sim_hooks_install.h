// Fills the simulation core's table of upward calls (sim_hooks) with the
// application's, the scene's, the files', the network's, the scripts' and the
// cosmetics' functions, once at start-up.
#pragma once

// Every entry that something in the program implements is set; the others stay
// null (see SIM_HOOKS_LEFT_NULL). Entries set before are overwritten. Calling it
// again changes nothing.
void install_sim_hooks();
// Points the scene's chat and message drawing (overlay_hooks) at the text drawers
// and the chat store, and the HUD's chat and message steps at them; gives the scene
// frame the open screen, the 2D projection, the scripting host and the cached grips.
void install_overlay_hooks();

// The entries install_sim_hooks leaves null because nothing implements them yet:
// the network's turn commit, READY and account. Each is set here once its
// implementation exists. reset_keyframe_cursor has nothing to
// reset: the camera track is read by frame number, never through a cursor.
inline constexpr const char *SIM_HOOKS_LEFT_NULL[] = {
    "commit_turn_online",
    "net_ready_or_reset",
    "account_name",
    "reset_keyframe_cursor",
};
inline constexpr int SIM_HOOKS_LEFT_NULL_COUNT =
    static_cast<int>(sizeof SIM_HOOKS_LEFT_NULL / sizeof SIM_HOOKS_LEFT_NULL[0]);
