// A game-server connection for tests: a socket pair whose one end a ServerConnection
// holds in global object slot 14 (where the game's own connection lives, so
// registered as the game server's, so net_is_connected() and the senders use it) and whose other end the test
// keeps as the server's side, to read what the client sent or to close it. The
// slot gets back what it held before when the link goes away.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "net/services.h"
#include "sim/global_objects.h"

class GameServerLink {
 public:
  GameServerLink() {
    saved_ = global_objects[SLOT_SERVER_CONNECTION];
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
      ADD_FAILURE() << "socketpair";
      return;
    }
    global_objects[SLOT_SERVER_CONNECTION] = &connection_;
    saved_registered_ = get_server_connection();
    lobby_endpoints_init(&connection_);
    EXPECT_EQ(connection_.attach(fds[0]), 0);
    peer_ = fds[1];
  }
  ~GameServerLink() {
    connection_.close();
    close_peer();
    global_objects[SLOT_SERVER_CONNECTION] = saved_;
    lobby_endpoints_init(saved_registered_);
  }
  GameServerLink(const GameServerLink &) = delete;
  GameServerLink &operator=(const GameServerLink &) = delete;

  ServerConnection &connection() { return connection_; }
  int peer() const { return peer_; }
  // The server's end goes away: the client's next send or read fails.
  void close_peer() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
  }
  // Everything the client sent that is waiting on the server's end, without waiting.
  std::string received() {
    std::string out;
    char buffer[4096];
    pollfd p{peer_, POLLIN, 0};
    while (peer_ >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = recv(peer_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  ServerConnection connection_;
  void *saved_ = nullptr;
  ServerConnection *saved_registered_ = nullptr;
  int peer_ = -1;
};
