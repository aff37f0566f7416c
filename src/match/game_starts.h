// The game starts (online, local, mod editor, scripted), the server's pause, the
// freeze key, taking over a replay to play on, and the turn alert.
#pragma once

struct RuleSet;

// After the server accepted this client: names "kelm"/"ziz", wins zeroed, a new
// online game with the online rules; the camera keyframes are cleared.
void start_online_game();
// Leaving a room: no customisation of its players stays, and a fresh online game
// starts with the default online rules until the next room sends its own.
void leave_room_game();
// Leaves any replay and starts a local game with the local rules: fighter 0 takes
// the account name (else "kelm"), the other fighters hold all joints.
void start_local_game();
// As start_local_game, keeping the floor stains and last_moves, through a restart
// with the local rules.
void start_editor_game();
// Loads the script and starts a local game of 100 match frames; the camera
// keyframes stay. 0 when started; 1 when the script is not there (its name refused
// or no file): the chat says so (lua_check_script) and nothing else happens.
int start_script_game(const char *script);
// A replay's NEWGAME line: the floor stains cleared, then a new offline game with
// these rules and the recording kept (replay_events.start_replay_game).
void start_replay_game(RuleSet *rules);
// No end-of-match autosave in this run (the server's KICK).
void cancel_autosave();
// PAUSE / UNPAUSE of the server; nothing during replays.
void pause_game();
void unpause_game();
// finished_games := 0.
void reset_finished_games();
// The freeze key (0) switches between running frames and planning; the single-frame
// key (non-zero) runs one frame, or one tick of the post-match replay. Nothing
// online outside replays, where the server sets the pace.
void toggle_freeze(int step);
// Takes over the replay being watched from its current frame as live play.
void edit_game_from_replay();
// The fight alert of a new game: with option "turnalert" on and more than 2 bouts
// listed, the fight alert sound. Its clearing at the end of a turn.
void turn_alert();
void turn_alert_clear();
