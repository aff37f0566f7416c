// The online configuration file data/online.cfg: the hosts the game talks to, as
// key "value" lines like default.cfg. Read once at start-up; the network library
// gets the values as a plain record (net_set_online_config).
#pragma once

#include "sim/load_status.h"

// Where the game directory keeps it.
constexpr char ONLINE_CONFIG_PATH[] = "data/online.cfg";

// Reads path and hands its values to the network library (net/connection.h's
// OnlineConfig):
//   gameserver  "host" or "host:port" (port 20184), required;
//   lobbyhosts  the lobby endpoints' host names, "%i" (once, no other "%") the
//               entry's number 1 to 4; their port is 22001;
//   lobbyip     a fixed dotted IPv4 address of lobby entry 4, never looked up;
//               empty or left out: none (entry 4 is looked up by its name);
//   listhosts   and listip: the same for the server-list endpoints (port 22000);
//   webhost     the log-in's web service, "host" or "host:port" (port 80);
//   lobbylink1 .. lobbylink4, lobbylinkaddress
//               the lobby hosts a chat tab's link tries when a room is joined by
//               name, then the fixed lobby address; plain host names (port 22001);
//   contenthost and forumhost
//               the content downloads' and the account sign-up's web hosts,
//               "host" or "host:port";
//   updatesite  the site the wrong-version message names (no blanks or quotes);
//   downloadhost1 .. downloadhost4
//               further web hosts offered content may be fetched from, plain host
//               names (the content, web and update hosts and the offering game
//               server are allowed without them).
// A key the file leaves out keeps its built-in value (names under ".invalid", no
// fixed address). A value of the wrong form (or 127 characters long, which the
// settings store may have cut) skips its line alone: "<path>: skipping <key>:
// <reason>" on stderr and in status (optional, kept ok), and the key keeps its
// built-in value; the other keys are taken. A file without a usable "gameserver"
// adds "keeping the built-in game server <name>". A missing file keeps every
// built-in value and says so (status failed). 0 when the file was read, else 1.
int load_online_config(const char *path, LoadStatus *status = nullptr);
