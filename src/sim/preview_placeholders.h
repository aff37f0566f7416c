// Stand-ins for the ghost preview, the freeze toggle and the result announcement
// until those modules exist. Without a preview a planning phase is a plain freeze:
// every preview entry point leaves the game frozen (game_paused 1), so the turn
// cycle runs as it will once the real preview takes over. This file goes when the
// real modules land.
#pragma once

// 1 once the ghost track is simulated whole; the turn end marks it incomplete.
extern int ghost_track_complete;
// Which preview the player asked for: 0 off, 1 own fighter, 2 all fighters.
extern int ghost_option;

// Leaves the preview and freezes the game (game_paused 1).
void end_ghost_preview();
// Preview starts and toggles: no preview to show, so the game just stays frozen.
void start_ghost_preview_for(int fighter);
void start_ghost_preview_all();
void toggle_ghost_all();
void toggle_ghost_self();

// Freeze key: switches the turn lock between running (0) and frozen (1); step unused.
void toggle_freeze(int step);
// Clears the turn alert; nothing to clear yet.
void turn_alert_clear();

// Result sound and text of a finished match; nothing yet.
void announce_match_result();
// End of replay playback; nothing yet.
void end_replay_playback(int keep_placement);
