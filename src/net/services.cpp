// Placeholder of the online services: see services.h for what replaces it.
#include "net/services.h"

#include <cstdio>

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

int ServerConnection::is_connected() const { return 0; }
void ServerConnection::close() {}
int ServerConnection::read_line(char *, int *second_line_offset) {
  if (second_line_offset) *second_line_offset = 0;
  return 1;
}
int ServerConnection::send_line(const char *) { return -1; }

void server_connection_quit(ServerConnection *connection) {
  if (connection) connection->close();
}

void lobby_endpoints_init(ServerConnection *) {}
static int connected_flag;
int net_is_connected() { return connected_flag; }
void net_set_connected(int connected) { connected_flag = connected ? 1 : 0; }
void net_disconnect() {}

void LobbyConnection::poll() {}

DownloadsFinishedHook downloads_finished_hook;

void create_downloader() {}
void destroy_downloader() {}
void pumpDownloads() {}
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
