#include "net/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "net/services.h"
#include "sim/number_lists.h"
#include "sim/util.h"

namespace {

OnlineConfig builtin_online_config() {
  OnlineConfig config{};
  snprintf(config.game_server, sizeof config.game_server, "%s", BUILTIN_GAME_SERVER);
  snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", BUILTIN_LOBBY_HOSTS);
  snprintf(config.list_hosts, sizeof config.list_hosts, "%s", BUILTIN_LIST_HOSTS);
  snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", BUILTIN_LOBBY_IP);
  snprintf(config.list_ip, sizeof config.list_ip, "%s", BUILTIN_LIST_IP);
  snprintf(config.web_host, sizeof config.web_host, "%s", BUILTIN_WEB_HOST);
  config.lobby_port = LOBBY_PORT;
  config.list_port = LIST_SERVER_PORT;
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    memcpy(config.link_hosts[i], BUILTIN_LINK_HOSTS[i], sizeof config.link_hosts[i]);
  }
  snprintf(config.link_address, sizeof config.link_address, "%s", BUILTIN_LINK_ADDRESS);
  snprintf(config.content_host, sizeof config.content_host, "%s", BUILTIN_CONTENT_HOST);
  snprintf(config.forum_host, sizeof config.forum_host, "%s", BUILTIN_FORUM_HOST);
  snprintf(config.update_site, sizeof config.update_site, "%s", BUILTIN_UPDATE_SITE);
  return config;
}

OnlineConfig online_config = builtin_online_config();

std::atomic<int> lookups_asked;

std::atomic<NetClock> net_clock{nullptr};

// Seconds as poll's milliseconds, without overflowing.
int seconds_to_ms(int seconds) {
  if (seconds <= 0) return 0;
  return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

}  // namespace

long long net_monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void set_net_clock(NetClock clock) { net_clock = clock; }

long long net_clock_ms() {
  const NetClock clock = net_clock.load();
  return clock ? clock() : net_monotonic_ms();
}

bool host_name_never_resolves(const char *host) {
  static constexpr char RESERVED[] = ".invalid";
  constexpr size_t reserved = sizeof RESERVED - 1;
  if (!host) return false;
  size_t n = strlen(host);
  if (n > 0 && host[n - 1] == '.') n--;
  // "invalid" alone is the reserved name itself.
  if (n == reserved - 1) return strncasecmp(host, RESERVED + 1, n) == 0;
  return n >= reserved && strncasecmp(host + n - reserved, RESERVED, reserved) == 0;
}

int lookup_ipv4(const char *host, char *out, int size) {
  if (!out || size < 1) return EAI_FAIL;
  out[0] = '\0';
  if (!host || !host[0] || host_name_never_resolves(host)) return EAI_NONAME;
  lookups_asked++;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  const int code = getaddrinfo(host, nullptr, &hints, &found);
  if (code != 0) return code;
  if (!found) return EAI_NONAME;
  const auto *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
  const bool written = inet_ntop(AF_INET, &address->sin_addr, out, static_cast<socklen_t>(size)) != nullptr;
  freeaddrinfo(found);
  if (!written) {
    out[0] = '\0';
    return EAI_OVERFLOW;
  }
  return 0;
}

int name_lookups_asked() { return lookups_asked.load(); }

int parse_server_address(const char *address, char *host, int *port, char *error, int error_size) {
  if (!address) address = "";
  const char *colon = strchr(address, ':');
  const size_t host_length = colon ? static_cast<size_t>(colon - address) : strlen(address);
  int number = GAME_SERVER_PORT;
  if (colon) {
    const char *digits = colon + 1;
    number = 0;
    if (*digits == '\0') number = -1;
    for (const char *p = digits; *p && number >= 0; p++) {
      // Digits only: no sign, blank or base prefix, and no wrap past 65535.
      if (*p < '0' || *p > '9') {
        number = -1;
      } else {
        number = number * 10 + (*p - '0');
        if (number > 65535) number = -1;
      }
    }
    if (number < 1) {
      snprintf(error, static_cast<size_t>(error_size), "invalid port in %s", address);
      return -1;
    }
  }
  if (host_length >= SERVER_HOST_SIZE) {
    snprintf(error, static_cast<size_t>(error_size), "invalid host in %s", address);
    return -1;
  }
  memcpy(host, address, host_length);
  host[host_length] = '\0';
  *port = number;
  return 0;
}

// ---- the connection ----

ServerConnection::~ServerConnection() {
  // Owners close with "QUIT" first; this only gives the descriptor back.
  if (socket_fd >= 0) ::close(socket_fd);
}

void ServerConnection::set_error(const char *text) {
  snprintf(error, sizeof error, "%s", text ? text : "");
}

int ServerConnection::begin_connect(const char *address, int timeout_seconds, bool real_time) {
  error[0] = '\0';
  close();
  lookup_failure = false;
  connect_real_time = real_time;
  // A caller that waits and names no limit gets the plain blocking connect.
  connect_plain = real_time && timeout_seconds <= 0;
  char new_host[SERVER_HOST_SIZE];
  int new_port = 0;
  if (parse_server_address(address, new_host, &new_port, error, sizeof error) != 0) return -1;
  memcpy(host, new_host, sizeof host);
  port = new_port;

  connect_timed = timeout_seconds > 0;
  const long long now = connect_real_time ? net_monotonic_ms() : net_clock_ms();
  connect_deadline = now + static_cast<long long>(seconds_to_ms(timeout_seconds));
  const int looked_up = lookup.begin(host);
  if (looked_up == 0) return connect_socket(lookup.address());
  if (looked_up == 1) {
    connect_stage = CONNECT_STAGE_LOOKUP;
    return 1;
  }
  lookup_failure = true;
  return fail(lookup.failure_text(looked_up));
}

int ServerConnection::connect_socket(const char *dotted) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  inet_pton(AF_INET, dotted, &target.sin_addr);
  target.sin_port = htons(static_cast<uint16_t>(port));

  // Held in socket_fd from here on, so that every failure below closes it. The
  // connect never blocks (but the plain one): advance_connect waits for it, if
  // anyone does.
  socket_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (connect_plain ? 0 : SOCK_NONBLOCK), 0);
  if (socket_fd < 0) return fail(strerror(errno));
  if (::connect(socket_fd, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
    const int code = errno;
    if (connect_plain || code != EINPROGRESS) {
      char text[SERVER_ERROR_SIZE];
      snprintf(text, sizeof text, "connection error %i - %s", code, strerror(code));
      return fail(text);
    }
    connect_stage = CONNECT_STAGE_PEER;
    return 1;
  }
  // Back to blocking: reads and writes choose their own waiting per call.
  const int flags = fcntl(socket_fd, F_GETFL);
  if (flags < 0 || fcntl(socket_fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return fail(strerror(errno));
  link_up();
  return 0;
}

bool ServerConnection::connect_expired() const {
  if (!connect_timed) return false;
  return (connect_real_time ? net_monotonic_ms() : net_clock_ms()) >= connect_deadline;
}

int ServerConnection::connect_wait_ms(int wait_ms) const {
  if (wait_ms <= 0) return 0;
  if (!connect_timed) return wait_ms;
  const long long left = connect_deadline - (connect_real_time ? net_monotonic_ms() : net_clock_ms());
  if (left <= 0) return 0;
  return left < wait_ms ? static_cast<int>(left) : wait_ms;
}

int ServerConnection::advance_connect(int wait_ms) {
  if (connect_stage == CONNECT_STAGE_LOOKUP) {
    const int looked_up = lookup.poll(connect_wait_ms(wait_ms));
    if (looked_up == 1) return connect_expired() ? fail("connection timeout") : 1;
    if (looked_up != 0) {
      lookup_failure = true;
      return fail(lookup.failure_text(looked_up));
    }
    connect_stage = CONNECT_STAGE_NONE;
    const int started = connect_socket(lookup.address());
    if (started != 1) return started;
  }
  if (connect_stage != CONNECT_STAGE_PEER) return -1;
  pollfd p{socket_fd, POLLOUT, 0};
  const int ready = poll(&p, 1, connect_wait_ms(wait_ms));
  if (ready < 0) {
    // An interrupted wait ends a connect that waits; beside the frames the next
    // pass asks again.
    if (errno == EINTR) return wait_ms > 0 || connect_expired() ? fail("connection timeout") : 1;
    char text[SERVER_ERROR_SIZE];
    snprintf(text, sizeof text, "connection error %s", strerror(errno));
    return fail(text);
  }
  if (ready == 0) return connect_expired() ? fail("connection timeout") : 1;
  int pending_error = 0;
  socklen_t length = sizeof pending_error;
  if (getsockopt(socket_fd, SOL_SOCKET, SO_ERROR, &pending_error, &length) != 0) return fail(strerror(errno));
  if (pending_error != 0) {
    char text[SERVER_ERROR_SIZE];
    snprintf(text, sizeof text, "error in delayed connection, %s", strerror(pending_error));
    return fail(text);
  }
  // Back to blocking: reads and writes choose their own waiting per call.
  const int flags = fcntl(socket_fd, F_GETFL);
  if (flags < 0 || fcntl(socket_fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return fail(strerror(errno));
  link_up();
  return 0;
}

int ServerConnection::connect(const char *address, int timeout_seconds) {
  // A connect that waits is measured in real time, whatever clock the frames use.
  int result = begin_connect(address, timeout_seconds, true);
  // Without a limit of ours the kernel's own ends the wait.
  while (result == 1) result = advance_connect(SERVER_CONNECT_WAIT_STEP_MS);
  return result == 0 ? 0 : -1;
}

int ServerConnection::connect_default(const char *address) {
  return connect(address, CONNECT_DEFAULT_TIMEOUT);
}

int ServerConnection::attach(int descriptor) {
  close();
  if (descriptor < 0) return -1;
  socket_fd = descriptor;
  link_up();
  error[0] = '\0';
  return 0;
}

int ServerConnection::is_connected() const { return connected; }

void ServerConnection::link_up() {
  connect_stage = CONNECT_STAGE_NONE;
  connected = 1;
  reset_streams();
  loss_told = false;
  link_count++;
}

bool ServerConnection::first_report_of_loss() {
  const bool first = !loss_told;
  loss_told = true;
  return first;
}

void ServerConnection::close() {
  connect_stage = CONNECT_STAGE_NONE;
  lookup.cancel();
  if (socket_fd >= 0) {
    // The goodbye never waits: a server that stopped reading does not get it. Lines
    // still queued go first when they can; a line left cut in the middle cannot be
    // followed by the goodbye.
    if (connected && send_queued() == 0 && outgoing.empty()) send(socket_fd, "QUIT\n", 5, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(socket_fd);
  }
  socket_fd = -1;
  connected = 0;
  reset_streams();
}

int ServerConnection::disconnect() {
  const int was_up = socket_fd >= 0 && connected;
  close();
  return was_up ? 0 : 1;
}

// A connection that failed is closed at once: it is never read again, and nobody is
// left to say goodbye to.
int ServerConnection::fail(const char *text) {
  snprintf(error, sizeof error, "%s", text);
  connect_stage = CONNECT_STAGE_NONE;
  lookup.cancel();
  if (socket_fd >= 0) ::close(socket_fd);
  socket_fd = -1;
  connected = 0;
  reset_streams();
  return -1;
}

namespace {

constexpr int LINE_INCOMPLETE = 0;
constexpr int LINE_MALFORMED = -1;
constexpr int LINE_BAD_BLOCK = -2;

// A block declared larger than a line can be is still skipped whole, its bytes
// dropped as they come, when it names at most this many words (256 KiB): a server
// that sends more values than a line holds is out of step with the protocol, not
// with its own framing. A count beyond it is no count at all, and the reader
// finds its feet at the next line feed instead of waiting for gigabytes.
constexpr int64_t BLOCK_SKIP_WORDS_MAX = int64_t{1} << 16;

bool is_block_line(const char *p, int n) { return n >= 2 && p[0] == 'P' && p[1] == '_'; }

// The count word of a block: little-endian on the wire.
int32_t block_count(const char *word) {
  uint32_t w;
  memcpy(&w, word, sizeof w);
  le32_to_host(&w, 1);
  return static_cast<int32_t>(w);
}

// How a block line that can never be handed out is passed over.
struct BadBlock {
  int32_t count = 0;
  int text_length = 0;    // the text part, before its zero byte
  int64_t drop = 0;       // bytes from the line's start that go, arrived or not
  bool to_line_feed = false;  // then everything through the next line feed
};

// The length of the complete line at the start of the n bytes at p, its line feed
// included; LINE_INCOMPLETE while more bytes must arrive; LINE_MALFORMED when the
// line can never be handed out and nothing tells where the next one begins (a zero
// byte in a text line, a line longer than 4096 bytes without a block); and
// LINE_BAD_BLOCK for a block line whose count cannot be true (below 1, more words
// than a line holds, or not followed by the line feed at the block's end), with
// what to skip in *bad.
int complete_line_length(const char *p, int n, BadBlock *bad) {
  constexpr int longest = SERVER_LINE_LONGEST;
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
  bad->count = count;
  bad->text_length = static_cast<int>(block_offset - 1);
  if (count < 1) {
    // The text and the count word go; a line feed right after them closed the
    // empty block.
    bad->drop = block_offset + 4;
    bad->to_line_feed = false;
    return LINE_BAD_BLOCK;
  }
  // The block's own end is taken as the line's end, and the line feed after it
  // with it: a last value byte of 10 is never mistaken for the line feed, and
  // never leaves an empty line behind.
  const int64_t length = block_offset + int64_t{4} * count + 1;
  if (length > longest) {
    const bool believable = count <= BLOCK_SKIP_WORDS_MAX;
    bad->drop = believable ? length - 1 : block_offset + 4;
    bad->to_line_feed = !believable;
    return LINE_BAD_BLOCK;
  }
  if (length > n) return LINE_INCOMPLETE;
  if (p[length - 1] == '\n') return static_cast<int>(length);
  // The count names more (or fewer) words than came before the line feed: the
  // line ends at the next one.
  bad->drop = length - 1;
  bad->to_line_feed = true;
  return LINE_BAD_BLOCK;
}

}  // namespace

void ServerConnection::reset_streams() {
  outgoing.clear();
  outgoing.shrink_to_fit();
  outgoing_since = 0;
  peer_closed = 0;
  receive_errno = 0;
  pending_length = 0;
  skip_bytes = 0;
  skip_line_feed = 0;
  skip_to_line_feed = 0;
}

void ServerConnection::drop_pending(int n) {
  pending_length -= n;
  memmove(pending, pending + n, static_cast<size_t>(pending_length));
}

void ServerConnection::receive_pending() {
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
}

bool ServerConnection::skipping() const { return skip_bytes > 0 || skip_line_feed || skip_to_line_feed; }

bool ServerConnection::skip_pending() {
  bool moved = false;
  if (skip_bytes > 0 && pending_length > 0) {
    const int n = skip_bytes < pending_length ? static_cast<int>(skip_bytes) : pending_length;
    drop_pending(n);
    skip_bytes -= n;
    moved = true;
  }
  if (skip_bytes > 0) return moved;
  if (skip_to_line_feed && pending_length > 0) {
    const char *end = static_cast<const char *>(memchr(pending, '\n', static_cast<size_t>(pending_length)));
    drop_pending(end ? static_cast<int>(end - pending) + 1 : pending_length);
    if (end) skip_to_line_feed = 0;
    moved = true;
  }
  if (skip_to_line_feed) return moved;
  if (skip_line_feed && pending_length > 0) {
    if (pending[0] == '\n') drop_pending(1);
    skip_line_feed = 0;
    moved = true;
  }
  return moved;
}

void ServerConnection::skip_bad_block(int count, int text_length, long long drop, bool to_line_feed) {
  // One line says what was passed over; the text is the server's, shown escaped.
  char text[SERVER_LINE_SIZE];
  memcpy(text, pending, static_cast<size_t>(text_length));
  text[text_length] = '\0';
  char shown[4 * SERVER_LINE_SIZE + 1];
  fprintf(stderr, "skipped block line with count %i: %s\n", count, escape_control_text(text, shown, sizeof shown));
  const int now = drop < pending_length ? static_cast<int>(drop) : pending_length;
  drop_pending(now);
  skip_bytes = drop - now;
  skip_to_line_feed = to_line_feed ? 1 : 0;
  skip_line_feed = to_line_feed ? 0 : 1;
}

int ServerConnection::read_line(char buffer[SERVER_LINE_SIZE], int *second_line_offset) {
  if (second_line_offset) *second_line_offset = 0;
  error[0] = '\0';
  if (socket_fd < 0 || !connected) return -1;
  // Every pass that reads also moves the queued lines on and ends a stalled send.
  if (flush_output() < 0) return -1;

  int first = LINE_INCOMPLETE;
  for (;;) {
    // Everything that has arrived, without waiting.
    receive_pending();
    if (skipping()) {
      // A skipped block's bytes go as they come; the buffer may have been full.
      const bool moved = skip_pending();
      if (skipping()) {
        if (peer_closed && pending_length == 0) return fail(receive_errno ? strerror(receive_errno) : "");
        if (moved && !peer_closed) continue;
        return 1;
      }
    }
    BadBlock bad;
    first = complete_line_length(pending, pending_length, &bad);
    if (first != LINE_BAD_BLOCK) break;
    skip_bad_block(bad.count, bad.text_length, bad.drop, bad.to_line_feed);
  }
  if (first == LINE_MALFORMED) return fail(SERVER_MALFORMED_LINE);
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
    BadBlock unused;
    const int second = complete_line_length(pending + first, pending_length - first, &unused);
    if (second > 0 && !is_block_line(pending + first, second) && first + 1 + second < SERVER_LINE_SIZE) {
      memcpy(buffer + first + 1, pending + first, static_cast<size_t>(second));
      buffer[first + 1 + second] = '\0';
      *second_line_offset = first + 1;
      used += second;
    }
  }
  drop_pending(used);
  return 0;
}

int ServerConnection::send_queued() {
  size_t sent = 0;
  int failure = 0;
  while (sent < outgoing.size()) {
    const ssize_t n = send(socket_fd, outgoing.data() + sent, outgoing.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) failure = errno;
    break;
  }
  if (sent > 0) {
    outgoing.erase(0, sent);
    outgoing_since = net_clock_ms();
  }
  return failure;
}

int ServerConnection::flush_output() {
  if (socket_fd < 0 || !connected) return -1;
  if (outgoing.empty()) return 0;
  if (const int failure = send_queued()) return fail(strerror(failure));
  if (outgoing.empty()) return 0;
  return net_clock_ms() - outgoing_since >= send_limit_ms ? fail("send timeout") : 1;
}

int ServerConnection::send_line(const char *text) {
  if (!text || socket_fd < 0 || !connected) return -1;
  // What waits goes first, so that lines keep their order.
  if (flush_output() < 0) return -1;
  const size_t length = strlen(text);
  const bool queue_was_empty = outgoing.empty();
  if (length > static_cast<size_t>(SERVER_SEND_QUEUE_SIZE) - outgoing.size()) return fail("send queue full");
  outgoing.append(text, length);
  if (queue_was_empty) {
    // The stall is measured from the moment something first had to wait.
    outgoing_since = net_clock_ms();
    if (const int failure = send_queued()) return fail(strerror(failure));
  }
  return static_cast<int>(length);
}

int ServerConnection::poll_readable(int timeout_ms) {
  if (socket_fd < 0) return -1;
  // A complete line (or one that can only fail or be skipped) is already waiting:
  // read_line deals with it without the socket.
  if (input_waiting()) return 1;
  pollfd p{socket_fd, POLLIN, 0};
  const int ready = poll(&p, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  return ready > 0 ? 1 : 0;
}

int ServerConnection::input_waiting() const {
  if (peer_closed) return 1;
  // Bytes of a skipped block: read_line drops them and may find a line behind.
  if (skipping()) return pending_length > 0 ? 1 : 0;
  BadBlock bad;
  return complete_line_length(pending, pending_length, &bad) != LINE_INCOMPLETE ? 1 : 0;
}

int ServerConnection::readable() { return poll_readable(0); }

int ServerConnection::wait_readable(int seconds) { return poll_readable(seconds_to_ms(seconds)); }

void ServerConnection::address_text(char *out, int size) const {
  if (!out || size < 1) return;
  if (host[0]) {
    snprintf(out, static_cast<size_t>(size), "%s:%i", host, port);
  } else if (strchr(online_config.game_server, ':')) {
    snprintf(out, static_cast<size_t>(size), "%s", online_config.game_server);
  } else {
    snprintf(out, static_cast<size_t>(size), "%s:%i", online_config.game_server, GAME_SERVER_PORT);
  }
}

int ServerConnection::send_echo_test() {
  if (!connected) return -1;
  char request[8 + ECHO_TEST_LETTERS];
  memcpy(request, "ECHO 1;", 7);
  memset(request + 7, 'A', ECHO_TEST_LETTERS);
  request[7 + ECHO_TEST_LETTERS] = '\0';
  return send_line(request);
}

void server_connection_quit(ServerConnection *connection) {
  if (connection) connection->close();
}

// ---- online configuration ----

void net_set_online_config(const OnlineConfig *config) {
  if (!config) {
    online_config = builtin_online_config();
  } else {
    // A field the record leaves empty keeps its built-in value.
    const OnlineConfig builtin = builtin_online_config();
    auto take = [](char *field, size_t size, const char *value, const char *fallback) {
      snprintf(field, size, "%s", value[0] ? value : fallback);
    };
    auto port_or = [](int port, int fallback) { return port >= 1 && port <= 65535 ? port : fallback; };
    take(online_config.game_server, sizeof online_config.game_server, config->game_server, builtin.game_server);
    take(online_config.lobby_hosts, sizeof online_config.lobby_hosts, config->lobby_hosts, builtin.lobby_hosts);
    take(online_config.list_hosts, sizeof online_config.list_hosts, config->list_hosts, builtin.list_hosts);
    take(online_config.lobby_ip, sizeof online_config.lobby_ip, config->lobby_ip, builtin.lobby_ip);
    take(online_config.list_ip, sizeof online_config.list_ip, config->list_ip, builtin.list_ip);
    take(online_config.web_host, sizeof online_config.web_host, config->web_host, builtin.web_host);
    online_config.lobby_port = port_or(config->lobby_port, builtin.lobby_port);
    online_config.list_port = port_or(config->list_port, builtin.list_port);
    for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
      take(online_config.link_hosts[i], sizeof online_config.link_hosts[i], config->link_hosts[i],
           builtin.link_hosts[i]);
    }
    take(online_config.link_address, sizeof online_config.link_address, config->link_address,
         builtin.link_address);
    take(online_config.content_host, sizeof online_config.content_host, config->content_host,
         builtin.content_host);
    take(online_config.forum_host, sizeof online_config.forum_host, config->forum_host, builtin.forum_host);
    take(online_config.update_site, sizeof online_config.update_site, config->update_site,
         builtin.update_site);
    for (int i = 0; i < DOWNLOAD_HOSTS; i++) {
      take(online_config.download_hosts[i], sizeof online_config.download_hosts[i], config->download_hosts[i],
           builtin.download_hosts[i]);
    }
  }
  lobby_endpoints_configure(&online_config);
}

const OnlineConfig *net_online_config() { return &online_config; }
