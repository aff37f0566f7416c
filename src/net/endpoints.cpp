/*
 * Keeps two tables of server addresses and finds one that answers, either on the calling thread or
 * in small steps between other work. The exported functions fill the tables from the online
 * configuration on first use, then hand a table to one shared engine. That engine lines up the
 * entries to try, takes each through name lookup and connect, and turns the outcome into a result
 * code. Its progress lives in the table itself, so a begin call must come before the advance
 * calls, and each table has one run at a time. Blocking calls loop over the same steps until the
 * run ends.
 */
#include "net/endpoints.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

namespace {

// A fail-over (or a scan) under way through a table's entries, moved on by
// advance_fail_over: one entry at a time, its name looked up when it has no
// address yet, then its connect.
enum FailOverMode { FAIL_OVER_NONE, FAIL_OVER_JOIN, FAIL_OVER_REFRESH, FAIL_OVER_SCAN };
// The first count elements of order are indices into the table's entries. At most one of
// looking_up and connecting is set, and it tells advance_entry which operation to poll; mode stays
// other than FAIL_OVER_NONE until end_fail_over or a cancel resets it.
struct FailOver {
  FailOverMode mode = FAIL_OVER_NONE;
  int order[LOBBY_ENDPOINTS] = {};
  int count = 0;
  int step = 0;          // the position in order of the entry being tried
  bool looking_up = false;
  bool connecting = false;
  bool real_time = false;  // a thread that waits for it: limits in real time
  NameLookup lookup;
  char join_line[ENDPOINT_JOIN_LINE_SIZE] = {};
};

// The connection and the two texts are what set one table apart from the other; the engine below
// takes either. connection may be null, in which case a connect attempt counts as failed.
struct EndpointTable {
  ServerEndpoint entries[LOBBY_ENDPOINTS];
  int current;
  int port;
  ServerConnection *connection;
  const char *connect_failed_text;  // with the address
  const char *none_reachable_text;
  FailOver run;
};

EndpointTable lobbies = {{}, 0, LOBBY_PORT, nullptr, "lobby_connect: failed to connect to %s\n",
                         "lobby_join_room : unable to find any open lobbies\n", {}};
EndpointTable list_servers = {{}, 0, LIST_SERVER_PORT, nullptr, "gameserver_connect: failed to connect to %s\n",
                              "gameserver_refresh : unable to find any gameserver\n", {}};
bool configured;

// Reads table->port, so the port has to be set before the call. Clearing an entry empties its ip,
// which forces a new lookup, and leaves its status at 0, which is ENDPOINT_CONNECTED. The
// connection and a run under way are not touched.
void fill_table(EndpointTable *table, const char *pattern, const char *fixed_ip) {
  table->current = 0;
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    ServerEndpoint &e = table->entries[i];
    e = ServerEndpoint{};
    e.port = table->port;
    endpoint_host_from_pattern(pattern, i + 1, e.host, sizeof e.host);  // empty when it does not fit
  }
  // A missing or malformed fixed address leaves the last entry to be looked up by name. With a
  // valid one, the filled ip is what makes begin_entry skip the lookup; the host name stays for
  // display.
  if (check_endpoint_ip(fixed_ip) == 0) {
    ServerEndpoint &last = table->entries[LOBBY_ENDPOINTS - 1];
    snprintf(last.ip, sizeof last.ip, "%s", fixed_ip);
  }
}

void ensure_configured() {
  if (!configured) lobby_endpoints_configure(net_online_config());
}

// What trying one entry comes to.
constexpr int ENTRY_CONNECTED = 0;
constexpr int ENTRY_UNDER_WAY = 1;
constexpr int ENTRY_FAILED = 2;

// Both flags are cleared so that the next step does not poll an operation that is over. Only a
// failed connect is printed, since a failed lookup has no address to show.
int entry_failed(EndpointTable *table, ServerEndpoint *e, int status) {
  FailOver &run = table->run;
  run.looking_up = run.connecting = false;
  if (status == ENDPOINT_NOT_CONNECTED) {
    char address[ENDPOINT_IP_SIZE + 16];
    snprintf(address, sizeof address, "%s:%i", e->ip, e->port);
    fprintf(stderr, table->connect_failed_text, address);
  }
  e->status = status;
  return ENTRY_FAILED;
}

// Translates the connection's answer: 1 is still under way, 0 is connected, anything else failed.
// The entry's status changes only on a final outcome, so while a connect runs it still shows the
// previous one.
int entry_connect_result(EndpointTable *table, ServerEndpoint *e, int result) {
  if (result == 1) {
    table->run.connecting = true;
    return ENTRY_UNDER_WAY;
  }
  if (result != 0) return entry_failed(table, e, ENDPOINT_NOT_CONNECTED);
  table->run.connecting = false;
  e->status = ENDPOINT_CONNECTED;
  return ENTRY_CONNECTED;
}

int begin_entry_connect(EndpointTable *table, ServerEndpoint *e) {
  if (!table->connection) return entry_failed(table, e, ENDPOINT_NOT_CONNECTED);
  char address[ENDPOINT_IP_SIZE + 16];
  snprintf(address, sizeof address, "%s:%i", e->ip, e->port);
  return entry_connect_result(
      table, e, table->connection->begin_connect(address, ENDPOINT_CONNECT_TIMEOUT, table->run.real_time));
}

// Starts trying e: the resolved address kept for the run, a name looked up once.
int begin_entry(EndpointTable *table, ServerEndpoint *e) {
  FailOver &run = table->run;
  run.looking_up = run.connecting = false;
  // An address found once is copied into the entry, so later attempts go straight to the connect.
  // A lookup may also finish at once with 0, and then the connect starts in the same call.
  if (!e->ip[0]) {
    const int looked_up = run.lookup.begin(e->host);
    if (looked_up == 1) {
      run.looking_up = true;
      return ENTRY_UNDER_WAY;
    }
    if (looked_up != 0) return entry_failed(table, e, ENDPOINT_NOT_RESOLVED);
    snprintf(e->ip, sizeof e->ip, "%s", run.lookup.address());
  }
  return begin_entry_connect(table, e);
}

// One poll of whatever the entry waits for. When a lookup completes, the connect is begun in the
// same call, without a second wait; wait_ms therefore bounds a single poll.
int advance_entry(EndpointTable *table, ServerEndpoint *e, int wait_ms) {
  FailOver &run = table->run;
  if (run.looking_up) {
    const int looked_up = run.lookup.poll(wait_ms);
    if (looked_up == 1) return ENTRY_UNDER_WAY;
    run.looking_up = false;
    if (looked_up != 0) return entry_failed(table, e, ENDPOINT_NOT_RESOLVED);
    snprintf(e->ip, sizeof e->ip, "%s", run.lookup.address());
    return begin_entry_connect(table, e);
  }
  if (!run.connecting) return entry_failed(table, e, ENDPOINT_NOT_CONNECTED);
  // A connection closed under the fail-over (a join of another kind) ends it as a
  // failed entry would.
  if (!table->connection || !table->connection->connecting()) {
    return entry_connect_result(table, e, table->connection && table->connection->is_connected() ? 0 : -1);
  }
  return entry_connect_result(table, e, table->connection->advance_connect(wait_ms));
}

// Starts a fail-over: the current entry, then 0 to 3 without it; a scan: 0 to 3.
void begin_fail_over(EndpointTable *table, FailOverMode mode, bool real_time) {
  FailOver &run = table->run;
  run.lookup.cancel();
  run.mode = mode;
  run.real_time = real_time;
  run.step = 0;
  run.count = 0;
  run.looking_up = run.connecting = false;
  if (mode != FAIL_OVER_SCAN) run.order[run.count++] = table->current;
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    if (mode == FAIL_OVER_SCAN || i != table->current) run.order[run.count++] = i;
  }
}

// The end of a fail-over: a join sends its line; the result as the blocking forms'.
int end_fail_over(EndpointTable *table, bool reached) {
  FailOver &run = table->run;
  const FailOverMode mode = run.mode;
  run.mode = FAIL_OVER_NONE;
  if (mode == FAIL_OVER_SCAN) return 0;
  if (!reached) {
    fputs(table->none_reachable_text, stderr);
    return 1;
  }
  if (mode == FAIL_OVER_JOIN) return table->connection->send_line(run.join_line) < 0 ? 2 : 0;
  return table->connection->is_connected() ? 0 : 2;
}

// Moves the table's fail-over on: FAIL_OVER_UNDER_WAY, else its result; -1 when none runs.
int advance_fail_over(EndpointTable *table, int wait_ms, bool started) {
  FailOver &run = table->run;
  if (run.mode == FAIL_OVER_NONE) return -1;
  int tried = started ? begin_entry(table, &table->entries[run.order[run.step]])
                      : advance_entry(table, &table->entries[run.order[run.step]], wait_ms);
  // Entries that fail at once are passed over within one call; the loop returns as soon as one has
  // to wait. If entry 0 fails its poll and entry 1 starts a lookup, the caller gets
  // FAIL_OVER_UNDER_WAY with step at 1. In a scan a connected entry also moves on to the next and
  // current stays unchanged.
  for (;;) {
    if (tried == ENTRY_UNDER_WAY) return FAIL_OVER_UNDER_WAY;
    if (tried == ENTRY_CONNECTED && run.mode != FAIL_OVER_SCAN) {
      table->current = run.order[run.step];
      return end_fail_over(table, true);
    }
    if (++run.step >= run.count) return end_fail_over(table, false);
    tried = begin_entry(table, &table->entries[run.order[run.step]]);
  }
}

// A fail-over run to its end on the calling thread.
int run_fail_over(EndpointTable *table, FailOverMode mode) {
  begin_fail_over(table, mode, true);
  int result = advance_fail_over(table, 0, true);
  while (result == FAIL_OVER_UNDER_WAY) result = advance_fail_over(table, SERVER_CONNECT_WAIT_STEP_MS, false);
  return result;
}

// Tries a single entry without a run: mode and current stay as they are. Every final outcome
// writes e->status, so that is what is returned.
int connect_entry(EndpointTable *table, ServerEndpoint *e) {
  if (!e) return ENDPOINT_NOT_CONNECTED;
  table->run.real_time = true;
  int tried = begin_entry(table, e);
  while (tried == ENTRY_UNDER_WAY) tried = advance_entry(table, e, SERVER_CONNECT_WAIT_STEP_MS);
  return e->status;
}

// Compares addresses, not contents: a copy of an entry belongs to no table and gives -1. As
// current stays within 0 to 3, such a copy is shown by status_text with '-'.
int entry_index(const EndpointTable &table, const ServerEndpoint *e) {
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    if (e == &table.entries[i]) return i;
  }
  return -1;
}

}  // namespace

// With "host%i.test" and number 2, the part before the mark, the number and the part after it give
// "host2.test". A pattern such as "%%i" is refused, because its first '%' is not the one that
// starts "%i".
int endpoint_host_from_pattern(const char *pattern, int number, char *out, int size) {
  if (!out || size < 1) return -1;
  out[0] = '\0';
  if (!pattern) return -1;
  const char *mark = strstr(pattern, "%i");
  // One "%i" and no other "%": the pattern is never used as a format.
  if (!mark || strchr(pattern, '%') != mark || strchr(mark + 1, '%')) return -1;
  const int length = snprintf(out, static_cast<size_t>(size), "%.*s%i%s", static_cast<int>(mark - pattern),
                              pattern, number, mark + 2);
  if (length < 0 || length >= size) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

int check_endpoint_pattern(const char *pattern) {
  char host[ENDPOINT_HOST_SIZE];
  for (int number = 1; number <= LOBBY_ENDPOINTS; number++) {
    if (endpoint_host_from_pattern(pattern, number, host, sizeof host) != 0) return -1;
  }
  return 0;
}

int check_endpoint_ip(const char *text) {
  in_addr address;
  if (!text || strlen(text) >= ENDPOINT_IP_SIZE) return -1;
  return inet_pton(AF_INET, text, &address) == 1 ? 0 : -1;
}

void ServerEndpoint::status_text(char *out, int size) const {
  if (!out || size < 1) return;
  const bool current = entry_index(lobbies, this) == lobbies.current ||
                       entry_index(list_servers, this) == list_servers.current;
  snprintf(out, static_cast<size_t>(size), "%c %s ip=%s port=%i status=%i", current ? '*' : '-', host, ip,
           port, status);
}

// ---- the lobby table ----

void lobby_endpoints_init(ServerConnection *connection) {
  // The connection is only borrowed: nothing here deletes it. The first call configures both
  // tables; a later one refills the lobby table alone, so the server-list table keeps its resolved
  // addresses.
  lobbies.connection = connection;
  const OnlineConfig *config = net_online_config();
  if (!configured) {
    lobby_endpoints_configure(config);
  } else {
    fill_table(&lobbies, config->lobby_hosts, config->lobby_ip);
  }
}

ServerConnection *get_server_connection() { return lobbies.connection; }

void lobby_endpoints_configure(const OnlineConfig *config) {
  if (!config) config = net_online_config();
  // Set here so that ensure_configured does not refill the tables later, which would drop resolved
  // addresses and the choice of current entry. The ports come before the fills because fill_table
  // copies them into the entries.
  configured = true;
  lobbies.port = config->lobby_port;
  list_servers.port = config->list_port;
  fill_table(&lobbies, config->lobby_hosts, config->lobby_ip);
  fill_table(&list_servers, config->list_hosts, config->list_ip);
}

ServerEndpoint *lobby_endpoint(int index) {
  ensure_configured();
  return index >= 0 && index < LOBBY_ENDPOINTS ? &lobbies.entries[index] : nullptr;
}

int lobby_use_endpoint(int index) {
  ensure_configured();
  if (index < 0 || index >= LOBBY_ENDPOINTS) return -1;
  lobbies.current = index;
  return 0;
}

int lobby_current_endpoint() {
  ensure_configured();
  return lobbies.current;
}

int lobby_connect(ServerEndpoint *endpoint) {
  ensure_configured();
  return connect_entry(&lobbies, endpoint);
}

namespace {

// A null room is sent as an empty one. The 512 bytes hold "join ", 505 characters of room, the
// line feed and the terminator; with 506 characters the last one is overwritten by the line feed
// at index 510.
void set_join_line(const char *room) {
  char *line = lobbies.run.join_line;
  const int length = snprintf(line, ENDPOINT_JOIN_LINE_SIZE, "join %s\n", room ? room : "");
  // A cut line still ends with its line feed.
  if (length >= ENDPOINT_JOIN_LINE_SIZE) line[ENDPOINT_JOIN_LINE_SIZE - 2] = '\n';
}

}  // namespace

int lobby_join_room(const char *room) {
  ensure_configured();
  set_join_line(room);
  return run_fail_over(&lobbies, FAIL_OVER_JOIN);
}

int lobby_join_room_begin(const char *room) {
  ensure_configured();
  begin_fail_over(&lobbies, FAIL_OVER_JOIN, false);
  set_join_line(room);
  return advance_fail_over(&lobbies, 0, true);
}

void lobby_scan_endpoints() {
  ensure_configured();
  run_fail_over(&lobbies, FAIL_OVER_SCAN);
}

int lobby_scan_begin() {
  ensure_configured();
  begin_fail_over(&lobbies, FAIL_OVER_SCAN, false);
  return advance_fail_over(&lobbies, 0, true);
}

int lobby_fail_over_advance(int wait_ms) { return advance_fail_over(&lobbies, wait_ms, false); }


void lobby_fail_over_cancel() {
  // Once a run has ended this returns early, so a late cancel does not disturb a connection that
  // something else has since begun.
  if (lobbies.run.mode == FAIL_OVER_NONE) return;
  lobbies.run.mode = FAIL_OVER_NONE;
  lobbies.run.lookup.cancel();
  // A connect the fail-over left under way goes with it; a connection it made stays.
  if (lobbies.connection && lobbies.connection->connecting()) lobbies.connection->close();
}

// ---- the server-list table ----

// Each server list holds the table's connection from its construction to its
// destruction; the connection goes with the last of them.
namespace {
int list_users;
}  // namespace

void gameserver_endpoints_init() {
  list_users++;
  if (!list_servers.connection) list_servers.connection = new ServerConnection;
  const OnlineConfig *config = net_online_config();
  if (!configured) {
    lobby_endpoints_configure(config);
  } else {
    fill_table(&list_servers, config->list_hosts, config->list_ip);
  }
}

void gameserver_endpoints_destroy() {
  // The count stops at 0, so a surplus call does not make it negative and finds no connection left
  // to delete.
  if (list_users > 0 && --list_users > 0) return;
  if (!list_servers.connection) return;
  list_servers.connection->close();
  delete list_servers.connection;
  list_servers.connection = nullptr;
}

ServerConnection *gameserver_connection() { return list_servers.connection; }

ServerEndpoint *gameserver_endpoint(int index) {
  ensure_configured();
  return index >= 0 && index < LOBBY_ENDPOINTS ? &list_servers.entries[index] : nullptr;
}

int gameserver_current_endpoint() {
  ensure_configured();
  return list_servers.current;
}

int gameserver_connect(ServerEndpoint *endpoint) {
  ensure_configured();
  return connect_entry(&list_servers, endpoint);
}

int gameserver_refresh() {
  ensure_configured();
  // Checked before the run starts; otherwise every entry would be tried and marked as failed for
  // want of a connection.
  if (!list_servers.connection) {
    fputs(list_servers.none_reachable_text, stderr);
    return 1;
  }
  return run_fail_over(&list_servers, FAIL_OVER_REFRESH);
}
