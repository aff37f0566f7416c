// The online end of the local player's planning, and the request for the next
// game once a match is over. commit_turn (match/turn_cycle.h) runs the online
// commit while the game is online; the senders are the network's
// (net/turn_commit.h, net/services.h).
#pragma once

// Hands the own fighter's plan to the game server. Nothing for a client without a
// fighter of the game (own_fighter -1), before the server's NEWGAME has started the
// game (LocalState::server_game) or after its result ended it, when the bout list
// does not give own_fighter's place to this client, while a turn runs, while the
// room's bout list is shorter than the fighters, once the fighter's move is in
// (turn_ready 1) or sent (states_sent: one move a planning phase, whoever commits),
// or while the game-server connection is down. The planning phase after the last
// turn commits as any other: a server may wait for that move before it sends its
// result.
// Batch play (rules' batch_frames set, record_mode 1): B_GRIP and B_JOINT go out;
// a step (1) that leaves more than two frames of the next turn length after the
// network frame (batch_frame) simulates batch_frames frames locally for the next
// planning step; otherwise the world goes back to the network frame, "BATCH %i;-1"
// ends the batch move and record_mode becomes 2.
// Plain play: GRIP and JOINT go out and the ghost preview ends; when every
// fighter's move is in, the flags are cleared and the own fighter's coming joint
// states become its last_moves.
// by_player: the player committed with their own keys. Only such a turn, once its
// lines went out, counts the room's moves afresh (net_turn_played): the game's
// commit at the reaction deadline and a script's play without the player, so a
// pair of rooms that sends the client on after every commit is still stopped.
void commit_turn_online(int step, bool by_player);

// After a match (the reset key, the empty replay folder, every fourth online
// match): a held replay speed (0) becomes 1.0, remembered and current;
// finished_games := 0; online with the game server connected READY is sent
// (net_send_ready), otherwise a fresh local game starts.
void net_ready_or_reset();
