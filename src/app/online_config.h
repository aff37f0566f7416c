// The online configuration file data/online.cfg: the hosts the game talks to, as
// key "value" lines like default.cfg. Read once at start-up; the network library
// gets the values as a plain record (net_set_online_config).
#pragma once

#include "sim/load_status.h"

// Where the game directory keeps it.
constexpr char ONLINE_CONFIG_PATH[] = "data/online.cfg";

// Reads path and hands its values to the network library: "gameserver" and the
// lobby servers "lobby0" to "lobby3" and the list server "serverlist" (a lobby or
// list server the file leaves out keeps its built-in host). A missing file, a "gameserver" key that is missing, or any of
// these values that is not an address the connection accepts, keeps the built-in
// addresses (under ".invalid") and says so on stderr and in status (optional). 0
// when the file's addresses were taken, else 1.
int load_online_config(const char *path, LoadStatus *status = nullptr);
