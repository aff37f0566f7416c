#include "app/online_config.h"

#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "net/connection.h"

int load_online_config(const char *path, LoadStatus *status) {
  net_set_online_config(nullptr);
  if (!path) path = ONLINE_CONFIG_PATH;
  ConfigStore store;
  if (store.read(path, status, path) == 0) {
    char value[CONFIG_FIELD_SIZE];
    char host[SERVER_HOST_SIZE];
    char reason[SERVER_ERROR_SIZE] = "";
    int port = 0;
    if (store.get("gameserver", value, sizeof value) != 0) {
      snprintf(reason, sizeof reason, "no gameserver");
    } else if (strlen(value) >= CONFIG_FIELD_SIZE - 1) {
      // The store keeps 127 characters of a value: a value that fills them may
      // have been cut, and a cut host name is another host.
      snprintf(reason, sizeof reason, "gameserver too long");
    } else if (parse_server_address(value, host, &port, reason, sizeof reason) == 0) {
      OnlineConfig config{};
      snprintf(config.game_server, sizeof config.game_server, "%s", value);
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
