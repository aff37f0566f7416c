// Stand-ins for the freeze toggle, the turn alert, the result announcement and the
// end of replay playback until those modules exist. This file goes when the real
// modules land.
#pragma once

// Freeze key: switches the turn lock between running (0) and frozen (1); step unused.
void toggle_freeze(int step);
// Clears the turn alert; nothing to clear yet.
void turn_alert_clear();

// Result sound and text of a finished match; nothing yet.
void announce_match_result();
// End of replay playback; nothing yet.
void end_replay_playback(int keep_placement);
