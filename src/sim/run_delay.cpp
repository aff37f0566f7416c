/*
 * Holds one thread's schedstat open for the object's life; a failed open leaves fd_ negative, and
 * us() then reports 0.
 */
#include "sim/run_delay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

// The link resolves at open, so the descriptor stays with the constructing thread, whichever
// thread later calls us().
ThreadRunDelay::ThreadRunDelay() : fd_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}

ThreadRunDelay::ThreadRunDelay(pid_t tid) : fd_(-1) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", static_cast<long>(tid));
  fd_ = open(path, O_RDONLY | O_CLOEXEC);
}

ThreadRunDelay::~ThreadRunDelay() {
  if (fd_ >= 0) close(fd_);
}

long long ThreadRunDelay::us() const {
  if (fd_ < 0) return 0;
  // "<run ns> <run delay ns> <slices>"
  char text[96];
  // Offset 0 rereads from the start each time.
  const ssize_t n = pread(fd_, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  unsigned long long run_ns = 0;
  unsigned long long delay_ns = 0;
  if (sscanf(text, "%llu %llu", &run_ns, &delay_ns) != 2) return 0;
  return static_cast<long long>(delay_ns / 1000);
}
