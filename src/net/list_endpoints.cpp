/*
 * Owns one counted connection and points it at the single configured list server. The first init
 * creates the connection, refresh connects it, and the last destroy closes and deletes it, so a
 * refresh outside that span answers 1.
 */
#include "net/list_endpoints.h"

#include <cstdio>
#include <cstring>

#include "net/connection.h"

namespace {
ServerConnection *list_connection;
int users;
}  // namespace

void gameserver_endpoints_init() {
  if (users++ == 0) list_connection = new ServerConnection;
}

void gameserver_endpoints_destroy() {
  // A call without a matching init returns before the count can drop below 0.
  if (users == 0 || --users > 0) return;
  list_connection->close();
  delete list_connection;
  list_connection = nullptr;
}

ServerConnection *gameserver_connection() { return list_connection; }

int gameserver_refresh() {
  if (!list_connection) return 1;
  char address[SERVER_HOST_SIZE + 16];
  const char *configured = net_online_config()->server_list;
  char host[SERVER_HOST_SIZE];
  int port = 0;
  char error[SERVER_ERROR_SIZE];
  // A host without a port is asked on the list servers' port.
  if (parse_server_address(configured, host, &port, error, sizeof error) == 0 && port == GAME_SERVER_PORT &&
      !strchr(configured, ':')) {
    snprintf(address, sizeof address, "%s:%i", host, SERVER_LIST_PORT);
  } else {
    snprintf(address, sizeof address, "%s", configured);
  }
  if (list_connection->connect(address, GAME_SERVER_CONNECT_TIMEOUT) == 0 && list_connection->is_connected()) return 0;
  fprintf(stderr, "gameserver_connect: failed to connect to %s\n", address);
  fprintf(stderr, "gameserver_refresh : unable to find any gameserver\n");
  return 1;
}
