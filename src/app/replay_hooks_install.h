// Fills the replay layer's table of upward calls (replay_hooks) with the scene's,
// the cosmetics' and the match flow's functions, once at start-up, beside the
// simulation core's table.
#pragma once

// Every entry that something in the program implements is set; the others stay
// null (see REPLAY_HOOKS_LEFT_NULL). Entries set before are overwritten. Calling it
// again changes nothing.
void install_replay_hooks();

// The entries install_replay_hooks leaves null because nothing implements them yet:
// the customisation line reader. Each is set here once its implementation exists.
inline constexpr const char *REPLAY_HOOKS_LEFT_NULL[] = {
    "read_customs_line",
};
inline constexpr int REPLAY_HOOKS_LEFT_NULL_COUNT =
    static_cast<int>(sizeof REPLAY_HOOKS_LEFT_NULL / sizeof REPLAY_HOOKS_LEFT_NULL[0]);
