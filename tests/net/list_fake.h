// The loopback fake list server (tests/fakes/fake_list_server.py) for the server
// list's tests: each test gives its own 127.0.0.x address, so that fakes of tests
// running side by side never share one; the fake listens on a free port, so that
// the same test of another build tree may run at the same time, and the browser's
// list server is pointed at both for the test's life.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "net/connection.h"
#include "support/fake_game_server.h"

class ListFake {
 public:
  explicit ListFake(const std::string &host) : host_(host), fake_("fake_list_server.py", {"--host", host, "--port", "0"}) {
    // The first three list servers have names the resolver refuses without asking
    // anyone, so the fail-over reaches the fourth, the fixed address of this fake.
    OnlineConfig config = *net_online_config();
    snprintf(config.list_hosts, sizeof config.list_hosts, "%s", "kelm%i..invalid");
    snprintf(config.list_ip, sizeof config.list_ip, "%s", host.c_str());
    net_set_online_config(&config);
  }
  ~ListFake() { net_set_online_config(nullptr); }

  bool start(const std::string &scenario) { return point_at_port(fake_.start(scenario)); }
  bool start_script(const std::string &text) { return point_at_port(fake_.start_script(text)); }
  std::string errors() const { return fake_.errors(); }
  // Ends the fake: every byte the client sent.
  std::string stop() { return fake_.stop(); }

 private:
  bool point_at_port(bool started) {
    if (!started) return false;
    OnlineConfig config = *net_online_config();
    config.list_port = fake_.port();
    net_set_online_config(&config);
    return true;
  }

  std::string host_;
  FakeGameServer fake_;
};
