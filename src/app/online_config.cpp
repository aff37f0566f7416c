#include "app/online_config.h"

#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "net/connection.h"

namespace {

enum HostValue { HOST_TAKEN, HOST_MISSING, HOST_BAD };

// Reads key's address into out (SERVER_HOST_SIZE bytes). HOST_MISSING for no key
// or an empty value; HOST_BAD with the reason for a value the connection does not
// accept.
HostValue read_host(const ConfigStore &store, const char *key, char *out, char *reason, int reason_size) {
  char value[CONFIG_FIELD_SIZE];
  char host[SERVER_HOST_SIZE];
  int port = 0;
  if (store.get(key, value, sizeof value) != 0) return HOST_MISSING;
  if (strlen(value) >= CONFIG_FIELD_SIZE - 1) {
    // The store keeps 127 characters of a value: a value that fills them may
    // have been cut, and a cut host name is another host.
    snprintf(reason, static_cast<size_t>(reason_size), "%s too long", key);
    return HOST_BAD;
  }
  if (parse_server_address(value, host, &port, reason, reason_size) != 0) return HOST_BAD;
  snprintf(out, SERVER_HOST_SIZE, "%s", value);
  return HOST_TAKEN;
}

// The game server, the lobbies "lobby0" to "lobby3" and the list server
// "serverlist" of the store into config.
// 0, or 1 with the reason.
int read_hosts(const ConfigStore &store, OnlineConfig *config, char *reason, int reason_size) {
  switch (read_host(store, "gameserver", config->game_server, reason, reason_size)) {
    case HOST_MISSING:
      snprintf(reason, static_cast<size_t>(reason_size), "no gameserver");
      return 1;
    case HOST_BAD:
      return 1;
    case HOST_TAKEN:
      break;
  }
  // A lobby the file does not name keeps its built-in host.
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    char key[24];
    snprintf(key, sizeof key, "lobby%i", i);
    if (read_host(store, key, config->lobby[i], reason, reason_size) == HOST_BAD) return 1;
  }
  // Without "serverlist" the built-in list server stays.
  if (read_host(store, "serverlist", config->server_list, reason, reason_size) == HOST_BAD) return 1;
  return 0;
}

}  // namespace

int load_online_config(const char *path, LoadStatus *status) {
  net_set_online_config(nullptr);
  if (!path) path = ONLINE_CONFIG_PATH;
  ConfigStore store;
  if (store.read(path, status, path) == 0) {
    OnlineConfig config{};
    char reason[SERVER_ERROR_SIZE] = "";
    if (read_hosts(store, &config, reason, sizeof reason) == 0) {
      net_set_online_config(&config);
      load_succeeded(status);
      return 0;
    }
    load_failed(status, stderr, "%s: %s", path, reason);
  }
  // The reader or the check above has said what went wrong; this says what is used.
  fprintf(stderr, "keeping the built-in game server %s\n", BUILTIN_GAME_SERVER);
  return 1;
}
