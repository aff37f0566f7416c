// libcurl's global state, which every web request of the game (the log-in, later
// the downloads) shares: set up once at start-up before any thread starts, torn
// down once at exit, never per request, so that one request's end cannot pull the
// ground from under another that is still running.
#pragma once

// curl_global_init the first time; later calls answer the first one's result.
// 0 ready, 1 libcurl could not be set up.
int web_services_start();
// curl_global_cleanup once, when started; a later start sets up again.
void web_services_stop();

// True when url's host (as libcurl reads it) is a name host_name_never_resolves
// refuses: the request is answered as libcurl's "could not resolve host" (code 6)
// without handing it to libcurl, whose look-up would send a query off the machine.
bool url_host_never_resolves(const char *url);

// ---- one request beside the frames ----

// A web request on libcurl's multi interface (whose look-ups run on libcurl's own
// threads), moved on by polls that never wait unless asked to, and ended at its
// overall limit on the network clock (net_clock_ms) with libcurl's time-out code,
// whatever the peer sends. The request owns its easy handle from the start.
struct WebRequest {
  void *easy = nullptr;   // CURL *
  void *multi = nullptr;  // CURLM *
  long long deadline_ms = 0;
};
// What web_request_poll answers while the request runs: no libcurl code has it.
constexpr int WEB_REQUEST_UNDER_WAY = -1;
// Starts easy's transfer (a request under way is given up first); limit_seconds is
// the whole request's limit. False, easy released, when libcurl cannot start it.
bool web_request_start(WebRequest *request, void *easy, int limit_seconds);
// WEB_REQUEST_UNDER_WAY, or the finished transfer's libcurl code (the time-out's,
// 28, past the limit), its handles released then. Waits up to wait_ms for the
// transfer's sockets (0: never waits, the main loop's form). A request that is not
// under way answers libcurl's code 43 (a bad function argument).
int web_request_poll(WebRequest *request, int wait_ms);
// Gives a request under way up, its handles released; nothing when none is.
void web_request_cancel(WebRequest *request);
bool web_request_under_way(const WebRequest *request);
