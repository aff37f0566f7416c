// The kernel's run delay of one thread: the time it was ready to run but waited
// for a processor (the second field of its schedstat). Clocks that must not count a
// busy machine against the game subtract it from the wall: the scripts' budgets
// (their own thread) and the quit watchdog (the main thread, read from another).
#pragma once

#include <sys/types.h>

class ThreadRunDelay {
 public:
  // The calling thread's delay.
  ThreadRunDelay();
  // Thread tid's of this process (the watchdog reads the main thread's).
  explicit ThreadRunDelay(pid_t tid);
  ~ThreadRunDelay();
  ThreadRunDelay(const ThreadRunDelay &) = delete;
  ThreadRunDelay &operator=(const ThreadRunDelay &) = delete;
  // In microseconds since the thread began; 0 on a kernel that keeps none (or
  // without /proc).
  long long us() const;

 private:
  int fd_;  // the schedstat file, kept open: read at every look
};
