// The per-frame driver: the game's heartbeat on the main thread. Once per display
// pass it samples the clock, moves the connects under way on (they never make it
// wait), services the lobby links and the download queue,
// repeats the menu list's scrolling, reads the game server, advances the game by
// one step (simulation, ghost preview or cached replay playback) and draws the
// scene. Also the game-server poll. The replay speed and the match-over flag are
// game state (sim/game_state.h); the bruise fade is the frame step's
// (match/step_frame.h). Main thread only.
#pragma once

struct GameState;
struct LocalState;

// The lobby links and the download queue are serviced on every this many calls.
constexpr int DRIVER_LINK_PERIOD = 5;
// A held scroll request of the menu list moves its cursor on every this many counts.
constexpr int DRIVER_LIST_REPEAT_PERIOD = 10;
// The game server is read on every this many polls, at most this many reads each.
constexpr int NET_POLL_PERIOD = 3;
constexpr int NET_POLL_READS = 2;

// The clock each display pass samples into frame_tick, in milliseconds; null reads
// SDL's clock. Every timer of the game (reaction deadlines, the space key's block,
// centred messages, pings) runs on frame_tick, so a test that puts its own clock here
// steps over them in exact, repeatable amounts whatever the machine's load.
extern int (*driver_clock)();

// The `display` entry of the application's callbacks: one display pass (see the
// file comment). no_draw is not read: the application suppresses the drawing of a
// second pass through the renderer facade.
void display_callback(int no_draw);

// The game's step of one display pass, without its drawing: the post-match step
// (post_match_replay_tick), else the next frame of the match or the ghost preview.
// display_callback runs it before it draws the scene. False after a physics
// failure in the step (match/step_frame.h: what was played ended, the game goes on).
[[nodiscard]] bool step_game();

// One poll of the game-server connection (slot 14): on every third call up to two
// reads, each line (and a second line or block the read reports) handed to
// parse_cmd; on every call "PING" when it is due. A lost connection prints
// "Disconnected. Lost contact with server", closes it and clears the bout list.
void net_poll();

// Back to the start-up state: counters 0, and the playback state of sim/game_state.h
// (replay speeds 1.0, fraction 0, the match-over flag clear). The program starts
// this way; tests call it between runs.
void reset_driver();
