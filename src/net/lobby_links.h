// The lobby chat-room links: beside the game-server connection, up to four links to
// lobby servers, link i printing into chat tab i. A link logs in with the account's
// name and the MD5 of its password, joins as a spectator, asks for a room, and
// from then on only listens: "mlogin", "SPEC", "join", "PING" and "QUIT" are all it
// ever sends. Each poll handles at most one line; SAY goes into the link's tab, the
// room's texts are kept and printed on standard output by INFO, SPECS fills the
// game room's user list, BOUT the lobby's bout list, and FORWARD moves the link to
// another server, which gets the log-in again (the protocol sends the digest to
// whichever server FORWARD names). A link connects beside the frames: its connect
// (and the look-up of a lobby host's name) is started, and each pass of the main
// loop (net_advance_connects, and every poll) moves it on; the log-in and what the
// join asked for follow once it is up. Main thread only.
#pragma once

#include "net/connection.h"

constexpr int LOBBY_LINKS = 4;
constexpr int LOBBY_LINK_CONNECT_TIMEOUT = 4;  // seconds
constexpr int LOBBY_PING_SECONDS = 20;
constexpr int LOBBY_CREDENTIAL_SIZE = 256;
constexpr int LOBBY_KEPT_TEXT_SIZE = 1024;  // 1023 characters and the zero
constexpr int LOBBY_ARGS_SIZE = 4096;
constexpr int MLOGIN_LINE_SIZE = 512;
// Where one join of a link may go, tried in order until one answers: the
// remembered lobby host, the four configured ones and the fixed address.
constexpr int LOBBY_LINK_TARGETS = 6;
// FORWARDs a link follows after its join: a lobby that sent the link from server
// to server for ever would keep it reconnecting for ever. Past them the link stays
// where it is, with one line on stderr ("lobby FORWARD not followed: %i moves
// since the join").
constexpr int LOBBY_FORWARDS_MAX = 5;

// A join of a link: the targets tried in order, then, once one answers, the log-in,
// "join %s\n" with the room when there is one, and the tab captioned.
struct LobbyLinkJoin {
  struct Target {
    // A lobby host's name (looked up: "Bug: invalid url" in the tab when it does not
    // resolve; port 22001 of the net record; remembered once joined), or with
    // fixed, "host:port" connected as it is.
    char host[LOBBY_CREDENTIAL_SIZE];
    bool fixed;
  };
  Target targets[LOBBY_LINK_TARGETS];
  int count;
  char room[LOBBY_CREDENTIAL_SIZE];     // "": no join line
  char caption[LOBBY_CREDENTIAL_SIZE];  // "": the tab is left as it is
};

// The clock of the links' pings, in seconds. Null puts the system clock back;
// tests step a clock of their own.
using LobbyClock = long long (*)();
void set_lobby_clock(LobbyClock clock);

class LobbyConnection {
 public:
  LobbyConnection();
  // Says "QUIT" when connected, then closes.
  ~LobbyConnection();
  LobbyConnection(const LobbyConnection &) = delete;
  LobbyConnection &operator=(const LobbyConnection &) = delete;

  // Keeps user and password (255 characters each), starts connecting to address
  // ("host:port", 4 s) and, once connected, sends the log-in line and "SPEC". 0
  // connected or under way; 1 failed at once, with "network init failed\n" on
  // stderr (a connect that fails later says the same when it does).
  int connect(const char *address, const char *user, const char *password);
  // Starts a join (a connect under way is given up): its targets in order, each
  // that fails said as it fails, the first that answers logged in and given what
  // the join asks. 0 under way or joined; 1 when every target failed at once.
  int join(const LobbyLinkJoin &plan, const char *user, const char *password);
  // True while the link connects (or looks a host up).
  bool is_connecting() const { return stage_ != STAGE_IDLE; }
  // Moves a connect under way on, waiting at most wait_ms (0: never waits).
  void advance_connect(int wait_ms);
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
  enum Stage { STAGE_IDLE, STAGE_LOOKUP, STAGE_CONNECT };
  void log_in();
  // From the plan's next target on: the first whose connect is under way or made.
  void try_targets();
  // Starts the connect of the target under way (to address, or to its looked-up
  // address on the lobby port): true when it is under way or made, false when it
  // failed at once (said, and the next target's turn).
  bool start_connect(const char *address);
  bool start_connect_looked_up();
  // The target under way failed: said, and the next one's turn.
  void target_failed(bool lookup);
  void joined();
  void follow_forward(const char *address);

  ServerConnection *connection_;
  Stage stage_ = STAGE_IDLE;
  NameLookup lookup_;
  LobbyLinkJoin plan_ = {};
  int next_target_ = 0;
  int forwards_ = 0;  // FORWARDs followed since the link's last join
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
// Moves the connects of the four links on (net_advance_connects calls it each
// pass), waiting at most wait_ms for one of them; 1 while any is under way.
int advance_lobby_link_connects(int wait_ms);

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

// Joins room on the current chat tab's link, beside the frames: host resolved
// ("Bug: invalid url" in the current tab, type 4, when it does not), the link
// connected to its first address on port 22001 with the account's credentials,
// "join %s\n", the tab captioned with the room and put in state 3, host
// remembered. Only tabs 0..3 have links: from a higher tab "No lobby link on chat
// tab %i" (type 4). 0 joined or under way, 1 failed at once.
int lobby_link_join(const char *host, const char *room);
// The host of the last lobby_link_join that succeeded; "" before any.
const char *lobby_remembered_host();
void lobby_forget_host();
