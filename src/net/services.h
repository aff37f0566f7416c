// Networking and online services, placeholder. The real subsystem (connecting to the
// game server, the server browser and its worker thread, the lobby chat-room links,
// the download queue, login and buddies) replaces this file. Until then the client
// is offline: nothing connects, no thread starts, nothing is downloaded, and no
// account is stored. The game-server connection already reads and writes lines over
// a descriptor it is given.
#pragma once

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

constexpr int SERVER_LINE_SIZE = 4096;   // a line, its block and the terminating zero
constexpr int SERVER_ERROR_SIZE = 512;

// The game server's line connection over a connected stream descriptor. Lines end
// with a line feed; a line whose word begins with "P_" ends its text with a zero byte
// and carries a block of 32-bit little-endian words (the first one the count of
// words, itself included), then a line feed. Reads never wait: bytes that arrived are
// kept until their line is complete. One instance serves one thread.
class ServerConnection {
 public:
  ServerConnection() = default;
  ~ServerConnection();
  ServerConnection(const ServerConnection &) = delete;
  ServerConnection &operator=(const ServerConnection &) = delete;

  // Takes over a connected descriptor (a live one held before is closed first, with
  // "QUIT"). -1 for a negative descriptor, else 0.
  int attach(int descriptor);
  // Non-zero while connected.
  int is_connected() const;
  // Sends "QUIT" when connected, closes the socket, clears the connected flag.
  void close();
  // 0 when a line was read into buffer, zero-terminated, its line feed kept.
  // *second_line_offset: where a second complete line waiting behind it starts in the
  // same buffer, or, for a P_ line, its block (count word in host order, the values
  // still little-endian); 0 when none. 1 when no complete line waits. -1 when the
  // connection is down or fails (peer closed, receive error, zero byte in a text
  // line, a line that does not fit the buffer: "malformed packet"); it is then closed.
  int read_line(char buffer[SERVER_LINE_SIZE], int *second_line_offset);
  // One send of the whole text: the bytes sent, or -1 when not connected or the send
  // failed. Never raises SIGPIPE.
  int send_line(const char *text);
  // The last failure's text, empty when there was none.
  const char *error_text() const { return error; }

 private:
  int fail(const char *text);

  int socket_fd = -1;
  int connected = 0;
  int peer_closed = 0;    // or a receive failed: no more bytes will come
  int receive_errno = 0;  // the failed receive's error, 0 when the peer closed
  char error[SERVER_ERROR_SIZE] = {};
  // Received bytes not yet handed out: the next lines, the last maybe incomplete.
  char pending[SERVER_LINE_SIZE] = {};
  int pending_length = 0;
};

// close() on a connection; nothing for a null connection.
void server_connection_quit(ServerConnection *connection);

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
// user list cleared.
void net_disconnect();
// Room bout and spectator counts 0, then "QUIT" and close; "disconnected" in the
// chat (type 4) when a live connection was closed. 0 then, 1 when there was none.
int net_disconnect_verbose();
// "READY" to the game server; a failed send runs net_lost_contact. The match
// result's ready_sent is set either way.
void net_send_ready();

// ---- rooms and lobbies ----

class UserList {};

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
