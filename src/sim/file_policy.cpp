// The file policy (file_policy.h): names resolved beneath the game folder's
// descriptor, then judged by guest on what was opened.
#include "sim/file_policy.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "sim/util.h"

const char *const file_guest_write_folder[FILE_GUEST_COUNT] = {
    GAME_SCRIPT_FOLDER,  // FILE_GUEST_SCRIPT: the scripts' own data
    "screenshots/",  // FILE_GUEST_SCREENSHOT
    "",              // FILE_GUEST_CONSOLE: the game folder, as the commands' texts say
    "autosave/",     // FILE_GUEST_AUTOSAVE: where every autosave goes
};

const long long file_guest_write_total[FILE_GUEST_COUNT] = {
    64LL << 20,   // FILE_GUEST_SCRIPT: data/script/
    256LL << 20,  // FILE_GUEST_SCREENSHOT: screenshots/, some forty of the largest window
    0,            // FILE_GUEST_CONSOLE: the player's own lines, in the game folder
    256LL << 20,  // FILE_GUEST_AUTOSAVE: autosave/, a few thousand replays of ordinary matches
};

// The account first: it is the one no guest reads.
const char *const game_own_files[GAME_OWN_FILE_COUNT] = {
    "km_login.dat", "default.cfg",      "history.log",    "profile.kms",
    "data/online.cfg", "data/buddies.txt", "data/stats.dat", "data/flames.dat",
};

#define KELMORAD_GAME_SCRIPT_ROW(id, name) id,
const char *const game_scripts[GAME_SCRIPT_COUNT] = {KELMORAD_GAME_SCRIPTS(KELMORAD_GAME_SCRIPT_ROW)};
#undef KELMORAD_GAME_SCRIPT_ROW

namespace {

// The kernel's own bound on the links one look-up follows.
constexpr int MAX_LINKS = 40;

bool openat2_wanted = true;

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  Fd(Fd &&other) noexcept : fd_(other.release()) {}
  Fd &operator=(Fd &&other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Where a walk arrived: the folder and the last component in it ("." for the
// folder itself). missing: a folder on the way is not there (nothing there can be
// a link, a game's file or a program); folder is then the last one that was.
// from_link: last (its first component, when missing) is a link's text, not one of
// the name's own components: what is not there by that name is where a link
// points, and making it would make the link lead somewhere.
struct Walked {
  Fd folder;
  std::string last;
  bool missing = false;
  bool from_link = false;
};

// A refusal: the walk left the folder it started from (a ".." above it, a link by
// absolute path elsewhere) or met too many links.
bool is_refusal(int error) { return error == EXDEV || error == ELOOP; }

bool same_identity(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void split_components(const std::string &text, std::deque<std::string> *out, bool in_front) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    const size_t slash = text.find('/', begin);
    parts.push_back(text.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin));
    if (slash == std::string::npos) break;
    begin = slash + 1;
  }
  if (in_front) {
    out->insert(out->begin(), parts.begin(), parts.end());
  } else {
    out->insert(out->end(), parts.begin(), parts.end());
  }
}

// The component walk: rest resolved beneath base one component at a time, each
// opened from its folder's descriptor with O_NOFOLLOW. A link is read from the
// descriptor that opened it and its text walked in its place: ".." never climbs
// above base, and a link by absolute path counts only when it names a place
// below base_real (base's path, used only to read such links; the walk goes on
// from base's descriptor). follow_last: a link as the last component is followed
// too. 0, or errno (EXDEV, ELOOP: it leads out; ENOTDIR; ...).
int walk_components(int base, const std::string &base_real, const std::string &rest, bool follow_last,
                    Walked *out) {
  std::vector<Fd> stack;
  stack.emplace_back(fcntl(base, F_DUPFD_CLOEXEC, 0));
  if (stack.back().get() < 0) return errno;
  std::deque<std::string> todo;
  split_components(rest, &todo, false);
  // The name's own components are the last `own` of todo: a link's text goes in
  // front of them.
  size_t own = todo.size();
  int links = 0;
  auto arrive = [&](const std::string &last, bool missing, bool from_link) {
    out->folder = std::move(stack.back());
    out->last = last;
    out->missing = missing;
    out->from_link = from_link;
    return 0;
  };
  while (!todo.empty()) {
    const bool own_part = todo.size() <= own;
    if (own_part) own--;
    const std::string part = todo.front();
    todo.pop_front();
    const bool final = todo.empty();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (stack.size() == 1) return EXDEV;
      stack.pop_back();
      continue;
    }
    if (final && !follow_last) return arrive(part, false, !own_part);
    Fd entry(openat(stack.back().get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.get() < 0) {
      if (errno != ENOENT) return errno;
      // Not there: a last part is a file about to be made; a folder on the way
      // leaves plain names after it.
      if (final) return arrive(part, false, !own_part);
      std::string left = part;
      for (const std::string &p : todo) left += "/" + p;
      return arrive(left, true, !own_part);
    }
    struct stat st;
    if (fstat(entry.get(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
      if (++links > MAX_LINKS) return ELOOP;
      char text[PATH_MAX];
      const ssize_t n = readlinkat(entry.get(), "", text, sizeof text);
      if (n < 0) return errno;
      if (static_cast<size_t>(n) >= sizeof text) return ENAMETOOLONG;
      std::string target(text, static_cast<size_t>(n));
      if (!target.empty() && target[0] == '/') {
        // An unknown base_real ("") takes no such link; "/" takes every one.
        const bool below = base_real == "/" ||
                           (!base_real.empty() && target.compare(0, base_real.size(), base_real) == 0 &&
                            (target.size() == base_real.size() || target[base_real.size()] == '/'));
        if (!below) return EXDEV;
        if (base_real != "/") target.erase(0, base_real.size());
        stack.resize(1);
      }
      split_components(target, &todo, true);
      continue;
    }
    if (final) return arrive(part, false, !own_part);
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    stack.push_back(std::move(entry));
  }
  // The name ended on a folder ("a/", a link to one, "..").
  return arrive(".", false, false);
}

// The same with openat2 for the folder part when the kernel has it; whatever
// openat2 will not settle (a link by absolute path, a link as the last part to
// follow, a folder not there) goes to the walk, which decides alike.
int walk_beneath(int base, const std::string &base_real, const std::string &rest, bool follow_last, Walked *out) {
  if (openat2_wanted) {
    const size_t slash = rest.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : rest.substr(0, slash);
    const std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
    Fd opened;
    if (folder.empty()) {
      opened.reset(fcntl(base, F_DUPFD_CLOEXEC, 0));
    } else {
      struct open_how how;
      memset(&how, 0, sizeof how);
      how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
      how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
      opened.reset(static_cast<int>(syscall(SYS_openat2, base, folder.c_str(), &how, sizeof how)));
      if (opened.get() < 0 && errno == ENOSYS) openat2_wanted = false;
    }
    struct stat st;
    const bool last_is_link = !last.empty() && follow_last && opened.get() >= 0 &&
                              fstatat(opened.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(st.st_mode);
    if (opened.get() >= 0 && !last_is_link) {
      out->folder = std::move(opened);
      out->last = last.empty() ? "." : last;
      out->missing = false;
      out->from_link = false;
      return 0;
    }
  }
  return walk_components(base, base_real, rest, follow_last, out);
}

// The game folder: its descriptor and real path.
struct Root {
  Fd fd;
  std::string real;
};

bool open_root(Root *root) {
  root->fd.reset(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root->fd.get() < 0) return false;
  char *real = realpath(".", nullptr);
  if (!real) return false;
  root->real = real;
  free(real);
  return true;
}

bool usable_name(const char *name) {
  return name && name[0] && strlen(name) < PATH_MAX && is_safe_path_with_dirs(name);
}

// Where a guest's name is resolved from: the game folder for reading; for writing
// the guest's folder, which the name must start with. The base's descriptor and
// real path, and the rest of the name below it. ENOENT for a name that is not the
// guest's; missing when the guest's folder is not made yet.
int open_base(const Root &root, FileGuest guest, FileUse use, const char *name, Fd *base, std::string *base_real,
              std::string *rest, bool *missing) {
  *missing = false;
  if (use == FILE_USE_READ || guest == FILE_GAME_BENEATH || !file_guest_write_folder[guest][0]) {
    base->reset(fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
    *base_real = root.real;
    *rest = name;
    return base->get() < 0 ? errno : 0;
  }
  const char *area = file_guest_write_folder[guest];
  const size_t n = strlen(area);
  if (strncmp(name, area, n) != 0) return ENOENT;
  *rest = name + n;
  // The folder names end in '/': the walk ends in the folder itself, or on one
  // not made yet.
  Walked walked;
  const int error = walk_beneath(root.fd.get(), root.real, area, true, &walked);
  if (error) return error;
  if (walked.missing) {
    *missing = true;
    return 0;
  }
  *base = std::move(walked.folder);
  char *real = realpath(area, nullptr);
  *base_real = real ? real : "";
  free(real);
  return 0;
}

// The identity of a game's file (followed, as a guest writing through any name
// of it would reach it); false when it is not there.
bool own_file_identity(const Root &root, const std::string &path, struct stat *st) {
  return fstatat(root.fd.get(), path.c_str(), st, 0) == 0;
}

// Every game's file by its path in the game folder.
template <typename Visit>
bool any_own_file(Visit visit) {
  for (const char *own : game_own_files) {
    if (visit(std::string(own))) return true;
  }
  for (const char *script : game_scripts) {
    if (visit(std::string(GAME_SCRIPT_FOLDER) + script)) return true;
  }
  return false;
}

// The name last in folder is one of the game's files, or a folder on the way to
// one, by name (its folder the same folder): so no guest makes an entry, or moves
// one, to where the game looks for its files, even one that is missing now. Or the
// file there already is one of the game's (a hard link of it too).
bool is_own_file(const Root &root, int folder, const std::string &last, const struct stat *existing) {
  struct stat here;
  if (fstat(folder, &here) != 0) return true;
  return any_own_file([&](const std::string &own) {
    struct stat st;
    if (existing && own_file_identity(root, own, &st) && same_identity(st, *existing)) return true;
    // The file's own name, then each folder's on the way, from the deepest.
    for (size_t end = own.size(); end != std::string::npos && end > 0; end = own.rfind('/', end - 1)) {
      const std::string path = own.substr(0, end);
      const size_t slash = path.rfind('/');
      if (path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, last) != 0) continue;
      const std::string own_folder = slash == std::string::npos ? "." : path.substr(0, slash);
      if (fstatat(root.fd.get(), own_folder.c_str(), &st, 0) == 0 && same_identity(st, here)) return true;
    }
    return false;
  });
}

bool is_account(const Root &root, const struct stat &st) {
  struct stat account;
  return own_file_identity(root, game_own_files[0], &account) && same_identity(account, st);
}

bool is_program(const struct stat &st) { return S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0; }

// What may be written over (or removed, or renamed away): nothing of the game's,
// no program.
bool may_write_over(const Root &root, int folder, const std::string &last, const struct stat &st) {
  return !is_own_file(root, folder, last, &st) && !is_program(st);
}

// ---- the guests' write totals ----
//
// One count per guest with a total: what its folder holds, found by walking the
// folder at the guest's first write (and again when the game folder or the total
// changes), then moved by every write of the guest's: exact for what the guest
// does, cheap (a stat of the file a write grows), and never walking the folder
// again. The game's own writes there (a download) are not the guest's and are
// counted at the next walk only.

// A folder as the file system names it: its device and inode number.
struct FolderId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FolderId &) const = default;
};

// The folder open at fd, named so; false when it cannot be told.
bool folder_id(int fd, FolderId *out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *out = FolderId{st.st_dev, st.st_ino};
  return true;
}

// A folder removed and made again (by the player, or a new game folder) may take the
// inode number the old one had, and would then be taken for the folder counted. So
// the count holds the folder it counted open (held): while it is held its inode is
// not freed, and no other folder on that file system can take its number; the
// folder walked to is the counted one when it has the held one's number and the
// held one is still linked (a file system that names its folders otherwise, a FUSE
// one by their path, an NFS server that lets a number go while a client holds it,
// shows the held one removed: no links left, or no longer there at all). Needs no
// birth time, which many file systems keep none of (ext4 with 128-byte inodes, NFS,
// 9p, most FUSE ones). One O_PATH descriptor per guest with a total, no more:
// FILE_GUEST_COUNT bounds them.
struct GuestUsage {
  bool known = false;
  FolderId folder;  // the folder counted
  Fd held{-1};      // it, open while it is counted
  long long counts = 0;  // how many times a folder was walked for it: a new count, a new number
  long long bytes = 0;
  long long total = -1;  // a test's total (-1: the table's)
};
GuestUsage guest_usage[FILE_GUEST_COUNT];
// Guests write from the main thread; the count is kept whole whichever thread asks.
std::mutex usage_mutex;

constexpr int SCAN_DEPTH_MAX = 32;

long long entry_bytes(const struct stat &st) {
  return FILE_GUEST_ENTRY_BYTES + (S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0);
}

// The entries below folder, links not followed, folders to SCAN_DEPTH_MAX deep.
long long folder_bytes(int folder, int depth) {
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return 0;
  DIR *dir = fdopendir(listed);
  if (!dir) {
    close(listed);
    return 0;
  }
  long long bytes = 0;
  while (const dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bytes += entry_bytes(st);
    if (!S_ISDIR(st.st_mode) || depth >= SCAN_DEPTH_MAX) continue;
    Fd sub(openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() >= 0) bytes += folder_bytes(sub.get(), depth + 1);
  }
  closedir(dir);
  return bytes;
}

long long total_of(FileGuest guest) {
  if (guest < 0 || guest >= FILE_GUEST_COUNT) return 0;
  return guest_usage[guest].total >= 0 ? guest_usage[guest].total : file_guest_write_total[guest];
}

// The held folder is still where some name leads: not removed, still there.
bool still_linked(int held) {
  struct stat st;
  return held >= 0 && fstat(held, &st) == 0 && st.st_nlink > 0;
}

// The guest's count, counted first when it is not yet for this folder; null for a
// guest without a total, or whose folder is not there (nothing is written then).
// Under usage_mutex.
GuestUsage *usage_of(const Root &root, FileGuest guest) {
  if (total_of(guest) <= 0) return nullptr;
  Walked w;
  if (walk_beneath(root.fd.get(), root.real, file_guest_write_folder[guest], true, &w) != 0 || w.missing) {
    return nullptr;
  }
  FolderId id;
  if (!folder_id(w.folder.get(), &id)) return nullptr;
  GuestUsage &u = guest_usage[guest];
  if (!u.known || !(u.folder == id) || !still_linked(u.held.get())) {
    u.known = true;
    u.folder = id;
    u.bytes = folder_bytes(w.folder.get(), 0);
    u.held = std::move(w.folder);
    u.counts++;
  }
  return &u;
}

void take_away(GuestUsage *u, long long bytes) {
  if (!u) return;
  u->bytes = bytes < u->bytes ? u->bytes - bytes : 0;
}

long long disk_reserve = FILE_GUEST_DISK_RESERVE;
// A test's stand-in for the disk's free space (null: fstatvfs).
long long (*disk_free_probe)() = nullptr;

// True when bytes more leave the disk its reserve.
bool fits_disk(long long bytes, int on_disk) {
  if (bytes <= 0) return true;
  long long free_bytes;
  if (disk_free_probe) {
    free_bytes = disk_free_probe();
  } else {
    struct statvfs disk;
    if (fstatvfs(on_disk, &disk) != 0) return true;
    free_bytes = static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize);
  }
  return free_bytes - bytes >= disk_reserve;
}

// True when bytes more fit in the guest's total, and leave the disk on_disk (a
// descriptor on it) its reserve for the game's own files.
bool fits(const GuestUsage *u, FileGuest guest, long long bytes, int on_disk) {
  if (!u || bytes <= 0) return true;
  if (u->bytes + bytes > total_of(guest)) return false;
  return fits_disk(bytes, on_disk);
}

// A stream a guest writes through: each write that grows the file is counted, and
// one that would take the folder past the guest's total fails (ENOSPC) and writes
// nothing.
struct GuestStream {
  int fd;
  FileGuest guest;
  FILE *file;
};
// The counting streams open now, for file_policy_dup_stream: a stream has no
// descriptor a caller could dup.
std::vector<GuestStream *> open_streams;
std::mutex streams_mutex;

ssize_t stream_read(void *cookie, char *buffer, size_t size) {
  const ssize_t n = read(static_cast<GuestStream *>(cookie)->fd, buffer, size);
  return n < 0 ? -1 : n;
}

ssize_t stream_write(void *cookie, const char *buffer, size_t size) {
  const GuestStream *stream = static_cast<GuestStream *>(cookie);
  struct stat st;
  if (fstat(stream->fd, &st) != 0) return 0;
  const int flags = fcntl(stream->fd, F_GETFL);
  const off_t at = (flags >= 0 && (flags & O_APPEND)) ? st.st_size : lseek(stream->fd, 0, SEEK_CUR);
  if (at < 0) return 0;
  std::lock_guard<std::mutex> lock(usage_mutex);
  // The game's own stream (file_policy_fopen_keeping_reserve) has no count.
  const bool counted = stream->guest >= 0 && stream->guest < FILE_GUEST_COUNT;
  GuestUsage *u = counted && guest_usage[stream->guest].known ? &guest_usage[stream->guest] : nullptr;
  // A file removed while open is in no folder: its growth counts against the disk's
  // reserve alone, never into the guest's count (its removal already took it off).
  const bool in_folder = counted && st.st_nlink > 0;
  const long long end = static_cast<long long>(at) + static_cast<long long>(size);
  if (in_folder ? !fits(u, stream->guest, end - st.st_size, stream->fd) : !fits_disk(end - st.st_size, stream->fd)) {
    errno = ENOSPC;
    return 0;
  }
  const ssize_t written = write(stream->fd, buffer, size);
  if (written <= 0) return 0;
  const long long grown = static_cast<long long>(at) + written - st.st_size;
  if (u && in_folder && grown > 0) u->bytes += grown;
  return written;
}

int stream_seek(void *cookie, off64_t *offset, int whence) {
  const off64_t at = lseek64(static_cast<GuestStream *>(cookie)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int stream_close(void *cookie) {
  GuestStream *stream = static_cast<GuestStream *>(cookie);
  {
    std::lock_guard<std::mutex> lock(streams_mutex);
    std::erase(open_streams, stream);
  }
  const int result = close(stream->fd);
  delete stream;
  return result;
}

// fdopen(fd, mode), through a counting stream for a regular file a guest with a
// total opened to write (and for the game's own writes that keep the reserve,
// keeping_reserve). The descriptor is the stream's once it is made.
FILE *open_stream(int fd, FileGuest guest, const char *mode, bool keeping_reserve = false) {
  struct stat st;
  if ((total_of(guest) <= 0 && !keeping_reserve) || file_use_of_mode(mode) != FILE_USE_WRITE ||
      fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return fdopen(fd, mode);
  }
  GuestStream *stream = new GuestStream{fd, guest, nullptr};
  const cookie_io_functions_t functions = {stream_read, stream_write, stream_seek, stream_close};
  FILE *file = fopencookie(stream, mode, functions);
  if (!file) {
    delete stream;
    return nullptr;
  }
  stream->file = file;
  std::lock_guard<std::mutex> lock(streams_mutex);
  open_streams.push_back(stream);
  return file;
}

// A guest's name (or the game's, FILE_GAME_BENEATH) resolved for use: the walked
// folder and last component. ENOENT for a refusal; missing as Walked's.
int resolve(const Root &root, FileGuest guest, FileUse use, const char *name, bool follow_last, Walked *out) {
  const bool known = (guest >= 0 && guest < FILE_GUEST_COUNT) || guest == FILE_GAME_BENEATH;
  if (!known || !usable_name(name)) return ENOENT;
  Fd base;
  std::string base_real, rest;
  bool missing = false;
  int error = open_base(root, guest, use, name, &base, &base_real, &rest, &missing);
  if (!error && missing) {
    out->missing = true;
    out->last = rest;
    return 0;
  }
  if (!error) error = walk_beneath(base.get(), base_real, rest, follow_last, out);
  if (is_refusal(error)) return ENOENT;
  if (error) return error;
  // A guest writes in its folder, never the folder itself.
  if (use == FILE_USE_WRITE && !out->missing && out->last == ".") return ENOENT;
  return 0;
}

int fail(int error) {
  errno = error;
  return -1;
}

// The caller's rule on the folder a walk arrived at, as it was opened, its reason
// left in rule->why. A folder of the name's own that is not made yet is none it
// could refuse (what makes it judges it made); one that a link points at is judged
// by the folder the link led to, where it would be.
bool folder_refused(const Walked &w, FolderRule *rule) {
  if (!rule || !rule->refusal || (w.missing && !w.from_link)) return false;
  rule->why = rule->refusal(w.folder.get());
  return rule->why != nullptr;
}
bool refuse(int error) {
  errno = error;
  return false;
}

// Opens last in folder without following a link, and keeps it only when it is a
// regular file, a FIFO or a folder (read) that the use may have. A FIFO stays
// non-blocking: the game never waits for a peer on the other end, to open it or to
// read or write it.
// The game (FILE_GAME_BENEATH, game) has the kinds' rule only: the game's files
// and programs are its own to write.
int open_checked(const Root &root, bool game, FileUse use, int folder, const std::string &last, int flags,
                 mode_t mode, GuestUsage *usage = nullptr, FileGuest guest = FILE_GAME_ITSELF) {
  const bool truncate = (flags & O_TRUNC) != 0;
  if (!game && use == FILE_USE_WRITE && is_own_file(root, folder, last, nullptr)) return fail(ENOENT);
  // A new file takes an entry of the guest's total.
  struct stat before;
  const bool made = (flags & O_CREAT) && fstatat(folder, last.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0;
  if (made && !fits(usage, guest, FILE_GUEST_ENTRY_BYTES, folder)) return fail(ENOSPC);
  Fd fd(openat(folder, last.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (fd.get() < 0) return fail(errno == ELOOP ? ENOENT : errno);
  if (made && usage) usage->bytes += FILE_GUEST_ENTRY_BYTES;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !(S_ISDIR(st.st_mode) && use == FILE_USE_READ)) {
    return fail(ENOENT);
  }
  if (!game && (use == FILE_USE_READ ? is_account(root, st) : !may_write_over(root, folder, last, st))) {
    return fail(ENOENT);
  }
  // A file with a second name is written through neither: the other name may lie
  // anywhere on the disk (the player's replay, a file outside the game folder),
  // and no walk of this name tells where. Replacing, removing or renaming this
  // name stays the guest's: the other name keeps the file's bytes as they were.
  if (!game && use == FILE_USE_WRITE && st.st_nlink > 1) return fail(ENOENT);
  if (S_ISFIFO(st.st_mode)) return fd.release();
  if (truncate && ftruncate(fd.get(), 0) != 0) return -1;
  if (truncate && S_ISREG(st.st_mode)) take_away(usage, st.st_size);
  const int status = fcntl(fd.get(), F_GETFL);
  if (status < 0 || fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return -1;
  return fd.release();
}

constexpr int WRITE_FLAGS = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

// An entry a guest removes or renames away, or renames over: not the game's, no
// program, no folder; whatever it is, it stays in the guest's folder. A guest moves
// files and links only: a folder moved away and back could carry a file written
// into it meanwhile to the place of one of the game's, so the folders stay where
// they are. The game's own (FILE_GAME_BENEATH) is any entry that is there, or may be.
bool may_replace_entry(const Root &root, FileGuest guest, const Walked &w, bool must_exist) {
  struct stat st;
  if (fstatat(w.folder.get(), w.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return !must_exist && errno == ENOENT &&
           (guest == FILE_GAME_BENEATH || !is_own_file(root, w.folder.get(), w.last, nullptr));
  }
  return guest == FILE_GAME_BENEATH || (!S_ISDIR(st.st_mode) && may_write_over(root, w.folder.get(), w.last, st));
}

// Both names resolved for a rename (neither last component followed), each entry
// one the guest may move, the folder `to` lies in one rule takes: 0, or the errno
// (ENOENT for a refusal, EPERM for rule's).
int resolve_rename(const Root &root, FileGuest guest, const char *from, const char *to, Walked *a, Walked *b,
                   FolderRule *rule = nullptr) {
  int error = resolve(root, guest, FILE_USE_WRITE, from, false, a);
  if (!error) error = resolve(root, guest, FILE_USE_WRITE, to, false, b);
  if (error) return error;
  if (folder_refused(*b, rule)) return EPERM;
  if (a->missing || b->missing || !may_replace_entry(root, guest, *a, true) ||
      !may_replace_entry(root, guest, *b, false)) {
    return ENOENT;
  }
  return 0;
}

// The target a guest writes whole: not a folder, not the game's, no program (its
// temporary file has its own checks when it opens). False with errno.
bool guest_target_allowed(const Root &root, const Walked &w) {
  struct stat st;
  if (fstatat(w.folder.get(), w.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
    if (!may_write_over(root, w.folder.get(), w.last, st)) return refuse(ENOENT);
  } else if (is_own_file(root, w.folder.get(), w.last, nullptr)) {
    return refuse(ENOENT);
  }
  return true;
}

}  // namespace

FileUse file_use_of_mode(const char *mode) {
  return mode && strpbrk(mode, "wa+") ? FILE_USE_WRITE : FILE_USE_READ;
}

void file_policy_use_openat2(bool use) { openat2_wanted = use; }

FILE *file_policy_dup_stream(FILE *stream) {
  if (!stream || fflush(stream) != 0) return nullptr;
  int fd = -1;
  FileGuest guest = FILE_GAME_ITSELF;
  if (fileno(stream) >= 0) {
    fd = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
  } else {
    std::lock_guard<std::mutex> lock(streams_mutex);
    for (const GuestStream *open : open_streams) {
      if (open->file != stream) continue;
      fd = fcntl(open->fd, F_DUPFD_CLOEXEC, 0);
      guest = open->guest;
    }
  }
  if (fd < 0) return nullptr;
  FILE *kept = guest == FILE_GAME_ITSELF ? fdopen(fd, "w") : open_stream(fd, guest, "w");
  if (!kept) close(fd);
  return kept;
}

void file_policy_set_write_total(FileGuest guest, long long bytes) {
  if (guest < 0 || guest >= FILE_GUEST_COUNT) return;
  std::lock_guard<std::mutex> lock(usage_mutex);
  guest_usage[guest] = GuestUsage{};
  guest_usage[guest].total = bytes;
}

void file_policy_set_disk_reserve(long long bytes) {
  std::lock_guard<std::mutex> lock(usage_mutex);
  disk_reserve = bytes >= 0 ? bytes : FILE_GUEST_DISK_RESERVE;
}

void file_policy_set_disk_free(long long (*free_bytes)()) {
  std::lock_guard<std::mutex> lock(usage_mutex);
  disk_free_probe = free_bytes;
}

long long file_policy_guest_bytes(FileGuest guest) {
  if (guest < 0 || guest >= FILE_GUEST_COUNT) return -1;
  std::lock_guard<std::mutex> lock(usage_mutex);
  return guest_usage[guest].known ? guest_usage[guest].bytes : -1;
}

void file_policy_count_game_file(FileGuest guest, const char *name) {
  if (total_of(guest) <= 0) return;
  Root root;
  if (!open_root(&root)) return;
  Walked w;
  if (resolve(root, guest, FILE_USE_WRITE, name, false, &w) != 0 || w.missing) return;
  struct stat st;
  if (fstatat(w.folder.get(), w.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  std::lock_guard<std::mutex> lock(usage_mutex);
  // Not counted yet: the first count's walk finds the file.
  if (!guest_usage[guest].known) return;
  const long long counts_before = guest_usage[guest].counts;
  GuestUsage *usage = usage_of(root, guest);
  // A count made just now (the folder is another one) walked the file in already.
  if (usage && usage->counts == counts_before) usage->bytes += entry_bytes(st);
}

bool file_policy_allows(FileGuest guest, FileUse use, const char *name) {
  Root root;
  if (!open_root(&root)) return false;
  Walked w;
  if (resolve(root, guest, use, name, true, &w) != 0) return false;
  if (w.missing) return true;
  struct stat st;
  const bool exists = fstatat(w.folder.get(), w.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (guest == FILE_GAME_BENEATH) return use == FILE_USE_READ || !exists || !S_ISDIR(st.st_mode);
  if (use == FILE_USE_READ) return !exists || !is_account(root, st);
  if (exists && S_ISDIR(st.st_mode)) return false;
  return !is_own_file(root, w.folder.get(), w.last, exists ? &st : nullptr) && !(exists && is_program(st));
}

const char *file_policy_folder_refusal(FileGuest guest, const char *name, FolderRefusal refusal) {
  Root root;
  if (!open_root(&root)) return nullptr;
  Walked w;
  if (resolve(root, guest, FILE_USE_WRITE, name, false, &w) != 0) return nullptr;
  FolderRule rule{refusal};
  return folder_refused(w, &rule) ? rule.why : nullptr;
}

int file_policy_open(FileGuest guest, FileUse use, const char *name, int flags, mode_t mode, FolderRule *rule) {
  if (use == FILE_USE_READ && (flags & WRITE_FLAGS)) return fail(ENOENT);
  Root root;
  if (!open_root(&root)) return -1;
  // A file made exclusively is made at its name, as open(2) makes it: a link
  // there is taken (EEXIST), never followed to make the file where it points.
  const bool exclusive = (flags & O_CREAT) && (flags & O_EXCL);
  Walked w;
  const int error = resolve(root, guest, use, name, !exclusive, &w);
  if (error) return fail(error);
  if (folder_refused(w, rule)) return fail(EPERM);
  if (w.missing) return fail(ENOENT);
  if (use != FILE_USE_WRITE || total_of(guest) <= 0) {
    return open_checked(root, guest == FILE_GAME_BENEATH, use, w.folder.get(), w.last, flags, mode);
  }
  std::lock_guard<std::mutex> lock(usage_mutex);
  return open_checked(root, false, use, w.folder.get(), w.last, flags, mode, usage_of(root, guest), guest);
}

namespace {

// open's flags for a C mode string; false (errno EINVAL) for one fopen would not take.
bool open_flags_of_mode(const char *mode, int *flags) {
  const bool plus = strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': *flags = plus ? O_RDWR : O_RDONLY; return true;
    case 'w': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; return true;
    case 'a': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; return true;
    default: errno = EINVAL; return false;
  }
}

// file_policy_fopen's work, the stream keeping the disk's reserve when asked.
FILE *fopen_through_policy(FileGuest guest, const char *name, const char *mode, bool keeping_reserve) {
  if (!mode) mode = "";
  int flags;
  if (!open_flags_of_mode(mode, &flags)) return nullptr;
  const int fd = file_policy_open(guest, file_use_of_mode(mode), name, flags, 0666);
  if (fd < 0) return nullptr;
  FILE *file = open_stream(fd, guest, mode, keeping_reserve);
  if (!file) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return file;
}

}  // namespace

FILE *file_policy_fopen(FileGuest guest, const char *name, const char *mode) {
  if (guest == FILE_GAME_ITSELF) return name && mode ? fopen(name, mode) : nullptr;
  return fopen_through_policy(guest, name, mode, false);
}

FILE *file_policy_fopen_keeping_reserve(const char *name, const char *mode) {
  if (file_use_of_mode(mode) != FILE_USE_WRITE) {
    errno = EINVAL;
    return nullptr;
  }
  return fopen_through_policy(FILE_GAME_BENEATH, name, mode, true);
}

int file_policy_remove(FileGuest guest, const char *name) {
  Root root;
  if (!open_root(&root)) return -1;
  Walked w;
  const int error = resolve(root, guest, FILE_USE_WRITE, name, false, &w);
  if (error) return fail(error);
  if (w.missing || !may_replace_entry(root, guest, w, true)) return fail(ENOENT);
  std::lock_guard<std::mutex> lock(usage_mutex);
  GuestUsage *usage = usage_of(root, guest);
  struct stat st;
  const bool known = usage && fstatat(w.folder.get(), w.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (unlinkat(w.folder.get(), w.last.c_str(), 0) != 0 &&
      (errno != EISDIR || unlinkat(w.folder.get(), w.last.c_str(), AT_REMOVEDIR) != 0)) {
    return -1;
  }
  if (known) take_away(usage, entry_bytes(st));
  return 0;
}

int file_policy_rename(FileGuest guest, const char *from, const char *to, FolderRule *rule) {
  Root root;
  if (!open_root(&root)) return -1;
  Walked a, b;
  const int error = resolve_rename(root, guest, from, to, &a, &b, rule);
  if (error) return fail(error);
  // What the rename replaces leaves the guest's folder.
  std::lock_guard<std::mutex> lock(usage_mutex);
  GuestUsage *usage = usage_of(root, guest);
  struct stat replaced;
  bool known = usage && fstatat(b.folder.get(), b.last.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0;
  // A rename onto the same file (one name, or two names of it) replaces nothing.
  struct stat moved;
  if (known && fstatat(a.folder.get(), a.last.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
      moved.st_dev == replaced.st_dev && moved.st_ino == replaced.st_ino) {
    known = false;
  }
  if (renameat(a.folder.get(), a.last.c_str(), b.folder.get(), b.last.c_str()) != 0) return -1;
  if (known) take_away(usage, entry_bytes(replaced));
  return 0;
}

int file_policy_rename_no_replace(FileGuest guest, const char *from, const char *to) {
  Root root;
  if (!open_root(&root)) return errno;
  Walked a, b;
  const int error = resolve_rename(root, guest, from, to, &a, &b);
  if (error) return error;
  return rename_no_replace(a.folder.get(), a.last.c_str(), b.folder.get(), b.last.c_str());
}

int file_policy_make_folders(FileGuest guest, const char *name, FolderRule *rule) {
  if (guest != FILE_GAME_BENEATH || !usable_name(name)) return fail(ENOENT);
  const char *slash = strrchr(name, '/');
  if (!slash) return 0;
  const std::string folder(name, static_cast<size_t>(slash - name));
  Root root;
  if (!open_root(&root)) return -1;
  // The folder's own walk: the folders that are there (links that stay inside
  // followed), then what is still to make in the last of them.
  Walked w;
  const int error = resolve(root, guest, FILE_USE_READ, folder.c_str(), true, &w);
  if (error) return fail(error);
  if (w.last == ".") return 0;
  std::deque<std::string> parts;
  split_components(w.last, &parts, false);
  struct stat st;
  if (w.from_link && fstatat(w.folder.get(), parts.front().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Where a link points and nothing is: made, it would carry whatever is
    // written next through the link, to wherever its text says.
    return fail(folder_refused(w, rule) ? EPERM : ENOENT);
  }
  Fd at = std::move(w.folder);
  while (!parts.empty()) {
    const std::string part = parts.front();
    parts.pop_front();
    if (part.empty()) continue;
    // One already there is opened as it is, never followed: a link that took its
    // place meanwhile ends the walk.
    const bool made = mkdirat(at.get(), part.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) return -1;
    Fd next(openat(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return fail(errno == ELOOP || errno == ENOTDIR ? ENOENT : errno);
    // Open, then judge what was opened: a folder the caller's rule refuses goes
    // again (empty, just made), so nothing is left where it may not write.
    if (made && rule && rule->refusal && (rule->why = rule->refusal(next.get())) != nullptr) {
      unlinkat(at.get(), part.c_str(), AT_REMOVEDIR);
      return fail(EPERM);
    }
    at = std::move(next);
  }
  return 0;
}

bool file_replace_begin(FileReplace *r, FileGuest guest, const char *name, long long expected_bytes,
                        FolderRule *rule) {
  *r = FileReplace{};
  Root root;
  Walked w;
  if (guest == FILE_GAME_ITSELF) {
    if (!name || !name[0]) return refuse(ENOENT);
    w.folder.reset(AT_FDCWD);
    w.last = name;
  } else {
    if (!open_root(&root)) return false;
    // The game's target is not followed: a link there is replaced by the rename
    // at the end, as any entry is, and nothing it leads to is written.
    const int error = resolve(root, guest, FILE_USE_WRITE, name, guest != FILE_GAME_BENEATH, &w);
    if (error) return refuse(error);
    // Judged before the temporary file is made: nothing of it, not even for a
    // moment, lies in a folder the caller's rule refuses.
    if (folder_refused(w, rule)) return refuse(EPERM);
    if (w.missing) return refuse(ENOENT);
    // The game's target is the game's to write: whatever is there, the rename at
    // the end tells.
    if (guest != FILE_GAME_BENEATH && !guest_target_allowed(root, w)) return false;
  }
  const std::string temp = w.last + TEMP_SUFFIX;
  const size_t slash = temp.rfind('/');
  if (temp.size() - (slash == std::string::npos ? 0 : slash + 1) > NAME_MAX) return refuse(ENAMETOOLONG);
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
  const bool counted = total_of(guest) > 0;
  int fd;
  if (guest == FILE_GAME_ITSELF) {
    fd = openat(AT_FDCWD, temp.c_str(), flags | O_CLOEXEC, 0666);
  } else if (!counted) {
    fd = open_checked(root, guest == FILE_GAME_BENEATH, FILE_USE_WRITE, w.folder.get(), temp, flags, 0666);
  } else {
    std::lock_guard<std::mutex> lock(usage_mutex);
    GuestUsage *usage = usage_of(root, guest);
    // The whole file counts before its first byte: the disk's free figure may lag
    // the bytes just written (a file system that allocates at write-back), so
    // checks of each write alone let a file pass the reserve by nearly its size.
    if (expected_bytes > 0 && !fits(usage, guest, FILE_GUEST_ENTRY_BYTES + expected_bytes, w.folder.get())) {
      return refuse(ENOSPC);
    }
    fd = open_checked(root, false, FILE_USE_WRITE, w.folder.get(), temp, flags, 0666, usage, guest);
  }
  if (fd < 0) return false;
  FILE *file = open_stream(fd, guest, "wb");
  if (!file) {
    const int saved = errno;
    close(fd);
    unlinkat(w.folder.get(), temp.c_str(), 0);
    return refuse(saved);
  }
  r->file = file;
  r->guest = counted ? guest : -1;
  r->folder = w.folder.release();
  r->target = w.last;
  r->temp = temp;
  return true;
}

int file_replace_end(FileReplace *r, bool keep) {
  if (!r->file) return EBADF;
  int error = ferror(r->file) ? EIO : 0;
  errno = 0;
  if (fclose(r->file) != 0 && !error) error = errno ? errno : EIO;
  r->file = nullptr;
  // The guest's count loses the file replaced, or the temporary file removed.
  std::unique_lock<std::mutex> lock(usage_mutex, std::defer_lock);
  GuestUsage *usage = nullptr;
  if (r->guest >= 0 && r->guest < FILE_GUEST_COUNT) {
    lock.lock();
    if (guest_usage[r->guest].known) usage = &guest_usage[r->guest];
  }
  const bool replaces = keep && !error;
  struct stat target_st;
  struct stat temp_st;
  const bool target_known =
      usage && replaces && fstatat(r->folder, r->target.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) == 0;
  const bool temp_known = usage && fstatat(r->folder, r->temp.c_str(), &temp_st, AT_SYMLINK_NOFOLLOW) == 0;
  if (replaces && renameat(r->folder, r->temp.c_str(), r->folder, r->target.c_str()) != 0) error = errno;
  if (!keep || error) {
    unlinkat(r->folder, r->temp.c_str(), 0);
    if (temp_known) take_away(usage, entry_bytes(temp_st));
  } else if (target_known) {
    take_away(usage, entry_bytes(target_st));
  }
  if (r->folder >= 0) close(r->folder);
  r->folder = -1;
  return keep ? error : 0;
}
