#include "net/downloads.h"

#include <cstdio>
#include <cstring>

#include "net/connection.h"
#include "net/downloader.h"
#include "net/login.h"
#include "net/md5.h"
#include "sim/line_ring.h"
#include "sim/util.h"

DownloadsFinishedHook downloads_finished_hook;

namespace {

LineRing download_queue;  // zero-filled at start: empty
HttpDownloader http_downloader;
int customs_changed;
int user_customs_requested;
int flames_cache_ready;
int pump_calls;

constexpr int WORD_SIZE = DOWNLOAD_TEXT_SIZE;

// Reads the next word of line (a run of characters other than blanks, tabs and
// line ends) into word. False when the word is longer than WORD_SIZE - 1.
bool next_word(const char **line, char word[WORD_SIZE]) {
  const char *p = *line;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  const char *begin = p;
  while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
  const size_t n = static_cast<size_t>(p - begin);
  *line = p;
  word[0] = '\0';
  if (n > WORD_SIZE - 1) return false;
  memcpy(word, begin, n);
  word[n] = '\0';
  return true;
}

bool read_job(const char *line, char url[WORD_SIZE], char path[WORD_SIZE], char md5[WORD_SIZE]) {
  return next_word(&line, url) && next_word(&line, path) && next_word(&line, md5);
}

// The lines of the downloaded texture list queued, "#" comments skipped; a line
// too long for a job is dropped whole.
void queue_texture_list() {
  FILE *file = fopen("custom.tmp", "r");
  if (!file) {
    fprintf(stderr, "failed to parse custom.tmp\n");
    return;
  }
  char line[DOWNLOAD_TEXT_SIZE + 1];
  while (fgets(line, sizeof line, file)) {
    if (!strchr(line, '\n') && !feof(file)) {
      int c;
      while ((c = fgetc(file)) != EOF && c != '\n') {
      }
      fprintf(stderr, "download refused: a line over 255 characters\n");
      continue;
    }
    trim_whitespace(line);
    if (line[0] == '#') continue;
    queueDownloadLine(line);
  }
  fclose(file);
}

void on_download_complete() {
  const char *path = http_downloader.path;
  if (strcmp(path, "data/flames.dat") == 0) {
    flames_cache_ready = 1;
  } else if (strstr(path, "item.dat")) {
    // An item file alone changes no flag.
  } else if (strstr(path, "custom.tmp")) {
    queue_texture_list();
  } else if (strstr(path, "custom/")) {
    customs_changed = 1;
  }
  if (download_queue.count > 0) return;
  if (downloads_finished_hook) {
    downloads_finished_hook(customs_changed, user_customs_requested, flames_cache_ready);
  }
  customs_changed = 0;
  user_customs_requested = 0;
  flames_cache_ready = 0;
}

}  // namespace

void create_downloader() {
  line_ring_init(&download_queue);
  initDownloader(&http_downloader);
  http_downloader.on_complete = on_download_complete;
  customs_changed = user_customs_requested = flames_cache_ready = 0;
}

void destroy_downloader() {
  line_ring_init(&download_queue);
  cleanupDownloader(&http_downloader);
}

void pumpDownloads() {
  pump_calls++;
  if (isDownloading(&http_downloader)) {
    pollDownloads(&http_downloader);
    if (isDownloading(&http_downloader)) return;
  }
  if (download_queue.count == 0) return;
  char line[LINE_RING_LINE_SIZE];
  line_ring_pop(&download_queue, line, sizeof line);
  char url[WORD_SIZE], path[WORD_SIZE], md5[WORD_SIZE];
  read_job(line, url, path, md5);
  startDownload(&http_downloader, url, path, md5);
}

int pump_downloads_calls() { return pump_calls; }

void queueDownloadLine(const char *line) {
  if (!line) return;
  char work[1024] = {};
  n_strncpyz(work, line, sizeof work);
  trim_whitespace(work);
  if (work[0] == '\0') return;
  char url[WORD_SIZE], path[WORD_SIZE], md5[WORD_SIZE];
  // The ring keeps 255 characters: a longer job would be cut into another one.
  if (strlen(work) > LINE_RING_LINE_SIZE - 1 || !read_job(work, url, path, md5)) {
    fprintf(stderr, "download refused: a line over 255 characters\n");
    return;
  }
  if (!download_url_allowed(url)) {
    fprintf(stderr, "download refused: not an http or https URL\n");
    return;
  }
  if (!download_target_allowed(path)) {
    fprintf(stderr, "download refused: a target outside the content folders\n");
    return;
  }
  if (isFileCurrent(path, md5)) return;
  line_ring_push(&download_queue, work);  // a full queue drops the job
}

void queueUserCustoms(const char *user) {
  if (!user || !is_safe_path(user, 0) || user[0] == '\0') {
    fprintf(stderr, "download refused: not a player name\n");
    return;
  }
  char name[DOWNLOAD_TEXT_SIZE];
  url_escape_text(name, user, sizeof name);
  const char *host = net_online_config()->content_host;
  char job[1024];
  snprintf(job, sizeof job, "http://%s/cp/textures.php?username=%s custom.tmp 0", host, name);
  queueDownloadLine(job);
  snprintf(job, sizeof job, "http://%s/cp/items.php?username=%s custom/%s/item.dat 0", host, name, user);
  queueDownloadLine(job);
  customs_changed = 1;
  user_customs_requested = 1;
}

bool isFileCurrent(const char *path, const char *md5) {
  if (!path || !md5 || md5[0] == '\0' || strcmp(md5, "0") == 0 || strcmp(md5, "1") == 0) return false;
  FILE *file = fopen(path, "rb");
  if (!file) return false;
  unsigned char digest[MD5_DIGEST_BYTES];
  const int read_error = md5_file(file, digest);
  fclose(file);
  if (read_error) return false;
  char hex[MD5_HEX_SIZE];
  md5_to_hex(digest, hex);
  return strcmp(hex, md5) == 0;
}

int download_jobs_waiting() { return download_queue.count; }

const LineRing *download_queue_lines() { return &download_queue; }

HttpDownloader *download_http_downloader() { return &http_downloader; }
