#include "net/downloads.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "net/connection.h"
#include "net/downloader.h"
#include "net/login.h"
#include "net/md5.h"
#include "sim/file_policy.h"
#include "sim/line_ring.h"
#include "sim/util.h"

DownloadsFinishedHook downloads_finished_hook;
DownloadChecks download_checks;

namespace {

LineRing download_queue;  // zero-filled at start: empty
int customs_changed;
int user_customs_requested;
int flames_cache_ready;
// A file arrived since the last report: the next time the queue runs empty reports.
bool report_due;
int pump_calls;

constexpr int WORD_SIZE = DOWNLOAD_TEXT_SIZE;

// What the queue keeps of a waiting job beside its line, in a record at the
// job's ring slot.
struct WaitingJob {
  // The host of the game server that offered it ("" for the game's own jobs): the
  // lines of a texture list may come from where the list came from.
  char origin[SERVER_HOST_SIZE];
  // Put back once already to free a place for transfers that move
  // (keep_a_place_moving): the next time it is dropped.
  bool put_back;
};
WaitingJob waiting_jobs[LINE_RING_LINES];

// A place for a running job: its downloader (which keeps the job's origin) and
// whether the job was put back once already.
struct TransferPlace {
  HttpDownloader downloader;
  bool put_back;
};
TransferPlace places[DOWNLOADS_AT_ONCE];

// Where a job line comes from: an offer (a game server's, the player's, the
// game's own) or a line of a texture list that one of them brought.
enum class JobSource { OFFER, TEXTURE_LIST };

constexpr char TEXTURE_LIST_PATH[] = "custom.tmp";

void queue_job(const char *line, const char *origin, JobSource source);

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
// too long for a job is dropped whole. The jobs come from the list's own origin,
// and at most DOWNLOAD_LIST_JOBS_MAX of them are taken.
void queue_texture_list(const char *origin) {
  FILE *file = fopen(TEXTURE_LIST_PATH, "r");
  if (!file) {
    fprintf(stderr, "failed to parse custom.tmp\n");
    return;
  }
  char line[DOWNLOAD_TEXT_SIZE + 1];
  int jobs = 0;
  while (fgets(line, sizeof line, file)) {
    if (!strchr(line, '\n') && !feof(file)) {
      int c;
      while ((c = fgetc(file)) != EOF && c != '\n') {
      }
      fprintf(stderr, "download refused: a line over 255 characters\n");
      continue;
    }
    trim_whitespace(line);
    if (line[0] == '#' || line[0] == '\0') continue;
    if (jobs == DOWNLOAD_LIST_JOBS_MAX) {
      fprintf(stderr, "download refused: a texture list of more than %i jobs, the rest left out\n",
              DOWNLOAD_LIST_JOBS_MAX);
      break;
    }
    jobs++;
    queue_job(line, origin, JobSource::TEXTURE_LIST);
  }
  fclose(file);
}

void on_download_complete(const HttpDownloader *d) {
  const char *path = d->path;
  if (strcmp(path, "data/flames.dat") == 0) {
    flames_cache_ready = 1;
  } else if (strstr(path, "item.dat")) {
    // An item file alone changes no flag.
  } else if (strstr(path, TEXTURE_LIST_PATH)) {
    queue_texture_list(d->origin);
  } else if (strstr(path, "custom/")) {
    customs_changed = 1;
  }
  report_due = true;
}

// Once the queue has run empty (nothing waiting, nothing running) after a file
// arrived, the flags go to the hook and are cleared.
void report_if_empty() {
  if (!report_due || download_queue.count > 0 || downloads_running() > 0) return;
  report_due = false;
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
  for (TransferPlace &place : places) {
    initDownloader(&place.downloader);
    place.downloader.on_complete = on_download_complete;
    place.put_back = false;
  }
  customs_changed = user_customs_requested = flames_cache_ready = 0;
  report_due = false;
}

void destroy_downloader() {
  line_ring_init(&download_queue);
  for (TransferPlace &place : places) cleanupDownloader(&place.downloader);
}

namespace {

// Puts a job line back at the end of the queue with its origin; false when the
// queue is full.
bool push_waiting(const char *line, const char *origin, bool put_back) {
  const int slot = download_queue.head;
  if (line_ring_push(&download_queue, line) != 0) return false;
  n_strncpyz(waiting_jobs[slot].origin, origin ? origin : "", SERVER_HOST_SIZE);
  waiting_jobs[slot].put_back = put_back;
  return true;
}

// A transfer into path runs now.
bool target_running(const char *path) {
  for (const TransferPlace &place : places) {
    if (isDownloading(&place.downloader) && strcmp(place.downloader.path, path) == 0) return true;
  }
  return false;
}

// Starts the oldest waiting jobs in the free downloaders, each job looked at once
// a pump. A job whose target a running transfer is writing waits for it, moved
// behind the others: the running one's file is put in place (or not) first, and
// the next transfer of the same file then makes a file of its own. Dropping it
// instead would lose the file for good whenever the running one is a drip.
void start_waiting_jobs() {
  const int looked_at = download_queue.count;
  for (int n = 0; n < looked_at; n++) {
    TransferPlace *free_place = nullptr;
    for (TransferPlace &place : places) {
      if (!isDownloading(&place.downloader)) {
        free_place = &place;
        break;
      }
    }
    if (!free_place) return;
    const WaitingJob job = waiting_jobs[download_queue.tail];
    char line[LINE_RING_LINE_SIZE];
    line_ring_pop(&download_queue, line, sizeof line);
    char url[WORD_SIZE], path[WORD_SIZE], md5[WORD_SIZE];
    read_job(line, url, path, md5);
    if (target_running(path)) {
      // Popped first, so the ring has room for it again.
      push_waiting(line, job.origin, job.put_back);
      continue;
    }
    free_place->put_back = job.put_back;
    startDownload(&free_place->downloader, url, path, md5, job.origin);
  }
}

// Slow transfers (a drip just fast enough for the low-speed rule, a peer that
// sends each file at a few hundred bytes a second) hold at most every place but
// one: when every downloader holds a slow one (HttpDownloader::slow) and a job
// waits, the transfer that began last gives its place up. Put back behind the
// waiting jobs the first time (a player's line may be slow for a while, and the
// file is still wanted), dropped the second (one line on stderr each), so no
// pair of drips can turn the last place round for ever. The ones that began first
// keep theirs to their own limits.
void keep_a_place_moving() {
  if (download_queue.count == 0) return;
  TransferPlace *newest_place = nullptr;
  for (TransferPlace &place : places) {
    const HttpDownloader &d = place.downloader;
    if (!isDownloading(&d) || !d.slow) return;
    if (!newest_place || d.started_ms >= newest_place->downloader.started_ms) newest_place = &place;
  }
  HttpDownloader *newest = &newest_place->downloader;
  char host[DOWNLOAD_TEXT_SIZE];
  if (!download_url_host(newest->url, host, sizeof host)) snprintf(host, sizeof host, "%s", "?");
  char line[LINE_RING_LINE_SIZE];
  const int n = snprintf(line, sizeof line, "%s %s %s", newest->url, newest->path,
                         newest->md5[0] ? newest->md5 : "0");
  const bool again = !newest_place->put_back && n < static_cast<int>(sizeof line) &&
                     download_queue.count < LINE_RING_LINES;
  fprintf(stderr, "download of %s from %s %s: every place was held by a transfer under %lld bytes a second\n",
          newest->path, host, again ? "put back behind the others" : "dropped", DOWNLOAD_SLOW_RATE);
  char origin[SERVER_HOST_SIZE];
  n_strncpyz(origin, newest->origin, SERVER_HOST_SIZE);
  cleanupDownloader(newest);
  if (again) push_waiting(line, origin, true);
}

}  // namespace

void pumpDownloads() {
  pump_calls++;
  for (TransferPlace &place : places) {
    if (isDownloading(&place.downloader)) pollDownloads(&place.downloader);
  }
  // Every free place takes the oldest waiting job it may: one slow transfer never
  // holds the others, and slow ones together never hold every place.
  keep_a_place_moving();
  start_waiting_jobs();
  report_if_empty();
}

int downloads_running() {
  int running = 0;
  for (const TransferPlace &place : places) running += isDownloading(&place.downloader) ? 1 : 0;
  return running;
}

void wait_for_downloads(int timeout_ms) {
  // The first running transfer's wait: the others' bytes wait in the kernel for the
  // next pump. For tools and tests; the main loop only pumps.
  for (TransferPlace &place : places) {
    if (isDownloading(&place.downloader)) {
      waitDownloads(&place.downloader, timeout_ms);
      return;
    }
  }
}

int pump_downloads_calls() { return pump_calls; }

namespace {

bool host_char_equal(char a, char b) {
  return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
}

// The host part of a configured address ("host", "host:port", "host/path"), at
// most SERVER_HOST_SIZE - 1 characters, into out.
void host_of_address(const char *address, char (&out)[SERVER_HOST_SIZE]) {
  size_t n = strcspn(address ? address : "", ":/");
  if (n > SERVER_HOST_SIZE - 1) n = SERVER_HOST_SIZE - 1;
  memcpy(out, address, n);
  out[n] = '\0';
}

bool same_host(const char *a, size_t a_length, const char *b) {
  if (!b[0] || strlen(b) != a_length) return false;
  for (size_t i = 0; i < a_length; i++) {
    if (!host_char_equal(a[i], b[i])) return false;
  }
  return true;
}

void queue_job(const char *line, const char *origin, JobSource source) {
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
  if (char why[2 * WORD_SIZE]; download_target_refusal(path, why, sizeof why)) {
    fprintf(stderr, "download refused: %s\n", why);
    return;
  }
  if (!download_host_allowed(url, origin)) {
    char host[SERVER_HOST_SIZE];
    download_url_host(url, host, sizeof host);
    char shown[4 * SERVER_HOST_SIZE + 1];
    fprintf(stderr, "download refused: %s is not a host content may come from\n",
            escape_control_text(host, shown, sizeof shown));
    return;
  }
  // A list may not bring another list (or itself again): each offer brings at
  // most one, so no server can keep the queue fetching for ever.
  if (source == JobSource::TEXTURE_LIST && strcmp(path, TEXTURE_LIST_PATH) == 0) {
    fprintf(stderr, "download refused: a texture list names another texture list\n");
    return;
  }
  if (isFileCurrent(path, md5)) return;
  // A full queue drops the job.
  push_waiting(work, origin, false);
}

}  // namespace

void queueDownloadLine(const char *line) { queue_job(line, "", JobSource::OFFER); }

void queue_offered_download(const char *line, const char *offering_host) {
  queue_job(line, offering_host ? offering_host : "", JobSource::OFFER);
}

int download_url_host(const char *url, char *out, int size) {
  if (!out || size < 1) return 0;
  out[0] = '\0';
  if (!url) return 0;
  const char *scheme_end = strstr(url, "://");
  if (!scheme_end) return 0;
  const char *authority = scheme_end + 3;
  const size_t authority_length = strcspn(authority, "/?#");
  // A user part ("name@") is no part of the host.
  const char *host = authority;
  for (size_t i = 0; i < authority_length; i++) {
    if (authority[i] == '@') host = authority + i + 1;
  }
  const char *end = authority + authority_length;
  size_t n = 0;
  if (*host == '[') {
    const char *close = static_cast<const char *>(memchr(host, ']', static_cast<size_t>(end - host)));
    if (!close) return 0;
    n = static_cast<size_t>(close - host) + 1;
  } else {
    while (host + n < end && host[n] != ':') n++;
  }
  if (n == 0 || n > static_cast<size_t>(size) - 1) return 0;
  memcpy(out, host, n);
  out[n] = '\0';
  return 1;
}

int download_host_allowed(const char *url, const char *offering_host) {
  char host[SERVER_HOST_SIZE];
  if (!download_url_host(url, host, sizeof host)) return 0;
  const size_t n = strlen(host);
  const OnlineConfig *config = net_online_config();
  char allowed[SERVER_HOST_SIZE];
  for (const char *address : {config->content_host, config->web_host, config->update_site,
                              offering_host ? offering_host : ""}) {
    host_of_address(address, allowed);
    if (same_host(host, n, allowed)) return 1;
  }
  for (const char *name : config->download_hosts) {
    if (same_host(host, n, name)) return 1;
  }
  return 0;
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
  // path is a job's target: read beneath the game folder, as it would be written.
  char hex[MD5_HEX_SIZE];
  return md5_file_hex(path, hex) && strcmp(hex, md5) == 0;
}

int download_jobs_waiting() { return download_queue.count; }

const LineRing *download_queue_lines() { return &download_queue; }

HttpDownloader *download_http_downloader(int slot) {
  return slot >= 0 && slot < DOWNLOADS_AT_ONCE ? &places[slot].downloader : nullptr;
}
