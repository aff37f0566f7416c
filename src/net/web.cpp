#include "net/web.h"

#include <curl/curl.h>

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
