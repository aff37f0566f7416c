// watch_renames DIR NAME...: how a program wrote the files NAME of the folder DIR,
// for the end-to-end tests of the game's end (run_kelmorad.sh). Watches DIR with
// inotify from before it says "watching" on standard output until its standard
// input ends; then, with every event the kernel queued by then read, prints one line
// for each NAME: "NAME renamed R written W", R the renames onto it (a file written
// whole under another name and put in place), W the times it was closed after being
// opened for writing where it stands (a write that a cut would leave cut). The
// caller ends the input once the program it watches has ended: every event of that
// program's is queued by then. Exit status 2 on a bad argument or a failed watch.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Counts {
  int renamed = 0;
  int written = 0;
};

// Reads every queued event (the descriptor does not block) into counts.
void read_events(int fd, std::map<std::string, Counts> &counts) {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0) continue;
      const auto found = counts.find(event->name);
      if (found == counts.end()) continue;
      if (event->mask & IN_MOVED_TO) found->second.renamed++;
      if (event->mask & IN_CLOSE_WRITE) found->second.written++;
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fputs("usage: watch_renames DIR NAME...\n", stderr);
    return 2;
  }
  std::map<std::string, Counts> counts;
  for (int i = 2; i < argc; i++) counts[argv[i]] = Counts{};
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, argv[1], IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    fprintf(stderr, "watch_renames: cannot watch %s: %s\n", argv[1], strerror(errno));
    return 2;
  }
  puts("watching");
  fflush(stdout);
  pollfd waits[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 2;
    }
    read_events(fd, counts);
    if (waits[1].revents != 0) {
      char ignored[256];
      if (read(STDIN_FILENO, ignored, sizeof ignored) > 0) continue;
      break;
    }
  }
  read_events(fd, counts);
  for (const auto &[name, c] : counts) printf("%s renamed %d written %d\n", name.c_str(), c.renamed, c.written);
  return 0;
}
