// The content download queue: job lines "<url> <path> [<md5>]" waiting in a ring of
// 1024, taken by DOWNLOADS_AT_ONCE HTTP downloaders side by side (net/downloader.h)
// from the main loop. A job whose file already has its MD5 is not queued; a job whose target or
// URL is not allowed (download_target_allowed, download_url_allowed,
// download_host_allowed), or whose target is a file the game ships
// (download_target_shipped) or lies, as its folder resolves, outside custom/, is
// refused with one line on stderr. When a file arrives, its path says what changed (the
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

// What a downloaded file must be before it replaces its target, by the target's
// kind, asked by the downloader of the file as it arrived (under its temporary
// name, beneath the game folder). The libraries that read each kind fill them from
// their install functions with their own readers: a texture file (.tga) must
// decode within the sides a downloaded texture may have (render), a sound (.wav)
// must be one the mixer loads within what a sound may cost (audio; its entry says
// why not, the words after "refused: ", null when it may), a model (.obj) must load
// as a fighter's does, within a body part's bounds (render; its entry says why not
// as the sound's does). A file
// refused is removed and its target left whole. A null entry leaves that kind
// unchecked (the network's own tests); the game fills every one. The other kinds
// have no reader that refuses a file whole: an item file's and a texture list's
// readers take each line they can and pass over the rest, a material file's
// materials are left out of its model when they do not read, and the flames
// cache's reader takes each record it can.
struct DownloadChecks {
  bool (*texture_readable)(const char *path);
  const char *(*sound_refusal)(const char *path);
  const char *(*model_refusal)(const char *path);
};
extern DownloadChecks download_checks;

// Empties the queue and readies the downloader. Called once at start-up.
void create_downloader();
// Empties the queue and ends every transfer in progress, each one's temporary file
// removed: the game's end (destroy_global_objects) leaves none behind. The hook
// stays installed.
void destroy_downloader();
// Transfers run side by side, each in a downloader of its own: one that drips (a
// slow peer, a hostile one) holds its place alone, and the jobs behind it go on in
// the others. A player's folder comes from one or two hosts, so four at once use
// a line well without opening dozens of connections to one server.
constexpr int DOWNLOADS_AT_ONCE = 4;

// Advances every running transfer, then starts the oldest waiting jobs in the free
// downloaders (a job whose target a running transfer is fetching waits, moved
// behind the others, until that one has ended), and reports
// (downloads_finished_hook) once the queue has run empty after a file arrived.
// Called by the main loop on every fifth frame.
void pumpDownloads();
// Transfers running now.
int downloads_running();
// Waits up to timeout_ms for a running transfer to have something to do; at once
// when none runs. For tools and tests: the main loop only pumps.
void wait_for_downloads(int timeout_ms);
// Calls of pumpDownloads since the start.
int pump_downloads_calls();
// A texture list ("custom.tmp") brings at most this many jobs: a player's whole
// folder (68 sounds, 21 body-part models of three files each, a dozen textures) is
// about 150 files, and a list that names more is no player's; the bound keeps one
// offer from filling the queue of 1024.
constexpr int DOWNLOAD_LIST_JOBS_MAX = 256;

// Queues one job line (trailing blanks and line ends stripped) unless it is empty,
// longer than 255 characters, names a target or URL that is not allowed, a URL on
// a host content may not come from (download_host_allowed, without an offering
// host), or its file already has the lower-case MD5 the line gives. A full queue
// drops it silently. When a texture list arrives, its lines are queued the same
// way from the list's own origin; a line that names a texture list is refused,
// and lines past DOWNLOAD_LIST_JOBS_MAX are left out (one stderr line each time).
void queueDownloadLine(const char *line);
// The same for a game server's offer: offering_host (the server's host name) is
// allowed too, for the job and for the lines of a texture list it brings.
void queue_offered_download(const char *line, const char *offering_host);
// The host of url ("http://host:port/path", a user part and the port left out,
// "[...]" kept whole) into out (size bytes); 0 when url has none or it does not fit.
int download_url_host(const char *url, char *out, int size);
// 1 when url's host is the host of the configured content, web or update site, of
// offering_host (may be null or empty), or one of the configured further download
// hosts; compared without case. Refused hosts get "download refused: %s is not a
// host content may come from" on stderr from the queue.
int download_host_allowed(const char *url, const char *offering_host);
// Queues user's texture list (into custom.tmp) and item file (into
// custom/<user>/item.dat) from the configured content host, the name URL-escaped,
// and sets the first two flags. A name that is not a safe file name is refused with
// one line on stderr.
void queueUserCustoms(const char *user);
// True when path exists with exactly the lower-case MD5 text md5 ("0", "1" and an
// empty md5 never match; an upper-case digest never does).
bool isFileCurrent(const char *path, const char *md5);
// Jobs waiting (not the ones running).
int download_jobs_waiting();
// The waiting jobs, oldest first in ring order; taken slots are empty.
const LineRing *download_queue_lines();
// Downloader slot of the queue (0 to DOWNLOADS_AT_ONCE - 1), null for any other.
HttpDownloader *download_http_downloader(int slot);
