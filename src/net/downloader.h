// The HTTP downloader: one GET per HttpDownloader on libcurl's multi interface (the
// queue runs a few side by side), advanced by a poll that never waits, the body
// written to a temporary file of the transfer's own ("<path>.<n>.tmp", made
// exclusively) and put in place by a rename only when the transfer succeeded
// (inflated first when the URL names a ".zlib" file, checked against its MD5 when
// the job gave one, and read as what its target is: download_checks). Redirects are followed here, not by libcurl: each Location
// passes the same rules as the job's URL and host before anything connects to it.
// Bodies and inflated files are capped, a stalled transfer is ended, every
// transfer has an overall time limit (from the length its answer announces when it
// does), and an abandoned transfer frees its handles and removes its own temporary
// file, never another's. Every failure is one line on stderr naming the file and
// the host. Main thread only.
#pragma once

#include <cstdio>

#include "sim/file_policy.h"

struct curl_slist;

constexpr int DOWNLOAD_TEXT_SIZE = 256;  // url, path: 255 characters and the terminator
// A transfer's temporary names carry a number of this process's (below
// DOWNLOAD_TEMP_SERIALS, so at most six digits) that no other transfer shares:
// "<path>.<n>.tmp" for the body, "<path>.<n>.new" for the inflated body, whose own
// temporary name adds ".tmp" again.
constexpr unsigned DOWNLOAD_TEMP_SERIALS = 1000000;
// The longest target: the longest of its temporary names ("<path>.999999.new.tmp")
// still fits a text of 255 characters and a file name of 255 bytes.
constexpr int DOWNLOAD_PATH_MAX = 240;
// The largest file the game takes from the network, 8 MiB, twice the largest it
// has a use for: a fighter's texture of 1024 x 1024 with alpha (4 MiB and its
// header; a script's model texture is held to that side, and no part of a fighter
// is drawn finer), the flames cache (the game reads at most 4 MiB of it), its
// sounds a few seconds each (a few hundred kB), its models a few hundred kB to a
// couple of MiB as exported (a head of 20 000 triangles with texture coordinates
// and normals, 1.7 MiB; a fighter's models may hold more, from the player's own
// folder), an item file a few hundred bytes, a texture list at most 256 lines of 255
// characters. A body, or an inflated file, past it is no file of the game's: an
// answer that announces more is refused at once, before any of its body comes.
constexpr long long DOWNLOAD_DEFAULT_SIZE_CAP = 8LL << 20;
constexpr int DOWNLOAD_CONNECT_TIMEOUT_SECONDS = 20;
// libcurl's low-speed rule: a transfer slower than this many bytes a second for
// this many seconds ends with curl error 28. A player's files come far faster even
// over a slow line; a peer that drips a few bytes a second, with or without a
// length, lets go of its place in the queue after half a minute instead of at its
// overall limit (84 s without a length).
constexpr int DOWNLOAD_DEFAULT_LOW_SPEED_LIMIT = 1024;
constexpr int DOWNLOAD_DEFAULT_LOW_SPEED_SECONDS = 30;
// Redirects one job follows, each to a URL and host the job itself could have named.
constexpr int DOWNLOAD_MAX_REDIRECTS = 5;
// The least rate a content download is worth waiting for, in bytes a second. It
// gives every transfer its overall limit: the 20 s a connection may take plus the
// body's announced length at 32 KiB/s, or, while no length is announced,
// DOWNLOAD_UNANNOUNCED_BYTES' (2 MiB: 64 s, 84 s in all). A player's files (a few
// hundred kB each) come in seconds even over a slow line; a peer that sends just
// fast enough for the low-speed rule holds its place in the queue no longer than
// its file's length allows.
constexpr long long DOWNLOAD_LEAST_RATE = 32LL << 10;
// A transfer that moves fewer than DOWNLOAD_SLOW_RATE bytes a second over a window
// of DOWNLOAD_SLOW_WINDOW_SECONDS of the network clock is slow. Slow transfers hold
// at most every place of the queue but one (pumpDownloads): one stays for
// transfers that move. Judged once a window has passed since the transfer began (a
// connection's first seconds are not held against it) and again at each window's
// end. 8 KiB/s, a quarter of DOWNLOAD_LEAST_RATE: four transfers that each get
// less share a line of under 32 KiB/s, slower than any the game is played over,
// while the drips that held every place sent about 1 KiB/s each, just over the
// low-speed rule.
constexpr long long DOWNLOAD_SLOW_RATE = 8LL << 10;
constexpr int DOWNLOAD_SLOW_WINDOW_SECONDS = 10;
// What a transfer without an announced length is given time for. The bodies that
// come without one are the content host's answers made on the fly (a texture list,
// an item file, the flames cache of about 1.6 MB); a drip that announces nothing
// would otherwise hold its place for the size cap's 4 minutes, and four of them
// every place.
constexpr long long DOWNLOAD_UNANNOUNCED_BYTES = 2LL << 20;

// The most bytes a body, and the file inflated from it, may have (default
// DOWNLOAD_DEFAULT_SIZE_CAP).
extern long long download_size_cap;
// The low-speed rule of the transfers that start from now on: under
// download_low_speed_limit bytes a second for download_low_speed_seconds, a
// transfer ends with curl error 28 (its failure line names the file and the host)
// and the queue moves on. Tests lower them to see the rule in a second or two.
extern int download_low_speed_limit;
extern int download_low_speed_seconds;

// The overall limit of a transfer whose answer announced no length, in seconds:
// DOWNLOAD_CONNECT_TIMEOUT_SECONDS plus DOWNLOAD_UNANNOUNCED_BYTES (or the size
// cap when it is smaller) at DOWNLOAD_LEAST_RATE (rounded up).
long long download_time_limit_seconds();
// The limit of a transfer whose successful answer announced length bytes: the
// same with length (cut to the size cap) in place of the cap. A transfer still
// running past its limit, from its start on the network clock (net_clock_ms), is
// dropped by pollDownloads with "download of <path> from <host> dropped: not
// finished within <n> s" on stderr, its temporary files removed, result 28 and no
// hook, so the queue moves on.
long long download_limit_for_length(long long length);

// Why write_body refused a piece of body.
enum DownloadWrite : int {
  DOWNLOAD_WRITE_OK,
  DOWNLOAD_WRITE_PAST_CAP,   // the body passed download_size_cap
  DOWNLOAD_WRITE_NO_FILE,    // the transfer's temporary file could not be made
  DOWNLOAD_WRITE_FAILED,     // a write to it failed (write_errno)
  DOWNLOAD_WRITE_REFUSED,    // its folder, as opened, is one it may not lie in (refusal)
};

struct HttpDownloader {
  int running;  // 1 while a transfer is in progress
  int result;   // libcurl's code of the last finished transfer, 0 success
  void *easy;   // CURL *
  void *multi;  // CURLM *
  curl_slist *headers;
  char url[DOWNLOAD_TEXT_SIZE];  // the job's URL
  char path[DOWNLOAD_TEXT_SIZE];
  // The transfer's own temporary files, named when the body's first piece makes
  // the first one: "<path>.<n>.tmp", the body as it arrives ("" while this
  // transfer holds no file there), and "<path>.<n>.new", the inflated body.
  char tmp_path[DOWNLOAD_TEXT_SIZE];
  char new_path[DOWNLOAD_TEXT_SIZE];
  // The host of the server that offered the job ("" for the game's own): a
  // redirect may lead there as the job's URL may (download_host_allowed).
  char origin[DOWNLOAD_TEXT_SIZE];
  // The URL asked for now (the job's, or where a redirect led), the redirects
  // followed, and a redirect's Location taken, to be asked for next.
  char request_url[DOWNLOAD_TEXT_SIZE];
  int redirects;
  char next_url[DOWNLOAD_TEXT_SIZE];
  // The MD5 the finished file must have (any case), empty when none was given.
  char md5[DOWNLOAD_TEXT_SIZE];
  FILE *out;           // the temporary file, opened by the first piece of body
  long long received;  // body bytes of this request (a redirect's count too)
  long long started_ms;     // the network clock when it started
  long long limit_seconds;  // its overall limit, from the announced length once known
  // Body bytes of all its requests; those at the start of the rate's window and
  // when on the network clock it began; 1 once a window ended under the rate
  // (DOWNLOAD_SLOW_WINDOW_SECONDS), 0 before any window ended or after one that moved.
  long long moved;
  long long window_moved;
  long long window_started_ms;
  int slow;
  // Why the body's writer refused a piece (DownloadWrite), and the errno of a
  // write that failed: the transfer's failure line says that, not libcurl's text.
  int write_refusal;
  int write_errno;
  // Why its folder was refused (DOWNLOAD_WRITE_REFUSED), after "it ": a static text.
  const char *refusal;
  // Called when the transfer's file is in place (or its inflate failed).
  void (*on_complete)(const HttpDownloader *d);
};

// 1 when path may be a download's target: "custom.tmp", "data/flames.dat", or a
// file right in custom/ or in one folder below it with the extension .tga, .dat,
// .obj, .mtl or .wav, every component passing is_safe_path, at most
// DOWNLOAD_PATH_MAX characters, whose folder, as it resolves beneath the game
// folder, lies inside custom/ (custom/ itself, the game folder's own entry, or a
// folder below it, judged by identity: custom/snd -> ../data/sounds lies in
// data/, and a link that leads nowhere lies where it leads as far as it goes) and
// not in a folder the game ships (download_target_shipped). A link from one of the
// player's folders to another inside custom/ is the player's to keep: the files
// go where it leads. Nothing else may be written from the network. Only asks:
// every write of a transfer (the folders it makes, its temporary file, the rename
// into place) judges the folder it opened again, so a link swapped in after this
// answer leads nowhere ("... refused: it lies outside the content folders").
int download_target_allowed(const char *path);
// 1 when path is a file the game ships: a picture, sound or model in one of the
// default fighters' folders custom/kelm, custom/ziz, custom/kelmko and custom/divir
// (fighter_slots' names, in any case), or in a folder that leads to one or below
// one (a link inside the game folder, or a chain of them: the folder resolved
// beneath the game folder is judged, not its name). Only asks: every write of a transfer (its
// temporary file, the rename into place) judges the folder it opened again, so a
// link swapped in after this answer leads nowhere ("... refused: it lies in a
// folder the game ships"). The build draws their pictures and lays
// them out with the game, and every fighter without a picture of its own falls
// back to them, so one file offered there (or one added beside them: a sound the
// default fighter would then play) changes every such fighter until the game is
// installed again. The rule is on the folders, not on a list of what the build
// drew: a file added to them is as much a change of the game as one replaced. Only
// the item file (item.dat) is no file of the game's: the build ships none, and the
// game itself writes a player's there from a game server's lines, so a player of
// one of these names keeps getting theirs.
int download_target_shipped(const char *path);
// The rule (sim/file_policy.h) on the folder of a customisation file the game
// writes itself for a peer, from a game server's lines, where name leads: a
// fighter's item.dat, the player's equipment.dat. The downloaded item file's:
// the folder, as opened, lies inside custom/, the default fighters' folders too
// (neither file is one the build ships, and a player of one of those names keeps
// theirs), else "lies outside the content folders". Null, no rule, for a name
// outside custom/ (the game's own).
FolderRefusal player_file_folder_rule(const char *name);
// Why path may not be a download's target, as the refusal's line says it after
// "download refused: " ("a target outside the content folders", "<path> lies in a
// folder the game ships", "<path> lies outside the content folders"), into out
// (size bytes); 0 when it may be one.
int download_target_refusal(const char *path, char *out, int size);
// 1 when url is an http:// or https:// URL of at most 255 characters without
// blanks or control characters.
int download_url_allowed(const char *url);

// Clears every field (idle, no hook) and makes sure libcurl's global state is set up.
void initDownloader(HttpDownloader *d);
// Ends a transfer still in progress: its handles freed, its temporary files
// removed, no hook. libcurl's global state stays for the application to end.
void cleanupDownloader(HttpDownloader *d);
// Starts the GET of url into path; md5 (null, empty, "0" or "1": none) is what
// the file must match before it replaces path, and a texture (.tga), a sound
// (.wav) or a model (.obj) must read as one (download_checks) before it does; origin (null or empty: none) is the
// host of the server that offered the job, where its redirects may lead too. A
// target or URL that is not allowed is refused with one line on stderr and nothing
// starts. False only when the multi handle cannot be created ("curl_multi_init
// failed"). A transfer that ends at once (a refused connection) is finished and
// released before this returns. The failure lines of a transfer: "download of
// <path> from <host> failed: curl error <n> (<libcurl's text>)", "... refused: it
// announces more than the <cap> bytes of the largest file the game takes", "...
// refused: its body passed the <cap> bytes of the largest file the game takes", "... failed: its file could not be made", "... refused: it lies in a folder
// the game ships", "... refused: it lies outside the content folders", "... failed: its file could
// not be written (<errno's text>)", "... failed: its
// body could not be inflated", "... refused: its MD5 does not match", "... refused:
// it is no texture the game reads", "... refused: it is no sound the game plays",
// "... refused: it is no model the game reads",
// "... failed:
// it could not be put in place", "... refused: sent on to <host>, not a host
// content may come from", "... refused: sent on to an address no job could
// name", "... failed: answered <status> without a place to go" and the drop at
// the limit. A redirect to a scheme other than http and https
// fails as libcurl's code 1, one past DOWNLOAD_MAX_REDIRECTS as its code 47.
bool startDownload(HttpDownloader *d, const char *url, const char *path, const char *md5 = nullptr,
                   const char *origin = nullptr);
// Advances a running transfer without waiting and judges its rate at the end of
// each window (slow); drops it at its limit; nothing when idle.
void pollDownloads(HttpDownloader *d);
// Waits up to timeout_ms for the running transfer's sockets (or libcurl's own
// timers) to have something to do; returns at once when idle. For callers that
// may block (tools, tests); the main loop only polls.
void waitDownloads(HttpDownloader *d, int timeout_ms);
bool isDownloading(const HttpDownloader *d);
