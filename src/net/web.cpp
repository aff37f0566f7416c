/*
 * Sets libcurl up for the whole process and runs single transfers, each on a multi handle of its
 * own. A request goes from start through repeated polls until it finishes, fails, times out or is
 * cancelled. Each of these ends passes through web_request_cancel, which nulls both handles, so a
 * non-null multi is what marks a request as under way.
 */
#include "net/web.h"

#include <curl/curl.h>

#include "net/connection.h"

namespace {

enum WebState { WEB_NOT_STARTED, WEB_READY, WEB_FAILED };
WebState state = WEB_NOT_STARTED;

}  // namespace

int web_services_start() {
  // A failed set-up is remembered too: it is not tried again until web_services_stop resets the
  // state.
  if (state == WEB_NOT_STARTED) state = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK ? WEB_READY : WEB_FAILED;
  return state == WEB_READY ? 0 : 1;
}

void web_services_stop() {
  if (state == WEB_READY) curl_global_cleanup();
  state = WEB_NOT_STARTED;
}


bool url_host_never_resolves(const char *url) {
  if (!url) return false;
  CURLU *parsed = curl_url();
  if (!parsed) return false;
  char *host = nullptr;
  bool reserved = false;
  // A url that libcurl cannot parse answers false, with host still null for curl_free.
  if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    reserved = host_name_never_resolves(host);
  }
  curl_free(host);
  curl_url_cleanup(parsed);
  return reserved;
}

namespace {

CURL *easy_of(const WebRequest *request) { return static_cast<CURL *>(request->easy); }
CURLM *multi_of(const WebRequest *request) { return static_cast<CURLM *>(request->multi); }

}  // namespace

bool web_request_start(WebRequest *request, void *easy, int limit_seconds) {
  web_request_cancel(request);
  if (!easy) return false;
  CURLM *multi = curl_multi_init();
  // The request does not hold easy yet, so a failure here must release it directly;
  // web_request_cancel would not find it.
  if (!multi || curl_multi_add_handle(multi, static_cast<CURL *>(easy)) != CURLM_OK) {
    if (multi) curl_multi_cleanup(multi);
    curl_easy_cleanup(static_cast<CURL *>(easy));
    return false;
  }
  request->easy = easy;
  request->multi = multi;
  request->deadline_ms = net_clock_ms() + static_cast<long long>(limit_seconds) * 1000;
  return true;
}

int web_request_poll(WebRequest *request, int wait_ms) {
  if (!web_request_under_way(request)) return CURLE_BAD_FUNCTION_ARGUMENT;
  CURLM *multi = multi_of(request);
  // libcurl shortens a wait to its own next timer.
  if (wait_ms > 0) curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
  int running = 0;
  if (curl_multi_perform(multi, &running) != CURLM_OK) {
    web_request_cancel(request);
    return CURLE_FAILED_INIT;
  }
  int left = 0;
  while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // Copied out before the cancel, because message points into memory that the multi handle owns.
    const int code = message->data.result;
    web_request_cancel(request);
    return code;
  }
  // Tested after the messages, so a transfer that finishes in this very poll reports its own code
  // even at the deadline.
  if (net_clock_ms() >= request->deadline_ms) {
    // Still going at its limit: whatever the peer sends, the request ends here.
    web_request_cancel(request);
    return CURLE_OPERATION_TIMEDOUT;
  }
  return WEB_REQUEST_UNDER_WAY;
}

void web_request_cancel(WebRequest *request) {
  if (request->multi) {
    // The easy handle leaves the multi handle before either is cleaned up, the order libcurl asks
    // for.
    if (request->easy) curl_multi_remove_handle(multi_of(request), easy_of(request));
    curl_multi_cleanup(multi_of(request));
  }
  if (request->easy) curl_easy_cleanup(easy_of(request));
  request->multi = nullptr;
  request->easy = nullptr;
}

bool web_request_under_way(const WebRequest *request) { return request->multi != nullptr; }
