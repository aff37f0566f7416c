// Fills the replay layer's table of upward calls (replay_hooks) with the scene's,
// the cosmetics' and the match flow's functions, once at start-up, beside the
// simulation core's table.
#pragma once

// Every entry is set; entries set before are overwritten. Calling it again changes
// nothing.
void install_replay_hooks();
