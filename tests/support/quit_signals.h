// The quit signals as a test that raises them needs them. A suite run as a shell's
// background job has SIGINT ignored, one run under nohup SIGHUP, and the game keeps
// a signal it was started with ignored (install_quit_signal): a test's raise() of
// it would then reach nothing, and the test would wait for an end that never comes.
#pragma once

#include <csignal>

// Each of the three that is ignored goes back to its default, so that the process's
// first install_quit_signal takes it; call before that. A signal the test does not
// raise meanwhile ends nothing: the handler is installed right after.
inline void take_back_ignored_quit_signals() {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now = {};
    if (sigaction(number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) signal(number, SIG_DFL);
  }
}

// True when the game's handler answers number (install_quit_signal took it).
inline bool quit_signal_answered(int number) {
  struct sigaction now = {};
  return sigaction(number, nullptr, &now) == 0 && now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL;
}
