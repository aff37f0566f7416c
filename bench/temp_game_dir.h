// Benchmarks that read and write game files run in a temporary game directory of
// their own, made once and removed at exit, so they never touch the tree.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

// Makes the directory and enters it; aborts when it cannot (a benchmark without
// its files measures nothing).
inline void enter_temp_game_dir() {
  static char tmpl[] = "/tmp/kelmorad-bench-XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) abort();
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
  });
}
