// A loopback address whose connects never complete and never fail: a listener with
// a backlog of 0 whose queue is full (connections that completed and are never
// accepted), so the kernel drops every later connection request instead of
// answering it. The address of a peer that swallows a client's connect.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

class BlackHole {
 public:
  BlackHole() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &length) != 0 || listen(listener_, 0) != 0) {
      ADD_FAILURE() << "no listener for the black hole";
      return;
    }
    port_ = ntohs(a.sin_port);
    // Fill the queue: once a connection stays unanswered, it is full.
    for (int i = 0; i < 8; i++) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      fillers_.push_back(fd);
      const sockaddr_in target = loopback(port_);
      if (connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0) continue;
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 200) == 0) return;
    }
    ADD_FAILURE() << "the black hole's queue never filled";
  }
  ~BlackHole() {
    for (int fd : fillers_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  BlackHole(const BlackHole &) = delete;
  BlackHole &operator=(const BlackHole &) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
  }

  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};
