// A loopback address whose connects never complete and never fail: a listener with
// a backlog of 0 whose queue is full (connections that completed and are never
// accepted), so the kernel drops every later connection request instead of
// answering it. The address of a peer that swallows a client's connect.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/hang_limit.h"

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
    // Fill the queue with connections that complete and are never accepted, until
    // the listener's own count says it holds more than its backlog: the kernel's
    // test of a full queue, which drops every later request from then on. Each
    // filler's completion is waited for as it comes (the hang limit only ends a
    // test that hung), never a time in which nothing answered.
    const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
    while (!queue_full()) {
      if (fillers_.size() == 8 || std::chrono::steady_clock::now() >= hung) {
        ADD_FAILURE() << "the black hole's queue never filled";
        return;
      }
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      fillers_.push_back(fd);
      const sockaddr_in target = loopback(port_);
      connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target);
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, TEST_HANG_SECONDS * 1000);
      // The client's side completes before the listener has counted the connection.
      while (queued() < fillers_.size() && std::chrono::steady_clock::now() < hung) std::this_thread::yield();
    }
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
  // The listener's count of completed connections waiting to be accepted, and
  // whether it is past the backlog: Linux reports both for a listening socket in
  // TCP_INFO (tcpi_unacked and tcpi_sacked).
  tcp_info listener_info() const {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return tcp_info{};
    return info;
  }
  size_t queued() const { return listener_info().tcpi_unacked; }
  bool queue_full() const {
    const tcp_info info = listener_info();
    return info.tcpi_unacked > info.tcpi_sacked;
  }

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
