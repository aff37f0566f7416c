#include "net/downloader.h"

#include <curl/curl.h>
#include <strings.h>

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

bool digest_given(const char *md5) {
  return md5 && md5[0] && strcmp(md5, "0") != 0 && strcmp(md5, "1") != 0;
}

// The handles of the transfer freed; its temporary files removed when asked.
void release_transfer(HttpDownloader *d, bool remove_temporaries) {
  if (d->out) {
    fclose(d->out);
    d->out = nullptr;
  }
  if (remove_temporaries) {
    file_policy_remove(FILE_GAME_BENEATH, d->tmp_path);
    file_policy_remove(FILE_GAME_BENEATH, d->new_path);
  }
  if (d->multi) {
    if (d->easy) curl_multi_remove_handle(multi_of(d), easy_of(d));
    curl_multi_cleanup(multi_of(d));
  }
  if (d->easy) curl_easy_cleanup(easy_of(d));
  if (d->headers) curl_slist_free_all(d->headers);
  d->multi = nullptr;
  d->easy = nullptr;
  d->headers = nullptr;
  d->running = 0;
}

size_t write_body(char *data, size_t size, size_t count, void *user) {
  auto *d = static_cast<HttpDownloader *>(user);
  const size_t bytes = size * count;
  // A body past the cap ends the transfer with libcurl's write error.
  if (d->received + static_cast<long long>(bytes) > download_size_cap) return bytes + 1;
  if (!d->out) {
    // The target is named by whoever queued the job (a game server, a list it
    // sends): its folders and files are made beneath the game folder, so a link
    // planted on the way fails the transfer.
    file_policy_make_folders(FILE_GAME_BENEATH, d->tmp_path);
    d->out = file_policy_fopen(FILE_GAME_BENEATH, d->tmp_path, "wb");
    if (!d->out) return bytes + 1;
  }
  d->received += static_cast<long long>(bytes);
  return fwrite(data, 1, bytes, d->out);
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

void say_curl_error(const HttpDownloader *d) {
  say_failed(d, "failed: curl error %i (%s)", d->result, curl_easy_strerror(static_cast<CURLcode>(d->result)));
}

// One finished transfer: the file put in place when everything held, the hook called.
void finish_one(HttpDownloader *d, CURLcode code) {
  d->result = code;
  const bool body = d->out != nullptr;
  if (d->out) {
    if (fclose(d->out) != 0 && d->result == CURLE_OK) d->result = CURLE_WRITE_ERROR;
    d->out = nullptr;
  }
  if (d->result != CURLE_OK) {
    say_curl_error(d);
    file_policy_remove(FILE_GAME_BENEATH, d->tmp_path);
    return;
  }
  if (!body) return;  // an empty body changes nothing
  const char *staged = d->tmp_path;
  if (strstr(d->url, ".zlib")) {
    const int inflated = inflate_file_limited(d->tmp_path, d->new_path, download_size_cap);
    file_policy_remove(FILE_GAME_BENEATH, d->tmp_path);
    if (inflated != 0) {
      // The old target stays; the hook still hears of the finished job.
      say_failed(d, "failed: its body could not be inflated");
      file_policy_remove(FILE_GAME_BENEATH, d->new_path);
      if (d->on_complete) d->on_complete(d);
      return;
    }
    staged = d->new_path;
  }
  if (!digest_matches(d, staged)) {
    say_failed(d, "refused: its MD5 does not match");
    file_policy_remove(FILE_GAME_BENEATH, staged);
    return;
  }
  if (file_policy_rename(FILE_GAME_BENEATH, staged, d->path) != 0) {
    say_failed(d, "failed: it could not be put in place");
    file_policy_remove(FILE_GAME_BENEATH, staged);
    return;
  }
  if (d->on_complete) d->on_complete(d);
}

// A body whose length the answer announced is given the time that length needs at
// the least rate, not the size cap's: a few bytes a second on a small file end long
// before the cap's 17 minutes. Only a successful answer's length counts (a
// redirect's empty body is not the file's).
void take_announced_length(HttpDownloader *d) {
  long status = 0;
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_of(d), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 200 || status > 299) {
    return;
  }
  if (curl_easy_getinfo(easy_of(d), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return;
  d->limit_seconds = download_limit_for_length(static_cast<long long>(length));
}

void finish_transfers(HttpDownloader *d) {
  int left = 0;
  while (CURLMsg *message = curl_multi_info_read(multi_of(d), &left)) {
    if (message->msg == CURLMSG_DONE) finish_one(d, message->data.result);
  }
}

}  // namespace

long long download_time_limit_seconds() { return download_limit_for_length(download_size_cap); }

long long download_limit_for_length(long long length) {
  if (length < 0) length = 0;
  if (length > download_size_cap) length = download_size_cap > 0 ? download_size_cap : 0;
  return DOWNLOAD_CONNECT_TIMEOUT_SECONDS + (length + DOWNLOAD_LEAST_RATE - 1) / DOWNLOAD_LEAST_RATE;
}

int download_target_allowed(const char *path) {
  if (!path || strlen(path) > DOWNLOAD_PATH_MAX) return 0;
  if (strcmp(path, "custom.tmp") == 0 || strcmp(path, "data/flames.dat") == 0) return 1;
  if (strncmp(path, "custom/", 7) != 0) return 0;
  return custom_file_allowed(path + 7) ? 1 : 0;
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

bool startDownload(HttpDownloader *d, const char *url, const char *path, const char *md5) {
  if (d->easy || d->multi || d->out) release_transfer(d, true);
  d->running = 0;
  d->result = 0;
  d->url[0] = d->path[0] = d->tmp_path[0] = d->new_path[0] = d->md5[0] = '\0';
  d->received = 0;
  d->started_ms = net_clock_ms();
  d->limit_seconds = download_time_limit_seconds();
  if (!url || !path) return true;
  if (!download_url_allowed(url)) {
    fprintf(stderr, "download refused: not an http or https URL\n");
    return true;
  }
  if (!download_target_allowed(path)) {
    fprintf(stderr, "download refused: a target outside the content folders\n");
    return true;
  }
  n_strncpyz(d->url, url, DOWNLOAD_TEXT_SIZE);
  n_strncpyz(d->path, path, DOWNLOAD_TEXT_SIZE);
  snprintf(d->tmp_path, sizeof d->tmp_path, "%s.tmp", path);
  snprintf(d->new_path, sizeof d->new_path, "%s.new", path);
  if (digest_given(md5)) n_strncpyz(d->md5, md5, DOWNLOAD_TEXT_SIZE);
  if (url_host_never_resolves(d->url)) {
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
  curl_easy_setopt(easy, CURLOPT_URL, d->url);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(DOWNLOAD_CONNECT_TIMEOUT_SECONDS));
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, d);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Only the web's own schemes, also where a redirect points, and only a few hops.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(DOWNLOAD_MAX_REDIRECTS));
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
  finish_transfers(d);
  if (d->running == 0) release_transfer(d, false);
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
  finish_transfers(d);
  if (d->running == 0) {
    release_transfer(d, false);
    return;
  }
  take_announced_length(d);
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
