// Networking and online services. The game-server connection (net/connection.h)
// connects, reads and writes lines; joining a game server or a lobby room, the
// log-in after the server's greeting, the lines the console and the player menu
// send, the lobby chat-room links (net/lobby_links.h), the endpoint tables
// (net/endpoints.h), the MD5 digests and whole-file inflate (net/md5.h,
// net/inflate.h), the web log-in with the saved account (net/login.h), the
// content downloads (net/downloads.h, net/downloader.h), the server list with its
// worker thread, the buddy list, the user lists and the matchmaking request live
// in their own headers included here. What they ask of the layers above goes
// through net/net_events.h.
#pragma once

#include <mutex>

#include "net/buddies.h"
#include "net/connection.h"
#include "net/downloader.h"
#include "net/downloads.h"
#include "net/endpoints.h"
#include "net/inflate.h"
#include "net/lobby_links.h"
#include "net/login.h"
#include "net/matchmake.h"
#include "net/md5.h"
#include "net/server_list.h"
#include "net/user_list.h"
#include "net/worker.h"

struct NetReader;

// ---- server browser and its worker ----
// ServerBrowser, ServerListEntry and their records: net/server_list.h; the worker
// (PeriodicWorker, start_server_list_refresh): net/worker.h.

// ---- game-server connection ----
// ServerConnection, its constants and the online configuration: net/connection.h.

// ---- the game server of the running game ----
// The module functions below act on the connection lobby_endpoints_init
// (net/endpoints.h) registered (the one the application's start-up creates in
// global object slot 14); without one they act as on a connection that is down.
// Every sender that gets -1 from net_send_line runs net_lost_contact and goes on as
// if the line had been sent.

// 1 while the registered connection is up.
int net_is_connected();
// 1 while the game is online (game_type 1) and net_is_connected().
int is_online_connected();
// One line to the game server: the bytes written, or -1 when it is down or the
// write failed.
int net_send_line(const char *text);
// "Disconnected. Lost contact with server" in the chat (type 4), "QUIT" and close,
// the room's bout list emptied. The message is said once a link
// (first_report_of_loss): the senders that find the same link gone afterwards
// close and clear without a word; before any link, the first call says it. A join
// that failed has said its failure instead ("Failed to connect to ..."): after it,
// no link was lost and nothing more is said. While a join is still connecting (its
// look-up, its connect, the lobby fail-over) there is no link to lose: "Still
// connecting; the line was not sent" (type 4) once a join, and the join goes on
// untouched. A link lost after it was made but before the join was over (a game
// server's greeting, a lobby's move) is the join's failure: "Failed to connect to
// %s %s" (or "Failed to connect to lobbies %s") with the reason, "connection
// closed" for a peer that just closed; the next net_advance_connects leads back
// where a move came from or gives the local game back (net_events.join_failed_game).
// A room lost before it started a game of its own (no NEWGAME) is told as a loss
// and gives the local game back too. The one way the game ends its link with the
// server as a loss.
void net_lost_contact();
// "QUIT" and close, the room's bout list emptied, the room's user count 0 and its
// user list (global object slot 10) cleared.
void net_disconnect();
// Room bout and spectator counts 0, then "QUIT" and close; "disconnected" in the
// chat (type 4) when a live connection was closed. 0 then, 1 when there was none.
int net_disconnect_verbose();
// The registered connection's address_text (the configured default game server
// without a connection). Always terminated.
void net_address_text(char *out, int size);
// "PING" goes to the game server this often (ms of the frame clock).
constexpr int NET_PING_INTERVAL_MS = 20000;
// The next "PING" is due NET_PING_INTERVAL_MS after LocalState::frame_tick.
void net_reset_ping_timer();
// "READY" to the game server; a failed send runs net_lost_contact. The match
// result's ready_sent is set either way.
void net_send_ready();
// One read of a game-server connection as the poll makes it: read_line into
// buffer, then parse_cmd with the game-server column on the line and on what came
// with it, a second text line or the block of a P_ line (the block only when the
// line's row asked for it: the binary block of a P_ word without a handler is
// never parsed as text). The reader is cleared afterwards, so the next read starts
// with a text line. 0 when a line was handled, else read_line's result (1 nothing
// complete yet, -1 the connection failed and is closed).
int net_read_and_dispatch(ServerConnection *connection, char buffer[SERVER_LINE_SIZE], NetReader *reader);
// The game server started a game of its own (its NEWGAME, the match flow's handler
// says so): a join not over yet is over, as at a greeting, so the match is a joined
// game and a loss from here on is a lost room's, not a failed join.
void net_server_game_started();

// ---- joining game servers and lobby rooms ----

// Leaves the current room: "QUIT" and close, the matchmaking flag cleared, the
// bout list, the user list and the customisations emptied, a fresh online game
// with the default online rules (net_events.leave_room_game).
void net_leave_room();

// Every join runs beside the frames: it leaves the old room at once and says
// "Connecting to %s" (type 4) in the chat, its connect (or fail-over) is started,
// and net_advance_connects, which the main loop calls on every pass, moves it on
// to its end and its message. A new join gives up the one under way.

// The room name becomes "game" (chat tab 0's caption), the old room left
// (net_leave_room), the whisper target emptied, and the registered connection
// starts connecting to address ("host" or "host:port", 10 s). Once it ends:
// "Connected to %s" with the address, and the address remembered for reconnect;
// or "Failed to connect to %s %s" with the address and the reason, in the chat
// (type 4), the remembered address left as it was. The join is over at the
// server's greeting, its first game (net_server_game_started) or its move
// elsewhere, whichever comes first, and at nothing else: a server that has done
// none of these within GAME_SERVER_CONNECT_TIMEOUT of the join's start
// (net_clock_ms), whatever other lines it sent (a SAY), fails it with "connection
// timeout", and one that closes or resets first fails it too (net_lost_contact); a
// failed join with no room to go back to gives the local game back. The player's
// own join: the room's moves are counted afresh. 0 connected or under way, 1
// failed at once.
int join_game_server(const char *address);
// The address of the last join_game_server that connected (reconnect joins it
// again); before any, the configured game server. Always terminated.
const char *net_last_game_server();
// Opens (or finds) the chat tab "Game" as the main tab, joins the game server, and
// starts connecting lobby link 0 to lobby_address when it is neither up nor on its
// way (captioned "Lobby", tab state 3, once connected). 0.
int join_game_server_and_lobby(const char *address, const char *lobby_address);
// /connect's join: host looked up first (beside the frames), then
// join_game_server (or join_game_server_and_lobby when lobby is not empty) of
// "<dotted address>:<port>"; a host that does not resolve calls unresolved with it
// and joins nothing (the room is not left).
void join_game_server_named(const char *host, const char *port, const char *lobby,
                            void (*unresolved)(const char *host));
// Leaves the room and joins room (line breaks removed) through the lobby servers
// of the endpoint table, beside the frames; the room is remembered for KELMLOBBY
// once the join line went. A room longer than 255 characters is refused (a cut
// name is another room). "Failed to connect to lobbies %s" (type 4) with the
// reason when it fails. A lobby that takes the join line must move the client on
// (FORWARD, JOIN), greet it or start its game within LOBBY_ANSWER_TIMEOUT seconds
// of net_clock_ms, whatever other lines it sends (a SAY, a KELMLOBBY): else the
// link is closed, "Failed to connect to lobbies connection timeout" said and the
// room remembered before kept.
// A lobby link lost before the lobby moved the client on (a refusal and a close, a
// reset) fails the join as well (net_lost_contact). Each failure gives the local
// game back.
// The player's own join: the room's moves are counted afresh. 1 failed at once; 0
// joined or under way.
int join_lobby_room(const char *room);
// A lobby's answer to a join line may take as long as a game server's connect.
constexpr int LOBBY_ANSWER_TIMEOUT = GAME_SERVER_CONNECT_TIMEOUT;
// 1 from a join's start (join_game_server, join_lobby_room, a room's move, a
// /connect's look-up) to its end (its greeting, a lobby's move, the server's first
// game, its failure), else 0.
int net_join_in_progress();
// /disconnect's end of a join in progress: the link it made says "QUIT" and closes
// (a connect under way is dropped, nothing sent), "disconnected" (type 4) is said,
// a lobby room never joined gives back the one remembered before, and the join,
// having left the old room, gives the local game back (net_events.join_failed_game).
// A /connect whose host is still looked up is given up without a word: it has not
// left the room the player is in. 0 a join was ended; 1 none was in progress.
int net_end_join();
// The same end without a word and without the local game: a game of the player's
// (a local game, a lesson, the editor's, a replay) starts instead, and the join's
// end must not replace it later. Nothing when no join is in progress.
void net_give_up_join();
// The room of the last join_lobby_room that succeeded; "" before any.
const char *net_lobby_room();
// Back to a fresh start's: the account in memory (forget_account), the remembered
// log-in, the lobby room, the last game server, the whisper target and chat tab, a
// look-up or join under way and the room's moves. The program's end calls it once
// the connections are closed: no password of the run stays in memory, and a
// program created again in the same process (the tests do) starts as a new one.
void net_forget_session();

// The room's moves (FORWARD, JOIN) a client follows without playing between them
// (a turn the player plays ends the run, net_turn_played; so does a join of the
// player's own; a game the room only starts, its NEWGAME, does not, nor a turn the
// reaction deadline commits: a pair of servers could start one, and wait out its
// first turn, before every move). A server that sends the client on for ever (A to
// B to A ...) is followed this far; then "Stopped after %i moves without a turn of
// yours; staying on %s" (type 4) once, and the client stays where it is.
constexpr int NET_ROOM_MOVES_MAX = 5;
// A turn the player played with their own keys went out to the room it is in (the
// match flow's commit; never the game's commit at the reaction deadline nor a
// script's): the room's moves are counted afresh.
void net_turn_played();
// FORWARD: the current address kept, the game server joined (with lobby_address
// not empty, as join_game_server_and_lobby), and a server that cannot be joined
// leads back to the kept address; a lobby's FORWARD has none (the lobby is no
// room), and the local game comes back instead. Nothing past the bound of moves.
void net_follow_forward(const char *game, const char *lobby);
// JOIN: join_lobby_room of room as a move of the room's.
void net_follow_join(const char *room);
// /lobby scan beside the frames: lobby_scan_endpoints' connects, then done (may be
// null) once every entry has its fresh status.
void net_scan_lobbies(void (*done)());
// Moves every connect under way on (the game server's join, the lobby fail-over
// or scan, /connect's look-up, the lobby links) and the server-list fetch /list
// waits for (advance_server_list_wait), each to its end and its message:
// the main loop calls it on every pass with 0 (it never waits); tests and tools
// may let it wait up to wait_ms. It also fails a join whose link is up but which
// is not over by its limit (join_game_server, join_lobby_room). 1 while something
// is under way; the wait for a join's end on a link that is up is not a connect
// and counts for neither.
int net_advance_connects(int wait_ms);
int net_connects_under_way();
// Joins room on the current chat tab's lobby link: the remembered lobby host, the
// four configured lobby-link hosts in order (empty ones skipped), then the
// configured lobby-link address on port 22001, tried beside the frames until one
// answers. 0.
int lobby_link_join_builtin(const char *room);
// lobby_link_join when host is not empty, else 1.
int lobby_link_join_if_named(const char *host, const char *room);
// The current chat tab's lobby link says "QUIT" and closes (nothing on a tab
// without a link or a link that is down).
void lobby_link_close_current();

// ---- the log-in after the greeting ----

// The version line's numbers: "VERSION 0;2 4.7\n".
constexpr int NET_VERSION_NUMBER = 2;
constexpr char NET_VERSION_TEXT[] = "4.7";
constexpr char NET_STATS_PATH[] = "data/stats.dat";
// The answer to an accepted greeting, in order: the log-in line (when connected),
// the statistics (net_send_stats), the version line, then a fresh online game
// (net_events.start_online_game).
void net_on_version_ok();
// format_mlogin_line of the account to the game server; a failed write runs
// net_lost_contact. -1 when down.
int net_send_mlogin(const char *user, const char *password);
// When connected, net_send_mlogin with the account's stored credentials.
int net_relogin();
// Every line of data/stats.dat as it is, then the file deleted (kept when a write
// failed: lost contact); then "TUTORIAL 0;%s %i\n" with the player name and
// option "beginner".
void net_send_stats();
int net_send_version();
// Drops the characters sanitize_filename drops (and line breaks), stores the rest
// as the player name ("Unnamed" when nothing is left; 31 characters) and sends
// "NICK %s\n".
int net_send_nick(const char *name);
// "join %s\n" with the remembered lobby room, only when connected.
int net_send_join_room();

// Removes carriage returns and line feeds from text in place: caller text never
// splits a line into two.
void remove_line_breaks(char *text);

// ---- lobby endpoints: net/endpoints.h ----

// ---- lines to the game server ----
// Each sender writes its line with net_send_line and runs net_lost_contact when
// that fails, returning net_send_line's result. A name or text is put in without
// its carriage returns and line feeds; a line too long for its buffer is cut and
// still ends with its line feed.

int net_send_or_lose(const char *line);
int net_send_spec();       // "SPEC\n"
int net_send_enter();      // "ENTER\n"
int net_send_reset();      // "reset\n"
int net_send_specall();    // "specall\n"
int net_send_scramble();   // "scramble\n"
int net_send_kick(const char *name);         // "kick %s\n"
int net_send_mute(const char *name);         // "mute %s\n"
int net_send_unmute(const char *name);       // "unmute %s\n"
int net_send_fspec(const char *name);        // "fspec %s\n"
int net_send_fenter(const char *name);       // "fenter %s\n"
int net_send_fknock(const char *name);       // "fknock %s\n"
int net_send_nudgeup(const char *name);      // "nudgeup %s\n"
int net_send_nudgedown(const char *name);    // "nudgedown %s\n"
int net_send_centerprint(const char *text);  // "centerprint %s\n"
int net_send_nudge(const char *name);        // "nudge %s\n"
int net_send_rpg(const char *name);          // "rpg %s\n"
int net_send_matchmakemod(const char *mode);  // "matchmakemod %s\n"
int net_send_lockdown();   // "lockdown\n"
int net_send_knockout();   // "knockout\n"
// "whisper %s %s\n" (name, message) in at most 511 bytes; the name (31
// characters) becomes the whisper target.
int net_send_whisper(const char *name, const char *message);
// When connected: "mlogin %s %s 0\n" with the user and the MD5 of the password
// (32 lower-case hex digits), in at most 511 bytes; nothing otherwise (-1).
int net_send_login(const char *user, const char *password);
// The player last whispered to (31 characters); join_game_server clears it.
const char *net_whisper_target();
void net_set_whisper_target(const char *name);
// The chat tab on screen, which the lobby links join and leave on: the chat store
// tells each change (0 at start). A tab outside 0..7 is not taken.
int net_chat_tab();
void net_set_chat_tab(int tab);

// ---- rooms and lobbies ----

// UserList: net/user_list.h.

// LobbyConnection and the four links: net/lobby_links.h.

// ---- downloads ----

// The download queue and its hook: net/downloads.h; the downloader: net/downloader.h.

// ---- matchmaking ----

// MatchmakeRequest and its text forms: net/matchmake.h. The opener record's lines:
// net/opener.h.

// ---- buddies and account ----

// The buddy list: net/buddies.h; the saved account: net/login.h.
