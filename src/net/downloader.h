// The HTTP downloader: one GET per HttpDownloader on libcurl's multi interface (the
// queue runs a few side by side), advanced by a poll that never waits, the body
// written to "<path>.tmp" and put in place by a rename only when the transfer
// succeeded (inflated first when the URL names a ".zlib" file, checked against its
// MD5 when the job gave one). Bodies and inflated files are capped, a stalled
// transfer is ended, every transfer has an overall time limit (from the length its
// answer announces when it does), and an abandoned transfer frees its handles and
// removes its temporary files. Every failure is one line on stderr naming the file
// and the host. Main thread only.
#pragma once

#include <cstdio>

struct curl_slist;

constexpr int DOWNLOAD_TEXT_SIZE = 256;  // url, path: 255 characters and the terminator
// The longest target: its temporary names ("<path>.tmp", "<path>.new") still fit.
constexpr int DOWNLOAD_PATH_MAX = 251;
constexpr long long DOWNLOAD_DEFAULT_SIZE_CAP = 32LL << 20;
constexpr int DOWNLOAD_CONNECT_TIMEOUT_SECONDS = 20;
// libcurl's low-speed rule: a transfer slower than this many bytes a second for
// this many seconds ends with curl error 28. A player's files come far faster even
// over a slow line; a peer that drips a few bytes a second, with or without a
// length, lets go of its place in the queue after half a minute instead of at its
// overall limit (about 17 minutes without a length).
constexpr int DOWNLOAD_DEFAULT_LOW_SPEED_LIMIT = 1024;
constexpr int DOWNLOAD_DEFAULT_LOW_SPEED_SECONDS = 30;
constexpr int DOWNLOAD_MAX_REDIRECTS = 5;
// The least rate a content download is worth waiting for, in bytes a second. It
// gives every transfer its overall limit: the 20 s a connection may take plus the
// body's announced length at 32 KiB/s, or, while no length is announced, the size
// cap's (32 MiB: 1024 s, about 17 minutes). A player's files (a few hundred kB
// each) come in seconds even over a slow line; a peer that sends just fast enough
// for the low-speed rule holds its place in the queue no longer than its file's
// length allows.
constexpr long long DOWNLOAD_LEAST_RATE = 32LL << 10;

// The most bytes a body, and the file inflated from it, may have (default 32 MiB).
extern long long download_size_cap;
// The low-speed rule of the transfers that start from now on: under
// download_low_speed_limit bytes a second for download_low_speed_seconds, a
// transfer ends with curl error 28 (its failure line names the file and the host)
// and the queue moves on. Tests lower them to see the rule in a second or two.
extern int download_low_speed_limit;
extern int download_low_speed_seconds;

// The overall limit of a transfer whose answer announced no length yet, in
// seconds: DOWNLOAD_CONNECT_TIMEOUT_SECONDS plus download_size_cap at
// DOWNLOAD_LEAST_RATE (rounded up).
long long download_time_limit_seconds();
// The limit of a transfer whose successful answer announced length bytes: the
// same with length (cut to the size cap) in place of the cap. A transfer still
// running past its limit, from its start on the network clock (net_clock_ms), is
// dropped by pollDownloads with "download of <path> from <host> dropped: not
// finished within <n> s" on stderr, its temporary files removed, result 28 and no
// hook, so the queue moves on.
long long download_limit_for_length(long long length);

struct HttpDownloader {
  int running;  // 1 while a transfer is in progress
  int result;   // libcurl's code of the last finished transfer, 0 success
  void *easy;   // CURL *
  void *multi;  // CURLM *
  curl_slist *headers;
  char url[DOWNLOAD_TEXT_SIZE];
  char path[DOWNLOAD_TEXT_SIZE];
  char tmp_path[DOWNLOAD_TEXT_SIZE];  // path + ".tmp": the body as it arrives
  char new_path[DOWNLOAD_TEXT_SIZE];  // path + ".new": the inflated body
  // The MD5 the finished file must have (any case), empty when none was given.
  char md5[DOWNLOAD_TEXT_SIZE];
  FILE *out;           // the temporary file, opened by the first piece of body
  long long received;  // body bytes of this transfer
  long long started_ms;     // the network clock when it started
  long long limit_seconds;  // its overall limit, from the announced length once known
  // Called when the transfer's file is in place (or its inflate failed).
  void (*on_complete)(const HttpDownloader *d);
};

// 1 when path may be a download's target: "custom.tmp", "data/flames.dat", or a
// file right in custom/ or in one folder below it with the extension .tga, .dat,
// .obj, .mtl or .wav, every component passing is_safe_path, at most
// DOWNLOAD_PATH_MAX characters. Nothing else may be written from the network.
int download_target_allowed(const char *path);
// 1 when url is an http:// or https:// URL of at most 255 characters without
// blanks or control characters.
int download_url_allowed(const char *url);

// Clears every field (idle, no hook) and makes sure libcurl's global state is set up.
void initDownloader(HttpDownloader *d);
// Ends a transfer still in progress: its handles freed, its temporary files
// removed, no hook. libcurl's global state stays for the application to end.
void cleanupDownloader(HttpDownloader *d);
// Starts the GET of url into path; md5 (null, empty, "0" or "1": none) is what
// the file must match before it replaces path. A target or URL that is not allowed
// is refused with one line on stderr and nothing starts. False only when the multi
// handle cannot be created ("curl_multi_init failed"). A transfer that ends at
// once (a refused connection) is finished and released before this returns. The
// failure lines of a transfer: "download of <path> from <host> failed: curl error
// <n> (<libcurl's text>)", "... failed: its body could not be inflated", "...
// refused: its MD5 does not match", "... failed: it could not be put in place" and
// the drop at the limit.
bool startDownload(HttpDownloader *d, const char *url, const char *path, const char *md5 = nullptr);
// Advances a running transfer without waiting; nothing when idle.
void pollDownloads(HttpDownloader *d);
// Waits up to timeout_ms for the running transfer's sockets (or libcurl's own
// timers) to have something to do; returns at once when idle. For callers that
// may block (tools, tests); the main loop only polls.
void waitDownloads(HttpDownloader *d, int timeout_ms);
bool isDownloading(const HttpDownloader *d);
