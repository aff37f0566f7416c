// Linked into the test tree's game alone (tests/CMakeLists.txt, with --wrap=glEnd);
// the game built for players never has it. The way the end-to-end test of a quit
// while the main thread is inside a long call of the GL driver (a software GL
// drawing a frame's worth of huge shapes on the game's own thread) holds the main
// thread there for as long as it likes: with KELMORAD_TEST_GL_HOLD naming a file,
// the first glEnd once that file exists removes it, writes "held" into
// data/script/ready.txt (the test's pipe) and then waits inside the call until the
// test has opened the pipe data/script/gl_gate for writing and closed it again.
// Without the variable, or before the file is there, every call goes through
// unchanged. A main thread held there spends its own time at the wall's pace, so
// the quit watchdog would wait out the whole figure of the main thread's own time
// (5 s) for it: the hold sets that figure to 1 s (the wall's stay the game's).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "sim/quit_signal.h"

extern "C" {

void __real_glEnd();

void __wrap_glEnd() {
  static const char *const armed_by = getenv("KELMORAD_TEST_GL_HOLD");
  if (armed_by && access(armed_by, F_OK) == 0 && unlink(armed_by) == 0) {
    quit_signal_set_test_seams(nullptr, 1, -1);
    const int ready = open("data/script/ready.txt", O_WRONLY | O_CLOEXEC);
    if (ready >= 0) {
      const ssize_t said = write(ready, "held\n", 5);
      (void)said;
      close(ready);
    }
    // The gate: open waits for the test's writer, read for its close. The scripts'
    // budget interrupts this thread while the hook runs: each wait goes on.
    int gate;
    while ((gate = open("data/script/gl_gate", O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (gate >= 0) {
      char byte;
      ssize_t got;
      while ((got = read(gate, &byte, 1)) > 0 || (got < 0 && errno == EINTR)) {
      }
      close(gate);
    }
  }
  __real_glEnd();
}

}  // extern "C"
