#include "net/web.h"

#include <curl/curl.h>

#include "net/connection.h"

namespace {

enum WebState { WEB_NOT_STARTED, WEB_READY, WEB_FAILED };
WebState state = WEB_NOT_STARTED;

}  // namespace

int web_services_start() {
  if (state == WEB_NOT_STARTED) state = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK ? WEB_READY : WEB_FAILED;
  return state == WEB_READY ? 0 : 1;
}

void web_services_stop() {
  if (state == WEB_READY) curl_global_cleanup();
  state = WEB_NOT_STARTED;
}

int web_services_ready() { return state == WEB_READY ? 1 : 0; }

bool url_host_never_resolves(const char *url) {
  if (!url) return false;
  CURLU *parsed = curl_url();
  if (!parsed) return false;
  char *host = nullptr;
  bool reserved = false;
  if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    reserved = host_name_never_resolves(host);
  }
  curl_free(host);
  curl_url_cleanup(parsed);
  return reserved;
}
