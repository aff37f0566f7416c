// The wait for a worker whose thread ends by itself (a fetch at its limit or at the
// list's end), within the hang limit.
#pragma once

#include <chrono>
#include <thread>

#include "net/worker.h"
#include "support/hang_limit.h"

// Waits until worker's thread has ended by itself and joins it: true. Still running
// at the hang limit (a test that hung), it is asked to stop and joined: false.
inline bool worker_ended(PeriodicWorker &worker) {
  const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  while (worker.is_running() && std::chrono::steady_clock::now() < hung) std::this_thread::yield();
  if (worker.is_running()) {
    worker.stop();
    return false;
  }
  worker.wait();
  return true;
}
