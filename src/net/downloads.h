// The content download queue: job lines "<url> <path> [<md5>]" waiting in a ring of
// 1024, taken one at a time by the HTTP downloader (net/downloader.h) from the main
// loop. A job whose file already has its MD5 is not queued; a job whose target or
// URL is not allowed (download_target_allowed, download_url_allowed) is refused
// with one line on stderr. When a file arrives, its path says what changed (the
// flames cache, the texture list "custom.tmp", whose lines are queued in turn, a
// customisation file), and once the queue has run empty the three flags go to
// downloads_finished_hook and are cleared. Main thread only.
#pragma once

struct HttpDownloader;
struct LineRing;

// Called with three flags once the queue has run empty after a file arrived: a
// file under custom/ arrived or the player's own files were asked for, the
// player's own files were asked for (queueUserCustoms), the flames cache arrived.
// Null: nothing is called (the flags are still cleared).
using DownloadsFinishedHook = void (*)(int customs, int finished, int flames);
extern DownloadsFinishedHook downloads_finished_hook;

// Empties the queue and readies the downloader. Called once at start-up.
void create_downloader();
// Empties the queue and ends a transfer in progress (its temporary file removed);
// the hook stays installed.
void destroy_downloader();
// Advances the running transfer, or starts the oldest waiting job (at most one a
// call). Called by the main loop on every fifth frame.
void pumpDownloads();
// Calls of pumpDownloads since the start.
int pump_downloads_calls();
// Queues one job line (trailing blanks and line ends stripped) unless it is empty,
// longer than 255 characters, names a target or URL that is not allowed, or its
// file already has the lower-case MD5 the line gives. A full queue drops it silently.
void queueDownloadLine(const char *line);
// Queues user's texture list (into custom.tmp) and item file (into
// custom/<user>/item.dat) from the configured content host, the name URL-escaped,
// and sets the first two flags. A name that is not a safe file name is refused with
// one line on stderr.
void queueUserCustoms(const char *user);
// True when path exists with exactly the lower-case MD5 text md5 ("0", "1" and an
// empty md5 never match; an upper-case digest never does).
bool isFileCurrent(const char *path, const char *md5);
// Jobs waiting (not the one running).
int download_jobs_waiting();
// The waiting jobs, oldest first in ring order; taken slots are empty.
const LineRing *download_queue_lines();
// The one downloader of the queue.
HttpDownloader *download_http_downloader();
