// The link opener: xdg-open through posix_spawnp, never through a shell.
#include "script/url_opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "render/window_state.h"

extern char **environ;

namespace {

pid_t openers[URL_OPENERS];
int opener_count = 0;

bool has_prefix(const char *text, const char *prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Starts the opener; its pid, or -1.
pid_t spawn_opener(const char *url) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // The browser gets no input of ours, none of our sockets or files, and the default
  // signal handling, whatever the game set for itself.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  char program[] = "xdg-open";
  char *argument = const_cast<char *>(url);
  char *argv[] = {program, argument, nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, program, &actions, &attr, argv, environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

int is_openable_url(const char *url) {
  if (!url) return 0;
  size_t scheme = 0;
  if (has_prefix(url, "http://")) {
    scheme = 7;
  } else if (has_prefix(url, "https://")) {
    scheme = 8;
  } else {
    return 0;
  }
  if (url[scheme] == '\0') return 0;
  // A backslash is no character of a link: in a chat line it stands where the chat
  // wrote out a control byte its sender put in.
  for (const char *p = url; *p; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c <= ' ' || c >= 127 || c == '"' || c == '\'' || c == '\\') return 0;
  }
  return 1;
}

void reap_url_openers() {
  int kept = 0;
  for (int i = 0; i < opener_count; i++) {
    int status = 0;
    const pid_t done = waitpid(openers[i], &status, WNOHANG);
    // 0: still running. -1 (no such child) means someone else collected it.
    if (done == 0) openers[kept++] = openers[i];
  }
  opener_count = kept;
}

int url_openers_running() { return opener_count; }

int open_url(const char *url) {
  if (!is_openable_url(url)) return 1;
  reap_url_openers();
  if (opener_count >= URL_OPENERS) return 2;
  // The browser comes up in front of the game only when the game is windowed.
  if (get_fullscreen()) toggle_fullscreen();
  const pid_t pid = spawn_opener(url);
  if (pid <= 0) return 2;
  openers[opener_count++] = pid;
  return 0;
}

int (*url_opener_stand_in)(const char *url) = nullptr;
