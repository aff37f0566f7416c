#include "net/downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "net/connection.h"
#include "net/downloads.h"
#include "net/inflate.h"
#include "net/md5.h"
#include "net/web.h"
#include "sim/file_policy.h"
#include "sim/util.h"
#include "sim/world.h"

long long download_size_cap = DOWNLOAD_DEFAULT_SIZE_CAP;
int download_low_speed_limit = DOWNLOAD_DEFAULT_LOW_SPEED_LIMIT;
int download_low_speed_seconds = DOWNLOAD_DEFAULT_LOW_SPEED_SECONDS;

namespace {

CURL *easy_of(HttpDownloader *d) { return static_cast<CURL *>(d->easy); }
CURLM *multi_of(HttpDownloader *d) { return static_cast<CURLM *>(d->multi); }

bool ends_with(const char *text, const char *suffix) {
  const size_t n = strlen(text);
  const size_t m = strlen(suffix);
  return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

// A file name right in custom/ or "<folder>/<file>" below it, with a content
// extension.
bool custom_file_allowed(const char *rest) {
  const char *slash = strchr(rest, '/');
  if (slash && strchr(slash + 1, '/')) return false;
  if (!is_safe_path(rest, 1) || rest[0] == '\0' || ends_with(rest, "/")) return false;
  for (const char *ext : {".tga", ".dat", ".obj", ".mtl", ".wav"}) {
    if (ends_with(rest, ext)) return true;
  }
  return false;
}

// A name the network may write, shipped or not: "custom.tmp", "data/flames.dat"
// or a content file under custom/ (download_target_allowed).
bool content_target(const char *path) {
  if (!path || strlen(path) > DOWNLOAD_PATH_MAX) return false;
  if (strcmp(path, "custom.tmp") == 0 || strcmp(path, "data/flames.dat") == 0) return true;
  return strncmp(path, "custom/", 7) == 0 && custom_file_allowed(path + 7);
}

bool is_item_file(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash && strcmp(slash + 1, "item.dat") == 0;
}

// Where a folder, as opened, lies for the downloads.
enum class ContentPlace { INSIDE, SHIPPED, OUTSIDE };

// No player's folder lies this many folders deep: a walk up that long stops and
// counts the folder outside.
constexpr int CONTENT_DEPTH_MAX = PATH_MAX / 2;

// The place of folder (a descriptor of it), judged by identity: the folder and its
// parents one by one, up to custom/ (inside), one of the default fighters' folders
// (shipped, custom/kelm and the others, each followed as the game reads it), or
// the game folder or the disk's root (outside). However a name led there (a link
// or a chain of them, relative, by absolute path, a folder renamed meanwhile),
// what is judged is where the folder opened is. custom/ is the game folder's own
// entry, not followed: when it is a link, its folders lie wherever it leads, and
// no folder is inside it.
ContentPlace content_place(int folder) {
  struct stat custom, game, shipped[sizeof fighter_slots / sizeof fighter_slots[0]];
  if (fstatat(AT_FDCWD, "custom", &custom, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(custom.st_mode) ||
      stat(".", &game) != 0) {
    return ContentPlace::OUTSIDE;
  }
  int shipped_count = 0;
  for (const FighterSlot &slot : fighter_slots) {
    char path[DOWNLOAD_TEXT_SIZE];
    snprintf(path, sizeof path, "custom/%s", slot.name);
    if (stat(path, &shipped[shipped_count]) == 0 && S_ISDIR(shipped[shipped_count].st_mode)) shipped_count++;
  }
  const auto same = [](const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  };
  const auto is_shipped = [&](const struct stat &st) {
    for (int i = 0; i < shipped_count; i++) {
      if (same(st, shipped[i])) return true;
    }
    return false;
  };
  ContentPlace place = ContentPlace::OUTSIDE;
  int at = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  struct stat below {};
  for (int depth = 0; at >= 0 && depth < CONTENT_DEPTH_MAX; depth++) {
    struct stat here;
    // Up at the game folder, or at the disk's root (its own parent): custom/ is
    // not above.
    if (fstat(at, &here) != 0 || same(here, game) || (depth > 0 && same(here, below))) break;
    if (is_shipped(here)) {
      place = ContentPlace::SHIPPED;
      break;
    }
    if (same(here, custom)) {
      place = ContentPlace::INSIDE;
      break;
    }
    below = here;
    const int parent = openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(at);
    at = parent;
  }
  if (at >= 0) close(at);
  return place;
}

// Why a download may not be written in a folder, after "it " (the transfer's line)
// or its target's name (the queue's).
constexpr char LIES_SHIPPED[] = "lies in a folder the game ships";
constexpr char LIES_OUTSIDE[] = "lies outside the content folders";

// The rule a player's file keeps (FolderRefusal): inside custom/ and out of the
// default fighters' folders. The build draws their pictures and lays them out with
// the game, and every fighter without a picture of its own falls back to them.
const char *content_folder_refusal(int folder) {
  switch (content_place(folder)) {
    case ContentPlace::INSIDE: return nullptr;
    case ContentPlace::SHIPPED: return LIES_SHIPPED;
    case ContentPlace::OUTSIDE: break;
  }
  return LIES_OUTSIDE;
}

// The item file's: inside custom/, the default fighters' folders too. It is no
// file of the game's: the build ships none, and the game itself writes a player's
// there from a game server's lines, so a player of one of these names keeps
// getting theirs.
const char *item_folder_refusal(int folder) {
  return content_place(folder) == ContentPlace::OUTSIDE ? LIES_OUTSIDE : nullptr;
}

// None for the game's own names outside custom/ (the texture list, the flames
// cache, a file of a test's).
bool under_custom(const char *path) { return strncmp(path, "custom/", 7) == 0; }

// The rule a target's writes keep, judged on the folder each write opens.
FolderRefusal target_folder_refusal(const char *path) {
  if (is_item_file(path)) return player_file_folder_rule(path);
  return under_custom(path) ? content_folder_refusal : nullptr;
}

bool digest_given(const char *md5) {
  return md5 && md5[0] && strcmp(md5, "0") != 0 && strcmp(md5, "1") != 0;
}

// Numbers the temporary files of this process's transfers: no two share one.
unsigned temp_serial;
// The longest name a transfer writes: the inflated body's temporary file.
static_assert(DOWNLOAD_PATH_MAX + sizeof ".999999.new.tmp" <= DOWNLOAD_TEXT_SIZE);
static_assert(DOWNLOAD_TEMP_SERIALS - 1 == 999999);

// The request's handles freed, the handles of the next request not made yet.
void release_request(HttpDownloader *d) {
  if (d->multi) {
    if (d->easy) curl_multi_remove_handle(multi_of(d), easy_of(d));
    curl_multi_cleanup(multi_of(d));
  }
  if (d->easy) curl_easy_cleanup(easy_of(d));
  if (d->headers) curl_slist_free_all(d->headers);
  d->multi = nullptr;
  d->easy = nullptr;
  d->headers = nullptr;
}

// The handles of the transfer freed; its own temporary file closed and, when
// asked, removed. Only the name this transfer made is removed: a finished file
// another transfer put in place is never touched.
void release_transfer(HttpDownloader *d, bool remove_temporaries) {
  if (d->out) {
    fclose(d->out);
    d->out = nullptr;
  }
  if (remove_temporaries && d->tmp_path[0]) file_policy_remove(FILE_GAME_BENEATH, d->tmp_path);
  d->tmp_path[0] = '\0';
  d->next_url[0] = '\0';
  release_request(d);
  d->running = 0;
}

// Makes the transfer's temporary file beneath the game folder, under a name no
// other transfer has: created exclusively, so a name already taken (another
// program's file, a link, which the policy refuses when it leads out) is passed
// over for the next number, and nothing this transfer writes can reach a file it
// did not make. False when none can be made (a few names tried: a folder that
// refuses one refuses them all).
bool open_staging(HttpDownloader *d) {
  // The target's folders are named by whoever queued the job (a game server, a
  // list it sends): made beneath the game folder, never where a link points, and
  // judged as made, so a link planted on the way fails the transfer.
  FolderRule rule{target_folder_refusal(d->path)};
  if (file_policy_make_folders(FILE_GAME_BENEATH, d->path, &rule) != 0 && errno == EPERM) {
    d->write_refusal = DOWNLOAD_WRITE_REFUSED;
    d->refusal = rule.why;
    d->tmp_path[0] = d->new_path[0] = '\0';
    return false;
  }
  constexpr int TRIES = 16;
  for (int i = 0; i < TRIES; i++) {
    const unsigned n = temp_serial++ % DOWNLOAD_TEMP_SERIALS;
    // A target within DOWNLOAD_PATH_MAX always fits; a cut name would be another file.
    const int tmp_length = snprintf(d->tmp_path, sizeof d->tmp_path, "%s.%u.tmp", d->path, n);
    const int new_length = snprintf(d->new_path, sizeof d->new_path, "%s.%u.new", d->path, n);
    if (tmp_length >= DOWNLOAD_TEXT_SIZE || new_length >= DOWNLOAD_TEXT_SIZE) break;
    // The folder the file is made in is judged as it was opened: a link swapped in
    // since the target was judged leads into no folder the rule refuses.
    const int fd =
        file_policy_open(FILE_GAME_BENEATH, FILE_USE_WRITE, d->tmp_path, O_WRONLY | O_CREAT | O_EXCL, 0644, &rule);
    if (fd >= 0) {
      d->out = fdopen(fd, "wb");
      if (d->out) return true;
      close(fd);
      file_policy_remove(FILE_GAME_BENEATH, d->tmp_path);
      break;
    }
    if (errno == EPERM) {
      d->write_refusal = DOWNLOAD_WRITE_REFUSED;
      d->refusal = rule.why;
      break;
    }
    if (errno != EEXIST && errno != ENOENT) break;
  }
  d->tmp_path[0] = d->new_path[0] = '\0';
  return false;
}

// The status of the answer being received, 0 before one.
long answer_status(HttpDownloader *d) {
  long status = 0;
  if (curl_easy_getinfo(easy_of(d), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
  return status;
}

bool is_redirect(long status) { return status >= 300 && status <= 399; }

// A piece refused: the transfer ends with libcurl's write error, and its failure
// line says why (finish_one).
size_t refuse_piece(HttpDownloader *d, DownloadWrite why, size_t bytes) {
  d->write_refusal = why;
  d->write_errno = errno;
  return bytes + 1;
}

size_t write_body(char *data, size_t size, size_t count, void *user) {
  auto *d = static_cast<HttpDownloader *>(user);
  const size_t bytes = size * count;
  if (d->received + static_cast<long long>(bytes) > download_size_cap) {
    return refuse_piece(d, DOWNLOAD_WRITE_PAST_CAP, bytes);
  }
  d->received += static_cast<long long>(bytes);
  d->moved += static_cast<long long>(bytes);
  // A redirect's body is no part of the file: read and dropped (within the cap).
  if (is_redirect(answer_status(d))) return bytes;
  if (!d->out && !open_staging(d)) {
    return refuse_piece(d, d->write_refusal == DOWNLOAD_WRITE_REFUSED ? DOWNLOAD_WRITE_REFUSED : DOWNLOAD_WRITE_NO_FILE,
                        bytes);
  }
  const size_t written = fwrite(data, 1, bytes, d->out);
  if (written != bytes) return refuse_piece(d, DOWNLOAD_WRITE_FAILED, written);
  return written;
}

// The file at staged has the MD5 the job gave (compared in any case), or none was given.
bool digest_matches(const HttpDownloader *d, const char *staged) {
  if (!digest_given(d->md5)) return true;
  char hex[MD5_HEX_SIZE];
  return md5_file_hex(staged, hex) && strcasecmp(hex, d->md5) == 0;
}

// "download of <path> from <host>" and what went wrong, one line on stderr.
__attribute__((format(printf, 2, 3))) void say_failed(const HttpDownloader *d, const char *format, ...) {
  char host[DOWNLOAD_TEXT_SIZE];
  if (!download_url_host(d->url, host, sizeof host)) snprintf(host, sizeof host, "%s", "?");
  char what[DOWNLOAD_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(what, sizeof what, format, args);
  va_end(args);
  fprintf(stderr, "download of %s from %s %s\n", d->path, host, what);
}

// The failure of a transfer libcurl ended: what the game refused, when it was the
// game (a length or a body past the cap, a file that could not be made or
// written), else libcurl's code and text.
void say_curl_error(const HttpDownloader *d) {
  if (d->result == CURLE_FILESIZE_EXCEEDED) {
    // libcurl ends the transfer at the announcing header, before any body.
    say_failed(d, "refused: it announces more than the %lld bytes of the largest file the game takes",
               download_size_cap);
    return;
  }
  if (d->result == CURLE_WRITE_ERROR) {
    switch (d->write_refusal) {
      case DOWNLOAD_WRITE_PAST_CAP:
        say_failed(d, "refused: its body passed the %lld bytes of the largest file the game takes",
                   download_size_cap);
        return;
      case DOWNLOAD_WRITE_NO_FILE: say_failed(d, "failed: its file could not be made"); return;
      case DOWNLOAD_WRITE_REFUSED: say_failed(d, "refused: it %s", d->refusal); return;
      case DOWNLOAD_WRITE_FAILED:
        say_failed(d, "failed: its file could not be written (%s)", strerror(d->write_errno));
        return;
      default: break;
    }
  }
  say_failed(d, "failed: curl error %i (%s)", d->result, curl_easy_strerror(static_cast<CURLcode>(d->result)));
}

// Where a redirect leads, judged before anything connects there: a scheme other
// than http and https fails as libcurl's own redirect rule would (code 1), one
// redirect too many as its own limit would (code 47); an address the job could not
// have named (over 255 characters, blanks), or a host content may not come from,
// is refused. True when the Location is taken as the next request (next_url).
bool take_redirect(HttpDownloader *d, long status) {
  char *location = nullptr;
  if (curl_easy_getinfo(easy_of(d), CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location || !location[0]) {
    say_failed(d, "failed: answered %ld without a place to go", status);
    return false;
  }
  if (strncasecmp(location, "http://", 7) != 0 && strncasecmp(location, "https://", 8) != 0) {
    d->result = CURLE_UNSUPPORTED_PROTOCOL;
    say_curl_error(d);
    return false;
  }
  if (d->redirects >= DOWNLOAD_MAX_REDIRECTS) {
    d->result = CURLE_TOO_MANY_REDIRECTS;
    say_curl_error(d);
    return false;
  }
  if (!download_url_allowed(location)) {
    d->result = CURLE_REMOTE_ACCESS_DENIED;
    say_failed(d, "refused: sent on to an address no job could name");
    return false;
  }
  if (!download_host_allowed(location, d->origin)) {
    char host[DOWNLOAD_TEXT_SIZE];
    if (!download_url_host(location, host, sizeof host)) snprintf(host, sizeof host, "%s", "?");
    char shown[4 * DOWNLOAD_TEXT_SIZE + 1];
    d->result = CURLE_REMOTE_ACCESS_DENIED;
    say_failed(d, "refused: sent on to %s, not a host content may come from",
               escape_control_text(host, shown, sizeof shown));
    return false;
  }
  n_strncpyz(d->next_url, location, DOWNLOAD_TEXT_SIZE);
  return true;
}

// Why the file at staged may not become path, judged by path's kind with the
// reader the game reads that kind with (download_checks): null when it may (or
// when its kind has no reader that refuses a file: item files, materials, lists,
// the flames cache).
const char *content_refusal(const char *path, const char *staged) {
  if (ends_with(path, ".tga") && download_checks.texture_readable && !download_checks.texture_readable(staged)) {
    return "it is no texture the game reads";
  }
  if (ends_with(path, ".wav") && download_checks.sound_refusal) {
    if (const char *why = download_checks.sound_refusal(staged)) return why;
  }
  if (ends_with(path, ".obj") && download_checks.model_refusal) {
    if (const char *why = download_checks.model_refusal(staged)) return why;
  }
  return nullptr;
}

// One finished transfer: the file put in place when everything held, the hook called.
void finish_one(HttpDownloader *d, CURLcode code) {
  d->result = code;
  const bool body = d->out != nullptr;
  if (d->out) {
    if (fclose(d->out) != 0 && d->result == CURLE_OK) {
      d->result = CURLE_WRITE_ERROR;
      d->write_refusal = DOWNLOAD_WRITE_FAILED;
      d->write_errno = errno;
    }
    d->out = nullptr;
  }
  if (d->result != CURLE_OK) {
    say_curl_error(d);
    if (d->tmp_path[0]) file_policy_remove(FILE_GAME_BENEATH, d->tmp_path);
    d->tmp_path[0] = '\0';
    return;
  }
  // A redirect has no file of its own (its body was dropped); its answer must
  // never stand in for one.
  if (const long status = answer_status(d); is_redirect(status)) {
    take_redirect(d, status);
    return;
  }
  if (!body) return;  // an empty body changes nothing
  // Whatever becomes of it below, the transfer holds no temporary file afterwards.
  char staged[DOWNLOAD_TEXT_SIZE];
  n_strncpyz(staged, d->tmp_path, DOWNLOAD_TEXT_SIZE);
  d->tmp_path[0] = '\0';
  if (strstr(d->url, ".zlib")) {
    // The inflated file is made beside the target, in the folder the rule judges
    // as it is opened: a link swapped in since leads nothing there, not even for
    // a moment.
    FolderRule rule{target_folder_refusal(d->path)};
    const int inflated = inflate_file_limited(staged, d->new_path, download_size_cap, &rule);
    file_policy_remove(FILE_GAME_BENEATH, staged);
    if (rule.why) {
      // Nothing was made where the name leads now, and nothing of its name there
      // is removed.
      say_failed(d, "refused: it %s", rule.why);
      return;
    }
    if (inflated != 0) {
      // The old target stays; the hook still hears of the finished job.
      say_failed(d, "failed: its body could not be inflated");
      file_policy_remove(FILE_GAME_BENEATH, d->new_path);
      if (d->on_complete) d->on_complete(d);
      return;
    }
    n_strncpyz(staged, d->new_path, DOWNLOAD_TEXT_SIZE);
  }
  if (!digest_matches(d, staged)) {
    say_failed(d, "refused: its MD5 does not match");
    file_policy_remove(FILE_GAME_BENEATH, staged);
    return;
  }
  if (const char *refusal = content_refusal(d->path, staged)) {
    say_failed(d, "refused: %s", refusal);
    file_policy_remove(FILE_GAME_BENEATH, staged);
    return;
  }
  // The folder it goes into is judged as the rename opened it.
  FolderRule rule{target_folder_refusal(d->path)};
  if (file_policy_rename(FILE_GAME_BENEATH, staged, d->path, &rule) != 0) {
    if (errno == EPERM) {
      say_failed(d, "refused: it %s", rule.why);
    } else {
      say_failed(d, "failed: it could not be put in place");
    }
    file_policy_remove(FILE_GAME_BENEATH, staged);
    return;
  }
  if (d->on_complete) d->on_complete(d);
}

// A body whose length the answer announced is given the time that length needs at
// the least rate, not the size cap's: a few bytes a second on a small file end long
// before the cap's 4 minutes. Only a successful answer's length counts (a
// redirect's empty body is not the file's).
void take_announced_length(HttpDownloader *d) {
  const long status = answer_status(d);
  if (status < 200 || status > 299) return;
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_of(d), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return;
  d->limit_seconds = download_limit_for_length(static_cast<long long>(length));
}

// At the end of each window of the rate, on the network clock: slow when the
// bytes it moved in the time passed (a window, or more when the clock leapt) fall
// short of DOWNLOAD_SLOW_RATE.
void judge_rate(HttpDownloader *d) {
  const long long now = net_clock_ms();
  const long long elapsed_ms = now - d->window_started_ms;
  if (elapsed_ms < DOWNLOAD_SLOW_WINDOW_SECONDS * 1000LL) return;
  d->slow = (d->moved - d->window_moved) * 1000 < DOWNLOAD_SLOW_RATE * elapsed_ms ? 1 : 0;
  d->window_moved = d->moved;
  d->window_started_ms = now;
}

void finish_transfers(HttpDownloader *d) {
  int left = 0;
  while (CURLMsg *message = curl_multi_info_read(multi_of(d), &left)) {
    if (message->msg == CURLMSG_DONE) finish_one(d, message->data.result);
  }
}

// Starts the GET of request_url on handles of its own and performs it once. False
// only when the multi handle cannot be created ("curl_multi_init failed"); a
// request that cannot start otherwise leaves the downloader idle.
bool begin_request(HttpDownloader *d) {
  d->received = 0;
  d->write_refusal = DOWNLOAD_WRITE_OK;
  if (url_host_never_resolves(d->request_url)) {
    // Ends as a failed look-up would, without asking the resolver.
    d->result = CURLE_COULDNT_RESOLVE_HOST;
    say_curl_error(d);
    return true;
  }
  CURL *easy = curl_easy_init();
  if (!easy) return true;
  d->easy = easy;
  d->headers = curl_slist_append(nullptr, "Pragma: no-cache");
  d->headers = curl_slist_append(d->headers, "Cache-Control: no-cache");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, d->headers);
  curl_easy_setopt(easy, CURLOPT_URL, d->request_url);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(DOWNLOAD_CONNECT_TIMEOUT_SECONDS));
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, d);
  // Redirects are ours to follow (take_redirect): libcurl would connect wherever a
  // Location points before anyone could look at the host.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Only the web's own schemes.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A body announced too large is refused before it comes; one that only grows
  // too large is stopped by write_body.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(download_size_cap));
  // A peer that trickles does not hold its place in the queue for long.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(download_low_speed_limit));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(download_low_speed_seconds));

  CURLM *multi = curl_multi_init();
  if (!multi) {
    fprintf(stderr, "curl_multi_init failed\n");
    release_transfer(d, false);
    return false;
  }
  d->multi = multi;
  curl_multi_add_handle(multi, easy);
  int running = 0;
  curl_multi_perform(multi, &running);
  d->running = running;
  return true;
}

// After a perform: the finished request judged, and a redirect it took followed
// with the next request, as many as end at once. True while a request runs; false
// once the transfer is over and released.
bool run_requests(HttpDownloader *d) {
  for (;;) {
    if (d->multi) finish_transfers(d);
    if (d->running != 0) return true;
    const bool redirected = d->next_url[0] != '\0';
    if (redirected) {
      n_strncpyz(d->request_url, d->next_url, DOWNLOAD_TEXT_SIZE);
      d->redirects++;
    }
    release_request(d);
    d->next_url[0] = '\0';
    if (!redirected) {
      // finish_one has put its file in place or removed it; a body libcurl ended
      // without a finished message (no DONE came) is removed here.
      release_transfer(d, true);
      return false;
    }
    if (!begin_request(d)) return false;
  }
}

}  // namespace

long long download_time_limit_seconds() {
  return download_limit_for_length(download_size_cap < DOWNLOAD_UNANNOUNCED_BYTES ? download_size_cap
                                                                                   : DOWNLOAD_UNANNOUNCED_BYTES);
}

long long download_limit_for_length(long long length) {
  if (length < 0) length = 0;
  if (length > download_size_cap) length = download_size_cap > 0 ? download_size_cap : 0;
  return DOWNLOAD_CONNECT_TIMEOUT_SECONDS + (length + DOWNLOAD_LEAST_RATE - 1) / DOWNLOAD_LEAST_RATE;
}

FolderRefusal player_file_folder_rule(const char *name) {
  return name && under_custom(name) ? item_folder_refusal : nullptr;
}

int download_target_allowed(const char *path) {
  // Where its folder lies as it resolves now (custom/snd -> ../data/sounds lies in
  // data/): every write of the transfer judges it again as it opens it.
  if (!content_target(path) || download_target_shipped(path)) return 0;
  return file_policy_folder_refusal(FILE_GAME_BENEATH, path, target_folder_refusal(path)) ? 0 : 1;
}

int download_target_shipped(const char *path) {
  if (!path || strncmp(path, "custom/", 7) != 0) return 0;
  const char *folder = path + 7;
  const char *slash = strchr(folder, '/');
  if (!slash) return 0;
  if (is_item_file(path)) return 0;
  const size_t n = static_cast<size_t>(slash - folder);
  for (const FighterSlot &slot : fighter_slots) {
    if (strlen(slot.name) == n && strncasecmp(folder, slot.name, n) == 0) return 1;
  }
  // A folder of another name that leads to one of them (custom/lnk -> kelm).
  return file_policy_folder_refusal(FILE_GAME_BENEATH, path, content_folder_refusal) == LIES_SHIPPED ? 1 : 0;
}

int download_target_refusal(const char *path, char *out, int size) {
  if (download_target_allowed(path)) return 0;
  if (!content_target(path)) {
    snprintf(out, static_cast<size_t>(size), "%s", "a target outside the content folders");
    return 1;
  }
  const char *why = download_target_shipped(path) ? LIES_SHIPPED : LIES_OUTSIDE;
  char shown[4 * DOWNLOAD_TEXT_SIZE + 1];
  snprintf(out, static_cast<size_t>(size), "%s %s", escape_control_text(path, shown, sizeof shown), why);
  return 1;
}

int download_url_allowed(const char *url) {
  if (!url || strlen(url) > DOWNLOAD_TEXT_SIZE - 1) return 0;
  if (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "https://", 8) != 0) return 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p; ++p) {
    if (*p <= ' ' || *p == 0x7F) return 0;
  }
  return 1;
}

void initDownloader(HttpDownloader *d) {
  memset(d, 0, sizeof *d);
  web_services_start();
}

void cleanupDownloader(HttpDownloader *d) {
  if (d->easy || d->multi || d->out) release_transfer(d, true);
}

bool startDownload(HttpDownloader *d, const char *url, const char *path, const char *md5, const char *origin) {
  if (d->easy || d->multi || d->out) release_transfer(d, true);
  d->running = 0;
  d->result = 0;
  d->url[0] = d->path[0] = d->tmp_path[0] = d->new_path[0] = d->md5[0] = '\0';
  d->origin[0] = d->request_url[0] = d->next_url[0] = '\0';
  d->redirects = 0;
  d->received = 0;
  d->moved = d->window_moved = 0;
  d->slow = 0;
  d->started_ms = d->window_started_ms = net_clock_ms();
  d->limit_seconds = download_time_limit_seconds();
  if (!url || !path) return true;
  if (!download_url_allowed(url)) {
    fprintf(stderr, "download refused: not an http or https URL\n");
    return true;
  }
  if (char why[2 * DOWNLOAD_TEXT_SIZE]; download_target_refusal(path, why, sizeof why)) {
    fprintf(stderr, "download refused: %s\n", why);
    return true;
  }
  n_strncpyz(d->url, url, DOWNLOAD_TEXT_SIZE);
  n_strncpyz(d->path, path, DOWNLOAD_TEXT_SIZE);
  n_strncpyz(d->origin, origin ? origin : "", DOWNLOAD_TEXT_SIZE);
  if (digest_given(md5)) n_strncpyz(d->md5, md5, DOWNLOAD_TEXT_SIZE);
  n_strncpyz(d->request_url, url, DOWNLOAD_TEXT_SIZE);
  if (!begin_request(d)) return false;
  run_requests(d);
  return true;
}

void pollDownloads(HttpDownloader *d) {
  if (d->running == 0) return;
  // Readiness is asked without waiting; a failure abandons the transfer whole.
  if (curl_multi_poll(multi_of(d), nullptr, 0, 0, nullptr) != CURLM_OK) {
    release_transfer(d, true);
    return;
  }
  int running = 0;
  curl_multi_perform(multi_of(d), &running);
  d->running = running;
  if (!run_requests(d)) return;
  take_announced_length(d);
  judge_rate(d);
  if (net_clock_ms() - d->started_ms >= d->limit_seconds * 1000) {
    // Still going at its limit: whatever the peer sends, the queue moves on.
    say_failed(d, "dropped: not finished within %lld s", d->limit_seconds);
    d->result = CURLE_OPERATION_TIMEDOUT;
    release_transfer(d, true);
  }
}

void waitDownloads(HttpDownloader *d, int timeout_ms) {
  if (d->running == 0) return;
  // libcurl shortens the wait to its own next timer, so a stalled transfer's
  // low-speed check still runs on time.
  curl_multi_poll(multi_of(d), nullptr, 0, timeout_ms, nullptr);
}

bool isDownloading(const HttpDownloader *d) { return d->running > 0; }
