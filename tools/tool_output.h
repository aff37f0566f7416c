// File output shared by the build-time tools.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Writes bytes to path through path + ".tmp", renamed into place only when every
// write and the close succeeded, so a failed run never leaves a half-written file.
// Failures are told on stderr under the tool's name; returns false on any of them.
inline bool write_file_atomic(const char *tool, const std::string &path,
                              const std::vector<uint8_t> &bytes) {
  const std::string temporary = path + ".tmp";
  FILE *file = fopen(temporary.c_str(), "wb");
  if (!file) {
    fprintf(stderr, "%s: cannot write %s: %s\n", tool, temporary.c_str(), strerror(errno));
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = fclose(file) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    fprintf(stderr, "%s: failed writing %s\n", tool, path.c_str());
    remove(temporary.c_str());
  }
  return ok;
}
