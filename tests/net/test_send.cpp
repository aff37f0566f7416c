// Writing to the game server never waits: what a small send buffer cannot take
// waits in the connection's queue and leaves whole, in order, on later passes; a
// server that stops reading is given up once it has taken nothing for the limit on
// the network clock (or once the queue would overflow), and the lost-contact
// routine then tells the player once.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>

#include "net/services.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "net/net_events.h"
#include "support/connects.h"
#include "support/hang_limit.h"

namespace {

std::vector<std::string> chat;
void record_chat(const char *text, int type) { chat.push_back(std::to_string(type) + ":" + text); }

// A socket pair whose first end has a small send buffer: a long line leaves it in
// many short writes.
void small_buffer_pair(int fds[2]) {
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const int size = 4096;
  ASSERT_EQ(setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
}

// Writes to fd until it takes no more without waiting.
void fill(int fd) {
  const std::string chunk(4096, 'f');
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  fcntl(fd, F_SETFL, flags);
}

// Everything the peer end holds right now, without waiting.
std::string drain(int fd) {
  std::string got;
  char in[8192];
  ssize_t n;
  while ((n = recv(fd, in, sizeof in, MSG_DONTWAIT)) > 0) got.append(in, static_cast<size_t>(n));
  return got;
}

// A connection over a small-buffer pair whose buffers are full: the next line waits.
struct StalledPeer {
  StalledPeer() {
    small_buffer_pair(fds);
    fill(fds[0]);
    EXPECT_EQ(connection.attach(fds[0]), 0);
  }
  ~StalledPeer() {
    connection.close();
    close(fds[1]);
  }
  int fds[2] = {-1, -1};
  ServerConnection connection;
};

}  // namespace

TEST(SendTest, LongLineLeavesWholeThroughShortWritesAndTheLinesKeepTheirOrder) {
  // The send limit waits for the test: however late the server's thread starts
  // reading, the queue only ever waits for it.
  TestNetClock clock;
  int fds[2];
  small_buffer_pair(fds);
  ServerConnection connection;
  ASSERT_EQ(connection.attach(fds[0]), 0);
  std::string line;
  for (int i = 0; line.size() < 200000; i++) line += "JOINT " + std::to_string(i) + "; 1 2 3 4\n";

  // The server reads slowly, in small pieces, while the client writes; it starts
  // only once the test has seen the queue hold what the socket could not take, so
  // that however the threads are scheduled, nothing has been read yet then.
  std::promise<void> looked;
  std::string received;
  const size_t want = line.size() + 5;
  // Every wait of both sides ends at the hang limit: a test that failed first.
  const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  std::thread server([&received, peer = fds[1], want, hung, start = looked.get_future()] {
    if (start.wait_until(hung) != std::future_status::ready) return;
    char in[1000];
    while (received.size() < want) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(hung - std::chrono::steady_clock::now());
      pollfd p{peer, POLLIN, 0};
      if (left.count() <= 0) return;
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      const ssize_t n = read(peer, in, sizeof in);
      if (n <= 0) return;
      received.append(in, static_cast<size_t>(n));
    }
  });
  // Both are taken at once; the second waits behind the first.
  EXPECT_EQ(connection.send_line(line.c_str()), static_cast<int>(line.size()));
  EXPECT_EQ(connection.send_line("PING\n"), 5);
  EXPECT_GT(connection.output_waiting(), 0);
  looked.set_value();
  // The passes move the queue on as the server reads.
  int waiting = 1;
  while (waiting == 1 && std::chrono::steady_clock::now() < hung) {
    pollfd p{fds[0], POLLOUT, 0};
    poll(&p, 1, 1000);
    waiting = connection.flush_output();
  }
  EXPECT_EQ(waiting, 0);
  EXPECT_EQ(connection.is_connected(), 1);
  server.join();
  close(fds[1]);
  EXPECT_EQ(received.size(), want);
  EXPECT_TRUE(received == line + "PING\n");  // not EXPECT_EQ: a diff of 200 kB would take minutes
}

// A server that takes nothing: the line waits without holding the caller, the
// limit runs on the network clock from the last byte the server took, and at the
// limit the connection is closed (a line cut in the middle cannot be followed,
// not even by the goodbye).
TEST(SendTest, ServerThatStopsReadingIsGivenUpAtTheLimit) {
  TestNetClock clock;
  StalledPeer peer;
  ServerConnection &connection = peer.connection;
  EXPECT_EQ(connection.send_line("READY\n"), 6);
  EXPECT_EQ(connection.output_waiting(), 6);
  TestNetClock::now_ms += SERVER_SEND_LIMIT_MS - 1;
  EXPECT_EQ(connection.flush_output(), 1);
  // The server reads a little: the queue moves, and the limit starts again.
  drain(peer.fds[1]);
  EXPECT_EQ(connection.send_line(std::string(64 * 1024, 'k').c_str()), 64 * 1024);
  EXPECT_GT(connection.output_waiting(), 0);
  const int moved_at = connection.output_waiting();
  TestNetClock::now_ms += SERVER_SEND_LIMIT_MS - 1;
  EXPECT_EQ(connection.flush_output(), 1);
  EXPECT_EQ(connection.output_waiting(), moved_at);
  TestNetClock::now_ms += 1;
  EXPECT_EQ(connection.flush_output(), -1);
  EXPECT_STREQ(connection.error_text(), "send timeout");
  EXPECT_EQ(connection.is_connected(), 0);
  EXPECT_EQ(connection.send_line("PING\n"), -1);
  const std::string got = drain(peer.fds[1]);
  EXPECT_EQ(got.find("QUIT"), std::string::npos);
}

// A queue that would overflow is a server that stopped reading long ago: given up
// at once, whatever the clock says.
TEST(SendTest, AQueueThatWouldOverflowGivesTheConnectionUp) {
  TestNetClock clock;
  StalledPeer peer;
  ServerConnection &connection = peer.connection;
  const std::string line(4095, 'z');
  int sent = 0;
  while (connection.send_line((line + "\n").c_str()) > 0) sent++;
  EXPECT_EQ(sent, SERVER_SEND_QUEUE_SIZE / 4096);
  EXPECT_STREQ(connection.error_text(), "send queue full");
  EXPECT_EQ(connection.is_connected(), 0);
}

// Closing: the queued lines go first when the socket takes them, then the
// goodbye; lines that cannot leave are dropped with no goodbye after them.
TEST(SendTest, CloseSendsTheQueueThenTheGoodbye) {
  const struct {
    bool peer_reads;
    const char *ending;
  } cases[] = {{true, "PING\nQUIT\n"}, {false, nullptr}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.peer_reads);
    StalledPeer peer;
    EXPECT_EQ(peer.connection.send_line("PING\n"), 5);
    std::string got;
    if (c.peer_reads) got = drain(peer.fds[1]);
    peer.connection.close();
    got += drain(peer.fds[1]);
    if (c.ending) {
      ASSERT_GE(got.size(), strlen(c.ending));
      EXPECT_EQ(got.substr(got.size() - strlen(c.ending)), c.ending);
    } else {
      EXPECT_EQ(got.find("PING"), std::string::npos);
      EXPECT_EQ(got.find("QUIT"), std::string::npos);
    }
  }
}

// The read of every pass moves the queue on too, and fails with it at the limit.
TEST(SendTest, ReadingMovesTheQueueAndFailsWithIt) {
  TestNetClock clock;
  StalledPeer peer;
  ServerConnection &connection = peer.connection;
  char buffer[SERVER_LINE_SIZE];
  EXPECT_EQ(connection.send_line("READY\n"), 6);
  drain(peer.fds[1]);
  EXPECT_EQ(connection.read_line(buffer, nullptr), 1);
  EXPECT_EQ(connection.output_waiting(), 0);
  EXPECT_EQ(drain(peer.fds[1]), "READY\n");
  fill(peer.fds[0]);
  EXPECT_EQ(connection.send_line("READY\n"), 6);
  TestNetClock::now_ms += SERVER_SEND_LIMIT_MS;
  EXPECT_EQ(connection.read_line(buffer, nullptr), -1);
  EXPECT_STREQ(connection.error_text(), "send timeout");
}

// A send after the limit finds the connection given up: lost contact, said once.
TEST(SendTest, StalledServerIsLostContactOnce) {
  TestNetClock clock;
  StalledPeer peer;
  ServerConnection *saved = get_server_connection();
  lobby_endpoints_init(&peer.connection);
  const NetEvents saved_hooks = net_events;
  net_events.connection_notice = record_chat;
  chat.clear();
  get_bout(1)->client_id = 9;
  get_match_result()->ready_sent = 0;

  net_send_ready();
  EXPECT_EQ(chat, std::vector<std::string>{});  // the line waits
  EXPECT_EQ(net_is_connected(), 1);
  TestNetClock::now_ms += SERVER_SEND_LIMIT_MS;
  net_send_ready();
  EXPECT_EQ(chat, std::vector<std::string>{"4:Disconnected. Lost contact with server"});
  EXPECT_EQ(net_is_connected(), 0);
  EXPECT_EQ(get_bout(1)->client_id, 0);
  EXPECT_EQ(get_match_result()->ready_sent, 1);

  net_events = saved_hooks;
  lobby_endpoints_init(saved);
}
