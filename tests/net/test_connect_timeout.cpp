// A connect that nobody answers ends with "connection timeout" after its limit. The
// listener has a backlog of 0 and a full queue, so the kernel drops the client's
// connection request instead of answering it. This waits the whole second of the
// limit: its own program, labelled slow.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/services.h"

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

}  // namespace

TEST(ConnectTimeoutTest, FullBacklogTimesOut) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  const int port = ntohs(a.sin_port);

  // Fill the queue: connections that complete and are never accepted. Once one
  // stays unanswered, the queue is full.
  std::vector<int> fillers;
  for (int i = 0; i < 8; i++) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    fillers.push_back(fd);
    const sockaddr_in target = loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0) continue;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 200) == 0) break;  // unanswered: full
  }

  ServerConnection connection;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(connection.connect(address.c_str(), 1), -1);
  EXPECT_STREQ(connection.error_text(), "connection timeout");
  EXPECT_EQ(connection.is_connected(), 0);

  for (int fd : fillers) close(fd);
  close(listener);
}
