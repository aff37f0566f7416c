// The lobby chat-room links: beside the game-server connection, up to four links to
// lobby servers, link i printing into chat tab i. A link logs in with the account's
// name and the MD5 of its password, joins as a spectator, asks for a room, and
// from then on only listens: "mlogin", "SPEC", "join", "PING" and "QUIT" are all it
// ever sends. Each poll handles at most one line; SAY goes into the link's tab, the
// room's texts are kept and printed on standard output by INFO, SPECS fills the
// game room's user list, BOUT the lobby's bout list, and FORWARD moves the link to
// another server, which gets the log-in again (the protocol sends the digest to
// whichever server FORWARD names). Main thread only.
#pragma once

#include "net/connection.h"

constexpr int LOBBY_LINKS = 4;
constexpr int LOBBY_LINK_CONNECT_TIMEOUT = 4;  // seconds
constexpr int LOBBY_PING_SECONDS = 20;
constexpr int LOBBY_CREDENTIAL_SIZE = 256;
constexpr int LOBBY_KEPT_TEXT_SIZE = 1024;  // 1023 characters and the zero
constexpr int LOBBY_ARGS_SIZE = 4096;
constexpr int MLOGIN_LINE_SIZE = 512;

// The clock of the links' pings, in seconds. Null puts the system clock back;
// tests step a clock of their own.
using LobbyClock = long long (*)();
void set_lobby_clock(LobbyClock clock);
long long lobby_clock_now();

class LobbyConnection {
 public:
  LobbyConnection();
  // Says "QUIT" when connected, then closes.
  ~LobbyConnection();
  LobbyConnection(const LobbyConnection &) = delete;
  LobbyConnection &operator=(const LobbyConnection &) = delete;

  // Keeps user and password (255 characters each), connects to address ("host:port")
  // within 4 s and sends the log-in line and "SPEC". 0; 1 with "network init
  // failed\n" on stderr.
  int connect(const char *address, const char *user, const char *password);
  // "QUIT" and close: 0; 1 when not connected.
  int quit();
  int is_connected() const;
  // 1 when the write fails, else 0.
  int send_line(const char *line);
  // Reads and handles at most one line, then pings when due. Nothing when down.
  void poll();
  // poll, told whether input may wait (false: no line is read, the ping still runs).
  void poll_with_input(bool input);
  // The link's connection, for tests that attach a peer of their own.
  ServerConnection *server_connection() { return connection_; }

  int tab = 0;         // the chat tab 0..3 the link prints into
  int poll_calls = 0;  // polls since creation

 private:
  void log_in();

  ServerConnection *connection_;
  char user_[LOBBY_CREDENTIAL_SIZE] = {};
  char password_[LOBBY_CREDENTIAL_SIZE] = {};
  long long ping_deadline_ = 0;
};

// The four links, created in index order and destroyed in reverse order; link i
// or null (before creation, after destruction, outside 0..3).
void create_lobby_links();
void destroy_lobby_links();
LobbyConnection *lobby_link(int i);
// Polls the four links in index order, as each link's poll would, with one poll()
// over the connected links' sockets first: a link whose socket has nothing and
// holds no waiting line is not read. The main loop's idle pass costs one system call.
void poll_lobby_links();

// A lobby line's handler: the link's tab, the line's integer and its argument text.
using LobbyHandler = void (*)(int tab, int id, const char *args);
struct LobbyCommand {
  int code;
  const char *word;  // null ends the table
  LobbyHandler handler;
};
// The lobby's words in search order; the poll acts on the code of FORWARD.
extern const LobbyCommand lobby_message_table[];
constexpr int LOBBY_CODE_FORWARD = 70;
constexpr int LOBBY_CODE_COMMENT = -1;
constexpr int LOBBY_CODE_UNKNOWN = -2;

// Parses one line (its word, at most 255 characters, and integer; the text after
// the first ';' into args_out, cut to args_size - 1) and runs the row's handler.
// -1 for a comment ("#..."), -2 for a word not in the table, else the row's code.
// A line without a word and an integer says "parse_cmd wrong start %s\n" on
// stderr and goes on with what was read.
int lobby_parse_cmd(int tab, const LobbyCommand *table, const char *line, int *id, char *args_out,
                    int args_size);

// The five kept texts (banner, INFO, CLIENTS, NEWGAME, DESC) that INFO prints on
// standard output and empties; kept text i, for tests.
const char *lobby_kept_text(int i);
void clear_lobby_kept_texts();

// "mlogin %s %s 0\n": user (line breaks removed) and the 32 lower-case hex
// characters of the password's MD5, in one static buffer the next call
// overwrites. Never printed.
const char *format_mlogin_line(const char *user, const char *password);

// Joins room on the current chat tab's link: host resolved ("Bug: invalid url" in
// the current tab, type 4, when it does not), the link connected to its first
// address on port 22001 with the account's credentials, "join %s\n", the tab
// captioned with the room and put in state 3, host remembered. Only tabs 0..3
// have links: from a higher tab "No lobby link on chat tab %i" (type 4). 0 joined,
// 1 failed.
int lobby_link_join(const char *host, const char *room);
// The host of the last lobby_link_join that succeeded; "" before any.
const char *lobby_remembered_host();
void lobby_forget_host();
