// The wait for a child process a test forked, within the hang limit.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "support/hang_limit.h"

// Reaps child once it ends, its status into *status: true. Still running at the hang
// limit (a child that hung), it is killed and reaped: false. Waited on through a
// descriptor of the process, so no time is spent looking; on a kernel without one,
// the plain wait.
inline bool reap_child(pid_t child, int *status) {
  bool ended = true;
  const int process = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (process >= 0) {
    pollfd p{process, POLLIN, 0};
    int ready;
    do {
      ready = poll(&p, 1, TEST_HANG_SECONDS * 1000);
    } while (ready < 0 && errno == EINTR);
    close(process);
    if (ready == 0) {
      kill(child, SIGKILL);
      ended = false;
    }
  }
  while (waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  return ended;
}
