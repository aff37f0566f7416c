// Networking and online services, placeholder. The real subsystem (connecting to the
// game server, the server browser and its worker thread, the lobby chat-room links,
// the download queue, login and buddies) replaces this file. Until then the client
// is offline but for the game server: no thread starts, nothing is downloaded, and no
// account is stored. The game-server connection (net/connection.h) connects, reads
// and writes lines.
#pragma once

#include "net/connection.h"

struct NetReader;

// ---- server browser and its worker ----

class ServerBrowser {
 public:
  // Installs the command handlers of the server list.
  void register_handlers();
  // One full server-list refresh (the worker thread's job).
  void refresh();
  // Non-zero while a refresh runs.
  int is_refreshing() const;
};

// Starts one background refresh of the server list; nothing while one runs.
// Placeholder: nothing happens.
void start_server_list_refresh();
// 1 when an account is stored for the log-in; placeholder: 0, so the screens that
// need it divert to the log-in window.
int login_is_stored();

using WorkerCallback = void (*)(void *context);
using WorkerKeepRunning = int (*)(void *context);

// A background worker: start once, then tick every period while keep_running
// says so. This one never starts a thread; the destructor would stop it.
class PeriodicWorker {
 public:
  void init(WorkerCallback start, WorkerCallback tick, WorkerKeepRunning keep_running,
            void *context, int period_ms);
  // 1 while a worker thread runs; always 0 here.
  int is_running() const { return 0; }

  WorkerCallback start = nullptr;
  WorkerCallback tick = nullptr;
  WorkerKeepRunning keep_running = nullptr;
  void *context = nullptr;
  int period_ms = 0;
};

// ---- game-server connection ----
// ServerConnection, its constants and the online configuration: net/connection.h.

// ---- the game server of the running game ----
// The module functions below act on the connection lobby_endpoints_init registered
// (the one the application's start-up creates in global object slot 14); without
// one they act as on a connection that is down. Every sender that gets -1 from
// net_send_line runs net_lost_contact and goes on as if the line had been sent.

// Registers connection as the game server's (null: none), and fills the lobby
// endpoint table.
void lobby_endpoints_init(ServerConnection *connection);
// The registered connection; null before start-up and after exit.
ServerConnection *get_server_connection();
// 1 while the registered connection is up.
int net_is_connected();
// 1 while the game is online (game_type 1) and net_is_connected().
int is_online_connected();
// One line to the game server: the bytes written, or -1 when it is down or the
// write failed.
int net_send_line(const char *text);
// "Disconnected. Lost contact with server" in the chat (type 4), "QUIT" and close,
// the room's bout list emptied.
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

// ---- rooms and lobbies ----

// A room's or chat tab's user list; here only its count.
class UserList {
 public:
  // Forgets every user.
  void clear() { count = 0; }

  int count = 0;
};

class LobbyConnection {
 public:
  // Reads and dispatches one line, pings every 20 s; here it only counts its calls.
  void poll();

  int poll_calls = 0;
};

// ---- downloads ----

// Called by the download queue with three flags: customisations arrived, a
// download finished, the flames cache arrived. Null: nothing is called.
using DownloadsFinishedHook = void (*)(int customs, int finished, int flames);
extern DownloadsFinishedHook downloads_finished_hook;

void create_downloader();
// Deletes the queue; the hook stays installed.
void destroy_downloader();
void pumpDownloads();
// Calls of pumpDownloads since the start (nothing else happens in it here).
int pump_downloads_calls();
void queueDownloadLine(const char *line);
void queueUserCustoms(const char *user);

// ---- matchmaking ----

constexpr int MATCHMAKE_MODE_SIZE = 64;  // 63 characters and the terminator

// What the client asks the matchmaker for: a mod and a value with its range.
struct MatchmakeRequest {
  char mode[MATCHMAKE_MODE_SIZE];
  int value;
  int min;
  int max;
};
extern MatchmakeRequest matchmake_request;
// Copies the mode (cut to 63 characters; null leaves it) and the three values.
void matchmake_set_request(MatchmakeRequest *request, const char *mode, int value, int min,
                           int max);

// ---- buddies and account ----

void load_buddies();
void clear_buddies();
// Reads the saved account into user and password (32 bytes each). 0 when loaded,
// 1 when missing or incomplete; here always 1, and the buffers are left alone.
int load_login(char user[32], char password[32]);
