#include "net/endpoints.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

namespace {

struct EndpointTable {
  ServerEndpoint entries[LOBBY_ENDPOINTS];
  int current;
  int port;
  ServerConnection *connection;
  const char *connect_failed_text;  // with the address
  const char *none_reachable_text;
};

EndpointTable lobbies = {{}, 0, LOBBY_PORT, nullptr, "lobby_connect: failed to connect to %s\n",
                         "lobby_join_room : unable to find any open lobbies\n"};
EndpointTable list_servers = {{}, 0, LIST_SERVER_PORT, nullptr, "gameserver_connect: failed to connect to %s\n",
                              "gameserver_refresh : unable to find any gameserver\n"};
bool configured;

void fill_table(EndpointTable *table, const char *pattern, const char *fixed_ip) {
  table->current = 0;
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    ServerEndpoint &e = table->entries[i];
    e = ServerEndpoint{};
    e.port = table->port;
    endpoint_host_from_pattern(pattern, i + 1, e.host, sizeof e.host);  // empty when it does not fit
  }
  if (check_endpoint_ip(fixed_ip) == 0) {
    ServerEndpoint &last = table->entries[LOBBY_ENDPOINTS - 1];
    snprintf(last.ip, sizeof last.ip, "%s", fixed_ip);
  }
}

void ensure_configured() {
  if (!configured) lobby_endpoints_configure(net_online_config());
}

int connect_entry(EndpointTable *table, ServerEndpoint *e) {
  if (!e) return ENDPOINT_NOT_CONNECTED;
  if (!e->ip[0] && lookup_ipv4(e->host, e->ip, ENDPOINT_IP_SIZE) != 0) {
    e->status = ENDPOINT_NOT_RESOLVED;
    return e->status;
  }
  char address[ENDPOINT_IP_SIZE + 16];
  snprintf(address, sizeof address, "%s:%i", e->ip, e->port);
  if (table->connection && table->connection->connect(address, ENDPOINT_CONNECT_TIMEOUT) == 0) {
    e->status = ENDPOINT_CONNECTED;
    return e->status;
  }
  fprintf(stderr, table->connect_failed_text, address);
  e->status = ENDPOINT_NOT_CONNECTED;
  return e->status;
}

// The current entry, then 0 to 3 without it; the first that connects becomes
// current. 0, or 1 when none did.
int fail_over(EndpointTable *table) {
  if (connect_entry(table, &table->entries[table->current]) == ENDPOINT_CONNECTED) return 0;
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    if (i == table->current) continue;
    if (connect_entry(table, &table->entries[i]) == ENDPOINT_CONNECTED) {
      table->current = i;
      return 0;
    }
  }
  fputs(table->none_reachable_text, stderr);
  return 1;
}

int entry_index(const EndpointTable &table, const ServerEndpoint *e) {
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    if (e == &table.entries[i]) return i;
  }
  return -1;
}

}  // namespace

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

int lobby_join_room(const char *room) {
  ensure_configured();
  if (fail_over(&lobbies) != 0) return 1;
  char line[512];
  const int length = snprintf(line, sizeof line, "join %s\n", room ? room : "");
  // A cut line still ends with its line feed.
  if (length >= static_cast<int>(sizeof line)) line[sizeof line - 2] = '\n';
  return lobbies.connection->send_line(line) < 0 ? 2 : 0;
}

void lobby_scan_endpoints() {
  ensure_configured();
  for (ServerEndpoint &e : lobbies.entries) connect_entry(&lobbies, &e);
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
  if (!list_servers.connection) {
    fputs(list_servers.none_reachable_text, stderr);
    return 1;
  }
  if (fail_over(&list_servers) != 0) return 1;
  return list_servers.connection->is_connected() ? 0 : 2;
}
