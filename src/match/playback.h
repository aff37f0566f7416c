// Replay playback control: restarting a replay, the cached playback of a finished
// match at any speed (forwards, backwards, blended between frames), the end of
// playback, and the announcement of a match's result.
#pragma once

// Rewinds the loaded replay or game to its first frame and plays it again
// (replay_mode 1); moves the keyframe recording state on.
void restart_replay(int keep_placement);
// Offline the script hook leave_game; then restart_replay unless
// gameover_timelimit is -1.
void end_replay_playback(int keep_placement);
// end_replay_playback(0), then the floor stains are cleared.
void end_replay_playback_and_clear();
// One tick of the cached playback at the replay speed.
void advance_replay_playback();
// Moves the cached playback n frames (wrapping backwards past frame 0).
void step_cached_frames(int n);
// The frame driver's post-match step: while the match-over flag and option
// "replaycache" are on, one tick of the cached playback with option "replayspeed",
// else the flag cleared and end_replay_playback(0). False, doing nothing, otherwise
// (the driver then steps the live game or the ghost preview).
bool post_match_replay_tick();
// replay_mode := 1 when it is 0.
void enter_replay_mode();
// The result sound by result_type, then show_match_result.
void announce_match_result();
// The centred result texts of the finished match; nothing for a result without a
// winner where one is needed.
void show_match_result();

// The floor stains of the renderer cleared; nothing without a renderer.
void clear_floor_stains();
// The recorded speech and sound events of a cached frame played.
void play_cached_events(int frame);
