// The joins and connects that run beside the frames (net_advance_connects), run to
// their end by a test that has no main loop: each pass may wait for the peer, and
// the whole is bounded by the hang limit. True when nothing is under way any more.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "net/services.h"
#include "support/hang_limit.h"

inline bool finish_connects(int seconds = TEST_HANG_SECONDS) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (net_connects_under_way()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    net_advance_connects(100);
  }
  return true;
}

// The network's clock (net_clock_ms) is the test's while one of these lives: now_ms,
// which the test moves, and nothing else. A fixture keeps one so that no limit of
// the network passes while its tests wait for a peer, however slow the machine; a
// test that steps the clock may keep one of its own inside it, and the fixture's
// reading comes back when that one goes. The monotonic clock comes back when the
// last one goes.
struct TestNetClock {
  static inline long long now_ms = 0;
  static inline int alive = 0;
  explicit TestNetClock(long long start_ms = 1000000) : outer_ms_(now_ms) {
    now_ms = start_ms;
    if (alive++ == 0) set_net_clock([] { return now_ms; });
  }
  ~TestNetClock() {
    now_ms = outer_ms_;
    if (--alive == 0) set_net_clock(nullptr);
  }
  TestNetClock(const TestNetClock &) = delete;
  TestNetClock &operator=(const TestNetClock &) = delete;

 private:
  long long outer_ms_;
};

// Moves something under way on until it ends: step(wait_ms), waiting at most that
// long for it, answers under_way while it runs. Bounded by the hang limit alone.
// Its result.
template <typename Step>
int run_to_end(int result, int under_way, Step step) {
  const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  while (result == under_way && std::chrono::steady_clock::now() < hung) result = step(100);
  return result;
}

// A web request that its peer holds without answering, started at start_ms of the
// TestNetClock with its overall limit of limit_seconds: poll (waiting at most its
// argument's milliseconds; under_way while the request runs) moves it on until
// held() says the peer has it, then the clock goes to a millisecond short of the
// limit, where the request must still run, and to the limit. The request's result.
template <typename Poll, typename Held>
int run_to_web_limit(int result, int under_way, long long start_ms, int limit_seconds, Poll poll, Held held) {
  const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  while (result == under_way && !held() && std::chrono::steady_clock::now() < hung) result = poll(100);
  if (result == under_way) {
    TestNetClock::now_ms = start_ms + limit_seconds * 1000LL - 1;
    result = poll(0);
    EXPECT_EQ(result, under_way) << "ended before its limit";
  }
  if (result == under_way) {
    TestNetClock::now_ms += 1;
    result = poll(0);
  }
  return result;
}
