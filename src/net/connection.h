// The game server's line connection: connecting with a time-out, reading one line
// at a time without waiting, writing lines without ever waiting (a queue holds what
// the socket cannot take at once), and the goodbye. Also the online configuration record the application
// hands over at start-up (the default game-server address).
#pragma once

#include <string>
#include <string_view>

#include "net/name_lookup.h"

// The longest line the game server may send is 4096 bytes with its line feed (or,
// for a P_ line, its text, zero byte, block and closing line feed); the buffer a
// line is read into holds it and a terminating zero.
constexpr int SERVER_LINE_SIZE = 4097;
constexpr int SERVER_LINE_LONGEST = SERVER_LINE_SIZE - 1;
constexpr int SERVER_ERROR_SIZE = 512;
// The error text of a line the connection can never hand out (read_line).
constexpr char SERVER_MALFORMED_LINE[] = "malformed packet";
constexpr int SERVER_HOST_SIZE = 256;  // a host name of at most 255 characters
constexpr int GAME_SERVER_PORT = 20184;  // an address without ":port" uses it
// Seconds a connect may take: joining a game server, and connect_default.
constexpr int GAME_SERVER_CONNECT_TIMEOUT = 10;
constexpr int CONNECT_DEFAULT_TIMEOUT = 5;
// A thread that waits for a connect under way asks again this often (ms): the
// connect's limit, or the kernel's own without one, ends the wait.
constexpr int SERVER_CONNECT_WAIT_STEP_MS = 1000;
// How long lines may wait to leave while the server takes none of them (ms, on
// net_clock_ms). A game server reads all the time; a send buffer that stays full
// this long means it is gone or stuck: the connection is given up and its user
// reports lost contact. Three seconds ride out a short stall (a few TCP
// retransmissions). The frame never waits for it: lines the socket cannot take at
// once wait in the connection's queue.
constexpr int SERVER_SEND_LIMIT_MS = 3000;
// What may wait to be sent (bytes). The client's lines are short (a turn, a chat
// line, the statistics of a few renderer starts) and leave as fast as they are
// written; a queue this full means the server stopped reading long before the
// limit above, and the connection is given up at once.
constexpr int SERVER_SEND_QUEUE_SIZE = 256 * 1024;
// The echo test's request: "ECHO 1;" and this many letters "A", no line feed.
constexpr int ECHO_TEST_LETTERS = 1500;

// Splits address ("host" or "host:port") into host (SERVER_HOST_SIZE bytes) and
// port. 0, or -1 with the reason in error (error_size bytes): "invalid port in
// %s" (the whole address) when the colon is followed by nothing, by anything but
// digits or by a number outside 1..65535; "invalid host in %s" for a host longer
// than 255 characters, which is refused rather than cut: a cut name is another
// host.
int parse_server_address(const char *address, char *host, int *port, char *error, int error_size);

// The monotonic clock in milliseconds.
long long net_monotonic_ms();
// The clock the main thread's network limits run on, in milliseconds: the connects
// beside the frames, the web requests and the downloads. net_monotonic_ms unless a
// test steps a clock of its own (set_net_clock; null puts the monotonic clock back).
// A limit a thread waits out (a blocking connect, a send) is real time and keeps
// the monotonic clock. Safe to read from any thread.
using NetClock = long long (*)();
void set_net_clock(NetClock clock);
long long net_clock_ms();

// True for a host name under ".invalid" (any case, a final dot allowed). Such a name
// never resolves; the game answers for it itself instead of asking the system's
// resolver, which would send a query off the machine. The built-in and shipped
// hosts all lie there, so an unconfigured game sends no packet anywhere.
bool host_name_never_resolves(const char *host);
// The first IPv4 address of host (a name or dotted text) as dotted text into out
// (size bytes, 16 are enough). 0, or getaddrinfo's EAI_ code: EAI_NONAME for an
// empty name or one host_name_never_resolves refuses, which the system's resolver
// is never asked about. Every name the game connects to is looked up here.
int lookup_ipv4(const char *host, char *out, int size);
// How many names lookup_ipv4 has handed to the system's resolver since the start
// (any thread): tests of an unconfigured game see it stay put.
int name_lookups_asked();

// The game server's line connection over a stream socket. Lines end with a line
// feed; a line whose word begins with "P_" ends its text with a zero byte and
// carries a block of 32-bit little-endian words (the first one the count of words,
// itself included), then a line feed. Reads never wait: bytes that arrived are
// kept until their line is complete. One instance serves one thread.
class ServerConnection {
 public:
  ServerConnection() = default;
  ~ServerConnection();
  ServerConnection(const ServerConnection &) = delete;
  ServerConnection &operator=(const ServerConnection &) = delete;

  // Connects to address ("host" on port 20184, or "host:port"): the first IPv4
  // address the name resolves to, waiting at most timeout_seconds (0 or less: a
  // plain blocking connect). A live connection says "QUIT" and is closed first.
  // 0 connected; -1 with the reason in error_text(): "invalid port in %s",
  // "invalid host in %s", the resolver's or the system's text, "connection
  // timeout", "connection error %s", "error in delayed connection, %s" or
  // "connection error %i - %s". A failed attempt leaves no socket open. The host
  // and port are kept from every address that parsed. Waits on the calling thread:
  // for the server-list worker, tools and tests; the main thread connects with
  // begin_connect.
  int connect(const char *address, int timeout_seconds);
  // connect with a 5-second time-out.
  int connect_default(const char *address);

  // ---- a connect beside the frames ----
  // Starts connecting as connect does, without waiting: the name is looked up on a
  // thread of its own (NameLookup), the socket connects without blocking, and
  // timeout_seconds (0 or less: none of ours) covers the look-up and the connect
  // together, measured on net_clock_ms. A live connection says "QUIT" and a connect
  // under way is given up first. 0 connected at once; 1 under way (advance_connect);
  // -1 failed, with connect's texts in error_text(). A thread that will wait for
  // the connect itself (advance_connect with a wait) asks for real_time: its limit
  // is then measured on the monotonic clock, whatever clock the frames use.
  int begin_connect(const char *address, int timeout_seconds, bool real_time = false);
  // Moves a connect under way on, waiting at most wait_ms for it (0: never waits,
  // the main loop's form). 0 connected; 1 still under way; -1 failed (error_text(),
  // nothing left open), and -1 when no connect is under way.
  int advance_connect(int wait_ms);
  // True while a connect is under way.
  bool connecting() const { return connect_stage != CONNECT_STAGE_NONE; }
  // True when the last connect failed because its host name did not resolve.
  bool lookup_failed() const { return lookup_failure; }
  // Takes over a connected descriptor (a live one held before is closed first, with
  // "QUIT"). -1 for a negative descriptor, else 0. Host and port stay as they were.
  int attach(int descriptor);
  // Non-zero while connected.
  int is_connected() const;
  // True the first time it is asked after the connection came up (a connect or an
  // attach), or since it was made: its user tells a lost link once, however many
  // senders find it gone afterwards.
  bool first_report_of_loss();
  // How often this connection has come up: a watch kept on one link (a lobby's
  // answer) knows it is no longer the link it watched.
  unsigned links_made() const { return link_count; }
  // Sends "QUIT" when connected, closes the socket, clears the connected flag.
  void close();
  // As close; 0 when it closed a live connection, 1 when there was none.
  int disconnect();
  // 0 when a line was read into buffer, zero-terminated, its line feed kept.
  // *second_line_offset: where a second complete line waiting behind it starts in the
  // same buffer, or, for a P_ line, its block (count word in host order, the values
  // still little-endian); 0 when none. 1 when no complete line waits. -1 when the
  // connection is down or fails (peer closed, receive error, zero byte in a text
  // line, a line that does not fit the buffer: SERVER_MALFORMED_LINE); it is then closed.
  // A P_ line whose count cannot be true costs that line only, with one line on
  // stderr ("skipped block line with count %i: %s", the text escaped): a count below
  // 1 takes the text and count word (and a line feed right after them); a count of
  // more words than a line holds takes the whole block as it arrives (up to 65536
  // words; beyond that, through the next line feed); a count not followed by the
  // line feed at the block's end takes everything through the next line feed.
  // Queued lines move on first (flush_output); a send given up fails the read too.
  int read_line(char buffer[SERVER_LINE_SIZE], int *second_line_offset);
  // Sends the whole text without ever waiting: what the socket cannot take at once
  // waits in the connection's queue (after the lines queued before it) and leaves on
  // later passes (flush_output, read_line, send_line). Its length; -1 when not
  // connected, when a send failed, when the queue would overflow
  // (SERVER_SEND_QUEUE_SIZE) or when the server took nothing of the queue for
  // send_limit_ms: the connection is then closed (a line cut in the middle cannot be
  // followed by another). Never raises SIGPIPE.
  int send_line(const char *text);
  // Moves queued lines on without waiting: 0 nothing left to send, 1 some still
  // waits, -1 down or given up as send_line gives it up ("send timeout" once the
  // server took nothing for send_limit_ms). read_line does this first on each call.
  int flush_output();
  // Bytes waiting to be sent.
  int output_waiting() const { return static_cast<int>(outgoing.size()); }
  // 1 when read_line has something to hand out (a complete line already here, or
  // bytes on the socket), 0 when not, -1 without a socket or when poll fails.
  int readable();
  // As readable, waiting up to seconds for bytes to arrive; an interrupted wait
  // answers 0.
  int wait_readable(int seconds);
  // The same, waiting up to timeout_ms milliseconds.
  int poll_readable(int timeout_ms);
  // For one poll over many connections: 1 when read_line has something to hand out
  // without looking at the socket (a complete line, a malformed one, or the peer's
  // close already seen); descriptor() is the socket to watch otherwise, -1 when down.
  int input_waiting() const;
  int descriptor() const { return connected ? socket_fd : -1; }
  // "%s:%i" of host and port; before any connect the configured default
  // game-server address (with port 20184 when it names none). Always terminated.
  void address_text(char *out, int size) const;
  // When connected: "ECHO 1;" and 1500 letters "A", no line feed; the server's
  // reply is judged by the ECHO handler. send_line's result; -1 when down.
  int send_echo_test();
  // The last failure's text, empty when there was none.
  const char *error_text() const { return error; }
  // Copies text into the error text (at most 511 characters).
  void set_error(const char *text);
  // The host and port of the last address that parsed; "" and 0 before any.
  const char *host_name() const { return host; }
  int port_number() const { return port; }

  // Received bytes not yet handed out as lines: after a read, the start of a line
  // whose end has not come (tests see a line arrive in pieces).
  std::string_view unread() const { return {pending, static_cast<size_t>(pending_length)}; }

  // Tests lower it to see the limit without waiting seconds.
  int send_limit_ms = SERVER_SEND_LIMIT_MS;

 private:
  enum ConnectStage { CONNECT_STAGE_NONE, CONNECT_STAGE_LOOKUP, CONNECT_STAGE_PEER };
  int fail(const char *text);
  // Connected from here on: the streams empty, no loss told yet.
  void link_up();
  // The socket made and its connect begun, to the dotted address: as begin_connect.
  int connect_socket(const char *dotted);
  // The connect under way is past its limit.
  bool connect_expired() const;
  // What advance_connect may wait for the peer: at most wait_ms and the time left.
  int connect_wait_ms(int wait_ms) const;
  // Empties what was received and what waits to be sent, and forgets the peer's
  // close and any skip.
  void reset_streams();
  // Sends what the queue holds until the socket takes no more without waiting.
  // 0, or the errno of a send that failed.
  int send_queued();
  // Takes what has arrived into pending, without waiting.
  void receive_pending();
  void drop_pending(int n);
  // A bad block line's skip under way; skip_pending drops what of it has arrived
  // (true when it dropped or decided anything).
  bool skipping() const;
  bool skip_pending();
  void skip_bad_block(int count, int text_length, long long drop, bool to_line_feed);

  int socket_fd = -1;
  int connected = 0;
  bool loss_told = false;
  unsigned link_count = 0;
  // A connect under way: its stage, its look-up, its limit (on the clock it was
  // begun with: the network clock beside the frames, the monotonic one in connect).
  ConnectStage connect_stage = CONNECT_STAGE_NONE;
  NameLookup lookup;
  bool connect_timed = false;
  bool connect_real_time = false;
  bool connect_plain = false;
  long long connect_deadline = 0;
  bool lookup_failure = false;
  int peer_closed = 0;    // or a receive failed: no more bytes will come
  int receive_errno = 0;  // the failed receive's error, 0 when the peer closed
  char error[SERVER_ERROR_SIZE] = {};
  char host[SERVER_HOST_SIZE] = {};
  int port = 0;
  // Received bytes not yet handed out: the next lines, the last maybe incomplete.
  char pending[SERVER_LINE_SIZE] = {};
  int pending_length = 0;
  // Lines waiting to leave, and when the queue last moved (net_clock_ms).
  std::string outgoing;
  long long outgoing_since = 0;
  // A skipped block line: bytes still to drop, then a line feed that closes it
  // (dropped when it is the next byte), or everything through the next line feed.
  long long skip_bytes = 0;
  int skip_line_feed = 0;
  int skip_to_line_feed = 0;
};

// close() on a connection; nothing for a null connection.
void server_connection_quit(ServerConnection *connection);

// ---- online configuration ----

// The online hosts, read by the application from data/online.cfg at start-up.
// No real host is built in: the default names lie under ".invalid", which is never
// looked up (host_name_never_resolves), and no fixed address is built in, so a game
// nobody configured sends nothing anywhere until a player names a server.
constexpr int LOBBY_ENDPOINTS = 4;
constexpr int LOBBY_PORT = 22001;        // every lobby endpoint's and chat-room link's port
constexpr int LIST_SERVER_PORT = 22000;  // every server-list endpoint's port
// An endpoint's host name (127 characters) and its dotted address text.
constexpr int ENDPOINT_HOST_SIZE = 128;
constexpr int ENDPOINT_IP_SIZE = 32;
// The further download hosts a player may name (downloadhost1 to downloadhost4).
constexpr int DOWNLOAD_HOSTS = 4;
struct OnlineConfig {
  char game_server[SERVER_HOST_SIZE];  // "host" or "host:port"
  // The endpoint tables' host names: "%i" (once, no other "%") becomes the
  // entry's number 1 to 4.
  char lobby_hosts[ENDPOINT_HOST_SIZE];
  char list_hosts[ENDPOINT_HOST_SIZE];
  // The dotted IPv4 address of each table's entry 4, used as it is (never looked
  // up); empty: none, entry 4 is looked up by its name like the others.
  char lobby_ip[ENDPOINT_IP_SIZE];
  char list_ip[ENDPOINT_IP_SIZE];
  // The web service of the log-in: "host" (port 80) or "host:port".
  char web_host[SERVER_HOST_SIZE];
  // The lobby hosts a chat tab's link tries in order when a room is joined by
  // name (empty ones skipped), then the fixed lobby address; port 22001.
  char link_hosts[LOBBY_ENDPOINTS][ENDPOINT_HOST_SIZE];
  char link_address[ENDPOINT_HOST_SIZE];
  // The content downloads' and the forum's (account sign-up) web hosts, "host" or
  // "host:port"; the site the wrong-version message sends the player to.
  char content_host[SERVER_HOST_SIZE];
  char forum_host[SERVER_HOST_SIZE];
  char update_site[SERVER_HOST_SIZE];
  // Further web hosts offered content may come from, plain host names (empty:
  // none). The content, web and update hosts and the offering game server's own
  // host are always allowed.
  char download_hosts[DOWNLOAD_HOSTS][ENDPOINT_HOST_SIZE];
  // The lobby servers' port (the chat-room links' too) and the list servers' port:
  // the protocol's fixed ports, never read from online.cfg. Tests point them at
  // fakes listening on free ports; 0 or a number outside 1..65535 means the fixed one.
  int lobby_port;
  int list_port;
};
constexpr char BUILTIN_GAME_SERVER[] = "game.kelmorad.invalid";
constexpr char BUILTIN_LOBBY_HOSTS[] = "lobby%i.kelmorad.invalid";
constexpr char BUILTIN_LIST_HOSTS[] = "list%i.kelmorad.invalid";
// A fixed address is only a fall-back a player may configure: none is built in.
constexpr char BUILTIN_LOBBY_IP[] = "";
constexpr char BUILTIN_LIST_IP[] = "";
constexpr char BUILTIN_WEB_HOST[] = "www.kelmorad.invalid";
constexpr char BUILTIN_LINK_HOSTS[LOBBY_ENDPOINTS][ENDPOINT_HOST_SIZE] = {
    "chat1.kelmorad.invalid", "chat2.kelmorad.invalid", "chat3.kelmorad.invalid", "chat4.kelmorad.invalid"};
constexpr char BUILTIN_LINK_ADDRESS[] = "chat.kelmorad.invalid";
constexpr char BUILTIN_CONTENT_HOST[] = "content.kelmorad.invalid";
constexpr char BUILTIN_FORUM_HOST[] = "forum.kelmorad.invalid";
constexpr char BUILTIN_UPDATE_SITE[] = "www.kelmorad.invalid/download";

// Copies config into the module's record; null puts the built-in defaults back, and
// so does an empty field for its value. The endpoint tables take the new hosts
// (nothing resolved, entry 1 current: net/endpoints.h).
void net_set_online_config(const OnlineConfig *config);
const OnlineConfig *net_online_config();
