// What this client tells the game server about the turn it plans: the own fighter's
// planned grips and joint states when the planning ends (GRIP and JOINT, in batch
// play B_GRIP and B_JOINT), and while it plans, at most every 2000 ms, its coming
// pose as a real-time ghost (RTGHOST) for the others to watch. The match flow
// decides when a turn is committed (match/online_commit.h); these are the
// senders. A write that fails is lost contact (net_lost_contact), after which the
// caller goes on as if the line had gone out.
#pragma once

// Longest GRIP or JOINT line, its line feed and terminator included.
constexpr int TURN_LINE_SIZE = 2048;
// Least time between two RTGHOST lines, in ms of LocalState::frame_tick.
constexpr int RTGHOST_PERIOD_MS = 2000;

// Writes "GRIP %i;%i %i\n" (batch: "B_GRIP ...") with the fighter's grip_pending,
// then, only when that went out, "JOINT %i;" (batch: "B_JOINT %i;") with " %i %i"
// (joint, state) for each joint 0..19 whose joint_move is not 0, and "\n". The
// fighter's states_sent is set before the joint line is written. A failed write
// prints "Unable to net_send_buf %s\n" with its line on stderr and runs
// net_lost_contact. 0 when both lines went out, -1 when one failed; -1 and nothing
// written for a fighter outside the fighter records. Whether the turn was the
// player's own (net_turn_played) is the caller's to say.
int net_send_buf(int fighter, int batch);

// Offers the own fighter's planned pose to an online room: "RTGHOST %i;" with the
// twenty coming joint states, the two hands' grips (1 grabbing, else 0) and the
// current frame. Nothing unless the game is online and started by the server
// (LocalState::server_game), this client plays a fighter (LocalState::own_fighter)
// and the game server is connected; nothing either while
// frame_tick <= GameState::rtghost_time + 1999. Sending stamps rtghost_time.
void net_send_rtghost();
