// The joins and connects that run beside the frames (net_advance_connects), run to
// their end by a test that has no main loop: each pass may wait for the peer, and
// the whole is bounded. True when nothing is under way any more.
#pragma once

#include <chrono>

#include "net/services.h"

inline bool finish_connects(int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (net_connects_under_way()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    net_advance_connects(100);
  }
  return true;
}

// The network's clock (net_clock_ms) is the test's while one of these lives: now_ms,
// which the test moves. The monotonic clock comes back when it goes.
struct TestNetClock {
  static inline long long now_ms = 0;
  explicit TestNetClock(long long start_ms = 1000000) {
    now_ms = start_ms;
    set_net_clock([] { return now_ms; });
  }
  ~TestNetClock() { set_net_clock(nullptr); }
  TestNetClock(const TestNetClock &) = delete;
  TestNetClock &operator=(const TestNetClock &) = delete;
};
