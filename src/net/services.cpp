// Placeholder of the online services: see services.h for what replaces it.
#include "net/services.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/hooks.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"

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

// ---- game-server connection ----

ServerConnection::~ServerConnection() {
  // Owners close with "QUIT" first; this only gives the descriptor back.
  if (socket_fd >= 0) ::close(socket_fd);
}

int ServerConnection::attach(int descriptor) {
  close();
  if (descriptor < 0) return -1;
  socket_fd = descriptor;
  connected = 1;
  peer_closed = 0;
  receive_errno = 0;
  pending_length = 0;
  error[0] = '\0';
  return 0;
}

int ServerConnection::is_connected() const { return connected; }

void ServerConnection::close() {
  if (socket_fd >= 0) {
    if (connected) send(socket_fd, "QUIT\n", 5, MSG_NOSIGNAL);
    ::close(socket_fd);
  }
  socket_fd = -1;
  connected = 0;
  peer_closed = 0;
  receive_errno = 0;
  pending_length = 0;
}

// A connection that failed is closed at once: it is never read again, and nobody is
// left to say goodbye to.
int ServerConnection::fail(const char *text) {
  snprintf(error, sizeof error, "%s", text);
  if (socket_fd >= 0) ::close(socket_fd);
  socket_fd = -1;
  connected = 0;
  peer_closed = 0;
  receive_errno = 0;
  pending_length = 0;
  return -1;
}

namespace {

constexpr int LINE_INCOMPLETE = 0;
constexpr int LINE_MALFORMED = -1;

bool is_block_line(const char *p, int n) { return n >= 2 && p[0] == 'P' && p[1] == '_'; }

// The count word of a block: little-endian on the wire.
int32_t block_count(const char *word) {
  uint32_t w;
  memcpy(&w, word, sizeof w);
  le32_to_host(&w, 1);
  return static_cast<int32_t>(w);
}

// The length of the complete line at the start of the n bytes at p, its line feed
// included; LINE_INCOMPLETE while more bytes must arrive; LINE_MALFORMED when the
// line can never be handed out: a zero byte in a text line, a block count below 1,
// a block not closed by a line feed, or a line that would not fit the buffer with
// its terminating zero.
int complete_line_length(const char *p, int n) {
  constexpr int longest = SERVER_LINE_SIZE - 1;
  if (n == 0 || (n == 1 && p[0] == 'P')) return LINE_INCOMPLETE;
  if (!is_block_line(p, n)) {
    for (int i = 0; i < n && i < longest; i++) {
      if (p[i] == '\0') return LINE_MALFORMED;
      if (p[i] == '\n') return i + 1;
    }
    return n >= longest ? LINE_MALFORMED : LINE_INCOMPLETE;
  }
  const char *text_end = static_cast<const char *>(memchr(p, '\0', static_cast<size_t>(n)));
  if (!text_end) return n >= longest ? LINE_MALFORMED : LINE_INCOMPLETE;
  const int64_t block_offset = text_end - p + 1;
  if (block_offset + 4 > n) return block_offset + 4 > longest ? LINE_MALFORMED : LINE_INCOMPLETE;
  const int32_t count = block_count(p + block_offset);
  if (count < 1) return LINE_MALFORMED;
  const int64_t length = block_offset + int64_t{4} * count + 1;  // and the closing line feed
  if (length > longest) return LINE_MALFORMED;
  if (length > n) return LINE_INCOMPLETE;
  return p[length - 1] == '\n' ? static_cast<int>(length) : LINE_MALFORMED;
}

}  // namespace

int ServerConnection::read_line(char buffer[SERVER_LINE_SIZE], int *second_line_offset) {
  if (second_line_offset) *second_line_offset = 0;
  error[0] = '\0';
  if (socket_fd < 0 || !connected) return -1;

  // Everything that has arrived, without waiting.
  while (!peer_closed && pending_length < SERVER_LINE_SIZE) {
    const ssize_t got = recv(socket_fd, pending + pending_length,
                             static_cast<size_t>(SERVER_LINE_SIZE - pending_length), MSG_DONTWAIT);
    if (got > 0) {
      pending_length += static_cast<int>(got);
    } else if (got == 0) {
      peer_closed = 1;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else {
      // Like a close: what arrived before the failure is still handed out.
      receive_errno = errno;
      peer_closed = 1;
    }
  }

  const int first = complete_line_length(pending, pending_length);
  if (first == LINE_MALFORMED) return fail("malformed packet");
  if (first == LINE_INCOMPLETE) {
    // Lines that arrived before the peer left were handed out first.
    if (peer_closed) return fail(receive_errno ? strerror(receive_errno) : "");
    return 1;
  }
  memcpy(buffer, pending, static_cast<size_t>(first));
  buffer[first] = '\0';
  int used = first;

  if (is_block_line(pending, first)) {
    // Handlers take the count in host order; the values stay as they came.
    const int block_offset = static_cast<int>(strlen(buffer)) + 1;
    const int32_t count = block_count(buffer + block_offset);
    memcpy(buffer + block_offset, &count, sizeof count);
    if (second_line_offset) *second_line_offset = block_offset;
  } else if (second_line_offset) {
    // A second text line that is already here and fits behind the first.
    const int second = complete_line_length(pending + first, pending_length - first);
    if (second > 0 && !is_block_line(pending + first, second) && first + 1 + second < SERVER_LINE_SIZE) {
      memcpy(buffer + first + 1, pending + first, static_cast<size_t>(second));
      buffer[first + 1 + second] = '\0';
      *second_line_offset = first + 1;
      used += second;
    }
  }
  pending_length -= used;
  memmove(pending, pending + used, static_cast<size_t>(pending_length));
  return 0;
}

int ServerConnection::send_line(const char *text) {
  if (!text || socket_fd < 0 || !connected) return -1;
  const ssize_t sent = send(socket_fd, text, strlen(text), MSG_NOSIGNAL);
  return sent < 0 ? -1 : static_cast<int>(sent);
}

void server_connection_quit(ServerConnection *connection) {
  if (connection) connection->close();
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

void net_send_ready() {
  if (net_send_line("READY\n") < 0) net_lost_contact();
  get_match_result()->ready_sent = 1;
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
