// The turn cycle: a match alternates between turns, in which the world runs for a
// number of frames, and planning phases, in which the game is frozen and the players
// choose their moves. Online the client simulates each turn for display and takes over
// the game server's state at its end; the reaction deadline commits the local moves
// when the player takes too long.
//
// Turn lengths come from the rules' turnframes list. A list count outside 1..32 is
// read as the nearest of those bounds, and every turn lasts at least one frame, so
// zeroed or hostile rules never divide by zero, index past the list or make a turn
// that ends at once or never.
#pragma once

// Starts a turn of `frames` frames; 0 or less takes the next length from the rules
// (online, during the opening frames, the opening length). Nothing while paused (2).
void start_turn(int frames);
// Frames of the game on show start to run: when a script runs now (its call or one
// of its hooks asked for them), the match is the script's (LocalState::script_match).
void note_frames_started();
// The length the next turn takes from the list, plus one; advances match_turn.
int next_turn_frames();
// Ends the running turn: online takes over the server's state when it is complete,
// then opens the planning phase and starts the reaction deadline.
void end_turn();
// Once per display pass before the frame step: starts an online turn whose states
// have all arrived (none in a game left after a physics failure), counts the running
// turn down (ending it when it runs out) and otherwise watches the reaction deadline.
void sync_online_turn();
// Once per display pass: commits the local moves online when the reaction deadline
// has passed (and at once for a client with no fighter selected).
void check_ready_timeout();
// turn_timeout := frame_tick + reactiontime seconds, clamped to the int range;
// returns it.
int start_reaction_timer();

// Ends the local player's planning. Offline: every fighter's coming joint states
// become its last_moves, the freeze-exit sound and the exit_freeze script hook run,
// and start_turn(step) begins the next turn (a step of 0 takes the rules' next turn length). Online
// the plan goes to the game server instead (commit_turn_online, match/online_commit.h).
// The game's own commits (the reaction deadline) and a script's go through here.
void commit_turn(int step);
// commit_turn for a turn the player played with their own keys: online, a plan
// that went out counts the room's moves afresh (net_turn_played).
void commit_player_turn(int step);
