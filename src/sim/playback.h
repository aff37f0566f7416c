// Replay playback control: the cached replay of a finished match and the restart of
// a replay from its start. Stubs for now, replaced in place by the playback control.
#pragma once

// One tick of the cached replay's playback; nothing yet.
void advance_replay_playback();
// Restarts the replay being played from its first frame; nothing yet.
void restart_replay(int keep_placement);
