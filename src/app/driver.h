// The per-frame driver: the game's heartbeat on the main thread. Once per display
// pass it samples the clock, services the lobby links and the download queue,
// repeats the menu list's scrolling, reads the game server, advances the game by
// one step (simulation, ghost preview or cached replay playback) and draws the
// scene. Also the game-server poll, the bruise fade, the replay speed and the
// match-over flag. Main thread only.
#pragma once

struct GameState;

// The lobby links and the download queue are serviced on every this many calls.
constexpr int DRIVER_LINK_PERIOD = 5;
// A held scroll request of the menu list moves its cursor on every this many counts.
constexpr int DRIVER_LIST_REPEAT_PERIOD = 10;
// The game server is read on every this many polls, at most this many reads each.
constexpr int NET_POLL_PERIOD = 3;
constexpr int NET_POLL_READS = 2;
// "PING" goes to the game server this often (ms of the frame clock).
constexpr int NET_PING_INTERVAL_MS = 20000;
// A hit value fades only while above this, by this factor per live frame.
constexpr float BRUISE_FADE_FLOOR = 0.001f;
constexpr float BRUISE_FADE_FACTOR = 0.99f;

// The `display` entry of the application's callbacks: one display pass (see the
// file comment). no_draw is not read: the application suppresses the drawing of a
// second pass through the renderer facade.
void display_callback(int no_draw);

// One poll of the game-server connection (slot 14): on every third call up to two
// reads, each line (and a second line or block the read reports) handed to
// parse_cmd; on every call "PING" when it is due. A lost connection prints
// "Disconnected. Lost contact with server", closes it and clears the bout list.
void net_poll();

// 1 while the game-server connection of slot 14 is connected; 0 without one.
int game_server_connected();

// Multiplies every hit value above 0.001 of the fighters of the game by 0.99, in
// single precision, when option "bruise" is on and the game runs live (game_paused
// and ghost_mode 0). Nothing for a null state.
void fade_bruises(GameState *state);

// ---- replay speed: 1.0 normal, 0 paused, negative backwards ----

// The replay speed := the remembered speed.
void reset_replay_speed();
void store_replay_speed(double speed);
double current_replay_speed();
// The speed a pause goes back to.
void set_remembered_replay_speed(double speed);
double remembered_replay_speed();
// Fractional frame position of slow playback (the playback control writes it).
double replay_frame_fraction();
void set_replay_frame_fraction(double fraction);

// ---- match-over flag: a finished match shows its cached replay ----

int is_match_over();
int get_match_over();
void set_match_over(int on);

// Back to the start-up state: counters 0, replay speeds 1.0, fraction 0, the
// match-over flag clear. The program starts this way; tests call it between runs.
void reset_driver();
