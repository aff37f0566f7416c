#include "app/online_config.h"

#include <cstdio>
#include <cstring>

#include "gui/settings.h"
#include "net/connection.h"
#include "net/endpoints.h"

namespace {

enum HostValue { HOST_TAKEN, HOST_MISSING, HOST_BAD };

// What a value must be.
enum HostKind { HOST_ADDRESS, HOST_NAME, HOST_PATTERN, HOST_IP, HOST_SITE };

// A site address for a message: printable, without blanks or quotes.
bool is_site_text(const char *text) {
  for (const char *p = text; *p; p++) {
    if (*p <= ' ' || *p > '~' || *p == '"' || *p == '\'') return false;
  }
  return true;
}

// Reads key's value into out (out_size bytes). HOST_MISSING for no key or an
// empty value; HOST_BAD with the reason for a value the network library does not
// accept: an address "host" or "host:port", a host pattern with one "%i", or a
// dotted IPv4 address.
HostValue read_host(const ConfigStore &store, const char *key, HostKind kind, char *out, int out_size,
                    char *reason, int reason_size) {
  char value[CONFIG_FIELD_SIZE];
  char host[SERVER_HOST_SIZE];
  int port = 0;
  if (store.get(key, value, sizeof value) != 0 || !value[0]) return HOST_MISSING;
  if (strlen(value) >= CONFIG_FIELD_SIZE - 1) {
    // The store keeps 127 characters of a value: a value that fills them may
    // have been cut, and a cut host name is another host.
    snprintf(reason, static_cast<size_t>(reason_size), "%s too long", key);
    return HOST_BAD;
  }
  switch (kind) {
    case HOST_ADDRESS:
      if (parse_server_address(value, host, &port, reason, reason_size) != 0) return HOST_BAD;
      break;
    case HOST_NAME:
      // The lobby links add their own port.
      if (parse_server_address(value, host, &port, reason, reason_size) != 0) return HOST_BAD;
      if (strchr(value, ':')) {
        snprintf(reason, static_cast<size_t>(reason_size), "invalid host in %s", value);
        return HOST_BAD;
      }
      break;
    case HOST_SITE:
      if (!is_site_text(value)) {
        snprintf(reason, static_cast<size_t>(reason_size), "invalid site in %s", value);
        return HOST_BAD;
      }
      break;
    case HOST_PATTERN:
      if (check_endpoint_pattern(value) != 0) {
        snprintf(reason, static_cast<size_t>(reason_size), "invalid host pattern in %s", value);
        return HOST_BAD;
      }
      break;
    case HOST_IP:
      if (check_endpoint_ip(value) != 0) {
        snprintf(reason, static_cast<size_t>(reason_size), "invalid address in %s", value);
        return HOST_BAD;
      }
      break;
  }
  snprintf(out, static_cast<size_t>(out_size), "%s", value);
  return HOST_TAKEN;
}

// Each key of the store into config: a value of the wrong form is reported
// ("<path>: skipping <key>: <reason>") and that line alone skipped, its key keeping
// the built-in value as a key the file leaves out does; a file that names no game
// server says so.
void read_hosts(const ConfigStore &store, const char *path, OnlineConfig *config, LoadStatus *status) {
  // A key the file does not name keeps its built-in value (the field stays empty).
  struct Key {
    const char *key;
    HostKind kind;
    char *field;
    int size;
  };
  const Key keys[] = {
      {"gameserver", HOST_ADDRESS, config->game_server, sizeof config->game_server},
      {"lobbyhosts", HOST_PATTERN, config->lobby_hosts, sizeof config->lobby_hosts},
      {"lobbyip", HOST_IP, config->lobby_ip, sizeof config->lobby_ip},
      {"listhosts", HOST_PATTERN, config->list_hosts, sizeof config->list_hosts},
      {"listip", HOST_IP, config->list_ip, sizeof config->list_ip},
      {"webhost", HOST_ADDRESS, config->web_host, sizeof config->web_host},
      {"lobbylink1", HOST_NAME, config->link_hosts[0], sizeof config->link_hosts[0]},
      {"lobbylink2", HOST_NAME, config->link_hosts[1], sizeof config->link_hosts[1]},
      {"lobbylink3", HOST_NAME, config->link_hosts[2], sizeof config->link_hosts[2]},
      {"lobbylink4", HOST_NAME, config->link_hosts[3], sizeof config->link_hosts[3]},
      {"lobbylinkaddress", HOST_NAME, config->link_address, sizeof config->link_address},
      {"contenthost", HOST_ADDRESS, config->content_host, sizeof config->content_host},
      {"forumhost", HOST_ADDRESS, config->forum_host, sizeof config->forum_host},
      {"updatesite", HOST_SITE, config->update_site, sizeof config->update_site},
      {"downloadhost1", HOST_NAME, config->download_hosts[0], sizeof config->download_hosts[0]},
      {"downloadhost2", HOST_NAME, config->download_hosts[1], sizeof config->download_hosts[1]},
      {"downloadhost3", HOST_NAME, config->download_hosts[2], sizeof config->download_hosts[2]},
      {"downloadhost4", HOST_NAME, config->download_hosts[3], sizeof config->download_hosts[3]},
  };
  for (const Key &k : keys) {
    char reason[SERVER_ERROR_SIZE] = "";
    const HostValue value = read_host(store, k.key, k.kind, k.field, k.size, reason, sizeof reason);
    if (value == HOST_BAD) {
      load_warned(status, stderr, "%s: skipping %s: %s", path, k.key, reason);
    } else if (value == HOST_MISSING && k.field == config->game_server) {
      load_warned(status, stderr, "%s: no gameserver", path);
    }
  }
}

}  // namespace

int load_online_config(const char *path, LoadStatus *status) {
  net_set_online_config(nullptr);
  if (!path) path = ONLINE_CONFIG_PATH;
  ConfigStore store;
  if (store.read(path, status, path) != 0) {
    // The reader has said what went wrong; this says what is used.
    fprintf(stderr, "keeping the built-in game server %s\n", BUILTIN_GAME_SERVER);
    return 1;
  }
  load_succeeded(status);
  OnlineConfig config{};
  read_hosts(store, path, &config, status);
  net_set_online_config(&config);
  if (!config.game_server[0]) fprintf(stderr, "keeping the built-in game server %s\n", BUILTIN_GAME_SERVER);
  return 0;
}
