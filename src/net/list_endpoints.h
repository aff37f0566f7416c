// Where a server-list fetch connects: the list server of the online configuration
// (OnlineConfig::server_list, "host" on port 22000 or "host:port"), through a
// connection that this module owns. One configured server; no fail-over between
// several yet. Used by the fetch only, on one thread at a time.
#pragma once

class ServerConnection;

constexpr int SERVER_LIST_PORT = 22000;

// Creates the connection (counted: every call needs its gameserver_endpoints_destroy).
void gameserver_endpoints_init();
// Closes and deletes the connection when the last user is gone.
void gameserver_endpoints_destroy();
// The connection; null before gameserver_endpoints_init.
ServerConnection *gameserver_connection();
// Connects the connection to the list server (10 s at most): 0 connected; 1 with
// "gameserver_connect: failed to connect to %s\n" and "gameserver_refresh : unable
// to find any gameserver\n" on stderr when it cannot be reached.
int gameserver_refresh();
