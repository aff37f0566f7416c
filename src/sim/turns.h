// The server's state of a turn: online the client simulates each turn for display
// and, at its end, takes over the state the game server sent for every fighter and
// every movable object. The lines that stage these values are sim/server_lines.h
// and the replay layer's state lines; the turn cycle that applies them is the match
// flow's (match/turn_cycle.h).
#pragma once

struct Player;

// Bits of a fighter's staged_flags (and of the game-wide received word) that make up
// the server's complete state for a turn: QAT, LINVEL, ANGVEL, POS, CRUSH, GAME, FRACT.
constexpr int TURN_STATES_COMPLETE = 0x13f;

// 1 when an online turn may start: every fighter is turn_ready and the server's
// state is complete, world-wide or for every fighter. 1 without fighters.
int all_states_received();
// 1 when the fighter's staged_flags hold the complete state (TURN_STATES_COMPLETE).
bool has_complete_states(const Player *p);
// Puts the server's state into fighter i: frame, result flag, injury, score and the
// motion of its 21 bodies; clears its staged_flags. Nothing for an invalid fighter.
// A non-finite value or a quaternion of length 0 is not put into a body; a value
// past the world bound is cut to it (sim/world_bound.h).
void apply_staged_state(int fighter);
// Puts the received states of the movable environment objects into their bodies,
// when states were received (env_states_pending), and clears the pending flag.
void apply_staged_objects();
