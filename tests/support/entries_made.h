// The entries made in a few folders while a test runs, as the kernel tells it
// (inotify): an entry made there or moved in is seen even when it lay there for a
// moment only and was removed again, which a look at the folder afterwards would
// miss. What is written into a file made before the watch began is not seen.
#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class EntriesMade {
 public:
  // Watches each of folders that is a folder now, from this moment on.
  explicit EntriesMade(const std::vector<std::string> &folders) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    for (const std::string &folder : folders) {
      if (!std::filesystem::is_directory(folder)) continue;
      const int wd = inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
      EXPECT_GE(wd, 0) << folder;
      watches_.emplace_back(wd, folder);
    }
  }
  ~EntriesMade() {
    if (fd_ >= 0) close(fd_);
  }
  EntriesMade(const EntriesMade &) = delete;
  EntriesMade &operator=(const EntriesMade &) = delete;

  // "<folder>/<entry>" of each entry made or moved in so far, in order.
  std::vector<std::string> names() {
    std::vector<std::string> made;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        for (const auto &[wd, folder] : watches_) {
          if (wd == event->wd) made.push_back(folder + "/" + (event->len ? event->name : ""));
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return made;
  }

 private:
  int fd_ = -1;
  std::vector<std::pair<int, std::string>> watches_;
};
