// The two endpoint tables of the online services, four entries each: the lobby
// servers (port 22001), through which the game-server connection joins a room,
// and the server-list servers (port 22000), which send the list of rooms. Entry i
// is named by the table's host pattern of the online configuration with the
// number i + 1; entry 4 (index 3) takes the configured fixed address when one is
// configured and is then never looked up. None is built in or shipped: without
// one, entry 4 is looked up by its name like the others. Each table keeps a
// current entry and fails over to the others in a fixed order when it cannot be
// reached. The lobby table is the main thread's;
// the server-list table and its connection belong to whichever single thread
// fetches the list.
#pragma once

#include "net/connection.h"

constexpr int ENDPOINT_CONNECT_TIMEOUT = 10;  // seconds one attempt may take
constexpr int ENDPOINT_STATUS_TEXT_SIZE = 512;
constexpr int ENDPOINT_JOIN_LINE_SIZE = 512;  // "join %s\n", cut, still ending with its line feed
// What a fail-over under way answers: none of its results (0, 1, 2).
constexpr int FAIL_OVER_UNDER_WAY = 3;

// The outcome of an entry's last attempt.
enum EndpointStatus {
  ENDPOINT_CONNECTED = 0,       // also a fresh table's
  ENDPOINT_NOT_RESOLVED = 1,    // the host name did not resolve
  ENDPOINT_NOT_CONNECTED = 2,   // the connection failed or timed out
};

struct ServerEndpoint {
  // Dotted IPv4 address; empty until the host name resolved, then kept for the
  // run (also when later connections to it fail).
  char ip[ENDPOINT_IP_SIZE];
  int port;
  char host[ENDPOINT_HOST_SIZE];
  int status;  // EndpointStatus
  // "* %s ip=%s port=%i status=%i" (host, ip, port, status) for its table's
  // current entry, "- ..." for the others. Always terminated.
  void status_text(char *out, int size) const;
};

// Entry i of the pattern (the one "%i" replaced by number), in out (size bytes).
// 0, or -1 (out empty) when the pattern has no "%i", more than one "%" or a result
// that does not fit.
int endpoint_host_from_pattern(const char *pattern, int number, char *out, int size);
// 0 when pattern is a host pattern endpoint_host_from_pattern takes for the
// numbers 1 to 4 with results of at most 127 characters, else -1.
int check_endpoint_pattern(const char *pattern);
// 0 when text is a dotted IPv4 address that fits ServerEndpoint::ip, else -1.
int check_endpoint_ip(const char *text);

// ---- the lobby table ----

// Registers connection as the game server's (null: none) and fills the lobby
// table afresh from the online configuration, entry 0 current. Start-up calls it
// once with the game-server connection.
void lobby_endpoints_init(ServerConnection *connection);
// The registered game-server connection; null before start-up and after exit.
ServerConnection *get_server_connection();
// Both tables take the configuration's hosts and fixed addresses: resolved
// addresses and statuses forgotten, entry 0 current; the connections stay.
// net_set_online_config calls it.
void lobby_endpoints_configure(const OnlineConfig *config);
// Entry index (0 to 3), null for any other index.
ServerEndpoint *lobby_endpoint(int index);
// Makes entry index current: 0, or -1 (nothing changes) outside 0..3.
int lobby_use_endpoint(int index);
// The index of the current entry.
int lobby_current_endpoint();
// Connects the game-server connection to endpoint (resolved first when its ip
// is empty; 10 s). ENDPOINT_CONNECTED; ENDPOINT_NOT_RESOLVED; or
// ENDPOINT_NOT_CONNECTED with "lobby_connect: failed to connect to %s\n" (the
// address) on stderr. The result becomes the entry's status.
int lobby_connect(ServerEndpoint *endpoint);
// Fails over: the current entry, then entries 0 to 3 skipping it; the first that
// connects becomes current. Then "join %s\n" with room goes to the server. 0
// sent; 2 the send failed; 1 no entry connected ("lobby_join_room : unable to
// find any open lobbies\n" on stderr, the current entry unchanged).
int lobby_join_room(const char *room);
// lobby_connect on entries 0 to 3 in turn, so that every status is fresh; the
// current entry stays. The game-server connection is left attached to the last
// entry that answered.
void lobby_scan_endpoints();
// lobby_join_room, lobby_scan_endpoints and lobby_connect wait on the calling
// thread: for tools and tests. The main thread runs the same fail-over beside the frames:
// lobby_join_room_begin (or a scan, lobby_scan_begin) starts it and answers
// FAIL_OVER_UNDER_WAY while it is under way, or its result when it ended at once;
// each lobby_fail_over_advance moves it on, waiting at most wait_ms (0: never
// waits), and answers FAIL_OVER_UNDER_WAY until it ends, then its result once (a
// scan's is 0), and -1 when none is under way. A new one gives up the one under
// way; lobby_fail_over_cancel does too, and closes a connect it left under way.
int lobby_join_room_begin(const char *room);
int lobby_scan_begin();
int lobby_fail_over_advance(int wait_ms);
void lobby_fail_over_cancel();

// ---- the server-list table ----

// Creates the table's own connection (a second call keeps it) and fills the
// table from the online configuration, entry 0 current. Counted: each call is
// matched by one gameserver_endpoints_destroy.
void gameserver_endpoints_init();
// Closes and deletes the table's connection when the last user is gone.
void gameserver_endpoints_destroy();
// The table's connection; null before gameserver_endpoints_init.
ServerConnection *gameserver_connection();
ServerEndpoint *gameserver_endpoint(int index);
int gameserver_current_endpoint();
// As lobby_connect on the table's connection; its failure text is
// "gameserver_connect: failed to connect to %s\n".
int gameserver_connect(ServerEndpoint *endpoint);
// Fails over as lobby_join_room and sends nothing (a list server starts sending
// as soon as the connection is made). 0 when the connection is up afterwards, 2
// when it is not, 1 when no entry connected ("gameserver_refresh : unable to find
// any gameserver\n" on stderr) or there is no connection.
int gameserver_refresh();
