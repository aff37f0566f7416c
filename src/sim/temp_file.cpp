#include "sim/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool temp_name_for(const char *target, char *out, size_t size) {
  if (size == 0) return false;
  out[0] = '\0';
  if (!target) return false;
  const int n = snprintf(out, size, "%s%s", target, TEMP_SUFFIX);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}

int rename_no_replace(int from_folder, const char *temp, int to_folder, const char *target) {
  if (renameat2(from_folder, temp, to_folder, target, RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  // A file system that cannot rename without replacing still links without
  // replacing: the new link fails on an existing name, then the temporary name goes.
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
  if (linkat(from_folder, temp, to_folder, target, 0) != 0) return errno;
  unlinkat(from_folder, temp, 0);
  return 0;
}
