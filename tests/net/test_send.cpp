// Writing to the game server: a long line over a small send buffer goes out whole
// through short writes, and a server that stops reading makes the send fail within
// the connection's limit instead of holding up the frame; the lost-contact
// routine then tells the player once.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/services.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "net/net_events.h"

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

}  // namespace

TEST(SendTest, LongLineLeavesWholeThroughShortWrites) {
  int fds[2];
  small_buffer_pair(fds);
  ServerConnection connection;
  ASSERT_EQ(connection.attach(fds[0]), 0);
  std::string line;
  for (int i = 0; line.size() < 200000; i++) line += "JOINT " + std::to_string(i) + "; 1 2 3 4\n";

  // The server reads slowly, in small pieces, while the client writes.
  std::string received;
  std::thread server([&received, peer = fds[1], want = line.size()] {
    char in[1000];
    ssize_t n;
    while (received.size() < want && (n = read(peer, in, sizeof in)) > 0) {
      received.append(in, static_cast<size_t>(n));
    }
  });
  EXPECT_EQ(connection.send_line(line.c_str()), static_cast<int>(line.size()));
  EXPECT_EQ(connection.is_connected(), 1);
  server.join();
  close(fds[1]);
  EXPECT_EQ(received.size(), line.size());
  EXPECT_TRUE(received == line);  // not EXPECT_EQ: a diff of 200 kB would take minutes
}

TEST(SendTest, ServerThatStopsReadingFailsWithinTheLimit) {
  int fds[2];
  small_buffer_pair(fds);
  fill(fds[0]);
  ServerConnection connection;
  ASSERT_EQ(connection.attach(fds[0]), 0);
  connection.send_limit_ms = 50;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connection.send_line("READY\n"), -1);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Far below the three seconds of the built-in limit: the lowered one held.
  EXPECT_LT(waited, std::chrono::milliseconds(SERVER_SEND_LIMIT_MS));
  // A line cut off in the middle cannot be followed: the connection is closed,
  // without a goodbye that could not leave either.
  EXPECT_EQ(connection.is_connected(), 0);
  EXPECT_EQ(connection.send_line("PING\n"), -1);
  close(fds[1]);
}

TEST(SendTest, StalledServerIsLostContactOnce) {
  int fds[2];
  small_buffer_pair(fds);
  fill(fds[0]);
  ServerConnection connection;
  ASSERT_EQ(connection.attach(fds[0]), 0);
  connection.send_limit_ms = 50;
  ServerConnection *saved = get_server_connection();
  lobby_endpoints_init(&connection);
  const NetEvents saved_hooks = net_events;
  net_events.connection_notice = record_chat;
  chat.clear();
  get_bout(1)->client_id = 9;
  get_match_result()->ready_sent = 0;

  net_send_ready();
  EXPECT_EQ(chat, std::vector<std::string>{"4:Disconnected. Lost contact with server"});
  EXPECT_EQ(net_is_connected(), 0);
  EXPECT_EQ(get_bout(1)->client_id, 0);
  EXPECT_EQ(get_match_result()->ready_sent, 1);

  net_events = saved_hooks;
  lobby_endpoints_init(saved);
  close(fds[1]);
}
