// Placeholder of the online services: see services.h for what replaces it.
#include "net/services.h"

#include <cstdio>
#include <cstring>

#include "net/dispatch.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/hooks.h"
#include "sim/message_types.h"

void ServerBrowser::register_handlers() {}
void ServerBrowser::refresh() {}
int ServerBrowser::is_refreshing() const { return 0; }

void PeriodicWorker::init(WorkerCallback start_cb, WorkerCallback tick_cb,
                          WorkerKeepRunning keep_running_cb, void *ctx, int period) {
  start = start_cb;
  tick = tick_cb;
  keep_running = keep_running_cb;
  context = ctx;
  period_ms = period;
}

namespace {
ServerConnection *game_server;  // registered by lobby_endpoints_init
}  // namespace

void lobby_endpoints_init(ServerConnection *connection) { game_server = connection; }

ServerConnection *get_server_connection() { return game_server; }

int net_is_connected() { return game_server && game_server->is_connected() ? 1 : 0; }

int is_online_connected() { return get_local_state()->game_type == 1 && net_is_connected(); }

int net_send_line(const char *text) {
  if (!net_is_connected()) return -1;
  return game_server->send_line(text);
}

void net_lost_contact() {
  SIM_HOOK(chat_print, "Disconnected. Lost contact with server", MSGTYPE_INGAME);
  server_connection_quit(game_server);
  clear_bouts();
}

void net_disconnect() {
  server_connection_quit(game_server);
  clear_bouts();
  get_local_state()->num_room_users = 0;
  if (UserList *room_users = global_object<UserList>(SLOT_ROOM_USERS)) room_users->clear();
}

int net_disconnect_verbose() {
  LocalState *ls = get_local_state();
  ls->num_bouts = 0;
  ls->num_spectators = 0;
  const int was_up = net_is_connected();
  server_connection_quit(game_server);
  if (!was_up) return 1;
  SIM_HOOK(chat_print, "disconnected", MSGTYPE_INGAME);
  return 0;
}

void net_address_text(char *out, int size) {
  if (game_server) {
    game_server->address_text(out, size);
  } else {
    ServerConnection none;
    none.address_text(out, size);
  }
}

void net_reset_ping_timer() {
  LocalState *ls = get_local_state();
  // The clock wraps like the clock itself instead of overflowing.
  ls->ping_deadline = static_cast<int>(static_cast<unsigned>(ls->frame_tick) + NET_PING_INTERVAL_MS);
}

void net_send_ready() {
  if (net_send_line("READY\n") < 0) net_lost_contact();
  get_match_result()->ready_sent = 1;
}

int net_read_and_dispatch(ServerConnection *connection, char buffer[SERVER_LINE_SIZE], NetReader *reader) {
  int offset = 0;
  const int got = connection->read_line(buffer, &offset);
  if (got != 0) return got;
  const bool block_line = buffer[0] == 'P' && buffer[1] == '_';
  parse_cmd(NET_READER_GAME_SERVER, buffer, reader);
  if (offset > 0 && offset < SERVER_LINE_SIZE && (!block_line || reader->block_pending)) {
    parse_cmd(NET_READER_GAME_SERVER, buffer + offset, reader);
  }
  *reader = NetReader{};
  return 0;
}

void LobbyConnection::poll() { poll_calls++; }

DownloadsFinishedHook downloads_finished_hook;

void create_downloader() {}
void destroy_downloader() {}
static int pump_calls;
void pumpDownloads() { pump_calls++; }
int pump_downloads_calls() { return pump_calls; }
void queueDownloadLine(const char *) {}
void queueUserCustoms(const char *) {}

void load_buddies() {}
void clear_buddies() {}

int load_login(char *, char *) { return 1; }

MatchmakeRequest matchmake_request;

void matchmake_set_request(MatchmakeRequest *request, const char *mode, int value, int min,
                           int max) {
  if (!request) return;
  if (mode) snprintf(request->mode, sizeof request->mode, "%s", mode);
  request->value = value;
  request->min = min;
  request->max = max;
}

void start_server_list_refresh() {}
int login_is_stored() { return 0; }
