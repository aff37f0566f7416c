// The file policy (file_policy.h): names resolved for real, then judged by guest.
#include "sim/file_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sim/util.h"

const char *const file_guest_write_folder[FILE_GUEST_COUNT] = {
    "data/script/",  // FILE_GUEST_SCRIPT: the scripts' own data
    "screenshots/",  // FILE_GUEST_SCREENSHOT
    "",              // FILE_GUEST_CONSOLE: the game folder, as the commands' texts say
};

// The account first: it is the one no guest reads.
const char *const game_own_files[GAME_OWN_FILE_COUNT] = {
    "km_login.dat", "default.cfg",      "history.log",    "profile.kms",
    "data/online.cfg", "data/buddies.txt", "data/stats.dat", "data/flames.dat",
};

namespace {

// realpath into a string; false when it does not resolve.
bool real_path(const std::string &path, std::string *out) {
  char *real = realpath(path.c_str(), nullptr);
  if (!real) return false;
  *out = real;
  free(real);
  return true;
}

// path is folder itself or lies below it (both absolute and resolved).
bool inside_or_at(const std::string &path, const std::string &folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

bool strictly_inside(const std::string &path, const std::string &folder) {
  return path.size() > folder.size() && inside_or_at(path, folder);
}

// The same file by name, or by device and inode when both exist (a hard link).
bool same_file(const std::string &a, const std::string &b) {
  if (a == b) return true;
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The real path of a folder (relative to root, safe components): realpath of the
// longest part that exists, with the folders that do not exist yet after it as they
// are (nothing there can be a link). A name that is there but does not resolve (a
// link that leads nowhere, a file in the way) is refused.
bool resolve_folder(const std::string &root, const std::string &folder, std::string *out) {
  std::string existing = folder;
  std::string missing;
  for (;;) {
    if (real_path(root + "/" + existing, out)) break;
    struct stat st;
    if (errno != ENOENT || existing == "." || lstat((root + "/" + existing).c_str(), &st) == 0) return false;
    const size_t slash = existing.rfind('/');
    const std::string part = slash == std::string::npos ? existing : existing.substr(slash + 1);
    missing = "/" + part + missing;
    existing = slash == std::string::npos ? "." : existing.substr(0, slash);
  }
  *out += missing;
  return true;
}

// The real path of a safe relative name inside the game folder root: the folder
// part resolved (resolve_folder), a link in the last part followed once; a last
// part that does not exist yet stays as it is (a file about to be created).
bool resolve(const char *name, const std::string &root, std::string *out) {
  if (!name || !name[0] || strlen(name) >= PATH_MAX || !is_safe_path_with_dirs(name)) return false;
  const char *slash = strrchr(name, '/');
  const std::string folder = slash ? std::string(name, static_cast<size_t>(slash - name)) : ".";
  const std::string last = slash ? slash + 1 : name;
  std::string real_folder;
  if (!resolve_folder(root, folder, &real_folder) || !inside_or_at(real_folder, root)) return false;
  if (last.empty()) {
    *out = real_folder;
    return true;
  }
  const std::string candidate = real_folder + "/" + last;
  struct stat st;
  if (lstat(candidate.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    *out = candidate;
    return true;
  }
  if (!S_ISLNK(st.st_mode)) {
    *out = candidate;
    return true;
  }
  // A link: where it leads decides; one that leads nowhere is refused, since what
  // a write through it would create cannot be told.
  return real_path(candidate, out) && inside_or_at(*out, root);
}

bool is_program(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

FileUse file_use_of_mode(const char *mode) {
  return mode && strpbrk(mode, "wa+") ? FILE_USE_WRITE : FILE_USE_READ;
}

bool file_policy_allows(FileGuest guest, FileUse use, const char *name, std::string *resolved) {
  if (guest < 0 || guest >= FILE_GUEST_COUNT) return false;
  std::string root;
  std::string path;
  if (!real_path(".", &root) || !resolve(name, root, &path)) return false;

  if (use == FILE_USE_READ) {
    if (same_file(path, root + "/" + game_own_files[0])) return false;
  } else {
    std::string area;
    // The guest's folder may not exist yet (the first screenshot makes it).
    std::string folder = file_guest_write_folder[guest];
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (!resolve_folder(root, folder.empty() ? "." : folder, &area) || !inside_or_at(area, root) ||
        !strictly_inside(path, area)) {
      return false;
    }
    for (const char *own : game_own_files) {
      if (same_file(path, root + "/" + own)) return false;
    }
    if (is_program(path)) return false;
  }
  if (resolved) *resolved = path;
  return true;
}

FILE *file_policy_fopen(FileGuest guest, const char *name, const char *mode) {
  const FileUse use = file_use_of_mode(mode);
  std::string path;
  if (!file_policy_allows(guest, use, name, &path)) {
    errno = ENOENT;
    return nullptr;
  }
  const bool plus = strchr(mode, '+') != nullptr;
  int flags;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE *file = fdopen(fd, mode);
  if (!file) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return file;
}
